#pragma once

#include <QDate>
#include <QDateTime>

class Clock;

// The days a new job can be planned for, seen at one moment "now": from today (the local date of now) to
// the local date of the moment 14 days (1,209,600 seconds) after now. Any time of these days is accepted,
// an earlier time of today included.
class SendWindow
{
public:
    static constexpr qint64 lengthSeconds = 14 * 24 * 60 * 60;

    // Reads the clock once.
    explicit SendWindow(const Clock& clock);

    QDate firstDate() const { return _firstDate; }
    QDate lastDate() const { return _lastDate; }
    bool contains(QDate date) const;
    // Judged by the local date of the time.
    bool contains(const QDateTime& time) const;

private:
    QDate _firstDate;
    QDate _lastDate;
};
