#pragma once

#include "vezOre/models/types.h"

#include <QString>

#include <optional>

// The German label of a job's state and the colour it is shown in.
struct JobStatusLabel
{
    enum class Colour
    {
        normal,
        blue,
        red,
        green,
    };

    QString text;
    Colour colour = Colour::normal;

    // A job without status counts as finished.
    static JobStatusLabel of(std::optional<FaxJobStatus> status);
};
