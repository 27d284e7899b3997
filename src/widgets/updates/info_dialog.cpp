/*
 * Shows the program's version, website and contact and leads on to the update check, the support
 * text with the configuration reset, and the open-source notices. Each of these runs as a
 * coroutine that a button starts through runDetached. Where a coroutine uses this dialog again
 * after its first wait, it holds a QPointer and stops if the dialog is gone. The system facts are
 * collected on first need and kept, and a confirmed reset closes the support dialog and then this
 * one.
 */
#include "widgets/updates/info_dialog.h"

#include "providers/config.h"
#include "providers/input_file_provider.h"
#include "ui/async.h"
#include "updates/support_text.h"
#include "utils/build_settings.h"
#include "utils/exception.h"
#include "vezOre/client_factory.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/icons.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/loading_dialog.h"
#include "widgets/kit/message_dialog.h"
#include "widgets/kit/theme.h"
#include "widgets/updates/update_dialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPushButton* button(QWidget* parent, const QString& text, const QString& name)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(name);
    return result;
}

// The reject role makes the box emit rejected on a click, which ends in the dialog's reject(), the
// same way out that Escape takes.
QDialogButtonBox* closeButton(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The components the program contains, each with the notice it comes with (full texts as resources).
struct Component
{
    QString name;
    QStringList notices;
};

QList<Component> components()
{
    const QString folder = QStringLiteral(":/assets/licenses/");
    // qVersion() names the Qt library loaded at run time, not the one compiled against. The
    // notices are shown in the order given here, so qt.txt comes before the LGPL and GPL texts.
    return {
        {u"Qt " % QString::fromLatin1(qVersion()),
         {folder % u"qt.txt", folder % u"LGPL-3.0.txt", folder % u"GPL-3.0.txt"}},
        {QStringLiteral("QCoro"), {folder % u"qcoro.txt"}},
        {QStringLiteral("nlohmann/json"), {folder % u"nlohmann-json.txt"}},
        {QStringLiteral("libsodium"), {folder % u"libsodium.txt"}},
    };
}

QString withoutTrailingSpace(QString text)
{
    // The emptiness test must come first, as back() may not be called on an empty string; a text
    // of nothing but spaces ends up empty.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

QString noticeText(const Component& component)
{
    QStringList parts;
    for (const QString& path : component.notices)
    {
        QFile file(path);
        // A notice that cannot be opened adds an empty part instead of failing. Trailing line
        // breaks are cut so that the three joined in below always give two blank lines between
        // texts, however a file ends.
        parts << (file.open(QIODevice::ReadOnly) ? withoutTrailingSpace(QString::fromUtf8(file.readAll())) : QString());
    }
    return parts.join(u"\n\n\n");
}
} // namespace

InfoDialog::InfoDialog(QWidget* parent, AppContext app) : OverlayDialog(parent, true), _app(std::move(app))
{
    setObjectName(QStringLiteral("infoDialog"));
    setWindowTitle(QStringLiteral("Info"));

    auto* icon = plainLabel(QString(), this);
    // The picture keeps its proportions inside the square: one of 256 by 128 pixels becomes 72 by
    // 36.
    icon->setPixmap(Icons::programPicture().scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* product = plainLabel(QStringLiteral("Tessaro Brevimo"), this);
    Theme::useTitleFont(product);
    auto* version = plainLabel(u"v" % BuildSettings::version(), this);
    version->setObjectName(QStringLiteral("infoVersion"));
    const QString website = BuildSettings::websiteUrl();
    // The address is escaped in the attribute and in the visible text, so that an ampersand or a
    // quote in it does not break the markup. The click opens the unescaped address captured below.
    auto* link = linkLabel(u"<a href=\"" % website.toHtmlEscaped() % u"\">" % website.toHtmlEscaped() % u"</a>", this);
    link->setObjectName(QStringLiteral("infoWebsite"));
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

    auto* contact = plainLabel(BuildSettings::contact(), this);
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

    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addLayout(top);
    layout->addSpacing(80);
    layout->addLayout(bottom);
    layout->addWidget(closeButton(this));
}

QCoro::Task<void> InfoDialog::showAsync(QWidget* parent, AppContext app)
{
    co_await awaitDialog(new InfoDialog(parent, std::move(app)));
}

QCoro::Task<void> InfoDialog::_checkForUpdates()
{
    QPointer<InfoDialog> self(this);
    const SystemActions system = _app.systemActions;
    LoadingDialogGuard loading = showLoadingDialog(this, QStringLiteral("Prüfe auf Updates..."));
    auto check = _app.clients->withClient(
        {}, [](const Client& client) { return client.checkVersion(BuildSettings::version()); });
    // A failed check arrives here as a value with a failure text, so the loading dialog is closed
    // below on success and failure alike.
    const Outcome<VersionData> data = co_await captured(std::move(check));
    loading.close();
    // The info dialog may have gone during the request; it would be the parent of each dialog that
    // follows.
    if (!self)
        co_return;
    // This test must stay ahead of the others, which read the version data that a failed check
    // does not have.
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

const SystemInfo::Facts& InfoDialog::_facts()
{
    // Later calls reuse the first result, including the empty facts used when there is no
    // systemInfo. The returned reference points into the member and lives no longer than this
    // dialog.
    if (!_systemFacts)
        _systemFacts = _app.systemInfo ? _app.systemInfo->collect() : SystemInfo::Facts{};
    return *_systemFacts;
}

QCoro::Task<void> InfoDialog::_showSupport()
{
    auto* dialog = new OverlayDialog(this, true);
    dialog->setObjectName(QStringLiteral("supportDialog"));
    dialog->setWindowTitle(QStringLiteral("Support-Informationen"));
    QString endpoint;
    try
    {
        // If the base address is refused, the reason takes its place in the support text, so the
        // dialog still opens and shows what is wrong with the setting.
        endpoint = VezOreClientFactory::apiBaseAddress();
    }
    catch (const Exception& refused)
    {
        endpoint = refused.message();
    }
    // Without an input file provider the text is built with std::nullopt for the file.
    auto* text = new QPlainTextEdit(supportText(BuildSettings::version(), BuildSettings::revision(), _facts(), endpoint,
                                                _app.inputFile ? _app.inputFile->inputFile() : std::nullopt),
                                    dialog);
    text->setObjectName(QStringLiteral("supportText"));
    text->setReadOnly(true);
    QPushButton* reset = button(dialog, QStringLiteral("Konfiguration zurücksetzen"), QStringLiteral("supportReset"));
    reset->setFlat(true);
    connect(reset, &QPushButton::clicked, this, [this, dialog] { runDetached(_confirmReset(dialog)); });
    text->setMinimumSize(520, 220);
    auto* layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(text);
    layout->addWidget(reset, 0, Qt::AlignRight);
    layout->addWidget(closeButton(dialog));
    co_await awaitDialog(dialog);
}

QCoro::Task<void> InfoDialog::_confirmReset(QDialog* support)
{
    QPointer<InfoDialog> self(this);
    // Guarded separately from this dialog, since either of the two may be closed while the
    // question is open.
    QPointer<QDialog> supportDialog(support);
    // Only "Ja" confirms; "Nein", Escape or a click beside the question count as no.
    const bool confirmed = co_await showConfirmationDialog(
        support, QStringLiteral("Möchten Sie die Konfiguration wirklich zurück setzen?"), QStringLiteral("Nein"),
        QStringLiteral("Ja"));
    if (!confirmed || !self)
        co_return;
    // The home screen follows the emptied configuration by itself; the reset is not awaited here.
    runShowingFailure(parentWidget(), _app.config->reset(), storeChangeFailedMessage);
    // Both dialogs close without waiting for the reset, which is why its failure is reported over
    // parentWidget() and not over this dialog. The support dialog was opened from this one and
    // goes first.
    if (supportDialog)
        supportDialog->reject();
    reject();
}

QCoro::Task<void> InfoDialog::_showLicences()
{
    auto* dialog = new OverlayDialog(this, true, 0.9);
    dialog->setObjectName(QStringLiteral("licencesDialog"));
    dialog->setWindowTitle(QStringLiteral("Open-Source Lizenzen"));
    auto* title = plainLabel(QStringLiteral("Open-Source Lizenzen"), dialog);
    Theme::useTitleFont(title);
    // The components at the left; the full notice of the chosen one at the right, as plain text.
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("licenceComponents"));
    list->setAccessibleName(QStringLiteral("Komponenten"));
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("licenceText"));
    text->setAccessibleName(QStringLiteral("Lizenztext"));
    text->setReadOnly(true);
    // Row n of the list widget is entry n here, which the handler below relies on. It captures its
    // own copy and so does not depend on this coroutine's local variables.
    const QList<Component> all = components();
    for (const Component& component : all)
        list->addItem(component.name);
    // Measured after the entries are added, since the widest one sets the width: a hint of 120 and
    // a frame of 1 give 120 + 2 + 16 = 138.
    list->setFixedWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 16);
    // The row is -1 when nothing is selected; the text is then emptied.
    connect(list, &QListWidget::currentRowChanged, text, [text, all](int row) {
        text->setPlainText(row >= 0 && row < all.size() ? noticeText(all[row]) : QString());
    });
    // Comes after the connection, so that this first selection already fills in the notice.
    list->setCurrentRow(0);
    auto* pages = new QHBoxLayout;
    pages->addWidget(list);
    pages->addWidget(text, 1);
    auto* layout = new QVBoxLayout(dialog->card());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addLayout(pages, 1);
    layout->addWidget(closeButton(dialog));
    // Leaves 200 pixels of the window's height for the rest of the dialog, but gives the text at
    // least 200: a window 600 high gives 400, one 350 high gives 200. Without a covered window the
    // layout decides.
    if (const QWidget* window = dialog->coveredWindow())
        text->setFixedHeight(qMax(200, window->height() - 200));
    co_await awaitDialog(dialog);
}
