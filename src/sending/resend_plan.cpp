/*
 * Gathers what a resend needs before anything is sent. The make() that takes a path looks up the
 * journal on a worker while the other make() asks the service for the document and then the
 * recipients; it then joins both results. The remaining methods read from the finished plan.
 */
#include "sending/resend_plan.h"

#include "forms/paged_reading.h"
#include "sending/job_resend.h"
#include "utils/log.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QtConcurrent/QtConcurrentRun>

const QString ResendPlan::accountGoneText =
    QStringLiteral("Das Konto des ursprünglichen Auftrags ist nicht mehr eingerichtet.");

QString ResendPlan::changedDocumentText(const QString& journalName)
{
    return u"Das Dokument beim Faxdienst weicht vom gesendeten ab (" % journalName % u"). Mit --force trotzdem senden.";
}

// The service keeps a job's documents as one; it can be held against what was sent only for a job of one
// document.
bool ResendPlan::documentChanged() const
{
    // The order matters: first() may run only once an entry with exactly one document is certain.
    // An entry without a checksum counts as unchanged.
    return journal && journal->job.documents.size() == 1 && !journal->job.documents.first().sha256.isEmpty() &&
           QCryptographicHash::hash(document, QCryptographicHash::Sha256) != journal->job.documents.first().sha256;
}

QString ResendPlan::documentFileName() const
{
    // For several documents the journal has no single name that fits the joined file, so the
    // default name is used.
    return JobResend::documentFileName(journal && journal->job.documents.size() == 1
                                           ? std::optional(journal->job.documents.first().name)
                                           : std::nullopt);
}

QString ResendPlan::title() const
{
    return JobResend::titleOf(job.options.title.value_or(QString()));
}

std::optional<JournalEntry> ResendPlan::journalEntry(const QString& journalPath, const QString& jobId)
{
    SendJournal::Lookup lookup = SendJournal::lookUp(journalPath, jobId);
    // A journal that cannot be read does not stop the resend: it goes on as for a job without an
    // entry.
    if (!lookup.failure.isEmpty())
        Log::w(QStringLiteral("send journal not read for a resend: ") + lookup.failure);
    return std::move(lookup.entry);
}

QCoro::Task<ResendPlan> ResendPlan::make(Client client, FaxJob job, std::optional<JournalEntry> journal, bool everyone)
{
    ResendPlan plan;
    QCoro::Task<QByteArray> fetching = client.getJobPreview(job);
    plan.document = co_await std::move(fetching);
    QCoro::Task<QList<FaxJobRecipient>> listing = PagedReading::fetchAllRecipients(client, job);
    const QList<FaxJobRecipient> recipients = co_await std::move(listing);
    plan.recipients = JobResend::recipientsToSend(recipients, job.status, everyone);
    plan.journal = std::move(journal);
    // Moved last, since the requests and the choice of recipients above still read from job.
    plan.job = std::move(job);
    co_return plan;
}

QCoro::Task<ResendPlan> ResendPlan::make(Client client, FaxJob job, QString journalPath, bool everyone)
{
    // The journal is read on a worker while the service is asked.
    QFuture<std::optional<JournalEntry>> reading = QtConcurrent::run(&ResendPlan::journalEntry, journalPath, job.id);
    ResendPlan plan;
    // Kept for later because co_await is not allowed inside a catch block, and the worker has to
    // be awaited before the failure travels on.
    std::exception_ptr failure;
    try
    {
        // The nullopt picks the overload that takes an entry, so this is no recursion. job can be
        // moved here because the worker got its own copy of the id.
        QCoro::Task<ResendPlan> planning = make(std::move(client), std::move(job), std::nullopt, everyone);
        plan = co_await std::move(planning);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // The journal's worker does not outlive the plan's reading, also when that failed.
    plan.journal = co_await reading;
    if (failure)
        std::rethrow_exception(failure);
    co_return plan;
}
