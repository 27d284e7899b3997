#include "printer/inbox.h"

#include "printer/backend_status.h"
#include "printer/job_file_name.h"
#include "printer/system_error_text.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The document being written, for the termination handler: its folder's handle (-1 when none) and its
// temporary name. The name is in place before the handle is.
volatile std::sig_atomic_t partialFolder = -1;
char partialName[64];

extern "C" void removePartialAndExit(int)
{
    const int folder = partialFolder;
    if (folder >= 0)
        ::unlinkat(folder, partialName, 0);
    ::_exit(BackendStatus::failed);
}

void holdPartial(int folder, const std::string& name)
{
    partialFolder = -1;
    if (name.size() < sizeof partialName)
    {
        std::memcpy(partialName, name.c_str(), name.size() + 1);
        partialFolder = folder;
    }
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Copies the rest of `source` to `target`; on a read failure errno is set and `readFailed` is true.
bool copyRest(int source, int target, bool& readFailed)
{
    std::array<char, 65536> buffer;
    for (;;)
    {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            readFailed = true;
            return false;
        }
        if (got == 0)
            return true;
        if (!writeAll(target, std::string_view(buffer.data(), static_cast<std::size_t>(got))))
            return false;
    }
}

// A name for the file while it is written: hidden, never of the form the program takes up.
std::string temporaryName(std::string_view jobId)
{
    std::array<unsigned char, 8> random{};
    std::size_t got = 0;
    while (got < random.size())
    {
        const ssize_t more = ::getrandom(random.data() + got, random.size() - got, 0);
        if (more < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        got += static_cast<std::size_t>(more);
    }
    std::string name = ".brevimo-";
    name += jobId;
    name += '-';
    static constexpr char digits[] = "0123456789abcdef";
    for (unsigned char byte : random)
    {
        name += digits[byte >> 4];
        name += digits[byte & 0x0F];
    }
    return name + ".part";
}

} // namespace

Inbox::Inbox(int fd, std::string path) : _fd(fd), _path(std::move(path)) {}

Inbox::Inbox(Inbox&& other) noexcept : _fd(other._fd), _path(std::move(other._path))
{
    other._fd = -1;
}

Inbox::~Inbox()
{
    if (_fd >= 0)
        ::close(_fd);
}

void Inbox::removePartialOnTermination()
{
    struct sigaction action
    {
    };
    action.sa_handler = removePartialAndExit;
    sigfillset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

std::optional<Inbox> Inbox::open(const InboxLocation& location, std::string& failure)
{
    std::string path = location.base;
    if (path.empty() || path.front() != '/')
    {
        failure = path + ": " + SystemErrorText::of(ENOENT);
        return std::nullopt;
    }
    // The base is the system's (the session folder, the home of the user database): opened as it is.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        failure = path + ": " + SystemErrorText::of(errno);
        return std::nullopt;
    }
    for (const std::string& folder : location.folders)
    {
        if (path.back() != '/')
            path += '/';
        path += folder;
        int next = ::openat(fd, folder.c_str(), folderFlags);
        if (next < 0 && errno == ENOENT)
        {
            if (::mkdirat(fd, folder.c_str(), 0700) == 0 || errno == EEXIST)
                next = ::openat(fd, folder.c_str(), folderFlags);
        }
        int error = errno;
        // With O_DIRECTORY the kernel answers a link with "not a folder"; the log says what it is.
        struct stat entry
        {
        };
        if (next < 0 && (error == ENOTDIR || error == ELOOP) &&
            ::fstatat(fd, folder.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
            error = ELOOP;
        ::close(fd);
        if (next < 0)
        {
            failure = path + ": " + SystemErrorText::of(error);
            return std::nullopt;
        }
        fd = next;
    }
    return Inbox(fd, path);
}

std::optional<std::string> Inbox::store(std::string_view safeTitle, std::string_view jobId, std::string_view head,
                                        int source, std::string& failure)
{
    std::string temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 10; ++tries)
    {
        temporary = temporaryName(jobId);
        fd = ::openat(_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        failure = SystemErrorText::of(errno);
        return std::nullopt;
    }
    holdPartial(_fd, temporary);
    const auto letGo = [] { partialFolder = -1; };

    bool readFailed = false;
    bool written = writeAll(fd, head) && copyRest(source, fd, readFailed) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (!written)
    {
        ::unlinkat(_fd, temporary.c_str(), 0);
        letGo();
        failure = readFailed ? "Dokument nicht lesbar: " + SystemErrorText::of(error) : SystemErrorText::of(error);
        return std::nullopt;
    }

    for (int attempt = 1; attempt <= JobFileName::maxAttempts; ++attempt)
    {
        const std::string name = JobFileName::of(safeTitle, jobId, attempt);
        if (_renameWithoutReplacing(temporary, name))
        {
            letGo();
            if (::fsync(_fd) != 0)
            {
                // The name may not survive a crash: the job fails, and a failed job leaves no document.
                failure = SystemErrorText::of(errno);
                ::unlinkat(_fd, name.c_str(), 0);
                return std::nullopt;
            }
            return _path + "/" + name;
        }
        if (errno != EEXIST)
            break;
    }
    error = errno;
    ::unlinkat(_fd, temporary.c_str(), 0);
    letGo();
    failure = SystemErrorText::of(error);
    return std::nullopt;
}

bool Inbox::_renameWithoutReplacing(const std::string& temporary, const std::string& name) const
{
    if (::renameat2(_fd, temporary.c_str(), _fd, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name just the same.
    if (::linkat(_fd, temporary.c_str(), _fd, name.c_str(), 0) != 0)
        return false;
    ::unlinkat(_fd, temporary.c_str(), 0);
    return true;
}
