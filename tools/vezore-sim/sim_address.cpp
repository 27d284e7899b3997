/*
 * Writes an address book entry as JSON and derives the normalised phone numbers on the way.
 */
#include "sim_address.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace VezOreSim {

namespace {
QJsonValue textOrNull(const QString& text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}
} // namespace

QJsonObject SimAddress::toJson() const
{
    return QJsonObject{
        {u"id"_s, id},
        {u"name"_s, name},
        {u"faxNumber"_s, textOrNull(faxNumber)},
        {u"firstName"_s, textOrNull(firstName)},
        {u"company"_s, textOrNull(company)},
        {u"email"_s, textOrNull(email)},
        {u"faxNumberNorm"_s, textOrNull(normalizePhoneNumber(faxNumber))},
        {u"telephone"_s, textOrNull(telephone)},
        {u"telephoneNorm"_s, textOrNull(normalizePhoneNumber(telephone))},
        {u"street"_s, textOrNull(street)},
        {u"city"_s, textOrNull(city)},
        {u"zip"_s, textOrNull(zip)},
        {u"countryCode"_s, countryCode ? QJsonValue(*countryCode) : QJsonValue(QJsonValue::Null)},
    };
}

QString normalizePhoneNumber(const QString& number)
{
    QString digits;
    for (const QChar c : number)
    {
        if (c.isDigit())
            digits.append(c);
    }
    // Null rather than empty, so that textOrNull turns it into JSON null.
    if (digits.isEmpty())
        return QString();
    // The sign is looked for in the typed text because the loop above has dropped it: "+49 (30)
    // 12" gives "+493012".
    if (number.trimmed().startsWith(u'+'))
        return u'+' + digits;
    // Has to come before the test for a single zero, which would turn "0049 30 12" into
    // "+490493012" instead of "+493012".
    if (digits.startsWith(u"00"_s))
        return u'+' + digits.mid(2);
    if (digits.startsWith(u'0'))
        return u"+49"_s + digits.mid(1);
    return digits;
}

} // namespace VezOreSim
