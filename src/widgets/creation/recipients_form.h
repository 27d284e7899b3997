#pragma once

#include "contacts/contact.h"
#include "forms/clipboard_import.h"
#include "forms/recipient_lookup.h"
#include "ui/app_context.h"
#include "vezOre/models/address.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class LabelledField;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPropertyAnimation;
class QStackedWidget;
class QToolButton;
class RecipientListModel;
class RecipientSuggestionBox;

// The lower left area of the job creation tab: the heading "Empfänger (n)" with its menu (address book,
// remove all, clipboard import), the entry field with type-ahead from the account's address book, and
// the box of chosen recipients. It owns the recipient list the submission sends.
class RecipientsForm : public QWidget
{
    Q_OBJECT

public:
    // How many lines of clipboard text are taken between two turns of the event loop.
    static constexpr qsizetype importLinesPerTurn = 2000;
    static constexpr int scrollDurationMs = 250;

    // `accountKey` names the key of the tab's selected account; it is asked at each lookup and each
    // opening of the address book.
    RecipientsForm(AppContext app, std::function<QString()> accountKey, QWidget* parent = nullptr);
    ~RecipientsForm() override;

    const QList<FaxJobRecipient>& recipients() const;
    // Appends one recipient, empties the entry field and scrolls the box to its end.
    void addRecipient(const FaxJobRecipient& recipient);
    // Replaces the whole list (a job composed earlier, taken up again).
    void setRecipients(QList<FaxJobRecipient> recipients);

    // Validates the form as a submission does. Text left in the entry field is taken as Return takes it:
    // a valid number not yet listed is added, a listed one is dropped from the field, anything else stops
    // the submission with the field's validation text and the focus in the field. Then the recipient box
    // needs at least one recipient. Shows the texts of fields that fail; true when valid.
    bool validateForSubmission();

    // The entry field "Empfängernummer suchen/hinzufügen" (the job data form moves the focus here).
    QLineEdit* entryField() const { return _entry; }
    // The validation text under the entry field; empty when there is none.
    QString entryError() const;
    // The list of recipient cards and the box of suggestions under the entry field (null until the first
    // lookup), for the tab's tests and pictures.
    QListView* recipientList() const { return _list; }
    QWidget* suggestionBox() const;

    // The menu entries, as the menu button offers them.
    void openAddressBook();
    void importFromClipboard();
    // With more than one recipient it asks first ("Alle {n} Empfänger entfernen?", "Abbrechen" preselected).
    void clearAll();

Q_SIGNALS:
    // The recipient list changed (added, removed, cleared, imported, taken over from the address book).
    void recipientsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<void> _readOwnContacts();
    void _append(QList<FaxJobRecipient> recipients);
    void _removeAt(int row);
    void _clear();
    QCoro::Task<void> _confirmClearAll();
    void _submitEntry();
    void _setEntryError(const QString& text);
    void _choose(const Address& address);
    void _showLookupState(const RecipientLookup::State& state);
    void _placeSuggestions();
    void _refresh();
    void _requestScrollToEnd();
    void _scrollToEnd();
    QCoro::Task<void> _openAddressBook();
    QCoro::Task<void> _importFromClipboard();
    QCoro::Task<void> _showImportMessage(QString message);

    AppContext _app;
    std::function<QString()> _accountKey;
    RecipientListModel* _model = nullptr;
    RecipientLookup* _lookup = nullptr;
    // The own contacts the type-ahead offers first (empty until read).
    std::shared_ptr<QList<Contact>> _ownContacts = std::make_shared<QList<Contact>>();
    QLabel* _count = nullptr;
    QToolButton* _menuButton = nullptr;
    QAction* _clearAction = nullptr;
    QAction* _importAction = nullptr;
    QLineEdit* _entry = nullptr;
    LabelledField* _entryField = nullptr;
    QStackedWidget* _boxPages = nullptr;
    QListView* _list = nullptr;
    QPointer<RecipientSuggestionBox> _suggestions;
    QPointer<QPropertyAnimation> _scrollAnimation;
    // A running clipboard import, told about numbers that reach the list meanwhile.
    ClipboardImport::Pass* _importPass = nullptr;
    // The message of an import that ended while the form was hidden.
    std::optional<QString> _pendingImportMessage;
    bool _scrollPending = false;
    bool _scrollScheduled = false;
};
