/*
 * Brings a sender's details into the form that is stored, then judges that form: refusal neither
 * trims nor drops a "+", so it expects what normalized returned.
 */
#include "rules/sender_rules.h"

#include "rules/recipient_rules.h"

#include <algorithm>

namespace SenderRules {
ApiAccount::Sender normalized(ApiAccount::Sender sender)
{
    sender.name = sender.name.trimmed();
    // A blank number skips the number rule and becomes a null string, which refusal accepts as "no
    // number given".
    sender.faxNumber =
        sender.faxNumber.trimmed().isEmpty() ? QString() : RecipientRules::normalizedNumber(sender.faxNumber).trimmed();
    sender.costCenter = sender.costCenter.trimmed();
    sender.countryCode = sender.countryCode.trimmed();
    if (sender.countryCode.startsWith(u'+'))
        sender.countryCode.remove(0, 1);
    return sender;
}

std::optional<Refusal> refusal(const ApiAccount::Sender& sender)
{
    if (!sender.faxNumber.isEmpty())
    {
        if (const std::optional<QString> reason = RecipientRules::numberRefusal(sender.faxNumber))
            return Refusal{faxNumberField, *reason};
    }
    const QString& code = sender.countryCode;
    // Only ASCII digits count, which QChar::isDigit would not ensure.
    if (!code.isEmpty() &&
        (code.size() > 4 || !std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })))
        return Refusal{countryCodeField, countryCodeRefusal};
    return std::nullopt;
}
} // namespace SenderRules
