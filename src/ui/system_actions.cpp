/*
 * Fills the table of actions with the real calls into Qt and the installer starter. Callers reach
 * the system through these function objects, so single ones can be replaced.
 */
#include "ui/system_actions.h"

#include "platform/installer_starter.h"
#include "updates/update_links.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>

SystemActions SystemActions::system()
{
    SystemActions actions;
    // Only tells the event loop to return with this code; the calling code runs on first.
    actions.exit = [](int exitCode) { QCoreApplication::exit(exitCode); };
    actions.openUrl = [](const QUrl& address) {
        // Other schemes would start whatever program the system has registered for them, so they
        // are only logged.
        if (UpdateLinks::isWebLink(address))
            QDesktopServices::openUrl(address);
        else
            Log::i(u"not opened, no web address: " % address.toString());
    };
    actions.openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    actions.chooseSaveFile = [](QWidget* parent, const QString& title, const QString& proposedPath,
                                const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, proposedPath, filter);
    };
    actions.chooseOpenFile = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, QDir::homePath(), filter);
    };
    // The lambda shares ownership, so the starter lives as long as any copy of the action.
    std::shared_ptr<InstallerStarter> installers = InstallerStarter::createDefault();
    actions.startInstaller = [installers](const QString& path, const QString& version) {
        installers->start(path, version);
    };
    actions.temporaryFolder = QDir::tempPath();
#ifndef Q_OS_WIN
    actions.installsUpdates = false;
#endif
    return actions;
}
