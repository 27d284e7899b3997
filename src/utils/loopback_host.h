#pragma once

#include <QString>

// Whether a URL's host names this machine itself: "localhost" (in any case) or a loopback address
// (127.0.0.0/8, ::1). The one rule for where plain http is allowed: the service's address given for
// tests and update downloads from a local test server.
bool isLoopbackHost(const QString& host);
