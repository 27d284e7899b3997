#pragma once

#include <QCoroTask>
#include <QRect>
#include <QSize>

class QWidget;

// The window's start and minimum size: 850 × 640, or less where the screen's available area (less the
// window system's frame around the window) is smaller, so that the whole window fits on a small screen
// or at a large scaling; the tabs' contents scroll then.
QSize windowSizeWithin(QSize available, QSize frame = QSize(0, 0));

// Brings the window up in front of the program that printed, without keeping it there: normal state,
// the size above as start and minimum size, on top while it is shown and focused, then normal again.
// `available` is the screen area the window may take; the first form asks the window's screen.
QCoro::Task<void> setUpWindow(QWidget* window);
QCoro::Task<void> setUpWindow(QWidget* window, QRect available);
