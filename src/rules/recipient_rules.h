#pragma once

#include "vezOre/models/fax_job_recipient.h"

#include <QList>
#include <QRegularExpression>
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
    // The message after taking numbers from a text: how many were found, imported and ignored as
    // duplicates, or that none was found.
    static QString importMessage(int imported, int duplicates);
};
