#pragma once

#include "vezOre/models/json_reading.h"

#include <optional>

// One entry of the account's online address book.
class Address
{
public:
    qint64 id = -1;
    QString name;
    QString faxNumber;
    std::optional<QString> firstName;
    std::optional<QString> company;
    std::optional<QString> email;
    std::optional<QString> faxNumberNorm;
    std::optional<QString> telephone;
    std::optional<QString> telephoneNorm;
    std::optional<QString> street;
    std::optional<QString> city;
    std::optional<QString> zip;
    std::optional<qint64> countryCode;

    static Address fromJson(const VezOreJson::Json& json);
    // "{name}" without a first name, else "{name}, {firstName}" (also for an empty first name).
    QString getDisplayName() const;
};
