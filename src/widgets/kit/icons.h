#pragma once

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;

// The few symbols the program shows, drawn in one colour so they follow the theme on every platform.
namespace Icons {
// A symbol that `draw` paints on a 24 × 24 grid. It is drawn when first shown, at the size and pixel
// density shown, and faded when disabled (so that it reads as off on any background). Every symbol of the
// program is made this way; `draw` keeps what it needs by value.
QIcon drawn(std::function<void(QPainter&)> draw);

QIcon gear(const QColor& colour);
QIcon info(const QColor& colour);
QIcon help(const QColor& colour);
QIcon remove(const QColor& colour);
// An arrow pointing left (back, previous page) or right (next page).
QIcon arrowBack(const QColor& colour);
QIcon arrowForward(const QColor& colour);
// A magnifier with a plus: show larger.
QIcon zoomIn(const QColor& colour);
// A cross in a filled circle: empty a field.
QIcon clear(const QColor& colour);
// The program's own picture (window icon, info dialog), read as PNG without asking the image format
// plugins: each of them would be loaded only to say it does not read PNG.
QPixmap programPicture();
} // namespace Icons
