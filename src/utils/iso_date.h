#pragma once

#include <QDateTime>
#include <QString>

// A point in time as the fax service exchanges it: microsecond precision (QDateTime keeps
// milliseconds, the part below them is kept beside it), either a UTC instant or a local wall-clock time.
class IsoDateTime
{
public:
    IsoDateTime() = default;
    // `subMillisecond`: the microseconds below the millisecond, 0 to 999.
    explicit IsoDateTime(QDateTime dateTime, int subMillisecond = 0);

    // Reads ISO 8601: a year of four to six digits (optionally signed), month and day (each optionally
    // after "-"); optionally "T" or a blank and hours, optional minutes and seconds (each optionally
    // after ":"), an optional fraction after "." or "," (cut after microseconds); after a time optionally
    // "Z" or an offset "+hh", "+hhmm", "+hh:mm" (optionally after a blank). A value with a zone is a UTC
    // instant, one without is local time. Fails with a FormatException for anything else, including
    // values out of range (month 13, 25 o'clock).
    static IsoDateTime parse(QStringView text);

    // ISO 8601 extended form of the value's own clock: "2024-05-07T14:30:00.000", microseconds only when
    // not zero, "Z" only for UTC.
    QString toIsoString() const;

    const QDateTime& dateTime() const { return _dateTime; }
    int subMillisecond() const { return _subMillisecond; }
    bool isUtc() const { return _dateTime.timeSpec() == Qt::UTC; }
    bool isValid() const { return _dateTime.isValid(); }
    QDateTime toLocalTime() const { return _dateTime.toLocalTime(); }

    friend bool operator==(const IsoDateTime&, const IsoDateTime&) = default;

private:
    QDateTime _dateTime;
    int _subMillisecond = 0;
};
