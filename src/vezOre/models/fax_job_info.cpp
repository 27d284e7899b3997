/*
 * Reads two required flags, testing for both keys first so that a missing one raises a
 * FormatException, while a present value other than true or false, null included, raises a
 * TypeError.
 */
#include "vezOre/models/fax_job_info.h"

#include "utils/exception.h"

#include <nlohmann/json.hpp>

using namespace VezOreJson;

FaxJobInfo FaxJobInfo::fromJson(const Json& json)
{
    if (!json.contains("templateIsAvailable"))
        throw FormatException(QStringLiteral("Missing templateIsAvailable"));
    if (!json.contains("previewIsAvailable"))
        throw FormatException(QStringLiteral("Missing previewIsAvailable"));
    return FaxJobInfo{boolean(json, "templateIsAvailable"), boolean(json, "previewIsAvailable")};
}
