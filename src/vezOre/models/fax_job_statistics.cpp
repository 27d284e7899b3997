/*
 * Reads the figures of a job, each of them optional, with fractions cut off.
 */
#include "vezOre/models/fax_job_statistics.h"

#include <nlohmann/json.hpp>

using namespace VezOreJson;

FaxJobStatistics FaxJobStatistics::fromJson(const Json& json)
{
    // The values are assigned by position and share one type, so their order must follow the field
    // declarations; the compiler would not notice a swap.
    return FaxJobStatistics{optionalNumber(json, "pages"), optionalNumber(json, "surcharge"),
                            optionalNumber(json, "recipientCount"), optionalNumber(json, "recipientCountSuccessful"),
                            optionalNumber(json, "recipientCountError")};
}
