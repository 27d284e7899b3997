/*
 * Turns a status into its theme colour; normal gives the caller's colour, or the theme's default
 * text colour if that one is invalid.
 */
#include "widgets/status_colours.h"

#include "widgets/theme.h"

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
