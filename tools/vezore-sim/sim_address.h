#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace VezOreSim {

// One entry of an account's online address book. A null text is sent as JSON null; the normalised
// numbers are derived from the typed ones when the entry is written.
struct SimAddress
{
    int id = 0;
    QString name;
    QString faxNumber;
    QString firstName;
    QString company;
    QString email;
    QString telephone;
    QString street;
    QString city;
    QString zip;
    std::optional<int> countryCode;

    QJsonObject toJson() const;
};

// A dialled number in the international form the service stores: "+" and digits only. A leading "00"
// becomes "+", a single leading "0" the German "+49"; a number without either stays bare digits. A number
// without any digit gives a null text.
QString normalizePhoneNumber(const QString& number);

} // namespace VezOreSim
