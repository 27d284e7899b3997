/*
 * Creates folders closed to other users and recognises folders the current user owns. Both tasks
 * rest on currentUserSid: create writes that identifier into the descriptor as owner, and
 * isOwnFolder compares a folder's owner with it.
 */
#include "platform/win/private_folder.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

std::wstring PrivateFolder::currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // Expected to fail: without a buffer the call only reports the size needed. Zero afterwards
    // means that failed too, and the text stays empty.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::wstring text;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
    {
        wchar_t* sid = nullptr;
        // The identifier lies inside `buffer`, so the buffer must live until the conversion is
        // done.
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
        {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

std::wstring PrivateFolder::descriptorFor(const std::wstring& userSid)
{
    // Owner: the user. Protected list ("P"): nothing from the folder above; each entry holds for the folder,
    // its files and its subfolders ("OICI"), with full access ("FA").
    return L"O:" + userSid + L"D:P(A;OICI;FA;;;" + userSid + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

unsigned long PrivateFolder::create(const std::wstring& path)
{
    const std::wstring user = currentUserSid();
    if (user.empty())
        return ERROR_INVALID_SID;
    const std::wstring descriptor = descriptorFor(user);
    PSECURITY_DESCRIPTOR security = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1, &security, nullptr))
        return GetLastError();
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = security;
    attributes.bInheritHandle = FALSE;
    // The access list is given at creation, so the folder never exists with inherited rights. The
    // error is fetched before LocalFree can change it. Only the last folder of the path is
    // created.
    const DWORD error = CreateDirectoryW(path.c_str(), &attributes) ? ERROR_SUCCESS : GetLastError();
    LocalFree(security);
    return error;
}

bool PrivateFolder::isOwnFolder(const std::wstring& path)
{
    // The attributes are those of a link itself, not of its target, so the reparse flag reveals
    // it.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    wchar_t* ownerText = nullptr;
    // An unreadable current identifier is empty and equals no owner, so the answer is then false.
    // `owner` points into `descriptor`, which is therefore freed only afterwards.
    const bool own = owner && ConvertSidToStringSidW(owner, &ownerText) && ownerText == currentUserSid();
    LocalFree(ownerText);
    LocalFree(descriptor);
    return own;
}
