#pragma once

#include <QColor>

class QApplication;

// The program's look: the brand colour as primary colour (tab labels, field labels and underlines,
// buttons, scroll bar thumbs), a white background and a compact app bar.
namespace Theme {
inline constexpr QRgb brand = 0xFF4D87C7;
inline constexpr int appBarHeight = 30;

QColor brandColor();
// The brand colour at `opacity` over white, as an opaque colour.
QColor brandTint(double opacity);
QColor errorColor();
QColor successColor();

QString styleSheet();
void apply(QApplication& application);
} // namespace Theme
