#include "utils/iso_date.h"

#include "utils/exception.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
[[noreturn]] void invalid(QStringView text)
{
    throw FormatException(u"Invalid date format " % text);
}

int number(const QRegularExpressionMatch& match, int group, int fallback = 0)
{
    const QStringView captured = match.capturedView(group);
    return captured.isEmpty() ? fallback : captured.toInt();
}

QString padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

// The UTC offset of the local clock at an instant, in milliseconds.
qint64 localOffsetAt(qint64 instant)
{
    return qint64(QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime).offsetFromUtc()) * 1000;
}

// A wall-clock reading of the local clock as one instant, the same on every platform also where the
// clocks change: a reading that occurs twice (clocks set back) is its first occurrence, one that never
// occurs (clocks set forward) is read with the offset in force before the change, so the clock shows it
// moved forward by the skipped span (02:30 in a skipped hour 02:00-03:00 becomes 03:30).
QDateTime localTime(const QDate& date, const QTime& time)
{
    const QDateTime asUtc(date, time, Qt::UTC);
    if (!asUtc.isValid())
        return QDateTime();
    const qint64 wall = asUtc.toMSecsSinceEpoch();
    // The instant of a reading lies within 14 hours of the same reading taken as UTC; the offsets in
    // force at both ends of that span are the candidates, the larger one giving the earlier instant.
    constexpr qint64 span = 14 * 3600 * 1000;
    const qint64 before = localOffsetAt(wall - span);
    const qint64 after = localOffsetAt(wall + span);
    for (const qint64 offset : {std::max(before, after), std::min(before, after)})
    {
        if (localOffsetAt(wall - offset) == offset)
            return QDateTime::fromMSecsSinceEpoch(wall - offset, Qt::LocalTime);
    }
    if (before < after)
        return QDateTime::fromMSecsSinceEpoch(wall - before, Qt::LocalTime);
    // Several changes within the span: the platform's own reading, where it has one.
    return QDateTime(date, time, Qt::LocalTime);
}
} // namespace

IsoDateTime::IsoDateTime(QDateTime dateTime, int subMillisecond)
    : _dateTime(std::move(dateTime)), _subMillisecond(subMillisecond)
{
}

IsoDateTime IsoDateTime::parse(QStringView text)
{
    static const QRegularExpression grammar(QStringLiteral(
        R"re(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)re"));
    const QRegularExpressionMatch match = grammar.match(text);
    if (!match.hasMatch())
        invalid(text);

    // ISO counts a year 0 (1 BC); the Gregorian calendar of QDate goes from -1 straight to 1.
    const int isoYear = match.capturedView(1).toInt();
    const QDate date(isoYear <= 0 ? isoYear - 1 : isoYear, number(match, 2), number(match, 3));
    const int hour = number(match, 4);
    const int minute = number(match, 5);
    const int second = number(match, 6);
    const QString fraction = match.captured(7).left(6);
    const int microseconds = fraction.isEmpty() ? 0 : fraction.leftJustified(6, u'0').toInt();
    const QTime time(hour, minute, second, microseconds / 1000);
    if (!date.isValid() || !time.isValid() || date.month() != number(match, 2) || date.day() != number(match, 3))
        invalid(text);

    if (match.capturedView(8).isEmpty())
    {
        const QDateTime local = localTime(date, time);
        if (!local.isValid())
            invalid(text);
        return IsoDateTime(local, microseconds % 1000);
    }
    QDateTime utc(date, time, Qt::UTC);
    if (!match.capturedView(9).isEmpty())
    {
        const int offsetHours = number(match, 10);
        const int offsetMinutes = number(match, 11);
        if (offsetHours > 23 || offsetMinutes > 59)
            invalid(text);
        const int offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60;
        utc = utc.addSecs(match.capturedView(9) == u"-" ? offsetSeconds : -offsetSeconds);
    }
    return IsoDateTime(utc, microseconds % 1000);
}

QString IsoDateTime::toIsoString() const
{
    const QDate date = _dateTime.date();
    const QTime time = _dateTime.time();
    const int year = date.year() < 0 ? date.year() + 1 : date.year();
    const QString yearText = (year >= 0 && year <= 9999) ? padded(year, 4)
                                                         : (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) %
                                                               padded(year < 0 ? -qint64(year) : year, 6);
    QString text = yearText % u'-' % padded(date.month(), 2) % u'-' % padded(date.day(), 2) % u'T' %
                   padded(time.hour(), 2) % u':' % padded(time.minute(), 2) % u':' % padded(time.second(), 2) % u'.' %
                   padded(time.msec(), 3);
    if (_subMillisecond != 0)
        text += padded(_subMillisecond, 3);
    if (isUtc())
        text += u'Z';
    return text;
}
