/*
 * Answers HTTP requests on the loopback address in the manner of a fax service. A request goes
 * from the pass-through server to _handle, which records it and applies a matching fault;
 * otherwise _answer picks the installer download or _answerApi, where the key is checked before
 * jobs and addresses are reached. Time is simulated: after construction _now moves only in setNow,
 * which also lets the job store catch up. _handle raises _answersPending and _sent lowers it, so
 * each path through _handle must end in exactly one _sent.
 */
#include "vezore_simulator.h"

#include "address_book.h"
#include "demo_data.h"
#include "http_answer.h"
#include "job_store.h"
#include "minimal_pdf.h"
#include "query_params.h"
#include "recording_tcp_server.h"
#include "result_code_table.h"
#include "sim_job.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;
using namespace VezOreSim;

// Ties the public constants to the store's own: changing one side alone stops the build.
static_assert(VezOreSimulator::schedulingSeconds == JobStore::schedulingSeconds);
static_assert(VezOreSimulator::deliverySeconds == JobStore::deliverySeconds);

namespace {

// The closing slash belongs to the prefix. "/v3.0/rest" alone does not match, and what is left
// after cutting it off, such as "jobs", starts without a slash.
const QString apiPrefix = u"/v3.0/rest/"_s;
const QString downloadPrefix = u"/downloads/"_s;

// Hands every request, with the connection it came on, to one function; nothing is routed here.
class PassThroughHttpServer : public QAbstractHttpServer
{
public:
    using Handler = std::function<void(const QHttpServerRequest&, QTcpSocket*)>;

    PassThroughHttpServer(Handler handler, QObject* parent) : QAbstractHttpServer(parent), _handler(std::move(handler))
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        _handler(request, socket);
        // True tells the base class that the request is taken. The answer itself may follow later,
        // as a delayed one does.
        return true;
    }
    // Has nothing to do, because handleRequest accepts each request and leaves none over.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    Handler _handler;
};

// The request as the HTTP server parsed it, for the rare case that the raw copy of the connection
// cannot be read; its query escapes are then QUrl's.
RawRequest fromParsed(const QHttpServerRequest& request)
{
    RawRequest raw;
    // The enumeration's keys are spelt like "Get". Upper case brings them to the wire form "GET"
    // that the method checks compare with.
    raw.method =
        QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()))).toUpper();
    raw.target = request.url().path(QUrl::FullyEncoded).toUtf8();
    if (request.url().hasQuery())
        raw.target += '?' + request.url().query(QUrl::FullyEncoded).toUtf8();
    for (const auto& header : request.headers())
        raw.headers.append(header);
    raw.body = request.body();
    return raw;
}

HttpAnswer badRequest(const QString& detail)
{
    return HttpAnswer::error(400, 801, u"Bad request"_s, detail);
}

HttpAnswer notFound(const QString& path)
{
    return HttpAnswer::error(404, 800, u"Not found"_s, u"There is no resource at %1."_s.arg(path));
}

HttpAnswer methodNotAllowed(const QByteArray& method, const QString& path)
{
    return HttpAnswer::error(405, 802, u"Method not allowed"_s,
                             u"%1 is not allowed on %2."_s.arg(QString::fromLatin1(method), path));
}

// Strict Base64: the standard alphabet, padded to a multiple of four, no line breaks.
bool isStrictBase64(const QString& text)
{
    static const QRegularExpression alphabet(u"^[A-Za-z0-9+/]*={0,2}$"_s);
    // The length is tested apart from the pattern: "QUI=" passes, "QUI" fails on its length, and
    // "Q=I=" fails on the pattern because padding may stand only at the end.
    return !text.isEmpty() && text.size() % 4 == 0 && alphabet.match(text).hasMatch();
}

// The paging parameters of a list: objectOffset (default 0) and objectLimit (default 20, at most 100).
std::optional<HttpAnswer> readPaging(const QueryParams& query, int& offset, int& limit)
{
    // An empty result means that both numbers were read. Otherwise the caller returns the refusal
    // as its answer and must not use offset and limit.
    if (!query.readInt(u"objectOffset"_s, 0, 0, std::numeric_limits<int>::max(), offset))
        return badRequest(u"objectOffset must be a whole number of at least 0."_s);
    if (!query.readInt(u"objectLimit"_s, VezOreSimulator::defaultPageSize, 1, 100, limit))
        return badRequest(u"objectLimit must be a whole number from 1 to 100."_s);
    return std::nullopt;
}

// Cuts one page out of a list, while "total" counts the whole list. With 45 items, offset 40 and
// limit 20, "data" holds the items 40 to 44 and "total" is 45. An offset past the end gives empty
// "data", not an error.
template <typename T, typename ToJson>
QJsonObject page(const QList<T>& items, int offset, int limit, ToJson toJson)
{
    QJsonArray data;
    // The sum is formed in qsizetype because the offset may be as large as the largest int, where
    // adding the limit as int would overflow.
    for (qsizetype i = offset; i < items.size() && i < qsizetype(offset) + limit; ++i)
        data.append(toJson(items.at(i)));
    return QJsonObject{{u"data"_s, data}, {u"total"_s, items.size()}};
}

// Supplies the last word of the refusal in _changeJobState. Other actions have been rejected there
// before, so the final return stands for "cancel".
QString participle(const QString& action)
{
    if (action == u"hold")
        return u"held"_s;
    if (action == u"resume")
        return u"resumed"_s;
    return u"canceled"_s;
}

} // namespace

bool VezOreSimulator::RecordedRequest::hasHeader(const QByteArray& name) const
{
    // HTTP header names do not depend on case, so "x-auth-token" is found as "X-Auth-Token".
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// The first header of the name wins. A null result means that the header is absent; a header
// without a value gives an empty but non-null one, so callers can tell the two apart with
// isNull().
QByteArray VezOreSimulator::RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [headerName, value] : headers)
    {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    }
    return QByteArray();
}

// The job store is built from *_codes, so _codes has to be declared before _jobs in the class:
// members are initialised in the order of their declaration, not in the order written here.
VezOreSimulator::VezOreSimulator(QObject* parent)
    : QObject(parent), _codes(std::make_unique<ResultCodeTable>()), _jobs(std::make_unique<JobStore>(*_codes))
{
    _started.start();
    const QDateTime start = QDateTime::currentDateTime();
    // Cuts the starting time to a whole second: 10:15:30.482 becomes 10:15:30.000.
    _now = start.addMSecs(-start.time().msec());

    // A stand-in for an installer: the signature of a Windows program, then a deterministic filler.
    _installerBytes = "MZ\x90\x00\x03\x00\x00\x00 This program cannot be run in DOS mode.\r\n";
    _installerBytes.reserve(256 * 1024);
    // The filler starts with the bytes 7, 38, 69 and repeats after 251 of them. The loop tests the
    // total size, so the content ends at exactly 262144 bytes however long the text in front is.
    for (int i = 0; _installerBytes.size() < 256 * 1024; ++i)
        _installerBytes.append(char((i * 31 + 7) % 251));

    _http = new PassThroughHttpServer(
        [this](const QHttpServerRequest& request, QTcpSocket* socket) {
            // The copy has to be taken for each request, since takeRequest hands out the oldest
            // one: leaving one in would pair the next request on this connection with the wrong
            // bytes. A socket of another class, or a copy without a complete request, falls back
            // to the parsed form.
            auto* recording = qobject_cast<RecordingSocket*>(socket);
            const std::optional<RawRequest> raw = recording ? recording->takeRequest() : std::nullopt;
            _handle(socket, raw ? *raw : fromParsed(request));
        },
        this);
    // Each tick adds the nominal interval, not the time that really passed, so late ticks let the
    // simulated clock fall behind the real one.
    connect(&_tick, &QTimer::timeout, this, [this] { setNow(_now.addMSecs(_tick.interval())); });
}

// Defined here because std::unique_ptr needs the complete types to delete them, and the includes
// above provide them.
VezOreSimulator::~VezOreSimulator() = default;

// Returns the port in use, or 0 when listening failed; _tcp then stays unset and the call can be
// repeated. Once the simulator listens, a further call ignores its argument and returns the
// existing port. Port 0 lets the system choose a free one.
quint16 VezOreSimulator::listen(quint16 port)
{
    if (_tcp)
        return _tcp->serverPort();
    auto* tcp = new RecordingTcpServer(this);
    if (!tcp->listen(QHostAddress::LocalHost, port))
    {
        delete tcp;
        return 0;
    }
    // Set only after listening has succeeded, because port() and a repeated listen() take a
    // non-null _tcp as a running server. The HTTP server expects a TCP server that already
    // listens, so bind comes after it.
    _tcp = tcp;
    _http->bind(_tcp);
    return _tcp->serverPort();
}

quint16 VezOreSimulator::port() const
{
    return _tcp ? _tcp->serverPort() : 0;
}

QUrl VezOreSimulator::baseUrl() const
{
    // Until listen() has succeeded the address carries port 0, so it has to be asked for
    // afterwards.
    return QUrl(u"http://127.0.0.1:%1/v3.0/rest"_s.arg(port()));
}

// Adds an account or updates the one with this key. An update replaces name and state but keeps
// the address book, so entries added before survive.
void VezOreSimulator::addAccount(const QString& key, const QString& name, AccountState state)
{
    Account& account = _accounts[key];
    account.name = name;
    account.state = state;
    if (!account.addresses)
        account.addresses = std::make_shared<AddressBook>();
}

void VezOreSimulator::setAccountState(const QString& key, AccountState state)
{
    // The check is needed because operator[] would create a missing account, and that one would
    // have no address book for addAddress and _listAddresses to use.
    if (_accounts.contains(key))
        _accounts[key].state = state;
}

// Returns what the address book gives for the new entry, or 0 when no account has this key.
int VezOreSimulator::addAddress(const QString& key, SimAddress address)
{
    if (!_accounts.contains(key))
        return 0;
    return _accounts[key].addresses->add(std::move(address));
}

// Puts a job straight into the store, without the checks that _createJob makes; the key is not
// compared with the accounts either. Creation time is the simulated clock.
QString VezOreSimulator::addJob(const QString& key, const QString& title, const QDateTime& timeToSend,
                                const QStringList& faxNumbers, const QByteArray& document)
{
    SimJob job;
    job.ownerKey = key;
    job.options.insert(u"title"_s, title);
    job.timeToSend = timeToSend;
    job.timeToSendInUtc = timeToSend.timeSpec() != Qt::LocalTime;
    job.createTime = _now;
    for (const QString& number : faxNumbers)
    {
        SimRecipient recipient;
        recipient.faxNumber = number;
        // Empty instead of the null a recipient starts with, so the JSON carries "name": "".
        recipient.name = u""_s;
        job.recipients.append(recipient);
    }
    job.document = document;
    job.pages = MinimalPdf::pageCount(document);
    return _jobs->add(std::move(job), _now).id;
}

// Renames each recipient of the job whose number is spelt exactly like this; numbers are not
// normalised for the comparison. An unknown job is ignored.
void VezOreSimulator::setRecipientName(const QString& id, const QString& faxNumber, const QString& name)
{
    if (SimJob* job = _jobs->find(id))
        for (SimRecipient& recipient : job->recipients)
            if (recipient.faxNumber == faxNumber)
                recipient.name = name;
}

const SimJob* VezOreSimulator::job(const QString& id) const
{
    return _jobs->find(id);
}

// A null text stands for an unknown job, which sets it apart from the text of a real status.
QString VezOreSimulator::jobStatus(const QString& id) const
{
    const SimJob* job = _jobs->find(id);
    return job ? statusText(job->status) : QString();
}

QStringList VezOreSimulator::jobIds(const QString& key) const
{
    QStringList ids;
    for (const SimJob& job : _jobs->jobs())
    {
        if (job.ownerKey == key)
            ids.append(job.id);
    }
    return ids;
}

// The account has to exist before its address book is used, and the book is filled before the
// jobs, which are seeded from it. A book that already has entries is left alone, whereas seedJobs
// runs on every call.
void VezOreSimulator::seedDemo(const QString& key)
{
    addAccount(key, demoAccountName);
    addAccount(demoInactiveKey, u"Kanzlei Demo (inaktiv)"_s, AccountState::inactive);
    addAccount(demoLockedKey, u"Kanzlei Demo (gesperrt)"_s, AccountState::customerLocked);
    AddressBook& book = *_accounts[key].addresses;
    if (book.size() == 0)
        DemoData::seedAddresses(book);
    DemoData::seedJobs(*_jobs, book, key, _now);
}

// The clock and the store must move together, so code that changes the time has to go through
// here. Setting _now alone would leave due job steps undone.
void VezOreSimulator::setNow(const QDateTime& now)
{
    _now = now;
    _jobs->advanceTo(_now);
}

void VezOreSimulator::advance(qint64 seconds)
{
    setNow(_now.addSecs(seconds));
}

// An interval of zero or less stops the automatic clock; time then moves only through setNow() and
// advance(). The interval is also the step by which each tick moves the clock.
void VezOreSimulator::setTickInterval(int intervalMs)
{
    if (intervalMs <= 0)
    {
        _tick.stop();
        return;
    }
    _tick.start(intervalMs);
}

// Sets what _checkVersion reports. A null infoLink is sent as JSON null, an empty one as a text.
void VezOreSimulator::setVersionVerdict(const QString& status, const QString& recommendedVersion,
                                        const QString& infoLink)
{
    _versionStatus = status;
    _recommendedVersion = recommendedVersion;
    _infoLink = infoLink;
}

QUrl VezOreSimulator::installerUrl() const
{
    const QByteArray version = QUrl::toPercentEncoding(_recommendedVersion);
    // The port goes in with an arg() call of its own, and prefix and version together in one.
    // Chained calls would take an escape such as "%20" in the encoded version for another
    // placeholder.
    return QUrl(
        u"http://127.0.0.1:%1%2TessaroBrevimo-%3.exe"_s.arg(port()).arg(downloadPrefix, QString::fromLatin1(version)));
}

void VezOreSimulator::setInstallerDelivery(InstallerDelivery delivery)
{
    _installerDelivery = delivery;
}

void VezOreSimulator::setInstallerBytes(const QByteArray& bytes)
{
    _installerBytes = bytes;
}

void VezOreSimulator::setInstallerPieceDelay(int delayMs)
{
    _installerPieceDelayMs = delayMs;
}

// The method is stored in upper case because _takeFault compares it exactly. An empty method fits
// all methods.
void VezOreSimulator::injectFault(const QByteArray& method, const QString& path, const Fault& fault)
{
    _faults.append({method.toUpper(), path, fault});
}

// Replaces only the "total" that _listRecipients reports; the job keeps its recipients and its
// statistics.
void VezOreSimulator::setRecipientTotal(const QString& jobId, qint64 total)
{
    _recipientTotals.insert(jobId, total);
}

// Also drops the totals set with setRecipientTotal, so recipient lists report their real size
// again.
void VezOreSimulator::clearFaults()
{
    _faults.clear();
    _recipientTotals.clear();
}

VezOreSimulator::RecordedRequest VezOreSimulator::lastRequest() const
{
    return _requests.isEmpty() ? RecordedRequest() : _requests.constLast();
}

int VezOreSimulator::deliveryResultFor(const QString& faxNumber)
{
    return JobStore::deliveryResultFor(faxNumber);
}

// Records the request, looks for a fault, then builds and sends the answer. A fault can close the
// connection, stand in for the answer, or change or delay the one that _answer gives.
void VezOreSimulator::_handle(QTcpSocket* socket, const RawRequest& raw)
{
    ++_answersPending;
    RecordedRequest request;
    request.method = raw.method;
    request.target = raw.target;
    request.headers = raw.headers;
    request.body = raw.body;
    // Real time since construction, not the simulated clock, so setNow() has no influence on it.
    request.receivedMs = _started.elapsed();
    // Only the first "?" separates: "/a?b=1?2" gives the path "/a" and the query "b=1?2". hasQuery
    // keeps "/a?" apart from "/a", as the query is empty for both.
    const qsizetype question = raw.target.indexOf('?');
    request.hasQuery = question >= 0;
    request.path = request.hasQuery ? raw.target.left(question) : raw.target;
    request.query = request.hasQuery ? raw.target.mid(question + 1) : QByteArray();
    if (_recording)
    {
        _requests.append(request);
        // Emitted before the faults are searched, so a directly connected slot can still inject
        // one for this very request.
        Q_EMIT requestReceived();
    }

    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path));
    const std::optional<Fault> fault = _takeFault(request.method, path);
    // The socket can be deleted while an answer waits for its delay. The QPointer then turns null,
    // where the plain pointer would dangle.
    QPointer<QTcpSocket> connection(socket);
    const int delayMs = fault ? fault->delayMs : 0;

    // The request is recorded but never reaches _answer, so a POST to "jobs" that ends this way
    // creates no job.
    if (fault && fault->closeConnection)
    {
        // On the simulator's own timer: a client that gave up meanwhile still has its answer counted.
        QTimer::singleShot(delayMs, this, [this, connection] {
            if (connection)
                connection->disconnectFromHost();
            _sent();
        });
        return;
    }

    HttpAnswer answer;
    // A fault with a status replaces the handling, so the request has no effect on jobs. A fault
    // without one lets the request take effect and only alters what the client gets back.
    if (fault && fault->status)
    {
        answer = HttpAnswer::error(*fault->status, *fault->status,
                                   QString::fromLatin1(HttpAnswer::reasonPhrase(*fault->status)),
                                   u"The service could not handle the request."_s);
    }
    else
    {
        answer = _answer(request);
    }
    // Applied on top of either kind of answer. The fault's own headers are set last, so a
    // Content-Type among them is set after contentType.
    if (fault)
    {
        if (fault->body)
            answer.body = *fault->body;
        if (fault->contentType)
            answer.setHeader("Content-Type", *fault->contentType);
        for (const auto& [name, value] : fault->headers)
            answer.setHeader(name, value);
    }
    if (request.header("Connection").toLower().contains("close"))
        answer.closeAfter = true;

    // The answer is already built and copied into the timer's function. It shows the state at the
    // time the request came in, even if the simulated clock moves on during the delay.
    if (delayMs > 0)
    {
        QTimer::singleShot(delayMs, this, [this, connection, answer] {
            if (connection)
                answer.sendTo(connection);
            _sent();
        });
        return;
    }
    answer.sendTo(socket);
    _sent();
}

// The count is lowered before the signal, so a listener no longer finds this answer among the
// pending ones. Called as well when the connection is gone or was closed on purpose.
void VezOreSimulator::_sent()
{
    --_answersPending;
    Q_EMIT answerSent();
}

std::optional<VezOreSimulator::Fault> VezOreSimulator::_takeFault(const QByteArray& method, const QString& path)
{
    const QString apiPath = path.startsWith(apiPrefix) ? path.mid(apiPrefix.size()) : QString();
    for (qsizetype i = 0; i < _faults.size(); ++i)
    {
        PendingFault& pending = _faults[i];
        if (!pending.method.isEmpty() && pending.method != method)
            continue;
        const QString& compared = pending.path.startsWith(u'/') ? path : apiPath;
        const bool matches =
            pending.path.endsWith(u'*') ? compared.startsWith(pending.path.chopped(1)) : compared == pending.path;
        // Outside the API apiPath is empty, and a fault for "*" would fit that too. The second
        // test keeps faults with an API path away from downloads.
        if (!matches || (!pending.path.startsWith(u'/') && !path.startsWith(apiPrefix)))
            continue;
        // Copied first, because pending refers to an element that removeAt may destroy. With times
        // 2 the fault serves two requests and is gone; with 0 or less it stays until
        // clearFaults().
        const Fault fault = pending.fault;
        if (pending.fault.times > 0 && --pending.fault.times == 0)
            _faults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

// Chooses by the decoded path. Downloads are answered without a key; the key is checked further
// on, in _answerApi.
HttpAnswer VezOreSimulator::_answer(const RecordedRequest& request)
{
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path));
    if (path.startsWith(downloadPrefix))
    {
        if (request.method != "GET")
            return methodNotAllowed(request.method, path);
        return _installer();
    }
    if (!path.startsWith(apiPrefix))
        return notFound(path);
    return _answerApi(request, path.mid(apiPrefix.size()));
}

// The order of the steps counts: the version check needs no key, then the key is judged, and only
// after that are jobs, addresses and the account itself reached.
HttpAnswer VezOreSimulator::_answerApi(const RecordedRequest& request, const QString& apiPath)
{
    // The path is split where it says "/" before its escapes are decoded: "%2F" is part of a segment.
    QStringList segments;
    const QByteArray encodedPrefix = apiPrefix.toUtf8();
    // For "jobs/a%2Fb" this gives the two segments "jobs" and "a/b". When the client wrote the
    // prefix itself with escapes, the raw path does not start with it, and the decoded path is
    // split instead.
    if (request.path.startsWith(encodedPrefix))
    {
        for (const QByteArray& segment : request.path.mid(encodedPrefix.size()).split('/'))
            segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
    }
    else
        segments = apiPath.split(u'/');
    const QByteArray& method = request.method;
    if (apiPath == u"service/checkVersion")
        return method == "GET" ? _checkVersion(request) : methodNotAllowed(method, apiPath);

    const QString key = QString::fromUtf8(request.header("X-Auth-Token"));
    // The key check itself answers a key it does not know instead of refusing the request.
    if (apiPath == u"validation" && method == "GET" && !key.isEmpty() && !_accounts.contains(key))
        return HttpAnswer::json(200, QJsonObject{{u"authValid"_s, false}});
    // Past this point the key is known and its account active, so the operator[] below finds an
    // entry and does not create one.
    if (std::optional<HttpAnswer> refusal = _refuseKey(key))
        return *refusal;
    const Account& account = _accounts[key];

    if (apiPath == u"jobs")
    {
        if (method == "GET")
            return _listJobs(request, key);
        if (method == "POST")
            return _createJob(request, key);
        return methodNotAllowed(method, apiPath);
    }
    // split() gives at least one segment even for an empty path, so first() is valid here.
    if (segments.first() == u"jobs" && (segments.size() == 2 || segments.size() == 3))
    {
        // One job is only changed (hold, resume, cancel); the service has no operation that reads it.
        if (segments.size() == 2 && method != "PUT")
            return methodNotAllowed(method, apiPath);
        // The job is looked up before the third segment is judged, so an unknown id is answered
        // with code 840 even when the rest of the path names no resource.
        SimJob* job = _jobs->find(segments.at(1));
        if (!job)
        {
            return HttpAnswer::error(404, 840, u"Job not found"_s,
                                     u"There is no job with the id %1."_s.arg(segments.at(1)));
        }
        if (segments.size() == 2)
            return _changeJobState(request, *job);
        if (segments.at(2) == u"preview")
            return method == "GET" ? _preview(*job) : methodNotAllowed(method, apiPath);
        if (segments.at(2) == u"recipients")
            return method == "GET" ? _listRecipients(request, *job) : methodNotAllowed(method, apiPath);
        return notFound(apiPrefix + apiPath);
    }
    if (apiPath == u"addresses")
        return method == "GET" ? _listAddresses(request, account) : methodNotAllowed(method, apiPath);
    if (apiPath == u"validation")
    {
        if (method != "GET")
            return methodNotAllowed(method, apiPath);
        return HttpAnswer::json(200, QJsonObject{{u"authValid"_s, true}, {u"name"_s, account.name}});
    }
    return notFound(apiPrefix + apiPath);
}

// No value means that the key may go on. Each refusal has status 401, so a client can tell an
// unknown key (820), an inactive account (812) and a locked customer (813) apart only by the code.
std::optional<HttpAnswer> VezOreSimulator::_refuseKey(const QString& key) const
{
    const auto account = _accounts.constFind(key);
    if (key.isEmpty() || account == _accounts.constEnd())
        return HttpAnswer::error(401, 820, u"Unauthorized"_s, u"The authorisation key is not valid."_s);
    switch (account->state)
    {
    case AccountState::inactive:
        return HttpAnswer::error(401, 812, u"Account inactive"_s, u"The account of this key is inactive."_s);
    case AccountState::customerLocked:
        return HttpAnswer::error(401, 813, u"Customer locked"_s,
                                 u"The customer of this account is inactive or locked."_s);
    case AccountState::active:
        break;
    }
    return std::nullopt;
}

HttpAnswer VezOreSimulator::_installer() const
{
    HttpAnswer answer;
    answer.headers.emplaceBack("Content-Type", "application/octet-stream");
    // Percent-encoding leaves no quotation mark in the name, which would end the quoted file name
    // in the header too early.
    const QByteArray fileName = QUrl::toPercentEncoding(u"TessaroBrevimo-"_s + _recommendedVersion + u".exe"_s);
    answer.headers.emplaceBack("Content-Disposition", "attachment; filename=\"" + fileName + '"');
    answer.body = _installerBytes;
    answer.pieceDelayMs = _installerPieceDelayMs;
    // The body is the same for each kind of delivery; only the framing handed to HttpAnswer
    // differs.
    switch (_installerDelivery)
    {
    case InstallerDelivery::withContentLength:
        answer.framing = HttpAnswer::Framing::contentLength;
        break;
    case InstallerDelivery::withoutContentLength:
        answer.framing = HttpAnswer::Framing::closeDelimited;
        break;
    case InstallerDelivery::chunked:
        answer.framing = HttpAnswer::Framing::chunked;
        break;
    case InstallerDelivery::truncated:
        answer.framing = HttpAnswer::Framing::truncated;
        break;
    }
    return answer;
}

// The installed version is required and sent back but not compared with anything: the verdict is
// the one given to setVersionVerdict, whatever the client has installed.
HttpAnswer VezOreSimulator::_checkVersion(const RecordedRequest& request) const
{
    const QueryParams query(request.query);
    if (query.value(u"service"_s) != u"LUMIVEX")
        return badRequest(u"Unknown service \"%1\"."_s.arg(query.value(u"service"_s)));
    if (query.value(u"installedVersion"_s).isEmpty())
        return badRequest(u"installedVersion is missing."_s);
    return HttpAnswer::json(
        200, QJsonObject{
                 {u"installedVersion"_s, query.value(u"installedVersion"_s)},
                 {u"installedVersionStatus"_s, _versionStatus},
                 {u"recommendedVersion"_s, _recommendedVersion},
                 {u"recommendedVersionDownloadLink"_s, installerUrl().toString()},
                 {u"recommendedVersionInfoLink"_s, _infoLink.isNull() ? QJsonValue(QJsonValue::Null) : _infoLink},
             });
}

// Checks the parameters, filters, sorts and only then cuts the page, so "total" counts the jobs
// that passed the filters.
HttpAnswer VezOreSimulator::_listJobs(const RecordedRequest& request, const QString& key)
{
    const QueryParams query(request.query);
    int offset = 0;
    int limit = 0;
    if (std::optional<HttpAnswer> refusal = readPaging(query, offset, limit))
        return *refusal;
    // A missing parameter is fine, while one that is present with another value is refused. That
    // is why contains() is asked before the value is compared.
    if (query.contains(u"sortField"_s) && query.value(u"sortField"_s) != u"createTime")
        return badRequest(u"Jobs can only be sorted by createTime."_s);
    const QString order = query.value(u"sortOrder"_s);
    if (query.contains(u"sortOrder"_s) && order != u"asc" && order != u"desc")
        return badRequest(u"sortOrder must be asc or desc."_s);
    const QString sameAccount = query.value(u"filterSameAccount"_s);
    if (query.contains(u"filterSameAccount"_s) && sameAccount != u"true" && sameAccount != u"false")
        return badRequest(u"filterSameAccount must be true or false."_s);
    const QString title = query.value(u"filterTitle"_s);

    // All accounts of the simulator belong to one customer: without filterSameAccount the list holds
    // the jobs of every account.
    QList<const SimJob*> found;
    for (const SimJob& job : _jobs->jobs())
    {
        if (sameAccount == u"true" && job.ownerKey != key)
            continue;
        if (!title.isEmpty() && !job.title().contains(title, Qt::CaseInsensitive))
            continue;
        // Holds pointers, not copies, so the jobs must stay in place until page() has turned them
        // into JSON.
        found.append(&job);
    }
    const bool descending = order == u"desc";
    std::stable_sort(found.begin(), found.end(), [descending](const SimJob* a, const SimJob* b) {
        // The simulated clock stands still between its steps, so several jobs can share a creation
        // time; the sequence then decides. Descending order swaps the whole comparison and so
        // turns such ties around as well. Without sortOrder the oldest job comes first.
        const auto keyA = std::pair(a->createTime, a->sequence);
        const auto keyB = std::pair(b->createTime, b->sequence);
        return descending ? keyB < keyA : keyA < keyB;
    });
    return HttpAnswer::json(200, page(found, offset, limit, [](const SimJob* job) { return job->toJson(); }));
}

// Checks the whole body before the store is touched, so a refused request leaves no job behind.
// The first problem found decides the answer.
HttpAnswer VezOreSimulator::_createJob(const RecordedRequest& request, const QString& key)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return badRequest(u"The body must be a JSON object."_s);
    const QJsonObject body = document.object();

    const QJsonValue options = body.value(u"options"_s);
    if (!options.isObject())
        return badRequest(u"options must be an object."_s);
    const QJsonValue timeText = options[u"timeToSend"_s];
    if (timeText.isUndefined() || timeText.isNull())
        return badRequest(u"options.timeToSend is missing."_s);
    // A value that is not a text becomes an empty text here, which gives an invalid time; the
    // message below then shows the value as sent.
    const QDateTime timeToSend = QDateTime::fromString(timeText.toString(), Qt::ISODateWithMs);
    if (!timeText.isString() || !timeToSend.isValid())
        return badRequest(u"options.timeToSend is not a point in time: %1"_s.arg(timeText.toVariant().toString()));
    const QJsonValue title = options[u"title"_s];
    if (!title.isUndefined() && !title.isNull() && !title.isString())
        return badRequest(u"options.title must be a text."_s);

    const QJsonValue templates = body.value(u"templates"_s);
    if (!templates.isArray() || templates.toArray().isEmpty())
        return badRequest(u"templates must hold at least one document."_s);
    QByteArray content;
    int pages = 0;
    for (qsizetype i = 0; i < templates.toArray().size(); ++i)
    {
        // An entry that is not an object becomes an empty one and is refused for its missing
        // contentType.
        const QJsonObject entry = templates.toArray().at(i).toObject();
        if (entry.value(u"contentType"_s).toString() != u"application/pdf")
            return badRequest(u"templates[%1].contentType must be application/pdf."_s.arg(i));
        const QString base64 = entry.value(u"content"_s).toString();
        if (!isStrictBase64(base64))
            return badRequest(u"templates[%1].content is not valid Base64."_s.arg(i));
        const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
        // The pages of all templates are added up, but only the first document is kept. Two
        // documents of 2 and 3 pages give a job of 5 pages whose preview shows the first.
        pages += MinimalPdf::pageCount(bytes);
        if (i == 0)
            content = bytes;
    }

    const QJsonValue recipients = body.value(u"recipients"_s);
    if (!recipients.isArray() || recipients.toArray().isEmpty())
        return badRequest(u"recipients must hold at least one recipient."_s);
    SimJob job;
    for (qsizetype i = 0; i < recipients.toArray().size(); ++i)
    {
        const QJsonValue entry = recipients.toArray().at(i);
        const QJsonValue faxNumber = entry[u"faxNumber"_s];
        // Trimming serves only this check: a number of blanks alone is refused, while an accepted
        // one is stored as the client wrote it.
        if (!entry.isObject() || !faxNumber.isString() || faxNumber.toString().trimmed().isEmpty())
            return badRequest(u"recipients[%1].faxNumber is missing."_s.arg(i));
        const QJsonValue name = entry[u"name"_s];
        const QJsonValue reference = entry[u"recipientReference"_s];
        if ((!name.isUndefined() && !name.isNull() && !name.isString()) ||
            (!reference.isUndefined() && !reference.isNull() && !reference.isString()))
        {
            return badRequest(u"recipients[%1]: name and recipientReference must be texts."_s.arg(i));
        }
        SimRecipient recipient;
        recipient.faxNumber = faxNumber.toString();
        // A missing value is undefined, and an undefined value inserted into a QJsonObject removes
        // its key. Null keeps "name" in the answer.
        recipient.name = name.isString() ? name : QJsonValue(QJsonValue::Null);
        recipient.recipientReference = reference.isString() ? reference : QJsonValue(QJsonValue::Null);
        job.recipients.append(recipient);
    }

    job.ownerKey = key;
    job.options = options.toObject();
    job.timeToSend = timeToSend;
    // A time without a zone is parsed as local time; one with "Z" or an offset is not. So 10:00:00
    // comes back unchanged, and 10:00:00+02:00 comes back as 08:00:00Z.
    job.timeToSendInUtc = timeToSend.timeSpec() != Qt::LocalTime;
    job.createTime = _now;
    job.document = content;
    job.pages = pages;
    // The answer is written from the job that add() returns, because the local one has been moved
    // from and was given no id here.
    return HttpAnswer::json(201, _jobs->add(std::move(job), _now).toJson());
}

HttpAnswer VezOreSimulator::_changeJobState(const RecordedRequest& request, SimJob& job)
{
    // A body that is not a JSON object, or has no text as its action, ends up as an empty action
    // and is refused with status 400 below.
    const QString action = QJsonDocument::fromJson(request.body).object().value(u"action"_s).toString();
    bool changed = false;
    if (action == u"hold")
        changed = _jobs->hold(job);
    else if (action == u"resume")
        changed = _jobs->resume(job, _now);
    else if (action == u"cancel")
        changed = _jobs->cancel(job);
    else
        return badRequest(u"action must be hold, resume or cancel."_s);
    // The store decides whether the job's status permits the action; its "no" becomes a 409 that
    // names the current status.
    if (!changed)
    {
        return HttpAnswer::error(
            409, 845, u"Job state change not allowed"_s,
            u"Job %1 is %2 and cannot be %3."_s.arg(job.id, statusText(job.status), participle(action)));
    }
    return HttpAnswer::json(200, job.toJson());
}

HttpAnswer VezOreSimulator::_preview(const SimJob& job) const
{
    if (job.document.isEmpty())
    {
        return HttpAnswer::error(404, 843, u"Preview not available"_s,
                                 u"No preview is available for job %1."_s.arg(job.id));
    }
    // The submitted document itself serves as the preview.
    return HttpAnswer::json(200, QJsonObject{{u"content"_s, QString::fromLatin1(job.document.toBase64())}});
}

HttpAnswer VezOreSimulator::_listRecipients(const RecordedRequest& request, const SimJob& job) const
{
    int offset = 0;
    int limit = 0;
    if (std::optional<HttpAnswer> refusal = readPaging(QueryParams(request.query), offset, limit))
        return *refusal;
    QJsonObject answer =
        page(job.recipients, offset, limit, [](const SimRecipient& recipient) { return recipient.toJson(); });
    // A total set with setRecipientTotal replaces the real one, while "data" still holds the real
    // recipients of the page.
    if (const auto total = _recipientTotals.constFind(job.id); total != _recipientTotals.constEnd())
        answer.insert(u"total"_s, *total);
    return HttpAnswer::json(200, answer);
}

HttpAnswer VezOreSimulator::_listAddresses(const RecordedRequest& request, const Account& account) const
{
    const QueryParams query(request.query);
    int offset = 0;
    int limit = 0;
    if (std::optional<HttpAnswer> refusal = readPaging(query, offset, limit))
        return *refusal;
    if (query.contains(u"sortField"_s) && query.value(u"sortField"_s) != u"name")
        return badRequest(u"Addresses can only be sorted by name."_s);
    // The search runs over the book before the page is cut, so "total" counts the matches. Sorting
    // by name happens only when the client asks for it.
    const QList<SimAddress> found =
        account.addresses->search(query.value(u"query"_s), query.value(u"sortField"_s) == u"name");
    return HttpAnswer::json(200, page(found, offset, limit, [](const SimAddress& entry) { return entry.toJson(); }));
}
