// Any text: a date that is read must be written and read back to the same point in time. The local clock
// is one that is set forward and back every year, so local times meet skipped and repeated hours.
#include "utils/exception.h"
#include "utils/iso_date.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try
    {
        const IsoDateTime value = IsoDateTime::parse(text);
        const QString written = value.toIsoString();
        const IsoDateTime again = IsoDateTime::parse(written);
        if (again.toIsoString() != written || again.isUtc() != value.isUtc() || again != value)
            __builtin_trap();
    }
    catch (const FormatException&)
    {
    }
    return 0;
}
