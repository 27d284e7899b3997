#pragma once

#include "sim_address.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class QAbstractHttpServer;
class QTcpSocket;

namespace VezOreSim {
class AddressBook;
class HttpAnswer;
class JobStore;
class ResultCodeTable;
class RecordingTcpServer;
struct RawRequest;
struct SimJob;
} // namespace VezOreSim

// The fax service VezORE on loopback, for tests, the demo and the benchmarks. It answers the REST
// interface below "/v3.0/rest" the way the service does: accounts by key in "X-Auth-Token", fax jobs that
// move on with a simulated clock, their recipients with result codes, previews, the address book, key
// validation and the version check, and it serves the update installer below "/downloads/". Every request
// is recorded as it arrived, and faults can be set up for the next matching requests.
//
// Service error objects are {"code", "title", "detail"} with these codes: 800 no such resource (404),
// 801 invalid request (400), 802 method not allowed (405), 812 account inactive, 813 customer locked,
// 820 unknown key (all three 401), 840 no such job (404), 843 no preview for the job (404), 845 the job's
// status does not allow the change (409).
class VezOreSimulator : public QObject
{
    Q_OBJECT

public:
    enum class AccountState
    {
        active,
        // Every call with its key fails with 401 and code 812.
        inactive,
        // Every call with its key fails with 401 and code 813.
        customerLocked
    };

    // How the installer download is framed.
    enum class InstallerDelivery
    {
        withContentLength,
        // No "Content-Length"; the end of the body is the end of the connection.
        withoutContentLength,
        chunked,
        // Announces the full length, sends half of the bytes and closes the connection.
        truncated
    };

    // One request as it arrived: method, request target (path and query exactly as the client encoded
    // them), the headers in their order and spelling, and the body.
    struct RecordedRequest
    {
        QByteArray method;
        QByteArray target;
        // The target up to "?", still encoded, e.g. "/v3.0/rest/jobs".
        QByteArray path;
        // The text after "?", still encoded; empty when the target has none.
        QByteArray query;
        bool hasQuery = false;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // When it arrived, in milliseconds of a steady clock that starts with the simulator.
        qint64 receivedMs = 0;

        bool hasHeader(const QByteArray& name) const;
        // The value of the first header of that name (compared without regard to case); null when absent.
        QByteArray header(const QByteArray& name) const;
    };

    // A change of the answer to the next requests that match. Only the parts that are set change.
    struct Fault
    {
        // Replaces the status. The request is then not carried out (nothing is created or changed), and
        // unless body is set the answer is an error object with this status as "code".
        std::optional<int> status = std::nullopt;
        // Replaces the body: any bytes, also none at all, text that is no JSON, or a JSON array.
        std::optional<QByteArray> body = std::nullopt;
        // Replaces the "Content-Type" header; an empty value leaves the header out.
        std::optional<QByteArray> contentType = std::nullopt;
        // Further headers, set or replaced (for example "Location" for a redirect).
        QList<QPair<QByteArray, QByteArray>> headers = {};
        // Holds the answer back for this long; the event loop runs on meanwhile.
        int delayMs = 0;
        // Closes the connection without any answer (after the delay); the request is not carried out.
        // Qt's network access sends a request again once when its connection closes before an answer,
        // so a client built on it needs times = 2 to see the failure.
        bool closeConnection = false;
        // How many matching requests it applies to; 0 or less: all of them until clearFaults().
        int times = 1;
    };

    // The key of the account that seedDemo() sets up when not given another one, and of two further demo
    // accounts: an inactive one and one whose customer is locked.
    static inline const QString demoKey = QStringLiteral("demo4e2b9c7f1a3d5e6b8c0f2a4d6e8b");
    static inline const QString demoInactiveKey = QStringLiteral("demo0000inactive00000000000000a1");
    static inline const QString demoLockedKey = QStringLiteral("demo0000locked0000000000000000b2");
    static inline const QString demoAccountName = QStringLiteral("Kanzlei Demo");

    static constexpr qint64 schedulingSeconds = 10;
    static constexpr qint64 deliverySeconds = 30;
    static constexpr int defaultPageSize = 20;

    explicit VezOreSimulator(QObject* parent = nullptr);
    ~VezOreSimulator() override;

    // Listens on 127.0.0.1; port 0 takes any free port. Returns the port, or 0 when it cannot listen.
    quint16 listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:{port}/v3.0/rest"
    QUrl baseUrl() const;

    // Accounts. A key that no account has, the empty key included, fails with 401 and code 820.
    void addAccount(const QString& key, const QString& name, AccountState state = AccountState::active);
    void setAccountState(const QString& key, AccountState state);
    // Adds an entry to the account's address book and returns its id (0 when there is no such account).
    int addAddress(const QString& key, VezOreSim::SimAddress address);

    // Puts a job in as if the account had submitted it now. Without a document the service keeps none
    // (its preview fails with 843). Returns the job's id.
    QString addJob(const QString& key, const QString& title, const QDateTime& timeToSend, const QStringList& faxNumbers,
                   const QByteArray& document = {});
    // Gives the recipient `faxNumber` of the job the name `name`, as if the job had been sent with it.
    void setRecipientName(const QString& id, const QString& faxNumber, const QString& name);
    // The job as the service keeps it (options, recipients with their results, the document it was sent
    // with); null for an unknown id.
    const VezOreSim::SimJob* job(const QString& id) const;
    // The wire text of the job's status; empty for an unknown id.
    QString jobStatus(const QString& id) const;
    // The ids of the account's jobs in the order they came in.
    QStringList jobIds(const QString& key) const;

    // The demo account (name "Kanzlei Demo") with jobs in every status and a full address book, plus the
    // inactive and the locked demo account.
    void seedDemo(const QString& key = demoKey);

    // The simulated clock. It starts at the time of construction and moves only when told to; jobs take
    // every step that falls due on the way, at the time it falls due.
    QDateTime now() const { return _now; }
    void setNow(const QDateTime& now);
    void advance(qint64 seconds);
    // Moves the clock on by intervalMs every intervalMs of real time; 0 stops it.
    void setTickInterval(int intervalMs);

    // The answer of "service/checkVersion". Starts as "active" with recommended version 3.0.0 and no
    // info link (a null text is sent as null).
    void setVersionVerdict(const QString& status, const QString& recommendedVersion, const QString& infoLink = {});
    // Where the version check sends the client for the recommended version's installer.
    QUrl installerUrl() const;
    void setInstallerDelivery(InstallerDelivery delivery);
    void setInstallerBytes(const QByteArray& bytes);
    QByteArray installerBytes() const { return _installerBytes; }
    // Sends the installer in pieces of 16 KiB with this pause before each piece; 0 sends it at once.
    void setInstallerPieceDelay(int delayMs);

    // A fault for requests of this method ("" for any) and path. The path is relative to the API base
    // ("jobs", "jobs/240001/preview") or, starting with "/", absolute ("/downloads/TessaroBrevimo-3.1.0.exe");
    // a trailing "*" matches any rest. The first matching fault, in the order of injection, applies.
    void injectFault(const QByteArray& method, const QString& path, const Fault& fault);
    // A service that counts wrong: the job's recipient pages report `total` whatever the job holds, until
    // clearFaults().
    void setRecipientTotal(const QString& jobId, qint64 total);
    void clearFaults();

    // Recording is on from the start; a long-running simulator turns it off so that it does not keep
    // every submitted document.
    void setRecording(bool enabled) { _recording = enabled; }
    QList<RecordedRequest> requests() const { return _requests; }
    // The last request; an empty record when none has arrived.
    RecordedRequest lastRequest() const;
    void clearRequests() { _requests.clear(); }

    // The result code a delivery to the number ends with: numbers with fewer than seven digits fail with
    // 106; a number whose last digit is not 0 is delivered (code 0, text "OK"); one ending in 0 fails with
    // the code picked by its next-to-last digit from 100, 101, 102, 103, 104, 105, 107, 108, 110, 405.
    static int deliveryResultFor(const QString& faxNumber);

    // How many requests it has received whose answer has not gone out yet (held by a fault's delay).
    int answersPending() const { return _answersPending; }

Q_SIGNALS:
    // A request has been recorded; its answer is still to come.
    void requestReceived();
    // An answer has gone out, also a held one (or the connection was closed for a fault): a test that
    // checks that an answer changed nothing waits for this first.
    void answerSent();

private:
    struct Account
    {
        QString name;
        AccountState state = AccountState::active;
        std::shared_ptr<VezOreSim::AddressBook> addresses;
    };
    struct PendingFault
    {
        QByteArray method;
        QString path;
        Fault fault;
    };

    void _sent();
    void _handle(QTcpSocket* socket, const VezOreSim::RawRequest& request);
    std::optional<Fault> _takeFault(const QByteArray& method, const QString& path);
    VezOreSim::HttpAnswer _answer(const RecordedRequest& request);
    VezOreSim::HttpAnswer _answerApi(const RecordedRequest& request, const QString& apiPath);
    VezOreSim::HttpAnswer _installer() const;
    VezOreSim::HttpAnswer _checkVersion(const RecordedRequest& request) const;
    VezOreSim::HttpAnswer _listJobs(const RecordedRequest& request, const QString& key);
    VezOreSim::HttpAnswer _createJob(const RecordedRequest& request, const QString& key);
    VezOreSim::HttpAnswer _changeJobState(const RecordedRequest& request, VezOreSim::SimJob& job);
    VezOreSim::HttpAnswer _preview(const VezOreSim::SimJob& job) const;
    VezOreSim::HttpAnswer _listRecipients(const RecordedRequest& request, const VezOreSim::SimJob& job) const;
    VezOreSim::HttpAnswer _listAddresses(const RecordedRequest& request, const Account& account) const;
    std::optional<VezOreSim::HttpAnswer> _refuseKey(const QString& key) const;

    std::unique_ptr<VezOreSim::ResultCodeTable> _codes;
    std::unique_ptr<VezOreSim::JobStore> _jobs;
    QAbstractHttpServer* _http = nullptr;
    VezOreSim::RecordingTcpServer* _tcp = nullptr;
    QHash<QString, Account> _accounts;
    QList<PendingFault> _faults;
    QList<RecordedRequest> _requests;
    QElapsedTimer _started;
    QHash<QString, qint64> _recipientTotals;
    QDateTime _now;
    QTimer _tick;
    QString _versionStatus = QStringLiteral("active");
    QString _recommendedVersion = QStringLiteral("3.0.0");
    QString _infoLink;
    QByteArray _installerBytes;
    InstallerDelivery _installerDelivery = InstallerDelivery::withContentLength;
    int _installerPieceDelayMs = 0;
    bool _recording = true;
    int _answersPending = 0;
};
