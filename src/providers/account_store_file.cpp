#include "providers/account_store_file.h"

#include "platform/store_file.h"
#include "utils/exception.h"
#include "utils/log.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLockFile>
#include <QRandomGenerator>
#include <QTimer>

#include <utility>

namespace {
// A change holds the lock for milliseconds. A lock file older than this is left by a process that hangs;
// one left by a process that ended is taken over at once (QLockFile looks at its process id).
constexpr int staleLockMs = 30000;
// Pause between two attempts to take a lock another process holds, varied so that waiting processes
// do not all try in the same moment.
constexpr int retryMinMs = 10;
constexpr int retryMaxMs = 40;
// Time for a burst of file events to settle before the store is looked at.
constexpr int settleMs = 50;

const QString lockNoun = QStringLiteral("Die Sperrdatei");

// QLockFile reads a lock file that is there already, through a link and waiting for a writer of a FIFO;
// so what stands at the lock's name is looked at first. A dangling link is left by no running process and
// is taken over like a stale lock: removed under the guard QLockFile itself takes for removing a stale lock
// file, so that two processes never both remove something and then both hold the lock. Anything else that
// is not a regular file is refused.
void checkLockFile(const QString& path)
{
    const QString guardPath = path % u".rmlock";
    switch (StoreFile::kindOf(path))
    {
    case StoreFile::Kind::missing:
    case StoreFile::Kind::regular:
        return;
    case StoreFile::Kind::other:
        throw Exception(StoreFile::notRegularText(lockNoun, path));
    case StoreFile::Kind::danglingLink:
        break;
    }
    const StoreFile::Kind guardKind = StoreFile::kindOf(guardPath);
    if (guardKind != StoreFile::Kind::missing && guardKind != StoreFile::Kind::regular)
        throw Exception(StoreFile::notRegularText(lockNoun, guardPath));
    QLockFile guard(guardPath);
    if (guard.tryLock(0) && StoreFile::kindOf(path) == StoreFile::Kind::danglingLink)
    {
        Log::d(u"Taking over the lock " % path % u", a link to nothing");
        QFile::remove(path);
    }
}
} // namespace

AccountStoreFile::AccountStoreFile(QString path, QObject* parent) : QObject(parent), _path(std::move(path)) {}

AccountStoreFile::~AccountStoreFile() = default;

QString AccountStoreFile::lockPath(const QString& path)
{
    // Not "<file>.lock": QSettings takes that one, waiting without limit, whenever it writes a file.
    return path % u".lck";
}

QString AccountStoreFile::noun()
{
    return QStringLiteral("Die Einstellungsdatei");
}

// ---- the lock ----

AccountStoreFile::LockAttempt AccountStoreFile::_tryLock(QLockFile& lock) const
{
    // The lock file lives beside the store, so the store's folder must exist first; when it cannot be
    // made, taking the lock fails and says so.
    QDir().mkpath(QFileInfo(_path).absolutePath());
    checkLockFile(lockPath(_path));
    lock.setStaleLockTime(staleLockMs);
    if (lock.tryLock(0))
        return LockAttempt::locked;
    return lock.error() == QLockFile::LockFailedError ? LockAttempt::busy : LockAttempt::impossible;
}

QCoro::Task<AccountStoreFile::Lock> AccountStoreFile::acquireLock()
{
    auto lock = std::make_unique<QLockFile>(lockPath(_path));
    const QDeadlineTimer deadline(_lockTimeout);
    while (true)
    {
        const LockAttempt attempt = _tryLock(*lock);
        if (attempt == LockAttempt::locked)
            co_return lock;
        if (attempt == LockAttempt::impossible)
        {
            const QString folder = QFileInfo(_path).absolutePath();
            if (!QFileInfo(folder).isDir())
                _lockFailure = u"der Ordner " % folder % u" kann nicht angelegt werden";
            else if (lock->error() == QLockFile::PermissionError)
                _lockFailure = u"keine Schreibberechtigung im Ordner " % folder;
            else
                _lockFailure = u"die Sperrdatei " % lockPath(_path) % u" kann nicht angelegt werden";
            Log::d(u"No lock can be made beside " % _path % u": " % _lockFailure);
            co_return Lock();
        }
        if (deadline.hasExpired())
            throw Exception(u"Die Einstellungsdatei " % _path % u" ist durch einen anderen Vorgang gesperrt.");
        const std::chrono::milliseconds pause(QRandomGenerator::global()->bounded(retryMinMs, retryMaxMs));
        co_await QCoro::sleepFor(pause);
    }
}

void AccountStoreFile::requireLock(const Lock& lock) const
{
    if (!lock)
        throw Exception(StoreFile::unwritableText(noun(), _path, _lockFailure));
}

// ---- reading and writing, under the lock ----

QByteArray AccountStoreFile::read()
{
    // Known before it is read: a file that cannot be read is not looked at again until it changes.
    _knownStamp = _stamp();
    QByteArray bytes = StoreFile::read(_path, noun()).value_or(QByteArray());
    _knownBytes = bytes;
    return bytes;
}

void AccountStoreFile::replace(const QByteArray& bytes)
{
    // Written beside the store, checked and renamed over it.
    StoreFile::replace(_path, bytes, noun());
    _knownBytes = bytes;
    _knownStamp = _stamp();
}

// ---- observing ----

AccountStoreFile::FileStamp AccountStoreFile::_stamp() const
{
    const QFileInfo info(_path);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified()};
}

void AccountStoreFile::watch()
{
    if (_watcher)
        return;
    _watcher = new QFileSystemWatcher(this);
    _checkTimer = new QTimer(this);
    _checkTimer->setSingleShot(true);
    _checkTimer->setInterval(settleMs);
    connect(_checkTimer, &QTimer::timeout, this, &AccountStoreFile::_check);
    connect(_watcher, &QFileSystemWatcher::fileChanged, this, [this] { _touched(true); });
    connect(_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { _touched(false); });
    // The folder too: the store is replaced by renaming, which ends a watch on the file itself, and the
    // file may not exist yet.
    const QString folder = QFileInfo(_path).absolutePath();
    if (QFileInfo::exists(folder))
        _watcher->addPath(folder);
    if (QFileInfo::exists(_path))
        _watcher->addPath(_path);
}

void AccountStoreFile::_touched(bool file)
{
    _fileTouched = _fileTouched || file;
    if (!_checkTimer->isActive())
        _checkTimer->start();
}

// An event of the folder (a lock file, a temporary file) counts only when the file's size or time differs
// from what this object last read or wrote; an event of the file itself is always checked against the bytes.
void AccountStoreFile::_check()
{
    if (!_watcher->files().contains(_path) && QFileInfo::exists(_path))
        _watcher->addPath(_path);
    if (!_fileTouched && _stamp() == _knownStamp)
        return;

    QByteArray bytes;
    try
    {
        QLockFile lock(lockPath(_path));
        if (_tryLock(lock) == LockAttempt::busy)
        {
            // Another process is changing the store: look again once it is done.
            _checkTimer->start();
            return;
        }
        _fileTouched = false;
        const QByteArray before = _knownBytes;
        bytes = read();
        if (bytes == before)
            return;
    }
    catch (const std::exception& error)
    {
        // The next change reads the store again and reports the failure to its caller.
        _fileTouched = false;
        Log::d(u"The changed store cannot be read: " % errorText(error));
        return;
    }
    Q_EMIT changedElsewhere(bytes);
}
