#pragma once

#include <QString>

namespace DownloadFolder {
// Makes the folder at `path`, which must not exist yet, so that only the current user can open it (on
// Windows also the system account and the administrators; elsewhere mode 0700). Returns an empty text, or
// why it could not be made.
QString makePrivate(const QString& path);
// Whether `path` is a folder itself (not a link or junction to one) that belongs to the current user.
bool isOwn(const QString& path);
} // namespace DownloadFolder
