#include "utils/memory_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryTuning {

void returnLargeBuffersToTheSystem()
{
#if defined(__GLIBC__)
    // A fixed threshold: every block of 1 MiB or more is mapped on its own and unmapped when freed (the
    // default threshold rises to the size of the largest block freed so far, up to 32 MiB).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

} // namespace MemoryTuning
