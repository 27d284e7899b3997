#include "platform/window_blending.h"

bool WindowBlending::translucentWindows()
{
    // The desktop window manager composes every window.
    return true;
}
