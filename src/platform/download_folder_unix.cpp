#include "platform/download_folder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString DownloadFolder::makePrivate(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The creation mask may only take rights away; still, the folder must be the user's own and closed to others.
    struct stat made
    {
    };
    if (::lstat(native.constData(), &made) != 0 || !S_ISDIR(made.st_mode) || made.st_uid != ::geteuid() ||
        (made.st_mode & 0777) != 0700)
    {
        ::rmdir(native.constData());
        return QStringLiteral("the folder was not made with mode 0700");
    }
    return {};
}

bool DownloadFolder::isOwn(const QString& path)
{
    struct stat found
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &found) == 0 && S_ISDIR(found.st_mode) &&
           found.st_uid == ::geteuid();
}
