#pragma once

#include "widgets/kit/overlay_dialog.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Reports a failure: the title "Fehler", the German message, below it (right-aligned, small) the
// technical text of the failure, and one button "OK". The content scrolls when it is taller than the
// window allows; a click beside the dialog closes it like the button.
class ErrorDialog : public OverlayDialog
{
    Q_OBJECT

public:
    ErrorDialog(QWidget* parent, const QString& message, const std::optional<QString>& details);
};

// Opens the error dialog over `context` and completes once it has been closed, in whatever way.
QCoro::Task<void> showErrorDialog(QWidget* context, QString message, std::optional<QString> details = std::nullopt);

// Starts `task` the way a slot does, without waiting for it; when it fails, the error dialog shows `message`
// with the failure's text as details, over `context` while that is still there (else over its window).
void runShowingFailure(QWidget* context, QCoro::Task<void> task, QString message);

// The message for a change of the accounts that could not be stored.
inline const QString storeChangeFailedMessage = QStringLiteral("Die Konfiguration konnte nicht gespeichert werden.");
