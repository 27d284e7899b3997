#pragma once

#include "rules/update_verdict.h"
#include "widgets/kit/overlay_dialog.h"
#include "widgets/updates/download_update_dialog.h"

#include <QCoroTask>

// Tells the user what the version check found and offers "Jetzt aktualisieren" (the download dialog on
// top of this one), "Ohne Update fortfahren" (closes with false) and "Beenden" (ends the program with 0).
// A click beside it does not close it; its content is 90 % of the program window's width wide, also
// when it is opened from another dialog. Where the system's package management brings new versions
// (SystemActions::installsUpdates false), it names the version to get there instead of downloading.
class UpdateDialog : public OverlayDialog
{
    Q_OBJECT

public:
    UpdateDialog(QWidget* parent, const VersionData& data, SystemActions system);

    // Completes with false when the user continues without update.
    static QCoro::Task<bool> showAsync(QWidget* parent, VersionData data, SystemActions system);

    // "Die Version {version} ist über die Paketverwaltung Ihres Systems erhältlich.": shown instead of
    // "Jetzt aktualisieren" where the program does not install updates itself.
    static QString packageManagementText(const QString& version);

    // Escape does not dismiss the notice; only its buttons decide.
    void reject() override {}

private:
    VersionData _data;
    SystemActions _system;
};
