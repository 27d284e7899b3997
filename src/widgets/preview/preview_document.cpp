#include "widgets/preview/preview_document.h"

#include "utils/fax_page_renderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <QCoroFuture>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
using RenderResult = std::optional<BorderedPageImage>;
using RenderPromise = std::shared_ptr<QPromise<RenderResult>>;

// Ends a render that will not deliver an image: its awaiters resume with nothing. Safe to call from either
// side and more than once; a result reported after it is ignored.
void dropRender(const RenderPromise& promise)
{
    promise->future().cancel();
    promise->finish();
}

// The workers not yet deleted. At the program's end they get a short while to finish the QtPdf call they
// are in and close their document (so that no thread uses QtPdf while the library is torn down); a worker
// stuck in QtPdf is left behind.
struct RunningWorkers
{
    QMutex mutex;
    QWaitCondition ended;
    int count = 0;
};

RunningWorkers& runningWorkers()
{
    static RunningWorkers workers;
    return workers;
}

constexpr int workersAtExitMilliseconds = 2000;

void waitForWorkersAtExit()
{
    RunningWorkers& workers = runningWorkers();
    QMutexLocker lock(&workers.mutex);
    QDeadlineTimer deadline(workersAtExitMilliseconds);
    while (workers.count > 0 && !deadline.hasExpired())
        workers.ended.wait(&workers.mutex, deadline);
}

// A PDF names itself in its first bytes; QtPdf reports a damaged PDF and data that is no PDF alike.
bool looksLikePdf(const QByteArray& head)
{
    return head.left(1024).contains("%PDF-");
}
} // namespace

// What the document and its worker share. The worker reaches the document only through post(), which does
// nothing once the document has gone or let the worker go; a call posted before that is dropped with the
// document (Qt removes the posted calls of an object that is deleted).
struct PreviewDocumentLink
{
    std::atomic_bool stopping = false;
    std::atomic_int renders = 0;
    QMutex mutex;
    PreviewDocument* document = nullptr;

    void post(std::function<void(PreviewDocument&)> call)
    {
        QMutexLocker lock(&mutex);
        if (document)
            QMetaObject::invokeMethod(
                document, [document = document, call = std::move(call)] { call(*document); }, Qt::QueuedConnection);
    }

    void release()
    {
        stopping = true;
        QMutexLocker lock(&mutex);
        document = nullptr;
    }
};

// Lives in the document's worker thread and owns the QPdfDocument there. Every method runs in that
// thread; the UI side reaches it only through queued calls.
class PreviewDocumentWorker : public QObject
{
public:
    using Report = std::function<void(QPdfDocument::Error, int reason, QList<QSizeF>, QList<int>)>;

    PreviewDocumentWorker(std::shared_ptr<PreviewDocumentLink> link, Report report)
        : _link(std::move(link)), _report(std::move(report))
    {
        RunningWorkers& workers = runningWorkers();
        QMutexLocker lock(&workers.mutex);
        ++workers.count;
    }

    ~PreviewDocumentWorker() override
    {
        // The documents go before the bytes they may read from.
        for (const Part& part : _parts)
            delete part.document;
        delete _buffer;
        for (const Request& request : _waiting)
            dropRender(request.promise);
        // Done with QtPdf.
        RunningWorkers& workers = runningWorkers();
        QMutexLocker lock(&workers.mutex);
        --workers.count;
        workers.ended.wakeAll();
    }

    // The files one after the other. The document counts as opened with the first; each further one is
    // opened in an event of its own, so that the pages asked for meanwhile are rendered in between, and
    // adds its pages when it is open. The first file that fails fails the whole with its failure.
    void openFiles(const QStringList& paths)
    {
        _waitingFiles = paths;
        openNextFile();
    }

    void openNextFile()
    {
        if (_waitingFiles.isEmpty() || _link->stopping)
            return;
        const QString path = _waitingFiles.takeFirst();
        const bool first = _parts.empty();
        _path = path;
        _document = new QPdfDocument(this);
        _parts.push_back({_document, _pageCount});
        _link->post([](PreviewDocument& document) { document._workStarted(); });
        // Data that does not name itself a PDF is not given to QtPdf, which keeps memory of such a failed
        // load; a file that cannot be read goes to QtPdf, which tells why.
        QFile head(path);
        const bool notPdf = head.open(QIODevice::ReadOnly) && !looksLikePdf(head.read(1024));
        head.close();
        if (!notPdf)
            _document->load(path);
        // The first file's page sizes at once; a further file's in steps (below), so that a page asked
        // for meanwhile waits for one step at most.
        const Opened opened = notPdf
                                  ? Opened{QPdfDocument::Error::InvalidFileFormat, PreviewDocument::Reason::NotPdf, {}}
                                  : openedState(first);
        if (_link->stopping)
            return;
        _link->post([](PreviewDocument& document) { document._workEnded(); });
        if (opened.cause != QPdfDocument::Error::None)
        {
            _waitingFiles.clear();
            if (first)
                _report(opened.cause, int(opened.reason), {}, {});
            else
                _link->post([cause = opened.cause, reason = opened.reason](PreviewDocument& document) {
                    document._fail(cause, reason);
                });
            return;
        }
        if (first)
        {
            _pageCount = int(opened.pageSizes.size());
            _report(QPdfDocument::Error::None, int(PreviewDocument::Reason::None), opened.pageSizes, {0});
            fileOpened();
            return;
        }
        _readingSizes.clear();
        readSizes();
    }

    // The page sizes of the file being opened, a step of them per event.
    void readSizes()
    {
        if (_link->stopping)
            return;
        constexpr int sizesAStep = 200;
        const int count = _document->pageCount();
        _link->post([](PreviewDocument& document) { document._workStarted(); });
        for (int read = 0; read < sizesAStep && _readingSizes.size() < count; ++read)
            _readingSizes.append(_document->pagePointSize(int(_readingSizes.size())));
        _link->post([](PreviewDocument& document) { document._workEnded(); });
        if (_readingSizes.size() < count)
        {
            QMetaObject::invokeMethod(
                this, [this] { readSizes(); }, Qt::QueuedConnection);
            return;
        }
        const int start = _pageCount;
        _pageCount += count;
        _link->post([sizes = std::exchange(_readingSizes, {}), start](PreviewDocument& document) {
            document._addPages(sizes, start);
        });
        fileOpened();
    }

    // The next file, or the end of opening. The next file waits a moment, and then for the renders asked
    // for meanwhile: the pages on screen (the first, as soon as the document counts as opened) come
    // before the pages of files further on.
    void fileOpened()
    {
        if (_waitingFiles.isEmpty())
            _link->post([](PreviewDocument& document) { document._complete(); });
        else
            QTimer::singleShot(nextFileDelay, this, [this] { openNextFileAfterRenders(); });
    }

    void openNextFileAfterRenders()
    {
        if (!_waiting.empty() || _renderScheduled)
        {
            QTimer::singleShot(nextFileDelay, this, [this] { openNextFileAfterRenders(); });
            return;
        }
        openNextFile();
    }

    static constexpr std::chrono::milliseconds nextFileDelay{50};

    void openBytes(const QByteArray& bytes)
    {
        createDocument();
        _bytes = bytes;
        _buffer = new QBuffer(&_bytes, this);
        _buffer->open(QIODevice::ReadOnly);
        // A device may be read in the background; opening ends when QtPdf reports Ready or Error.
        connect(_document, &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
            if (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error)
                finishLoad();
        });
        _link->post([](PreviewDocument& document) { document._workStarted(); });
        _document->load(_buffer);
        finishLoad();
    }

    void enqueue(int pageNumber, QSize screenSize, PreviewDocument::Look look, RenderPromise promise)
    {
        _waiting.push_back({pageNumber, screenSize, look, std::move(promise)});
        scheduleRender();
    }

private:
    struct Request
    {
        int pageNumber = 0;
        QSize screenSize;
        PreviewDocument::Look look = PreviewDocument::Look::Normal;
        RenderPromise promise;
    };

    void createDocument()
    {
        _document = new QPdfDocument(this);
        _parts.push_back({_document, 0});
    }

    // The file's document and the page in it of the page `pageNumber` of the whole (both counted from 1).
    std::pair<QPdfDocument*, int> locate(int pageNumber) const
    {
        for (auto part = _parts.rbegin(); part != _parts.rend(); ++part)
        {
            if (pageNumber - 1 >= part->firstPage)
                return {part->document, pageNumber - part->firstPage};
        }
        return {_document, pageNumber};
    }

    // What the UI thread would otherwise spend milliseconds on per page: blending the page onto white.
    static QImage onPaper(const QImage& image)
    {
        QImage paper(image.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, image);
        return paper;
    }

    // The page as a fax: at the size shown (drawn with the page's proportions, framed like the normal look)
    // or, without a size, at the fax's own dots and lines.
    std::optional<BorderedPageImage> renderFax(int pageNumber, QSize screenSize) const
    {
        const auto [document, page] = locate(pageNumber);
        const QImage fax = renderFaxPage(*document, page);
        if (fax.isNull())
            return std::nullopt;
        BorderedPageImage result;
        result.pageNumber = pageNumber;
        if (screenSize.isValid())
        {
            // Averaged over the dots each screen pixel covers, as the eye does with a printed fax.
            result.paper = fax.convertToFormat(QImage::Format_RGB32)
                               .scaled(withinPixelBudget(screenSize), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            drawPageFrame(result.paper);
        }
        else
        {
            result.paper = fax.convertToFormat(QImage::Format_RGB32);
            result.image = fax;
        }
        if (result.paper.isNull())
            return std::nullopt;
        result.width = result.paper.width();
        result.height = result.paper.height();
        return result;
    }

    // Why opening failed, told apart further than QtPdf does.
    PreviewDocument::Reason reasonOf(QPdfDocument::Error cause) const
    {
        using Reason = PreviewDocument::Reason;
        switch (cause)
        {
        case QPdfDocument::Error::FileNotFound:
            return QFileInfo::exists(_path) ? Reason::Unreadable : Reason::Missing;
        case QPdfDocument::Error::InvalidFileFormat:
        {
            QByteArray head = _bytes.left(1024);
            if (_buffer == nullptr)
            {
                QFile file(_path);
                if (file.open(QIODevice::ReadOnly))
                    head = file.read(1024);
            }
            return looksLikePdf(head) ? Reason::Damaged : Reason::NotPdf;
        }
        case QPdfDocument::Error::IncorrectPassword:
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            return Reason::Password;
        default:
            return Reason::Damaged;
        }
    }

    // What opening the current document gave: its page sizes, or why it failed.
    struct Opened
    {
        QPdfDocument::Error cause = QPdfDocument::Error::None;
        PreviewDocument::Reason reason = PreviewDocument::Reason::None;
        QList<QSizeF> pageSizes;
    };

    void finishLoad()
    {
        const QPdfDocument::Status status = _document->status();
        if (_reported || (status != QPdfDocument::Status::Ready && status != QPdfDocument::Status::Error))
            return;
        _reported = true;
        Opened opened = openedState();
        if (_link->stopping)
            return;
        _report(opened.cause, int(opened.reason), std::move(opened.pageSizes), {0});
        _link->post([](PreviewDocument& document) { document._complete(); });
    }

    // With `withSizes`, the page sizes are read as well.
    Opened openedState(bool withSizes = true) const
    {
        const QPdfDocument::Status status = _document->status();
        QList<QSizeF> pageSizes;
        QPdfDocument::Error cause = _document->error();
        PreviewDocument::Reason reason = PreviewDocument::Reason::None;
        if (status == QPdfDocument::Status::Ready)
        {
            const int count = _document->pageCount();
            pageSizes.reserve(withSizes ? count : 0);
            for (int index = 0; withSizes && index < count; ++index)
            {
                if (_link->stopping)
                    return {};
                pageSizes.append(_document->pagePointSize(index));
            }
            // A document without a single page has nothing to show.
            cause = count > 0 ? QPdfDocument::Error::None : QPdfDocument::Error::Unknown;
            reason = count > 0 ? PreviewDocument::Reason::None : PreviewDocument::Reason::NoPages;
        }
        else if (cause == QPdfDocument::Error::None)
        {
            // QtPdf fails without a cause when the PDF itself opened but its page tree holds no page.
            cause = QPdfDocument::Error::Unknown;
            reason = PreviewDocument::Reason::NoPages;
        }
        else
        {
            reason = reasonOf(cause);
        }
        return {cause, reason, std::move(pageSizes)};
    }

    void scheduleRender()
    {
        if (_renderScheduled || _waiting.empty())
            return;
        _renderScheduled = true;
        // One render per event, so that a stop request is seen between two renders.
        QMetaObject::invokeMethod(
            this, [this] { renderNext(); }, Qt::QueuedConnection);
    }

    void renderNext()
    {
        _renderScheduled = false;
        if (_waiting.empty() || _link->stopping)
            return;
        // The most recently requested page first: it is the one the user is looking at.
        const Request request = std::move(_waiting.back());
        _waiting.pop_back();
        RenderResult result;
        const auto [document, page] = locate(request.pageNumber);
        if (document && document->status() == QPdfDocument::Status::Ready)
        {
            _link->post([](PreviewDocument& document) { document._workStarted(); });
            ++_link->renders;
            if (request.look == PreviewDocument::Look::Fax)
            {
                result = renderFax(request.pageNumber, request.screenSize);
            }
            else if (request.screenSize.isValid())
            {
                // Rendered at the size the view shows it, so it travels as the one image the view draws.
                const QImage image = renderFramedPage(*document, page, request.screenSize);
                if (!image.isNull())
                {
                    result.emplace();
                    result->pageNumber = request.pageNumber;
                    result->width = image.width();
                    result->height = image.height();
                    result->paper = onPaper(image);
                }
            }
            else
            {
                result = borderedPdfPageRenderer(*document, page);
                if (result)
                {
                    result->pageNumber = request.pageNumber;
                    result->paper = onPaper(result->image);
                }
            }
            _link->post([](PreviewDocument& document) { document._workEnded(); });
        }
        request.promise->addResult(std::move(result));
        request.promise->finish();
        scheduleRender();
    }

    std::shared_ptr<PreviewDocumentLink> _link;
    Report _report;
    // The document being opened (the last of the files), and all with the page each starts at.
    QPdfDocument* _document = nullptr;
    struct Part
    {
        QPdfDocument* document = nullptr;
        // Its first page's index in the whole (counted from 0).
        int firstPage = 0;
    };
    std::vector<Part> _parts;
    // The files still to open, and the pages of those opened.
    QStringList _waitingFiles;
    int _pageCount = 0;
    QList<QSizeF> _readingSizes;
    QString _path;
    QByteArray _bytes;
    QBuffer* _buffer = nullptr;
    bool _reported = false;
    std::vector<Request> _waiting;
    bool _renderScheduled = false;
};

PreviewDocument::PreviewDocument(std::chrono::milliseconds deadline)
    : _link(std::make_shared<PreviewDocumentLink>()), _openedPromise(std::make_shared<QPromise<void>>()),
      _completePromise(std::make_shared<QPromise<void>>())
{
    _link->document = this;
    _openedPromise->start();
    _openedFuture = _openedPromise->future();
    _completePromise->start();
    _completeFuture = _completePromise->future();
    _deadline.setSingleShot(true);
    _deadline.setInterval(deadline);
    connect(&_deadline, &QTimer::timeout, this, [this] { _fail(QPdfDocument::Error::Unknown, Reason::TimedOut); });
}

PreviewDocument::~PreviewDocument()
{
    // Renders still waiting are dropped; the worker finishes at most the QtPdf call it is in now, is
    // deleted in its own thread as that thread ends, and the thread deletes itself. Nothing here waits.
    _letWorkerGo();
}

std::shared_ptr<PreviewDocument> PreviewDocument::openFile(const QString& path, std::chrono::milliseconds deadline)
{
    std::shared_ptr<PreviewDocument> document = openFileLater(path, deadline);
    document->open();
    return document;
}

std::shared_ptr<PreviewDocument> PreviewDocument::openFileLater(const QString& path, std::chrono::milliseconds deadline)
{
    return openFilesLater({path}, deadline);
}

std::shared_ptr<PreviewDocument> PreviewDocument::openFilesLater(const QStringList& paths,
                                                                 std::chrono::milliseconds deadline)
{
    std::shared_ptr<PreviewDocument> document(new PreviewDocument(deadline));
    document->_deferredPaths = paths;
    return document;
}

std::shared_ptr<PreviewDocument> PreviewDocument::openBytes(const QByteArray& bytes, std::chrono::milliseconds deadline)
{
    std::shared_ptr<PreviewDocument> document(new PreviewDocument(deadline));
    document->_start();
    QMetaObject::invokeMethod(
        document->_worker, [worker = document->_worker, bytes] { worker->openBytes(bytes); }, Qt::QueuedConnection);
    return document;
}

void PreviewDocument::open()
{
    if (!_deferredPaths || _state != State::Loading)
        return;
    const QStringList paths = *std::exchange(_deferredPaths, std::nullopt);
    _start();
    QMetaObject::invokeMethod(
        _worker, [worker = _worker, paths] { worker->openFiles(paths); }, Qt::QueuedConnection);
}

QString PreviewDocument::failureText()
{
    return u"Das Dokument konnte nicht geöffnet werden."_s;
}

QString PreviewDocument::failureMessage() const
{
    if (_state != State::Failed)
        return {};
    return failureText() + u" ("_s + failureReason() + u")"_s;
}

QString PreviewDocument::failureReason() const
{
    if (_state != State::Failed)
        return {};
    switch (_reason)
    {
    case Reason::Missing:
        return u"Datei nicht gefunden"_s;
    case Reason::Unreadable:
        return u"Datei nicht lesbar"_s;
    case Reason::NotPdf:
        return u"keine PDF-Datei"_s;
    case Reason::Password:
        return u"durch ein Kennwort geschützt"_s;
    case Reason::NoPages:
        return u"keine Seiten"_s;
    case Reason::TimedOut:
        return u"Zeitüberschreitung"_s;
    case Reason::None:
    case Reason::Damaged:
        break;
    }
    return u"beschädigt"_s;
}

int PreviewDocument::renderCount() const
{
    return _link->renders;
}

void PreviewDocument::_start()
{
    // The report reaches this object in the UI thread, unless it has gone or let the worker go by then.
    PreviewDocumentWorker::Report report = [link = _link](QPdfDocument::Error cause, int reason,
                                                          QList<QSizeF> pageSizes, QList<int> starts) {
        link->post([cause, reason, pageSizes = std::move(pageSizes),
                    starts = std::move(starts)](PreviewDocument& document) mutable {
            document._finishOpening(cause, Reason(reason), std::move(pageSizes), std::move(starts));
        });
    };
    _worker = new PreviewDocumentWorker(_link, std::move(report));
    _thread = new QThread;
    _thread->setObjectName(u"PreviewDocument"_s);
    _worker->moveToThread(_thread);
    // Both clean up after themselves when the thread ends, whenever that is: the worker in its thread as
    // the thread's loop ends, the thread object in the UI thread.
    connect(_thread, &QThread::finished, _worker, &QObject::deleteLater);
    connect(_thread, &QThread::finished, _thread, &QObject::deleteLater);
    static std::once_flag atExit;
    std::call_once(atExit, [] { qAddPostRoutine(waitForWorkersAtExit); });
    _thread->start();
}

void PreviewDocument::_workStarted()
{
    if (_state != State::Failed)
        _deadline.start();
}

void PreviewDocument::_workEnded()
{
    _deadline.stop();
}

void PreviewDocument::_finishOpening(QPdfDocument::Error cause, Reason reason, QList<QSizeF> pageSizes,
                                     QList<int> fileStarts)
{
    _deadline.stop();
    if (_state != State::Loading)
        return;
    if (cause != QPdfDocument::Error::None)
    {
        _fail(cause, reason);
        return;
    }
    _pageSizes = std::move(pageSizes);
    _fileStarts = std::move(fileStarts);
    _state = State::Loaded;
    _openedPromise->finish();
    Q_EMIT opened();
}

void PreviewDocument::_addPages(const QList<QSizeF>& pageSizes, int start)
{
    if (_state != State::Loaded)
        return;
    _pageSizes += pageSizes;
    _fileStarts.append(start);
    Q_EMIT pagesAdded();
}

void PreviewDocument::_complete()
{
    _completePromise->finish();
}

QCoro::Task<void> PreviewDocument::waitUntilComplete() const
{
    const_cast<PreviewDocument*>(this)->open();
    const QFuture<void> completing = _completeFuture;
    co_await completing;
}

void PreviewDocument::_fail(QPdfDocument::Error cause, Reason reason)
{
    if (_state == State::Failed)
        return;
    const bool wasOpening = _state == State::Loading;
    _state = State::Failed;
    _failureCause = cause;
    _reason = reason;
    _pageSizes.clear();
    // A worker that missed its deadline may never come back; one whose document failed to open has nothing
    // left to do.
    _letWorkerGo();
    _openedPromise->finish();
    _completePromise->finish();
    if (wasOpening)
        Q_EMIT opened();
    Q_EMIT failed();
}

void PreviewDocument::_letWorkerGo()
{
    _deadline.stop();
    _deferredPaths.reset();
    _link->release();
    if (_thread)
    {
        // The thread's loop ends once the call it runs returns; QThread::finished then cleans up.
        _thread->quit();
        _thread = nullptr;
        _worker = nullptr;
    }
    for (auto& [key, pending] : _pendingRenders)
        dropRender(pending.promise);
    _pendingRenders.clear();
}

QCoro::Task<void> PreviewDocument::waitUntilOpened() const
{
    const_cast<PreviewDocument*>(this)->open();
    const QFuture<void> opening = _openedFuture;
    co_await opening;
}

void PreviewDocument::setLook(Look look)
{
    if (look == _look)
        return;
    _look = look;
    Q_EMIT lookChanged(look);
}

QCoro::Task<std::optional<BorderedPageImage>> PreviewDocument::renderPage(int pageNumber, QSize screenSize, Look look)
{
    open();
    if (_state == State::Failed || !_worker)
        co_return std::nullopt;
    const std::tuple<int, int, int, Look> key{pageNumber, screenSize.width(), screenSize.height(), look};
    QFuture<RenderResult> render;
    const auto pending = _pendingRenders.find(key);
    if (pending != _pendingRenders.end() && !pending->second.future.isFinished())
    {
        render = pending->second.future;
    }
    else
    {
        auto promise = std::make_shared<QPromise<RenderResult>>();
        promise->start();
        render = promise->future();
        _pendingRenders[key] = {promise, render};
        QMetaObject::invokeMethod(
            _worker,
            [worker = _worker, pageNumber, screenSize, look, promise] {
                worker->enqueue(pageNumber, screenSize, look, promise);
            },
            Qt::QueuedConnection);
    }

    // From here on this object may go away at any time; only the future and the guard are used.
    const QPointer<PreviewDocument> self(this);
    co_await QFuture<void>(render);
    if (self)
    {
        const auto entry = self->_pendingRenders.find(key);
        if (entry != self->_pendingRenders.end() && entry->second.future.isFinished())
            self->_pendingRenders.erase(entry);
    }
    if (render.isCanceled() || render.resultCount() == 0)
        co_return std::nullopt;
    co_return render.result();
}
