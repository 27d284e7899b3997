// The Windows layer on real Win32 calls, run under Wine with a fresh prefix. The checks write the legacy
// registry values of the current user, the system's version key and the trusted roots, so the program
// refuses to run anywhere but under Wine.
#include "checks.h"

#include <windows.h>

#include <cstdio>
#include <utility>

namespace {
bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
} // namespace

bool Checks::expect(bool holds, const std::string& what)
{
    if (holds)
        ++_passed;
    else
    {
        ++_failed;
        std::printf("FAIL %s: %s\n", _group.c_str(), what.c_str());
        std::fflush(stdout);
    }
    return holds;
}

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring ownFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

int main()
{
    Checks checks;
    if (!underWine())
    {
        std::printf("FAIL setup: these checks change the current user's registry and trusted roots; they run only "
                    "under Wine\n");
        std::printf("0 passed, 1 failed\n");
        return 1;
    }
    const std::pair<const char*, void (*)(Checks&)> groups[] = {
        {"legacy registry", checkLegacyRegistry}, {"dpapi", checkDpapi},
        {"installer trust", checkInstallerTrust}, {"installer launch", checkInstallerLaunch},
        {"private folder", checkPrivateFolder},   {"system facts", checkSystemFacts},
        {"window topmost", checkWindowTopmost},
    };
    for (const auto& [name, run] : groups)
    {
        checks.setGroup(name);
        run(checks);
    }
    std::printf("%d passed, %d failed\n", checks.passed(), checks.failed());
    return checks.failed() == 0 ? 0 : 1;
}
