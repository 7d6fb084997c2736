/*
 * Raises glibc's mmap and trim thresholds to 32 MB; other C libraries are left untouched.
 */
#include "platform/HeapTuning.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

void keepLargeTextBuffers()
{
#ifdef __GLIBC__
    constexpr int kKeep = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kKeep);
    mallopt(M_TRIM_THRESHOLD, kKeep);
#endif
}

} // namespace platform
