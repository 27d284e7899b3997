#pragma once

class QWidget;

// Keeps a top-level window above the windows of other programs, or lets it behave normally again,
// without hiding, moving or focusing it.
namespace WindowStacking {
void setStaysOnTop(QWidget* window, bool onTop);
bool staysOnTop(const QWidget* window);
} // namespace WindowStacking
