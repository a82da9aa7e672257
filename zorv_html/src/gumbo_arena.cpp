#include "gumbo_arena.h"

#include "abort_guard.h"
#include "gumbo_functions.h"

#include <algorithm>
#include <cstdlib>

namespace zorv::html {

namespace {

constexpr size_t largeBlockSize = 4 * 1024;
constexpr size_t largestChunkSize = 1024 * 1024;
// The parser's structures hold pointers, sizes and plain integers only.
constexpr size_t arenaAlignment = alignof(void*);

// The parser checks no allocation. Running out of memory aborts, which the guard around the
// parse turns into a failed parse, as it does the parser's own failed assertions.
[[noreturn]] void outOfMemory()
{
    std::abort();
}

}  // namespace

GumboArena::~GumboArena()
{
    for (void* chunk : m_chunks)
        std::free(chunk);
    for (void* block : m_large)
        std::free(block);
}

GumboOptions GumboArena::options()
{
    GumboOptions options = *gumbo().kGumboDefaultOptions;
    options.allocator = allocateFor;
    options.deallocator = releaseFor;
    options.userdata = this;
    // Recording parse errors copies the open-element stack for each error, which makes deeply
    // nested pages take quadratic memory; nothing here reads the errors.
    options.max_errors = 0;
    return options;
}

void* GumboArena::allocate(size_t size)
{
    // An empty block still gets an address of its own.
    const size_t rounded = std::max((size + arenaAlignment - 1) & ~(arenaAlignment - 1), arenaAlignment);
    if (rounded >= largeBlockSize) {
        void* block = allocateLarge(rounded);
        if (!block)
            outOfMemory();
        return block;
    }
    if (rounded > m_left) {
        void* chunk = allocateChunk();
        if (!chunk)
            outOfMemory();
        m_next = static_cast<char*>(chunk);
        m_left = m_chunkSize;
        m_chunkSize = std::min(m_chunkSize * 2, largestChunkSize);
    }
    void* block = m_next;
    m_next += rounded;
    m_left -= rounded;
    return block;
}

void* GumboArena::allocateLarge(size_t size) noexcept
{
    AbortGuard::Suspend heap;
    void* block = std::malloc(size);
    try {
        if (block)
            m_large.insert(block);
    } catch (...) {
        std::free(block);
        block = nullptr;
    }
    return block;
}

void* GumboArena::allocateChunk() noexcept
{
    AbortGuard::Suspend heap;
    void* chunk = std::malloc(m_chunkSize);
    try {
        if (chunk)
            m_chunks.push_back(chunk);
    } catch (...) {
        std::free(chunk);
        chunk = nullptr;
    }
    return chunk;
}

void GumboArena::release(void* block)
{
    // Small blocks stay until the arena goes.
    if (!block || m_large.empty())
        return;
    AbortGuard::Suspend heap;
    const auto found = m_large.find(block);
    if (found == m_large.end())
        return;
    m_large.erase(found);
    std::free(block);
}

void* GumboArena::allocateFor(void* arena, size_t size)
{
    return static_cast<GumboArena*>(arena)->allocate(size);
}

void GumboArena::releaseFor(void* arena, void* block)
{
    static_cast<GumboArena*>(arena)->release(block);
}

}  // namespace zorv::html
