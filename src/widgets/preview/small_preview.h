#pragma once

#include "ui/app_context.h"

#include <QWidget>

#include <memory>

class PageTurnBar;
class PdfPageView;
class PreviewDocument;
class QCheckBox;
class QToolButton;

// The small page-by-page preview of the input document in the job creation tab's right column. The tab
// makes it once and keeps it, so the opened document, the current page and the pointer state live as
// long as the tab. While the pointer is over it or its pages have the keyboard focus, and the document has
// loaded, a zoom button opens the same document over the whole window, on the page shown here (Enter or
// Space on the focused pages does the same); page turns there leave this page alone. Below the pages, beside
// the page turn, the switch "Faxansicht" shows the pages as the recipient's fax machine prints them; the
// full window opened from here shares it (both show the document's look).
class SmallPreview : public QWidget
{
    Q_OBJECT

public:
    SmallPreview(AppContext app, QString pdfPath, QWidget* parent = nullptr);
    // The pages of several PDF files in turn (a job's cover page and documents), with a mark at the
    // first page of each further file.
    SmallPreview(AppContext app, const QStringList& pdfPaths, QWidget* parent = nullptr);
    ~SmallPreview() override;

    // The document shown here, from construction on. It is opened once the preview has been painted for the
    // first time (so that the window comes up before QtPdf starts), or at once when it is asked for here.
    const std::shared_ptr<PreviewDocument>& document() const;
    int currentPage() const { return _currentPage; }
    bool isHovered() const { return _hovered; }
    PdfPageView* pageView() const { return _view; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _refresh();
    void _placeZoomButton();
    void _openFullWindow();

    AppContext _app;
    std::shared_ptr<PreviewDocument> _document;
    int _currentPage = 1;
    bool _hovered = false;
    bool _painted = false;
    PdfPageView* _view;
    QToolButton* _zoomButton;
    PageTurnBar* _pageTurn;
    // "Faxansicht": the pages as the recipient's fax machine prints them, here and in the full window.
    QCheckBox* _faxView;
};
