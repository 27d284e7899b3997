#pragma once

#include "providers/api_account.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The fax job being put together on "Versenden", kept apart from the tab that shows it. The main screen
// is built anew when the configuration loses and regains its default account (removed in the account
// dialogs, or by another process sharing the store); each new tab takes the job up from here, so
// recipients, title, send time and account survive. The app root owns it for the whole run and asks it
// whether closing the window would throw a composed job away.
class JobDraft
{
public:
    // When the job is to be sent: at once, while the pickers are open, or at the picked time.
    enum class DeliveryOption
    {
        now,
        select,
        selected,
    };

    // Whether a tab has put anything here yet; a new tab starts from the document otherwise.
    bool started = false;
    ApiAccountPtr selectedAccount;
    // For a job that sends an earlier one again: the account of that job. While it is not among the
    // configured accounts, the tab says so above the form and shows the account it will send with.
    ApiAccountPtr resendAccount;
    QString title;
    std::optional<QDateTime> sendTime;
    DeliveryOption deliveryOption = DeliveryOption::now;
    QList<FaxJobRecipient> recipients;
    // A number typed but not yet added.
    QString entryText;

    // The job's documents in the order they are sent: the printed (or opened) one first, then those the
    // user added. Empty until a tab has taken up the input document.
    struct Document
    {
        QString path;
        // Absent until counted.
        std::optional<int> pages;
    };
    QList<Document> documents;
    // The cover page, when wanted, with its subject and message.
    bool cover = false;
    QString coverSubject;
    QString coverMessage;
    // The job's cost centre; absent while the account's stands.
    std::optional<QString> costCenter;

    // A job with recipients that has not been submitted yet.
    bool hasUnsentRecipients() const { return !recipients.isEmpty(); }
    // Back to nothing composed (after the job was submitted).
    void clear() { *this = JobDraft(); }
};
