#pragma once

#include "widgets/preview/preview_document.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class ProgressSpinner;
class QLabel;
class QPainter;
class QVariantAnimation;

// Shows an opened PreviewDocument one page at a time: pages side by side (or one below the other), each
// fitted into the view with a margin, turned with a short animation, and zoomable from fit-to-view up to
// three times that (Ctrl + wheel, pinch, + and - keys; a zoomed page is moved by dragging or the wheel).
//
// The view never calls QtPdf itself: it asks the document for framed page images, which are rendered in
// the document's worker thread at the size the page is shown at (device pixels, zoom included), and keeps
// the images it got in a cache of bounded size (least recently used out, never a page on screen). A page
// is rendered once for each size it is shown at: when the size changes (a resize, zoom, another screen),
// the image at hand is drawn stretched until the one for the new size arrives. While the document opens,
// the view shows a progress indicator (or nothing), then the pages, or the document's failure text with its
// reason; the change between these displays fades over one second. A page that cannot be rendered shows a
// short note in its place.
//
// The view shows its pages in the look the document holds (PreviewDocument::look()): normal, or as a fax.
// Switched, it stays on its page and asks for the pages on screen in the new look; until they arrive it
// draws the other look's image it holds, with the progress indicator. Pages of both looks share the one
// cache and its budget; a page of the other look is evicted like any page not on screen.
class PdfPageView : public QWidget
{
    Q_OBJECT

public:
    enum class Direction
    {
        Horizontal,
        Vertical,
    };
    enum class Display
    {
        Loading,
        Failed,
        Pages,
    };

    static constexpr int pageTurnMilliseconds = 150;
    static constexpr int fadeMilliseconds = 1000;
    static constexpr qreal maximumZoom = 3.0;
    // Pages are kept at the size they are drawn (about 0.5 MiB in the small preview, 1 MiB in the full window),
    // so this holds the last few pages either way; turning further back renders again (tens of milliseconds).
    // The pages on screen stay whatever their size.
    static constexpr qint64 defaultCacheBytes = 4ll * 1024 * 1024;

    // `indicatorWhileLoading`: show the progress indicator while the document opens (the small preview),
    // or nothing (the full window). A page still being rendered always shows the indicator.
    PdfPageView(std::shared_ptr<PreviewDocument> document, int initialPage, Direction direction,
                bool indicatorWhileLoading, QWidget* parent = nullptr);
    ~PdfPageView() override;

    Display display() const { return _display; }
    // 1-based: the page nearest to the view's position.
    int currentPage() const { return _currentPage; }
    // 0 until the document has loaded.
    int pageCount() const;
    bool isTurning() const;
    // Whether the progress indicator is shown now (document opening, or the current page not rendered yet).
    bool isBusy() const;
    // Whether the current page is shown: its image is there, or it failed to render.
    bool isCurrentPageReady() const;
    // Whether a page render the view asked for is still on its way.
    bool isRendering() const { return !_pending.isEmpty(); }

    // Turn one page on or back, animated; nothing at either end. While a turn is under way it counts as
    // done: the next turn starts from the page it was heading to (cutting it short), so every call moves
    // one page, however fast they come.
    void nextPage();
    void previousPage();
    // Show page `pageNumber` (1-based) at once, without animation; nothing for a page the document lacks.
    void goToPage(int pageNumber);

    // The keys that turn pages here (arrows, Page Up and Down, Home and End). A widget around the view
    // hands these to it when one of its own controls has the focus.
    static bool isPageKey(int key);

    // A frame in the brand colour along the view's edge while it has the keyboard focus.
    void setShowsFocusFrame(bool shows);

    qreal zoom() const { return _zoom; }
    // Clamped to 1 .. maximumZoom; `anchor` (view coordinates) stays over the same point of the page.
    void setZoom(qreal zoom, std::optional<QPointF> anchor = std::nullopt);

    // The length of a page turn (pageTurnMilliseconds unless changed; 0 turns at once).
    void setTurnDuration(int milliseconds);

    void setCacheBudget(qint64 bytes);
    qint64 cachedBytes() const { return _cachedBytes; }

    // Where page `pageNumber` (1-based) is drawn now, in view coordinates (empty before loading).
    QRectF pageRect(int pageNumber) const;
    // The pixel size of the image the view holds for page `pageNumber` in the look shown (empty when it
    // holds none).
    QSize imageSize(int pageNumber) const;
    // The look the pages are shown in now: the document's.
    PreviewDocument::Look look() const;

Q_SIGNALS:
    void currentPageChanged(int page);
    // Opening has ended, loaded or failed.
    void documentOpened();
    // The document has more pages than before (a further file of a job was opened).
    void pagesAdded();
    // A page image arrived or a page failed to render.
    void pageRendered(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct CachedPage
    {
        // The framed page on white paper.
        QImage image;
        // The size it was asked for (the image is smaller only when the pixel budget cut it down).
        QSize requested;
        quint64 lastUse = 0;
    };

    void _onOpened();
    void _onFailed();
    void _setDisplay(Display display);
    void _paintPages(QPainter& painter);
    void _turnTo(int index);
    // The page index the next turn starts from: the end of a turn under way, else the nearest page.
    int _turnOrigin() const;
    void _setPosition(qreal position);
    void _requestPages();
    void _onLookChanged();
    // The page at the size the view draws it now, in device pixels, in the look shown now.
    QCoro::Task<void> _render(int pageNumber);
    QSize _pixelSize(int pageNumber) const;
    // The cache's key of a page in a look, and of a page in the look shown.
    static int _key(int pageNumber, PreviewDocument::Look look);
    int _key(int pageNumber) const;
    void _storePage(int key, const QImage& image, QSize requested);
    void _touch(int key);
    void _evict();
    // Whether the cache must keep the image under `key`: a page on screen in the look shown, or in the other
    // look while it is drawn in place of the one on its way.
    bool _keeps(int key) const;
    void _updateIndicator();
    void _clampPan();
    QRectF _slot() const;
    QRectF _fittedRect(int index) const;
    qreal _stride() const;

    std::shared_ptr<PreviewDocument> _document;
    Direction _direction;
    bool _indicatorWhileLoading;
    Display _display = Display::Loading;
    int _currentPage;
    qreal _position;
    QVariantAnimation* _turn;
    qreal _zoom = 1.0;
    QPointF _pan;
    std::optional<QPointF> _dragFrom;
    int _wheelTurn = 0;
    bool _showsFocusFrame = false;

    // By _key: page and look.
    QHash<int, CachedPage> _cache;
    QSet<int> _pending;
    QSet<int> _failedPages;
    qint64 _cachedBytes = 0;
    qint64 _cacheBudget = defaultCacheBytes;
    quint64 _useCounter = 0;

    ProgressSpinner* _spinner;
    QLabel* _failure;
    QPointer<QWidget> _fade;
};
