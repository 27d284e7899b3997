/*
 * Shows the configured accounts as a scrolling list of cards, each with a button to remove it, and
 * a button to add another. The dialog holds no list of its own: _refresh rebuilds the cards from
 * the configuration whenever that reports a change. Adding and removing therefore only start the
 * work and leave the cards alone. Both run as detached coroutines, because a click handler cannot
 * await them.
 */
#include "widgets/accounts/config_dialog.h"

#include "providers/config.h"
#include "ui/async.h"
#include "utils/key_mask.h"
#include "utils/log.h"
#include "widgets/accounts/api_account_dialog.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/message_dialog.h"
#include "widgets/kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

ConfigDialog::ConfigDialog(QWidget* parent, AppContext app) : OverlayDialog(parent, true, 0.9), _app(std::move(app))
{
    setObjectName(QStringLiteral("configDialog"));
    setWindowTitle(QStringLiteral("Brevimo-Konten"));
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* title = plainLabel(QStringLiteral("Brevimo-Konten"), card());
    title->setObjectName(QStringLiteral("configTitle"));
    Theme::useTitleFont(title);
    header->addWidget(title);
    header->addSpacing(24);
    auto* add = new QPushButton(QStringLiteral("Konto hinzufügen"), card());
    add->setObjectName(QStringLiteral("addAccountButton"));
    add->setProperty("role", QStringLiteral("primary"));
    // Keeps Enter from opening the dialog for a new account.
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this,
            [this] { runDetached(ApiAccountDialog::showAsync(this, _app, nullptr, false)); });
    header->addWidget(add);
    header->addStretch();
    layout->addLayout(header);
    layout->addSpacing(12);

    auto* box = new QFrame(card());
    box->setObjectName(QStringLiteral("accountsBox"));
    box->setFixedHeight(240);
    // The sheet is built from the object name, so the name has to be set before this line.
    box->setStyleSheet(Theme::boxSheet(box->objectName()));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("accountsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    // Its layout must exist by then, because QScrollArea does not show a widget whose layout is
    // added later.
    auto* listWidget = new QWidget;
    _list = new QVBoxLayout(listWidget);
    _list->setContentsMargins(0, 0, 4, 0);
    _list->setSpacing(6);
    scroll->setWidget(listWidget);
    boxLayout->addWidget(scroll);
    layout->addWidget(box);

    layout->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("Schließen"), card());
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(_app.config, &Config::changed, this, &ConfigDialog::_refresh);
    // The signal reports later changes only, so the first list is built by hand.
    _refresh();
}

void ConfigDialog::_refresh()
{
    Log::d(QStringLiteral("building account list"));
    // takeAt passes the ownership of the item to this loop and returns null once the layout is
    // empty. The stretch at the end is an item without a widget, so it is deleted but has no
    // widget to release. deleteLater puts off the end of a card until control is back in the event
    // loop, in case one of its events is still being handled.
    while (QLayoutItem* item = _list->takeAt(0))
    {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const ApiAccountPtr& account : _app.config->apiAccounts())
        _list->addWidget(_buildAccountCard(account));
    // Takes up the free height below, so that a few cards stay together at the top.
    _list->addStretch();
}

QWidget* ConfigDialog::_buildAccountCard(const ApiAccountPtr& account)
{
    // Has no parent yet; it gets one when _refresh adds it to the list.
    auto* entry = new QFrame;
    entry->setObjectName(QStringLiteral("accountCard"));
    entry->setStyleSheet(Theme::cardSheet(entry->objectName()));
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(14, 8, 6, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = plainLabel(account->name(), entry);
    name->setObjectName(QStringLiteral("accountName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    auto* key = plainLabel(QString(), entry);
    key->setObjectName(QStringLiteral("accountKey"));
    // An empty key counts as missing only without a key error. With an error, the next branch says
    // that the key cannot be read and puts the reason in the tooltip.
    if (account->apiKey().isEmpty() && !account->keyError())
    {
        key->setText(QStringLiteral("Kein Schlüssel angegeben"));
        key->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::errorColor().name()));
    }
    else if (account->keyError())
    {
        key->setText(QStringLiteral("Schlüssel nicht lesbar"));
        key->setToolTip(plainToolTip(*account->keyError()));
        key->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::errorColor().name()));
    }
    else
    {
        key->setText(maskApiKey(account->apiKey()));
        key->setStyleSheet(Theme::sheet(QStringLiteral("color: {secondaryText};")));
    }
    texts->addWidget(key);
    row->addLayout(texts, 1);
    auto* remove = new QToolButton(entry);
    remove->setObjectName(QStringLiteral("removeAccountButton"));
    remove->setIcon(Icons::remove(Theme::secondaryText()));
    remove->setIconSize(QSize(22, 22));
    remove->setToolTip(QStringLiteral("Konto entfernen"));
    // The button shows only an icon, so screen readers need this name.
    remove->setAccessibleName(QStringLiteral("Konto entfernen"));
    remove->setAutoRaise(true);
    // Captures a copy of the pointer: the reference belongs to the loop in _refresh, which is over
    // long before a click.
    connect(remove, &QToolButton::clicked, this, [this, account] { runDetached(_showRemoveApiAccount(account)); });
    row->addWidget(remove, 0, Qt::AlignVCenter);
    return entry;
}

// Takes the account by value, so the coroutine keeps it while the question is open, even if a
// refresh deletes the card and its click handler meanwhile.
QCoro::Task<void> ConfigDialog::_showRemoveApiAccount(ApiAccountPtr account)
{
    Config* config = _app.config;
    const bool confirmed = co_await showConfirmationDialog(
        this, QStringLiteral("Möchten Sie das Brevimo-Konto \"%1\" wirklich entfernen?").arg(account->name()),
        QStringLiteral("Abbrechen"), QStringLiteral("Bestätigen"));
    // The removal is started but not awaited, and a failure is shown over this dialog.
    if (confirmed)
        runShowingFailure(this, config->removeApiAccount(account), storeChangeFailedMessage);
}

// Returns no result, since changes are stored while the dialog is open.
QCoro::Task<void> showConfigDialog(QWidget* context, AppContext app)
{
    co_await awaitDialog(new ConfigDialog(context, std::move(app)));
}
