#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class InstallerVerifier;

// What the program asks of the operating system beyond its own window: ending the process, opening an
// address in the browser and starting a downloaded update installer. Tests put in their own, which
// record instead of acting.
struct SystemActions
{
    // Ends the program with the exit code.
    std::function<void(int exitCode)> exit;
    // Opens the address in the user's browser.
    std::function<void(const QUrl& address)> openUrl;
    // Starts the installer detached, without arguments; fails with an Exception.
    std::function<void(const QString& path)> startInstaller;
    // Where an update installer is downloaded to.
    QString temporaryFolder;
    // Decides whether a downloaded installer may be started at all.
    std::shared_ptr<InstallerVerifier> installerVerifier;

    // The real ones of the running program.
    static SystemActions system();
};
