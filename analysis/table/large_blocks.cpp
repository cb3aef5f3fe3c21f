#include "large_blocks.hpp"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace analysis {

void give_large_blocks_back() {
#if defined(__GLIBC__)
    // A fixed bound also ends glibc's raising it.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

}  // namespace analysis
