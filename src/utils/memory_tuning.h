#pragma once

// How the process hands memory back. Rendered pages are buffers of several megabytes that come and go
// with every page turn; with the GNU C library's default, freed buffers of that size stay in the
// allocator's pools of each thread that made them, so the process keeps growing while pages are turned.
// Called once at start; does nothing where the allocator returns large buffers by itself.
namespace MemoryTuning {
void returnLargeBuffersToTheSystem();
}
