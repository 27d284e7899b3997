/*
 * Builds a VersionData from the service's JSON; of the five fields, only the info link is read as
 * optional.
 */
#include "vezOre/models/version_data.h"

#include <nlohmann/json.hpp>

using namespace VezOreJson;

VersionData VersionData::fromMap(const Json& json)
{
    return VersionData{text(json, "installedVersion"), text(json, "installedVersionStatus"),
                       text(json, "recommendedVersion"), text(json, "recommendedVersionDownloadLink"),
                       optionalText(json, "recommendedVersionInfoLink")};
}
