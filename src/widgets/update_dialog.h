#pragma once

#include "rules/update_verdict.h"
#include "widgets/download_update_dialog.h"

#include <QCoroTask>
#include <QDialog>

// Tells the user what the version check found and offers "Jetzt aktualisieren" (the download dialog on
// top of this one), "Ohne Update fortfahren" (closes with false) and "Beenden" (ends the program with 0).
// A click beside it does not close it.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    UpdateDialog(QWidget* parent, const VersionData& data, UpdateEnvironment environment);

    // Completes with false when the user continues without update.
    static QCoro::Task<bool> showAsync(QWidget* parent, VersionData data, UpdateEnvironment environment);

    // Escape does not dismiss the notice; only its buttons decide.
    void reject() override {}

private:
    VersionData _data;
    UpdateEnvironment _environment;
};
