#include "platform/store_file.h"
#include "utils/exception.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor when it goes out of scope, unless it was closed on purpose (to see the result).
class Descriptor
{
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (_fd >= 0)
            ::close(_fd);
    }

    int get() const { return _fd; }
    // The result of close(2); the descriptor is gone afterwards in any case.
    int close()
    {
        const int result = ::close(_fd);
        _fd = -1;
        return result;
    }

private:
    int _fd;
};

// Writes all of `bytes`, also when the system takes them in several parts; the error number of a failure,
// 0 when all were written. A write cut short (a full disk, a size limit) ends with the error of the next one.
int writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size())
    {
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        done += written;
    }
    return 0;
}

// Reads the descriptor from its current position to the end; the error number of a failure, 0 at the end.
int readAll(int fd, QByteArray& into)
{
    char buffer[16384];
    while (true)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        into.append(buffer, got);
    }
}
} // namespace

StoreFile::Kind StoreFile::kindOf(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat found
    {
    };
    if (::lstat(native.constData(), &found) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::missing : Kind::other;
    if (S_ISREG(found.st_mode))
        return Kind::regular;
    if (S_ISLNK(found.st_mode))
    {
        struct stat target
        {
        };
        if (::stat(native.constData(), &target) != 0 && errno == ENOENT)
            return Kind::danglingLink;
    }
    return Kind::other;
}

std::optional<QByteArray> StoreFile::read(const QString& path, const QString& what)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer without end.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
    {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return std::nullopt;
        if (error == ELOOP)
            throw Exception(notRegularText(what, path));
        throw Exception(unreadableText(what, path, systemError(error)));
    }
    Descriptor file(fd);
    struct stat opened
    {
    };
    if (::fstat(fd, &opened) != 0)
        throw Exception(unreadableText(what, path, systemError(errno)));
    if (!S_ISREG(opened.st_mode))
        throw Exception(notRegularText(what, path));
    // Reads of a regular file block as usual; the flag only mattered for the opening.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(opened.st_size));
    if (const int error = readAll(fd, bytes))
        throw Exception(unreadableText(what, path, systemError(error)));
    return bytes;
}

void StoreFile::replace(const QString& path, const QByteArray& bytes, const QString& what)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    // A name not used before, made with O_EXCL and mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw Exception(unwritableText(what, path, systemError(errno)));
    Descriptor file(fd);
    const auto fail = [&](const QString& reason) {
        ::unlink(temporary.constData());
        throw Exception(unwritableText(what, path, reason));
    };

    if (const int error = writeAll(fd, bytes))
        fail(systemError(error));
    if (::fsync(fd) != 0)
        fail(systemError(errno));
    QByteArray written;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        fail(systemError(errno));
    if (const int error = readAll(fd, written))
        fail(systemError(error));
    if (written != bytes)
        fail(QStringLiteral("die geschriebene Datei weicht vom gemeinten Inhalt ab"));
    if (file.close() != 0)
        fail(systemError(errno));
    // rename(2) replaces a link at the target by the file; it never follows it.
    if (::rename(temporary.constData(), target.constData()) != 0)
        fail(systemError(errno));

    // The new name on the disk too; the store is complete already, so a failure here changes nothing.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        (void)::fsync(folderFd);
        ::close(folderFd);
    }
}
