#pragma once

#include "utils/iso_date.h"
#include "vezOre/models/fax_job_info.h"
#include "vezOre/models/fax_job_options.h"
#include "vezOre/models/fax_job_statistics.h"
#include "vezOre/models/types.h"

#include <optional>

// One fax job as the service reports it.
class FaxJob
{
public:
    FaxJobOptions options;
    QString id;
    std::optional<FaxJobStatus> status;
    std::optional<FaxJobStatistics> statistics;
    FaxJobInfo info;
    std::optional<qint64> errorCode;
    // When the service took the job in; absent when it is not sent or cannot be read.
    std::optional<IsoDateTime> createTime;

    // Reads the keys in the order options, id, status, statistics, info, errorCode, createTime (an
    // unreadable createTime is left out without failing). A present status
    // outside the eight known ones fails with FormatException "Unknown status: {value}".
    static FaxJob fromJson(const VezOreJson::Json& json);
};
