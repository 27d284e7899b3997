#pragma once

#include "utils/iso_date.h"
#include "vezOre/models/json_reading.h"

#include <optional>

// The options of a fax job, sent when a job is created and received with every job.
class FaxJobOptions
{
public:
    std::optional<QString> title;
    IsoDateTime timeToSend;
    std::optional<bool> faxHeader;
    std::optional<QString> faxHeaderFrom;
    std::optional<QString> stationID;
    std::optional<QString> clip;
    std::optional<QString> defaultInternationalDialingCode;
    std::optional<QString> costCenter;
    std::optional<bool> saveDocuments;

    // Fails with FormatException "Missing timeToSend" or an unparsable time, TypeError for wrong types.
    static FaxJobOptions fromJson(const VezOreJson::Json& json);
    // "title" only when not empty, "faxHeader"/"saveDocuments" only when set; the five texts always.
    VezOreJson::Json toJson() const;
};
