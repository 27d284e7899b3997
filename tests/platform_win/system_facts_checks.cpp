/*
 * Compares the facts collected about the system with what Windows itself reports, then checks the
 * correction of product names against a table. One registry value is written before the first
 * collection and removed before the second, so its presence and its absence are both seen. The
 * order write, collect, remove, collect has to be kept, and it needs the right to change the
 * machine-wide version key.
 */
#include "checks.h"
#include "platform/win/system_facts.h"

#include <windows.h>

namespace {
constexpr wchar_t versionKeyPath[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Writes the value, or deletes it when text is null. Deleting a value that is not there counts as
// success, since the wanted state is reached. The size is in bytes and includes the terminator:
// "23H2" is 5 wide characters, so 10 bytes.
bool setDisplayVersion(const wchar_t* text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, versionKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const LSTATUS status = text ? RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                                 static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)))
                                : RegDeleteValueW(key, L"DisplayVersion");
    RegCloseKey(key);
    return status == ERROR_SUCCESS || (!text && status == ERROR_FILE_NOT_FOUND);
}

void presentFacts(Checks& checks)
{
    // Wine's version key has no "DisplayVersion" (its default system predates it); give it one.
    checks.expect(setDisplayVersion(L"23H2"), "DisplayVersion written");
    const SystemFacts facts = SystemFacts::collect();
    checks.expect(facts.productName && facts.productName->find(L"Windows") != std::wstring::npos,
                  "product name names Windows: " + utf8(facts.productName.value_or(L"(absent)")));
    checks.expect(facts.displayVersion == L"23H2",
                  "display version read: " + utf8(facts.displayVersion.value_or(L"(absent)")));

    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx fails unless the size is filled in beforehand.
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    const std::uint64_t usableMb = memory.ullTotalPhys / (1024 * 1024);
    // Installed memory can exceed the usable part, so a range is accepted: with 8000 MB usable,
    // 8000 to 17024 MB pass.
    checks.expect(facts.memoryMb && *facts.memoryMb >= usableMb && *facts.memoryMb <= 2 * usableMb + 1024,
                  "installed memory in MB, at least the usable " + std::to_string(usableMb) + ": " +
                      (facts.memoryMb ? std::to_string(*facts.memoryMb) : std::string("absent")));

    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // GetSystemInfo counts only the current processor group, at most 64, so the collected number
    // may be higher.
    checks.expect(facts.cores && *facts.cores >= 1 && *facts.cores >= system.dwNumberOfProcessors,
                  "processor cores: " + (facts.cores ? std::to_string(*facts.cores) : std::string("absent")));

    // If USERNAME is unset the buffer stays empty and the check fails, as an empty login name is
    // not accepted.
    wchar_t environmentName[256] = {};
    GetEnvironmentVariableW(L"USERNAME", environmentName, 256);
    checks.expect(facts.loginName && !facts.loginName->empty() && *facts.loginName == environmentName,
                  "login name is the user's, " + utf8(environmentName) + ": " +
                      utf8(facts.loginName.value_or(L"(absent)")));

    checks.expect(setDisplayVersion(nullptr), "DisplayVersion removed");
    checks.expect(!SystemFacts::collect().displayVersion, "without DisplayVersion the display version is absent");
}

void productNames(Checks& checks)
{
    // Build 22000 is the lowest one expected to turn Windows 10 into Windows 11; 19045 lies below
    // it. The server row with build 26100 lies above it and keeps its name, so the build alone
    // must not decide.
    const struct
    {
        const wchar_t* stored;
        unsigned long build;
        const wchar_t* shown;
    } rows[] = {
        {L"Windows 10 Pro", 22631, L"Windows 11 Pro"},
        {L"Windows 10 Enterprise", 22000, L"Windows 11 Enterprise"},
        {L"Windows 10 Pro", 19045, L"Windows 10 Pro"},
        {L"Windows Server 2022 Standard", 20348, L"Windows Server 2022 Standard"},
        {L"Windows Server 2025 Datacenter", 26100, L"Windows Server 2025 Datacenter"},
        {L"Microsoft Windows 7", 7601, L"Microsoft Windows 7"},
    };
    for (const auto& row : rows)
    {
        const std::wstring shown = SystemFacts::correctedProductName(row.stored, row.build);
        checks.expect(shown == row.shown, utf8(row.stored) + " build " + std::to_string(row.build) + " shown as " +
                                              utf8(row.shown) + ", got " + utf8(shown));
    }
}
} // namespace

void checkSystemFacts(Checks& checks)
{
    presentFacts(checks);
    productNames(checks);
}
