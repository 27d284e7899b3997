#pragma once

#include "utils/bordered_pdf_page_renderer.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPdfDocument>
#include <QPromise>
#include <QSizeF>
#include <QString>
#include <QThread>

#include <QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

class PreviewDocumentWorker;

// A PDF document as both previews show it, opened once and shared by every screen that shows it.
//
// The QPdfDocument lives in a worker thread of its own: opening, reading the page sizes and rendering
// framed pages all run there, because every QtPdf call takes one library-wide lock that a render holds for
// its whole run. The UI thread makes no QtPdf call at all; it receives the page sizes once after opening
// and finished page images afterwards. Every awaitable operation completes on the UI thread.
//
// Holders share the object through std::shared_ptr; releasing a holder never closes the document. When
// the last holder goes away the worker stops: renders still waiting are dropped (their awaiters get no
// image), reading the page sizes stops between two pages, and the destructor waits at most for the one
// QtPdf call running at that moment (a page render, or loading the file). The object is made, used and
// released on the UI thread only.
//
// Renders: a request for a page whose render is still pending joins that render instead of queuing a
// second one, so there is never more than one pending render per page. Of the waiting pages the worker
// takes the most recently requested first, so when pages are turned faster than they render, the page
// the user looks at now is the next one drawn. The object keeps no rendered images; caching them is the
// view's business.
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

    // Starts opening the PDF file at `path`, or the PDF in `bytes` (a job's document from the service).
    static std::shared_ptr<PreviewDocument> openFile(const QString& path);
    static std::shared_ptr<PreviewDocument> openBytes(const QByteArray& bytes);

    ~PreviewDocument() override;

    // The text the previews show in place of the pages when the document cannot be opened: a missing or
    // unreadable file, data that is no PDF, a PDF without pages or one that asks for a password.
    static QString failureText();

    State state() const { return _state; }
    // Why opening failed as QtPdf reports it (None while loading or once loaded; Unknown for a PDF
    // without pages).
    QPdfDocument::Error failureCause() const { return _failureCause; }
    // Why opening failed, in words for the user (the file is missing, it is no PDF, it is protected by a
    // password, it is damaged); empty unless the state is Failed.
    QString failureReason() const;

    // Known once loaded; 0 and empty before, and after a failure.
    int pageCount() const { return int(_pageSizes.size()); }
    // The size of each page in page units (points), in page order.
    const QList<QSizeF>& pageSizes() const { return _pageSizes; }

    // Completes once opening has ended, loaded or failed; at once when it already has. Several screens may
    // await it. The awaiting code must hold the object (or check that it still exists) after resuming.
    QCoro::Task<void> waitUntilOpened() const;

    // Renders page `pageNumber` (1-based) framed, as borderedPdfPageRenderer does, in the worker, with the
    // page on white paper and, when `screenSize` is given and smaller, scaled to that size. Nothing when the
    // document did not open, the page does not exist or cannot be rendered, or the object went away before
    // the render was done. Awaiting it does not keep the object alive. A request joining a pending render
    // of the same page gets that render's screen size.
    QCoro::Task<std::optional<BorderedPageImage>> renderPage(int pageNumber, QSize screenSize = {});

Q_SIGNALS:
    // Opening has ended; state() is Loaded or Failed.
    void opened();

private:
    PreviewDocument();
    void start();
    void finishOpening(QPdfDocument::Error cause, QList<QSizeF> pageSizes);

    QThread _thread;
    PreviewDocumentWorker* _worker = nullptr;
    std::shared_ptr<std::atomic_bool> _stopping;
    State _state = State::Loading;
    QPdfDocument::Error _failureCause = QPdfDocument::Error::None;
    QList<QSizeF> _pageSizes;
    QFuture<void> _openedFuture;
    std::shared_ptr<QPromise<void>> _openedPromise;
    QHash<int, QFuture<std::optional<BorderedPageImage>>> _pendingRenders;
};
