/*
 * Shows a running download and, once it has finished, starts the installer and ends the program.
 * The constructor starts the download, whose signals then drive _refresh; that method derives the
 * whole display from the download's state and sizes. showAsync listens to the same state changes,
 * closes the dialog on a refusal or failure and shows the reason afterwards. While _starting is
 * set, reject does nothing and a further start is ignored.
 */
#include "widgets/updates/download_update_dialog.h"

#include "ui/async.h"
#include "utils/exception.h"
#include "utils/file_size.h"
#include "widgets/kit/error_dialog.h"
#include "widgets/kit/labels.h"
#include "widgets/kit/theme.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// _download takes its folder from _system, as the parameter has been moved from by then; _system
// must therefore stay declared first.
DownloadUpdateDialog::DownloadUpdateDialog(QWidget* parent, const VersionData& data, SystemActions system)
    : OverlayDialog(parent, false, 0.55), _system(std::move(system)), _download(_system.temporaryFolder)
{
    setObjectName(QStringLiteral("downloadUpdateDialog"));
    setWindowTitle(QStringLiteral("Update"));
    _heading = plainLabel(QString(), this);
    _heading->setObjectName(QStringLiteral("downloadHeading"));
    QFont headingFont = _heading->font();
    headingFont.setBold(true);
    _heading->setFont(headingFont);
    _bar = new QProgressBar(this);
    _bar->setObjectName(QStringLiteral("downloadProgress"));
    _bar->setTextVisible(false);
    _percent = plainLabel(QString(), this);
    _percent->setObjectName(QStringLiteral("downloadPercent"));
    _sizes = plainLabel(QString(), this);
    _sizes->setObjectName(QStringLiteral("downloadSizes"));
    _sizes->setAlignment(Qt::AlignRight);
    Theme::useSmallFont(_sizes);
    _startButton = new QPushButton(QStringLiteral("Update starten"), this);
    _startButton->setObjectName(QStringLiteral("downloadStart"));
    _cancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    _cancelButton->setObjectName(QStringLiteral("downloadCancel"));

    auto* barRow = new QHBoxLayout;
    barRow->addWidget(_bar, 1);
    barRow->addWidget(_percent);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_startButton);
    buttons->addWidget(_cancelButton);
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(_heading);
    layout->addLayout(barRow);
    layout->addWidget(_sizes);
    layout->addLayout(buttons);

    connect(_startButton, &QPushButton::clicked, this, [this] { runDetached(_start()); });
    connect(_cancelButton, &QPushButton::clicked, this, &DownloadUpdateDialog::reject);
    // QDialog emits finished however the dialog is closed, so this one connection stops the
    // download for the cancel button, Escape and the reject in showAsync.
    connect(this, &QDialog::finished, &_download, &UpdateDownload::cancel);
    connect(&_download, &UpdateDownload::progressed, this, &DownloadUpdateDialog::_refresh);
    connect(&_download, &UpdateDownload::stateChanged, this, &DownloadUpdateDialog::_refresh);
    _refresh();
    // Kept because _start needs the version long after the constructor's reference to data has
    // ended.
    _version = data.recommendedVersion;
    _download.start(data.recommendedVersionDownloadLink, data.recommendedVersion);
}

void DownloadUpdateDialog::reject()
{
    if (!_starting)
        OverlayDialog::reject();
}

void DownloadUpdateDialog::_refresh()
{
    const bool finished = _download.state() == UpdateDownload::State::finished;
    const qint64 total = _download.total();
    _heading->setText(finished ? QStringLiteral("Update erfolgreich heruntergeladen!")
                               : QStringLiteral("Update wird heruntergeladen..."));
    // This branch also keeps the division by total below away from zero. QProgressBar shows the
    // range 0 to 0 as a busy bar, and 1 of 1 as a full one.
    if (total == 0)
    {
        // Without an announced size the bar runs without measure.
        _bar->setRange(0, finished ? 1 : 0);
        _bar->setValue(finished ? 1 : 0);
        _percent->setText(QStringLiteral("0%"));
        _sizes->setText(QStringLiteral("Herunterladen wird vorbereitet"));
    }
    else
    {
        // Never past the announced size, whatever arrives.
        const qint64 received = std::min(_download.received(), total);
        // A fixed scale of 1000 keeps the bar's int values small for files of any size; the
        // product is formed in 64 bits. With 3,000,000 of 12,000,000 bytes the bar stands at 250
        // and the label at 25%.
        _bar->setRange(0, 1000);
        _bar->setValue(static_cast<int>(received * 1000 / total));
        _percent->setText(QString::number(qRound(100.0 / double(total) * double(received))) % u'%');
        _sizes->setText(getFileSizeString(received) % u" / " % getFileSizeString(total));
    }
    _startButton->setVisible(finished);
}

QCoro::Task<void> DownloadUpdateDialog::_start()
{
    if (_starting || _download.state() != UpdateDownload::State::finished)
        co_return;
    _starting = true;
    // The dialog may be deleted while this coroutine waits, so members may be used after a wait
    // only once self has been checked.
    QPointer<DownloadUpdateDialog> self(this);
    // Checked and started in one step: it runs only when it is the announced version from the pinned
    // publisher. Off the UI thread: the signature check may wait long for revocation servers.
    QFuture<std::optional<QString>> starting =
        QtConcurrent::run([start = _system.startInstaller, path = _download.targetPath(),
                           version = _version]() -> std::optional<QString> {
            // Runs on a worker thread with its own copies of function, path and version, so it
            // touches no member of the dialog. An exception comes back as its text; std::nullopt
            // means that the start succeeded.
            try
            {
                start(path, version);
            }
            catch (const std::exception& error)
            {
                return errorText(error);
            }
            return std::nullopt;
        });
    // Copied before the wait, because _system goes with the dialog and the program must still end
    // after a successful start.
    const std::function<void(int)> endProgram = _system.exit;
    const std::optional<QString> failure = co_await starting;
    if (!failure)
    {
        // The installer runs: the program ends, with or without this dialog.
        endProgram(0);
        co_return;
    }
    if (!self)
        co_return;
    co_await showErrorDialog(this, QStringLiteral("Das Update konnte nicht gestartet werden!"), failure);
    // Released only after the error dialog has closed; from then on the user can try again or
    // cancel. The second wait needs its own check of self.
    if (self)
        self->_starting = false;
}

QCoro::Task<void> DownloadUpdateDialog::showAsync(QWidget* parent, VersionData data, SystemActions system)
{
    auto* dialog = new DownloadUpdateDialog(parent, data, std::move(system));
    // A download that did not start or broke off closes the dialog and is shown over the update dialog.
    struct Failure
    {
        QString message;
        QString detail;
    };
    // Shared by the handler and this coroutine, so the reason can still be read after the dialog
    // has closed.
    auto failure = std::make_shared<std::optional<Failure>>();
    QObject::connect(
        &dialog->download(), &UpdateDownload::stateChanged, dialog, [dialog, failure](UpdateDownload::State state) {
            // The reason is stored before reject, since closing cancels the download and lets the
            // wait below complete. Other states, such as finished, leave the dialog open.
            if (state == UpdateDownload::State::refused)
                *failure = Failure{QStringLiteral("Der Download konnte nicht gestartet werden."),
                                   dialog->download().refusal()};
            else if (state == UpdateDownload::State::failed)
                *failure = Failure{QStringLiteral("Der Download wurde unterbrochen."), dialog->download().failure()};
            else
                return;
            dialog->reject();
        });
    co_await awaitDialog(dialog);
    const std::optional<Failure> shown = *failure;
    if (shown)
        co_await showErrorDialog(parent, shown->message, shown->detail);
}
