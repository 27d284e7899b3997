/*
 * Reads the system's current date and time, as local time.
 */
#include "utils/clock.h"

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}
