#pragma once

#include "ui/app_context.h"

#include <QVariantMap>
#include <QWidget>

#include <memory>

class PdfPageView;
class PreviewDocument;
class PageTurnBar;
class QToolButton;

// The document over the whole window, one page at a time, reached through its route (Routes::preview()). The
// document is the one its opener already opened (the small preview's, or a job's PDF from the service);
// the screen never opens it again and never closes it. While the document opens the body stays empty.
// The page indicator in the bar also takes a page number: Enter shows that page, and anything else (no
// number, a page the document lacks) puts the indicator back on the page shown. The switch "Faxansicht" on
// the bar shows the pages as the recipient's fax machine prints them; it is the document's look, so the
// small preview the screen came from shows the same.
class PreviewScreen : public QWidget
{
    Q_OBJECT

public:
    // Registers the screen's route (Routes::preview()) on the app's navigator.
    static void registerRoute(const AppContext& app);

    PreviewScreen(AppContext app, std::shared_ptr<PreviewDocument> document, int initialPage,
                  QWidget* parent = nullptr);
    ~PreviewScreen() override;

    const std::shared_ptr<PreviewDocument>& document() const { return _document; }
    int currentPage() const;
    PdfPageView* pageView() const { return _view; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppContext _app;
    std::shared_ptr<PreviewDocument> _document;
    PdfPageView* _view;
    PageTurnBar* _pageTurn;
    // "Faxansicht" on the bar, shared with the small preview the screen was opened from.
    QToolButton* _faxView;
};
