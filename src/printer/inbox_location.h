#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Where a user's print jobs wait for the program: "/run/user/{uid}/brevimo/inbox" while the user has a
// session (the folder "/run/user/{uid}" exists), else "~/.local/share/Tessaro/Brevimo/inbox".
struct InboxLocation
{
    // A folder that the system made for the user ("/run/user/{uid}" or the home from the user database);
    // links on the way to it are the system's.
    std::string base;
    // The folders below the base, outermost first, created when missing; never followed when a link.
    std::vector<std::string> folders;

    std::string path() const;

    static InboxLocation of(uid_t uid, const std::string& home, bool hasSession);

    // "/run/user/{uid}": present while the user is logged in.
    static std::string sessionFolder(uid_t uid);
    // The D-Bus address of the user's session bus: "unix:path=/run/user/{uid}/bus".
    static std::string sessionBusAddress(uid_t uid);
};
