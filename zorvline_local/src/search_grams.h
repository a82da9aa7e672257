#pragma once
// Grams of text as SQLite's LIKE sees it, and the posting lists of the keyword
// index. A text is read as LIKE reads it: UTF-8 decoded the way SQLite decodes
// it, up to the first NUL, ASCII letters folded to lower case, every other
// character kept. A row's grams are the hashes of each character and of each
// pair of neighbouring characters of each of its columns; a keyword found in a
// column has every gram of the keyword among the row's grams.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorv::search {

// Appends the characters of `text` (its first `size` bytes) as LIKE compares them.
void appendLikeCharacters(const char *text, std::size_t size, std::vector<std::uint32_t> &out);

// Appends the gram hashes of one column's text (unsorted, with repeats).
void appendTextGrams(const char *text, std::size_t size, std::vector<std::uint32_t> &out,
                     std::vector<std::uint32_t> &scratch);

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
