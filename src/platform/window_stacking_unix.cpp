#include "platform/window_stacking.h"

#include <QWidget>
#include <QWindow>

namespace WindowStacking {

void setStaysOnTop(QWidget* window, bool onTop)
{
    if (staysOnTop(window) == onTop)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    QWindow* native = window->windowHandle();
    if (!native)
    {
        // Not made yet: the flag is only noted and goes with the window when it is made.
        window->setWindowFlags(flags);
        return;
    }
    // A window already made is told through its native window (the window manager's "above" state).
    // Changing the widget's flags would take the window down and make it anew: hidden, shown and painted
    // a second time.
    window->overrideWindowFlags(flags);
    native->setFlags(flags);
}

bool staysOnTop(const QWidget* window)
{
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace WindowStacking
