#include "forms/clipboard_import.h"

ClipboardImport::ClipboardImport(ClipboardText clipboardText) : _clipboardText(std::move(clipboardText)) {}

ClipboardImport::Result ClipboardImport::importInto(QList<FaxJobRecipient>& recipients) const
{
    Result result;
    static_cast<RecipientRules::TextImport&>(result) = RecipientRules::importLines(_clipboardText(), recipients);
    result.scrollToEnd = result.imported + result.duplicates > 0;
    return result;
}
