#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

class QDialog;

// Opens a dialog window-modally with open() and completes with its result code once it is finished.
// The dialog is deleted later, after the await; it must not carry Qt::WA_DeleteOnClose, because a
// dialog deleted on close never resumes the awaiting coroutine.
QCoro::Task<int> awaitDialog(QDialog* dialog);

// Starts a coroutine from a slot. Nobody awaits it, so every failure that leaves it is handed to
// `onFailure` (by default a critical log line) instead of being lost.
using FailureHandler = std::function<void(std::exception_ptr)>;
void runDetached(QCoro::Task<void> task, FailureHandler onFailure = {});
