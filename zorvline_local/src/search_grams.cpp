/*
 * Decodes text into the characters LIKE compares, hashes a keyword into grams, and reads back the
 * compact forms in which grams and row ordinals are held. Keywords and column texts must pass
 * through the same decoding, or their hashes would not meet. Sorting without repeats underlies the
 * rest, since bucket lookups are binary searches.
 */
#include "search_grams.h"

#include <algorithm>

namespace zorv::search {
namespace {

// The payload bits of a UTF-8 lead byte from 0xC0 on, as SQLite reads them.
constexpr std::uint8_t kLeadBits[64] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

} // namespace

// Appends without clearing `out`. A sequence cut off at `size` is decoded from the bytes there
// are, so callers with long texts cut before a lead byte.
void appendLikeCharacters(const char *text, std::size_t size, std::vector<std::uint32_t> &out) {
    const auto *z = reinterpret_cast<const std::uint8_t *>(text);
    const auto *end = z + size;
    while (z < end && *z) {
        std::uint32_t c = *z++;
        if (c >= 0xc0) {
            // The bytes C3 A9 give 3, then (3 << 6) + 0x29 = 0xE9. Overlong forms, surrogates and
            // 0xFFFE or 0xFFFF become 0xFFFD below; a stray continuation byte never gets here and
            // keeps its own value.
            c = kLeadBits[c - 0xc0];
            while (z < end && (*z & 0xc0) == 0x80)
                c = (c << 6) + (0x3f & *z++);
            if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
                c = 0xFFFD;
        } else if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        out.push_back(c);
    }
}

std::vector<std::uint32_t> keywordGrams(const QByteArray &keywordUtf8) {
    std::vector<std::uint32_t> chars;
    appendLikeCharacters(keywordUtf8.constData(), std::size_t(keywordUtf8.size()), chars);
    std::vector<std::uint32_t> grams;
    if (chars.size() == 1)
        grams.push_back(unigram(chars[0]));
    // Written as i + 1 < size because size() - 1 would wrap for an empty keyword. "abc" gives the
    // pairs ab and bc.
    for (std::size_t i = 0; i + 1 < chars.size(); ++i)
        grams.push_back(bigram(chars[i], chars[i + 1]));
    sortUnique(grams);
    return grams;
}

void sortUnique(std::vector<std::uint32_t> &grams) {
    // A row's grams number in the thousands: four byte-wide counting passes beat a comparison sort.
    if (grams.size() < 512) {
        std::sort(grams.begin(), grams.end());
    } else {
        std::vector<std::uint32_t> other(grams.size());
        for (int shift = 0; shift < 32; shift += 8) {
            // Counting one place up makes counts[d], after the summing, the first slot of digit d:
            // digits 0, 2, 2 put digit 2 at slot 1.
            std::size_t counts[257] = {};
            for (std::uint32_t g : grams)
                ++counts[((g >> shift) & 0xff) + 1];
            for (int i = 1; i < 257; ++i)
                counts[i] += counts[i - 1];
            // Walking in order keeps equal digits as the pass before left them, which the later
            // passes rely on.
            for (std::uint32_t g : grams)
                other[counts[(g >> shift) & 0xff]++] = g;
            grams.swap(other);
        }
    }
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
}

// Appends to `out`, starting afresh with each call. Bytes 06 02 C8 01 hold the gaps 6, 2 and 200,
// so the ordinals 5, 7 and 207.
void decodePostings(const std::uint8_t *begin, const std::uint8_t *end, std::vector<std::uint32_t> &out) {
    std::uint32_t value = 0;
    bool first = true;
    while (begin < end) {
        std::uint32_t gap = 0;
        int shift = 0;
        while (begin < end) {
            const std::uint8_t b = *begin++;
            gap |= std::uint32_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                break;
            shift += 7;
            // Five groups of seven bits cover 32 bits; a sixth would shift by 35, which is
            // undefined for this type.
            if (shift > 28)
                break;
        }
        value = first ? gap - 1 : value + gap;
        first = false;
        out.push_back(value);
    }
}

GramBuckets::GramBuckets(std::vector<std::uint32_t> grams) {
    constexpr std::uint32_t mask = (1u << kMostBucketBits) - 1;
    for (std::uint32_t &g : grams)
        g &= mask;
    // Different grams can fall into one bucket once masked, so repeats are dropped after the
    // masking. 0x12345678 becomes 0x45678: group 4, low part 0x5678.
    sortUnique(grams);
    _low.reserve(grams.size());
    std::size_t i = 0;
    for (std::uint32_t group = 0; group < kGroups; ++group) {
        for (; i < grams.size() && (grams[i] >> 16) == group; ++i)
            _low.push_back(std::uint16_t(grams[i]));
        // Set for empty groups too, so that their range begins and ends at the same place.
        _ends[group] = std::uint32_t(_low.size());
    }
}

// No grams at all gives true; a row without buckets gives false for any gram.
bool GramBuckets::holdsAll(const std::vector<std::uint32_t> &grams) const {
    constexpr std::uint32_t mask = (1u << kMostBucketBits) - 1;
    for (std::uint32_t g : grams) {
        const std::uint32_t bucket = g & mask, group = bucket >> 16;
        const auto begin = _low.begin() + (group ? std::ptrdiff_t(_ends[group - 1]) : 0);
        const auto end = _low.begin() + std::ptrdiff_t(_ends[group]);
        if (!std::binary_search(begin, end, std::uint16_t(bucket)))
            return false;
    }
    return true;
}

} // namespace zorv::search
