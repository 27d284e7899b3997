/*
 * Swaps one full-window screen for another as start-up and configuration proceed. The splash
 * screen's callback opens the way to _refresh(), which picks the screen from the default account's
 * state and lets _show() exchange it. From then on each change of the configuration runs the same
 * choice again.
 */
#include "app/home_screen.h"

#include "app/splash_screen.h"
#include "providers/config.h"
#include "screens/main_screen.h"
#include "screens/missing_config_screen.h"
#include "ui/async.h"
#include "utils/log.h"
#include "widgets/kit/message_dialog.h"

#include <QStackedLayout>
#include <QTimer>

HomeScreen::HomeScreen(AppContext app, QWidget* parent) : QWidget(parent), _app(std::move(app))
{
    setObjectName(QStringLiteral("homeScreen"));
    _stack = new QStackedLayout(this);
    _show(new SplashScreen(
        _app,
        [this] {
            _splashFinished = true;
            // Connected only now, so changes while the splash screen loads the configuration
            // switch nothing; the direct call then covers the state reached so far.
            connect(_app.config, &Config::changed, this, &HomeScreen::_refresh);
            _refresh();
        },
        this));
}

QWidget* HomeScreen::currentScreen() const
{
    return _stack->currentWidget();
}

void HomeScreen::_show(QWidget* screen)
{
    // Null on the first call, when the stack is still empty.
    QWidget* previous = currentScreen();
    _stack->addWidget(screen);
    _stack->setCurrentWidget(screen);
    if (previous)
    {
        _stack->removeWidget(previous);
        // Later: the old screen may be the one whose code brought about this change.
        previous->hide();
        previous->deleteLater();
    }
}

void HomeScreen::_refresh()
{
    if (!_splashFinished)
        return;
    const int imported = _app.config->importedKeyCount();
    if (!_importMessageShown && imported > 0)
    {
        _importMessageShown = true;
        // Runs from the event loop, after the code below has put the right screen in place;
        // dropped if this widget is gone by then.
        QTimer::singleShot(0, this, [this, imported] {
            runDetached(showMessageDialog(
                this, imported == 1
                          ? QStringLiteral("Ihr Autorisierungsschlüssel aus der Brevimo 2.x Konfiguration wurde "
                                           "erfolgreich übernommen.")
                          : QStringLiteral("Ihre Autorisierungsschlüssel aus der Brevimo 2.x Konfiguration wurden "
                                           "erfolgreich übernommen.")));
        });
    }
    const bool configured = _app.config->isDefaultAccountConfigured();
    // A screen of the right kind stays, with the state of its tabs.
    if (configured ? qobject_cast<MainScreen*>(currentScreen()) != nullptr
                   : qobject_cast<MissingConfigScreen*>(currentScreen()) != nullptr)
        return;
    Log::d(configured ? QStringLiteral("home: main screen") : QStringLiteral("home: missing configuration"));
    if (configured)
    {
        // Stays true even if the key is removed later and the other screen returns.
        _formReached = true;
        _show(new MainScreen(_app, this));
    }
    else
        _show(new MissingConfigScreen(_app, this));
}
