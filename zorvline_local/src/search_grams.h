#pragma once
// Grams of text as SQLite's LIKE sees it, and the posting lists of the keyword
// index. A text is read as LIKE reads it: UTF-8 decoded the way SQLite decodes
// it, up to the first NUL, ASCII letters folded to lower case, every other
// character kept. A row's grams are the hashes of each character and of each
// pair of neighbouring characters of each of its columns; a keyword found in a
// column has every gram of the keyword among the row's grams.
#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace zorv::search {

// Appends the characters of `text` (its first `size` bytes) as LIKE compares them.
void appendLikeCharacters(const char *text, std::size_t size, std::vector<std::uint32_t> &out);

inline std::uint32_t mixGram(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return std::uint32_t(x);
}
inline std::uint32_t unigram(std::uint32_t c) { return mixGram((std::uint64_t(c) << 1) | 1); }
inline std::uint32_t bigram(std::uint32_t a, std::uint32_t b) {
    return mixGram(((std::uint64_t(a) << 32) | b) * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL);
}

// Calls `f` with each gram hash of one column's text (with repeats). A huge
// text is read in pieces cut before a lead byte, the pair across a cut kept.
template <typename F>
void forEachColumnGram(const QByteArray &text, std::vector<std::uint32_t> &scratch, F &&f) {
    constexpr std::size_t kPiece = 1 << 20;
    const char *p = text.constData();
    std::size_t left = std::size_t(text.size());
    for (std::size_t i = 0; i < left; ++i) // LIKE reads up to the first NUL
        if (!p[i]) {
            left = i;
            break;
        }
    bool carry = false;
    std::uint32_t previous = 0;
    while (left > 0) {
        std::size_t take = std::min(left, kPiece);
        while (take < left && (std::uint8_t(p[take]) & 0xc0) == 0x80)
            ++take;
        scratch.clear();
        appendLikeCharacters(p, take, scratch);
        for (std::uint32_t c : scratch) {
            f(unigram(c));
            if (carry)
                f(bigram(previous, c));
            previous = c;
            carry = true;
        }
        p += take;
        left -= take;
    }
}

// The sorted, distinct gram hashes that every text containing `keyword` holds:
// the character's for one character, the pairs' for more; empty for an empty keyword.
std::vector<std::uint32_t> keywordGrams(const QByteArray &keywordUtf8);

// Sorts and drops repeats.
void sortUnique(std::vector<std::uint32_t> &grams);

// Posting lists: ascending ordinals, each stored as the LEB128 gap to the one
// before (the first as ordinal + 1).
template <typename Bytes>
void appendPostingGap(Bytes &list, std::uint32_t gap) {
    while (gap >= 0x80) {
        list.push_back(std::uint8_t(gap | 0x80));
        gap >>= 7;
    }
    list.push_back(std::uint8_t(gap));
}
template <typename Bytes>
void appendPosting(Bytes &list, std::uint32_t &last, bool &empty, std::uint32_t ordinal) {
    const std::uint32_t gap = empty ? ordinal + 1 : ordinal - last;
    empty = false;
    last = ordinal;
    appendPostingGap(list, gap);
}
// The bytes of posting lists in one block that grows by realloc: a large block grows by
// remapping its pages instead of by a copy beside it, so that lists never lie twice in
// memory while they grow. Bytes added by `resize` are left unset.
class PostingBytes {
public:
    PostingBytes() = default;
    PostingBytes(const PostingBytes &) = delete;
    PostingBytes &operator=(const PostingBytes &) = delete;
    PostingBytes(PostingBytes &&other) noexcept
        : _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0)),
          _capacity(std::exchange(other._capacity, 0)) {}
    PostingBytes &operator=(PostingBytes &&other) noexcept {
        if (this != &other) {
            std::free(_data);
            _data = std::exchange(other._data, nullptr);
            _size = std::exchange(other._size, 0);
            _capacity = std::exchange(other._capacity, 0);
        }
        return *this;
    }
    ~PostingBytes() { std::free(_data); }

    std::uint8_t *data() { return _data; }
    const std::uint8_t *data() const { return _data; }
    std::size_t size() const { return _size; }
    void reserve(std::size_t bytes) {
        if (bytes > _capacity)
            grow(bytes);
    }
    void resize(std::size_t bytes) {
        if (bytes > _capacity)
            grow(std::max(bytes, _capacity + _capacity / 2));
        _size = bytes;
    }
    std::size_t capacity() const { return _capacity; }
    // Gives back the room reserved beyond the bytes held.
    void shrinkToFit() {
        if (_size == 0) {
            std::free(std::exchange(_data, nullptr));
            _capacity = 0;
        } else if (_capacity > _size) {
            grow(_size);
        }
    }
    void push_back(std::uint8_t b) {
        if (_size == _capacity)
            grow(std::max<std::size_t>(256, _capacity + _capacity / 2));
        _data[_size++] = b;
    }

private:
    void grow(std::size_t bytes) {
        void *p = std::realloc(_data, bytes);
        if (!p)
            throw std::bad_alloc();
        _data = static_cast<std::uint8_t *>(p);
        _capacity = bytes;
    }
    std::uint8_t *_data = nullptr;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
};

// Decodes a list into ordinals.
void decodePostings(const std::uint8_t *begin, const std::uint8_t *end, std::vector<std::uint32_t> &out);

// The most buckets the lists of a kind have: 2^kMostBucketBits.
constexpr std::uint32_t kMostBucketBits = 20;

// A row's grams as they wait beside the lists until they are folded in: the distinct buckets
// of the most buckets a kind has (each gram's low kMostBucketBits bits), grouped by their top
// bits, two bytes each, where the grams themselves took four. The buckets of any kind are these
// masked further, and a keyword whose buckets are all among them is a candidate as it would be
// in the lists (the stores' LIKE decides).
class GramBuckets {
public:
    GramBuckets() = default;
    // From a row's grams, in any order and with repeats.
    explicit GramBuckets(std::vector<std::uint32_t> grams);
    bool empty() const { return _low.empty(); }
    std::size_t size() const { return _low.size(); }
    // The bytes held beyond the object itself.
    std::size_t heapBytes() const { return _low.capacity() * sizeof(std::uint16_t); }
    // Whether the bucket of every gram is among them.
    bool holdsAll(const std::vector<std::uint32_t> &grams) const;
    // Calls `f` with each bucket, ascending.
    template <typename F>
    void forEach(F &&f) const {
        std::uint32_t begin = 0;
        for (std::uint32_t group = 0; group < kGroups; ++group) {
            for (std::uint32_t i = begin; i < _ends[group]; ++i)
                f((group << 16) | _low[i]);
            begin = _ends[group];
        }
    }

private:
    static constexpr std::uint32_t kGroups = 1u << (kMostBucketBits - 16);
    std::array<std::uint32_t, kGroups> _ends{}; // the end of each group in `_low`
    std::vector<std::uint16_t> _low;           // the low 16 bits of each bucket, ascending per group
};

} // namespace zorv::search
