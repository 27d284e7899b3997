#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Which addresses from the service's version answer the program follows.
namespace UpdateLinks {
// Why the installer may not be fetched from `link`, in German; absent when it may. Only https is
// accepted; plain http only for a loopback host and only when `loopbackHttp` allows it (a setting of the
// build, for tests); files, network paths and other schemes are refused (a file address naming another
// computer would make the system contact it with the user's credentials).
std::optional<QString> downloadRefusal(const QString& link, bool loopbackHttp);
std::optional<QString> downloadRefusal(const QUrl& link, bool loopbackHttp);
// The same for a redirect from `from` to `to`; a step down from https to http is refused in any case.
std::optional<QString> redirectRefusal(const QUrl& from, const QUrl& to, bool loopbackHttp);

// Whether an information link may be opened in the browser: http and https only.
bool isWebLink(const QUrl& link);
} // namespace UpdateLinks
