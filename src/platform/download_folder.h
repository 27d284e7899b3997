#pragma once

#include <QString>

#include <chrono>
#include <memory>

class QLockFile;

namespace DownloadFolder {
// Makes the folder at `path`, which must not exist yet, so that only the current user can open it (on
// Windows also the system account and the administrators; elsewhere mode 0700). Returns an empty text, or
// why it could not be made.
QString makePrivate(const QString& path);
// Whether `path` is a folder itself (not a link or junction to one) that belongs to the current user.
bool isOwn(const QString& path);

// The lock that a process holds in a private folder of its own (`lockName` in `folder`) while it uses
// the folder; one whose process has ended counts as stale and can be taken over. Never stale by age.
std::unique_ptr<QLockFile> lockIn(const QString& folder, const QString& lockName);
// Removes the user's own folders `{prefix}*` in `temporaryFolder` that no running process holds (their
// lock is stale, or they have none and were last changed more than `unlockedGrace` ago, so that a folder
// another process is just making stays): the files directly in them, then the folder. A folder holding a
// sub-folder stays. Never follows a link.
void removeLeftOvers(const QString& temporaryFolder, const QString& prefix, const QString& lockName,
                     std::chrono::seconds unlockedGrace);
} // namespace DownloadFolder
