/*
 * Makes every start fail with an Exception that carries a German message for the user, without
 * looking at the path or the version.
 */
#include "platform/installer_starter.h"
#include "utils/exception.h"

namespace {
class RefusingInstallerStarter : public InstallerStarter
{
public:
    void start(const QString&, const QString&) override
    {
        throw Exception(
            QStringLiteral("Die Echtheit des Installationsprogramms kann auf diesem System nicht geprüft werden."));
    }
};
} // namespace

std::unique_ptr<InstallerStarter> InstallerStarter::createDefault()
{
    return std::make_unique<RefusingInstallerStarter>();
}
