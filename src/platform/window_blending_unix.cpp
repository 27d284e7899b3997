#include "platform/window_blending.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

bool WindowBlending::translucentWindows()
{
    // Only X11 can lack a compositor (Wayland composes itself; offscreen paints into images).
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t* connection = x11->connection();
    // A compositing manager owns the selection "_NET_WM_CM_S{screen}" of the screen it composes.
    static const char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom)
        return false;
    bool composited = false;
    if (atom->atom != XCB_ATOM_NONE)
    {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        composited = owner && owner->owner != XCB_NONE;
        std::free(owner);
    }
    std::free(atom);
    return composited;
}
