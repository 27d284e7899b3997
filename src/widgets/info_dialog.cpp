/*
 * Shows the program's version, website and contact, and leads from there to the update check, the
 * support information and the licence texts. Each of these three buttons starts a coroutine of
 * InfoDialog that opens further dialogs and waits for them. The support dialog leads on to a
 * configuration reset, which after a confirmation closes both the support dialog and the info
 * dialog. Since a dialog can disappear during a wait, the coroutines that go on using one
 * afterwards check it through a QPointer first.
 */
#include "widgets/info_dialog.h"

#include "app/async.h"
#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "utils/build_settings.h"
#include "utils/exception.h"
#include "utils/fax_api_client_factory.h"
#include "utils/support_text.h"
#include "widgets/error_dialog.h"
#include "widgets/loading_dialog.h"
#include "widgets/message_dialog.h"
#include "widgets/theme.h"
#include "widgets/update_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// The object name gives each button a fixed handle that does not depend on its German label.
QPushButton* button(QWidget* parent, const QString& text, const QString& name)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(name);
    return result;
}

// The button has the reject role, so a click ends the dialog with the same result as Escape. The
// caller still has to put the returned box into its layout.
QDialogButtonBox* closeButton(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The components the program contains and the licences they come with.
const char* const licences =
    "<h3>Qt 6</h3><p>Copyright (C) The Qt Company Ltd. Lizenz: GNU Lesser General Public License v3 (LGPL-3.0). "
    "Die Qt-Bibliotheken sind dynamisch eingebunden und können ersetzt werden; Quelltext: qt.io.</p>"
    "<h3>QCoro</h3><p>Copyright (C) Daniel Vrátil. Lizenz: MIT.</p>"
    "<h3>JSON for Modern C++ (nlohmann/json)</h3><p>Copyright (C) Niels Lohmann. Lizenz: MIT.</p>"
    "<h3>libsodium</h3><p>Copyright (C) Frank Denis. Lizenz: ISC.</p>"
    "<h3>MIT License</h3><p>Permission is hereby granted, free of charge, to any person obtaining a copy of this "
    "software and associated documentation files (the \"Software\"), to deal in the Software without restriction, "
    "including without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or "
    "sell copies of the Software, and to permit persons to whom the Software is furnished to do so, subject to the "
    "following conditions: The above copyright notice and this permission notice shall be included in all copies "
    "or substantial portions of the Software. THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, "
    "EXPRESS OR IMPLIED.</p>"
    "<h3>ISC License</h3><p>Permission to use, copy, modify, and/or distribute this software for any purpose with "
    "or without fee is hereby granted, provided that the above copyright notice and this permission notice appear "
    "in all copies. THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES.</p>"
    "<h3>GNU LGPL v3</h3><p>Der vollständige Text: https://www.gnu.org/licenses/lgpl-3.0.html</p>";
} // namespace

// The dialog is attached to the top-level window of the given widget rather than to the widget
// itself; a null parent is allowed and leaves it without an owner.
InfoDialog::InfoDialog(QWidget* parent, AppContext app)
    : QDialog(parent ? parent->window() : nullptr), _app(std::move(app))
{
    setObjectName(QStringLiteral("infoDialog"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":/assets/images/icon-brevimo.png"))
                        .scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* product = new QLabel(QStringLiteral("Tessaro Brevimo"), this);
    Theme::useTitleFont(product);
    auto* version = new QLabel(u"v" % BuildSettings::version(), this);
    version->setObjectName(QStringLiteral("infoVersion"));
    const QString website = BuildSettings::websiteUrl();
    // The address is escaped twice because it stands both in the attribute and in the visible
    // text; a quote or ampersand in it would otherwise break the markup.
    auto* link = new QLabel(u"<a href=\"" % website.toHtmlEscaped() % u"\">" % website.toHtmlEscaped() % u"</a>", this);
    link->setObjectName(QStringLiteral("infoWebsite"));
    // QLabel does not open links by itself unless told to, so the click arrives here and goes
    // through the system actions. The address is captured by value because the local variable ends
    // with the constructor.
    connect(link, &QLabel::linkActivated, this, [this, website] { _app.systemActions.openUrl(QUrl(website)); });
    auto* names = new QVBoxLayout;
    names->addWidget(product);
    names->addWidget(version);
    names->addWidget(link);
    QPushButton* check = button(this, QStringLiteral("Auf Updates prüfen"), QStringLiteral("infoCheckUpdates"));
    connect(check, &QPushButton::clicked, this, [this] { runDetached(_checkForUpdates()); });
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(names, 1);
    top->addWidget(check, 0, Qt::AlignTop);

    auto* contact = new QLabel(BuildSettings::contact(), this);
    contact->setObjectName(QStringLiteral("infoContact"));
    contact->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* support = button(this, QStringLiteral("Support-Informationen"), QStringLiteral("infoSupport"));
    support->setFlat(true);
    connect(support, &QPushButton::clicked, this, [this] { runDetached(_showSupport()); });
    QPushButton* licencesButton = button(this, QStringLiteral("Open-Source Lizenzen"), QStringLiteral("infoLicences"));
    licencesButton->setFlat(true);
    connect(licencesButton, &QPushButton::clicked, this, [this] { runDetached(_showLicences()); });
    auto* side = new QVBoxLayout;
    side->addStretch(1);
    side->addWidget(support);
    side->addWidget(licencesButton);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(contact, 1);
    bottom->addLayout(side);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(80);
    layout->addLayout(bottom);
    layout->addWidget(closeButton(this));
}

QCoro::Task<void> InfoDialog::showAsync(QWidget* parent, AppContext app)
{
    co_await awaitDialog(new InfoDialog(parent, std::move(app)));
}

namespace {
// The service's verdict on the installed version. A service address that is not accepted fails the task
// like a failed request.
QCoro::Task<VersionData> requestVersionCheck(const VezOreClientFactory& clients, QString version)
{
    // Kept in the coroutine's frame, so the client lives until the awaited request has ended. The
    // factory is used only in this line, before the first wait.
    const Client client = clients.get();
    co_return co_await client.checkVersion(std::move(version));
}
} // namespace

// Runs the version check behind a loading message and then shows one of three results: the
// failure, the news that there is no update, or the update dialog.
QCoro::Task<void> InfoDialog::_checkForUpdates()
{
    QPointer<InfoDialog> self(this);
    // Copied before the first wait, so the later call does not have to read it from the dialog.
    const SystemActions system = _app.systemActions;
    LoadingDialogGuard loading = showLoadingDialog(this, QStringLiteral("Prüfe auf Updates..."));
    // The failure comes back as a value instead of an exception, so the error dialog can be
    // awaited in the normal flow below.
    const Outcome<VersionData> data = co_await captured(requestVersionCheck(*_app.clients, BuildSettings::version()));
    // Closed before any result is shown, so the waiting message does not stay open beside the next
    // dialog.
    loading.close();
    // The info dialog may have been destroyed during the request, and each branch below uses it as
    // parent.
    if (!self)
        co_return;
    if (!data)
    {
        co_await showErrorDialog(this, QStringLiteral("Die Prüfung auf Updates ist fehlgeschlagen."),
                                 data.failureText());
        co_return;
    }
    if (data->isCurrent())
    {
        co_await showMessageDialog(this, QStringLiteral("Kein Update verfügbar."));
        co_return;
    }
    co_await UpdateDialog::showAsync(this, *data, system);
}

// Collects the system facts on the first call and keeps them, so opening the support text again in
// the same info dialog shows the same values without collecting anew. Without a systemInfo object,
// empty facts are stored and returned. The reference points into this dialog and must not outlive
// it.
const SystemInfo::Facts& InfoDialog::_facts()
{
    if (!_systemFacts)
        _systemFacts = _app.systemInfo ? _app.systemInfo->collect() : SystemInfo::Facts{};
    return *_systemFacts;
}

// Builds the support text from version, revision, system facts, service address and input file,
// and shows it read-only with a button for resetting the configuration.
QCoro::Task<void> InfoDialog::_showSupport()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("supportDialog"));
    dialog->setWindowTitle(QStringLiteral("Support-Informationen"));
    QString endpoint;
    try
    {
        endpoint = VezOreClientFactory::apiBaseAddress();
    }
    catch (const Exception& refused)
    {
        // A refused service address must not keep the support text from opening, so the reason for
        // the refusal takes the place of the address.
        endpoint = refused.message();
    }
    auto* text = new QPlainTextEdit(supportText(BuildSettings::version(), BuildSettings::revision(), _facts(), endpoint,
                                                _app.inputFile ? _app.inputFile->inputFile() : std::nullopt),
                                    dialog);
    text->setObjectName(QStringLiteral("supportText"));
    text->setReadOnly(true);
    QPushButton* reset = button(dialog, QStringLiteral("Konfiguration zurücksetzen"), QStringLiteral("supportReset"));
    reset->setFlat(true);
    // The support dialog is handed on so that a confirmed reset can close it too.
    connect(reset, &QPushButton::clicked, this, [this, dialog] { runDetached(_confirmReset(dialog)); });
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(reset, 0, Qt::AlignRight);
    layout->addWidget(closeButton(dialog));
    dialog->resize(520, 300);
    co_await awaitDialog(dialog);
}

// Asks before resetting the configuration, then starts the reset and closes the support dialog
// followed by the info dialog.
QCoro::Task<void> InfoDialog::_confirmReset(QDialog* support)
{
    QPointer<InfoDialog> self(this);
    // The support dialog is tracked separately from the info dialog, as either may be gone once
    // the question has been answered.
    QPointer<QDialog> supportDialog(support);
    // Only "Ja" confirms; "Nein", Escape or a click beside the question count as no.
    const bool confirmed = co_await showConfirmationDialog(
        support, QStringLiteral("Möchten Sie die Konfiguration wirklich zurück setzen?"), QStringLiteral("Nein"),
        QStringLiteral("Ja"));
    // The check on self has to come before _app is used, because _app is a member of the info
    // dialog.
    if (!confirmed || !self)
        co_return;
    // The home screen follows the emptied configuration by itself; the reset is not awaited here.
    runDetached(_app.config->reset());
    // A support dialog that has already gone is skipped; the info dialog is closed in either case.
    if (supportDialog)
        supportDialog->reject();
    reject();
}

QCoro::Task<void> InfoDialog::_showLicences()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("licencesDialog"));
    dialog->setWindowTitle(QStringLiteral("Open-Source Lizenzen"));
    auto* text = new QTextBrowser(dialog);
    // The licence text is a narrow string with umlauts in it, so it is decoded as UTF-8 explicitly
    // before it is shown as HTML.
    text->setHtml(QString::fromUtf8(licences));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(closeButton(dialog));
    dialog->resize(560, 460);
    co_await awaitDialog(dialog);
}
