#include "sending/job_sender.h"

#include "utils/clock.h"
#include "utils/log.h"
#include "vezOre/client_factory.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Adds the entry to the journal; the reason when it cannot.
std::optional<QString> record(const QString& journalPath, const JournalEntry& entry)
{
    if (journalPath.isEmpty())
        return std::nullopt;
    try
    {
        SendJournal(journalPath).add(entry);
        return std::nullopt;
    }
    catch (const SendJournalException& failure)
    {
        return failure.message();
    }
}
} // namespace

JobSender::JobSender(QString journalPath, QObject* parent)
    : QObject(parent), _journalPath(std::move(journalPath)), _clock(std::make_shared<SystemClock>())
{
}

QCoro::Task<SendOutcome> JobSender::send(JobSubmission submission, AccountClient client)
{
    // What the steps after the acceptance need is copied first: the sender may go while this waits.
    QPointer<JobSender> self(this);
    const QString journalPath = _journalPath;
    const std::shared_ptr<const Clock> clock = _clock;
    const ApiAccountPtr account = client.account;

    // Pages not known are counted on a worker beside the upload, for the journal: the service's answer
    // does not wait for them.
    const auto countMissing = [](const JobSubmission& job) {
        QList<std::optional<int>> counts;
        for (qsizetype i = 0; i < job.documentPaths().size(); ++i)
            counts.append(job.pageCount(i) ? job.pageCount(i) : JobSubmission::countPages(job.documentPaths().at(i)));
        return counts;
    };
    QFuture<QList<std::optional<int>>> counting = QtConcurrent::run(countMissing, submission);
    QCoro::Task<SubmittedJob> submitting = submission.submit(std::move(client.client));
    SubmittedJob submitted = co_await std::move(submitting);
    const QList<std::optional<int>> counted = co_await counting;
    for (qsizetype i = 0; i < submitted.documents.size(); ++i)
        submitted.documents[i].pageCount = counted.value(i);
    SendOutcome outcome{JournalEntry{account->name(), clock->now().toUTC(), std::move(submitted)}, std::nullopt};
    Log::d(u"New faxJob created with id: " % outcome.entry.job.jobId);
    if (self)
        Q_EMIT self->accepted(outcome.entry, account);

    QFuture<std::optional<QString>> recording = QtConcurrent::run(record, journalPath, outcome.entry);
    outcome.journalFailure = co_await recording;
    co_return outcome;
}

QCoro::Task<SendOutcome> JobSender::send(JobSubmission submission, const VezOreClientFactory& clients,
                                         ApiAccountPtr account)
{
    AccountClient client = clients.forAccount(std::move(account));
    QCoro::Task<SendOutcome> sending = send(std::move(submission), std::move(client));
    co_return co_await std::move(sending);
}
