#pragma once

#include <QString>
#include <QTest>

#include <unistd.h>

namespace TestSupport {
// Under CI (CI=true: scripts/setup-deps has installed everything and the tests run as root) nothing the
// tests need may be missing: a skip for a missing piece of the environment would hide that a test never ran.
inline bool missingPiecesFail()
{
    return qEnvironmentVariable("CI") == QStringLiteral("true");
}
} // namespace TestSupport

// A piece of the environment the test needs is not there: skips, or fails under CI.
#define SKIP_MISSING(reason)                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        if (TestSupport::missingPiecesFail())                                                                          \
            QFAIL(reason);                                                                                             \
        QSKIP(reason);                                                                                                 \
    } while (false)

// A tmpfs could not be mounted: a skip when the test does not run as root (only root mounts), a failure
// when it does, as then mounting should have worked.
#define SKIP_UNLESS_MOUNTED(mount)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(mount).mounted())                                                                                        \
        {                                                                                                              \
            if (::geteuid() == 0)                                                                                      \
                QFAIL("a tmpfs could not be mounted, although the test runs as root");                                 \
            SKIP_MISSING("a tmpfs can only be mounted as root");                                                       \
        }                                                                                                              \
    } while (false)
