#pragma once

#include "utils/async_task.h"

#include <QCoroTask>

class QDialog;

// Opens a dialog window-modally with open() and completes with its result code once it is finished.
// The dialog is deleted later, after the await; it must not carry Qt::WA_DeleteOnClose, because a
// dialog deleted on close never resumes the awaiting coroutine.
QCoro::Task<int> awaitDialog(QDialog* dialog);
