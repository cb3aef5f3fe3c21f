#pragma once
// How the process's allocator treats large blocks: a setting of the whole
// process, so it is the program's to choose at its entry (main), never a
// library's on its own. Plain C++.

namespace memory {

// From here on, a block of a few megabytes or more is taken from the system
// and given back to it when freed, on whichever thread. A large file is read
// on several threads, each into columns of its own that are freed once
// joined; glibc's allocator would otherwise raise that bound as large blocks
// come and go and keep later ones in its per-thread heaps, where a day's log
// read on eight threads left 150 MB resident after its table was whole.
// Elsewhere (Windows' heap gives large blocks back anyway) it does nothing.
// Called once, early in main().
void give_large_blocks_back();

}  // namespace memory
