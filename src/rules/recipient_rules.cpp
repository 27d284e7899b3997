/*
 * Normalizes, checks and compares fax numbers and takes them from a text line by line. A number
 * goes through normalizedNumber first; numberRefusal then names what speaks against it, and
 * comparableNumber gives the key by which duplicates are found, while the list keeps the
 * normalized spelling. LineImport holds these keys in a set beside the caller's list, so a number
 * that reaches the list another way has to be announced through noteListed. Its two counters feed
 * importMessage.
 */
#include "rules/recipient_rules.h"

#include <QSet>

#include <algorithm>

namespace {
QString faxNumberWord(int count)
{
    return count < 2 ? QStringLiteral("Faxnummer") : QStringLiteral("Faxnummern");
}
} // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. A
// change to the pattern needs the same change in matchesNumberRule, which does not use it.
const QRegularExpression& RecipientRules::recipientRegEx()
{
    static const QRegularExpression rule(QStringLiteral(R"(^\+?(?:\d ?){6,32}$)"));
    return rule;
}

bool RecipientRules::matchesNumberRule(const QString& number)
{
    // The rule above read by hand: it runs for every number of an imported file. "\\d" means the digits
    // 0 to 9 only, and the whole text must match (also no line feed at the end, where "$" would match).
    qsizetype i = number.startsWith(u'+') ? 1 : 0;
    int digits = 0;
    while (i < number.size())
    {
        const char16_t c = number[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        ++digits;
        // Skips one blank at most: in "123  456" the second blank meets the digit test and refuses
        // the number. A single blank after the last digit passes, as in the pattern.
        if (++i < number.size() && number[i] == u' ')
            ++i;
    }
    return digits >= 6 && digits <= 32;
}

namespace {
// The signs people put between the groups of a number.
bool isSeparator(QChar c)
{
    // Square brackets are not among them, unlike in comparableNumber, so "[030] 1234567" keeps its
    // brackets and is refused.
    return c.isSpace() || c == u'/' || c == u'-' || c == u'.' || c == u'(' || c == u')';
}
} // namespace

QString RecipientRules::normalizedNumber(QStringView text)
{
    // What the rule accepts as written is listed and sent as written.
    if (matchesNumberRule(text.toString()))
        return text.toString();
    // Trimming also removes the carriage return left on a line that was split at the line feed.
    QStringView rest = text.trimmed();
    // "tel:+49-30-1234567;ext=12": the number without scheme and parameters.
    if (rest.startsWith(u"tel:", Qt::CaseInsensitive))
    {
        rest = rest.mid(4);
        if (const qsizetype parameters = rest.indexOf(u';'); parameters >= 0)
            rest = rest.first(parameters);
        rest = rest.trimmed();
    }
    QString number;
    number.reserve(rest.size());
    qsizetype i = 0;
    if (rest.startsWith(u'+'))
    {
        number.append(u'+');
        ++i;
    }
    // Remembers a run of separators until the next sign is appended, so a run at the end leaves no
    // blank behind.
    bool separated = false;
    while (i < rest.size())
    {
        const QChar c = rest[i];
        // "(0)" after the country code: the trunk prefix that is not dialled from abroad.
        if (number.startsWith(u'+') && number.size() > 1 && rest.mid(i).startsWith(u"(0)"))
        {
            // This test has to come before the separator branch, which would swallow the "(" alone
            // and leave the 0 in the number as a digit.
            const bool onlyCountryCode =
                std::all_of(number.begin() + 1, number.end(), [](QChar d) { return d.isDigit() || d == u' '; });
            if (onlyCountryCode)
            {
                // The dropped prefix counts as a separator: "+49(0)89" becomes "+49 89", not
                // "+4989".
                separated = true;
                i += 3;
                continue;
            }
        }
        if (isSeparator(c))
        {
            separated = true;
            ++i;
            continue;
        }
        // A run of separators between two signs is one blank; at the ends (and after the "+") none.
        if (separated && !number.isEmpty() && number != u"+")
            number.append(u' ');
        separated = false;
        number.append(c);
        ++i;
    }
    return number;
}

std::optional<QString> RecipientRules::numberRefusal(const QString& number)
{
    if (number.isEmpty())
        return QStringLiteral("Ungültige Faxnummer");
    if (matchesNumberRule(number))
        return std::nullopt;
    // Letters are looked for before other signs, so "030#12a" is reported for its letter.
    if (std::any_of(number.begin(), number.end(), [](QChar c) { return c.isLetter(); }))
        return QStringLiteral("Die Faxnummer enthält Buchstaben");
    bool onlyDigits = true;
    for (qsizetype i = 0; i < number.size(); ++i)
        onlyDigits = onlyDigits && (number[i].isDigit() || number[i] == u' ' || (number[i] == u'+' && i == 0));
    if (!onlyDigits)
        return QStringLiteral("Die Faxnummer enthält ungültige Zeichen");
    // Counts digits alone, since blanks and the "+" do not add to the 6 to 32 the rule allows.
    const auto digits = std::count_if(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
    if (digits < 6)
        return QStringLiteral("Die Faxnummer hat zu wenige Ziffern");
    if (digits > 32)
        return QStringLiteral("Die Faxnummer hat zu viele Ziffern");
    // Left for a fitting digit count in a form the rule refuses, such as two blanks in a row or
    // digits other than 0 to 9, which isDigit accepts.
    return QStringLiteral("Die Faxnummer enthält ungültige Zeichen");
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
    // Done after the separators are gone, so "(00)49 30" is recognised too and becomes "+4930". No
    // country code is assumed: "030..." and "+4930..." stay different numbers.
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
    const QString number = normalizedNumber(text);
    // The refusal comes first, so only a number that meets the rule can be reported as already
    // added.
    if (std::optional<QString> refusal = numberRefusal(number))
        return refusal;
    if (isListed(recipients, number))
        return QStringLiteral("Nummer bereits hinzugefügt");
    return std::nullopt;
}

RecipientRules::TextImport RecipientRules::importLines(const QString& text, QList<FaxJobRecipient>& recipients)
{
    // The set is filled from the same list that take appends to, so both start out equal and grow
    // together.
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
    const QString number = normalizedNumber(line);
    // A skipped line enters neither counter, so the message does not mention it.
    if (!matchesNumberRule(number))
        return;
    QString comparable = comparableNumber(number);
    // The set also holds numbers taken earlier from the same text: of "030 1234567" and
    // "030/1234567" the first is imported, the second counted as a duplicate.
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

// Leaves the counters alone; only a later line with the same number shows up, as a duplicate.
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
    // With 3 imported and 1 duplicate the message reports 4 found, 3 imported and "Ein Duplikat
    // ignoriert."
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
