/*
 * Leaves the check and the start of an installer to one InstallerLaunch call and turns its result
 * into log entries and, on failure, an Exception. createDefault() supplies publisher and issuer
 * from the build settings; the launch object also gets this program's own version.
 */
#include "platform/installer_starter.h"
#include "platform/win/installer_launch.h"
#include "utils/build_settings.h"
#include "utils/exception.h"
#include "utils/log.h"

#include <QDir>

namespace {
class SignedInstallerStarter : public InstallerStarter
{
public:
    SignedInstallerStarter(const QString& publisher, const QString& issuer)
        : _launch(InstallerTrust(publisher.toStdWString(), issuer.toStdWString()),
                  BuildSettings::version().toStdWString())
    {
    }

    void start(const QString& path, const QString& version) override
    {
        const std::wstring nativePath = QDir::toNativeSeparators(path).toStdWString();
        const std::wstring expected = version.toStdWString();
        const InstallerLaunch::Result result = _launch.start(nativePath, expected);
        // Tested apart from the outcome, so the entry is written whether or not the installer then
        // started.
        if (result.trust.revocationUnchecked)
            Log::i(u"installer signature checked without revocation: the revocation servers did not answer "
                   u"(status " %
                   QString::number(static_cast<quint32>(result.trust.status), 16) % u')');
        if (result.started())
        {
            Log::i(u"installer started: " % path % (result.elevated ? u" (elevated)" : u""));
            return;
        }
        // The log gets the raw codes, the user the text made from the same result. Through quint32
        // a status of -1 prints as ffffffff.
        Log::d(u"installer not started: " % path % u", status " %
               QString::number(static_cast<quint32>(result.trust.status), 16) % u", error " %
               QString::number(result.error));
        throw Exception(QString::fromStdWString(_launch.failureText(result, expected)));
    }

private:
    InstallerLaunch _launch;
};
} // namespace

std::unique_ptr<InstallerStarter> InstallerStarter::createDefault()
{
    return std::make_unique<SignedInstallerStarter>(BuildSettings::installerPublisher(),
                                                    BuildSettings::installerIssuer());
}
