#include "vezOre/models/version_data.h"

using namespace VezOreJson;

VersionData VersionData::fromMap(const Json& json)
{
    return VersionData{text(json, "installedVersion"), text(json, "installedVersionStatus"),
                       text(json, "recommendedVersion"), text(json, "recommendedVersionDownloadLink"),
                       optionalText(json, "recommendedVersionInfoLink")};
}
