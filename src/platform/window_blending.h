#pragma once

// Whether the window system blends a window's translucent pixels with what lies beneath it. A plain X
// session without a compositing manager (xrdp, many plain window managers) does not: translucent pixels
// come out black there. Windows and Wayland always blend.
namespace WindowBlending {
bool translucentWindows();
} // namespace WindowBlending
