#include "providers/config.h"

#include "platform/legacy_key_source.h"
#include "platform/secret_protection.h"
#include "utils/exception.h"
#include "utils/key_mask.h"
#include "utils/log.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
const QString accountsEntry = QStringLiteral("accounts");
const QString defaultAccountName = QStringLiteral("Standardkonto");

void checkStore(const QSettings& settings, const QString& what)
{
    switch (settings.status())
    {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw Exception(u"Die Einstellungsdatei " % settings.fileName() % u" kann nicht " % what % u".");
    case QSettings::FormatError:
        throw FormatException(u"Die Einstellungsdatei " % settings.fileName() % u" ist beschädigt.");
    }
}

void syncStore(QSettings& settings)
{
    settings.sync();
    checkStore(settings, QStringLiteral("geschrieben werden"));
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

QCoro::Task<void> Config::load()
{
    Log::d(u"Loading configuration from " % _settingsPath);
    QSettings settings(_settingsPath, QSettings::IniFormat);
    checkStore(settings, QStringLiteral("gelesen werden"));
    _apiAccounts.clear();
    if (!settings.contains(accountsEntry))
        _importLegacyKeys(settings);
    const QStringList texts = settings.value(accountsEntry).toStringList();
    for (const QString& text : texts)
        _apiAccounts.append(_readAccount(text));
    _loaded = true;
    Q_EMIT changed();
    co_return;
}

ApiAccountPtr Config::_readAccount(const QString& text)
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

void Config::_importLegacyKeys(QSettings& settings)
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

    // The legacy values are removed only once their accounts are safely stored.
    _writeAccounts(settings, imported);
    _importedKeyCount += static_cast<int>(imported.size());
    if (importedDefault && !_legacyKeys->deleteDefaultKey())
        Log::d(QStringLiteral("The imported default key could not be removed from the registry"));
    for (const QString& key : importedNamed)
    {
        if (!_legacyKeys->deleteNamedKey(key))
            Log::d(u"The imported named key " % maskApiKey(key) % u" could not be removed from the registry");
    }
}

void Config::_writeAccounts(QSettings& settings, const QList<ApiAccountPtr>& accounts)
{
    QStringList texts;
    texts.reserve(accounts.size());
    for (const ApiAccountPtr& account : accounts)
    {
        nlohmann::ordered_json json = account->toJson();
        // A key that could not be read is written back exactly as it was found.
        const auto& unreadable = account->unreadableStoredForm();
        json["apiKey"] = (unreadable ? *unreadable : _protection->protect(account->apiKey())).toStdString();
        texts.append(QString::fromStdString(json.dump()));
    }
    settings.setValue(accountsEntry, texts);
    syncStore(settings);
}

QCoro::Task<void> Config::_save()
{
    QSettings settings(_settingsPath, QSettings::IniFormat);
    checkStore(settings, QStringLiteral("gelesen werden"));
    _writeAccounts(settings, _apiAccounts);
    co_return;
}

QCoro::Task<void> Config::update()
{
    co_await _save();
    Q_EMIT changed();
}

QCoro::Task<void> Config::reset()
{
    Log::d(QStringLiteral("Resetting configuration"));
    {
        QSettings settings(_settingsPath, QSettings::IniFormat);
        settings.clear();
        syncStore(settings);
    }
    _apiAccounts.clear();
    co_await load();
}

QCoro::Task<void> Config::addApiAccount(ApiAccountPtr account)
{
    if (hasApiAccount(account->apiKey(), {.ignore = nullptr, .name = account->name()}))
        throw Exception(QStringLiteral("Account with name/apiKey already configured"));
    _apiAccounts.append(std::move(account));
    co_await update();
}

QCoro::Task<void> Config::removeApiAccount(ApiAccountPtr account)
{
    _apiAccounts.removeOne(account);
    co_await update();
}

bool Config::hasApiAccount(const std::optional<QString>& apiKey, const HasApiAccountOptions& options) const
{
    const bool byName = options.name && !options.name->isEmpty();
    const bool byKey = apiKey && !apiKey->isEmpty();
    for (const ApiAccountPtr& account : _apiAccounts)
    {
        if (options.ignore && account == options.ignore)
            continue;
        if ((byName && account->name() == *options.name) || (byKey && account->apiKey() == *apiKey))
            return true;
    }
    return false;
}

bool Config::isDefaultAccountConfigured() const
{
    return !_apiAccounts.isEmpty() && !_apiAccounts.first()->apiKey().isEmpty();
}
