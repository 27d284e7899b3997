#pragma once

#include "vezOre/models/address.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/fax_job_recipient.h"
#include "vezOre/models/fax_job_template.h"
#include "vezOre/models/types.h"
#include "vezOre/models/version_data.h"
#include "vezOre/models/vezore_list_result.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class QIODevice;

// The fax service's REST interface for one account key. A client is an immutable value and cheap to
// make; every request has its own connection, which is closed once the answer has been read.
class Client
{
public:
    enum class _HttpMethod
    {
        get,
        post,
        put,
        delete_,
    };

    static constexpr int pageSize = 20;
    static constexpr std::chrono::milliseconds defaultInactivityTimeout{60000};
    static constexpr std::chrono::milliseconds defaultJobCreationAnswerTimeout{600000};

    // What one request may take however steadily it makes progress: the most bytes of its answer that are
    // read, and the time from its start to the answer's last byte. Beyond either it fails with an
    // AnswerTimeoutException, "Die Antwort des Faxdienstes ist zu groß." or "Die Antwort des Faxdienstes
    // kam nicht rechtzeitig vollständig an." (a ConnectionException when the request was not sent yet).
    struct Bounds
    {
        qint64 answerBytes;
        std::chrono::milliseconds deadline;
    };
    // Every answer but a job's preview is JSON: a page of 20 jobs is a few kilobytes, the address book of
    // 10,000 entries some 3 MB. 64 MiB is twenty times that. Five minutes carry such an address book even
    // over a line of 100 kbit/s, and the inactivity limit still ends a stalled request after a minute.
    static constexpr Bounds defaultBounds{64ll * 1024 * 1024, std::chrono::minutes(5)};
    // A preview carries a job's document in Base64, a third larger than the document: 256 MiB hold one of
    // 192 MiB, about four times the 50 MiB document the submission benchmark sends. Reading one that large
    // takes about five times its size in memory at its peak (bytes, text, JSON value, document). Fifteen
    // minutes carry it at 2.5 Mbit/s.
    static constexpr Bounds defaultPreviewBounds{256ll * 1024 * 1024, std::chrono::minutes(15)};
    // A new job is sent with its documents, then the service may take the job creation answer timeout (10
    // minutes) to take it in: an hour leaves 50 minutes to send a 50 MiB document (67 MiB in Base64) at
    // 0.2 Mbit/s. Its answer is JSON.
    static constexpr Bounds defaultJobCreationBounds{64ll * 1024 * 1024, std::chrono::minutes(60)};

    // `baseAddress` ends in "/v3.0/rest" without a trailing "/".
    Client(QString baseAddress, QString apiKey, std::optional<QString> userAgent);

    const QString& baseAddress() const { return _baseAddress; }
    const QString& apiKey() const { return _apiKey; }
    const std::optional<QString>& userAgent() const { return _userAgent; }
    // A request fails like a lost connection when it makes no progress for this long: no byte sent while
    // it is sent, no answer once it has been sent, no byte received while the answer arrives.
    void setInactivityTimeout(std::chrono::milliseconds timeout) { _inactivityTimeout = timeout; }
    // How long createJob waits for the answer once the new job has been sent in full. The service may
    // take long to take a large document in, and a job given up on too early may still be created, so
    // the wait is long; it fails with an AnswerTimeoutException that says so.
    void setJobCreationAnswerTimeout(std::chrono::milliseconds timeout) { _jobCreationAnswerTimeout = timeout; }
    // The bounds of every request but the two below; of getJobPreview; of createJob.
    void setBounds(Bounds bounds) { _bounds = bounds; }
    void setPreviewBounds(Bounds bounds) { _previewBounds = bounds; }
    void setJobCreationBounds(Bounds bounds) { _jobCreationBounds = bounds; }

    QCoro::Task<VezOreListResult<FaxJob>> getJobs(GetJobsFilter filter, int offset,
                                                  std::optional<Sorting<GetJobsSortField>> sorting) const;
    // Fails before any request with FormatException "Pass either recipients OR distributionLists" when
    // there are no recipients. The returned job carries the options given here.
    QCoro::Task<FaxJob> createJob(FaxJobOptions options, QList<FaxJobTemplate> templates,
                                  QList<FaxJobRecipient> recipients) const;
    // A job created with PDF documents read from their files, and what was read of each file for it.
    struct CreatedJob
    {
        struct SentFile
        {
            qint64 size = 0;
            // The SHA-256 of the file's bytes as they were sent.
            QByteArray sha256;
        };
        FaxJob job;
        // In the order of the files.
        QList<SentFile> files;
    };
    // The same request as createJob() above with the files' bytes as its documents, in their order, but
    // the body is streamed (JobBodyStream): read from the files in pieces while it is sent, never held
    // whole. Fails with a DocumentFileException, before any request when a file cannot be opened ("Die
    // Datei {path} kann nicht gelesen werden: {reason}"), and with the request ended unfinished when a
    // file cannot be read or changes while it is sent ("Die Datei {path} wurde während des Sendens
    // verändert.").
    QCoro::Task<CreatedJob> createJobFromFiles(FaxJobOptions options, QStringList documentPaths,
                                               QList<FaxJobRecipient> recipients) const;
    QCoro::Task<QByteArray> getJobPreview(FaxJob job) const;
    QCoro::Task<FaxJob> setJobState(FaxJob job, JobState state) const;
    QCoro::Task<VezOreListResult<FaxJobRecipient>> getJobRecipients(FaxJob job, int offset) const;
    QCoro::Task<VezOreListResult<Address>> getAddresses() const;
    QCoro::Task<VezOreListResult<Address>> queryAddresses(QString query) const;
    // The account's name when the key is valid, else absent.
    QCoro::Task<std::optional<QString>> getValidation() const;
    QCoro::Task<VersionData> checkVersion(QString installedVersion) const;

    // The query text "?k=v&k2=v2": A–Z a–z 0–9 - . _ ~ kept, blank as "+", everything else as %XX of its
    // UTF-8 bytes; nothing for no parameters.
    static QString queryString(const QueryParameters& queryParameters);
    static QString encodeQueryComponent(const QString& text);

    // A job's id as one segment of a request path: every character but A–Z a–z 0–9 - . _ ~ as %XX of its
    // UTF-8 bytes, so that "/", "?", "#" and "%" in an id stay within it. The empty id and the ids "." and
    // "..", which no path can carry as a segment of their own, fail with a FormatException.
    static QString pathSegment(const QString& id);

    // `answerTimeout`: how long to wait between the last byte sent and the first byte of the answer;
    // the inactivity limit when not given. `bounds`: the client's bounds when not given.
    QCoro::Task<VezOreJson::Json> _request(_HttpMethod method, QString path, VezOreJson::Json body,
                                           QueryParameters queryParameters = {},
                                           std::optional<std::chrono::milliseconds> answerTimeout = std::nullopt,
                                           std::optional<Bounds> bounds = std::nullopt) const;
    // With an empty object as the body. (The body has no default value above: this header sees only the
    // declarations of the JSON type.)
    QCoro::Task<VezOreJson::Json> _request(_HttpMethod method, QString path) const;

private:
    // The request with its body bytes as they are sent (none for get and delete), or with its body read
    // from `stream` while it is sent: an open sequential device whose size() is the body's exact length.
    QCoro::Task<VezOreJson::Json> _request(_HttpMethod method, QString path, QByteArray payload, QIODevice* stream,
                                           QueryParameters queryParameters,
                                           std::optional<std::chrono::milliseconds> answerTimeout, Bounds bounds) const;
    // The request that creates a job, with the body as _request() takes it; the job as the service
    // created it, carrying `options`.
    QCoro::Task<FaxJob> _postJob(QByteArray payload, QIODevice* stream, FaxJobOptions options) const;

    QString _baseAddress;
    QString _apiKey;
    std::optional<QString> _userAgent;
    std::chrono::milliseconds _inactivityTimeout = defaultInactivityTimeout;
    std::chrono::milliseconds _jobCreationAnswerTimeout = defaultJobCreationAnswerTimeout;
    Bounds _bounds = defaultBounds;
    Bounds _previewBounds = defaultPreviewBounds;
    Bounds _jobCreationBounds = defaultJobCreationBounds;
};
