#pragma once

#include "widgets/overlay_dialog.h"

#include <QCoroTask>
#include <QString>

// A short message with one button "OK"; a click beside it closes it as well.
QCoro::Task<void> showMessageDialog(QWidget* context, QString text);

// Asks the user to confirm: completes with true for the confirming button, false for the other one and
// for a click beside the dialog.
QCoro::Task<bool> showConfirmationDialog(QWidget* context, QString text, QString cancelLabel, QString confirmLabel);
