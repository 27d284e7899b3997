#include "app/window_setup.h"

#include "app/my_app.h"
#include "platform/window_stacking.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoroTimer>

QCoro::Task<void> setUpWindow(QWidget* window)
{
    QPointer<QWidget> guard(window);
    window->setWindowState(window->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    window->resize(MyApp::windowWidth, MyApp::windowHeight);
    window->setMinimumSize(MyApp::windowWidth, MyApp::windowHeight);
    WindowStacking::setStaysOnTop(window, true);
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus();
    // One turn of the event loop, so the window system has shown and focused it before it lets go.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (guard)
        WindowStacking::setStaysOnTop(guard, false);
}
