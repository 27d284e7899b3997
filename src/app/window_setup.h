#pragma once

#include <QCoroTask>

class QWidget;

// Brings the window up in front of the program that printed, without keeping it there: normal state,
// 850 × 640 as start and minimum size, on top while it is shown and focused, then normal again.
QCoro::Task<void> setUpWindow(QWidget* window);
