#pragma once

#include <QColor>
#include <QIcon>

// The few symbols the program shows, drawn in one colour so they follow the theme on every platform.
namespace Icons {
QIcon gear(const QColor& colour);
QIcon info(const QColor& colour);
QIcon help(const QColor& colour);
QIcon remove(const QColor& colour);
} // namespace Icons
