/*
 * Derives from a contact's fields what lists and searches work with: an address, a match against
 * typed text and a combined name.
 */
#include "contacts/contact.h"

#include "rules/recipient_rules.h"

#include <algorithm>

Address Contact::toAddress() const
{
    Address address;
    address.id = id;
    address.name = shownName();
    address.faxNumber = faxNumber;
    // For a company alone the address carries the company twice, as its name and as its company.
    if (!company.isEmpty())
        address.company = company;
    return address;
}

bool Contact::matches(const QString& text) const
{
    const QString wanted = text.trimmed();
    // An empty string is contained in every text, so blank input would otherwise match every
    // contact.
    if (wanted.isEmpty())
        return false;
    if (shownName().contains(wanted, Qt::CaseInsensitive) || company.contains(wanted, Qt::CaseInsensitive))
        return true;
    // Written as a number: digits and the signs between them only.
    const QString digits = RecipientRules::comparableNumber(wanted);
    const bool number = std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() || c == u'+'; });
    return number && RecipientRules::comparableNumber(faxNumber).contains(digits);
}

QString Contact::nameOf(const QString& familyName, const QString& givenName)
{
    const QString family = familyName.trimmed();
    const QString given = givenName.trimmed();
    // With both parts blank this returns an empty name.
    if (family.isEmpty())
        return given;
    if (given.isEmpty())
        return family;
    return family % u", " % given;
}
