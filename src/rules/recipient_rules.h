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
    // A number is listed when a recipient has exactly this text as its number.
    static bool isListed(const QList<FaxJobRecipient>& recipients, const QString& number);

    // The validation text of a typed number, absent when it may be added: "Ungültige Faxnummer",
    // "Die Faxnummer enthält Buchstaben", "Nummer bereits hinzugefügt".
    static std::optional<QString> validateEntry(const QString& text, const QList<FaxJobRecipient>& recipients);

    struct TextImport
    {
        int imported = 0;
        int duplicates = 0;
        // The message the user is shown afterwards.
        QString message;
    };
    // Takes one number per line (trimmed; lines that break the number rule are skipped) and appends the
    // ones not yet listed to `recipients`.
    static TextImport importLines(const QString& text, QList<FaxJobRecipient>& recipients);

    // The line rule of importLines for text that is read a line at a time.
    class LineImport
    {
    public:
        // `recipients` is the list the lines are appended to.
        explicit LineImport(QList<FaxJobRecipient>& recipients);
        // Appends the line's number when it is one and not listed yet.
        void take(const QString& line);
        // The counts and the message of the lines taken so far.
        TextImport result() const;

    private:
        QList<FaxJobRecipient>& _recipients;
        // The listed numbers as a set: the same verdict as isListed, without a pass over the list for
        // every line of a long text.
        QSet<QString> _listed;
        int _imported = 0;
        int _duplicates = 0;
    };
    // The message after taking numbers from a text: how many were found, imported and ignored as
    // duplicates, or that none was found.
    static QString importMessage(int imported, int duplicates);
};
