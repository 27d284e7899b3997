/*
 * Lets an installer pass only when InstallerTrust, set up with the publisher from the build
 * settings, gives the outcome `trusted`. Every other outcome is logged with its status in
 * hexadecimal and thrown as an Exception that carries the refusal text.
 */
#include "platform/installer_verifier.h"
#include "platform/win/installer_trust.h"
#include "utils/build_settings.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace {
class SignatureInstallerVerifier : public InstallerVerifier
{
public:
    explicit SignatureInstallerVerifier(const QString& publisher) : _trust(publisher.toStdWString()) {}

    void verify(const QString& path) override
    {
        const InstallerTrust::Verdict verdict = _trust.check(path.toStdWString());
        if (verdict.outcome == InstallerTrust::Outcome::trusted)
            return;
        Log::d(u"installer refused: " % path % u", status " %
               QString::number(static_cast<quint32>(verdict.status), 16));
        throw Exception(QString::fromStdWString(_trust.refusal(verdict)));
    }

private:
    InstallerTrust _trust;
};
} // namespace

std::unique_ptr<InstallerVerifier> InstallerVerifier::createDefault()
{
    return std::make_unique<SignatureInstallerVerifier>(BuildSettings::installerPublisher());
}
