/*
 * Gathers facts about Windows, the machine and the user. Each source is asked on its own and
 * leaves its field absent on failure, so one missing fact does not spoil the others. The product
 * name alone depends on a second value, the build number.
 */
#include "platform/win/system_facts.h"

#include <windows.h>

#include <lmcons.h>

#include <cwchar>
#include <string_view>
#include <vector>

namespace {
constexpr wchar_t versionKeyPath[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::optional<std::wstring> versionText(const wchar_t* name)
{
    std::vector<wchar_t> text(128);
    for (;;)
    {
        DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status =
            RegGetValueW(HKEY_LOCAL_MACHINE, versionKeyPath, name, RRF_RT_REG_SZ, nullptr, text.data(), &size);
        if (status == ERROR_MORE_DATA)
        {
            // `size` comes back in bytes: 300 become 151 characters, one more than needed.
            text.resize(size / sizeof(wchar_t) + 1);
            continue;
        }
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // RegGetValueW makes sure the text ends with a zero, so it can be read up to there.
        std::wstring value(text.data());
        if (value.empty())
            return std::nullopt;
        return value;
    }
}

std::optional<std::uint64_t> installedMemoryMb()
{
    ULONGLONG kilobytes = 0;
    // Kilobytes to megabytes: 16777216 gives 16384.
    if (GetPhysicallyInstalledSystemMemory(&kilobytes) && kilobytes > 0)
        return kilobytes / 1024;
    // Systems whose firmware tables do not tell: the memory that Windows can use.
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    // Bytes this time, and usually somewhat less than what is installed, since the firmware and
    // devices keep a part.
    if (GlobalMemoryStatusEx(&status) && status.ullTotalPhys > 0)
        return status.ullTotalPhys / (1024 * 1024);
    return std::nullopt;
}

std::optional<std::wstring> currentLoginName()
{
    wchar_t name[UNLEN + 1] = {};
    DWORD length = UNLEN + 1;
    if (!GetUserNameW(name, &length))
        return std::nullopt;
    // The length that comes back is not to be relied on (Wine leaves it as it was); the text ends at its zero.
    const std::wstring text(name, wcsnlen(name, UNLEN));
    if (text.empty())
        return std::nullopt;
    return text;
}
} // namespace

SystemFacts SystemFacts::collect()
{
    SystemFacts facts;
    facts.productName = versionText(L"ProductName");
    if (facts.productName)
    {
        // A build text that is no number converts to 0 and leaves the name unchanged, as does a
        // missing one.
        if (const auto build = versionText(L"CurrentBuildNumber"))
            facts.productName = correctedProductName(*facts.productName, std::wcstoul(build->c_str(), nullptr, 10));
    }
    facts.displayVersion = versionText(L"DisplayVersion");
    facts.memoryMb = installedMemoryMb();
    // Counts logical processors over all processor groups; a single group holds at most 64.
    if (const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS); count > 0)
        facts.cores = count;
    facts.loginName = currentLoginName();
    return facts;
}

std::wstring SystemFacts::correctedProductName(std::wstring productName, unsigned long build)
{
    constexpr std::wstring_view older = L"Windows 10";
    // Windows 11 still calls itself "Windows 10" in this registry value; its builds start at
    // 22000. "Windows 10 Pro" with 22631 becomes "Windows 11 Pro", with 19045 it stays. Names
    // without "Windows 10", such as those of servers, pass unchanged.
    if (build >= 22000 && productName.find(older) != std::wstring::npos)
        productName.replace(productName.find(older), older.size(), L"Windows 11");
    return productName;
}
