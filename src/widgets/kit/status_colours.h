#pragma once

#include "rules/status_colour.h"

#include <QColor>

// The screen colours of job states and delivery results; "normal" is the ordinary text colour passed in.
namespace StatusColours {
QColor of(StatusColour colour, const QColor& normal);
} // namespace StatusColours
