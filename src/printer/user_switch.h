#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

// The user a print job belongs to, and the one-way switch of the backend (run as root by CUPS) to that
// user's identity.
struct UserAccount
{
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

namespace UserSwitch {

enum class Lookup
{
    Found,
    Unknown,
    Failed,
};

// Looks the user up in the user database.
Lookup lookup(const std::string& name, UserAccount& account);

// Takes on the user's identity for good: supplementary groups, group, user, in that order, each checked,
// and then makes sure root cannot be regained. A process that is not root only goes on as itself: when
// it already is that user. Root's own jobs are refused. False when the process must not go on.
bool become(const UserAccount& account);

} // namespace UserSwitch
