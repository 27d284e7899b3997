#pragma once

#include "utils/update_download.h"
#include "vezOre/models/version_data.h"
#include "widgets/overlay_dialog.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class InstallerVerifier;
class QLabel;
class QProgressBar;
class QPushButton;

// What the update dialogs need from the system; tests put their own in.
struct UpdateEnvironment
{
    QString temporaryFolder;
    std::shared_ptr<InstallerVerifier> verifier;
    // Starts the program detached, without arguments; fails with an Exception.
    std::function<void(const QString& path)> startDetached;
    // Ends the program with the exit code.
    std::function<void(int exitCode)> exit;
    std::function<void(const QUrl& address)> openUrl;

    static UpdateEnvironment system();
};

// Downloads the recommended version's installer with progress and starts it on request, ending the
// program. A click beside it does not close it; its content is 55 % of the program window's width wide.
class DownloadUpdateDialog : public OverlayDialog
{
    Q_OBJECT

public:
    DownloadUpdateDialog(QWidget* parent, const VersionData& data, UpdateEnvironment environment);

    UpdateDownload& download() { return _download; }

    // Escape cancels like "Abbrechen", and like it does nothing while the installer is being started.
    void reject() override;

    // Opens the dialog and completes when it has closed; a refused download shows the error dialog.
    static QCoro::Task<void> showAsync(QWidget* parent, VersionData data, UpdateEnvironment environment);

private:
    void _refresh();
    QCoro::Task<void> _start();

    UpdateEnvironment _environment;
    UpdateDownload _download;
    bool _starting = false;
    QLabel* _heading;
    QProgressBar* _bar;
    QLabel* _percent;
    QLabel* _sizes;
    QPushButton* _startButton;
    QPushButton* _cancelButton;
};
