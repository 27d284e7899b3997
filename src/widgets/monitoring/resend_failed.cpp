#include "widgets/monitoring/resend_failed.h"

#include "forms/job_resend.h"
#include "forms/paged_reading.h"
#include "forms/send_journal.h"
#include "providers/config.h"
#include "ui/job_draft.h"
#include "utils/async_task.h"
#include "utils/log.h"
#include "vezOre/vezore_exception.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/loading_dialog.h"
#include "widgets/kit/message_dialog.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {
constexpr qint64 noPreviewCode = 843;

// What the journal knows of the job's document; absent for a job sent elsewhere or a journal that cannot
// be read (logged).
struct JournalDocument
{
    QString name;
    QByteArray sha256;
};

std::optional<JournalDocument> journalDocument(const QString& journalPath, const QString& jobId)
{
    if (journalPath.isEmpty())
        return std::nullopt;
    try
    {
        if (const std::optional<JournalEntry> entry = SendJournal(journalPath).find(jobId))
            return JournalDocument{entry->job.documentName, entry->job.documentSha256};
    }
    catch (const SendJournalException& failure)
    {
        Log::w(QStringLiteral("send journal not read for a resend: ") + failure.message());
    }
    return std::nullopt;
}

struct Fetched
{
    QByteArray document;
    QList<FaxJobRecipient> recipients;
    std::optional<JournalDocument> journal;
};

// The calls run on their own copies: the dialog may be gone before they end.
QCoro::Task<Fetched> fetch(std::shared_ptr<const Client> client, FaxJob job, QString journalPath)
{
    Fetched fetched;
    QCoro::Task<QByteArray> preview = client->getJobPreview(job);
    fetched.document = co_await std::move(preview);
    QCoro::Task<QList<FaxJobRecipient>> recipients = PagedReading::fetchAllRecipients(*client, job);
    fetched.recipients = co_await std::move(recipients);
    QFuture<std::optional<JournalDocument>> reading = QtConcurrent::run(journalDocument, journalPath, job.id);
    fetched.journal = co_await reading;
    co_return fetched;
}
} // namespace

namespace ResendFailed {
bool applies(const FaxJob& job, const QList<FaxJobRecipient>& loaded)
{
    if (job.statistics && job.statistics->recipientCountError.value_or(0) > 0)
        return true;
    return std::any_of(loaded.begin(), loaded.end(), [&job](const FaxJobRecipient& recipient) {
        return JobResend::hasFailed(recipient, job.status);
    });
}

QCoro::Task<void> run(AppContext app, QWidget* over, std::shared_ptr<const Client> client, FaxJob job)
{
    QPointer<QWidget> self(over);
    const QString journalPath = app.config ? SendJournal::pathBeside(app.config->settingsPath()) : QString();
    LoadingDialogGuard loading = showLoadingDialog(over, QStringLiteral("Lade Dokument"));
    Outcome<Fetched> fetched = co_await captured(fetch(client, job, journalPath));
    loading.close();
    if (!self)
        co_return;
    if (!fetched)
    {
        QString message = fetchFailedText;
        std::optional<QString> details = fetched.failureText();
        try
        {
            std::rethrow_exception(fetched.failure());
        }
        catch (const VezOreException& error)
        {
            if (error.code() == noPreviewCode)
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
    const QList<FaxJobRecipient> recipients = JobResend::recipientsToSend(fetched->recipients, job.status, false);
    if (recipients.isEmpty())
    {
        co_await showMessageDialog(over, JobResend::noFailedRecipients);
        co_return;
    }
    // A document that is not the one sent is shown before anything else happens; the user may stop here.
    const std::optional<JournalDocument>& journal = fetched->journal;
    if (journal && !journal->sha256.isEmpty() &&
        QCryptographicHash::hash(fetched->document, QCryptographicHash::Sha256) != journal->sha256)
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
        path = JobResend::keepDocument(
            fetched->document, JobResend::documentFileName(journal ? std::optional(journal->name) : std::nullopt));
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
    draft.title = JobResend::titleOf(job.options.title.value_or(QString()));
    draft.recipients = recipients;
    // The new job goes out with the account of the old one, when the window's accounts hold it.
    if (app.config)
        for (const ApiAccountPtr& account : app.config->apiAccounts())
            if (!account->apiKey().isEmpty() && account->apiKey() == client->apiKey())
                draft.selectedAccount = account;
    if (app.openSendWindow)
        app.openSendWindow(path, draft);
    else
        JobResend::removeKeptDocument(path);
}
} // namespace ResendFailed
