#include "app/window_setup.h"

#include "app/my_app.h"
#include "platform/window_stacking.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <QCoroTimer>

namespace {
void applySize(QWidget* window, QSize size)
{
    window->setMinimumSize(size);
    window->resize(size);
}
} // namespace

QSize windowSizeWithin(QSize available, QSize frame)
{
    const QSize room = (available - frame).expandedTo(QSize(0, 0));
    return QSize(MyApp::windowWidth, MyApp::windowHeight).boundedTo(room);
}

QCoro::Task<void> setUpWindow(QWidget* window)
{
    const QScreen* screen = window->screen();
    return setUpWindow(window, screen ? screen->availableGeometry() : QRect());
}

QCoro::Task<void> setUpWindow(QWidget* window, QRect available)
{
    QPointer<QWidget> guard(window);
    // Without a known screen area the window takes its full size.
    if (available.isEmpty())
        available.setSize(QSize(MyApp::windowWidth, MyApp::windowHeight));
    window->setWindowState(window->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    applySize(window, windowSizeWithin(available.size()));
    WindowStacking::setStaysOnTop(window, true);
    window->show();
    // Once shown, the window system's frame is known; the frame, too, has to fit on the screen.
    const QSize framed = windowSizeWithin(available.size(), window->frameGeometry().size() - window->size());
    if (framed != window->minimumSize())
        applySize(window, framed);
    // A window placed partly beside the area is moved into it, so that its bottom row is on screen.
    const QRect frame = window->frameGeometry();
    if (!available.contains(frame))
    {
        const QPoint corner(
            qBound(available.left(), frame.left(), qMax(available.left(), available.right() - frame.width() + 1)),
            qBound(available.top(), frame.top(), qMax(available.top(), available.bottom() - frame.height() + 1)));
        window->move(corner);
    }
    window->raise();
    window->activateWindow();
    window->setFocus();
    // One turn of the event loop, so the window system has shown and focused it before it lets go.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (guard)
        WindowStacking::setStaysOnTop(guard, false);
}
