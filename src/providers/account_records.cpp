#include "providers/account_records.h"

#include "platform/legacy_key_source.h"
#include "platform/secret_protection.h"
#include "platform/store_file.h"
#include "providers/account_store_file.h"
#include "utils/exception.h"
#include "utils/key_mask.h"
#include "utils/log.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <utility>

namespace {
const QString accountsEntry = QStringLiteral("accounts");
const QString defaultAccountName = QStringLiteral("Standardkonto");

Exception unreadable(const QString& path, const QString& reason)
{
    return Exception(StoreFile::unreadableText(AccountStoreFile::noun(), path, reason));
}

Exception unwritable(const QString& path, const QString& reason)
{
    return Exception(StoreFile::unwritableText(AccountStoreFile::noun(), path, reason));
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

// The store's bytes with "accounts" replaced by `texts`; every other entry of `base` stays as it was.
// QSettings does not notice every failure to write its file (a write cut short by a full disk or a size
// limit can pass as success), so what it wrote is read again under a new name and compared with what was
// meant before it may replace the store.
QByteArray iniWithAccounts(const QByteArray& base, const QStringList& texts, const QString& storePath)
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

} // namespace

AccountRecords::AccountRecords(QString storePath, std::shared_ptr<SecretProtection> protection,
                               std::shared_ptr<LegacyKeySource> legacyKeys)
    : _storePath(std::move(storePath)), _protection(std::move(protection)), _legacyKeys(std::move(legacyKeys))
{
}

std::optional<QStringList> AccountRecords::texts(const QByteArray& bytes) const
{
    return readIni(bytes, _storePath, unreadable).accounts;
}

void AccountRecords::readAccounts(const QStringList& texts, QList<ApiAccountPtr>& into) const
{
    for (const QString& text : texts)
        into.append(_readAccount(text));
}

ApiAccountPtr AccountRecords::_readAccount(const QString& text) const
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

QByteArray AccountRecords::withAccounts(const QByteArray& base, const QList<ApiAccountPtr>& accounts) const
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
    return iniWithAccounts(base, texts, _storePath);
}

AccountRecords::LegacyImport AccountRecords::readLegacyKeys() const
{
    LegacyImport import;
    if (const auto defaultValue = _legacyKeys->readDefaultKey(); defaultValue && defaultValue->key)
    {
        import.accounts.append(ApiAccount::create(defaultAccountName, *defaultValue->key));
        import.defaultKey = true;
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
            import.accounts.append(ApiAccount::create(*value.name, value.key));
            import.namedKeys.append(value.key);
            Log::d(u"import named key " % maskApiKey(value.key) % u" => " % *value.name);
        }
    }
    return import;
}

void AccountRecords::removeLegacyKeys(const LegacyImport& import) const
{
    if (import.defaultKey && !_legacyKeys->deleteDefaultKey())
        Log::d(QStringLiteral("The imported default key could not be removed from the registry"));
    for (const QString& key : import.namedKeys)
    {
        if (!_legacyKeys->deleteNamedKey(key))
            Log::d(u"The imported named key " % maskApiKey(key) % u" could not be removed from the registry");
    }
}
