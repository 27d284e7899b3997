/*
 * Builds the notice about the installed version in the constructor: its texts and buttons follow
 * from the verdict that UpdateVerdict::of() draws from the version data and from whether the
 * system actions install updates. The handlers run later, so they use the dialog's own copies
 * _data and _system. showAsync() creates the dialog, waits until it is closed and reports false; a
 * download runs as a detached task, whose outcome does not enter this result.
 */
#include "widgets/updates/update_dialog.h"

#include "ui/async.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
// A bold label followed by the value in normal weight; the value label carries `name`.
QHBoxLayout* boldLine(QWidget* parent, const QString& label, const QString& value, const QString& name)
{
    // Both labels are children of `parent`, while the layout is returned without one: the caller
    // adds it to its own layout, which then owns it.
    auto* caption = plainLabel(label, parent);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto* shown = plainLabel(value, parent);
    shown->setObjectName(name);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    line->addWidget(caption);
    line->addWidget(shown, 1);
    return line;
}

// Web and e-mail addresses in the text become links, shown in full.
QString linkified(const QString& text)
{
    static const QRegularExpression address(
        QStringLiteral(R"((https?://[^\s<>"]+|www\.[^\s<>"]+|[\w.+-]+@[\w-]+\.[\w.-]+))"));
    QString html;
    qsizetype at = 0;
    for (auto it = address.globalMatch(text); it.hasNext();)
    {
        // Text between matches is escaped, so that markup characters in it show as they are. With
        // a match at 6 to 13, the first round escapes 0 to 5, links 6 to 13 and sets `at` to 14;
        // the return adds what follows the last match.
        const auto match = it.next();
        html += text.mid(at, match.capturedStart() - at).toHtmlEscaped();
        // The href does not carry the address: linkActivated fires with "#", and the connected
        // handler decides what opens.
        html += u"<a href=\"#\">" % match.captured().toHtmlEscaped() % u"</a>";
        at = match.capturedEnd();
    }
    return html + text.mid(at).toHtmlEscaped();
}
} // namespace

UpdateDialog::UpdateDialog(QWidget* parent, const VersionData& data, SystemActions system)
    : OverlayDialog(parent, false, 0.9), _data(data), _system(std::move(system))
{
    // From here on only _system is usable; the parameter `system` has been moved into it.
    setObjectName(QStringLiteral("updateDialog"));
    const UpdateVerdict verdict = UpdateVerdict::of(data);
    setWindowTitle(verdict.title);

    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(24, 20, 24, 12);
    auto* title = plainLabel(verdict.title, this);
    title->setObjectName(QStringLiteral("updateTitle"));
    Theme::useTitleFont(title);
    layout->addWidget(title);
    auto* message = plainLabel(verdict.message, this);
    message->setObjectName(QStringLiteral("updateMessage"));
    message->setWordWrap(true);
    layout->addWidget(message);
    if (data.updateAvailable())
    {
        layout->addSpacing(8);
        layout->addLayout(boldLine(this, QStringLiteral("Installierte Version: "), data.installedVersion,
                                   QStringLiteral("updateInstalled")));
        layout->addLayout(boldLine(this, QStringLiteral("Verfügbare Version: "), data.recommendedVersion,
                                   QStringLiteral("updateRecommended")));
        if (data.recommendedVersionInfoLink && !data.recommendedVersionInfoLink->isEmpty())
        {
            layout->addSpacing(8);
            // A copy for the handler: `data` is a reference and may be gone when the link is
            // clicked.
            const QString link = *data.recommendedVersionInfoLink;
            auto* info = linkLabel(u"<b>Weitere Informationen: </b>" % linkified(link), this);
            info->setObjectName(QStringLiteral("updateInfoLink"));
            info->setWordWrap(true);
            // Every link in the line leads to the info address itself.
            connect(info, &QLabel::linkActivated, this, [this, link] { _system.openUrl(QUrl(link)); });
            layout->addWidget(info);
        }
    }

    // Where the system's package management brings new versions, the dialog says so and downloads nothing.
    const bool download = verdict.offerUpdate && _system.installsUpdates;
    if (verdict.offerUpdate && !download)
    {
        layout->addSpacing(8);
        auto* packages = plainLabel(packageManagementText(data.recommendedVersion), this);
        packages->setObjectName(QStringLiteral("updatePackages"));
        packages->setWordWrap(true);
        layout->addWidget(packages);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (download)
    {
        auto* update = new QPushButton(QStringLiteral("Jetzt aktualisieren"), this);
        update->setObjectName(QStringLiteral("updateNow"));
        // This dialog stays open beneath, as the parent of the download dialog.
        connect(update, &QPushButton::clicked, this,
                [this] { runDetached(DownloadUpdateDialog::showAsync(this, _data, _system)); });
        buttons->addWidget(update);
    }
    if (verdict.offerContinue)
    {
        auto* proceed = new QPushButton(QStringLiteral("Ohne Update fortfahren"), this);
        proceed->setObjectName(QStringLiteral("updateContinue"));
        // done() and not reject(): the override of reject() is empty to make Escape do nothing, so
        // calling it here would leave the dialog open.
        connect(proceed, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
        buttons->addWidget(proceed);
    }
    // A version that may not be used any more, with the update to come from elsewhere: only the way out.
    if (verdict.offerQuit || (verdict.offerUpdate && !download && !verdict.offerContinue))
    {
        auto* quit = new QPushButton(QStringLiteral("Beenden"), this);
        quit->setObjectName(QStringLiteral("updateQuit"));
        connect(quit, &QPushButton::clicked, this, [this] { _system.exit(0); });
        buttons->addWidget(quit);
    }
    layout->addLayout(buttons);
}

QString UpdateDialog::packageManagementText(const QString& version)
{
    return u"Die Version " % version % u" ist über die Paketverwaltung Ihres Systems erhältlich.";
}

QCoro::Task<bool> UpdateDialog::showAsync(QWidget* parent, VersionData data, SystemActions system)
{
    // The dialog's own result is not used: once it has closed, the answer is false.
    co_await awaitDialog(new UpdateDialog(parent, data, std::move(system)));
    co_return false;
}
