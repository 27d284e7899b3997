#pragma once

// Puts a top-level window above all windows that are not topmost, or back among them, without hiding it,
// showing it, moving it or taking the focus. The handle is the window's HWND.
class WindowTopmost
{
public:
    static bool set(void* window, bool topmost);
    static bool isTopmost(void* window);
};
