#include "widgets/monitoring/resend_failed.h"

#include "sending/job_resend.h"
#include "sending/resend_plan.h"
#include "ui/job_draft.h"
#include "utils/async_task.h"
#include "vezOre/vezore_exception.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/loading_dialog.h"
#include "widgets/kit/message_dialog.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace ResendFailed {
bool applies(const FaxJob& job, const QList<FaxJobRecipient>& loaded)
{
    if (job.statistics && job.statistics->recipientCountError.value_or(0) > 0)
        return true;
    return std::any_of(loaded.begin(), loaded.end(), [&job](const FaxJobRecipient& recipient) {
        return JobResend::hasFailed(recipient, job.status);
    });
}

QCoro::Task<void> run(AppContext app, QWidget* over, AccountClient client, FaxJob job)
{
    QPointer<QWidget> self(over);
    LoadingDialogGuard loading = showLoadingDialog(over, QStringLiteral("Lade Dokument"));
    // The plan is made on its own copies: the dialog may be gone before it is ready.
    QCoro::Task<Outcome<ResendPlan>> planning =
        captured(ResendPlan::make(client.client, job, SendJournal::pathOf(app.config), false));
    Outcome<ResendPlan> planned = co_await std::move(planning);
    loading.close();
    if (!self)
        co_return;
    if (!planned)
    {
        QString message = fetchFailedText;
        std::optional<QString> details = planned.failureText();
        try
        {
            std::rethrow_exception(planned.failure());
        }
        catch (const VezOreException& error)
        {
            if (VezOreException::isNoDocument(error))
            {
                message = noDocumentText;
                details.reset();
            }
            else
                details = error.message();
        }
        catch (...)
        {
            // No connection, or an answer that could not be read: its text form.
        }
        co_await showErrorDialog(over, message, details);
        co_return;
    }
    if (planned->recipients.isEmpty())
    {
        co_await showMessageDialog(over, JobResend::noFailedRecipients);
        co_return;
    }
    // A document that is not the one sent is shown before anything else happens; the user may stop here.
    if (planned->documentChanged())
    {
        const bool goOn = co_await showConfirmationDialog(over, changedDocumentQuestion, QStringLiteral("Abbrechen"),
                                                          QStringLiteral("Fortfahren"));
        if (!goOn || !self)
            co_return;
    }
    QString path;
    std::optional<QString> keepFailure;
    try
    {
        path = JobResend::keepDocument(planned->document, planned->documentFileName());
    }
    catch (const Exception& failure)
    {
        keepFailure = failure.message();
    }
    if (keepFailure)
    {
        co_await showErrorDialog(over, keepFailedText, keepFailure);
        co_return;
    }
    JobDraft draft;
    draft.started = true;
    draft.title = planned->title();
    draft.recipients = planned->recipients;
    // The new job goes out with the account of the old one; the window says so when that account is no
    // longer set up.
    draft.resendAccount = client.account;
    draft.selectedAccount = client.account;
    if (app.openSendWindow)
        app.openSendWindow(path, draft);
    else
        JobResend::removeKeptDocument(path);
}
} // namespace ResendFailed
