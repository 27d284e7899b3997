/*
 * Turns a status colour into a theme colour; normal, like a value without a case, gives the passed
 * colour, or black if that is invalid.
 */
#include "widgets/kit/status_colours.h"

#include "widgets/kit/theme.h"

namespace StatusColours {
QColor of(StatusColour colour, const QColor& normal)
{
    switch (colour)
    {
    case StatusColour::blue:
        return Theme::statusBlue();
    case StatusColour::red:
        return Theme::statusRed();
    case StatusColour::green:
        return Theme::statusGreen();
    case StatusColour::normal:
        break;
    }
    return normal.isValid() ? normal : Theme::defaultText();
}
} // namespace StatusColours
