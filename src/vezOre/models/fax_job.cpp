/*
 * Builds a FaxJob from a decoded answer, strict about options, id, status and info, where a bad
 * value raises an exception, but leaving statistics and createTime absent when they are not of the
 * expected JSON type.
 */
#include "vezOre/models/fax_job.h"

#include "utils/exception.h"

#include <nlohmann/json.hpp>

using namespace VezOreJson;

FaxJob FaxJob::fromJson(const Json& json)
{
    FaxJob job;
    job.options = FaxJobOptions::fromJson(object(json, "options"));
    job.id = text(json, "id");
    if (const auto status = json.find("status"); status != json.end())
    {
        // A value that is no text, null included, counts as unknown: a null status fails with
        // "Unknown status: null", whereas a missing key leaves the status absent.
        const auto known = status->is_string() ? faxJobStatusFromWire(textForm(*status)) : std::nullopt;
        if (!known)
            throw FormatException(u"Unknown status: " % textForm(*status));
        job.status = known;
    }
    // Once it is an object it is read strictly: a text in "pages" fails the whole job.
    if (const auto statistics = json.find("statistics"); statistics != json.end() && statistics->is_object())
        job.statistics = FaxJobStatistics::fromJson(*statistics);
    job.info = FaxJobInfo::fromJson(object(json, "info"));
    job.errorCode = optionalInteger(json, "errorCode");
    if (const auto created = json.find("createTime"); created != json.end() && created->is_string())
    {
        try
        {
            job.createTime = IsoDateTime::parse(textForm(*created));
        }
        catch (const FormatException&)
        {
            // Shown as unknown.
        }
    }
    return job;
}
