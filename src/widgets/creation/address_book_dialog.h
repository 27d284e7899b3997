#pragma once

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

// Lets the user pick several recipients at once from the account's online address book. The whole
// book comes with one request per opening; a filter narrows the cards by name or number, ticked cards
// are returned in the order they were ticked ("n Übernehmen"), also those the filter hides. Numbers
// the job already has (however they are written) and addresses without a number are shown disabled.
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

private:
    QCoro::Task<void> _load();
    void _showAddresses(QList<Address> addresses);
    void _showFailure(const QString& failureText);
    void _filter(const QString& text);
    void _updateButton();

    AppContext _app;
    QString _accountKey;
    QList<FaxJobRecipient> _recipients;
    AddressListModel* _model = nullptr;
    AddressFilterModel* _shown = nullptr;
    QStackedWidget* _area = nullptr;
    QStackedWidget* _listPages = nullptr;
    QLineEdit* _filterField = nullptr;
    QListView* _list = nullptr;
    QLabel* _notice = nullptr;
    QLabel* _failureDetails = nullptr;
    QPushButton* _takeOver = nullptr;
};
