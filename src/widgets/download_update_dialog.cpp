/*
 * Shows the progress of an installer download and, once it is complete, starts the installer on
 * request and ends the program. The constructor builds the widgets, connects the signals of the
 * download member and then starts the download; from then on its progress and state signals lead
 * to _refresh, which redraws the dialog from the download's current values. The start button runs
 * _start, which reports a failure and then lets the user try again. showAsync spans the life of
 * the dialog and reports a refused download after it has closed.
 */
#include "widgets/download_update_dialog.h"

#include "app/async.h"
#include "utils/exception.h"
#include "utils/file_size.h"
#include "widgets/error_dialog.h"
#include "widgets/labels.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// The parameter is moved into _system first, so the folder for _download has to be read from the
// member; this needs _system to be declared before _download.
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
    // QDialog emits finished for accept and reject alike, so either way of closing also cancels
    // the download.
    connect(this, &QDialog::finished, &_download, &UpdateDownload::cancel);
    connect(&_download, &UpdateDownload::progressed, this, &DownloadUpdateDialog::_refresh);
    connect(&_download, &UpdateDownload::stateChanged, this, &DownloadUpdateDialog::_refresh);
    _refresh();
    _version = data.recommendedVersion;
    _download.start(data.recommendedVersionDownloadLink, data.recommendedVersion);
}

// While _starting is set the call is dropped, so the dialog stays until _start has ended the
// program or its error message has been closed.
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
    if (total == 0)
    {
        // Without an announced size the bar runs without measure.
        _bar->setRange(0, finished ? 1 : 0);
        // A range of 0 to 0 makes QProgressBar show a busy indicator; a finished download gets 0
        // to 1 with value 1, a full bar.
        _bar->setValue(finished ? 1 : 0);
        _percent->setText(QStringLiteral("0%"));
        _sizes->setText(QStringLiteral("Herunterladen wird vorbereitet"));
    }
    else
    {
        _bar->setRange(0, 1000);
        // Multiplies before dividing, as the integer quotient alone would stay 0 until the end:
        // 300 of 1200 bytes give 300000 / 1200 = 250 of 1000 steps.
        _bar->setValue(static_cast<int>(_download.received() * 1000 / total));
        _percent->setText(QString::number(qRound(100.0 / double(total) * double(_download.received()))) % u'%');
        _sizes->setText(getFileSizeString(_download.received()) % u" / " % getFileSizeString(total));
    }
    _startButton->setVisible(finished);
}

QCoro::Task<void> DownloadUpdateDialog::_start()
{
    // A second click during a start does nothing, nor does a call before the download is complete.
    if (_starting || _download.state() != UpdateDownload::State::finished)
        co_return;
    _starting = true;
    QPointer<DownloadUpdateDialog> self(this);
    const QString path = _download.targetPath();
    // Carries the error text out of the handler, because C++ allows no co_await inside a catch
    // block.
    std::optional<QString> failure;
    try
    {
        // Checked and started in one step: it runs only when it is the announced version from the pinned
        // publisher.
        _system.startInstaller(path, _version);
    }
    catch (const std::exception& error)
    {
        failure = errorText(error);
    }
    if (!failure)
    {
        _system.exit(0);
        co_return;
    }
    co_await showErrorDialog(this, QStringLiteral("Das Update konnte nicht gestartet werden!"), failure);
    // The dialog may be gone after the wait; if it still exists, starting and cancelling work
    // again.
    if (self)
        self->_starting = false;
}

QCoro::Task<void> DownloadUpdateDialog::showAsync(QWidget* parent, VersionData data, SystemActions system)
{
    auto* dialog = new DownloadUpdateDialog(parent, data, std::move(system));
    // Shared with the handler below, so the refusal can be read after the wait without touching
    // the dialog; it stays empty when nothing was refused.
    auto refusal = std::make_shared<std::optional<QString>>();
    QObject::connect(&dialog->download(), &UpdateDownload::stateChanged, dialog,
                     [dialog, refusal](UpdateDownload::State state) {
                         if (state == UpdateDownload::State::refused)
                         {
                             *refusal = dialog->download().refusal();
                             dialog->reject();
                         }
                     });
    co_await awaitDialog(dialog);
    const std::optional<QString> detail = *refusal;
    if (detail)
        co_await showErrorDialog(parent, QStringLiteral("Der Download konnte nicht gestartet werden."), detail);
}
