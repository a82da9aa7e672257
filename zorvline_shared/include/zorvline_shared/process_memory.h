#pragma once
// Settings of the allocator made once, at the start of a program.
#include <cstdlib> // names the C library (__GLIBC__)
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorv {

// glibc starts by mapping every block of 128 KiB or more on its own and, each time it frees
// such a block, raises that bound to the block's size (and the heaps' trim bound to twice
// that), up to 32 MiB and 64 MiB. The first large note a program makes and writes (a
// Markdown import) ran while the bounds moved under it and peaked about a quarter higher
// than with the bounds set from the start where glibc takes them.
inline void settleAllocatorBounds() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace zorv
