#pragma once

#include "app/app_context.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;

// The lower left area of the job creation tab: the heading "Empfänger (n)" with its menu (address book,
// remove all, clipboard import), the entry field with type-ahead from the account's address book, and
// the box of chosen recipients. It owns the recipient list the submission sends.
class RecipientsForm : public QWidget
{
    Q_OBJECT

public:
    // `accountKey` names the key of the tab's selected account; it is asked at each lookup and each
    // opening of the address book.
    RecipientsForm(AppContext app, std::function<QString()> accountKey, QWidget* parent = nullptr);
    ~RecipientsForm() override;

    const QList<FaxJobRecipient>& recipients() const { return _recipients; }
    // Appends one recipient, empties the entry field and scrolls the box to its end.
    void addRecipient(const FaxJobRecipient& recipient);

    // Validates the form as a submission does: the entry field counts as valid whatever it holds, the
    // recipient box needs at least one recipient. Shows the texts of fields that fail; true when valid.
    bool validateForSubmission();

    // The entry field "Empfängernummer suchen/hinzufügen" (the job data form moves the focus here).
    QLineEdit* entryField() const { return _entry; }

Q_SIGNALS:
    // The recipient list changed (added, removed, cleared, imported, taken over from the address book).
    void recipientsChanged();

private:
    AppContext _app;
    std::function<QString()> _accountKey;
    QList<FaxJobRecipient> _recipients;
    QLineEdit* _entry = nullptr;
};
