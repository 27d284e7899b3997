#pragma once

#include "app/app_context.h"

#include <QWidget>

// The tab on which a fax job is put together from the input document and submitted. Its form is still
// to be built; until then the tab holds only the document it was given.
class CreateJobTab : public QWidget
{
    Q_OBJECT

public:
    CreateJobTab(AppContext app, QString pdfPath, QWidget* parent = nullptr);

    const QString& pdfPath() const { return _pdfPath; }

private:
    AppContext _app;
    QString _pdfPath;
};
