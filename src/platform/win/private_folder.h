#pragma once

#include <string>

// Folders that only the current user, the system account and the administrators can open.
namespace PrivateFolder {
// Creates the folder at `path` (which must not exist yet) with its own protected access list: full access
// for these three, inherited by everything created in it, nothing inherited from the folder above.
// Returns 0 or the system's error code (ERROR_ALREADY_EXISTS when something lies at `path`).
unsigned long create(const std::wstring& path);
// The security identifier of the current user, such as "S-1-5-21-…"; empty when it cannot be read.
std::wstring currentUserSid();
// Whether `path` is a folder itself (no link, junction or other reparse point) owned by the current user.
bool isOwnFolder(const std::wstring& path);
// The security descriptor such a folder gets, in the system's text form (SDDL), for the user `userSid`.
std::wstring descriptorFor(const std::wstring& userSid);
} // namespace PrivateFolder
