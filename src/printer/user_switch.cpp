/*
 * Resolves a user name to an account and gives up root in favour of it. `lookup` fills the
 * UserAccount whose name, uid and gid `become` applies. A false from `become` can come after
 * groups or gid have already changed, so the process is then not necessarily in its former state.
 */
#include "printer/user_switch.h"

#include <cerrno>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace UserSwitch {

Lookup lookup(const std::string& name, UserAccount& account)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    for (;;)
    {
        const int error = ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small. From 16384 bytes, six doublings reach the bound
        // of 1048576; ERANGE at that size ends as Failed.
        if (error == ERANGE && buffer.size() < (1u << 20))
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0)
            return Lookup::Failed;
        break;
    }
    // No error but no entry either: the database answered and does not have the name.
    if (!found)
        return Lookup::Unknown;
    account = {entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir ? entry.pw_dir : ""};
    return Lookup::Found;
}

bool become(const UserAccount& account)
{
    // A job never keeps root's rights, not even root's own job.
    if (account.uid == 0)
        return false;
    if (::geteuid() != 0 && ::getuid() != 0)
        return ::getuid() == account.uid && ::geteuid() == account.uid;

    // Setting groups and gid needs root's rights, which `setuid` gives away, so the uid comes
    // last.
    if (::initgroups(account.name.c_str(), account.gid) != 0)
        return false;
    if (::setgid(account.gid) != 0)
        return false;
    if (::setuid(account.uid) != 0)
        return false;

    // For good: no way back to root, and every id is the user's.
    if (::setuid(0) != -1 || ::seteuid(0) != -1)
        return false;
    uid_t realUid, effectiveUid, savedUid;
    gid_t realGid, effectiveGid, savedGid;
    if (::getresuid(&realUid, &effectiveUid, &savedUid) != 0 || ::getresgid(&realGid, &effectiveGid, &savedGid) != 0)
        return false;
    return realUid == account.uid && effectiveUid == account.uid && savedUid == account.uid && realGid == account.gid &&
           effectiveGid == account.gid && savedGid == account.gid;
}

} // namespace UserSwitch
