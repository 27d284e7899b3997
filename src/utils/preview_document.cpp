#include "utils/preview_document.h"

#include <QBuffer>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QPromise>

#include <QCoroFuture>

#include <functional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
using RenderResult = std::optional<BorderedPageImage>;
using RenderPromise = std::shared_ptr<QPromise<RenderResult>>;
using OpenReport = std::function<void(QPdfDocument::Error, QList<QSizeF>)>;
} // namespace

// Lives in the document's worker thread and owns the QPdfDocument there. Every method runs in that
// thread; the UI side reaches it only through queued calls.
class PreviewDocumentWorker : public QObject
{
public:
    PreviewDocumentWorker(std::shared_ptr<std::atomic_bool> stopping, OpenReport report)
        : _stopping(std::move(stopping)), _report(std::move(report))
    {
    }

    ~PreviewDocumentWorker() override
    {
        // The document goes before the bytes it may read from.
        delete _document;
        delete _buffer;
        for (const Request& request : _waiting)
            dropRender(request.promise);
    }

    void openFile(const QString& path)
    {
        createDocument();
        _document->load(path);
        finishLoad();
    }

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
        _document->load(_buffer);
        finishLoad();
    }

    void enqueue(int pageNumber, QSize screenSize, RenderPromise promise)
    {
        _waiting.push_back({pageNumber, screenSize, std::move(promise)});
        scheduleRender();
    }

private:
    struct Request
    {
        int pageNumber = 0;
        QSize screenSize;
        RenderPromise promise;
    };

    static void dropRender(const RenderPromise& promise)
    {
        promise->future().cancel();
        promise->finish();
    }

    void createDocument() { _document = new QPdfDocument(this); }

    // What the UI thread would otherwise spend tens of milliseconds on per page: blending the page onto
    // white and scaling it down.
    static void prepareForScreen(BorderedPageImage& page, QSize screenSize)
    {
        page.paper = QImage(page.image.size(), QImage::Format_RGB32);
        page.paper.fill(Qt::white);
        {
            QPainter painter(&page.paper);
            painter.drawImage(0, 0, page.image);
        }
        if (screenSize.isValid() && !screenSize.isEmpty() && screenSize.width() < page.paper.width())
        {
            page.screen = page.paper.scaled(screenSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Asked for at the view's size, the page travels without its full-size copy on paper.
            page.paper = QImage();
        }
    }

    void finishLoad()
    {
        const QPdfDocument::Status status = _document->status();
        if (_reported || (status != QPdfDocument::Status::Ready && status != QPdfDocument::Status::Error))
            return;
        _reported = true;
        QList<QSizeF> pageSizes;
        QPdfDocument::Error cause = _document->error();
        if (status == QPdfDocument::Status::Ready)
        {
            const int count = _document->pageCount();
            pageSizes.reserve(count);
            for (int index = 0; index < count; ++index)
            {
                if (_stopping->load())
                    return;
                pageSizes.append(_document->pagePointSize(index));
            }
            // A document without a single page has nothing to show.
            cause = count > 0 ? QPdfDocument::Error::None : QPdfDocument::Error::Unknown;
        }
        else if (cause == QPdfDocument::Error::None)
        {
            cause = QPdfDocument::Error::Unknown;
        }
        _report(cause, std::move(pageSizes));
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
        if (_waiting.empty() || _stopping->load())
            return;
        // The most recently requested page first: it is the one the user is looking at.
        const Request request = std::move(_waiting.back());
        _waiting.pop_back();
        RenderResult result;
        if (_document && _document->status() == QPdfDocument::Status::Ready)
            result = borderedPdfPageRenderer(*_document, request.pageNumber);
        if (result)
            prepareForScreen(*result, request.screenSize);
        request.promise->addResult(std::move(result));
        request.promise->finish();
        scheduleRender();
    }

    std::shared_ptr<std::atomic_bool> _stopping;
    OpenReport _report;
    QPdfDocument* _document = nullptr;
    QByteArray _bytes;
    QBuffer* _buffer = nullptr;
    bool _reported = false;
    std::vector<Request> _waiting;
    bool _renderScheduled = false;
};

PreviewDocument::PreviewDocument()
    : _stopping(std::make_shared<std::atomic_bool>(false)), _openedPromise(std::make_shared<QPromise<void>>())
{
    _openedPromise->start();
    _openedFuture = _openedPromise->future();
}

PreviewDocument::~PreviewDocument()
{
    // Renders still waiting are dropped; the worker finishes at most the page it is rendering now and is
    // deleted in its own thread as that thread ends.
    _stopping->store(true);
    _thread.quit();
    _thread.wait();
}

std::shared_ptr<PreviewDocument> PreviewDocument::openFile(const QString& path)
{
    std::shared_ptr<PreviewDocument> document(new PreviewDocument);
    document->start();
    QMetaObject::invokeMethod(
        document->_worker, [worker = document->_worker, path] { worker->openFile(path); }, Qt::QueuedConnection);
    return document;
}

std::shared_ptr<PreviewDocument> PreviewDocument::openBytes(const QByteArray& bytes)
{
    std::shared_ptr<PreviewDocument> document(new PreviewDocument);
    document->start();
    QMetaObject::invokeMethod(
        document->_worker, [worker = document->_worker, bytes] { worker->openBytes(bytes); }, Qt::QueuedConnection);
    return document;
}

QString PreviewDocument::failureText()
{
    return u"Das Dokument konnte nicht geöffnet werden."_s;
}

QString PreviewDocument::failureReason() const
{
    if (_state != State::Failed)
        return {};
    switch (_failureCause)
    {
    case QPdfDocument::Error::FileNotFound:
        return u"Datei nicht gefunden"_s;
    case QPdfDocument::Error::InvalidFileFormat:
        return u"keine PDF-Datei"_s;
    case QPdfDocument::Error::IncorrectPassword:
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return u"durch ein Kennwort geschützt"_s;
    default:
        return u"beschädigt"_s;
    }
}

void PreviewDocument::start()
{
    // The report is delivered to this object in the UI thread. The destructor stops and waits for the
    // worker before this object is gone, and a report still queued then is discarded with the object.
    OpenReport report = [self = this](QPdfDocument::Error cause, QList<QSizeF> pageSizes) {
        QMetaObject::invokeMethod(
            self,
            [self, cause, pageSizes = std::move(pageSizes)]() mutable {
                self->finishOpening(cause, std::move(pageSizes));
            },
            Qt::QueuedConnection);
    };
    _worker = new PreviewDocumentWorker(_stopping, std::move(report));
    _worker->moveToThread(&_thread);
    connect(&_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _thread.setObjectName(u"PreviewDocument"_s);
    _thread.start();
}

void PreviewDocument::finishOpening(QPdfDocument::Error cause, QList<QSizeF> pageSizes)
{
    if (_state != State::Loading)
        return;
    _failureCause = cause;
    if (cause == QPdfDocument::Error::None)
    {
        _pageSizes = std::move(pageSizes);
        _state = State::Loaded;
    }
    else
    {
        _state = State::Failed;
    }
    _openedPromise->finish();
    Q_EMIT opened();
}

QCoro::Task<void> PreviewDocument::waitUntilOpened() const
{
    const QFuture<void> opening = _openedFuture;
    co_await opening;
}

QCoro::Task<std::optional<BorderedPageImage>> PreviewDocument::renderPage(int pageNumber, QSize screenSize)
{
    QFuture<RenderResult> render;
    const auto pending = _pendingRenders.constFind(pageNumber);
    if (pending != _pendingRenders.cend() && !pending->isFinished())
    {
        render = *pending;
    }
    else
    {
        auto promise = std::make_shared<QPromise<RenderResult>>();
        promise->start();
        render = promise->future();
        _pendingRenders.insert(pageNumber, render);
        QMetaObject::invokeMethod(
            _worker,
            [worker = _worker, pageNumber, screenSize, promise] { worker->enqueue(pageNumber, screenSize, promise); },
            Qt::QueuedConnection);
    }

    // From here on this object may go away at any time; only the future and the guard are used.
    const QPointer<PreviewDocument> self(this);
    co_await QFuture<void>(render);
    if (self)
    {
        const auto entry = self->_pendingRenders.constFind(pageNumber);
        if (entry != self->_pendingRenders.cend() && entry->isFinished())
            self->_pendingRenders.erase(entry);
    }
    if (render.isCanceled() || render.resultCount() == 0)
        co_return std::nullopt;
    co_return render.result();
}
