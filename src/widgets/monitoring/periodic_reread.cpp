#include "widgets/monitoring/periodic_reread.h"

#include "utils/async_task.h"
#include "utils/log.h"

#include <QApplication>
#include <QWidget>

PeriodicReread::PeriodicReread(QWidget* screen, Due due, Read read)
    : QObject(screen), _screen(screen), _due(std::move(due)), _read(std::move(read))
{
    // A timer without work costs nothing worth saving; the checks at each interval decide.
    _timer.setInterval(defaultInterval);
    _timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&_timer, &QTimer::timeout, this, &PeriodicReread::tick);
    _timer.start();
}

void PeriodicReread::tick()
{
    // The screen's own window must be the active one: a dialog open over it (a question, a job's details)
    // is in front, and what the screen shows behind it is not being looked at.
    if (_reading || !_screen || !_screen->isVisible() || QApplication::activeWindow() != _screen->window() || !_due())
        return;
    _reading = true;
    runDetached(_run());
}

QCoro::Task<void> PeriodicReread::_run()
{
    QPointer<PeriodicReread> self(this);
    const Outcome<void> outcome = co_await captured(_read());
    if (!self)
        co_return;
    _reading = false;
    if (!outcome)
        Log::d(QStringLiteral("background read failed: ") + outcome.failureText());
}
