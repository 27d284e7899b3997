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

bool ResendPlan::documentChanged() const
{
    return journal && !journal->job.documentSha256.isEmpty() &&
           QCryptographicHash::hash(document, QCryptographicHash::Sha256) != journal->job.documentSha256;
}

QString ResendPlan::documentFileName() const
{
    return JobResend::documentFileName(journal ? std::optional(journal->job.documentName) : std::nullopt);
}

QString ResendPlan::title() const
{
    return JobResend::titleOf(job.options.title.value_or(QString()));
}

std::optional<JournalEntry> ResendPlan::journalEntry(const QString& journalPath, const QString& jobId)
{
    if (journalPath.isEmpty())
        return std::nullopt;
    try
    {
        return SendJournal(journalPath).find(jobId);
    }
    catch (const SendJournalException& failure)
    {
        Log::w(QStringLiteral("send journal not read for a resend: ") + failure.message());
        return std::nullopt;
    }
}

QCoro::Task<ResendPlan> ResendPlan::make(Client client, FaxJob job, QString journalPath, bool everyone)
{
    ResendPlan plan;
    QFuture<std::optional<JournalEntry>> reading = QtConcurrent::run(&ResendPlan::journalEntry, journalPath, job.id);
    std::exception_ptr failure;
    try
    {
        QCoro::Task<QByteArray> fetching = client.getJobPreview(job);
        plan.document = co_await std::move(fetching);
        QCoro::Task<QList<FaxJobRecipient>> listing = PagedReading::fetchAllRecipients(client, job);
        const QList<FaxJobRecipient> recipients = co_await std::move(listing);
        plan.recipients = JobResend::recipientsToSend(recipients, job.status, everyone);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // The journal's worker does not outlive the plan's reading, also when that failed.
    plan.journal = co_await reading;
    if (failure)
        std::rethrow_exception(failure);
    plan.job = std::move(job);
    co_return plan;
}
