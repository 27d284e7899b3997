#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

class ApiAccount;
// Accounts are compared by identity, never by content.
using ApiAccountPtr = std::shared_ptr<ApiAccount>;

// One configured account: a display name and the key the service issued for it.
class ApiAccount
{
public:
    // What the account's jobs say of their sender; each empty or absent while not set, and then not sent.
    struct Sender
    {
        // The name in the fax header line and on the cover page.
        QString name;
        // The sender's fax number (station identification and caller number).
        QString faxNumber;
        // Whether the service puts a header line on each page; absent: the service's own choice.
        std::optional<bool> header;
        // The cost centre a job of the account starts with.
        QString costCenter;
        // The country code the service puts before numbers without "+" (1 to 4 digits).
        QString countryCode;

        bool isEmpty() const { return *this == Sender(); }
        friend bool operator==(const Sender&, const Sender&) = default;
    };

    ApiAccount(QString name, QString apiKey);
    static ApiAccountPtr create(QString name, QString apiKey);

    const QString& name() const { return _name; }
    // The key in clear; empty while keyError() is set.
    const QString& apiKey() const { return _apiKey; }
    // Replaces the key in place; a key that could not be read is thereby mended.
    void setApiKey(QString apiKey);

    // Set when the stored key could not be unprotected (another user, damaged data). Such an account keeps
    // its stored form untouched and never hands out an empty key.
    const std::optional<QString>& keyError() const { return _keyError; }
    void markKeyUnreadable(QString storedForm, QString error);
    const std::optional<QString>& unreadableStoredForm() const { return _unreadableStoredForm; }
    // The key to present to the service; fails with the account's key error instead of an unusable key.
    QString requireApiKey() const;

    const Sender& sender() const { return _sender; }
    void setSender(Sender sender) { _sender = std::move(sender); }

    // {"name": …, "apiKey": …} in this order, then "sender" with what of it is set (none when nothing).
    nlohmann::ordered_json toJson() const;
    // Fails with FormatException "Missing key: name" / "Missing key: apiKey", or TypeError for a
    // member that is not a text or a value that is not an object. Of "sender", written by later versions
    // only, what is not of its type is passed over: the account stays usable.
    static ApiAccountPtr fromJson(const nlohmann::ordered_json& json);

private:
    QString _name;
    QString _apiKey;
    std::optional<QString> _keyError;
    std::optional<QString> _unreadableStoredForm;
    Sender _sender;
};
