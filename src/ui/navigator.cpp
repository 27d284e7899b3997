/*
 * Keeps the screens in one stacked widget, with the home screen at index 0 and pushed screens
 * above it. Routes have to be registered before they are pushed.
 */
#include "ui/navigator.h"

#include "utils/exception.h"
#include "utils/log.h"

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
}

void Navigator::setHome(QWidget* screen)
{
    while (count() > 0)
    {
        // Removing a widget from the stack does not delete it, and deleteLater() lets a handler
        // still running in it return first.
        QWidget* old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    addWidget(screen);
}

void Navigator::registerRoute(const QString& name, RouteBuilder builder)
{
    _routes.insert(name, std::move(builder));
}

QWidget* Navigator::pushNamed(const QString& name, const QVariantMap& arguments)
{
    const auto route = _routes.constFind(name);
    if (route == _routes.constEnd())
        throw Exception(QStringLiteral("Unknown route ") + name);
    Log::d(QStringLiteral("push route ") + name);
    QWidget* screen = (*route)(arguments);
    addWidget(screen);
    setCurrentWidget(screen);
    return screen;
}

void Navigator::pop()
{
    if (count() <= 1)
        return;
    QWidget* top = widget(count() - 1);
    removeWidget(top);
    // With three screens, count() is 2 after the removal, so index 1 shows.
    setCurrentIndex(count() - 1);
    top->deleteLater();
}
