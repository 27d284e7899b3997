#pragma once

#include "contacts/contact.h"
#include "ui/app_context.h"
#include "utils/async_task.h"
#include "vezOre/models/address.h"
#include "vezOre/models/fax_job_recipient.h"
#include "widgets/kit/overlay_dialog.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class AddressCardDelegate;
class AddressFilterModel;
class AddressListModel;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QTabBar;

// Lets the user pick several recipients at once from two sources: "Faxdienst", the account's online
// address book (the whole book with one request per opening), and "Eigene Kontakte", the user's own
// contacts (ContactStore), which the dialog also lets the user add ("Neuer Kontakt"), edit, delete,
// import from a vCard or CSV file and export. One filter narrows the cards of the shown source by name or
// number; ticked cards of both are returned in the order they were ticked ("n Übernehmen"), also those
// the filter hides. Numbers the job already has (however they are written) and addresses without a
// number are shown disabled.
class AddressBookDialog : public OverlayDialog
{
    Q_OBJECT

public:
    // Roles of the address list: the card's key "address_" followed by the fax number, the number, and
    // the card's second line (the number, or "keine Faxnummer" for an address without one).
    enum Role
    {
        keyRole = Qt::UserRole + 1,
        numberRole,
        numberTextRole,
    };

    AddressBookDialog(QWidget* parent, AppContext app, QString accountKey, const QList<FaxJobRecipient>& recipients);
    ~AddressBookDialog() override;

    // Opens the dialog and completes with the picked addresses ("Übernehmen"), or without a result.
    static QCoro::Task<std::optional<QList<Address>>> showAsync(QWidget* context, AppContext app, QString accountKey,
                                                                QList<FaxJobRecipient> recipients);

    // The picked addresses, in the order they were ticked.
    QList<Address> pickedAddresses() const;
    // The shown cards (a model of the filtered addresses).
    QListView* addressList() const { return _list; }
    // Ticks the card, or unticks it when it is ticked already; disabled cards stay as they are.
    void toggle(const QModelIndex& shownIndex);

    // The sources, in the order of their tabs.
    enum class Source
    {
        service,
        own,
    };
    Source source() const;
    void showSource(Source source);
    // The own contacts as last read from the store.
    const QList<Contact>& ownContacts() const { return _ownContacts; }

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _loadOwn();
    QCoro::Task<void> _newContact();
    QCoro::Task<void> _editContact();
    // Opens the editor on the contact (a new one when its id is 0) and stores what is saved.
    QCoro::Task<void> _editAndSave(Contact contact);
    QCoro::Task<void> _removeContact();
    QCoro::Task<void> _importContacts();
    QCoro::Task<void> _exportContacts();
    // The own contact of the list's current card; absent on the service's source or without one.
    std::optional<Contact> _currentContact() const;
    void _showOwn(QList<Contact> contacts);
    void _showOwnFailure(const QString& text);
    void _updateOwnButtons();
    void _forgetPicks(AddressListModel* model);
    void _showAddresses(QList<Address> addresses);
    void _showFailure(const QString& failureText);
    void _filter(const QString& text);
    void _updateButton();

    AppContext _app;
    QString _accountKey;
    QList<FaxJobRecipient> _recipients;
    QString _contactsPath;
    AddressListModel* _model = nullptr;
    AddressListModel* _ownModel = nullptr;
    QList<Contact> _ownContacts;
    // The ticked cards of both sources, in the order they were ticked.
    QList<std::pair<AddressListModel*, int>> _pickOrder;
    QTabBar* _sources = nullptr;
    QWidget* _ownActions = nullptr;
    QPushButton* _editButton = nullptr;
    QPushButton* _removeButton = nullptr;
    // The page of the request area the service's source shows: progress, failure or the book.
    int _serviceState = 0;
    AddressFilterModel* _shown = nullptr;
    QStackedWidget* _area = nullptr;
    QStackedWidget* _listPages = nullptr;
    QLineEdit* _filterField = nullptr;
    QListView* _list = nullptr;
    QLabel* _notice = nullptr;
    QLabel* _failureDetails = nullptr;
    QPushButton* _takeOver = nullptr;
};
