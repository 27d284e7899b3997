#pragma once

#include "vezOre/models/fax_job_recipient.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <optional>

// The rules for fax numbers entered by hand or taken from text.
class RecipientRules
{
public:
    // "^\+?(?:\d ?){6,32}$": an optional "+", then 6 to 32 digits, each optionally followed by one blank.
    static const QRegularExpression& recipientRegEx();
    static bool matchesNumberRule(const QString& number);
    // A number as people write it, in the form that is checked against the number rule, listed and sent:
    // each run of blanks, "/", "-", ".", "(" and ")" between two digits becomes one blank, such runs at the
    // ends go, and "(0)" after a country code is dropped; a "tel:" address is taken without its scheme and
    // parameters. "0221 / 123-45" is "0221 123 45", "+49 (0)89 123-456" is "+49 89 123 456"; a number that
    // meets the rule as written stays as it is. Anything else (letters, other signs) is kept, for the rule
    // to refuse it.
    static QString normalizedNumber(QStringView text);
    // Why the number (after normalizedNumber) cannot be sent to, absent when it meets the number rule:
    // "Ungültige Faxnummer" (nothing), "Die Faxnummer enthält Buchstaben", "Die Faxnummer enthält
    // ungültige Zeichen", "Die Faxnummer hat zu wenige Ziffern" (less than 6), "Die Faxnummer hat zu viele
    // Ziffern" (more than 32).
    static std::optional<QString> numberRefusal(const QString& number);
    // The form in which two fax numbers are compared: without blanks (and other white space), hyphens,
    // slashes, dots and brackets, a leading "00" read as "+". "030 1234567", "030/123 45-67" and
    // "0301234567" are one number, as are "0049 30 1234567" and "+49 (30) 1234567". Lists keep the number
    // as it was written; only the comparison uses this form.
    static QString comparableNumber(QStringView number);
    // A number is listed when a recipient's number is the same number in comparable form.
    static bool isListed(const QList<FaxJobRecipient>& recipients, const QString& number);
    // An address or recipient without a fax number (empty or only white space) cannot be sent to.
    static bool lacksFaxNumber(const QString& number) { return number.trimmed().isEmpty(); }
    // What stands in place of the number of such an address: "keine Faxnummer".
    static QString noFaxNumberText() { return QStringLiteral("keine Faxnummer"); }

    // The validation text of a typed number (normalizedNumber is what is added), absent when it may be
    // added: a refusal of numberRefusal, or "Nummer bereits hinzugefügt".
    static std::optional<QString> validateEntry(const QString& text, const QList<FaxJobRecipient>& recipients);

    struct TextImport
    {
        int imported = 0;
        int duplicates = 0;
        // The message the user is shown afterwards.
        QString message;
    };
    // Takes one number per line (normalized; lines that break the number rule are skipped) and appends the
    // ones not yet listed (in comparable form) to `recipients`.
    static TextImport importLines(const QString& text, QList<FaxJobRecipient>& recipients);

    // The line rule of importLines for text that is read a line at a time.
    class LineImport
    {
    public:
        // `listed` is the recipient list the lines are compared with at the start.
        explicit LineImport(const QList<FaxJobRecipient>& listed);
        // Appends the line's number (normalized) to `into` when it meets the number rule and is not
        // listed yet; from then on it counts as listed.
        void take(QStringView line, QList<FaxJobRecipient>& into);
        // A number that reached the list some other way counts as listed from now on.
        void noteListed(const QString& number);
        // The counts and the message of the lines taken so far.
        TextImport result() const;

    private:
        // The listed numbers in comparable form: the same verdict as isListed, without a pass over the
        // list for every line of a long text.
        QSet<QString> _listed;
        int _imported = 0;
        int _duplicates = 0;
    };
    // The message after taking numbers from a text: how many were found, imported and ignored as
    // duplicates, or that none was found.
    static QString importMessage(int imported, int duplicates);
};
