#include "rules/recipient_rules.h"

#include <QSet>

namespace {
QString faxNumberWord(int count)
{
    return count < 2 ? QStringLiteral("Faxnummer") : QStringLiteral("Faxnummern");
}
} // namespace

const QRegularExpression& RecipientRules::recipientRegEx()
{
    static const QRegularExpression rule(QStringLiteral(R"(^\+?(?:\d ?){6,32}$)"));
    return rule;
}

bool RecipientRules::matchesNumberRule(const QString& number)
{
    // "$" would also match before a final line feed; the rule is meant for the whole text.
    return !number.contains(u'\n') && recipientRegEx().match(number).hasMatch();
}

QString RecipientRules::comparableNumber(QStringView number)
{
    QString comparable;
    comparable.reserve(number.size());
    for (const QChar c : number)
    {
        if (c.isSpace())
            continue;
        switch (c.unicode())
        {
        case u'-':
        case u'/':
        case u'.':
        case u'(':
        case u')':
        case u'[':
        case u']':
            continue;
        default:
            comparable.append(c);
        }
    }
    if (comparable.startsWith(u"00"))
        comparable.replace(0, 2, u'+');
    return comparable;
}

bool RecipientRules::isListed(const QList<FaxJobRecipient>& recipients, const QString& number)
{
    const QString wanted = comparableNumber(number);
    return std::any_of(recipients.begin(), recipients.end(), [&](const FaxJobRecipient& recipient) {
        return comparableNumber(recipient.faxNumber) == wanted;
    });
}

std::optional<QString> RecipientRules::validateEntry(const QString& text, const QList<FaxJobRecipient>& recipients)
{
    if (text.isEmpty())
        return QStringLiteral("Ungültige Faxnummer");
    if (!matchesNumberRule(text))
        return QStringLiteral("Die Faxnummer enthält Buchstaben");
    if (isListed(recipients, text))
        return QStringLiteral("Nummer bereits hinzugefügt");
    return std::nullopt;
}

RecipientRules::TextImport RecipientRules::importLines(const QString& text, QList<FaxJobRecipient>& recipients)
{
    LineImport import(recipients);
    for (const QStringView line : QStringView(text).split(u'\n'))
        import.take(line, recipients);
    return import.result();
}

RecipientRules::LineImport::LineImport(const QList<FaxJobRecipient>& listed)
{
    _listed.reserve(listed.size());
    for (const FaxJobRecipient& recipient : listed)
        _listed.insert(comparableNumber(recipient.faxNumber));
}

void RecipientRules::LineImport::take(QStringView line, QList<FaxJobRecipient>& into)
{
    const QString number = line.trimmed().toString();
    if (!matchesNumberRule(number))
        return;
    QString comparable = comparableNumber(number);
    if (_listed.contains(comparable))
    {
        ++_duplicates;
        return;
    }
    _listed.insert(std::move(comparable));
    FaxJobRecipient recipient;
    recipient.faxNumber = number;
    into.append(recipient);
    ++_imported;
}

void RecipientRules::LineImport::noteListed(const QString& number)
{
    _listed.insert(comparableNumber(number));
}

RecipientRules::TextImport RecipientRules::LineImport::result() const
{
    TextImport result;
    result.imported = _imported;
    result.duplicates = _duplicates;
    result.message = importMessage(_imported, _duplicates);
    return result;
}

QString RecipientRules::importMessage(int imported, int duplicates)
{
    const int found = imported + duplicates;
    if (found == 0)
        return QStringLiteral("Keine Faxnummern zum importieren aus der Zwischenablage gefunden.");
    QString message = QString::number(found) % u' ' % faxNumberWord(found) % u" in Zwischenablage gefunden.\n" %
                      QString::number(imported) % u' ' % faxNumberWord(imported) % u" importiert.";
    if (duplicates == 1)
        message += QStringLiteral("\nEin Duplikat ignoriert.");
    else if (duplicates > 1)
        message += u'\n' % QString::number(duplicates) % u" Duplikate ignoriert.";
    return message;
}
