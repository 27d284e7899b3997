/*
 * Works out the inbox's place as plain text from the user's number, home and session state; no
 * folder is checked or created here.
 */
#include "printer/inbox_location.h"

std::string InboxLocation::path() const
{
    std::string path = base;
    for (const std::string& folder : folders)
    {
        // A base of "/" gets no second slash: "/.local", not "//.local".
        if (path.empty() || path.back() != '/')
            path += '/';
        path += folder;
    }
    return path;
}

InboxLocation InboxLocation::of(uid_t uid, const std::string& home, bool hasSession)
{
    if (hasSession)
        return {sessionFolder(uid), {"brevimo", "inbox"}};
    return {home, {".local", "share", "Tessaro", "Brevimo", "inbox"}};
}

std::string InboxLocation::sessionFolder(uid_t uid)
{
    return "/run/user/" + std::to_string(uid);
}

std::string InboxLocation::sessionBusAddress(uid_t uid)
{
    return "unix:path=" + sessionFolder(uid) + "/bus";
}
