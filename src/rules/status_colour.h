#pragma once

// The colour a state or a result is shown in. The screens paint it in the theme's colours; "normal" is
// the ordinary text colour.
enum class StatusColour
{
    normal,
    blue,
    red,
    green,
};
