/*
 * Fixes the first and last local date from a single clock reading at construction, then compares
 * whole days, so both end dates count in full whatever the time of day.
 */
#include "rules/send_window.h"

#include "utils/clock.h"

SendWindow::SendWindow(const Clock& clock)
{
    const QDateTime now = clock.now().toLocalTime();
    _firstDate = now.date();
    _lastDate = now.addSecs(lengthSeconds).date();
}

bool SendWindow::contains(QDate date) const
{
    return date.isValid() && date >= _firstDate && date <= _lastDate;
}

bool SendWindow::contains(const QDateTime& time) const
{
    return time.isValid() && contains(time.toLocalTime().date());
}
