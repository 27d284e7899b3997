/*
 * Checks the private folder from two sides: the security descriptor it is made with, taken apart
 * in memory, and the folder that lands on disk. The user's SID comes first because the later
 * access lists are compared with it. The folder made near the start then serves the checks on
 * disk, the ownership test and the attempt to create the same file twice, so the order of the
 * steps matters. Folder and file stay behind at the end and are cleared at the start of the next
 * run.
 */
#include "checks.h"
#include "platform/win/private_folder.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace {
// The security descriptor of a file or folder in its text form: owner and access list.
std::wstring securityOf(const std::wstring& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The call allocates the descriptor, hence the LocalFree below. On failure the caller gets an
    // empty string, in which a search for a SID misses, so the check that uses it fails.
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    wchar_t* text = nullptr;
    std::wstring result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
    {
        result = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

} // namespace

void checkPrivateFolder(Checks& checks)
{
    const std::wstring user = PrivateFolder::currentUserSid();
    if (!checks.expect(user.rfind(L"S-1-5-", 0) == 0, "current user's identifier: " + utf8(user)))
        return;
    const std::wstring folder = ownFolder() + L"private-folder";
    // RemoveDirectoryW takes only an empty folder, so the file of an earlier run goes first. On a
    // first run both calls fail, which does not matter.
    DeleteFileW((folder + L"\\installer.exe").c_str());
    RemoveDirectoryW(folder.c_str());
    checks.expect(PrivateFolder::create(folder) == ERROR_SUCCESS, "folder created");
    checks.expect(PrivateFolder::create(folder) == ERROR_ALREADY_EXISTS, "an existing folder is not taken over");

    // The descriptor the folder is made with: owned by the user, nothing inherited from above, exactly
    // three entries that allow everything and pass on to files and subfolders: the user, SYSTEM,
    // Administrators. (Wine does not keep access lists on disk; Windows shows them on the folder itself.)
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool converted = ConvertStringSecurityDescriptorToSecurityDescriptorW(
        PrivateFolder::descriptorFor(user).c_str(), SDDL_REVISION_1, &descriptor, nullptr);
    if (checks.expect(converted, "descriptor is valid"))
    {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(descriptor, &control, &revision);
        checks.expect((control & SE_DACL_PROTECTED) != 0, "access list protected from inheritance");
        PSID owner = nullptr;
        BOOL ownerDefaulted = FALSE;
        wchar_t* ownerText = nullptr;
        checks.expect(GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) && owner &&
                          ConvertSidToStringSidW(owner, &ownerText) && ownerText == user,
                      "owner is the user");
        // LocalFree accepts null, so this also holds when the owner could not be converted.
        LocalFree(ownerText);
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL acl = nullptr;
        GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
        std::wstring allowed;
        // Starts false without a list, because a missing access list would mean access for
        // everyone.
        bool allFull = acl != nullptr;
        for (DWORD i = 0; acl && i < acl->AceCount; ++i)
        {
            void* entry = nullptr;
            if (!GetAce(acl, i, &entry))
                continue;
            const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            // Masking the flags first asks for both inherit bits and ignores further ones. A deny
            // entry or a narrower mask turns allFull false for good.
            allFull = allFull && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && ace->Mask == FILE_ALL_ACCESS &&
                      (ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) ==
                          (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
            wchar_t* sid = nullptr;
            // The SID is stored inside the entry and begins at SidStart, so that field's address
            // serves as the SID pointer; only the text made from it is freed.
            if (ConvertSidToStringSidW(const_cast<DWORD*>(&ace->SidStart), &sid))
            {
                // Joined with single spaces in list order, so the comparison below fixes the
                // accounts and also their order.
                allowed += std::wstring(allowed.empty() ? L"" : L" ") + sid;
                LocalFree(sid);
            }
        }
        checks.expect(present && acl && acl->AceCount == 3 && allFull && allowed == user + L" S-1-5-18 S-1-5-32-544",
                      "full access for the user, SYSTEM and Administrators only: " + utf8(allowed));
        LocalFree(descriptor);
    }
    // What Wine keeps of it on disk: the owner, and the user's access.
    const std::wstring security = securityOf(folder);
    // In the text form an entry ends with its account, as in (A;;FA;;;SID). Searching for
    // semicolon, SID and closing bracket therefore finds an entry for this user and not the owner
    // part.
    checks.expect(security.find(L"O:" + user) == 0 && security.find(L";" + user + L")") != std::wstring::npos,
                  "on disk: owned by the user, who may open it: " + utf8(security));

    checks.expect(PrivateFolder::isOwnFolder(folder), "the folder counts as the user's own");
    checks.expect(!PrivateFolder::isOwnFolder(folder + L"\\missing"), "a missing folder does not");
    // A file made in it inherits the same three entries; a second creation of the same name fails.
    const std::wstring file = folder + L"\\installer.exe";
    const HANDLE created =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    checks.expect(created != INVALID_HANDLE_VALUE, "file created in it");
    if (created != INVALID_HANDLE_VALUE)
        CloseHandle(created);
    const std::wstring fileSecurity = securityOf(file);
    checks.expect(fileSecurity.find(L";" + user + L")") != std::wstring::npos,
                  "file open to the user: " + utf8(fileSecurity));
    const HANDLE again =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    checks.expect(again == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS,
                  "an existing file is not created anew");
    if (again != INVALID_HANDLE_VALUE)
        CloseHandle(again);
    checks.expect(!PrivateFolder::isOwnFolder(file), "a file is no folder");
}
