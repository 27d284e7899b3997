/*
 * Keeps the chosen recipients and their entry field; a submission needs at least one recipient.
 */
#include "widgets/recipients_form.h"

#include <QLineEdit>
#include <QVBoxLayout>

RecipientsForm::RecipientsForm(AppContext app, std::function<QString()> accountKey, QWidget* parent)
    : QWidget(parent), _app(std::move(app)), _accountKey(std::move(accountKey)), _entry(new QLineEdit(this))
{
    setObjectName(QStringLiteral("recipientsForm"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_entry);
}

RecipientsForm::~RecipientsForm() = default;

bool RecipientsForm::validateForSubmission()
{
    return !_recipients.isEmpty();
}

void RecipientsForm::addRecipient(const FaxJobRecipient& recipient)
{
    _recipients.append(recipient);
    _entry->clear();
    // Sent last, so a slot that reads recipients() finds the new entry and an empty field.
    Q_EMIT recipientsChanged();
}
