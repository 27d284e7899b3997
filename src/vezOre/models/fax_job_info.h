#pragma once

#include "vezOre/models/json_reading.h"

// What the service keeps of a job's documents.
class FaxJobInfo
{
public:
    bool templateIsAvailable = false;
    bool previewIsAvailable = false;

    // Fails with FormatException "Missing templateIsAvailable" / "Missing previewIsAvailable".
    static FaxJobInfo fromJson(const VezOreJson::Json& json);
};
