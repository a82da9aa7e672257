#pragma once
// Settings of the allocator made once, at the start of a program.
#include <cstdlib> // names the C library (__GLIBC__)
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorv {

// glibc starts by mapping every block of 128 KiB or more on its own and raises that bound
// (and the heaps' trim bound, to twice as much) each time it frees such a block, up to
// 32 MiB. A program's first large note (the import of a Markdown file, the write of its
// texts) thus ran while the bounds moved and peaked about a quarter higher than the same
// note later on. Set from the start, the bounds are the ones glibc settles on, so the
// first large note is held as the later ones are.
inline void keepLargeBlocksOutOfHeaps() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace zorv
