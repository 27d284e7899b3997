#pragma once

#include <QColor>
#include <QIcon>

// The symbols of a job's details: its state buttons, the document and the web portal, and the results of
// its recipients. Drawn in one colour, like the program's other symbols.
namespace JobIcons {
QIcon play(const QColor& colour);
QIcon pause(const QColor& colour);
QIcon stop(const QColor& colour);
QIcon document(const QColor& colour);
QIcon link(const QColor& colour);
// A check mark in a circle: a delivery that went through.
QIcon checkCircle(const QColor& colour);
// A letter with a cross: a delivery that failed or will not happen.
QIcon failedMessage(const QColor& colour);
QIcon clock(const QColor& colour);
} // namespace JobIcons
