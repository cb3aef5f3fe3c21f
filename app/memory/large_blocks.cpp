#include "large_blocks.hpp"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memory {

void give_large_blocks_back() {
#if defined(__GLIBC__)
    // A fixed bound also ends glibc's raising it, and with it the raising
    // of the free memory kept at the top of a heap, which is then set as
    // glibc would set it for this bound (twice it): with the default, a
    // chart's smaller buffers went back to the system after each replot and
    // were taken afresh at the next.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}

}  // namespace memory
