#pragma once

#include "vezOre/models/json_reading.h"

#include <optional>

// The service's verdict on an installed version.
class VersionData
{
public:
    QString installedVersion;
    QString installedVersionStatus; // "active", "deprecated", "inactive", or what else the service says
    QString recommendedVersion;
    QString recommendedVersionDownloadLink;
    std::optional<QString> recommendedVersionInfoLink;

    static VersionData fromMap(const VezOreJson::Json& json);
    // True when the installed and the recommended version differ as texts (a newer installed version
    // counts too).
    bool updateAvailable() const { return installedVersion != recommendedVersion; }
    // Nothing to tell the user: the installed version is "active" and the recommended one.
    bool isCurrent() const { return installedVersionStatus == u"active" && !updateAvailable(); }
};
