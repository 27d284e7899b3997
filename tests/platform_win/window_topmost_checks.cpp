/*
 * Switches a real window to topmost and back and checks that the rest of its state holds: it is
 * not hidden, shown again, moved, resized or given the focus. A second window holds the foreground
 * meanwhile. Both windows share one procedure that counts visibility changes, so the count has to
 * be reset after they are first shown.
 */
#include "checks.h"
#include "platform/win/window_topmost.h"

#include <windows.h>

namespace {
// Counts every attempt to hide or show the window.
int visibilityChanges = 0;

// Watches two messages because a window can also be hidden or shown through the flags of a
// position change. One change may count twice, which does no harm: only a count of zero is
// accepted.
LRESULT CALLBACK countingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SHOWWINDOW)
        ++visibilityChanges;
    if (message == WM_WINDOWPOSCHANGING)
    {
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (position->flags & (SWP_HIDEWINDOW | SWP_SHOWWINDOW))
            ++visibilityChanges;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
} // namespace

void checkWindowTopmost(Checks& checks)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = countingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BrevimoTopmostCheck";
    RegisterClassW(&windowClass);
    const HWND other = CreateWindowExW(0, windowClass.lpszClassName, L"other", WS_OVERLAPPEDWINDOW, 300, 300, 200, 100,
                                       nullptr, nullptr, windowClass.hInstance, nullptr);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Brevimo", WS_OVERLAPPEDWINDOW, 20, 20, 850, 640,
                                        nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!checks.expect(window && other, "windows created (needs Wine's null display driver without a display)"))
        return;
    ShowWindow(other, SW_SHOWNORMAL);
    ShowWindow(window, SW_SHOWNORMAL);
    // SW_SHOWNORMAL activates the window it shows, so the foreground goes to the other window
    // last, before the starting state is taken.
    SetForegroundWindow(other);
    RECT before{};
    GetWindowRect(window, &before);
    // The ShowWindow calls above may have raised the count; only changes from here on matter.
    visibilityChanges = 0;

    checks.expect(WindowTopmost::set(window, true), "made topmost");
    checks.expect(WindowTopmost::isTopmost(window), "topmost after the first step");
    checks.expect(!WindowTopmost::isTopmost(other), "the other window is not topmost");
    checks.expect(WindowTopmost::set(window, false), "made normal");
    checks.expect(!WindowTopmost::isTopmost(window), "normal after the second step");

    checks.expect(visibilityChanges == 0, "never hidden or shown again, changes: " + std::to_string(visibilityChanges));
    checks.expect(IsWindowVisible(window) != FALSE, "still visible");
    RECT after{};
    GetWindowRect(window, &after);
    checks.expect(sameRect(before, after), "neither moved nor resized");
    checks.expect(GetForegroundWindow() == other, "the focus was not taken");
    DestroyWindow(window);
    DestroyWindow(other);
}
