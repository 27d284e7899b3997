/*
 * Works out what a repeat of an earlier job consists of and keeps its document on disk meanwhile.
 * Recipients are chosen by their results and copied without them. keepDocument puts the document
 * into a fresh folder and holds a lock there until removeKeptDocument is called with the path it
 * returned, or the process ends. Both share the map of held locks, guarded by its mutex.
 */
#include "sending/job_resend.h"

#include "platform/download_folder.h"
#include "utils/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {
const QString folderPrefix = u"brevimo-erneut-"_s;
const QString lockName = u".brevimo.lock"_s;

// The locks of the folders this process keeps documents in: while one is held, the folder is in use and
// no other process clears it away as left over.
std::mutex heldLocksMutex;
// Keyed by the folder's canonical path, so that a path leading there through a symbolic link finds
// the same lock.
std::map<QString, std::unique_ptr<QLockFile>> heldLocks;
} // namespace

namespace JobResend {
const QString noFailedRecipients = u"Keine fehlgeschlagenen Empfänger."_s;

QString titleOf(const QString& title)
{
    return title.isEmpty() ? u"(erneut)"_s : title + u" (erneut)"_s;
}

bool hasFailed(const FaxJobRecipient& recipient, std::optional<FaxJobStatus> jobStatus)
{
    // A result decides alone, whatever the job's status: "OK" on a canceled job is no failure.
    if (recipient.resultText)
        return *recipient.resultText != u"OK";
    return jobStatus == FaxJobStatus::canceled;
}

QList<FaxJobRecipient> recipientsToSend(const QList<FaxJobRecipient>& recipients, std::optional<FaxJobStatus> jobStatus,
                                        bool everyone)
{
    QList<FaxJobRecipient> chosen;
    for (const FaxJobRecipient& recipient : recipients)
    {
        if (!everyone && !hasFailed(recipient, jobStatus))
            continue;
        // Built afresh rather than copied, so that the result of the earlier delivery does not
        // travel into the new job.
        FaxJobRecipient again;
        again.faxNumber = recipient.faxNumber;
        if (recipient.name && !recipient.name->isEmpty())
            again.name = recipient.name;
        again.recipientReference = recipient.recipientReference;
        chosen.append(again);
    }
    return chosen;
}

QString documentFileName(const std::optional<QString>& journalName)
{
    if (journalName)
    {
        // A name with a directory part differs from its last part: "a/b.pdf" gives "b.pdf" and is
        // turned down. The leading dot rules out ".." and the lock file's own name.
        const QString name = QFileInfo(*journalName).fileName();
        if (name == *journalName && !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'\\'))
            return name;
    }
    return u"Dokument.pdf"_s;
}

QString keepDocument(const QByteArray& document, const QString& fileName)
{
    QTemporaryDir folder(QString(QDir::tempPath() % u'/' % folderPrefix % u"XXXXXX"_s));
    if (!folder.isValid())
        throw Exception(folder.errorString());
    // Locked before the document is written, so that the document does not lie in an unlocked
    // folder in between.
    std::unique_ptr<QLockFile> lock = DownloadFolder::lockIn(folder.path(), lockName);
    if (!lock->tryLock(0))
        throw Exception(QString(u"Die Sperrdatei in "_s % folder.path() % u" kann nicht angelegt werden."_s));
    const QString path = folder.filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(document) != document.size() || !file.flush())
        throw Exception(file.errorString());
    file.close();
    // From here on the folder outlives this function; a throw further up still has QTemporaryDir
    // delete it with its content.
    folder.setAutoRemove(false);
    const std::lock_guard<std::mutex> guard(heldLocksMutex);
    heldLocks[QFileInfo(folder.path()).canonicalFilePath()] = std::move(lock);
    return path;
}

bool removeKeptDocument(const QString& path)
{
    const QFileInfo file(path);
    // Resolved while the folder still exists: canonicalFilePath() is empty for a path that is
    // gone, and the lock would not be found.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const bool removed = QFile::remove(path) || !file.exists();
    {
        const std::lock_guard<std::mutex> guard(heldLocksMutex);
        // Destroying the lock also deletes its file, which must be gone before rmdir below: that
        // removes an empty folder only.
        heldLocks.erase(folder);
    }
    return QDir().rmdir(file.absolutePath()) && removed;
}

void removeLeftOvers(const QString& temporaryFolder)
{
    DownloadFolder::removeLeftOvers(temporaryFolder, folderPrefix, lockName, std::chrono::seconds(60));
}
} // namespace JobResend
