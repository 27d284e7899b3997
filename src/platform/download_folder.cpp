/*
 * Clears private temporary folders that ended processes have left behind, with a lock file inside
 * each folder telling whether it is still in use. The clean-up takes the same lock through
 * lockIn() that a using process holds, so both sides must pass the same lock name.
 */
#include "platform/download_folder.h"

#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

std::unique_ptr<QLockFile> DownloadFolder::lockIn(const QString& folder, const QString& lockName)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(lockName));
    // A finished installer may wait for hours before it is started, a fetched document for its window.
    lock->setStaleLockTime(0);
    return lock;
}

void DownloadFolder::removeLeftOvers(const QString& temporaryFolder, const QString& prefix, const QString& lockName,
                                     std::chrono::seconds unlockedGrace)
{
    const QDir temporary(temporaryFolder);
    const QDateTime young = QDateTime::currentDateTimeUtc().addSecs(-unlockedGrace.count());
    for (const QString& name : temporary.entryList({prefix + u'*'}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden))
    {
        const QString path = temporary.filePath(name);
        if (!isOwn(path))
            continue;
        QDir folder(path);
        const bool locked = QFileInfo::exists(folder.filePath(lockName));
        // With a grace of 60 s, a folder without a lock file that changed 20 s ago is left alone,
        // since its maker may not have locked it yet. A grace of zero skips this test.
        if (!locked && unlockedGrace.count() > 0 && QFileInfo(path).lastModified().toUTC() > young)
            continue;
        const std::unique_ptr<QLockFile> lock = lockIn(path, lockName);
        if (!lock->tryLock(0))
        {
            Log::d(u"folder in use: " + path);
            continue;
        }
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (file != lockName)
                folder.remove(file);
        // unlock() deletes the lock file, which has to be gone before rmdir(), as that removes
        // only an empty folder.
        lock->unlock();
        if (!temporary.rmdir(name))
            Log::d(u"left-over folder stays: " + path);
    }
}
