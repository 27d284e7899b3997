/*
 * Picks text, colour and symbol for one recipient: success first, then the job's state while no
 * result text exists, and last the message for a failure.
 */
#include "rules/recipient_result.h"

#include "providers/result_code_provider.h"

RecipientResult RecipientResult::of(const FaxJobRecipient& recipient, std::optional<FaxJobStatus> jobStatus,
                                    const ResultCodeProvider& resultCodes)
{
    if (recipient.resultText == u"OK")
        return {QStringLiteral("OK"), StatusColour::green, Symbol::checkMark};
    if (!recipient.resultText)
    {
        if (jobStatus == FaxJobStatus::canceled)
            return {QStringLiteral("abgebrochen"), StatusColour::red, Symbol::failedMessage};
        if (jobStatus == FaxJobStatus::halted)
            return {QStringLiteral("angehalten"), StatusColour::red, Symbol::failedMessage};
        return {QStringLiteral("wird eingeplant"), StatusColour::normal, Symbol::clock};
    }
    std::optional<QString> message;
    if (recipient.resultCode)
        message = resultCodes.getMessageGerman(QString::number(*recipient.resultCode));
    // The branch above has returned for an absent result text. That order matters, as value_or
    // evaluates its argument even when there is a message.
    return {message.value_or(*recipient.resultText), StatusColour::red, Symbol::failedMessage};
}
