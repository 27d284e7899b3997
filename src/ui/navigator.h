#pragma once

#include <QHash>
#include <QStackedWidget>
#include <QVariantMap>

#include <functional>

// The window's stack of screens. The first screen stays at the bottom; named routes put a screen built
// from its arguments on top, and pop() takes the topmost one away again.
class Navigator : public QStackedWidget
{
    Q_OBJECT

public:
    using RouteBuilder = std::function<QWidget*(const QVariantMap& arguments)>;

    explicit Navigator(QWidget* parent = nullptr);

    void setHome(QWidget* screen);
    void registerRoute(const QString& name, RouteBuilder builder);

    // Shows the screen of the route on top and returns it; fails with an Exception for a route that
    // is not registered.
    QWidget* pushNamed(const QString& name, const QVariantMap& arguments = {});
    // Removes the topmost screen; the first screen is never removed.
    void pop();

private:
    QHash<QString, RouteBuilder> _routes;
};
