#pragma once

#include "providers/account_reconciliation.h"
#include "providers/account_records.h"
#include "providers/api_account.h"
#include "utils/exception.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AccountStoreFile;
class LegacyKeySource;
class SecretProtection;

// An account that is to be added has the name or the key of one that is stored already.
class AccountTakenException : public Exception
{
public:
    AccountTakenException() : Exception(QStringLiteral("Account with name/apiKey already configured")) {}
};

// The configured accounts, kept in the user's preference store (an INI file) under "accounts": one JSON
// text {"name":…,"apiKey":…} per account, the default account first, the key in protected form. On the
// first start the keys of the 2.x generation are taken over from the legacy source.
//
// The store is shared by every process of the user (the program, a second window, brevimo-cli). Each
// change is applied to what is on disk at that moment, under a lock file beside the store that all of them
// take: lock, read, change, write the whole file by atomic replacement, unlock; no event is handled while
// the lock is held. After its first load a Config also observes the file and takes over what other
// processes wrote (announcing it with changed()), so that its next change never drops theirs.
//
// A change that cannot take the lock in time, or cannot read or write the store, fails and leaves the store
// as it was; the list in memory then keeps the change until the store is read again.
//
// An account in memory stands for the stored entry with its name and the key it had when it was last read
// or written (for a key that cannot be read: its stored form). When the store is read again, an entry that
// is still there keeps its ApiAccountPtr, so screens holding a pointer keep a valid identity; an entry that
// is gone leaves the list, and a new or changed entry comes in as a new account.
//
// The pieces: AccountStoreFile (the file as bytes: lock, read, replace, observe), AccountRecords (the
// stored form and the legacy import) and AccountReconciliation (which account object stands for which
// entry); Config puts them together into its operations.
class Config : public QObject
{
    Q_OBJECT

public:
    struct HasApiAccountOptions
    {
        ApiAccountPtr ignore;
        std::optional<QString> name;
    };

    Config(QString settingsPath, std::shared_ptr<SecretProtection> protection,
           std::shared_ptr<LegacyKeySource> legacyKeys, QObject* parent = nullptr);
    ~Config() override;

    // The per-user store of this platform (application data folder, never the legacy registry key).
    static QString defaultSettingsPath();
    // The lock file that every process takes around a change of the store at `settingsPath`.
    static QString lockPath(const QString& settingsPath);

    const QList<ApiAccountPtr>& apiAccounts() const { return _accounts.list; }
    bool loaded() const { return _loaded; }
    int importedKeyCount() const { return _importedKeyCount; }
    const QString& settingsPath() const { return _settingsPath; }

    // How long a change waits for another process to release the store before it fails.
    void setLockTimeout(std::chrono::milliseconds timeout);

    // Reads the accounts, first taking over legacy keys when the store has no "accounts" entry yet.
    QCoro::Task<void> load();
    // Writes the accounts as they are in memory (a key replaced in place included) over the entries they
    // stand for; entries other processes added meanwhile stay, and one they removed stays removed. Then
    // announces the change.
    QCoro::Task<void> update();
    // Empties the whole store and the list, then takes over legacy keys again; a failed reset changes nothing.
    QCoro::Task<void> reset();
    // Fails with AccountTakenException ("Account with name/apiKey already configured") when the name or key
    // is taken, in memory or in the store as it is on disk.
    QCoro::Task<void> addApiAccount(ApiAccountPtr account);
    // Removes the entry that very account object stands for (on disk: the entry with its name and the key it
    // was last read or written with); nothing to remove when another process has removed it already.
    QCoro::Task<void> removeApiAccount(ApiAccountPtr account);
    // Sets what the account's jobs say of their sender, on the entry that account object stands for (when
    // another process has removed it meanwhile, in memory only). What other processes stored of an
    // account's sender is taken over whenever the store is read.
    QCoro::Task<void> setSender(ApiAccountPtr account, ApiAccount::Sender sender);

    // Looks at the accounts in memory that stand for a stored entry (not at one a failed change left there).
    bool hasApiAccount(const std::optional<QString>& apiKey, const HasApiAccountOptions& options = {}) const;
    bool isDefaultAccountConfigured() const;

Q_SIGNALS:
    void changed();

private:
    // The store as read under the lock.
    struct Snapshot
    {
        QByteArray bytes;
        bool present = false; // has an "accounts" entry
        QStringList texts;
    };

    using Change = std::function<void(QList<ApiAccountPtr>&)>;

    Snapshot _readStore();
    void _writeStore(const QByteArray& base, const QList<ApiAccountPtr>& accounts);
    QList<ApiAccountPtr> _importLegacyKeys(const QByteArray& base);
    QCoro::Task<void> _change(Change change);
    void _keepInMemory(const Change& change);
    void _takeOver(const QByteArray& bytes);

    QString _settingsPath;
    AccountStoreFile* _file;
    AccountRecords _records;
    // The accounts in memory and the entry of the store each stands for, as last read or written.
    AccountReconciliation::Accounts _accounts;
    bool _loaded = false;
    int _importedKeyCount = 0;
};
