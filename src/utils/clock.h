#pragma once

#include <QDateTime>

// The source of "now", so that rules that depend on the date can be checked at a fixed time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
};

// A clock that stands still at a given time until it is set anew.
class FixedClock : public Clock
{
public:
    explicit FixedClock(QDateTime now) : _now(std::move(now)) {}
    QDateTime now() const override { return _now; }
    void set(QDateTime now) { _now = std::move(now); }

private:
    QDateTime _now;
};
