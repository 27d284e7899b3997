#pragma once

#include <QString>

#include <memory>
#include <optional>

// Facts about the system for the support text. A fact that cannot be read is absent; the text then shows
// null in its place.
class SystemInfo
{
public:
    struct Facts
    {
        std::optional<QString> osName;
        std::optional<QString> osDisplayVersion;
        std::optional<qint64> memoryMb;
        std::optional<int> cpuCores;
        std::optional<QString> loginName;
    };

    virtual ~SystemInfo() = default;

    virtual Facts collect() = 0;

    // On Windows the product name and display version from the system's version key, the installed
    // memory, the logical processors and the login name; elsewhere the same facts as the system reports them.
    static std::unique_ptr<SystemInfo> createDefault();
};
