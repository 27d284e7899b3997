#pragma once

#include "widgets/kit/overlay_dialog.h"

#include <QCoroTask>
#include <QString>

// A short message with one button "OK"; a click beside it closes it as well.
QCoro::Task<void> showMessageDialog(QWidget* context, QString text);

// Which button of a confirmation answers Enter and has the focus when the dialog opens.
enum class ConfirmationDefault
{
    // Only for a question whose confirmation neither loses nor sends anything.
    confirm,
    // The safe answer: Enter or Space right after the question opens must not confirm by accident.
    cancel,
};

// Asks the user to confirm: completes with true for the confirming button, false for the other one and
// for a click beside the dialog. The dialog starts on the cancelling button unless told otherwise.
QCoro::Task<bool> showConfirmationDialog(QWidget* context, QString text, QString cancelLabel, QString confirmLabel,
                                         ConfirmationDefault byDefault = ConfirmationDefault::cancel);
