#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program's own files in the user's profile: the account store, its lock file and the master key.
// They are opened without following a link and without waiting for a writer (a FIFO in their place), and
// used only when they are regular files. `what` names the file in the texts of the failures, for example
// "Die Einstellungsdatei"; every failure is an Exception whose text names the file and the reason.
namespace StoreFile {

// What stands at a path; for a link, the link itself.
enum class Kind
{
    missing,
    regular,
    danglingLink, // a link whose target does not exist
    other,        // a link to something, a folder, a FIFO, a device
};
Kind kindOf(const QString& path);

// The file's whole content; absent when nothing is at `path`.
std::optional<QByteArray> read(const QString& path, const QString& what);

// Replaces the file at `path` by one holding `bytes`: written to a new file beside it, flushed to the disk,
// read back and compared with `bytes`, then renamed over `path`. A link at `path` is replaced, never
// written through. On any failure `path` stays as it was and the new file is removed.
void replace(const QString& path, const QByteArray& bytes, const QString& what);

// The texts of the failures, also for files checked by other means.
QString notRegularText(const QString& what, const QString& path);
QString unreadableText(const QString& what, const QString& path, const QString& reason);
QString unwritableText(const QString& what, const QString& path, const QString& reason);

} // namespace StoreFile
