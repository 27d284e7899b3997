#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

// Reads what a screen shows again at a steady interval, so that states the service moves on by itself
// (a job being sent, a delivery result) do not go stale on screen. A read starts only while the screen is
// on screen in the active window and `due` says that something it shows can still change; one read at a
// time. The read works quietly: no progress indicator, and a failure leaves what is shown as it is (the
// next interval tries again).
class PeriodicReread : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultInterval = std::chrono::seconds(30);

    using Due = std::function<bool()>;
    using Read = std::function<QCoro::Task<void>()>;

    PeriodicReread(QWidget* screen, Due due, Read read);

    std::chrono::milliseconds interval() const { return _timer.intervalAsDuration(); }
    bool isActive() const { return _timer.isActive(); }
    bool isReading() const { return _reading; }
    // What each interval does: starts a read when one is due. Tests call it instead of waiting.
    void tick();

private:
    QCoro::Task<void> _run();

    QPointer<QWidget> _screen;
    Due _due;
    Read _read;
    QTimer _timer;
    bool _reading = false;
};
