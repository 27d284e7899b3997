/*
 * Runs the commands that list jobs, list a job's recipients, hold, resume or cancel a job, and
 * save its preview. A command answers a help request first, then takes its options and job id and
 * calls expectNoMore, all before the first request to the service. The outcome goes to the session
 * both as plain text and as a JSON object. The lists come from fetchPages, which reads them page
 * by page.
 */
#include "cli/cli_commands.h"
#include "cli/cli_records.h"
#include "cli/cli_session.h"
#include "forms/paged_reading.h"
#include "providers/result_code_provider.h"
#include "rules/job_status_label.h"
#include "rules/recipient_result.h"
#include "utils/file_texts.h"
#include "vezOre/client.h"
#include "vezOre/vezore_exception.h"

#include <QSaveFile>

using namespace CliRecords;
using namespace PagedReading;
using VezOreJson::utf8;

namespace {
// Offsets into the job list count from the newest job, so --offset 0 starts with the one created
// last.
const Sorting<GetJobsSortField> newestFirst{GetJobsSortField::createTime, SortOrder::desc};

// The job's status as the account's job list reports it; absent when the list does not hold the job.
QCoro::Task<std::optional<FaxJobStatus>> listedStatus(const Client& client, const QString& id)
{
    try
    {
        QCoro::Task<FaxJob> finding = findJob(client, id);
        const FaxJob job = co_await std::move(finding);
        // The status is itself optional, so an empty result can also mean a listed job without a
        // status.
        co_return job.status;
    }
    catch (const JobNotFoundException&)
    {
    }
    co_return std::nullopt;
}
} // namespace

QCoro::Task<void> runJobsCommand(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli jobs [--search TEXT] [--all] [--offset N]")))
        co_return;
    const std::optional<QString> search = session.takeOption(QStringLiteral("--search"));
    const bool all = session.takeFlag(QStringLiteral("--all"));
    const int offset = session.takeNumber(QStringLiteral("--offset"), 0, 0);
    session.expectNoMore();
    const Client client = session.client();
    const GetJobsFilter filter{search, true};
    // The lambda refers to filter and client in this coroutine's frame, so both must stay alive
    // until the walk has been awaited. It is given the position from which to read.
    const VezOreListResult<FaxJob> jobs =
        (co_await fetchPages<FaxJob>([&](int from) { return client.getJobs(filter, from, newestFirst); },
                                     PageWalk<FaxJob>{.offset = offset, .all = all, .identity = jobIdentity}))
            .list;
    Json list = Json::array();
    for (const FaxJob& job : jobs.data)
    {
        session.printColumns({job.id, job.options.title.value_or(QString()), localTime(job.options.timeToSend),
                              JobStatusLabel::of(job.status).text});
        list.push_back(jobJson(job));
    }
    // The total comes with the list and can exceed the length of data. The hint below relies on
    // that: offset 20 and 25 jobs read make 45, so a total of 60 prints "25 von 60", while a total
    // of 45 prints nothing.
    session.emitJson(Json{{"data", std::move(list)}, {"total", jobs.total}});
    // A page of the list says that there is more, beside the list (which scripts read line by line).
    if (!all && !session.json() && offset + jobs.data.size() < jobs.total)
        session.err() << QString(QString::number(jobs.data.size()) % u" von " % QString::number(jobs.total) %
                                 u" Aufträgen; alle mit --all")
                      << Qt::endl;
}

QCoro::Task<void> runRecipientsCommand(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli recipients AUFTRAG [--all]")))
        co_return;
    const bool all = session.takeFlag(QStringLiteral("--all"));
    const QString id = session.takeJobId();
    session.expectNoMore();
    // RecipientResult::of is given these codes for the table below, so they are loaded first.
    co_await session.resultCodes().load();
    const Client client = session.client();
    const FaxJob job = jobWithId(id);
    const VezOreListResult<FaxJobRecipient> recipients =
        (co_await fetchPages<FaxJobRecipient>([&](int from) { return client.getJobRecipients(job, from); },
                                              PageWalk<FaxJobRecipient>{.all = all, .identity = recipientIdentity}))
            .list;
    // A recipient without result reads after the job's state (held, canceled), which only the job list
    // tells; it is asked only then.
    std::optional<FaxJobStatus> status;
    // One recipient without a result is enough for the extra request. An empty list gives false,
    // as does one where all have results, and status then stays empty.
    const bool pending = std::any_of(recipients.data.begin(), recipients.data.end(),
                                     [](const FaxJobRecipient& recipient) { return !recipient.resultText; });
    if (pending)
        status = co_await listedStatus(client, id);
    Json list = Json::array();
    for (const FaxJobRecipient& recipient : recipients.data)
    {
        session.printColumns(
            {recipient.faxNumber,
             recipient.senderTime ? recipient.senderTime->dateTime().toString(dateTimeFormat) : QString(),
             RecipientResult::of(recipient, status, session.resultCodes()).text});
        list.push_back(recipientJson(recipient));
    }
    session.emitJson(Json{{"data", std::move(list)}, {"total", recipients.total}});
}

QCoro::Task<void> runJobStateCommand(CliSession& session)
{
    if (session.helpRequested(u"Aufruf: brevimo-cli " % session.command() % u" AUFTRAG"))
        co_return;
    const QString id = session.takeJobId();
    session.expectNoMore();
    // hold and resume are matched by name and every other command that reaches this point cancels
    // the job, so a further command needs its own branch before the last one.
    const JobState state = session.command() == u"hold"     ? JobState::hold
                           : session.command() == u"resume" ? JobState::resume
                                                            : JobState::cancel;
    const FaxJob job = co_await session.client().setJobState(jobWithId(id), state);
    session.print(JobStatusLabel::of(job.status).text);
    session.emitJson(jobJson(job));
}

QCoro::Task<void> runPreviewCommand(CliSession& session)
{
    if (session.helpRequested(QStringLiteral("Aufruf: brevimo-cli preview AUFTRAG -o DATEI")))
        co_return;
    const std::optional<QString> target = session.takeOption(QStringLiteral("-o"));
    const QString id = session.takeJobId();
    session.expectNoMore();
    if (!target)
        throwUsageError(QStringLiteral("preview braucht -o DATEI."));
    QByteArray document;
    try
    {
        document = co_await session.client().getJobPreview(jobWithId(id));
    }
    catch (const VezOreAuthException&)
    {
        // An authentication failure is passed on unchanged. Its handler stands before the general
        // one so that it is not tested for a missing preview.
        throw;
    }
    catch (const VezOreException& failure)
    {
        if (VezOreException::isNoDocument(failure))
            throw CliFailure(exitServiceFailure,
                             QStringLiteral("Eine Vorschau für diesen Brevimo-Auftrag ist nicht verfügbar."));
        throw;
    }
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed open, a
    // short write or a failed commit leaves an existing file as it was.
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
        throw CliFailure(exitUsageError, FileTexts::unwritable(*target, file.errorString()));
    session.print(u"Vorschau gespeichert: " % *target % u" (" % QString::number(document.size()) % u" Bytes)");
    session.emitJson(Json{{"file", utf8(*target)}, {"size", document.size()}});
}
