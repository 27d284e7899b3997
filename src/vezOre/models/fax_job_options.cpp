/*
 * Converts the options of a job between their JSON form and FaxJobOptions, where reading followed
 * by writing need not give back the same members.
 */
#include "vezOre/models/fax_job_options.h"

#include "utils/exception.h"

#include <nlohmann/json.hpp>

using namespace VezOreJson;

FaxJobOptions FaxJobOptions::fromJson(const Json& json)
{
    FaxJobOptions options;
    options.title = optionalText(json, "title");
    if (!json.contains("timeToSend"))
        throw FormatException(QStringLiteral("Missing timeToSend"));
    // The key is known to exist here, so a null or a number fails in text() with a TypeError, and
    // a text that is no time fails in parse().
    options.timeToSend = IsoDateTime::parse(text(json, "timeToSend"));
    // flag() gives a plain bool, so the optional is set after reading even if the key was missing;
    // toJson() then writes "faxHeader": false. The same holds for saveDocuments.
    options.faxHeader = flag(json, "faxHeader");
    options.faxHeaderFrom = optionalText(json, "faxHeaderFrom");
    options.stationID = optionalText(json, "stationID");
    options.clip = optionalText(json, "clip");
    options.defaultInternationalDialingCode = optionalText(json, "defaultInternationalDialingCode");
    options.costCenter = optionalText(json, "costCenter");
    options.saveDocuments = flag(json, "saveDocuments");
    return options;
}

Json FaxJobOptions::toJson() const
{
    Json json = Json::object();
    if (title && !title->isEmpty())
        json["title"] = utf8(*title);
    json["timeToSend"] = utf8(timeToSend.toIsoString());
    if (faxHeader)
        json["faxHeader"] = *faxHeader;
    // An absent text is written as null, not left out, and an empty one stays "".
    json["faxHeaderFrom"] = fromText(faxHeaderFrom);
    json["stationID"] = fromText(stationID);
    json["clip"] = fromText(clip);
    json["defaultInternationalDialingCode"] = fromText(defaultInternationalDialingCode);
    json["costCenter"] = fromText(costCenter);
    if (saveDocuments)
        json["saveDocuments"] = *saveDocuments;
    return json;
}
