#pragma once

#include "platform/system_info.h"
#include "ui/app_context.h"
#include "widgets/kit/overlay_dialog.h"

#include <QCoroTask>

#include <optional>

// The program's "about" dialog: product, version, web site and contact block; an update check on
// demand, the support information with the reset of the configuration, and the licences of the
// components the program contains. A click beside it closes it, as it does the support information.
class InfoDialog : public OverlayDialog
{
    Q_OBJECT

public:
    InfoDialog(QWidget* parent, AppContext app);

    static QCoro::Task<void> showAsync(QWidget* parent, AppContext app);

private:
    QCoro::Task<void> _checkForUpdates();
    QCoro::Task<void> _showSupport();
    QCoro::Task<void> _confirmReset(QDialog* support);
    QCoro::Task<void> _showLicences();
    const SystemInfo::Facts& _facts();

    AppContext _app;
    std::optional<SystemInfo::Facts> _systemFacts;
};
