#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QFileSystemWatcher;
class QTimer;

// The file of the account store as bytes, shared by every process of the user: the lock file beside it
// that all of them take around a change, reading, replacing the whole file atomically, and observing it
// for what other processes write. It knows nothing of what the bytes hold.
//
// The object remembers the bytes and the file's size and time as it last read or wrote them; observation
// announces only bytes that differ from those.
class AccountStoreFile : public QObject
{
    Q_OBJECT

public:
    // Held while the store is changed; null when no lock file can be made beside the store.
    using Lock = std::unique_ptr<QLockFile>;

    explicit AccountStoreFile(QString path, QObject* parent = nullptr);
    ~AccountStoreFile() override;

    // The lock file that every process takes around a change of the store at `path`.
    static QString lockPath(const QString& path);
    // The store's name in the texts of its failures.
    static QString noun();

    const QString& path() const { return _path; }

    // How long acquireLock() waits for another process to release the store before it fails.
    void setLockTimeout(std::chrono::milliseconds timeout) { _lockTimeout = timeout; }

    // The lock, once no other process holds it; null when no lock file can be made beside the store (a
    // folder that cannot be written): then the store can be read but not changed, by any process. Fails
    // when another process holds it longer than the lock timeout.
    QCoro::Task<Lock> acquireLock();
    // Fails with the reason why no lock could be made when `lock` is null.
    void requireLock(const Lock& lock) const;

    // The file's whole content; empty when there is no file. Call it under the lock.
    QByteArray read();
    // Replaces the file by one holding `bytes`; a reader sees the old or the new file, never a part, and a
    // failure leaves the old one. Call it under the lock.
    void replace(const QByteArray& bytes);

    // Starts observing the file (once; later calls do nothing).
    void watch();

Q_SIGNALS:
    // The file holds other bytes than this object last read or wrote: another process has written it.
    // Emitted once the lock is released again.
    void changedElsewhere(const QByteArray& bytes);

private:
    // The file's size and time, to tell cheaply whether it may have changed.
    struct FileStamp
    {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };
    enum class LockAttempt
    {
        locked,
        busy,
        impossible,
    };

    LockAttempt _tryLock(QLockFile& lock) const;
    FileStamp _stamp() const;
    void _touched(bool file);
    void _check();

    QString _path;
    std::chrono::milliseconds _lockTimeout{15000};
    // Why the last attempt could make no lock beside the store.
    QString _lockFailure;

    // The bytes and stamp last read or written by this object.
    QByteArray _knownBytes;
    FileStamp _knownStamp;

    QFileSystemWatcher* _watcher = nullptr;
    QTimer* _checkTimer = nullptr;
    bool _fileTouched = false;
};
