#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Which addresses from the service's version answer the program follows.
namespace UpdateLinks {
// Why the installer may not be fetched from `link`, in German; absent when it may. Only https is
// accepted, http only for a loopback host; files, network paths and other schemes are refused (a
// file address naming another computer would make the system contact it with the user's credentials).
std::optional<QString> downloadRefusal(const QString& link);
std::optional<QString> downloadRefusal(const QUrl& link);

// Whether an information link may be opened in the browser: http and https only.
bool isWebLink(const QUrl& link);
} // namespace UpdateLinks
