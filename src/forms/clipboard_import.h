#pragma once

#include "rules/recipient_rules.h"
#include "vezOre/models/fax_job_recipient.h"

#include <QList>
#include <QString>

#include <functional>

// "Import aus Zwischenablage": one fax number per line of the clipboard's plain text, appended to the
// recipient list by the line rule of RecipientRules::importLines. A clipboard without text finds nothing;
// that is a message, not a failure.
class ClipboardImport
{
public:
    // The clipboard's plain text; a null or empty text when it holds none.
    using ClipboardText = std::function<QString()>;

    struct Result : RecipientRules::TextImport
    {
        // Set when something was found, also when only duplicates were found: the list scrolls to its end.
        bool scrollToEnd = false;
    };

    explicit ClipboardImport(ClipboardText clipboardText);

    Result importInto(QList<FaxJobRecipient>& recipients) const;

private:
    ClipboardText _clipboardText;
};
