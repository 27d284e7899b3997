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

    // The same import taken a few lines at a time, so that a long clipboard text (a megabyte holds some
    // 70,000 numbers) can be worked through between turns of the event loop. Ends with the same recipients
    // and the same message as importInto.
    class Pass
    {
    public:
        // Reads the clipboard now; `listed` is the recipient list at the start.
        Pass(const QString& text, const QList<FaxJobRecipient>& listed);

        // Takes up to `maxLines` further lines and appends the new recipients among them to `found`.
        // True once every line has been taken.
        bool step(qsizetype maxLines, QList<FaxJobRecipient>& found);
        bool atEnd() const { return _position > _text.size(); }
        // A number that reached the list some other way while the pass runs counts as listed from now on.
        void noteListed(const QString& number) { _import.noteListed(number); }
        // The counts and the message; complete once atEnd().
        Result result() const;

    private:
        QString _text;
        qsizetype _position = 0;
        RecipientRules::LineImport _import;
    };
    Pass start(const QList<FaxJobRecipient>& listed) const { return Pass(_clipboardText(), listed); }

private:
    ClipboardText _clipboardText;
};
