/*
 * Holds the figures of a job as optional integers, so that one missing or null in the answer stays
 * distinct from zero.
 */
#pragma once

#include "vezOre/models/json_reading.h"

#include <optional>

// Figures of a job.
class FaxJobStatistics
{
public:
    std::optional<qint64> pages;
    std::optional<qint64> surcharge;
    std::optional<qint64> recipientCount;
    std::optional<qint64> recipientCountSuccessful;
    std::optional<qint64> recipientCountError;

    static FaxJobStatistics fromJson(const VezOreJson::Json& json);
};
