#pragma once

#include "app/app_context.h"

#include <QWidget>

#include <memory>

class PreviewDocument;

// The small page-by-page preview of the input document in the job creation tab's right column. The tab
// makes it once and keeps it, so the opened document, the current page and the pointer state live as
// long as the tab. The zoom button opens the same document over the whole window.
class SmallPreview : public QWidget
{
    Q_OBJECT

public:
    SmallPreview(AppContext app, QString pdfPath, QWidget* parent = nullptr);
    ~SmallPreview() override;

    const std::shared_ptr<PreviewDocument>& document() const { return _document; }
    int currentPage() const { return _currentPage; }

private:
    AppContext _app;
    QString _pdfPath;
    std::shared_ptr<PreviewDocument> _document;
    int _currentPage = 1;
};
