#include "providers/config.h"

#include "providers/account_store_file.h"
#include "utils/exception.h"
#include "utils/log.h"

#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

using AccountReconciliation::reconcile;
using AccountReconciliation::withKnown;
using AccountReconciliation::written;

namespace {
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
    : QObject(parent), _settingsPath(std::move(settingsPath)), _file(new AccountStoreFile(_settingsPath, this)),
      _records(_settingsPath, std::move(protection), std::move(legacyKeys))
{
    connect(_file, &AccountStoreFile::changedElsewhere, this, &Config::_takeOver);
}

Config::~Config() = default;

QString Config::defaultSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) % u"/Tessaro/Brevimo/brevimo.ini";
}

QString Config::lockPath(const QString& settingsPath)
{
    return AccountStoreFile::lockPath(settingsPath);
}

void Config::setLockTimeout(std::chrono::milliseconds timeout)
{
    _file->setLockTimeout(timeout);
}

// ---- reading and writing, under the lock ----

Config::Snapshot Config::_readStore()
{
    Snapshot snapshot;
    snapshot.bytes = _file->read();
    const std::optional<QStringList> texts = _records.texts(snapshot.bytes);
    snapshot.present = texts.has_value();
    snapshot.texts = texts.value_or(QStringList());
    return snapshot;
}

void Config::_writeStore(const QByteArray& base, const QList<ApiAccountPtr>& accounts)
{
    _file->replace(_records.withAccounts(base, accounts));
}

// Takes over the legacy keys into a store made of `base` and the imported accounts, and removes the legacy
// values only once that store is written.
QList<ApiAccountPtr> Config::_importLegacyKeys(const QByteArray& base)
{
    const AccountRecords::LegacyImport import = _records.readLegacyKeys();
    _writeStore(base, import.accounts);
    _importedKeyCount += static_cast<int>(import.accounts.size());
    _records.removeLegacyKeys(import);
    return import.accounts;
}

// ---- operations ----

QCoro::Task<void> Config::load()
{
    Log::d(u"Loading configuration from " % _settingsPath);
    {
        const AccountStoreFile::Lock lock = co_await _file->acquireLock();
        const Snapshot snapshot = _readStore();
        QList<ApiAccountPtr> stored;
        if (!snapshot.present)
        {
            _file->requireLock(lock);
            stored = _importLegacyKeys(snapshot.bytes);
        }
        else
        {
            try
            {
                _records.readAccounts(snapshot.texts, stored);
            }
            catch (...)
            {
                // The accounts before the bad entry stay in the list.
                _accounts = reconcile(_accounts, stored);
                throw;
            }
        }
        _accounts = reconcile(_accounts, stored);
    }
    _loaded = true;
    _file->watch();
    Q_EMIT changed();
}

QCoro::Task<void> Config::reset()
{
    Log::d(QStringLiteral("Resetting configuration"));
    {
        const AccountStoreFile::Lock lock = co_await _file->acquireLock();
        _file->requireLock(lock);
        // One write: the emptied store holding only what the legacy import finds.
        _accounts = written(_importLegacyKeys(QByteArray()));
    }
    _loaded = true;
    _file->watch();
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

QCoro::Task<void> Config::setSender(ApiAccountPtr account, ApiAccount::Sender sender)
{
    Change set = [account, sender](QList<ApiAccountPtr>&) { account->setSender(sender); };
    QCoro::Task<void> task = _change(std::move(set));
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
        AccountStoreFile::Lock lock;
        Snapshot snapshot;
        QList<ApiAccountPtr> stored;
        try
        {
            lock = co_await _file->acquireLock();
            _file->requireLock(lock);
            snapshot = _readStore();
            _records.readAccounts(snapshot.texts, stored);
        }
        catch (...)
        {
            _keepInMemory(change);
            throw;
        }

        const AccountReconciliation::Accounts current = reconcile(_accounts, stored);
        QList<ApiAccountPtr> next = current.list;
        try
        {
            change(next);
        }
        catch (...)
        {
            // Refused in view of what other processes stored: the list shows the store as it is.
            const bool differs = current.list != _accounts.list;
            _accounts = current;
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
            _accounts = withKnown(next, current.ids);
            throw;
        }
        _accounts = written(next);
    }
    Q_EMIT changed();
}

// After a failure before the store could be read: the change is made in memory only.
void Config::_keepInMemory(const Change& change)
{
    QList<ApiAccountPtr> accounts = _accounts.list;
    try
    {
        change(accounts);
    }
    catch (...)
    {
        return; // refused in view of the list in memory: nothing to keep
    }
    _accounts = withKnown(accounts, _accounts.ids);
}

bool Config::hasApiAccount(const std::optional<QString>& apiKey, const HasApiAccountOptions& options) const
{
    // An account that a failed change left in the list is not stored and takes no name or key: adding it
    // again, once the store can be written, is no duplicate.
    QList<ApiAccountPtr> stored;
    stored.reserve(_accounts.list.size());
    std::copy_if(_accounts.list.begin(), _accounts.list.end(), std::back_inserter(stored),
                 [this](const ApiAccountPtr& account) { return _accounts.ids.contains(account.get()); });
    return taken(stored, apiKey, options);
}

bool Config::isDefaultAccountConfigured() const
{
    return !_accounts.list.isEmpty() && !_accounts.list.first()->apiKey().isEmpty();
}

// ---- observing the store ----

// Takes over what another process wrote.
void Config::_takeOver(const QByteArray& bytes)
{
    bool differs = false;
    try
    {
        QList<ApiAccountPtr> stored;
        _records.readAccounts(_records.texts(bytes).value_or(QStringList()), stored);
        const AccountReconciliation::Accounts accounts = reconcile(_accounts, stored);
        differs = accounts.list != _accounts.list;
        _accounts = accounts;
    }
    catch (const std::exception& error)
    {
        // The next change reads the store again and reports the failure to its caller.
        Log::d(u"The changed store cannot be read: " % errorText(error));
        return;
    }
    if (differs)
    {
        Log::d(QStringLiteral("The accounts were changed by another process"));
        Q_EMIT changed();
    }
}
