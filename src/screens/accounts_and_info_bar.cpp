/*
 * Builds an app bar whose two buttons each start a dialog as a detached task, since a click
 * handler cannot await it.
 */
#include "screens/accounts_and_info_bar.h"

#include "ui/async.h"
#include "widgets/accounts/config_dialog.h"
#include "widgets/kit/app_bar.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/theme.h"
#include "widgets/updates/info_dialog.h"

#include <QToolButton>

AppBar* accountsAndInfoBar(const AppContext& app, QWidget* parent)
{
    auto* bar = new AppBar(parent);
    QToolButton* accounts =
        bar->addButton(Icons::gear(Theme::onColour()), QStringLiteral("Konfiguration"), QStringLiteral("configButton"));
    QToolButton* info =
        bar->addButton(Icons::info(Theme::onColour()), QStringLiteral("Info"), QStringLiteral("infoButton"));
    // The context is captured by value because the click comes long after the reference passed in
    // may have ended; with the bar as receiver, the connection ends with it.
    QObject::connect(accounts, &QToolButton::clicked, bar, [bar, app] { runDetached(showConfigDialog(bar, app)); });
    QObject::connect(info, &QToolButton::clicked, bar,
                     [bar, app] { runDetached(InfoDialog::showAsync(bar->window(), app)); });
    return bar;
}
