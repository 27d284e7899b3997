/*
 * Shows a document's pages in small form, with a page turn row, a fax view switch and a zoom
 * button floating over the pages. Hover, focus, resize and document signals lead to _refresh,
 * which decides from the view's display state, _hovered and the focus what is visible. Opening the
 * document is put off until after the first paint, unless document() is called earlier. The zoom
 * button and the plain Enter and Space keys hand the same document and _currentPage to the
 * navigator.
 */
#include "widgets/preview/small_preview.h"

#include "ui/navigator.h"
#include "ui/routes.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"
#include "widgets/preview/fax_view_switch.h"
#include "widgets/preview/page_turn_bar.h"
#include "widgets/preview/pdf_page_view.h"
#include "widgets/preview/preview_document.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int zoomButtonSize = 48;

} // namespace

SmallPreview::SmallPreview(AppContext app, QString pdfPath, QWidget* parent)
    : SmallPreview(std::move(app), QStringList{std::move(pdfPath)}, parent)
{
}

// Members are built in the order the header declares them: _view needs _document, and _zoomButton
// and _pageTurn need _view. Reordering those fields would pass on pointers that are not set yet.
SmallPreview::SmallPreview(AppContext app, const QStringList& pdfPaths, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _document(PreviewDocument::openFilesLater(pdfPaths)),
      _view(new PdfPageView(_document, 1, PdfPageView::Direction::Horizontal, true, this)),
      _zoomButton(new QToolButton(_view)), _pageTurn(new PageTurnBar(_view, PageTurnBar::Look::belowPages, this)),
      _faxView(new QCheckBox(u"Faxansicht"_s, this))
{
    setObjectName(u"smallPreview"_s);
    setAttribute(Qt::WA_Hover);
    // Tab reaches the pages; while they have the focus, a frame and the zoom button show it, and Enter or
    // Space does what the zoom button does.
    setFocusProxy(_view);
    _view->setShowsFocusFrame(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_view, 1);
    // The fax view's switch at the right end of the page turn's row.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_pageTurn, 1);
    row->addWidget(_faxView, 0, Qt::AlignVCenter);
    layout->addLayout(row);

    _faxView->setObjectName(u"faxViewSwitch"_s);
    _faxView->setAccessibleName(u"Faxansicht"_s);
    _faxView->setToolTip(u"Die Seiten so zeigen, wie das Faxgerät des Empfängers sie druckt"_s);
    bindFaxViewSwitch(_faxView, _document);

    _zoomButton->setObjectName(u"zoomButton"_s);
    _zoomButton->setToolTip(u"Vergrößern"_s);
    _zoomButton->setAccessibleName(u"Vergrößern"_s);
    _zoomButton->setIcon(Icons::zoomIn(Theme::onColour()));
    _zoomButton->setIconSize(QSize(zoomButtonSize, zoomButtonSize));
    _zoomButton->setCursor(Qt::PointingHandCursor);
    // The keys of the focused pages open the full window; the button itself would take the focus from the
    // pages that show it.
    _zoomButton->setFocusPolicy(Qt::NoFocus);
    // Translucent, so the page stays readable beneath it.
    _zoomButton->setStyleSheet(
        Theme::sheet(u"QToolButton { background: {zoomButton}; border: none; border-radius: 12px; padding: 6px; }"
                     u"QToolButton:hover { background: {zoomButtonHover}; }"_s));
    _zoomButton->adjustSize();
    // The view's resize and focus events go to the view itself, so this widget learns of them
    // through the filter.
    _view->installEventFilter(this);

    connect(_zoomButton, &QToolButton::clicked, this, &SmallPreview::_openFullWindow);
    connect(_view, &PdfPageView::currentPageChanged, this, [this](int page) {
        _currentPage = page;
        _refresh();
    });
    connect(_view, &PdfPageView::documentOpened, this, &SmallPreview::_refresh);
    connect(_view, &PdfPageView::pagesAdded, this, &SmallPreview::_refresh);
    // Brings the controls in line with the view before its first signal; they stay hidden while it
    // shows no pages.
    _refresh();
}

SmallPreview::~SmallPreview() = default;

const std::shared_ptr<PreviewDocument>& SmallPreview::document() const
{
    // Runs on each call, so open() must bear being repeated, also by the timer of the first paint.
    _document->open();
    return _document;
}

void SmallPreview::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (_painted)
        return;
    // Set before the timer is queued, so later paints queue no second opening. The timer has this
    // preview as its context and is dropped if the preview is destroyed first.
    _painted = true;
    // After this paint has reached the screen: the window first, then the document.
    QTimer::singleShot(0, this, [document = _document] { document->open(); });
}

void SmallPreview::_refresh()
{
    const bool loaded = _view->display() == PdfPageView::Display::Pages;
    _pageTurn->setVisible(loaded);
    _faxView->setVisible(loaded);
    _zoomButton->setVisible(loaded && (_hovered || _view->hasFocus()));
    _placeZoomButton();
}

void SmallPreview::_placeZoomButton()
{
    // Centres the button in the view, its parent: a view 400 wide and a button 60 wide give x =
    // 170.
    _zoomButton->move((_view->width() - _zoomButton->width()) / 2, (_view->height() - _zoomButton->height()) / 2);
    _zoomButton->raise();
}

bool SmallPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view && event->type() == QEvent::Resize)
        _placeZoomButton();
    // Qt moves the focus before it sends these events, so hasFocus() in _refresh already gives the
    // new state. The filter only watches; the view still gets the event.
    if (watched == _view && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        _refresh();
    return QWidget::eventFilter(watched, event);
}

void SmallPreview::_openFullWindow()
{
    if (_app.navigator)
        _app.navigator->pushNamed(Routes::preview(), Routes::previewArguments(_document, _currentPage));
}

void SmallPreview::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    _refresh();
    QWidget::enterEvent(event);
}

void SmallPreview::leaveEvent(QEvent* event)
{
    _hovered = false;
    _refresh();
    QWidget::leaveEvent(event);
}

void SmallPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _refresh();
}

void SmallPreview::keyPressEvent(QKeyEvent* event)
{
    // Keys arrive here when the focused view leaves them unaccepted. Enter on the number pad
    // carries KeypadModifier, which is masked out; Ctrl+Enter keeps its modifier and goes on to
    // the base class.
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (opens && plain && _view->hasFocus() && _view->display() == PdfPageView::Display::Pages)
    {
        _openFullWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}
