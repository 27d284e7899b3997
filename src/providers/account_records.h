#pragma once

#include "providers/api_account.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class LegacyKeySource;
class SecretProtection;

// The stored form of the accounts. The store is an INI file; its "accounts" entry holds one JSON text
// {"name":…,"apiKey":…} per account, the default account first, the key in protected form (a key that
// could not be read: exactly as it was found). Every other entry of the file is kept as it is.
// The keys of the 2.x generation come from the legacy source.
//
// All of it works on the store's bytes; `storePath` only names the store in the texts of failures.
class AccountRecords
{
public:
    // What a legacy import found: the accounts, and the legacy values to remove once they are stored.
    struct LegacyImport
    {
        QList<ApiAccountPtr> accounts;
        bool defaultKey = false;
        QStringList namedKeys;
    };

    AccountRecords(QString storePath, std::shared_ptr<SecretProtection> protection,
                   std::shared_ptr<LegacyKeySource> legacyKeys);

    // The "accounts" entry of the store's bytes, one JSON text per account; absent when the store has none.
    // Fails when the bytes are no INI text.
    std::optional<QStringList> texts(const QByteArray& bytes) const;
    // Appends the accounts of `texts` to `into` one by one, so that a failure leaves those before the bad
    // entry. A key that cannot be unprotected makes an account with an unreadable key, not a failure.
    void readAccounts(const QStringList& texts, QList<ApiAccountPtr>& into) const;
    // The store's bytes `base` with the "accounts" entry holding `accounts`; every other entry stays.
    QByteArray withAccounts(const QByteArray& base, const QList<ApiAccountPtr>& accounts) const;

    // The legacy keys as accounts: the default key as "Standardkonto", then the named keys in order.
    LegacyImport readLegacyKeys() const;
    // Removes what `import` found from the legacy source; call it once the accounts are stored.
    void removeLegacyKeys(const LegacyImport& import) const;

private:
    ApiAccountPtr _readAccount(const QString& text) const;

    QString _storePath;
    std::shared_ptr<SecretProtection> _protection;
    std::shared_ptr<LegacyKeySource> _legacyKeys;
};
