#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

namespace TestSupport {

// A small tmpfs that a test mounts on a folder of its own, so that a disk can be full or read-only also
// for root, who writes into any folder. Unmounted again when it goes. Mounting needs root; a test that
// cannot mount skips.
class TmpfsMount
{
public:
    // `pages` of 4 KiB each. The folder is made when it does not exist.
    TmpfsMount(const QString& path, int pages) : _path(path)
    {
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(pages * 4) + "k,mode=0755";
        _mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    ~TmpfsMount()
    {
        if (_mounted)
            ::umount2(QFile::encodeName(_path).constData(), MNT_DETACH);
    }

    bool mounted() const { return _mounted; }

    // From now on nothing can be written there, by anyone.
    bool makeReadOnly()
    {
        return ::mount("tmpfs", QFile::encodeName(_path).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QString _path;
    bool _mounted = false;
};

} // namespace TestSupport
