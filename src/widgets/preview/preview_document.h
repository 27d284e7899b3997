#pragma once

#include "utils/bordered_pdf_page_renderer.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPdfDocument>
#include <QPromise>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

class PreviewDocumentWorker;
struct PreviewDocumentLink;
class QThread;

// A PDF document as both previews show it, opened once and shared by every screen that shows it.
//
// The QPdfDocument lives in a worker thread of its own: opening, reading the page sizes and rendering
// framed pages all run there, because every QtPdf call takes one library-wide lock that a render holds for
// its whole run. The UI thread makes no QtPdf call at all; it receives the page sizes once after opening
// and finished page images afterwards. Every awaitable operation completes on the UI thread.
//
// The UI thread never waits for the worker. Each piece of work in the worker (opening with the page sizes,
// one render) has a deadline; a document whose worker misses it counts as failed from then on (a PDF can
// keep QtPdf busy for good, for example with a page tree that lists itself). Such a worker is abandoned:
// nothing waits for it, and its thread ends and cleans up by itself if QtPdf ever returns.
//
// Holders share the object through std::shared_ptr; releasing a holder never closes the document. When
// the last holder goes away the worker is told to stop and left to end by itself: renders still waiting
// are dropped (their awaiters get no image), reading the page sizes stops between two pages, and the
// QtPdf call running at that moment ends in the worker. The object is made, used and released on the UI
// thread only.
//
// Renders: a request for a page at a size whose render is still pending joins that render instead of
// queuing a second one, so there is never more than one pending render per page and size. Of the waiting
// pages the worker takes the most recently requested first, so when pages are turned faster than they
// render, the page the user looks at now is the next one drawn. The object keeps no rendered images;
// caching them is the view's business.
//
// Pages come in two looks: as the PDF shows them, and in the fax view, as the recipient's fax machine
// prints them (see renderFaxPage). Which look the previews of the document show is held here, so that
// every preview of one document (the small one and the full window opened from it) shows the same look:
// switched in one, the other follows. Another document starts with the normal look.
class PreviewDocument : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Loading,
        Loaded,
        Failed,
    };
    enum class Look
    {
        Normal,
        Fax,
    };

    // How long one piece of work in the worker may take before the document counts as failed. Opening the
    // 2,415-page reference manual with all its page sizes takes under a second, a page render well under one.
    static constexpr std::chrono::milliseconds defaultDeadline{30'000};

    // Starts opening the PDF file at `path`, or the PDF in `bytes` (a job's document from the service).
    static std::shared_ptr<PreviewDocument> openFile(const QString& path,
                                                     std::chrono::milliseconds deadline = defaultDeadline);
    static std::shared_ptr<PreviewDocument> openBytes(const QByteArray& bytes,
                                                      std::chrono::milliseconds deadline = defaultDeadline);
    // The document of the file at `path`, opened only once it is asked for: by open(), waitUntilOpened() or
    // renderPage(). Until then it is Loading, and no thread runs for it.
    static std::shared_ptr<PreviewDocument> openFileLater(const QString& path,
                                                          std::chrono::milliseconds deadline = defaultDeadline);
    // The PDF files at `paths` as one document: their pages one after the other, in the order given. It
    // fails as the first file that cannot be opened fails. Opened only once it is asked for, as above.
    static std::shared_ptr<PreviewDocument> openFilesLater(const QStringList& paths,
                                                           std::chrono::milliseconds deadline = defaultDeadline);

    ~PreviewDocument() override;

    // Starts opening a document made by openFileLater; nothing when opening has started already.
    void open();

    // The text the previews show in place of the pages when the document cannot be opened: a missing or
    // unreadable file, data that is no PDF, a PDF without pages or one that asks for a password.
    static QString failureText();
    // failureText() with the reason in brackets, "Das Dokument konnte nicht geöffnet werden. ({reason})";
    // empty unless the state is Failed.
    QString failureMessage() const;

    State state() const { return _state; }
    // Why opening failed as QtPdf reports it (None while loading or once loaded; Unknown for a PDF
    // without pages and for a worker that missed its deadline).
    QPdfDocument::Error failureCause() const { return _failureCause; }
    // Why opening failed, in words for the user (the file is missing or cannot be read, it is no PDF, it is
    // damaged, it is protected by a password, it has no pages, or QtPdf did not finish in time); empty
    // unless the state is Failed.
    QString failureReason() const;

    // Known once loaded; 0 and empty before, and after a failure.
    int pageCount() const { return int(_pageSizes.size()); }
    // The size of each page in page units (points), in page order.
    const QList<QSizeF>& pageSizes() const { return _pageSizes; }
    // The pages (counted from 0) where each file of the document starts: {0} for one file.
    const QList<int>& fileStarts() const { return _fileStarts; }

    // Completes once opening has ended, loaded or failed; at once when it already has. Several screens may
    // await it. Starts a deferred opening. The awaiting code must hold the object (or check that it still
    // exists) after resuming.
    QCoro::Task<void> waitUntilOpened() const;
    // Waits until every file of the document has been opened (or one failed): the document of several
    // files counts as opened with its first, and adds the pages of each further one as it opens.
    QCoro::Task<void> waitUntilComplete() const;

    // Renders page `pageNumber` (1-based) framed, as borderedPdfPageRenderer does, in the worker, with the
    // page on white paper. With a `screenSize`, the page is rendered at that size (the size the view shows
    // it at, kept within the pixel budget) and carries only the paper image; without one, at its full size
    // with the PNG as well. Nothing when the document did not open, the page does not exist or cannot be
    // rendered, or the object went away or failed before the render was done. Starts a deferred opening.
    // Awaiting it does not keep the object alive.
    //
    // In the fax look the page is rendered as the recipient's machine prints it (renderFaxPage): with a
    // `screenSize`, that black-and-white page scaled to the size shown (the page's proportions, so the fax's
    // lines are drawn stretched), framed, as the paper image; without one, `image` is the fax page itself at
    // the fax's dots and lines (1 bit per dot, unframed) and `paper` the same on white, no PNG.
    QCoro::Task<std::optional<BorderedPageImage>> renderPage(int pageNumber, QSize screenSize = {},
                                                             Look look = Look::Normal);

    // The look the previews of this document show; Normal at first.
    Look look() const { return _look; }
    void setLook(Look look);

    // How many page renders the worker has run, for tests and benchmarks.
    int renderCount() const;

Q_SIGNALS:
    // Opening has ended; state() is Loaded or Failed.
    void opened();
    // The state has become Failed: opening failed, or later the worker missed its deadline on a render.
    void failed();
    // The look the previews show has changed.
    void lookChanged(PreviewDocument::Look look);
    // The pages of a further file have been added at the end.
    void pagesAdded();

private:
    friend class PreviewDocumentWorker;

    // Why opening failed, in more detail than QtPdf's error.
    enum class Reason
    {
        None,
        Missing,
        Unreadable,
        NotPdf,
        Damaged,
        Password,
        NoPages,
        TimedOut,
    };
    struct PendingRender
    {
        std::shared_ptr<QPromise<std::optional<BorderedPageImage>>> promise;
        QFuture<std::optional<BorderedPageImage>> future;
    };

    explicit PreviewDocument(std::chrono::milliseconds deadline);
    void _start();
    void _finishOpening(QPdfDocument::Error cause, Reason reason, QList<QSizeF> pageSizes, QList<int> fileStarts);
    void _fail(QPdfDocument::Error cause, Reason reason);
    void _addPages(const QList<QSizeF>& pageSizes, int start);
    void _complete();
    void _letWorkerGo();
    void _workStarted();
    void _workEnded();

    std::shared_ptr<PreviewDocumentLink> _link;
    QThread* _thread = nullptr;
    PreviewDocumentWorker* _worker = nullptr;
    // What the worker opens first, for a document whose opening has not started.
    std::optional<QStringList> _deferredPaths;
    QTimer _deadline;
    State _state = State::Loading;
    QPdfDocument::Error _failureCause = QPdfDocument::Error::None;
    Reason _reason = Reason::None;
    QList<QSizeF> _pageSizes;
    QList<int> _fileStarts;
    QFuture<void> _openedFuture;
    std::shared_ptr<QPromise<void>> _openedPromise;
    QFuture<void> _completeFuture;
    std::shared_ptr<QPromise<void>> _completePromise;
    // By page number, width, height and look.
    std::map<std::tuple<int, int, int, Look>, PendingRender> _pendingRenders;
    Look _look = Look::Normal;
};
