#pragma once

#include "printer/inbox_location.h"

#include <optional>
#include <string>
#include <string_view>

// A user's inbox folder, held open: everything below it is reached relative to that handle, so no link
// put in its path later changes where a document goes.
class Inbox
{
public:
    Inbox(Inbox&& other) noexcept;
    Inbox& operator=(Inbox&&) = delete;
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;
    ~Inbox();

    // Opens the inbox, creating the missing folders below the base with mode 0700, each relative to the
    // one above it. A folder below the base that is a symbolic link is refused, never followed. On failure
    // nothing is returned and `failure` reads "{path}: {reason}".
    static std::optional<Inbox> open(const InboxLocation& location, std::string& failure);

    // From now on, ending the process with SIGTERM (CUPS cancelling the job) removes a document being
    // written before the process exits with BackendStatus::failed.
    static void removePartialOnTermination();

    const std::string& path() const { return _path; }

    // Stores a document, `head` followed by the rest of `source`: written to a temporary name created
    // exclusively (mode 0600), synced, then renamed to the first free name of JobFileName::of without
    // replacing a file, and the folder synced. Returns the stored file's path; on failure nothing is
    // left behind and `failure` holds the reason.
    std::optional<std::string> store(std::string_view safeTitle, std::string_view jobId, std::string_view head,
                                     int source, std::string& failure);

private:
    Inbox(int fd, std::string path);

    // Renames the temporary file to `name` unless that name exists; false with errno set otherwise.
    bool _renameWithoutReplacing(const std::string& temporary, const std::string& name) const;

    int _fd;
    std::string _path;
};
