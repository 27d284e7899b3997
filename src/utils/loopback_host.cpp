/*
 * Matches "localhost" as text and parses everything else as an address, without name lookup.
 */
#include "utils/loopback_host.h"

#include <QHostAddress>

bool isLoopbackHost(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
