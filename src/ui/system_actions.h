#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

// What the program asks of the operating system beyond its own window: ending the process, opening an
// address in the browser or a file in its viewer, asking where to save a file and starting a downloaded
// update installer. Tests put in their own, which
// record instead of acting.
struct SystemActions
{
    // Ends the program with the exit code.
    std::function<void(int exitCode)> exit;
    // Opens the address in the user's browser; the program's own opens web addresses (http, https) only.
    std::function<void(const QUrl& address)> openUrl;
    // Opens a file of this computer in the program the system has for its type.
    std::function<void(const QString& path)> openFile;
    // Asks where to save a file, in the system's save dialog over `parent` with `title`, proposing
    // `proposedPath` (folder and name) and offering the file types of `filter` ("PDF-Dokumente (*.pdf)");
    // the chosen path, or the empty text when the user cancels.
    std::function<QString(QWidget* parent, const QString& title, const QString& proposedPath, const QString& filter)>
        chooseSaveFile;
    // Asks for a file to open, in the system's open dialog over `parent` with `title` and the file types of
    // `filter`; the chosen path, or the empty text when the user cancels.
    std::function<QString(QWidget* parent, const QString& title, const QString& filter)> chooseOpenFile;
    // Checks the downloaded installer of `version` and starts it detached, without arguments, as one step
    // (see InstallerStarter); fails with an Exception whose message tells the user why. Called on a worker
    // thread: the check may wait long for the certificate authorities' servers.
    std::function<void(const QString& path, const QString& version)> startInstaller;
    // Where the folders of update downloads are made.
    QString temporaryFolder;
    // Whether the program downloads and starts an update's installer itself (Windows); elsewhere the
    // system's package management brings new versions.
    bool installsUpdates = true;

    // The real ones of the running program.
    static SystemActions system();
};
