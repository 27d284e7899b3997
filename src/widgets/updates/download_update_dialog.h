#pragma once

#include "ui/system_actions.h"
#include "updates/update_download.h"
#include "vezOre/models/version_data.h"
#include "widgets/kit/overlay_dialog.h"

#include <QCoroTask>

class QLabel;
class QProgressBar;
class QPushButton;

// Downloads the recommended version's installer with progress and starts it on request, ending the
// program. A click beside it does not close it; its content is 55 % of the program window's width wide.
class DownloadUpdateDialog : public OverlayDialog
{
    Q_OBJECT

public:
    DownloadUpdateDialog(QWidget* parent, const VersionData& data, SystemActions system);

    UpdateDownload& download() { return _download; }

    // Escape cancels like "Abbrechen", and like it does nothing while the installer is being started.
    void reject() override;

    // Opens the dialog and completes when it has closed. A download that does not start (refused address,
    // no answer, a status other than 200) or breaks off (broken or stalled transfer) closes it and shows
    // the error dialog with the reason as details.
    static QCoro::Task<void> showAsync(QWidget* parent, VersionData data, SystemActions system);

private:
    void _refresh();
    QCoro::Task<void> _start();

    SystemActions _system;
    UpdateDownload _download;
    QString _version;
    bool _starting = false;
    QLabel* _heading;
    QProgressBar* _bar;
    QLabel* _percent;
    QLabel* _sizes;
    QPushButton* _startButton;
    QPushButton* _cancelButton;
};
