#pragma once

#include "providers/api_account.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSettings;
class LegacyKeySource;
class SecretProtection;

// The configured accounts, kept in the user's preference store (an INI file) under "accounts": one JSON
// text {"name":…,"apiKey":…} per account, the default account first, the key in protected form. On the
// first start the keys of the 2.x generation are taken over from the legacy source.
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

    const QList<ApiAccountPtr>& apiAccounts() const { return _apiAccounts; }
    bool loaded() const { return _loaded; }
    int importedKeyCount() const { return _importedKeyCount; }
    const QString& settingsPath() const { return _settingsPath; }

    // Reads the accounts, first taking over legacy keys when the store has no "accounts" entry yet.
    QCoro::Task<void> load();
    // Saves the current list, then announces the change.
    QCoro::Task<void> update();
    // Empties the whole store and the list, then loads again (the legacy import runs once more).
    QCoro::Task<void> reset();
    // Fails with "Account with name/apiKey already configured" when the name or key is taken.
    QCoro::Task<void> addApiAccount(ApiAccountPtr account);
    // Removes that very account object.
    QCoro::Task<void> removeApiAccount(ApiAccountPtr account);

    bool hasApiAccount(const std::optional<QString>& apiKey, const HasApiAccountOptions& options = {}) const;
    bool isDefaultAccountConfigured() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _save();
    void _importLegacyKeys(QSettings& settings);
    void _writeAccounts(QSettings& settings, const QList<ApiAccountPtr>& accounts);
    ApiAccountPtr _readAccount(const QString& text);

    QString _settingsPath;
    std::shared_ptr<SecretProtection> _protection;
    std::shared_ptr<LegacyKeySource> _legacyKeys;
    QList<ApiAccountPtr> _apiAccounts;
    bool _loaded = false;
    int _importedKeyCount = 0;
};
