#pragma once

#include <QColor>

class QApplication;
class QWidget;

// The program's look: the brand colour as primary colour (tab labels, field labels and underlines,
// buttons, scroll bar thumbs), a white background and a compact app bar.
namespace Theme {
inline constexpr QRgb brand = 0xFF4D87C7;
inline constexpr int appBarHeight = 30;

QColor brandColor();
// The brand colour at `opacity` over white, as an opaque colour.
QColor brandTint(double opacity);
QColor errorColor();

// The large text of dialog titles and headings, and the small text of details.
void useTitleFont(QWidget* widget);
void useSmallFont(QWidget* widget);

QString styleSheet();
void apply(QApplication& application);
} // namespace Theme
