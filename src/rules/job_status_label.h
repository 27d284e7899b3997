#pragma once

#include "rules/status_colour.h"
#include "vezOre/models/fax_job.h"
#include "vezOre/models/types.h"

#include <QString>

#include <optional>

class ResultCodeProvider;

// The German label of a job's state in the job list and the colour it is shown in.
struct JobStatusLabel
{
    using Colour = StatusColour;

    QString text;
    Colour colour = Colour::normal;

    // A job without status counts as finished.
    static JobStatusLabel of(std::optional<FaxJobStatus> status);
    // The service moves the job on no further by itself: finished, failed, canceled, or without status
    // (shown as finished). Held and locked jobs wait for someone, possibly elsewhere, and may still change.
    static bool isFinal(std::optional<FaxJobStatus> status);
};

// The status row of a job's details: the row's label ("Status:" or "Fehler:"), its text and colour. It
// differs from the list's label in two points: a job being sent reads "im Versand", and a failed job, like
// one without status, shows "Fehler:" with the German message for its error code, or "Fehler!" when there
// is none, with a lower-case first letter.
struct JobStatusRow
{
    QString label;
    QString text;
    StatusColour colour = StatusColour::normal;

    static JobStatusRow of(const FaxJob& job, const ResultCodeProvider& resultCodes);
};
