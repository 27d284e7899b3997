/*
 * Builds a screen with the shared app bar on top and, centred in the rest, a request for a key
 * with a help button and a button that opens the account dialog. Everything is set up in the
 * constructor; afterwards only the two click handlers run, and they use the screen's own copy of
 * the context.
 */
#include "screens/missing_config_screen.h"

#include "providers/config.h"
#include "screens/accounts_and_info_bar.h"
#include "ui/async.h"
#include "utils/build_settings.h"
#include "widgets/accounts/api_account_dialog.h"
#include "widgets/kit/app_bar.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

MissingConfigScreen::MissingConfigScreen(AppContext app, QWidget* parent) : QWidget(parent), _app(std::move(app))
{
    setObjectName(QStringLiteral("missingConfigScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(accountsAndInfoBar(_app, this));

    // The stretches above and below the content keep it in the vertical middle.
    auto* centre = new QWidget(this);
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(80, 80, 80, 80);
    centreLayout->setSpacing(16);
    centreLayout->addStretch();

    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    line->addStretch();
    auto* text = plainLabel(
        QStringLiteral("Bitte hinterlegen Sie zur Verwendung des Brevimos einen gültigen Autorisierungs-Schlüssel."),
        centre);
    text->setObjectName(QStringLiteral("missingConfigText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // With a stretch factor of 1 against the 0 of the spacers at both ends, the label gets the
    // spare width and wraps only where the window is too narrow.
    line->addWidget(text, 1);
    auto* help = new QToolButton(centre);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setIcon(Icons::help(Theme::brandColor()));
    help->setIconSize(QSize(32, 32));
    help->setAutoRaise(true);
    help->setToolTip(QStringLiteral("Hilfe"));
    // The button shows only an icon, so a screen reader needs this name.
    help->setAccessibleName(QStringLiteral("Hilfe"));
    help->setCursor(Qt::PointingHandCursor);
    connect(help, &QToolButton::clicked, this, [this] { _app.systemActions.openUrl(QUrl(BuildSettings::helpUrl())); });
    line->addWidget(help);
    line->addStretch();
    centreLayout->addLayout(line);

    auto* button = new QPushButton(Icons::gear(Theme::onColour()),
                                   QStringLiteral("Jetzt Autorisierungs-Schlüssel hinterlegen"), centre);
    button->setObjectName(QStringLiteral("setKeyButton"));
    button->setProperty("role", QStringLiteral("primary"));
    button->setIconSize(QSize(18, 18));
    connect(button, &QPushButton::clicked, this, [this] {
        // The accounts are read at the click, not when the screen is built, so one added since is
        // found. The first account is edited; with an empty list the dialog gets nullptr instead.
        const QList<ApiAccountPtr>& accounts = _app.config->apiAccounts();
        runDetached(ApiAccountDialog::showAsync(this, _app, accounts.isEmpty() ? nullptr : accounts.first(), true));
    });
    centreLayout->addWidget(button, 0, Qt::AlignHCenter);
    centreLayout->addStretch();
    layout->addWidget(centre, 1);
}
