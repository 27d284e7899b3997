#include "vezOre/models/fax_job_statistics.h"

using namespace VezOreJson;

FaxJobStatistics FaxJobStatistics::fromJson(const Json& json)
{
    return FaxJobStatistics{optionalNumber(json, "pages"), optionalNumber(json, "surcharge"),
                            optionalNumber(json, "recipientCount"), optionalNumber(json, "recipientCountSuccessful"),
                            optionalNumber(json, "recipientCountError")};
}
