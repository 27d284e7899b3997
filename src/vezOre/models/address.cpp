/*
 * Reads an address book entry from a decoded answer and forms the name to show for it; only id and
 * name are required, and a value of the wrong type raises a TypeError instead of giving a partly
 * filled Address.
 */
#include "vezOre/models/address.h"

#include <nlohmann/json.hpp>

using namespace VezOreJson;

Address Address::fromJson(const Json& json)
{
    Address address;
    address.id = integer(json, "id");
    address.name = text(json, "name");
    // Missing and null both become the empty text, so callers cannot tell them from an empty
    // number.
    address.faxNumber = optionalText(json, "faxNumber").value_or(QString());
    address.firstName = optionalText(json, "firstName");
    address.company = optionalText(json, "company");
    address.email = optionalText(json, "email");
    address.faxNumberNorm = optionalText(json, "faxNumberNorm");
    address.telephone = optionalText(json, "telephone");
    address.telephoneNorm = optionalText(json, "telephoneNorm");
    address.street = optionalText(json, "street");
    address.city = optionalText(json, "city");
    address.zip = optionalText(json, "zip");
    address.countryCode = optionalInteger(json, "countryCode");
    return address;
}

QString Address::getDisplayName() const
{
    return firstName ? name % u", " % *firstName : name;
}
