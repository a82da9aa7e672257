#pragma once
// Grams of text as SQLite's LIKE sees it, and the posting lists of the keyword
// index. A text is read as LIKE reads it: UTF-8 decoded the way SQLite decodes
// it, up to the first NUL, ASCII letters folded to lower case, every other
// character kept. A row's grams are the hashes of each character and of each
// pair of neighbouring characters of each of its columns; a keyword found in a
// column has every gram of the keyword among the row's grams.
#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
void appendPosting(std::vector<std::uint8_t> &list, std::uint32_t &last, bool &empty, std::uint32_t ordinal);
// Decodes a list into ordinals.
void decodePostings(const std::uint8_t *begin, const std::uint8_t *end, std::vector<std::uint32_t> &out);

} // namespace zorv::search
