#pragma once

#include "providers/api_account.h"

#include <QString>

#include <optional>

// What an account may say of its sender: the fax number follows the number rule (written as people
// write it, and stored in the form that is sent), the country code has 1 to 4 digits. A refusal names
// its field: "Absender-Faxnummer: Die Faxnummer enthält Buchstaben".
namespace SenderRules {
// The details as they are stored: texts without blanks at their ends, the fax number in the form that
// is sent.
ApiAccount::Sender normalized(ApiAccount::Sender sender);
// Why the (normalized) details cannot be stored: the field and the reason; none when they can.
struct Refusal
{
    QString field;
    QString reason;
    // "{field}: {reason}".
    QString text() const { return field % u": " % reason; }
};
std::optional<Refusal> refusal(const ApiAccount::Sender& sender);

inline const QString faxNumberField = QStringLiteral("Absender-Faxnummer");
inline const QString countryCodeField = QStringLiteral("Ländervorwahl");
inline const QString countryCodeRefusal = QStringLiteral("Bitte 1 bis 4 Ziffern angeben, zum Beispiel 49.");
} // namespace SenderRules
