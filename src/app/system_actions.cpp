/*
 * Binds the program's requests to the operating system to Qt calls, as replaceable function
 * objects.
 */
#include "app/system_actions.h"

#include "platform/installer_verifier.h"
#include "utils/exception.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>

SystemActions SystemActions::system()
{
    SystemActions actions;
    // Asks the event loop to end and returns, so code after the call still runs.
    actions.exit = [](int exitCode) { QCoreApplication::exit(exitCode); };
    actions.openUrl = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    actions.startInstaller = [](const QString& path) {
        // False means the process could not be started; its later exit code is not seen.
        if (!QProcess::startDetached(path, {}))
            throw Exception(u"Das Programm " % path % u" kann nicht gestartet werden.");
    };
    actions.temporaryFolder = QDir::tempPath();
    actions.installerVerifier = InstallerVerifier::createDefault();
    return actions;
}
