/*
 * Shows an already opened document in a page view below an app bar with page controls and the fax
 * look. The route's builder takes the document and the first page from the navigation arguments
 * and constructs the screen. The page view and the page controls work on the same view object, and
 * the screen shares ownership of the document. The back button and Escape both leave by popping
 * the navigator.
 */
#include "screens/preview_screen.h"

#include "ui/navigator.h"
#include "ui/routes.h"
#include "utils/exception.h"
#include "widgets/kit/app_bar.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/theme.h"
#include "widgets/preview/fax_view_switch.h"
#include "widgets/preview/page_turn_bar.h"
#include "widgets/preview/pdf_page_view.h"
#include "widgets/preview/preview_document.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void PreviewScreen::registerRoute(const AppContext& app)
{
    // The builder runs at each navigation, after this function has returned, so it keeps its own
    // copy of the context.
    app.navigator->registerRoute(Routes::preview(), [app](const QVariantMap& arguments) -> QWidget* {
        auto document = Routes::previewDocument(arguments);
        // Thrown before anything is built: the constructor relies on having a document.
        if (!document)
            throw Exception(u"Die Vorschau wurde ohne Dokument geöffnet."_s);
        return new PreviewScreen(app, std::move(document), Routes::previewInitialPage(arguments));
    });
}

// The view is made from the member _document, not from the parameter, which has been moved from by
// then. This relies on _document being declared before _view.
PreviewScreen::PreviewScreen(AppContext app, std::shared_ptr<PreviewDocument> document, int initialPage,
                             QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _document(std::move(document)),
      _view(new PdfPageView(_document, initialPage, PdfPageView::Direction::Vertical, false, this))
{
    setObjectName(u"previewScreen"_s);
    // A child widget otherwise lets what lies behind it show through.
    setAutoFillBackground(true);

    auto* bar = new AppBar(this);
    QToolButton* close = bar->addBackButton(u"Vorschau"_s);
    _pageTurn = new PageTurnBar(_view, PageTurnBar::Look::onAppBar, bar);
    bar->addWidget(_pageTurn);
    _faxView = new QToolButton(bar);
    _faxView->setObjectName(u"faxViewSwitch"_s);
    _faxView->setText(u"Faxansicht"_s);
    _faxView->setAccessibleName(u"Faxansicht"_s);
    _faxView->setToolTip(u"Die Seiten so zeigen, wie das Faxgerät des Empfängers sie druckt"_s);
    _faxView->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _faxView->setCursor(Qt::PointingHandCursor);
    // Tab reaches the switch, but a click does not move the focus to it, so the keyboard stays
    // with the page view.
    _faxView->setFocusPolicy(Qt::TabFocus);
    // Text on the bar like its title; checked, it stands out as a lighter field.
    _faxView->setStyleSheet(
        Theme::sheet(u"QToolButton { color: {onColour}; background: transparent; border: 1px solid transparent;"
                     u" border-radius: 4px; padding: 1px 8px; }"
                     u"QToolButton:hover { background: {onBrandHover}; }"
                     u"QToolButton:checked { background: {onBrandHover}; border-color: {onColour}; }"
                     u"QToolButton:focus { border-color: {onColour}; }"_s));
    bindFaxViewSwitch(_faxView, _document);
    bar->addWidget(_faxView);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(_view, 1);

    connect(close, &QToolButton::clicked, this, [this] {
        if (_app.navigator)
            _app.navigator->pop();
    });
}

PreviewScreen::~PreviewScreen() = default;

int PreviewScreen::currentPage() const
{
    return _pageTurn->currentPage();
}

void PreviewScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The view takes the keyboard on every show, so its keys work without a click first.
    _view->setFocus(Qt::OtherFocusReason);
}

void PreviewScreen::keyPressEvent(QKeyEvent* event)
{
    // Key presses arrive here when the focused child leaves them unhandled. Escape ends here; the
    // others go on to the base class.
    if (event->key() == Qt::Key_Escape && _app.navigator)
    {
        _app.navigator->pop();
        return;
    }
    QWidget::keyPressEvent(event);
}
