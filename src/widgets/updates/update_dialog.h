#pragma once

#include "rules/update_verdict.h"
#include "widgets/kit/overlay_dialog.h"
#include "widgets/updates/download_update_dialog.h"

#include <QCoroTask>

// Tells the user what the version check found and offers "Jetzt aktualisieren" (the download dialog on
// top of this one), "Ohne Update fortfahren" (closes with false) and "Beenden" (ends the program with 0).
// A click beside it does not close it; its content is 90 % of the program window's width wide, also
// when it is opened from another dialog.
class UpdateDialog : public OverlayDialog
{
    Q_OBJECT

public:
    UpdateDialog(QWidget* parent, const VersionData& data, SystemActions system);

    // Completes with false when the user continues without update.
    static QCoro::Task<bool> showAsync(QWidget* parent, VersionData data, SystemActions system);

    // Escape does not dismiss the notice; only its buttons decide.
    void reject() override {}

private:
    VersionData _data;
    SystemActions _system;
};
