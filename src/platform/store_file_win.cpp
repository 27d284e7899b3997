/*
 * Reads and replaces the program's files on Windows through QFile, with direct Windows calls where
 * the data must reach the disk or take the target's name. read() lets kindOf() decide first and
 * opens regular files only. replace() writes, flushes, closes and compares a new file before
 * moving it over the target, so the old content stays in place until the last step.
 */
#include "platform/store_file.h"
#include "utils/exception.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <io.h>
#include <windows.h>

namespace {
QString windowsError(unsigned long error)
{
    return u"Windows-Fehler " % QString::number(error);
}

bool isLink(const QFileInfo& info)
{
    return info.isSymbolicLink() || info.isJunction();
}
} // namespace

StoreFile::Kind StoreFile::kindOf(const QString& path)
{
    const QFileInfo info(path);
    // Asked before exists(), which follows a symbolic link and would report a dangling one as
    // missing. A link with a target is `other`, even when it leads to a regular file.
    if (isLink(info))
        return info.exists() ? Kind::other : Kind::danglingLink;
    if (!info.exists())
        return Kind::missing;
    return info.isFile() ? Kind::regular : Kind::other;
}

std::optional<QByteArray> StoreFile::read(const QString& path, const QString& what)
{
    switch (kindOf(path))
    {
    case Kind::missing:
        return std::nullopt;
    case Kind::regular:
        break;
    case Kind::danglingLink:
    case Kind::other:
        throw Exception(notRegularText(what, path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(unreadableText(what, path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own and returns what it got until then; only error()
    // tells a cut read from a complete one. An empty file gives an empty array, not an absent one.
    if (file.error() != QFileDevice::NoError)
        throw Exception(unreadableText(what, path, file.errorString()));
    return bytes;
}

void StoreFile::replace(const QString& path, const QByteArray& bytes, const QString& what)
{
    // In the target's own folder and so on the same volume, where the final move is a mere rename.
    const QString temporary = path % u'.' % QString::number(QRandomGenerator::global()->generate(), 36);
    QFile file(temporary);
    // NewOnly fails when the name is taken, so a file that happens to bear it is not overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Exception(unwritableText(what, path, file.errorString()));
    // Always throws, so the steps after a failed one do not run. The callers' arguments are
    // evaluated first: the error text or number is taken before closing and removing can change
    // it.
    const auto fail = [&](const QString& reason) {
        file.close();
        QFile::remove(temporary);
        throw Exception(unwritableText(what, path, reason));
    };
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(file.errorString());
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    // Needs the flush() above, which hands QFile's buffer to the system; this call then sends the
    // system's cache to the disk. The handle is valid only until close().
    if (!FlushFileBuffers(handle))
        fail(windowsError(GetLastError()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    QFile check(temporary);
    if (!check.open(QIODevice::ReadOnly) || check.readAll() != bytes)
        fail(QStringLiteral("die geschriebene Datei weicht vom gemeinten Inhalt ab"));
    // QFile opens without sharing for deletion, so a handle still open would make the move fail.
    check.close();
    // MoveFileEx replaces a link at the target by the file; it never writes through it.
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(temporary.utf16()),
                     reinterpret_cast<const wchar_t*>(path.utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(windowsError(GetLastError()));
}
