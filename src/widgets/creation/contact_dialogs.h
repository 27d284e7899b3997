#pragma once

#include "contacts/contact.h"
#include "contacts/contact_import.h"
#include "widgets/kit/overlay_dialog.h"

#include <QCoroTask>

#include <optional>

class LabelledField;
class QLineEdit;

// "Neuer Kontakt" and its editing: name ("Nachname, Vorname"), company and fax number; "Speichern" takes
// the number as the number rule does and refuses one it does not accept, with its reason under the field,
// or a contact with neither name nor company.
class ContactEditDialog : public OverlayDialog
{
    Q_OBJECT

public:
    ContactEditDialog(QWidget* parent, const Contact& contact);

    // The contact as edited (its number normalized); what was passed in when nothing was saved.
    const Contact& contact() const { return _contact; }

    // Opens the dialog; the edited contact, or nothing when it was cancelled.
    static QCoro::Task<std::optional<Contact>> edit(QWidget* context, Contact contact);

private:
    void _save();

    Contact _contact;
    QLineEdit* _name = nullptr;
    QLineEdit* _company = nullptr;
    QLineEdit* _number = nullptr;
    LabelledField* _nameRow = nullptr;
    LabelledField* _numberRow = nullptr;
};

// The preview of an import: how many contacts come in, then every entry that is skipped with its reason,
// and "Importieren" / "Abbrechen". With nothing to import only "Schließen" is offered.
class ContactImportDialog : public OverlayDialog
{
    Q_OBJECT

public:
    ContactImportDialog(QWidget* parent, const QString& fileName, const ContactImport& plan);

    // Opens the preview; true when the user chose "Importieren".
    static QCoro::Task<bool> confirm(QWidget* context, QString fileName, ContactImport plan);
};
