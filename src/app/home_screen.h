#pragma once

#include "ui/app_context.h"

#include <QWidget>

class QStackedLayout;
class SplashScreen;

// Shows the splash screen until it has finished, then the main screen while the default account has a
// key and the missing-configuration screen otherwise, switching live as the configuration changes.
// Over the first of them it tells once that legacy keys were taken over.
class HomeScreen : public QWidget
{
    Q_OBJECT

public:
    explicit HomeScreen(AppContext app, QWidget* parent = nullptr);

    // The screen shown now: the splash, main or missing-configuration screen.
    QWidget* currentScreen() const;
    // Whether the main screen, with the form of the window's job, has been shown.
    bool formReached() const { return _formReached; }

private:
    void _refresh();
    void _show(QWidget* screen);

    AppContext _app;
    QStackedLayout* _stack;
    bool _splashFinished = false;
    bool _importMessageShown = false;
    bool _formReached = false;
};
