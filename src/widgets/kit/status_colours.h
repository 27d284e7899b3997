#pragma once

#include "rules/status_colour.h"

#include <QColor>

// The screen colours of job states and delivery results; "normal" is the ordinary text colour passed in.
namespace StatusColours {
inline QColor of(StatusColour colour, const QColor& normal)
{
    switch (colour)
    {
    case StatusColour::blue:
        return QColor(0x21, 0x96, 0xF3);
    case StatusColour::red:
        return QColor(0xF4, 0x43, 0x36);
    case StatusColour::green:
        return QColor(0x4C, 0xAF, 0x50);
    case StatusColour::normal:
        break;
    }
    return normal.isValid() ? normal : QColor(Qt::black);
}
} // namespace StatusColours
