/*
 * Refuses every installer by throwing an Exception with a German message; the path is not looked
 * at and verify() never returns normally.
 */
#include "platform/installer_verifier.h"
#include "utils/exception.h"

namespace {
class RefusingInstallerVerifier : public InstallerVerifier
{
public:
    void verify(const QString&) override
    {
        throw Exception(
            QStringLiteral("Die Echtheit des Installationsprogramms kann auf diesem System nicht geprüft werden."));
    }
};
} // namespace

std::unique_ptr<InstallerVerifier> InstallerVerifier::createDefault()
{
    return std::make_unique<RefusingInstallerVerifier>();
}
