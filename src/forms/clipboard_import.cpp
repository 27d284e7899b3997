#include "forms/clipboard_import.h"

ClipboardImport::ClipboardImport(ClipboardText clipboardText) : _clipboardText(std::move(clipboardText)) {}

ClipboardImport::Result ClipboardImport::importInto(QList<FaxJobRecipient>& recipients) const
{
    Result result;
    static_cast<RecipientRules::TextImport&>(result) = RecipientRules::importLines(_clipboardText(), recipients);
    result.scrollToEnd = result.imported + result.duplicates > 0;
    return result;
}

ClipboardImport::Pass::Pass(const QString& text, const QList<FaxJobRecipient>& listed) : _text(text)
{
    _listed.reserve(listed.size());
    for (const FaxJobRecipient& recipient : listed)
        _listed.insert(RecipientRules::comparableNumber(recipient.faxNumber));
}

bool ClipboardImport::Pass::step(qsizetype maxLines, QList<FaxJobRecipient>& found)
{
    // Lines end at "\n"; the text after the last one is a line as well, also when it is empty.
    for (qsizetype taken = 0; taken < maxLines && !atEnd(); ++taken)
    {
        qsizetype end = _text.indexOf(u'\n', _position);
        if (end < 0)
            end = _text.size();
        const QString number = QStringView(_text).mid(_position, end - _position).trimmed().toString();
        _position = end + 1;
        if (!RecipientRules::matchesNumberRule(number))
            continue;
        QString comparable = RecipientRules::comparableNumber(number);
        if (_listed.contains(comparable))
        {
            ++_duplicates;
            continue;
        }
        _listed.insert(std::move(comparable));
        FaxJobRecipient recipient;
        recipient.faxNumber = number;
        found.append(recipient);
        ++_imported;
    }
    return atEnd();
}

ClipboardImport::Result ClipboardImport::Pass::result() const
{
    Result result;
    result.imported = _imported;
    result.duplicates = _duplicates;
    result.message = RecipientRules::importMessage(_imported, _duplicates);
    result.scrollToEnd = _imported + _duplicates > 0;
    return result;
}
