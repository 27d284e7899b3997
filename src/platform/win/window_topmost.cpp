/*
 * Changes the topmost state through SetWindowPos, whose zero position and size are ignored because
 * of the flags, and reads it back from the extended window style.
 */
#include "platform/win/window_topmost.h"

#include <windows.h>

bool WindowTopmost::set(void* window, bool topmost)
{
    return SetWindowPos(static_cast<HWND>(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER) != FALSE;
}

bool WindowTopmost::isTopmost(void* window)
{
    return (GetWindowLongPtrW(static_cast<HWND>(window), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}
