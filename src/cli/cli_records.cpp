/*
 * Builds the JSON objects and time texts that the commands print for jobs, recipients and
 * addresses. The functions work on records already fetched and ask the service nothing. Json is an
 * ordered type, so the keys appear in the order in which they are assigned here, and moving a line
 * changes the output.
 */
#include "cli/cli_records.h"

using VezOreJson::fromText;
using VezOreJson::utf8;

namespace CliRecords {
namespace {
// Null marks a value that was not reported, as opposed to a reported 0.
Json optionalInteger(const std::optional<qint64>& value)
{
    return value ? Json(*value) : Json(nullptr);
}
} // namespace

// sendTimeOf also parses --at with this format, so a change here alters what the option accepts as
// well as what is printed. The usage texts spell the format out separately.
const QString dateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

Json jobJson(const FaxJob& job)
{
    Json json = Json::object();
    json["options"] = job.options.toJson();
    json["id"] = utf8(job.id);
    // The key is left out when the job has no status, unlike "errorCode" below, which is then
    // null.
    if (job.status)
        json["status"] = utf8(wireText(*job.status));
    // Without statistics the whole key is missing; with them all five fields are present, and
    // those not reported are null.
    if (job.statistics)
    {
        const FaxJobStatistics& s = *job.statistics;
        json["statistics"] = Json{{"pages", optionalInteger(s.pages)},
                                  {"surcharge", optionalInteger(s.surcharge)},
                                  {"recipientCount", optionalInteger(s.recipientCount)},
                                  {"recipientCountSuccessful", optionalInteger(s.recipientCountSuccessful)},
                                  {"recipientCountError", optionalInteger(s.recipientCountError)}};
    }
    json["info"] = Json{{"templateIsAvailable", job.info.templateIsAvailable},
                        {"previewIsAvailable", job.info.previewIsAvailable}};
    json["errorCode"] = optionalInteger(job.errorCode);
    return json;
}

Json recipientJson(const FaxJobRecipient& recipient)
{
    Json json = Json::object();
    json["faxNumber"] = utf8(recipient.faxNumber);
    json["name"] = fromText(recipient.name);
    json["recipientReference"] = fromText(recipient.recipientReference);
    json["faxNumberNorm"] = fromText(recipient.faxNumberNorm);
    json["resultText"] = fromText(recipient.resultText);
    json["resultCode"] = optionalInteger(recipient.resultCode);
    // Scripts get the ISO form of the time rather than the dd.MM.yyyy form of the plain output.
    json["senderTime"] = recipient.senderTime ? Json(utf8(recipient.senderTime->toIsoString())) : Json(nullptr);
    return json;
}

Json addressJson(const Address& address)
{
    Json json = Json::object();
    json["id"] = address.id;
    json["name"] = utf8(address.name);
    json["faxNumber"] = utf8(address.faxNumber);
    json["firstName"] = fromText(address.firstName);
    json["company"] = fromText(address.company);
    json["email"] = fromText(address.email);
    json["faxNumberNorm"] = fromText(address.faxNumberNorm);
    json["telephone"] = fromText(address.telephone);
    json["telephoneNorm"] = fromText(address.telephoneNorm);
    json["street"] = fromText(address.street);
    json["city"] = fromText(address.city);
    json["zip"] = fromText(address.zip);
    json["countryCode"] = optionalInteger(address.countryCode);
    return json;
}

QString localTime(const IsoDateTime& time)
{
    return time.toLocalTime().toString(dateTimeFormat);
}

FaxJob jobWithId(const QString& id)
{
    FaxJob job;
    job.id = id;
    return job;
}
} // namespace CliRecords
