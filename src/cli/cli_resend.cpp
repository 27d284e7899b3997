#include "cli/cli_commands.h"
#include "cli/cli_records.h"
#include "cli/cli_session.h"
#include "forms/job_resend.h"
#include "forms/job_submission.h"
#include "forms/paged_reading.h"
#include "forms/send_journal.h"
#include "utils/clock.h"
#include "vezOre/client.h"
#include "vezOre/job_body_stream.h"
#include "vezOre/vezore_exception.h"

using namespace CliRecords;
using VezOreJson::utf8;

namespace {
constexpr qint64 noPreviewCode = 843;

// The fetched document as a file of this call's own, removed with it.
class KeptDocument
{
public:
    explicit KeptDocument(QString path) : _path(std::move(path)) {}
    ~KeptDocument() { JobResend::removeKeptDocument(_path); }
    KeptDocument(const KeptDocument&) = delete;
    KeptDocument& operator=(const KeptDocument&) = delete;

    const QString& path() const { return _path; }

private:
    QString _path;
};

// The name the journal knows for the job's document; absent for a job sent elsewhere or a journal that
// cannot be read (the document is sent under a name of its own then).
std::optional<QString> journalDocumentName(const QString& journalPath, const QString& jobId)
{
    try
    {
        if (const std::optional<JournalEntry> entry = SendJournal(journalPath).find(jobId))
            return entry->job.documentName;
    }
    catch (const SendJournalException&)
    {
    }
    return std::nullopt;
}
} // namespace

QCoro::Task<void> runResendCommand(CliSession& session)
{
    if (session.helpRequested(
            QStringLiteral("Aufruf: brevimo-cli resend AUFTRAG [--all] [--at \"dd.MM.yyyy HH:mm\"]\n"
                           "  Ein neuer Auftrag mit dem Dokument des Auftrags an seine fehlgeschlagenen Empfänger "
                           "(--all: an alle), Titel \"{Titel} (erneut)\".")))
        co_return;
    const bool everyone = session.takeFlag(QStringLiteral("--all"));
    const std::optional<QString> at = session.takeOption(QStringLiteral("--at"));
    const QString id = session.takeJobId();
    session.expectNoMore();
    // The call is checked in full before the service is asked anything.
    const QDateTime sendTime = sendTimeOf(at);

    const Client client = session.client();
    QCoro::Task<FaxJob> reading = PagedReading::findJob(client, id);
    const FaxJob job = co_await std::move(reading);
    QCoro::Task<QList<FaxJobRecipient>> listing = PagedReading::fetchAllRecipients(client, job);
    const QList<FaxJobRecipient> recipients =
        JobResend::recipientsToSend(co_await std::move(listing), job.status, everyone);
    if (recipients.isEmpty())
        throw CliFailure(exitUsageError, JobResend::noFailedRecipients);

    QByteArray document;
    try
    {
        QCoro::Task<QByteArray> fetching = client.getJobPreview(job);
        document = co_await std::move(fetching);
    }
    catch (const VezOreAuthException&)
    {
        throw;
    }
    catch (const VezOreException& failure)
    {
        if (failure.code() == noPreviewCode)
            throw CliFailure(exitServiceFailure,
                             QStringLiteral("Eine Vorschau für diesen Brevimo-Auftrag ist nicht verfügbar."));
        throw;
    }
    std::unique_ptr<KeptDocument> kept;
    try
    {
        kept = std::make_unique<KeptDocument>(JobResend::keepDocument(
            document, JobResend::documentFileName(journalDocumentName(session.journalPath(), job.id))));
    }
    catch (const Exception& failure)
    {
        throw CliFailure(exitServiceFailure,
                         u"Das Dokument kann nicht zwischengespeichert werden: " % failure.message());
    }

    FaxJobOptions options;
    options.title = JobResend::titleOf(job.options.title.value_or(QString()));
    options.timeToSend = IsoDateTime(sendTime);
    const JobSubmission submission(options, recipients, kept->path());
    SubmittedJob submitted;
    try
    {
        QCoro::Task<SubmittedJob> submitting = submission.submit(client);
        submitted = co_await std::move(submitting);
    }
    catch (const DocumentFileException& failure)
    {
        throwUsageError(failure.message());
    }
    session.print(submitted.jobId);
    // As for send: the job is out whatever the journal says.
    try
    {
        SendJournal(session.journalPath()).add({session.account()->name(), SystemClock().now().toUTC(), submitted});
    }
    catch (const SendJournalException& failure)
    {
        session.err() << QString(journalFailedMessage % u" (" % CliSession::shown(failure.message()) % u')')
                      << Qt::endl;
    }
    session.emitJson(Json{{"id", utf8(submitted.jobId)}});
}
