#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Facts about this Windows system for the support text. A fact that cannot be read is absent.
class SystemFacts
{
public:
    std::optional<std::wstring> productName;    // "ProductName" of the system's version key
    std::optional<std::wstring> displayVersion; // "DisplayVersion" of the same key, e.g. "23H2"
    std::optional<std::uint64_t> memoryMb;      // installed memory
    std::optional<unsigned> cores;              // logical processors of all processor groups
    std::optional<std::wstring> loginName;      // the current user's login name

    static SystemFacts collect();

    // Windows 11 still writes "Windows 10" into "ProductName"; its build numbers start at 22000.
    static std::wstring correctedProductName(std::wstring productName, unsigned long build);
};
