#include "providers/config.h"

#include "platform/legacy_key_source.h"
#include "platform/secret_protection.h"
#include "platform/store_file.h"
#include "utils/exception.h"
#include "utils/key_mask.h"
#include "utils/log.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace {
const QString accountsEntry = QStringLiteral("accounts");
const QString defaultAccountName = QStringLiteral("Standardkonto");

// A change holds the lock for milliseconds. A lock file older than this is left by a process that hangs;
// one left by a process that ended is taken over at once (QLockFile looks at its process id).
constexpr int staleLockMs = 30000;
// Pause between two attempts to take a lock another process holds, varied so that waiting processes
// do not all try in the same moment.
constexpr int retryMinMs = 10;
constexpr int retryMaxMs = 40;
// Time for a burst of file events to settle before the store is looked at.
constexpr int settleMs = 50;

const QString storeNoun = QStringLiteral("Die Einstellungsdatei");
const QString lockNoun = QStringLiteral("Die Sperrdatei");

Exception unreadable(const QString& path, const QString& reason)
{
    return Exception(StoreFile::unreadableText(storeNoun, path, reason));
}

Exception unwritable(const QString& path, const QString& reason)
{
    return Exception(StoreFile::unwritableText(storeNoun, path, reason));
}

// QSettings keeps each file it has read in a cache of the process and answers from it as long as the
// file's size and modification time look unchanged; a store that another process replaced within one tick
// of the file system's clock would be read stale, and a write that failed would stay pending in that cache
// and be read back as if it were stored. So the store is never opened through QSettings under its own
// name: its bytes, read under the lock, are parsed and serialised in a private copy under a name not used
// before, and the store is then replaced as a whole.
class IniCopy
{
public:
    using Failure = Exception (*)(const QString& storePath, const QString& reason);

    IniCopy(const QByteArray& bytes, const QString& storePath, Failure failure)
        : _storePath(storePath), _failure(failure)
    {
        if (!_dir.isValid())
            throw _failure(_storePath, copyFailure(_dir.errorString()));
        _path = _dir.filePath(QStringLiteral("store.ini"));
        QFile file(_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            throw _failure(_storePath, copyFailure(file.errorString()));
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw _failure(_storePath, copyFailure(file.errorString()));
    }

    // Checks what QSettings reports for the copy, in the store's own name.
    void check(const QSettings& settings) const
    {
        switch (settings.status())
        {
        case QSettings::NoError:
            return;
        case QSettings::AccessError:
            throw _failure(_storePath, copyFailure(QStringLiteral("Zugriffsfehler")));
        case QSettings::FormatError:
            throw FormatException(u"Die Einstellungsdatei " % _storePath % u" ist beschädigt.");
        }
    }

    QByteArray bytes() const
    {
        QFile file(_path);
        if (!file.open(QIODevice::ReadOnly))
            throw _failure(_storePath, copyFailure(file.errorString()));
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw _failure(_storePath, copyFailure(file.errorString()));
        return bytes;
    }

    const QString& path() const { return _path; }
    // The reason of a failure of the copy, which lies in the temporary folder, not beside the store.
    static QString copyFailure(const QString& reason)
    {
        return u"Arbeitskopie in " % QDir::tempPath() % u": " % reason;
    }

private:
    QTemporaryDir _dir;
    QString _path;
    QString _storePath;
    Failure _failure;
};

// What an INI text holds: its "accounts" entry (absent when it has none) and the names of all its entries.
struct IniContent
{
    std::optional<QStringList> accounts;
    QStringList keys;
};

IniContent readIni(const QByteArray& bytes, const QString& storePath, IniCopy::Failure failure)
{
    if (bytes.isEmpty())
        return {};
    IniCopy copy(bytes, storePath, failure);
    const QSettings settings(copy.path(), QSettings::IniFormat);
    copy.check(settings);
    IniContent content;
    if (settings.contains(accountsEntry))
        content.accounts = settings.value(accountsEntry).toStringList();
    content.keys = settings.allKeys();
    content.keys.sort();
    return content;
}

// The "accounts" entry of the store's bytes; absent when the store has none.
std::optional<QStringList> parseAccounts(const QByteArray& bytes, const QString& storePath)
{
    return readIni(bytes, storePath, unreadable).accounts;
}

// The store's bytes with "accounts" replaced by `texts`; every other entry of `base` stays as it was.
// QSettings does not notice every failure to write its file (a write cut short by a full disk or a size
// limit can pass as success), so what it wrote is read again under a new name and compared with what was
// meant before it may replace the store.
QByteArray withAccounts(const QByteArray& base, const QStringList& texts, const QString& storePath)
{
    QStringList keys = readIni(base, storePath, unwritable).keys;
    if (!keys.contains(accountsEntry))
    {
        keys.append(accountsEntry);
        keys.sort();
    }
    IniCopy copy(base, storePath, unwritable);
    {
        QSettings settings(copy.path(), QSettings::IniFormat);
        copy.check(settings);
        settings.setValue(accountsEntry, texts);
        settings.sync();
        copy.check(settings);
    }
    QByteArray bytes = copy.bytes();
    const Exception incomplete =
        unwritable(storePath, IniCopy::copyFailure(QStringLiteral("unvollständig geschrieben")));
    IniContent written;
    try
    {
        written = readIni(bytes, storePath, unwritable);
    }
    catch (const FormatException&)
    {
        throw incomplete;
    }
    if (written.accounts != texts || written.keys != keys)
        throw incomplete;
    return bytes;
}

bool taken(const QList<ApiAccountPtr>& accounts, const std::optional<QString>& apiKey,
           const Config::HasApiAccountOptions& options)
{
    const bool byName = options.name && !options.name->isEmpty();
    const bool byKey = apiKey && !apiKey->isEmpty();
    return std::any_of(accounts.begin(), accounts.end(), [&](const ApiAccountPtr& account) {
        if (options.ignore && account == options.ignore)
            return false;
        return (byName && account->name() == *options.name) || (byKey && account->apiKey() == *apiKey);
    });
}
} // namespace

Config::Config(QString settingsPath, std::shared_ptr<SecretProtection> protection,
               std::shared_ptr<LegacyKeySource> legacyKeys, QObject* parent)
    : QObject(parent), _settingsPath(std::move(settingsPath)), _protection(std::move(protection)),
      _legacyKeys(std::move(legacyKeys))
{
}

Config::~Config() = default;

QString Config::defaultSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) % u"/Tessaro/Brevimo/brevimo.ini";
}

QString Config::lockPath(const QString& settingsPath)
{
    // Not "<file>.lock": QSettings takes that one, waiting without limit, whenever it writes a file.
    return settingsPath % u".lck";
}

// ---- the lock ----

namespace {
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

Config::LockAttempt Config::_tryLock(QLockFile& lock) const
{
    // The lock file lives beside the store, so the store's folder must exist first; when it cannot be
    // made, taking the lock fails and says so.
    QDir().mkpath(QFileInfo(_settingsPath).absolutePath());
    checkLockFile(lockPath(_settingsPath));
    lock.setStaleLockTime(staleLockMs);
    if (lock.tryLock(0))
        return LockAttempt::locked;
    return lock.error() == QLockFile::LockFailedError ? LockAttempt::busy : LockAttempt::impossible;
}

// The lock, once no other process holds it; null when no lock file can be made beside the store (a
// folder that cannot be written): then the store can be read but not changed, by any process.
QCoro::Task<std::unique_ptr<QLockFile>> Config::_acquireLock()
{
    auto lock = std::make_unique<QLockFile>(lockPath(_settingsPath));
    const QDeadlineTimer deadline(_lockTimeout);
    while (true)
    {
        const LockAttempt attempt = _tryLock(*lock);
        if (attempt == LockAttempt::locked)
            co_return lock;
        if (attempt == LockAttempt::impossible)
        {
            const QString folder = QFileInfo(_settingsPath).absolutePath();
            if (!QFileInfo(folder).isDir())
                _lockFailure = u"der Ordner " % folder % u" kann nicht angelegt werden";
            else if (lock->error() == QLockFile::PermissionError)
                _lockFailure = u"keine Schreibberechtigung im Ordner " % folder;
            else
                _lockFailure = u"die Sperrdatei " % lockPath(_settingsPath) % u" kann nicht angelegt werden";
            Log::d(u"No lock can be made beside " % _settingsPath % u": " % _lockFailure);
            co_return std::unique_ptr<QLockFile>();
        }
        if (deadline.hasExpired())
            throw Exception(u"Die Einstellungsdatei " % _settingsPath % u" ist durch einen anderen Vorgang gesperrt.");
        const std::chrono::milliseconds pause(QRandomGenerator::global()->bounded(retryMinMs, retryMaxMs));
        co_await QCoro::sleepFor(pause);
    }
}

void Config::_requireLock(const std::unique_ptr<QLockFile>& lock) const
{
    if (!lock)
        throw unwritable(_settingsPath, _lockFailure);
}

// ---- reading and writing, under the lock ----

Config::Snapshot Config::_readStore()
{
    // Known before it is read: a store that cannot be read or parsed is not looked at again until it changes.
    Snapshot snapshot;
    _knownStamp = _stamp();
    snapshot.bytes = StoreFile::read(_settingsPath, storeNoun).value_or(QByteArray());
    _knownBytes = snapshot.bytes;
    const std::optional<QStringList> texts = parseAccounts(snapshot.bytes, _settingsPath);
    snapshot.present = texts.has_value();
    snapshot.texts = texts.value_or(QStringList());
    return snapshot;
}

void Config::_writeStore(const QByteArray& base, const QList<ApiAccountPtr>& accounts)
{
    QStringList texts;
    texts.reserve(accounts.size());
    for (const ApiAccountPtr& account : accounts)
    {
        nlohmann::ordered_json json = account->toJson();
        // A key that could not be read is written back exactly as it was found.
        const auto& unreadableForm = account->unreadableStoredForm();
        json["apiKey"] = (unreadableForm ? *unreadableForm : _protection->protect(account->apiKey())).toStdString();
        texts.append(QString::fromStdString(json.dump()));
    }
    const QByteArray bytes = withAccounts(base, texts, _settingsPath);
    // Written beside the store, checked and renamed over it: a reader sees the old or the new store, never
    // a part, and a write that fails leaves the old one.
    StoreFile::replace(_settingsPath, bytes, storeNoun);
    _knownBytes = bytes;
    _knownStamp = _stamp();
}

// Appends the accounts of `texts` to `into` one by one, so that a failure leaves those before the bad entry.
void Config::_readAccounts(const QStringList& texts, QList<ApiAccountPtr>& into) const
{
    for (const QString& text : texts)
        into.append(_readAccount(text));
}

ApiAccountPtr Config::_readAccount(const QString& text) const
{
    nlohmann::ordered_json json;
    try
    {
        json = nlohmann::ordered_json::parse(text.toStdString());
    }
    catch (const nlohmann::json::exception& error)
    {
        throw FormatException(QString::fromUtf8(error.what()));
    }
    ApiAccountPtr account = ApiAccount::fromJson(json);
    const QString stored = account->apiKey();
    if (SecretProtection::isProtected(stored))
    {
        try
        {
            account->setApiKey(_protection->unprotect(stored));
        }
        catch (const Exception& error)
        {
            account->markKeyUnreadable(stored, error.message());
            Log::d(u"Key of account " % account->name() % u" cannot be read: " % error.message());
        }
    }
    return account;
}

// Takes over the legacy keys into a store made of `base` and the imported accounts, and removes the legacy
// values only once that store is written.
QList<ApiAccountPtr> Config::_importLegacyKeys(const QByteArray& base)
{
    QList<ApiAccountPtr> imported;
    bool importedDefault = false;
    QStringList importedNamed;

    if (const auto defaultValue = _legacyKeys->readDefaultKey(); defaultValue && defaultValue->key)
    {
        imported.append(ApiAccount::create(defaultAccountName, *defaultValue->key));
        importedDefault = true;
    }
    if (const auto named = _legacyKeys->readNamedKeys())
    {
        for (const LegacyKeySource::NamedValue& value : *named)
        {
            if (!value.name)
            {
                // Left in place: nothing of it is lost, and it can be looked at by hand.
                Log::d(u"skip named key " % maskApiKey(value.key) % u" with data that is not a text");
                continue;
            }
            imported.append(ApiAccount::create(*value.name, value.key));
            importedNamed.append(value.key);
            Log::d(u"import named key " % maskApiKey(value.key) % u" => " % *value.name);
        }
    }

    _writeStore(base, imported);
    _importedKeyCount += static_cast<int>(imported.size());
    if (importedDefault && !_legacyKeys->deleteDefaultKey())
        Log::d(QStringLiteral("The imported default key could not be removed from the registry"));
    for (const QString& key : importedNamed)
    {
        if (!_legacyKeys->deleteNamedKey(key))
            Log::d(u"The imported named key " % maskApiKey(key) % u" could not be removed from the registry");
    }
    return imported;
}

// ---- identity of accounts across reads ----

Config::StoredId Config::_storedId(const ApiAccount& account)
{
    const auto& form = account.unreadableStoredForm();
    return form ? StoredId{account.name(), *form, true} : StoredId{account.name(), account.apiKey(), false};
}

// The accounts read from the store, each replaced by the account in memory that stands for the same entry.
QList<ApiAccountPtr> Config::_adopt(const QList<ApiAccountPtr>& stored) const
{
    QList<ApiAccountPtr> candidates = _apiAccounts;
    QList<ApiAccountPtr> result;
    result.reserve(stored.size());
    for (const ApiAccountPtr& entry : stored)
    {
        const StoredId id = _storedId(*entry);
        const auto match = std::find_if(candidates.begin(), candidates.end(), [&](const ApiAccountPtr& account) {
            const auto known = _storedIds.constFind(account.get());
            return known != _storedIds.cend() && *known == id;
        });
        if (match == candidates.end())
            result.append(entry);
        else
        {
            result.append(*match);
            candidates.erase(match);
        }
    }
    return result;
}

// Which entry of the store each of `accounts` stands for: the one `stored` holds at the same place.
Config::StoredIds Config::_pairIds(const QList<ApiAccountPtr>& accounts, const QList<ApiAccountPtr>& stored)
{
    StoredIds ids;
    for (qsizetype i = 0; i < accounts.size(); ++i)
        ids.insert(accounts[i].get(), _storedId(*stored[i]));
    return ids;
}

// Sets the list in memory. `known` tells which entry of the store an account stands for; an account
// without one (a change not stored) is never matched to an entry.
void Config::_setAccounts(QList<ApiAccountPtr> accounts, StoredIds known)
{
    _storedIds.clear();
    for (const ApiAccountPtr& account : accounts)
    {
        if (const auto found = known.constFind(account.get()); found != known.cend())
            _storedIds.insert(account.get(), *found);
    }
    _apiAccounts = std::move(accounts);
}

// ---- operations ----

QCoro::Task<void> Config::load()
{
    Log::d(u"Loading configuration from " % _settingsPath);
    {
        const std::unique_ptr<QLockFile> lock = co_await _acquireLock();
        const Snapshot snapshot = _readStore();
        QList<ApiAccountPtr> stored;
        if (!snapshot.present)
        {
            _requireLock(lock);
            stored = _importLegacyKeys(snapshot.bytes);
        }
        else
        {
            try
            {
                _readAccounts(snapshot.texts, stored);
            }
            catch (...)
            {
                // The accounts before the bad entry stay in the list.
                const QList<ApiAccountPtr> before = _adopt(stored);
                _setAccounts(before, _pairIds(before, stored));
                throw;
            }
        }
        const QList<ApiAccountPtr> accounts = _adopt(stored);
        _setAccounts(accounts, _pairIds(accounts, stored));
    }
    _loaded = true;
    _watch();
    Q_EMIT changed();
}

QCoro::Task<void> Config::reset()
{
    Log::d(QStringLiteral("Resetting configuration"));
    {
        const std::unique_ptr<QLockFile> lock = co_await _acquireLock();
        _requireLock(lock);
        // One write: the emptied store holding only what the legacy import finds.
        const QList<ApiAccountPtr> imported = _importLegacyKeys(QByteArray());
        _setAccounts(imported, _pairIds(imported, imported));
    }
    _loaded = true;
    _watch();
    Q_EMIT changed();
}

// GCC 12 destroys a temporary that lives in a co_await expression twice, so each change is bound to a
// local before it is awaited.
QCoro::Task<void> Config::update()
{
    Change nothingElse = [](QList<ApiAccountPtr>&) {};
    QCoro::Task<void> task = _change(std::move(nothingElse));
    co_await std::move(task);
}

QCoro::Task<void> Config::addApiAccount(ApiAccountPtr account)
{
    if (hasApiAccount(account->apiKey(), {.ignore = nullptr, .name = account->name()}))
        throw AccountTakenException();
    Change append = [account](QList<ApiAccountPtr>& accounts) {
        if (taken(accounts, account->apiKey(), {.ignore = nullptr, .name = account->name()}))
            throw AccountTakenException();
        accounts.append(account);
    };
    QCoro::Task<void> task = _change(std::move(append));
    co_await std::move(task);
}

QCoro::Task<void> Config::removeApiAccount(ApiAccountPtr account)
{
    Change remove = [account](QList<ApiAccountPtr>& accounts) { accounts.removeOne(account); };
    QCoro::Task<void> task = _change(std::move(remove));
    co_await std::move(task);
}

// Applies `change` to the accounts as they are on disk, under the lock, and writes the result. When the
// store cannot be read or written, the change is kept in memory only and the failure goes to the caller.
QCoro::Task<void> Config::_change(Change change)
{
    {
        std::unique_ptr<QLockFile> lock;
        Snapshot snapshot;
        QList<ApiAccountPtr> stored;
        try
        {
            lock = co_await _acquireLock();
            _requireLock(lock);
            snapshot = _readStore();
            _readAccounts(snapshot.texts, stored);
        }
        catch (...)
        {
            _keepInMemory(change);
            throw;
        }

        const QList<ApiAccountPtr> current = _adopt(stored);
        QList<ApiAccountPtr> next = current;
        try
        {
            change(next);
        }
        catch (...)
        {
            // Refused in view of what other processes stored: the list shows the store as it is.
            const bool differs = current != _apiAccounts;
            _setAccounts(current, _pairIds(current, stored));
            lock.reset();
            if (differs)
                Q_EMIT changed();
            throw;
        }
        try
        {
            _writeStore(snapshot.bytes, next);
        }
        catch (...)
        {
            _setAccounts(next, _pairIds(current, stored));
            throw;
        }
        _setAccounts(next, _pairIds(next, next));
    }
    Q_EMIT changed();
}

// After a failure before the store could be read: the change is made in memory only.
void Config::_keepInMemory(const Change& change)
{
    QList<ApiAccountPtr> accounts = _apiAccounts;
    try
    {
        change(accounts);
    }
    catch (...)
    {
        return; // refused in view of the list in memory: nothing to keep
    }
    _setAccounts(std::move(accounts), _storedIds);
}

bool Config::hasApiAccount(const std::optional<QString>& apiKey, const HasApiAccountOptions& options) const
{
    // An account that a failed change left in the list is not stored and takes no name or key: adding it
    // again, once the store can be written, is no duplicate.
    QList<ApiAccountPtr> stored;
    stored.reserve(_apiAccounts.size());
    std::copy_if(_apiAccounts.begin(), _apiAccounts.end(), std::back_inserter(stored),
                 [this](const ApiAccountPtr& account) { return _storedIds.contains(account.get()); });
    return taken(stored, apiKey, options);
}

bool Config::isDefaultAccountConfigured() const
{
    return !_apiAccounts.isEmpty() && !_apiAccounts.first()->apiKey().isEmpty();
}

// ---- observing the store ----

Config::FileStamp Config::_stamp() const
{
    const QFileInfo info(_settingsPath);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified()};
}

void Config::_watch()
{
    if (_watcher)
        return;
    _watcher = new QFileSystemWatcher(this);
    _checkTimer = new QTimer(this);
    _checkTimer->setSingleShot(true);
    _checkTimer->setInterval(settleMs);
    connect(_checkTimer, &QTimer::timeout, this, &Config::_checkStore);
    connect(_watcher, &QFileSystemWatcher::fileChanged, this, [this] { _storeTouched(true); });
    connect(_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { _storeTouched(false); });
    // The folder too: the store is replaced by renaming, which ends a watch on the file itself, and the
    // file may not exist yet.
    const QString folder = QFileInfo(_settingsPath).absolutePath();
    if (QFileInfo::exists(folder))
        _watcher->addPath(folder);
    if (QFileInfo::exists(_settingsPath))
        _watcher->addPath(_settingsPath);
}

void Config::_storeTouched(bool file)
{
    _fileTouched = _fileTouched || file;
    if (!_checkTimer->isActive())
        _checkTimer->start();
}

// Takes over what another process wrote. An event of the folder (a lock file, a temporary file) counts
// only when the store's size or time differs from what this object last read or wrote; an event of the
// file itself is always checked against the bytes.
void Config::_checkStore()
{
    if (!_watcher->files().contains(_settingsPath) && QFileInfo::exists(_settingsPath))
        _watcher->addPath(_settingsPath);
    if (!_fileTouched && _stamp() == _knownStamp)
        return;

    try
    {
        QLockFile lock(lockPath(_settingsPath));
        if (_tryLock(lock) == LockAttempt::busy)
        {
            // Another process is changing the store: look again once it is done.
            _checkTimer->start();
            return;
        }
        _fileTouched = false;
        const QByteArray before = _knownBytes;
        const Snapshot snapshot = _readStore();
        if (snapshot.bytes == before)
            return;
        QList<ApiAccountPtr> stored;
        _readAccounts(snapshot.texts, stored);
        const QList<ApiAccountPtr> accounts = _adopt(stored);
        const bool differs = accounts != _apiAccounts;
        _setAccounts(accounts, _pairIds(accounts, stored));
        lock.unlock();
        if (differs)
        {
            Log::d(QStringLiteral("The accounts were changed by another process"));
            Q_EMIT changed();
        }
    }
    catch (const std::exception& error)
    {
        // The next change reads the store again and reports the failure to its caller.
        _fileTouched = false;
        Log::d(u"The changed store cannot be read: " % errorText(error));
    }
}
