/*
 * Hands the facts gathered by SystemFacts::collect() on in the types of SystemInfo: wide strings
 * become QString and numbers are cast. A fact absent there stays absent here.
 */
#include "platform/system_info.h"
#include "platform/win/system_facts.h"

namespace {
std::optional<QString> textOf(const std::optional<std::wstring>& text)
{
    if (!text)
        return std::nullopt;
    // Only absence is carried over as absence; an empty text that is present stays present.
    return QString::fromStdWString(*text);
}

class WindowsSystemInfo : public SystemInfo
{
public:
    Facts collect() override
    {
        const SystemFacts facts = SystemFacts::collect();
        Facts result;
        result.osName = textOf(facts.productName);
        result.osDisplayVersion = textOf(facts.displayVersion);
        if (facts.memoryMb)
            result.memoryMb = static_cast<qint64>(*facts.memoryMb);
        if (facts.cores)
            result.cpuCores = static_cast<int>(*facts.cores);
        result.loginName = textOf(facts.loginName);
        return result;
    }
};
} // namespace

std::unique_ptr<SystemInfo> SystemInfo::createDefault()
{
    return std::make_unique<WindowsSystemInfo>();
}
