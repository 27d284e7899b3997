/*
 * Turns clipboard text into fax recipients, either in one call or through a Pass that keeps its
 * place in the text between steps. Both take the counts from the recipient rules and derive the
 * scroll flag from them in the same way.
 */
#include "forms/clipboard_import.h"

ClipboardImport::ClipboardImport(ClipboardText clipboardText) : _clipboardText(std::move(clipboardText)) {}

ClipboardImport::Result ClipboardImport::importInto(QList<FaxJobRecipient>& recipients) const
{
    Result result;
    static_cast<RecipientRules::TextImport&>(result) = RecipientRules::importLines(_clipboardText(), recipients);
    result.scrollToEnd = result.imported + result.duplicates > 0;
    return result;
}

ClipboardImport::Pass::Pass(const QString& text, const QList<FaxJobRecipient>& listed) : _text(text), _import(listed) {}

bool ClipboardImport::Pass::step(qsizetype maxLines, QList<FaxJobRecipient>& found)
{
    // Lines end at "\n"; the text after the last one is a line as well, also when it is empty.
    for (qsizetype taken = 0; taken < maxLines && !atEnd(); ++taken)
    {
        qsizetype end = _text.indexOf(u'\n', _position);
        if (end < 0)
            end = _text.size();
        _import.take(QStringView(_text).mid(_position, end - _position), found);
        // Stepping over the newline leaves the position at size + 1 after the last line, which is
        // what atEnd() tests: for "1\n2" (size 3) it goes 0, 2, 4.
        _position = end + 1;
    }
    return atEnd();
}

ClipboardImport::Result ClipboardImport::Pass::result() const
{
    Result result;
    static_cast<RecipientRules::TextImport&>(result) = _import.result();
    result.scrollToEnd = result.imported + result.duplicates > 0;
    return result;
}
