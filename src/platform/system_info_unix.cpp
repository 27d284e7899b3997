/*
 * Collects the system facts on Unix from QSysInfo, sysconf, the standard library and the user
 * database. Each fact is read on its own, so one that fails stays absent without affecting the
 * others.
 */
#include "platform/system_info.h"

#include <QSysInfo>

#include <pwd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
std::optional<QString> nonEmpty(const QString& text)
{
    // QSysInfo answers "unknown" for what it cannot determine.
    if (text.isEmpty() || text == u"unknown")
        return std::nullopt;
    return text;
}

std::optional<QString> loginName()
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggestion; the fixed size then serves instead.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with `found` null means that the user has no entry. The name points into
    // `buffer` and must be copied before that goes.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return nonEmpty(QString::fromLocal8Bit(found->pw_name));
}

class PosixSystemInfo : public SystemInfo
{
public:
    Facts collect() override
    {
        Facts facts;
        facts.osName = nonEmpty(QSysInfo::prettyProductName());
        facts.osDisplayVersion = nonEmpty(QSysInfo::productVersion());
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            facts.memoryMb = static_cast<qint64>(pages) * pageSize / (1024 * 1024);
        // 0 means that the number cannot be determined.
        if (const unsigned cores = std::thread::hardware_concurrency(); cores > 0)
            facts.cpuCores = static_cast<int>(cores);
        facts.loginName = loginName();
        return facts;
    }
};
} // namespace

std::unique_ptr<SystemInfo> SystemInfo::createDefault()
{
    return std::make_unique<PosixSystemInfo>();
}
