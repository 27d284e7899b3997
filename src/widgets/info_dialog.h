#pragma once

#include "platform/system_info.h"
#include "widgets/download_update_dialog.h"
#include "widgets/overlay_dialog.h"

#include <QCoroTask>

#include <optional>

class Config;
class InputFileProvider;
class VezOreClientFactory;

// The program's "about" dialog: product, version, web site and contact block; an update check on
// demand, the support information with the reset of the configuration, and the licences of the
// components the program contains. A click beside it closes it, as it does the support information.
class InfoDialog : public OverlayDialog
{
    Q_OBJECT

public:
    struct Services
    {
        Config* config = nullptr;
        const InputFileProvider* inputFile = nullptr;
        const VezOreClientFactory* clients = nullptr;
        std::shared_ptr<SystemInfo> systemInfo;
        UpdateEnvironment update;
    };

    InfoDialog(QWidget* parent, Services services);

    static QCoro::Task<void> showAsync(QWidget* parent, Services services);

private:
    QCoro::Task<void> _checkForUpdates();
    QCoro::Task<void> _showSupport();
    QCoro::Task<void> _confirmReset(QDialog* support);
    QCoro::Task<void> _showLicences();
    const SystemInfo::Facts& _facts();

    Services _services;
    std::optional<SystemInfo::Facts> _systemFacts;
};
