/*
 * Sends the document of an earlier job again as a new job, to the failed recipients or, with
 * --all, to everyone. The journal entry of the old job decides the account unless the call names
 * one. A ResendPlan then supplies recipients, document and title, and the document is kept as a
 * local file while session.send submits it. The checks on recipients and on a changed document
 * come before that file is made, so a refused call leaves nothing behind.
 */
#include "cli/cli_commands.h"
#include "cli/cli_records.h"
#include "cli/cli_session.h"
#include "forms/paged_reading.h"
#include "providers/config.h"
#include "sending/job_options.h"
#include "sending/job_resend.h"
#include "sending/job_submission.h"
#include "sending/resend_plan.h"
#include "vezOre/client.h"
#include "vezOre/job_body_stream.h"
#include "vezOre/vezore_exception.h"

#include <algorithm>

using namespace CliRecords;
using VezOreJson::utf8;

namespace {
// The fetched document as a file of this call's own, removed with it.
class KeptDocument
{
public:
    explicit KeptDocument(QString path) : _path(std::move(path)) {}
    // The removal also runs when an exception leaves the command, so a failed submission does not
    // leave the file behind.
    ~KeptDocument() { JobResend::removeKeptDocument(_path); }
    // Copying is ruled out because two objects with the same path would both remove the file, the
    // first while the other still needs it.
    KeptDocument(const KeptDocument&) = delete;
    KeptDocument& operator=(const KeptDocument&) = delete;

    const QString& path() const { return _path; }

private:
    QString _path;
};
} // namespace

QCoro::Task<void> runResendCommand(CliSession& session)
{
    if (session.helpRequested(
            QStringLiteral("Aufruf: brevimo-cli resend AUFTRAG [--all] [--force] [--at \"dd.MM.yyyy HH:mm\"]\n"
                           "  Ein neuer Auftrag mit dem Dokument des Auftrags an seine fehlgeschlagenen Empfänger "
                           "(--all: an alle), Titel \"{Titel} (erneut)\". Ein Dokument, das beim Faxdienst vom "
                           "gesendeten abweicht, wird nur mit --force gesendet.")))
        co_return;
    const bool everyone = session.takeFlag(QStringLiteral("--all"));
    const bool force = session.takeFlag(QStringLiteral("--force"));
    const std::optional<QString> at = session.takeOption(QStringLiteral("--at"));
    const QString id = session.takeJobId();
    session.expectNoMore();
    // The call is checked in full before the service is asked anything.
    const QDateTime sendTime = sendTimeOf(at);
    // The new job goes out with the account of the old one, as the journal knows it; one that is no longer
    // set up is not swapped for another without a word.
    const std::optional<JournalEntry> sent = ResendPlan::journalEntry(session.journalPath(), id);
    // An account chosen in the call takes precedence, and a job unknown to the journal leaves the
    // session's account as it is.
    if (sent && !session.accountChosen())
    {
        const QList<ApiAccountPtr>& accounts = session.config().apiAccounts();
        if (std::none_of(accounts.begin(), accounts.end(),
                         [&](const ApiAccountPtr& account) { return account->name() == sent->accountName; }))
            throw CliFailure(exitUsageError, ResendPlan::accountGoneText);
        // The name must be set before accountClient() below, which supplies the client for the
        // whole resend.
        session.setAccountName(sent->accountName);
    }

    AccountClient client = session.accountClient();
    QCoro::Task<FaxJob> reading = PagedReading::findJob(client.client, id);
    FaxJob job = co_await std::move(reading);
    ResendPlan plan;
    try
    {
        QCoro::Task<ResendPlan> planning = ResendPlan::make(client.client, std::move(job), sent, everyone);
        plan = co_await std::move(planning);
    }
    catch (const VezOreAuthException&)
    {
        // Authentication failures leave unchanged, ahead of the handler that looks for a missing
        // document.
        throw;
    }
    catch (const VezOreException& failure)
    {
        if (VezOreException::isNoDocument(failure))
            throw CliFailure(exitServiceFailure,
                             QStringLiteral("Eine Vorschau für diesen Brevimo-Auftrag ist nicht verfügbar."));
        throw;
    }
    if (plan.recipients.isEmpty())
        throw CliFailure(exitUsageError, JobResend::noFailedRecipients);
    // --force skips this refusal alone; the check for recipients above still applies.
    if (plan.documentChanged() && !force)
        throw CliFailure(exitUsageError,
                         ResendPlan::changedDocumentText(CliSession::shown(plan.journal->job.documents.first().name)));

    // Declared outside the try block because the file must exist until the submission has been
    // awaited; it is removed when the command ends.
    std::unique_ptr<KeptDocument> kept;
    try
    {
        kept = std::make_unique<KeptDocument>(JobResend::keepDocument(plan.document, plan.documentFileName()));
    }
    catch (const Exception& failure)
    {
        throw CliFailure(exitServiceFailure,
                         u"Das Dokument kann nicht zwischengespeichert werden: " % failure.message());
    }

    // The sender belongs to the client's account, so the options are built before client is moved
    // into send. The cost center is the account's own, as this command has no option for it.
    const ApiAccount::Sender& sender = client.account->sender();
    const FaxJobOptions options = JobOptions::make(plan.title(), sendTime, sender, sender.costCenter);
    QCoro::Task<SubmittedJob> sending =
        session.send(JobSubmission(options, plan.recipients, {kept->path()}), std::move(client));
    const SubmittedJob submitted = co_await std::move(sending);
    session.emitJson(Json{{"id", utf8(submitted.jobId)}});
}
