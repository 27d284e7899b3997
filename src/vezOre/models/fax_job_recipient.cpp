/*
 * Converts a recipient between its JSON form and FaxJobRecipient; faxNumberNorm and senderTime are
 * taken from an answer but not written back.
 */
#include "vezOre/models/fax_job_recipient.h"

#include "utils/exception.h"

#include <nlohmann/json.hpp>

using namespace VezOreJson;

FaxJobRecipient FaxJobRecipient::fromJson(const Json& json)
{
    if (!json.contains("faxNumber"))
        throw FormatException(QStringLiteral("Missing faxNumber"));
    // Only the key has to be there: "name": null passes this test and leaves the name absent,
    // which toJson() later writes as "".
    if (!json.contains("name"))
        throw FormatException(QStringLiteral("Missing name"));
    FaxJobRecipient recipient;
    recipient.faxNumber = text(json, "faxNumber");
    recipient.name = optionalText(json, "name");
    recipient.recipientReference = optionalText(json, "recipientReference");
    recipient.faxNumberNorm = optionalText(json, "faxNumberNorm");
    recipient.resultText = optionalText(json, "resultText");
    recipient.resultCode = optionalInteger(json, "resultCode");
    // A sender time of another JSON type is skipped like a missing one; a text is tried, and only
    // a FormatException from parsing it is swallowed.
    if (const auto senderTime = json.find("senderTime"); senderTime != json.end() && senderTime->is_string())
    {
        try
        {
            recipient.senderTime = IsoDateTime::parse(textForm(*senderTime));
        }
        catch (const FormatException&)
        {
            // An unreadable sender time is shown as none.
        }
    }
    return recipient;
}

Json FaxJobRecipient::toJson() const
{
    Json json = Json::object();
    json["faxNumber"] = utf8(faxNumber);
    json["name"] = utf8(name.value_or(QString()));
    json["recipientReference"] = fromText(recipientReference);
    json["resultText"] = fromText(resultText);
    // Both branches are wrapped in Json because the conditional needs one common type; an absent
    // code becomes null, while a code of 0 stays 0.
    json["resultCode"] = resultCode ? Json(*resultCode) : Json(nullptr);
    return json;
}
