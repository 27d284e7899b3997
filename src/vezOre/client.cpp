#include "vezOre/client.h"

#include "utils/exception.h"
#include "utils/log.h"
#include "vezOre/job_body.h"
#include "vezOre/job_body_stream.h"
#include "vezOre/response_decoder.h"
#include "vezOre/vezore_exception.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <utility>

using VezOreJson::Json;

namespace {
constexpr int maximumRedirects = 5;

void addPaging(QueryParameters& query, int offset)
{
    if (offset > 0)
        query.append({QStringLiteral("objectOffset"), QString::number(offset)});
    query.append({QStringLiteral("objectLimit"), QString::number(Client::pageSize)});
}

// Errors below the HTTP layer, where no complete answer exists.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError &&
           (error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::TooManyRedirectsError ||
            error == QNetworkReply::InsecureRedirectError);
}

// The manager's own verbs: a GET sent as a custom request would carry "Content-Length: 0" and be sent
// twice after a redirect.
QNetworkReply* send(QNetworkAccessManager& manager, const QNetworkRequest& request, Client::_HttpMethod method,
                    const QByteArray& payload, QIODevice* stream)
{
    switch (method)
    {
    case Client::_HttpMethod::post:
        return stream ? manager.post(request, stream) : manager.post(request, payload);
    case Client::_HttpMethod::put:
        return stream ? manager.put(request, stream) : manager.put(request, payload);
    case Client::_HttpMethod::delete_:
        return manager.deleteResource(request);
    case Client::_HttpMethod::get:
        break;
    }
    return manager.get(request);
}

const QString noAnswerInTime = QStringLiteral("Der Faxdienst hat nicht rechtzeitig geantwortet.");
const QString answerTooLarge = QStringLiteral("Die Antwort des Faxdienstes ist zu groß.");
const QString answerNotCompleteInTime =
    QStringLiteral("Die Antwort des Faxdienstes kam nicht rechtzeitig vollständig an.");

// The reply holds this much of the answer at most before the network layer waits for it to be taken; the
// watch takes it at once, so that the answer's size is counted as it arrives.
constexpr qint64 replyBufferBytes = 1024 * 1024;

// Ends a request that stalls, takes too long as a whole or brings too large an answer, and collects the
// answer's body meanwhile. While the request is being sent and while its answer arrives, every sign of
// progress restarts the inactivity limit; from the last byte of the body sent to the first byte of the
// answer, while the service works on the request, the answer limit applies instead. (The network layer
// reports a request as sent once its head is out, so the body's own progress tells when it is complete;
// a request without body stays under the inactivity limit.) A redirect starts these over, but not the
// deadline, which runs from the start of the request to its end.
class TransferWatch
{
public:
    enum class Stage
    {
        sending,
        awaitingAnswer,
        receiving,
    };
    enum class Ending
    {
        none,
        inactive,
        deadline,
        tooLarge,
    };

    TransferWatch(QNetworkReply& reply, std::chrono::milliseconds inactivity, std::chrono::milliseconds answer,
                  Client::Bounds bounds)
        : _reply(reply), _inactivity(inactivity), _answer(answer), _bounds(bounds)
    {
        reply.setReadBufferSize(replyBufferBytes);
        _timer.setSingleShot(true);
        _deadline.setSingleShot(true);
        QObject::connect(&reply, &QNetworkReply::uploadProgress, &_timer, [this](qint64 sent, qint64 total) {
            _enter(total > 0 && sent >= total ? Stage::awaitingAnswer : Stage::sending);
        });
        QObject::connect(&reply, &QNetworkReply::metaDataChanged, &_timer, [this] {
            _enter(Stage::receiving);
            const QVariant announced = _reply.header(QNetworkRequest::ContentLengthHeader);
            if (announced.isValid() && announced.toLongLong() > _bounds.answerBytes)
                _end(Ending::tooLarge);
        });
        QObject::connect(&reply, &QNetworkReply::downloadProgress, &_timer, [this] { _enter(Stage::receiving); });
        QObject::connect(&reply, &QIODevice::readyRead, &_timer, [this] { collect(); });
        QObject::connect(&reply, &QNetworkReply::redirected, &_timer, [this] {
            _body.clear();
            _enter(Stage::sending);
        });
        QObject::connect(&_timer, &QTimer::timeout, &reply, [this] { _end(Ending::inactive); });
        QObject::connect(&_deadline, &QTimer::timeout, &reply, [this] { _end(Ending::deadline); });
        _enter(Stage::sending);
        _deadline.start(bounds.deadline);
    }

    // Takes what the reply holds of the answer into the body.
    void collect()
    {
        if (_ending != Ending::none)
            return;
        _body += _reply.readAll();
        if (_body.size() > _bounds.answerBytes)
        {
            _body.clear();
            _end(Ending::tooLarge);
        }
    }

    Ending ending() const { return _ending; }
    Stage stage() const { return _stage; }
    QByteArray takeBody() { return std::exchange(_body, QByteArray()); }

private:
    void _enter(Stage stage)
    {
        if (_ending != Ending::none)
            return;
        _stage = stage;
        _timer.start(stage == Stage::awaitingAnswer ? _answer : _inactivity);
    }

    void _end(Ending ending)
    {
        if (_ending != Ending::none)
            return;
        _ending = ending;
        _timer.stop();
        _deadline.stop();
        // Ended from the event loop: the request resumes within abort() and ends with this watch, which
        // must not happen inside one of the reply's or the watch's own signals.
        QMetaObject::invokeMethod(&_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    QNetworkReply& _reply;
    std::chrono::milliseconds _inactivity;
    std::chrono::milliseconds _answer;
    Client::Bounds _bounds;
    QTimer _timer;
    QTimer _deadline;
    QByteArray _body;
    Stage _stage = Stage::sending;
    Ending _ending = Ending::none;
};

QByteArray fromBase64(const QString& text)
{
    QByteArray normalized = text.toLatin1();
    normalized.replace('-', '+').replace('_', '/');
    if (normalized.size() % 4 != 0)
        normalized.append(4 - normalized.size() % 4, '=');
    const auto decoded = QByteArray::fromBase64Encoding(normalized, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 == 1)
        throw FormatException(QStringLiteral("Invalid Base64 content"));
    return decoded.decoded;
}
} // namespace

Client::Client(QString baseAddress, QString apiKey, std::optional<QString> userAgent)
    : _baseAddress(std::move(baseAddress)), _apiKey(std::move(apiKey)), _userAgent(std::move(userAgent))
{
}

QString Client::encodeQueryComponent(const QString& text)
{
    QString encoded;
    const QByteArray bytes = text.toUtf8();
    encoded.reserve(bytes.size());
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes)
    {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~')
            encoded += QLatin1Char(static_cast<char>(byte));
        else if (byte == ' ')
            encoded += u'+';
        else
            encoded += u'%' % QLatin1Char(hex[byte >> 4]) % QLatin1Char(hex[byte & 0xF]);
    }
    return encoded;
}

QString Client::pathSegment(const QString& id)
{
    if (id.isEmpty() || id == u"." || id == u"..")
        throw FormatException(u"Invalid job id: \"" % id % u'"');
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString Client::queryString(const QueryParameters& queryParameters)
{
    QString query;
    for (const auto& [key, value] : queryParameters)
        query += (query.isEmpty() ? u'?' : u'&') % encodeQueryComponent(key) % u'=' % encodeQueryComponent(value);
    return query;
}

QCoro::Task<Json> Client::_request(_HttpMethod method, QString path, Json body, QueryParameters queryParameters,
                                   std::optional<std::chrono::milliseconds> answerTimeout,
                                   std::optional<Bounds> bounds) const
{
    const bool withBody = method == _HttpMethod::post || method == _HttpMethod::put;
    QByteArray payload = withBody ? QByteArray::fromStdString(body.dump()) : QByteArray();
    body = Json();
    co_return co_await _request(method, std::move(path), std::move(payload), nullptr, std::move(queryParameters),
                                answerTimeout, bounds.value_or(_bounds));
}

QCoro::Task<Json> Client::_request(_HttpMethod method, QString path) const
{
    return _request(method, std::move(path), Json::object());
}

QCoro::Task<Json> Client::_request(_HttpMethod method, QString path, QByteArray payload, QIODevice* stream,
                                   QueryParameters queryParameters,
                                   std::optional<std::chrono::milliseconds> answerTimeout, Bounds bounds) const
{
    const QString address = _baseAddress % u'/' % path % queryString(queryParameters);
    const QUrl url(address);
    Log::d(address);

    QNetworkRequest request(url);
    // An empty key is still sent; a null value would drop the header.
    QByteArray token = _apiKey.toUtf8();
    if (token.isNull())
        token = QByteArray("");
    request.setRawHeader(QByteArrayLiteral("X-Auth-Token"), token);
    if (_userAgent)
        request.setRawHeader(QByteArrayLiteral("User-Agent"), _userAgent->toUtf8());
    // Redirects are followed only within the service's own origin, so the key never reaches another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);

    if (method == _HttpMethod::post || method == _HttpMethod::put)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
    if (stream)
    {
        // With its length announced and buffering refused, the network layer reads the body from the
        // device as it sends it, instead of reading all of it into memory first. It asks the device to
        // start over when it has to send the request again.
        request.setHeader(QNetworkRequest::ContentLengthHeader, stream->size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }

    QElapsedTimer stopwatch;
    stopwatch.start();
    // A manager of its own gives the request a connection of its own, closed with it.
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setStrictTransportSecurityEnabled(false);
    std::unique_ptr<QNetworkReply> reply(send(*manager, request, method, payload, stream));
    // The reply holds the body while it is sent and as long as a redirect may send it again.
    payload = QByteArray();
    TransferWatch watch(*reply, _inactivityTimeout, answerTimeout.value_or(_inactivityTimeout), bounds);
    co_await reply.get();
    const qint64 elapsed = stopwatch.elapsed();

    if (watch.ending() != TransferWatch::Ending::none)
    {
        // The request has resumed from within the reply's abort(); reply and manager may go only once
        // that has returned.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        const QString text = watch.ending() == TransferWatch::Ending::inactive   ? noAnswerInTime
                             : watch.ending() == TransferWatch::Ending::deadline ? answerNotCompleteInTime
                                                                                 : answerTooLarge;
        if (watch.stage() == TransferWatch::Stage::sending)
            throw ConnectionException(text);
        throw AnswerTimeoutException(text);
    }
    if (reply->error() == QNetworkReply::InsecureRedirectError)
        throw ConnectionException(u"Weiterleitung an einen anderen Server abgelehnt: " %
                                  reply->url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    if (reply->error() == QNetworkReply::OperationCanceledError)
        throw ConnectionException(noAnswerInTime);
    if (isTransportError(reply->error()))
        throw ConnectionException(reply->errorString());

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        throw ConnectionException(reply->errorString());
    const int status = statusAttribute.toInt();
    watch.collect();
    if (watch.ending() == TransferWatch::Ending::tooLarge)
        throw AnswerTimeoutException(answerTooLarge);
    const QByteArray bytes = watch.takeBody();
    // A connection closed before the announced length can end without an error on Qt's side; such a cut
    // answer is a failed transfer, not an answer to read. (A compressed body is announced by its
    // compressed length and arrives longer.)
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && !reply->hasRawHeader(QByteArrayLiteral("Content-Encoding")) &&
        bytes.size() < announced.toLongLong())
    {
        throw ConnectionException(u"Die Antwort des Faxdienstes ist unvollständig (" % QString::number(bytes.size()) %
                                  u" von " % QString::number(announced.toLongLong()) % u" Bytes).");
    }
    const std::optional<QByteArray> contentType =
        reply->hasRawHeader(QByteArrayLiteral("Content-Type"))
            ? std::optional(reply->rawHeader(QByteArrayLiteral("Content-Type")))
            : std::nullopt;
    const QString text = ResponseDecoder::decodeBody(bytes, contentType);
    Log::d(path % u" | " % QString::number(status) % u" | " % QString::number(elapsed) % u"ms. | body = " %
           ResponseDecoder::loggedBody(text));
    co_return ResponseDecoder::interpret(status, text);
}

QCoro::Task<VezOreListResult<FaxJob>> Client::getJobs(GetJobsFilter filter, int offset,
                                                      std::optional<Sorting<GetJobsSortField>> sorting) const
{
    QueryParameters query = filter.toJson();
    addPaging(query, offset);
    query.append({QStringLiteral("sortField"), wireText(GetJobsSortField::createTime)});
    if (sorting && sorting->order != SortOrder::asc)
        query.append({QStringLiteral("sortOrder"), wireText(sorting->order)});
    const Json answer = co_await _request(_HttpMethod::get, QStringLiteral("jobs"), Json::object(), query);
    co_return VezOreListResult<FaxJob>::fromJson(answer);
}

QCoro::Task<FaxJob> Client::createJob(FaxJobOptions options, QList<FaxJobTemplate> templates,
                                      QList<FaxJobRecipient> recipients) const
{
    if (recipients.isEmpty())
        throw FormatException(QStringLiteral("Pass either recipients OR distributionLists"));
    const Json writtenOptions = options.toJson();
    Log::d(u"JobData: " % VezOreJson::textForm(writtenOptions));
    // The documents' Base64 makes the body about a third larger than they are; it is written on a worker
    // thread, so that a large document does not hold up the user interface. The templates are handed
    // over, so that their bytes can go once the body holds them. A failure there (no memory for the
    // body) comes back as it is and is raised here.
    struct Written
    {
        QByteArray body;
        std::exception_ptr failure;
    };
    QFuture<Written> writing = QtConcurrent::run(
        [writtenOptions, documents = std::move(templates), recipients = std::move(recipients)]() mutable {
            Written written;
            try
            {
                written.body = JobBody::write(writtenOptions, documents, recipients);
            }
            catch (...)
            {
                written.failure = std::current_exception();
            }
            documents.clear();
            return written;
        });
    Written written = co_await writing;
    writing = QFuture<Written>();
    if (written.failure)
        std::rethrow_exception(written.failure);

    co_return co_await _postJob(std::move(written.body), nullptr, std::move(options));
}

QCoro::Task<Client::CreatedJob> Client::createJobFromFiles(FaxJobOptions options, QStringList documentPaths,
                                                           QList<FaxJobRecipient> recipients) const
{
    if (recipients.isEmpty())
        throw FormatException(QStringLiteral("Pass either recipients OR distributionLists"));
    const Json writtenOptions = options.toJson();
    Log::d(u"JobData: " % VezOreJson::textForm(writtenOptions));
    JobBodyStream body(writtenOptions, QStringLiteral("application/pdf"), std::move(documentPaths), recipients);
    if (!body.open(QIODevice::ReadOnly))
        throw *body.failure();

    CreatedJob created;
    std::exception_ptr failure;
    try
    {
        created.job = co_await _postJob(QByteArray(), &body, std::move(options));
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // A document that could not be read ended the request; that is the failure to report, whatever the
    // network layer made of the request it could not finish.
    if (body.failure())
        throw *body.failure();
    if (failure)
        std::rethrow_exception(failure);
    for (qsizetype i = 0; i < body.documentCount(); ++i)
        created.files.append({body.documentSize(i), body.documentSha256(i)});
    co_return created;
}

QCoro::Task<FaxJob> Client::_postJob(QByteArray payload, QIODevice* stream, FaxJobOptions options) const
{
    Json answer;
    try
    {
        answer = co_await _request(_HttpMethod::post, QStringLiteral("jobs"), std::move(payload), stream, {},
                                   _jobCreationAnswerTimeout, _jobCreationBounds);
    }
    catch (const AnswerTimeoutException& failure)
    {
        // The job was sent in full: the service may have created it, and sending it again would send
        // the fax twice.
        const QString mayExist = QString::fromUtf8("Der Auftrag wurde möglicherweise trotzdem angelegt. Bitte prüfen "
                                                   "Sie die Auftragsliste, bevor Sie ihn erneut senden.");
        if (failure.message() == noAnswerInTime)
            throw AnswerTimeoutException(u"Der Faxdienst hat nach dem Hochladen nicht rechtzeitig geantwortet. " %
                                         mayExist);
        throw AnswerTimeoutException(failure.message() % u' ' % mayExist);
    }
    if (!answer.contains("id"))
        throw VezOreException(QStringLiteral("Missing jobId in response"));
    FaxJob job;
    job.id = VezOreJson::text(answer, "id");
    job.options = std::move(options);
    job.info = FaxJobInfo{false, false};
    co_return job;
}

QCoro::Task<QByteArray> Client::getJobPreview(FaxJob job) const
{
    const Json answer = co_await _request(_HttpMethod::get, u"jobs/" % pathSegment(job.id) % u"/preview",
                                          Json::object(), {}, std::nullopt, std::optional<Bounds>(_previewBounds));
    if (!answer.contains("content"))
        throw VezOreException(QStringLiteral("Missing content"));
    co_return fromBase64(VezOreJson::text(answer, "content"));
}

QCoro::Task<FaxJob> Client::setJobState(FaxJob job, JobState state) const
{
    Json body = Json::object();
    body["action"] = VezOreJson::utf8(wireText(state));
    const Json answer = co_await _request(_HttpMethod::put, u"jobs/" % pathSegment(job.id), std::move(body));
    co_return FaxJob::fromJson(answer);
}

QCoro::Task<VezOreListResult<FaxJobRecipient>> Client::getJobRecipients(FaxJob job, int offset) const
{
    QueryParameters query;
    addPaging(query, offset);
    const Json answer =
        co_await _request(_HttpMethod::get, u"jobs/" % pathSegment(job.id) % u"/recipients", Json::object(), query);
    if (!answer.contains("data"))
        throw VezOreException(QStringLiteral("Missing data"));
    co_return VezOreListResult<FaxJobRecipient>::fromJson(answer);
}

QCoro::Task<VezOreListResult<Address>> Client::getAddresses() const
{
    const Json answer = co_await _request(_HttpMethod::get, QStringLiteral("addresses"));
    co_return VezOreListResult<Address>::fromJson(answer);
}

QCoro::Task<VezOreListResult<Address>> Client::queryAddresses(QString query) const
{
    const QueryParameters parameters{{QStringLiteral("query"), query},
                                     {QStringLiteral("sortField"), QStringLiteral("name")}};
    const Json answer = co_await _request(_HttpMethod::get, QStringLiteral("addresses"), Json::object(), parameters);
    co_return VezOreListResult<Address>::fromJson(answer);
}

QCoro::Task<std::optional<QString>> Client::getValidation() const
{
    Json answer;
    try
    {
        answer = co_await _request(_HttpMethod::get, QStringLiteral("validation"));
    }
    catch (const VezOreAuthException& refused)
    {
        // The service may refuse an unknown key outright instead of answering that it is not valid.
        if (refused.code() != VezOreAuthException::unknownKeyCode)
            throw;
        co_return std::nullopt;
    }
    if (!answer.contains("authValid"))
        throw VezOreException(QStringLiteral("Missing authValid"));
    if (!VezOreJson::boolean(answer, "authValid"))
        co_return std::nullopt;
    co_return VezOreJson::optionalText(answer, "name");
}

QCoro::Task<VersionData> Client::checkVersion(QString installedVersion) const
{
    const QueryParameters query{{QStringLiteral("service"), QStringLiteral("LUMIVEX")},
                                {QStringLiteral("installedVersion"), installedVersion}};
    Json answer = co_await _request(_HttpMethod::get, QStringLiteral("service/checkVersion"), Json::object(), query);
    answer["installedVersion"] = VezOreJson::utf8(installedVersion);
    co_return VersionData::fromMap(answer);
}
