/*
 * Draws the pages of a PreviewDocument and turns, zooms and pans them. Input handlers lead to
 * _turnTo, goToPage or setZoom, which change _position, _zoom and _pan; pageRect works out from
 * these where a page lies. Images come the other way: _requestPages, or painting when a size no
 * longer fits, starts a detached _render, whose result goes through _storePage into _cache, from
 * which _paintPages draws. _cache, _pending and _failedPages share the keys made by _key, so one
 * page in two looks is two entries. No page is asked for until the document has opened and the
 * view is visible.
 */
#include "widgets/preview/pdf_page_view.h"

#include "utils/async_task.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/progress_spinner.h"
#include "widgets/kit/theme.h"
#include "widgets/preview/preview_document.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Kept free on each side of an unzoomed page: a view at its minimum width of 60 leaves a slot of
// 44. The focus frame is drawn in this strip.
constexpr int margin = 8;
// One notch of a mouse wheel.
constexpr int wheelNotch = 120;

// The display before a change, drawn over the view and fading out, so the new display fades in beneath.
class FadeOverlay : public QWidget
{
public:
    FadeOverlay(QWidget* parent, QPixmap before) : QWidget(parent), _before(std::move(before))
    {
        // Clicks and drags reach the view beneath while the fade is still running.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(PdfPageView::fadeMilliseconds);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            _opacity = value.toReal();
            update();
        });
        // The overlay ends its own life; the view holds it in a QPointer, which turns null then.
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        fade->start();
        raise();
        // A child created after its parent was shown stays hidden until it is shown itself.
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(_opacity);
        painter.drawPixmap(0, 0, _before);
    }

private:
    QPixmap _before;
    qreal _opacity = 1.0;
};

// A page's place in whole pixels; its size does not depend on where the page stands, so an image scaled
// for the page fits it at every position of a turn.
QRect pixelRect(const QRectF& rect)
{
    // Rounding both edges instead would let the size change during a turn: a width of 100.5 gives
    // 101 at x = 8.0 (8 to 109) but 100 at x = 8.5 (9 to 109). Here it is 101 at both.
    return QRect(QPoint(qRound(rect.x()), qRound(rect.y())), QSize(qRound(rect.width()), qRound(rect.height())));
}

enum class PageStep
{
    next,
    previous,
    first,
    last,
};

// The one list of the keys that turn pages.
std::optional<PageStep> pageStep(int key)
{
    switch (key)
    {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        return PageStep::next;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        return PageStep::previous;
    case Qt::Key_Home:
        return PageStep::first;
    case Qt::Key_End:
        return PageStep::last;
    default:
        // No page key: isPageKey answers false, and keyPressEvent goes on to the zoom keys.
        return std::nullopt;
    }
}

} // namespace

// A start page below 1 becomes 1; the upper limit has to wait for the page count and is applied in
// _onOpened. _position counts pages from 0 and _currentPage from 1, and _position is initialised
// from _currentPage, so the order of the two members matters.
PdfPageView::PdfPageView(std::shared_ptr<PreviewDocument> document, int initialPage, Direction direction,
                         bool indicatorWhileLoading, QWidget* parent)
    : QWidget(parent), _document(std::move(document)), _direction(direction),
      _indicatorWhileLoading(indicatorWhileLoading), _currentPage(std::max(1, initialPage)),
      _position(_currentPage - 1), _turn(new QVariantAnimation(this)), _spinner(new ProgressSpinner(this)),
      _failure(plainLabel(PreviewDocument::failureText(), this))
{
    setObjectName(u"pdfPageView"_s);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(u"Dokumentvorschau"_s);
    // Touch events reach a widget only with this attribute; the grabbed pinch then arrives in
    // event() as a QEvent::Gesture.
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    setMinimumSize(60, 60);

    _failure->setObjectName(u"previewFailure"_s);
    _failure->setAlignment(Qt::AlignCenter);
    _failure->setWordWrap(true);
    _failure->hide();
    _spinner->hide();

    _turn->setDuration(pageTurnMilliseconds);
    _turn->setEasingCurve(QEasingCurve::Linear);
    connect(_turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { _setPosition(value.toReal()); });
    // Emitted when a turn runs to its end, not when stop() cuts it short, so goToPage makes the
    // same three calls itself. At rest the page left behind is off screen and may be evicted, and
    // the new page's neighbours can be asked for.
    connect(_turn, &QVariantAnimation::finished, this, [this] {
        _evict();
        _requestPages();
        _updateIndicator();
    });

    if (_document->state() == PreviewDocument::State::Loading)
        connect(_document.get(), &PreviewDocument::opened, this, &PdfPageView::_onOpened);
    // A worker that misses its deadline on a render fails the document after it has loaded.
    if (_document->state() != PreviewDocument::State::Failed)
        connect(_document.get(), &PreviewDocument::failed, this, &PdfPageView::_onFailed);
    connect(_document.get(), &PreviewDocument::lookChanged, this, &PdfPageView::_onLookChanged);
    connect(_document.get(), &PreviewDocument::pagesAdded, this, [this] {
        _updateIndicator();
        // The page after the former last one may exist now: on page 3 of 3, page 4 becomes a
        // neighbour worth rendering ahead.
        _requestPages();
        update();
        Q_EMIT pagesAdded();
    });
    // A document that has opened already is shown at once, without a fade.
    _onOpened();
}

PdfPageView::~PdfPageView() = default;

int PdfPageView::pageCount() const
{
    // Also 0 after a failure. The End key then asks goToPage for page 0, which does nothing.
    return _display == Display::Pages ? _document->pageCount() : 0;
}

bool PdfPageView::isTurning() const
{
    return _turn->state() == QAbstractAnimation::Running;
}

bool PdfPageView::isBusy() const
{
    // isHidden() tells what setVisible() last asked for; isVisible() would also be false while the
    // view itself is not on screen.
    return !_spinner->isHidden();
}

bool PdfPageView::isCurrentPageReady() const
{
    const int key = _key(_currentPage);
    // An image rendered for an earlier size counts as ready, so zooming or resizing does not bring
    // the spinner back. A failed page counts too, since no image will follow. The other look's
    // image does not, as its key differs.
    return _display == Display::Pages && (_cache.contains(key) || _failedPages.contains(key));
}

PreviewDocument::Look PdfPageView::look() const
{
    return _document->look();
}

int PdfPageView::_key(int pageNumber, PreviewDocument::Look look)
{
    // The lowest bit is the look, the rest the page: page 3 is 6 in the normal look and 7 as a
    // fax. _keeps gets the page back with key / 2.
    return pageNumber * 2 + (look == PreviewDocument::Look::Fax ? 1 : 0);
}

int PdfPageView::_key(int pageNumber) const
{
    return _key(pageNumber, look());
}

// The document changes its look before it emits the signal, so look() and _key(page) already
// answer for the new one here.
void PdfPageView::_onLookChanged()
{
    // The page stays; the pages on screen are asked for in the new look, and the other look's images
    // become pages like any other not on screen.
    _evict();
    _requestPages();
    _updateIndicator();
    update();
}

void PdfPageView::_onOpened()
{
    switch (_document->state())
    {
    // Reached only from the constructor: the document emits opened() after it has left this state.
    case PreviewDocument::State::Loading:
        _updateIndicator();
        return;
    case PreviewDocument::State::Failed:
        _failure->setText(_document->failureMessage());
        _setDisplay(Display::Failed);
        break;
    case PreviewDocument::State::Loaded:
    {
        // At least 1, because a document without pages is reported as failed. A start page of 9 in
        // a document of 4 pages becomes page 4 at position 3. The members are set directly, so
        // currentPageChanged is not emitted for this.
        const int last = _document->pageCount();
        if (_currentPage > last)
        {
            _currentPage = last;
            _position = last - 1;
        }
        // Has to come before _requestPages, which does nothing in any other display.
        _setDisplay(Display::Pages);
        _requestPages();
        break;
    }
    }
    _updateIndicator();
    Q_EMIT documentOpened();
}

void PdfPageView::_onFailed()
{
    // A failure while opening emits opened() first, so _onOpened has already dealt with it. What
    // remains is a document that fails after its pages were shown.
    if (_display == Display::Failed || _display == Display::Loading)
        return;
    _failure->setText(_document->failureMessage());
    // A turn left running would go on moving the position and emitting page changes for a document
    // that has no pages any more.
    _turn->stop();
    // With a zoom above 1 mousePressEvent would still start a drag over the failure text.
    _zoom = 1.0;
    _pan = {};
    _setDisplay(Display::Failed);
    _updateIndicator();
    Q_EMIT documentOpened();
}

void PdfPageView::_setDisplay(Display display)
{
    if (display == _display)
        return;
    if (isVisible() && width() > 0 && height() > 0)
    {
        // grab() renders child widgets as well, so a fade still running would end up in the new
        // picture. The pointer is null when the last overlay has finished, and deleting null does
        // nothing.
        delete _fade.data();
        // grab() paints through paintEvent, so it must run while _display and the failure label
        // still hold the old state.
        _fade = new FadeOverlay(this, grab());
    }
    _display = display;
    _failure->setVisible(display == Display::Failed);
    update();
}

void PdfPageView::nextPage()
{
    if (_display == Display::Pages)
        _turnTo(_turnOrigin() + 1);
}

void PdfPageView::previousPage()
{
    if (_display == Display::Pages)
        _turnTo(_turnOrigin() - 1);
}

int PdfPageView::_turnOrigin() const
{
    // During a turn from index 2 to 3, at position 2.4, this gives 3, so the next turn goes to 4.
    // Rounding the position would give 2 and aim at 3 again, losing a key press.
    return int(std::lround(isTurning() ? _turn->endValue().toReal() : _position));
}

void PdfPageView::goToPage(int pageNumber)
{
    if (_display != Display::Pages || pageNumber < 1 || pageNumber > _document->pageCount())
        return;
    // The animation's next step would otherwise overwrite the position set below.
    _turn->stop();
    _zoom = 1.0;
    _pan = {};
    _setPosition(pageNumber - 1);
    _evict();
    _requestPages();
    // _setPosition updates the indicator only when the page number changes, which it need not do
    // here.
    _updateIndicator();
}

// `index` counts from 0. Out of range nothing changes, so a turn under way runs on and the zoom
// stays.
void PdfPageView::_turnTo(int index)
{
    const int last = _document->pageCount() - 1;
    if (index < 0 || index > last)
        return;
    if (isTurning())
    {
        // The turn under way ends at once on its page; the new one moves a single page from there.
        _turn->stop();
        // Emits currentPageChanged if the interrupted turn had not passed its halfway point yet.
        _setPosition(_turn->endValue().toReal());
    }
    // pageRect zooms only the current page, and that changes halfway through the turn; a zoom left
    // on would jump from one page to the other.
    _zoom = 1.0;
    _pan = {};
    _turn->setStartValue(_position);
    _turn->setEndValue(qreal(index));
    _turn->start();
    // The page turned to is asked for now, so its render runs while the animation does.
    _requestPages();
}

void PdfPageView::setTurnDuration(int milliseconds)
{
    _turn->setDuration(milliseconds);
}

void PdfPageView::_setPosition(qreal position)
{
    _position = position;
    // The page number changes halfway between two pages: position 2.4 is page 3, and 2.5 rounds up
    // to page 4.
    const int page = int(std::lround(position)) + 1;
    if (page != _currentPage)
    {
        // Set before the signal, so that a receiver asking currentPage() gets the new page.
        _currentPage = page;
        _updateIndicator();
        Q_EMIT currentPageChanged(page);
    }
    update();
}

void PdfPageView::_requestPages()
{
    // Not before the view is shown: until then its size is not the one the pages are drawn at.
    if (_display != Display::Pages || !isVisible())
        return;
    const int count = _document->pageCount();
    // The pages on screen first (the document renders the most recent request first), then the neighbours.
    QList<int> wanted;
    const int current = _currentPage;
    for (const int page :
         {current + 1, current - 1, int(std::floor(_position)) + 1, int(std::ceil(_position)) + 1, current})
        if (page >= 1 && page <= count && !wanted.contains(page))
            wanted.append(page);
    // At rest on page 5 the list is 6, 4, 5: the page shown is asked for last, and the worker
    // takes the newest request it holds.
    for (const int page : wanted)
    {
        // An image of any size will do here; _paintPages replaces one that no longer fits once its
        // page is on screen. Touching a neighbour's image makes it outlast pages further away. A
        // key in _failedPages is not tried again for as long as the view lives.
        const int key = _key(page);
        if (_cache.contains(key))
            _touch(key);
        else if (!_pending.contains(key) && !_failedPages.contains(key))
            runDetached(_render(page));
    }
}

// _paintPages compares the size an image was requested at with the same calculation. The two must
// stay alike, or a page at rest would be rendered again after each paint. A page 200.4 wide at a
// ratio of 1.5 is 200 whole pixels, so 300 device pixels.
QSize PdfPageView::_pixelSize(int pageNumber) const
{
    // Whole pixels, as paintEvent draws it.
    return (QSizeF(pixelRect(pageRect(pageNumber)).size()) * devicePixelRatioF()).toSize();
}

QCoro::Task<void> PdfPageView::_render(int pageNumber)
{
    const QSize size = _pixelSize(pageNumber);
    // Nothing has been marked as pending yet, so the page can be asked for again once the view has
    // room for it.
    if (size.isEmpty())
        co_return;
    // Kept under the look asked for, even when the view has been switched to the other one meanwhile.
    const PreviewDocument::Look pageLook = look();
    const int key = _key(pageNumber, pageLook);
    // Entered before the co_await, so that paints and requests in the meantime do not start the
    // same render twice.
    _pending.insert(key);
    // The view may be deleted while the render runs. After the co_await no member may be touched
    // before this guard has been checked.
    const QPointer<PdfPageView> self(this);
    auto render = _document->renderPage(pageNumber, size, pageLook);
    const std::optional<BorderedPageImage> page = co_await std::move(render);
    if (!self)
        co_return;
    _pending.remove(key);
    if (page && !page->paper.isNull())
        _storePage(key, page->paper, size);
    else if (_document->state() == PreviewDocument::State::Loaded)
    {
        // Only an empty answer from a document that is still loaded marks the page as failed; a
        // render dropped because the whole document failed does not.
        _failedPages.insert(key);
        // _paintPages looks in the cache first, so an image left there from an earlier size would
        // be drawn instead of the note.
        if (const auto earlier = _cache.constFind(key); earlier != _cache.cend())
        {
            _cachedBytes -= earlier->image.sizeInBytes();
            _cache.erase(earlier);
        }
    }
    _updateIndicator();
    // If the zoom changed during the render, the repaint finds an image requested at the old size,
    // draws it stretched and starts the next render.
    update();
    Q_EMIT pageRendered(pageNumber);
}

void PdfPageView::_storePage(int key, const QImage& image, QSize requested)
{
    CachedPage entry;
    entry.image = image;
    // The size asked for, not the image's own: an image cut down by the pixel budget would never
    // match the size on screen and would be rendered over and over.
    entry.requested = requested;
    // A page rendered again replaces its earlier image.
    if (const auto earlier = _cache.constFind(key); earlier != _cache.cend())
        _cachedBytes -= earlier->image.sizeInBytes();
    _cache.insert(key, entry);
    _cachedBytes += image.sizeInBytes();
    // Must come before _evict: with lastUse still 0 the new image would count as the oldest and
    // could go at once.
    _touch(key);
    _evict();
}

QSize PdfPageView::imageSize(int pageNumber) const
{
    // Without an entry, value() returns a default CachedPage, whose null image has an empty size.
    return _cache.value(_key(pageNumber)).image.size();
}

void PdfPageView::_touch(int key)
{
    const auto entry = _cache.find(key);
    // A running counter instead of a clock, so no two uses are equal and the order of eviction is
    // definite.
    if (entry != _cache.end())
        entry->lastUse = ++_useCounter;
}

void PdfPageView::setCacheBudget(qint64 bytes)
{
    _cacheBudget = bytes;
    _evict();
}

bool PdfPageView::_keeps(int key) const
{
    const int page = key / 2;
    const bool onScreen =
        page == int(std::floor(_position)) + 1 || page == int(std::ceil(_position)) + 1 || page == _currentPage;
    // With the normal look shown and page 3 on screen, key 7 (its fax image) is kept only until
    // key 6 arrives; from then on it may be evicted.
    return onScreen && (key == _key(page) || !_cache.contains(_key(page)));
}

void PdfPageView::_evict()
{
    // The pages on screen stay, whatever the budget says.
    while (_cachedBytes > _cacheBudget)
    {
        // One image goes per round, the least recently used that _keeps does not hold. Five images
        // of 1 MiB under a budget of 4 MiB lose one, and the loop ends.
        auto oldest = _cache.end();
        for (auto entry = _cache.begin(); entry != _cache.end(); ++entry)
            if (!_keeps(entry.key()) && (oldest == _cache.end() || entry->lastUse < oldest->lastUse))
                oldest = entry;
        // Only images on screen are left, so the cache stays above its budget until the position
        // or the look changes.
        if (oldest == _cache.end())
            return;
        _cachedBytes -= oldest->image.sizeInBytes();
        _cache.erase(oldest);
    }
}

// Nothing calls this by itself: whatever changes the display, the current page, its image or the
// view's size has to call it afterwards.
void PdfPageView::_updateIndicator()
{
    const bool busy = _display == Display::Loading ? _indicatorWhileLoading
                      : _display == Display::Pages ? !isCurrentPageReady()
                                                   : false;
    _spinner->setVisible(busy);
    const QRectF slot = _slot();
    _spinner->move(int(slot.center().x() - _spinner->width() / 2.0), int(slot.center().y() - _spinner->height() / 2.0));
}

QRectF PdfPageView::_slot() const
{
    return QRectF(rect()).adjusted(margin, margin, -margin, -margin);
}

qreal PdfPageView::_stride() const
{
    // A whole view's length between neighbouring pages, so at rest the pages before and after lie
    // completely outside.
    return _direction == Direction::Horizontal ? width() : height();
}

// `index` counts from 0; an unknown page gives an empty rectangle. A page of 200 x 400 in a slot
// of 400 x 600 is scaled by min(2, 1.5) = 1.5 to 300 x 600. In a view 416 wide at position 2.25,
// index 3 is then moved (3 - 2.25) * 416 = 312 to the right.
QRectF PdfPageView::_fittedRect(int index) const
{
    const QList<QSizeF>& sizes = _document->pageSizes();
    if (index < 0 || index >= sizes.size())
        return {};
    const QRectF slot = _slot();
    const QSizeF page = sizes.at(index);
    // Keeps the division below from meeting a zero, and a view smaller than its margins from
    // giving a negative scale.
    if (page.isEmpty() || slot.isEmpty())
        return {};
    const qreal scale = std::min(slot.width() / page.width(), slot.height() / page.height());
    QRectF fitted(QPointF(), page * scale);
    fitted.moveCenter(slot.center());
    const qreal offset = (index - _position) * _stride();
    if (_direction == Direction::Horizontal)
        fitted.translate(offset, 0);
    else
        fitted.translate(0, offset);
    return fitted;
}

QRectF PdfPageView::pageRect(int pageNumber) const
{
    if (_display != Display::Pages)
        return {};
    QRectF fitted = _fittedRect(pageNumber - 1);
    // _pan is the distance between the centres of the unzoomed and the zoomed page, so it means
    // nothing for other pages.
    if (pageNumber == _currentPage && _zoom > 1.0)
    {
        const QPointF centre = fitted.center();
        fitted.setSize(fitted.size() * _zoom);
        fitted.moveCenter(centre + _pan);
    }
    return fitted;
}

void PdfPageView::setZoom(qreal zoom, std::optional<QPointF> anchor)
{
    if (_display != Display::Pages || isTurning())
        return;
    zoom = std::clamp(zoom, 1.0, maximumZoom);
    // Depends on the old zoom and pan, so it is read before either is changed.
    const QRectF before = pageRect(_currentPage);
    if (before.isEmpty())
        return;
    const QPointF fixed = anchor.value_or(_slot().center());
    // The point of the page under `fixed`, as a fraction of the page, stays under it.
    const QPointF fraction((fixed.x() - before.left()) / before.width(), (fixed.y() - before.top()) / before.height());
    // An example along x: a fitted page from 100 to 300 with the anchor at 150 has the fraction
    // 0.25. At zoom 2 it is 400 wide, its left edge goes to 150 - 100 = 50 and its centre to 250,
    // which makes the pan 250 - 200 = 50 before clamping.
    const QRectF fitted = _fittedRect(_currentPage - 1);
    const QSizeF size = fitted.size() * zoom;
    const QPointF topLeft(fixed.x() - fraction.x() * size.width(), fixed.y() - fraction.y() * size.height());
    _zoom = zoom;
    _pan = QRectF(topLeft, size).center() - fitted.center();
    _clampPan();
    update();
}

void PdfPageView::_clampPan()
{
    if (_zoom <= 1.0)
    {
        _pan = {};
        return;
    }
    const QRectF slot = _slot();
    const QRectF fitted = _fittedRect(_currentPage - 1);
    const QSizeF size = fitted.size() * _zoom;
    // A page larger than the slot may move until its edge meets the slot's edge; a smaller side stays centred.
    const qreal roomX = std::max(0.0, (size.width() - slot.width()) / 2);
    // A page 400 wide in a slot of 384 has 8 of room to each side, so a pan of 50 becomes 8 and
    // the page's left edge stops at the slot's left edge.
    const qreal roomY = std::max(0.0, (size.height() - slot.height()) / 2);
    const QPointF slotOffset = slot.center() - fitted.center();
    _pan.setX(std::clamp(_pan.x(), slotOffset.x() - roomX, slotOffset.x() + roomX));
    _pan.setY(std::clamp(_pan.y(), slotOffset.y() - roomY, slotOffset.y() + roomY));
}

void PdfPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    _paintPages(painter);
    // QWidget repaints itself when it gains or loses the focus, so the frame needs no handler of
    // its own.
    if (_showsFocusFrame && hasFocus())
    {
        // Inside the margin around the pages, over a zoomed page as well.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::brandColor(), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its line; an inset of 1 keeps its full width inside the
        // view.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

// Each page gets the first of these that applies: its image, the other look's image, the failure
// note, or plain white paper. fileStarts() counts from 0: if the first file has 3 pages, it holds
// 0 and 3, and page 4 gets the mark, while page 1 is left out on purpose by the check for page >
// 1.
void PdfPageView::_paintPages(QPainter& painter)
{
    if (_display != Display::Pages)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // At rest both limits are the same page; at position 2.3 they are pages 3 and 4.
    const int first = std::max(1, int(std::floor(_position)) + 1);
    const int last = std::min(_document->pageCount(), int(std::ceil(_position)) + 1);
    for (int page = first; page <= last; ++page)
    {
        // Whole pixels, so that a page scaled to its size is drawn pixel for pixel.
        const QRect target = pixelRect(pageRect(page));
        if (target.isEmpty())
            continue;
        // The renderer leaves unpainted areas transparent: the paper is white.
        painter.fillRect(target, Qt::white);
        const int key = _key(page);
        const auto entry = _cache.constFind(key);
        if (entry != _cache.cend())
        {
            painter.drawImage(target, entry->image);
            // Drawn stretched until the page has been rendered at the size it is shown at now; asked for
            // once per size, so a page on screen at rest is not rendered again.
            if (entry->requested != (QSizeF(target.size()) * devicePixelRatioF()).toSize() && !_pending.contains(key) &&
                !_failedPages.contains(key))
                runDetached(_render(page));
        }
        else if (const auto other =
                     _cache.constFind(_key(page, look() == PreviewDocument::Look::Fax ? PreviewDocument::Look::Normal
                                                                                      : PreviewDocument::Look::Fax));
                 other != _cache.cend() && !_failedPages.contains(key))
        {
            // Just switched: the other look until this one arrives.
            painter.drawImage(target, other->image);
        }
        else if (_failedPages.contains(key))
        {
            painter.setPen(Theme::pageNote());
            // drawRect puts its right and bottom lines one pixel beyond the rectangle, hence the
            // smaller one.
            painter.drawRect(target.adjusted(0, 0, -1, -1));
            painter.drawText(target.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                             u"Diese Seite kann nicht angezeigt werden."_s);
        }
        // A thin mark at the left edge of the first page of each further file of the job.
        if (page > 1 && _document->fileStarts().contains(page - 1))
            painter.fillRect(QRect(target.left(), target.top(), 4, target.height()), Theme::brandColor());
    }
}

void PdfPageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _failure->setGeometry(_slot().toRect());
    if (_fade)
        _fade->setGeometry(rect());
    // The room to pan depends on the view's size. No render is started here: the repaint finds
    // images that no longer fit and asks for those on screen.
    _clampPan();
    _updateIndicator();
}

void PdfPageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // _requestPages refuses while the view is hidden, so a document that opened before that gets
    // its first requests here.
    _requestPages();
}

void PdfPageView::wheelEvent(QWheelEvent* event)
{
    if (_display != Display::Pages)
        return QWidget::wheelEvent(event);
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier)
    {
        // Small steps add up to the same zoom as a full notch: two events of 60 each multiply by
        // the square root of 1.2, together by 1.2.
        setZoom(_zoom * std::pow(1.2, angle.y() / double(wheelNotch)), event->position());
    }
    else if (_zoom > 1.0)
    {
        const QPoint pixels = event->pixelDelta();
        // Touchpads report pixels, which are used as they are; a plain wheel reports none, and one
        // notch of 120 moves the page by 60.
        _pan += pixels.isNull() ? QPointF(angle) / 2.0 : QPointF(pixels);
        _clampPan();
        update();
    }
    else
    {
        // Unzoomed, the wheel turns pages, one per notch.
        _wheelTurn += angle.y() != 0 ? angle.y() : angle.x();
        // Steps smaller than a notch are collected: three of -50 make -150, which turns one page
        // on and leaves -30 for later. An event of two notches turns two pages, because each call
        // starts from the end of the turn before.
        while (_wheelTurn <= -wheelNotch)
        {
            _wheelTurn += wheelNotch;
            nextPage();
        }
        while (_wheelTurn >= wheelNotch)
        {
            _wheelTurn -= wheelNotch;
            previousPage();
        }
    }
    // Accepted at the first and last page too, so a scroll area around the view does not start
    // scrolling there.
    event->accept();
}

bool PdfPageView::isPageKey(int key)
{
    return pageStep(key).has_value();
}

void PdfPageView::setShowsFocusFrame(bool shows)
{
    _showsFocusFrame = shows;
    update();
}

void PdfPageView::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<PageStep> step = pageStep(event->key()))
    {
        switch (*step)
        {
        case PageStep::next:
            nextPage();
            break;
        case PageStep::previous:
            previousPage();
            break;
        case PageStep::first:
            goToPage(1);
            break;
        case PageStep::last:
            // The page count is 0 unless pages are shown, and goToPage ignores that.
            goToPage(pageCount());
            break;
        }
        event->accept();
        return;
    }
    switch (event->key())
    {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with this key, so zooming in works without Shift.
    case Qt::Key_Equal:
        // Five presses lead from 1 to the maximum: 1.25 to the fifth is about 3.05, which setZoom
        // cuts to 3.
        setZoom(_zoom * 1.25);
        break;
    case Qt::Key_Minus:
        setZoom(_zoom / 1.25);
        break;
    case Qt::Key_0:
        setZoom(1.0);
        break;
    default:
        // QWidget ignores the key, which passes it on to the parent widget.
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void PdfPageView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && _zoom > 1.0)
    {
        // A set value also marks that a drag is under way; mouseMoveEvent and mouseReleaseEvent go
        // by it.
        _dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PdfPageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!_dragFrom)
        return QWidget::mouseMoveEvent(event);
    _pan += event->position() - *_dragFrom;
    // Moves on even when the pan is clamped, so the page follows at once when the pointer turns
    // back from an edge.
    _dragFrom = event->position();
    // If a page turn has reset the zoom during the drag, this puts the pan back to zero.
    _clampPan();
    update();
}

void PdfPageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (_dragFrom)
    {
        _dragFrom.reset();
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

bool PdfPageView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture)
    {
        // A touchpad pinch.
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture)
        {
            // The value is the change since the last event: 0.1 enlarges the page by a tenth.
            setZoom(_zoom * (1.0 + gesture->value()), gesture->position());
            return true;
        }
    }
    else if (event->type() == QEvent::Gesture)
    {
        // A pinch on a touch screen.
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture)))
        {
            // scaleFactor() is relative to the previous step, so it is multiplied onto the current
            // zoom; the total factor would count earlier steps again.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                setZoom(_zoom * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}
