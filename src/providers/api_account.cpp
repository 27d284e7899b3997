#include "providers/api_account.h"

#include "utils/exception.h"

#include <nlohmann/json.hpp>

namespace {
QString textMember(const nlohmann::ordered_json& json, const char* member)
{
    const auto& value = json.at(member);
    if (!value.is_string())
        throw TypeError(u"\"" % QLatin1String(member) % u"\" is not a string");
    return QString::fromStdString(value.get<std::string>());
}
} // namespace

ApiAccount::ApiAccount(QString name, QString apiKey) : _name(std::move(name)), _apiKey(std::move(apiKey)) {}

ApiAccountPtr ApiAccount::create(QString name, QString apiKey)
{
    return std::make_shared<ApiAccount>(std::move(name), std::move(apiKey));
}

void ApiAccount::setApiKey(QString apiKey)
{
    _apiKey = std::move(apiKey);
    _keyError.reset();
    _unreadableStoredForm.reset();
}

void ApiAccount::markKeyUnreadable(QString storedForm, QString error)
{
    _apiKey.clear();
    _unreadableStoredForm = std::move(storedForm);
    _keyError = std::move(error);
}

QString ApiAccount::requireApiKey() const
{
    if (_keyError)
        throw Exception(u"Der Schlüssel des Kontos \"" % _name % u"\" ist nicht lesbar. " % *_keyError);
    return _apiKey;
}

nlohmann::ordered_json ApiAccount::toJson() const
{
    return nlohmann::ordered_json{{"name", _name.toStdString()}, {"apiKey", _apiKey.toStdString()}};
}

ApiAccountPtr ApiAccount::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        throw TypeError(QStringLiteral("An account entry is not a JSON object"));
    if (!json.contains("name"))
        throw FormatException(QStringLiteral("Missing key: name"));
    if (!json.contains("apiKey"))
        throw FormatException(QStringLiteral("Missing key: apiKey"));
    return create(textMember(json, "name"), textMember(json, "apiKey"));
}
