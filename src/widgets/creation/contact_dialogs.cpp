/*
 * Asks for the details of one contact and for the consent to an import, each in an overlay dialog
 * awaited as a coroutine. Both dialogs lay out their widgets on the overlay's card with the same
 * small helpers, so headings and buttons look alike. The edit dialog works on its own copy of the
 * contact and writes to it only when an entry passes the checks, just before it accepts. The
 * import dialog shows a plan made beforehand and changes nothing. Storing a contact or carrying
 * out the import is left to the caller, who gets only the answer.
 */
#include "widgets/creation/contact_dialogs.h"

#include "rules/recipient_rules.h"
#include "ui/async.h"
#include "widgets/kit/labelled_field.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLineEdit* textField(const QString& name, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    return field;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    label->setFont(bold);
    return label;
}

QPushButton* button(const QString& name, const QString& text, bool primary, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    // Qt makes a push button in a dialog auto-default, so Return in a text field would click it as
    // well. The edit dialog already saves on Return, and would then save twice or cancel.
    made->setAutoDefault(false);
    if (primary)
        made->setProperty("role", QStringLiteral("primary"));
    return made;
}
} // namespace

// Edits a copy of the contact, so the caller's object stays as it is. An id of 0 marks a contact
// not stored yet and changes the title only; the fields are filled from the contact either way.
ContactEditDialog::ContactEditDialog(QWidget* parent, const Contact& contact)
    : OverlayDialog(parent, false, 0.5), _contact(contact)
{
    setObjectName(QStringLiteral("contactEditDialog"));
    const QString title = contact.id == 0 ? QStringLiteral("Neuer Kontakt") : QStringLiteral("Kontakt bearbeiten");
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);
    layout->addWidget(heading(title, card()));
    _name = textField(QStringLiteral("contactName"), contact.name, card());
    _name->setPlaceholderText(QStringLiteral("Nachname, Vorname"));
    _nameRow = new LabelledField(QStringLiteral("Name"), _name, card());
    layout->addWidget(_nameRow);
    _company = textField(QStringLiteral("contactCompany"), contact.company, card());
    layout->addWidget(new LabelledField(QStringLiteral("Firma"), _company, card()));
    _number = textField(QStringLiteral("contactNumber"), contact.faxNumber, card());
    _numberRow = new LabelledField(QStringLiteral("Faxnummer"), _number, card());
    layout->addWidget(_numberRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* save = button(QStringLiteral("saveButton"), QStringLiteral("Speichern"), true, card());
    QPushButton* cancel = button(QStringLiteral("cancelButton"), QStringLiteral("Abbrechen"), false, card());
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &ContactEditDialog::_save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* field : {_name, _company, _number})
        connect(field, &QLineEdit::returnPressed, this, &ContactEditDialog::_save);
    setTabOrder(_name, _company);
    setTabOrder(_company, _number);
    setTabOrder(_number, save);
    setTabOrder(save, cancel);
    _name->setFocus(Qt::OtherFocusReason);
}

// Checks the whole entry before anything is taken over. The errors of both rows are set ahead of
// the first return, so a bad number and a missing name show at the same time; the focus then goes
// to the number first.
void ContactEditDialog::_save()
{
    const QString name = _name->text().trimmed();
    const QString company = _company->text().trimmed();
    // The normalized form is both what the rule judges and what is stored, so the two cannot
    // differ.
    const QString number = RecipientRules::normalizedNumber(_number->text());
    const std::optional<QString> refusal = RecipientRules::numberRefusal(number);
    // Set on every attempt, also without a refusal, so that the reason from an earlier attempt is
    // replaced.
    _numberRow->setError(refusal.value_or(QString()));
    _nameRow->setError(name.isEmpty() && company.isEmpty()
                           ? QStringLiteral("Bitte geben Sie einen Namen oder eine Firma an.")
                           : QString());
    if (refusal)
    {
        _number->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (name.isEmpty() && company.isEmpty())
    {
        _name->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Reached only with an accepted number and a name or company. The other members, such as the
    // id, keep their values, by which the caller can tell a new contact from an edited one.
    _contact.name = name;
    _contact.company = company;
    _contact.faxNumber = number;
    accept();
}

QCoro::Task<std::optional<Contact>> ContactEditDialog::edit(QWidget* context, Contact contact)
{
    // The dialog is a child of the context and may be destroyed with it during the wait. The
    // QPointer is then null, and that counts as cancelled.
    QPointer<ContactEditDialog> dialog = new ContactEditDialog(context, contact);
    const int result = co_await awaitDialog(dialog);
    if (result != QDialog::Accepted || !dialog)
        co_return std::nullopt;
    co_return dialog->contact();
}

// Shows the plan as it is given: the count comes from toImport, the list from skipped. With 3
// contacts to import and none skipped there is just the summary line and no list.
ContactImportDialog::ContactImportDialog(QWidget* parent, const QString& fileName, const ContactImport& plan)
    : OverlayDialog(parent, false, 0.6)
{
    setObjectName(QStringLiteral("contactImportDialog"));
    setWindowTitle(QStringLiteral("Kontakte importieren"));
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);
    layout->addWidget(heading(QStringLiteral("Kontakte importieren"), card()));
    QLabel* file = plainLabel(fileName, card());
    file->setObjectName(QStringLiteral("importFile"));
    file->setWordWrap(true);
    layout->addWidget(file);
    const qsizetype count = plan.toImport.size();
    QLabel* summary = plainLabel(count == 1 ? QStringLiteral("1 Kontakt wird importiert.")
                                            : QString::number(count) % u" Kontakte werden importiert.",
                                 card());
    summary->setObjectName(QStringLiteral("importSummary"));
    layout->addWidget(summary);
    if (!plan.skipped.isEmpty())
    {
        QLabel* skippedHeading = plainLabel(QString::number(plan.skipped.size()) % u" übersprungen:", card());
        skippedHeading->setObjectName(QStringLiteral("importSkippedHeading"));
        layout->addWidget(skippedHeading);
        auto* list = new QListWidget(card());
        list->setObjectName(QStringLiteral("importSkipped"));
        list->setAccessibleName(QStringLiteral("Übersprungene Einträge"));
        list->setSelectionMode(QAbstractItemView::NoSelection);
        // Lets Qt measure one row instead of each, which matters when a large file has many
        // skipped entries.
        list->setUniformItemSizes(true);
        for (const ContactImport::Skipped& entry : plan.skipped)
            list->addItem(entry.entry % u": " % entry.reason);
        layout->addWidget(list, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Without anything to import there is no way to accept, so confirm() can only answer false and
    // the remaining button reads as closing, not cancelling.
    if (count > 0)
    {
        QPushButton* take = button(QStringLiteral("importButton"), QStringLiteral("Importieren"), true, card());
        connect(take, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(take);
        take->setFocus(Qt::OtherFocusReason);
    }
    QPushButton* cancel = button(QStringLiteral("cancelButton"),
                                 count > 0 ? QStringLiteral("Abbrechen") : QStringLiteral("Schließen"), false, card());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// File name and plan come by value: a coroutine keeps its parameters in its frame, while
// references could dangle once it is suspended.
QCoro::Task<bool> ContactImportDialog::confirm(QWidget* context, QString fileName, ContactImport plan)
{
    QPointer<ContactImportDialog> dialog = new ContactImportDialog(context, fileName, plan);
    const int result = co_await awaitDialog(dialog);
    co_return result == QDialog::Accepted&& dialog;
}
