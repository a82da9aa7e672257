#pragma once

#include <gumbo.h>

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace zorv::html {

// The memory of one parsed document. The parser's small blocks are carved from large chunks and
// given back all at once; blocks of 4 KB and more (text and attribute buffers) are their own
// allocations and are freed when the parser frees them, since it grows those by doubling.
//
// Freeing the whole document is then a walk over a few hundred chunks instead of a recursive
// walk over the tree, and a parse cut short by the parser's own failed assertion leaves nothing
// behind. The parser frees few small blocks while it works (under a fifth of what it takes on a
// typical page; twice the input for a tag with a million duplicate attributes), so keeping them costs
// less than malloc's per-block overhead saves.
class GumboArena {
public:
    GumboArena() = default;
    ~GumboArena();
    GumboArena(const GumboArena&) = delete;
    GumboArena& operator=(const GumboArena&) = delete;

    // The parser's options, allocating from this arena.
    GumboOptions options();

    void* allocate(size_t size);
    void release(void* block);

private:
    void* allocateLarge(size_t size) noexcept;
    void* allocateChunk() noexcept;
    static void* allocateFor(void* arena, size_t size);
    static void releaseFor(void* arena, void* block);

    std::vector<void*> m_chunks;
    char* m_next = nullptr;
    size_t m_left = 0;
    size_t m_chunkSize = 32 * 1024;
    std::unordered_set<void*> m_large;
};

}  // namespace zorv::html
