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
// The trim bound stays at glibc's first value: a thread's heap gives its free top back only
// past it, and malloc_trim() never trims the top of a thread's heap, so each worker thread
// keeps up to that much of what its work freed (at 64 MiB the keyword index's build left some
// 60 MiB so, at 1 MiB some 7 MiB over the pool's threads).
inline void settleAllocatorBounds() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}

} // namespace zorv
