/*
 * Keeps an account's key in one of two states, readable or unreadable, and converts the account to
 * and from JSON. setApiKey and markKeyUnreadable switch between the states, and requireApiKey
 * turns the unreadable one into an exception. toJson writes the key member as it stands, so it is
 * empty for an unreadable key, whose stored form is not part of the JSON.
 */
#include "providers/api_account.h"

#include "utils/exception.h"

#include <nlohmann/json.hpp>

namespace {
// The member must exist: at() would otherwise throw the JSON library's own exception, so fromJson
// checks with contains() first.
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
    // Key, stored form and error change together, so that apiKey() is empty while keyError() is
    // set.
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
    nlohmann::ordered_json json{{"name", _name.toStdString()}, {"apiKey", _apiKey.toStdString()}};
    // QString compares null and empty as equal, so a sender whose texts are all "" and whose
    // header is absent also counts as empty.
    if (_sender.isEmpty())
        return json;
    nlohmann::ordered_json sender = nlohmann::ordered_json::object();
    const auto text = [&sender](const char* key, const QString& value) {
        if (!value.isEmpty())
            sender[key] = value.toStdString();
    };
    text("name", _sender.name);
    text("faxNumber", _sender.faxNumber);
    // Tests presence, not the value: a header of false is written, an absent one is left out.
    if (_sender.header)
        sender["header"] = *_sender.header;
    text("costCenter", _sender.costCenter);
    text("countryCode", _sender.countryCode);
    json["sender"] = std::move(sender);
    return json;
}

ApiAccountPtr ApiAccount::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        throw TypeError(QStringLiteral("An account entry is not a JSON object"));
    if (!json.contains("name"))
        throw FormatException(QStringLiteral("Missing key: name"));
    if (!json.contains("apiKey"))
        throw FormatException(QStringLiteral("Missing key: apiKey"));
    ApiAccountPtr account = create(textMember(json, "name"), textMember(json, "apiKey"));
    const auto found = json.find("sender");
    if (found == json.end() || !found->is_object())
        return account;
    // A missing or wrongly typed member becomes a null string, which toJson leaves out again.
    const auto text = [&found](const char* key) {
        const auto value = found->find(key);
        return value != found->end() && value->is_string() ? QString::fromStdString(value->get<std::string>())
                                                           : QString();
    };
    Sender sender;
    sender.name = text("name");
    sender.faxNumber = text("faxNumber");
    if (const auto header = found->find("header"); header != found->end() && header->is_boolean())
        sender.header = header->get<bool>();
    sender.costCenter = text("costCenter");
    sender.countryCode = text("countryCode");
    account->setSender(std::move(sender));
    return account;
}
