#include "platform/window_stacking.h"

#include "platform/win/window_topmost.h"

#include <QWidget>

namespace WindowStacking {

void setStaysOnTop(QWidget* window, bool onTop)
{
    // Through the window handle: changing Qt's flag would re-create the window.
    WindowTopmost::set(reinterpret_cast<void*>(window->winId()), onTop);
}

bool staysOnTop(const QWidget* window)
{
    return WindowTopmost::isTopmost(reinterpret_cast<void*>(window->winId()));
}

} // namespace WindowStacking
