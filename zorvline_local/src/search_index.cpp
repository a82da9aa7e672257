#include "zorvline_local/search_index.h"

#include "search_grams.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/sqlite_steps.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sqlite3.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zorv {

// ---------------------------------------------------------------------------
// The kinds

namespace search_kinds {
const SearchKind &note() {
    static const SearchKind k{"note", "zorv_note", {"title", "textContent"}, {{"createTime", true}, {"id", true}}};
    return k;
}
const SearchKind &task() {
    static const SearchKind k{"task", "zorv_task", {"name", "description"}, {}};
    return k;
}
const SearchKind &taskNode() {
    static const SearchKind k{"taskNode", "zorv_task_node", {"name", "description"}, {}};
    return k;
}
const SearchKind &docContent() {
    static const SearchKind k{"docContent",
                              "zorv_doc_node_content",
                              {"title", "textContent", "previewContent", "docNodeContent"},
                              {{"createTime", true}, {"uuid", true}}};
    return k;
}
const SearchKind &linkSet() {
    static const SearchKind k{"linkSet", "zorv_link_set", {"title", "description"}, {}};
    return k;
}
const SearchKind &link() {
    static const SearchKind k{"link", "zorv_link", {"title", "description"}, {}};
    return k;
}
const std::vector<const SearchKind *> &all() {
    static const std::vector<const SearchKind *> kinds{&note(), &docContent(), &task(), &taskNode(), &linkSet(), &link()};
    return kinds;
}
} // namespace search_kinds

namespace {

using search::appendPosting;
using search::forEachColumnGram;
using search::decodePostings;
using search::keywordGrams;
using search::sortUnique;

constexpr std::uint32_t kIndexFileMagic = 0x49535a5a; // "ZZSI"
// 2: the file names the database state it holds (counter, size, random id) and, per
// kind, the rows changed since its lists were made. The file is a cache: any other
// format is rebuilt.
constexpr std::uint32_t kIndexFileFormat = 2;
// A build reads rows in chunks of about this much text (within these bounds of rows), so
// that a search waiting behind a chunk waits little.
constexpr std::int64_t kIndexBuildChunkBytes = 1 << 20;
constexpr int kIndexBuildChunkRows = 1000;
constexpr int kIndexBuildChunkLeastRows = 32;
// Changed rows read in per step of the background work: half of those waiting, within
// these bounds, so that a backlog is read in few turns of the connection, and no more than
// about a build chunk of text, so that a search waiting behind a step waits little.
constexpr std::size_t kIndexCatchUpRows = 500;
constexpr std::size_t kIndexCatchUpMostRows = 2000;
// Changed rows (or the bytes of their grams and keys) held beside the lists before they are
// folded in; while a fold runs, no more rows are read in than that again.
constexpr std::size_t kIndexFoldRows = 4000;
constexpr std::int64_t kIndexFoldBytes = SearchIndex::kFoldBytes;
// While a kind is built again, no more changed rows are read in once its side lists hold this much.
constexpr std::int64_t kIndexSideBytes = std::int64_t(4) << 20;
// A kind of at most this many rows is built again for its growth at once, a larger one once
// changes are quiet.
constexpr std::size_t kIndexEagerBuildRows = 4096;
// A fold goes into the last segment beside the base while that holds less than this.
constexpr std::int64_t kIndexSegmentBytes = std::int64_t(4) << 20;
// Once nothing is left to read, a delta of this many rows is folded in; a smaller one once no
// change has come for this long (a merge goes over a segment's lists, so a few edits wait for more).
constexpr std::size_t kIndexQuietFoldRows = 256;
constexpr int kIndexQuietFoldMs = 2000;
// An ordered page reads the sort keys of at most this many changed rows not read in
// yet; with more, the page is found by the row filter.
constexpr std::size_t kIndexOrderedUnreadKeys = 2000;
// A search while the first build runs tests at most this many rows not read yet by LIKE
// in one statement, so that the build's reads wait little behind it.
constexpr std::size_t kIndexBuildUnreadPerStatement = 2048;
// While keyword searches came within this long, a first build spreads a chunk's rows over this
// part of the pool's threads only.
constexpr int kIndexTypingMs = 1000;
constexpr int kIndexTypingShare = 4;
// Searches quiet this long give back what they freed.
constexpr int kIndexIdleTrimMs = 2000;
// After the background work read in at least this many changed rows, it gives memory back.
constexpr std::size_t kIndexSettleRows = 1000;
// While a catch-up or a build again reads rows, the pages its reads (and the writes meanwhile,
// an import's) bring into the connection's cache go back after about this much of their text:
// otherwise they fill the cache to its size and stay until the catch-up ends.
constexpr std::int64_t kIndexCacheReleaseBytes = std::int64_t(4) << 20;
// Writes are gathered this long before the background work reads them in.
constexpr int kIndexWorkDelayMs = 50;
// A prepared index tries its file this long after it was asked to, once the screen that asked
// has had its turn.
constexpr int kIndexPrepareLoadDelayMs = 100;

// The program's resident size in MiB (-1 where it cannot be read): the lines that start a load
// or a build name it, so that what the index adds shows against what was there before it.
double residentMiBNow() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readLine().simplified().split(' ');
    bool ok = false;
    const double pages = fields.size() > 1 ? fields[1].toDouble(&ok) : 0;
    return ok ? pages * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : -1;
}
QString residentNote() { return QStringLiteral(" (resident %1 MiB)").arg(residentMiBNow(), 0, 'f', 1); }

// Gives the pages that a build, a fold or a load freed back to the system: the allocator
// keeps them otherwise (in the pool threads' arenas too), and they stay resident.
void releaseFreedIndexMemory() {
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

// ---------------------------------------------------------------------------
// Sort keys, compared as SQLite orders values: NULL, numbers, texts (bytewise), blobs.
struct SortKeyPart {
    int type = 0; // 0 NULL, 1 number, 3 text, 4 blob
    std::int64_t i = 0;
    double d = 0;
    bool isReal = false;
    QByteArray bytes;
};
using SortKey = std::vector<SortKeyPart>;

SortKeyPart sortKeyPartOf(const SqlValue &v) {
    SortKeyPart p;
    if (v.isInt()) {
        p.type = 1;
        p.i = *v.toOptInt();
    } else if (v.isReal()) {
        p.type = 1;
        p.isReal = true;
        p.d = *v.toOptReal();
    } else if (v.isText()) {
        p.type = 3;
        p.bytes = v.toText().toUtf8();
    } else if (v.isBlob()) {
        p.type = 4;
        p.bytes = v.toBlob();
    }
    return p;
}

// A value of a sort key as compared: a part of a key or a value a base holds.
struct SortKeyValue {
    int type = 0;
    bool isReal = false;
    std::int64_t i = 0;
    double d = 0;
    const char *bytes = nullptr;
    qsizetype size = 0;
};
SortKeyValue sortKeyValueOf(const SortKeyPart &p) { return {p.type, p.isReal, p.i, p.d, p.bytes.constData(), p.bytes.size()}; }

int compareSortKeyValues(const SortKeyValue &a, const SortKeyValue &b) {
    if (a.type != b.type)
        return a.type < b.type ? -1 : 1;
    if (a.type == 1) {
        if (!a.isReal && !b.isReal)
            return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
        const long double x = a.isReal ? a.d : (long double)a.i, y = b.isReal ? b.d : (long double)b.i;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.type >= 3) {
        const int n = std::min(a.size, b.size) > 0 ? std::memcmp(a.bytes, b.bytes, std::size_t(std::min(a.size, b.size))) : 0;
        if (n)
            return n < 0 ? -1 : 1;
        return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
    }
    return 0;
}

// Whether the key of `a` comes before that of `b` in the kind's order; each gives the
// value of a part by its number.
template <typename A, typename B>
bool sortKeyBeforeBy(const SearchKind &kind, std::size_t partsOfA, A &&a, std::size_t partsOfB, B &&b) {
    for (std::size_t i = 0; i < kind.order.size() && i < partsOfA && i < partsOfB; ++i) {
        int c = compareSortKeyValues(a(i), b(i));
        if (kind.order[i].descending)
            c = -c;
        if (c)
            return c < 0;
    }
    return false;
}

// Whether a comes before b in the kind's order.
bool sortKeyBefore(const SearchKind &kind, const SortKey &a, const SortKey &b) {
    return sortKeyBeforeBy(
        kind, a.size(), [&](std::size_t i) { return sortKeyValueOf(a[i]); }, b.size(),
        [&](std::size_t i) { return sortKeyValueOf(b[i]); });
}

// The sort keys of a base's rows: the values of each row's key in place (numbers) or in
// one store of bytes (texts, blobs), a few bytes a row where a key of its own takes some
// 150.
class IndexKeys {
public:
    std::size_t size() const { return _width ? _cells.size() / _width : 0; }
    bool empty() const { return _cells.empty(); }
    void clear() {
        std::vector<Cell>().swap(_cells);
        std::vector<char>().swap(_bytes);
    }
    void reserve(std::size_t rows, std::size_t width) {
        _width = width;
        _cells.reserve(rows * width);
    }
    void push_back(const SortKey &key) {
        if (!_width)
            _width = key.size();
        for (std::size_t i = 0; i < _width; ++i)
            pushValue(i < key.size() ? sortKeyValueOf(key[i]) : SortKeyValue());
    }
    void pushRowOf(const IndexKeys &other, std::size_t row) {
        if (!_width)
            _width = other._width;
        for (std::size_t i = 0; i < _width; ++i)
            pushValue(other.value(row, i));
    }
    SortKeyValue value(std::size_t row, std::size_t part) const {
        const Cell &c = _cells[row * _width + part];
        SortKeyValue v;
        v.type = c.type;
        v.isReal = c.isReal;
        if (c.type == 1 && c.isReal)
            v.d = c.d;
        else if (c.type == 1)
            v.i = c.i;
        else if (c.type >= 3) {
            v.bytes = _bytes.data() + c.at;
            v.size = qsizetype(c.size);
        }
        return v;
    }
    SortKey at(std::size_t row) const {
        SortKey key;
        for (std::size_t i = 0; i < _width; ++i) {
            const SortKeyValue v = value(row, i);
            SortKeyPart p;
            p.type = v.type;
            p.isReal = v.isReal;
            p.i = v.i;
            p.d = v.d;
            if (v.type >= 3)
                p.bytes = QByteArray(v.bytes, v.size);
            key.push_back(std::move(p));
        }
        return key;
    }
    // Whether row a comes before row b; whether `key` comes before row b.
    bool before(const SearchKind &kind, std::size_t a, std::size_t b) const {
        return sortKeyBeforeBy(
            kind, _width, [&](std::size_t i) { return value(a, i); }, _width, [&](std::size_t i) { return value(b, i); });
    }
    bool before(const SearchKind &kind, const SortKey &key, std::size_t b) const {
        return sortKeyBeforeBy(
            kind, key.size(), [&](std::size_t i) { return sortKeyValueOf(key[i]); }, _width,
            [&](std::size_t i) { return value(b, i); });
    }
    std::int64_t bytes() const { return std::int64_t(_cells.size() * sizeof(Cell) + _bytes.size()); }

private:
    struct Cell {
        std::uint8_t type = 0;
        bool isReal = false;
        std::uint32_t size = 0;
        union {
            std::int64_t i;
            double d;
            std::uint64_t at;
        };
    };
    void pushValue(const SortKeyValue &v) {
        Cell c;
        c.type = std::uint8_t(v.type);
        c.isReal = v.isReal;
        c.i = 0;
        if (v.type == 1 && v.isReal)
            c.d = v.d;
        else if (v.type == 1)
            c.i = v.i;
        else if (v.type >= 3) {
            c.at = _bytes.size();
            c.size = std::uint32_t(v.size);
            _bytes.insert(_bytes.end(), v.bytes, v.bytes + v.size);
        }
        _cells.push_back(c);
    }
    std::size_t _width = 0;
    std::vector<Cell> _cells;
    std::vector<char> _bytes;
};

// The text of rows read by selectRows, in bytes.
std::int64_t textBytesOf(const SearchKind &kind, const SqlRows &rows) {
    std::int64_t bytes = 0;
    for (const SqlRow &r : rows)
        for (int c = 0; c < int(kind.textColumns.size()); ++c)
            bytes += r.at(1 + c).isBlob() ? r.at(1 + c).toBlob().size() : 0;
    return bytes;
}

// Rows like those read by selectRows that hold about a build chunk of text, within
// kIndexBuildChunkLeastRows and `most`.
std::int64_t rowsForAChunk(const SearchKind &kind, const SqlRows &rows, std::int64_t most) {
    const std::int64_t bytes = textBytesOf(kind, rows);
    return std::clamp<std::int64_t>(std::int64_t(rows.size()) * kIndexBuildChunkBytes / std::max<std::int64_t>(bytes, 1),
                                    kIndexBuildChunkLeastRows, most);
}

// ---------------------------------------------------------------------------
// One row as the index holds it.
struct IndexedSearchRow {
    std::int64_t id = 0;
    std::vector<std::uint32_t> grams; // IndexedGrams::everyGram
    search::GramBuckets buckets;      // IndexedGrams::buckets
    SortKey key;
};
// What an indexed row is given of its text: every gram with its repeats (for a build, which
// only needs their buckets), or their buckets as they wait beside the lists.
enum class IndexedGrams { everyGram, buckets };

// The gram hashes of a row's columns, with their repeats (a huge text's are made distinct
// as they come).
std::vector<std::uint32_t> rowGrams(const QList<QByteArray> &columns) {
    std::vector<std::uint32_t> grams, scratch;
    for (const QByteArray &text : columns) {
        forEachColumnGram(text, scratch, [&](std::uint32_t g) { grams.push_back(g); });
        if (grams.size() > (4u << 20))
            sortUnique(grams);
    }
    return grams;
}

// ---------------------------------------------------------------------------
// The built part of a kind: posting lists over ordinals of ascending row ids.
struct IndexBase {
    std::uint32_t bits = 10;
    std::vector<std::int64_t> ids;
    std::vector<std::uint32_t> offsets; // (1 << bits) + 1
    search::PostingBytes postings;
    IndexKeys keys;                         // ordered kinds: per ordinal
    std::vector<std::uint32_t> ordinalOfRank;
    std::vector<std::uint32_t> rankOfOrdinal;

    std::uint32_t mask() const { return (1u << bits) - 1; }
    std::int64_t bytes() const {
        return std::int64_t(postings.size()) + std::int64_t(offsets.size()) * 4 + std::int64_t(ids.size()) * 8 + keys.bytes();
    }
    int ordinalOf(std::int64_t id) const {
        const auto it = std::lower_bound(ids.begin(), ids.end(), id);
        return it != ids.end() && *it == id ? int(it - ids.begin()) : -1;
    }
    void rank(const SearchKind &kind) {
        if (kind.order.empty())
            return;
        ordinalOfRank.resize(ids.size());
        for (std::uint32_t i = 0; i < ids.size(); ++i)
            ordinalOfRank[i] = i;
        std::sort(ordinalOfRank.begin(), ordinalOfRank.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return keys.before(kind, a, b); });
        rankOfOrdinal.assign(ids.size(), 0);
        for (std::uint32_t r = 0; r < ordinalOfRank.size(); ++r)
            rankOfOrdinal[ordinalOfRank[r]] = r;
    }
};

std::uint32_t indexBucketBitsFor(std::size_t rows) {
    std::uint32_t bits = 10;
    while (bits < search::kMostBucketBits && (std::size_t(1) << bits) < rows * 8)
        ++bits;
    return bits;
}

// Adds rows in ascending id order, then gives the base. The (bucket, ordinal) pairs of a
// block of rows are sorted by bucket, encoded list by list (each list's gaps going on from
// its last ordinal) and spread into the lists held so far, which move up in place from
// the last list down: the lists are held once, in one block, never as a list per bucket.
class IndexBaseBuilder {
public:
    // Sized for `expectedRows` rows.
    IndexBaseBuilder(std::uint32_t bits, std::size_t expectedRows)
        : _bits(bits), _expectedRows(expectedRows), _offsets((std::size_t(1) << bits) + 1, 0),
          _lastPlusOne(std::size_t(1) << bits, 0), _seen(std::size_t(1) << bits, 0) {
        _ids.reserve(expectedRows);
    }
    // One row: its id, the grams of its text columns and its sort key.
    void add(std::int64_t id, const std::vector<std::uint32_t> &grams, SortKey key) {
        if (!_pairs.empty() && _pairs.size() + grams.size() > kPairsPerBlock)
            flush();
        if (_pairs.capacity() < kPairsPerBlock) {
            _pairs.reserve(kPairsPerBlock);
            _sorted.reserve(kPairsPerBlock);
        }
        const std::uint32_t ordinal = std::uint32_t(_ids.size());
        if (_keys.empty()) // the base takes the keys as they are: no room to spare
            _keys.reserve(std::max(_expectedRows, std::size_t(1)), key.size());
        _ids.push_back(id);
        _keys.push_back(key);
        const std::uint32_t mask = (1u << _bits) - 1, stamp = ordinal + 1;
        for (std::uint32_t g : grams) {
            const std::uint32_t b = g & mask;
            if (_seen[b] != stamp) {
                _seen[b] = stamp;
                _pairs.push_back((std::uint64_t(b) << 32) | ordinal);
            }
        }
    }
    std::shared_ptr<IndexBase> finish(const SearchKind &kind) {
        seal();
        if (!std::is_sorted(_ids.begin(), _ids.end()))
            return numberedByIds(kind);
        auto base = std::make_shared<IndexBase>();
        base->bits = _bits;
        base->ids = std::move(_ids);
        base->keys = std::move(_keys);
        base->offsets = std::move(_offsets);
        base->postings = std::move(_postings);
        base->postings.shrinkToFit(); // the room reserved for the rows expected
        if (kind.order.empty())
            base->keys.clear();
        base->rank(kind);
        return base;
    }
    // Spreads the pairs held into the lists and lets go of what only adding rows needs.
    void seal() {
        flush();
        std::vector<std::uint64_t>().swap(_pairs);
        std::vector<std::uint64_t>().swap(_sorted);
        std::vector<std::uint8_t>().swap(_block);
        std::vector<std::uint32_t>().swap(_lastPlusOne);
        std::vector<std::uint32_t>().swap(_seen);
    }
    // Lets go of the lists (the rows' ids and keys stay).
    void dropLists() {
        _postings = search::PostingBytes();
        std::vector<std::uint32_t>().swap(_offsets);
    }
    std::size_t rows() const { return _ids.size(); }
    std::int64_t idAt(std::uint32_t ordinal) const { return _ids[ordinal]; }
    // Ordinals of the rows added so far (ascending, in the order they were added) whose
    // lists hold every bucket of `grams`: the lists spread so far and the pairs not yet.
    std::vector<std::uint32_t> candidates(const std::vector<std::uint32_t> &grams) const {
        const std::uint32_t mask = (1u << _bits) - 1;
        std::vector<std::uint32_t> buckets;
        for (std::uint32_t g : grams)
            buckets.push_back(g & mask);
        sortUnique(buckets);
        std::vector<std::vector<std::uint32_t>> lists(buckets.size());
        for (std::size_t i = 0; i < buckets.size(); ++i)
            decodePostings(_postings.data() + _offsets[buckets[i]], _postings.data() + _offsets[buckets[i] + 1], lists[i]);
        if (!buckets.empty())
            for (std::uint64_t v : _pairs) { // added after every row of the lists, in order
                const auto it = std::lower_bound(buckets.begin(), buckets.end(), std::uint32_t(v >> 32));
                if (it != buckets.end() && *it == std::uint32_t(v >> 32))
                    lists[std::size_t(it - buckets.begin())].push_back(std::uint32_t(v));
            }
        std::sort(lists.begin(), lists.end(), [](const auto &a, const auto &b) { return a.size() < b.size(); });
        std::vector<std::uint32_t> out, both;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            if (i == 0) {
                out = std::move(lists[0]);
            } else {
                both.clear();
                std::set_intersection(out.begin(), out.end(), lists[i].begin(), lists[i].end(), std::back_inserter(both));
                out.swap(both);
            }
            if (out.empty())
                break;
        }
        return out;
    }

private:
    // A block of pairs: a few MB, so that the pairs and their sorted copy stay small
    // beside the lists.
    static constexpr std::size_t kPairsPerBlock = std::size_t(1) << 19;

public:
    // The base of a sealed builder whose rows were added in another order than their ids
    // (newest first, say): numbered again in ascending id order, which the lists of a base
    // follow, ranges of buckets rewritten on threads of their own. The builder is only read,
    // so that searches may go on reading it meanwhile, until `listsRead` is called: then its
    // lists may go (see dropLists), before the rewritten ones are joined into one block.
    std::shared_ptr<IndexBase> numberedByIds(const SearchKind &kind, const std::function<void()> &listsRead = {}) const {
        const std::size_t rowCount = _ids.size();
        std::vector<std::uint32_t> byId(rowCount);
        for (std::uint32_t i = 0; i < rowCount; ++i)
            byId[i] = i;
        std::sort(byId.begin(), byId.end(), [&](std::uint32_t a, std::uint32_t b) { return _ids[a] < _ids[b]; });
        auto base = std::make_shared<IndexBase>();
        base->bits = _bits;
        std::vector<std::uint32_t> newOf(rowCount);
        base->ids.resize(rowCount);
        if (!kind.order.empty())
            base->keys.reserve(rowCount, kind.order.size());
        for (std::uint32_t n = 0; n < rowCount; ++n) {
            newOf[byId[n]] = n;
            base->ids[n] = _ids[byId[n]];
            if (!kind.order.empty())
                base->keys.pushRowOf(_keys, byId[n]);
        }
        std::vector<std::uint32_t>().swap(byId);
        const std::size_t bucketCount = _offsets.size() - 1;
        const std::size_t parts = std::clamp<std::size_t>(std::size_t(QThread::idealThreadCount()), 1, 8);
        std::vector<search::PostingBytes> pieces(parts);
        std::vector<std::uint32_t> &offsets = base->offsets;
        offsets.assign(bucketCount + 1, 0);
        auto rewrite = [&](std::size_t part) {
            const std::size_t from = bucketCount * part / parts, to = bucketCount * (part + 1) / parts;
            search::PostingBytes &out = pieces[part];
            out.reserve(_offsets[to] - _offsets[from] + 64);
            std::vector<std::uint32_t> list;
            // A long list is put in order through a bitmap of the rows (a row is in a list
            // once), a short one by sorting.
            std::vector<std::uint64_t> bits((rowCount + 63) / 64, 0);
            const std::size_t longList = std::max<std::size_t>(rowCount / 32, 64);
            for (std::size_t b = from; b < to; ++b) {
                list.clear();
                decodePostings(_postings.data() + _offsets[b], _postings.data() + _offsets[b + 1], list);
                if (list.size() >= longList) {
                    for (std::uint32_t o : list)
                        bits[newOf[o] / 64] |= std::uint64_t(1) << (newOf[o] % 64);
                    list.clear();
                    for (std::size_t w = 0; w < bits.size(); ++w) {
                        for (std::uint64_t word = bits[w]; word; word &= word - 1)
                            list.push_back(std::uint32_t(w * 64 + std::size_t(__builtin_ctzll(word))));
                        bits[w] = 0;
                    }
                } else {
                    for (std::uint32_t &o : list)
                        o = newOf[o];
                    std::sort(list.begin(), list.end());
                }
                std::uint32_t last = 0;
                bool empty = true;
                for (std::uint32_t o : list)
                    appendPosting(out, last, empty, o);
                offsets[b + 1] = std::uint32_t(out.size()); // within the piece until the pieces join
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t part = 1; part < parts; ++part)
            threads.emplace_back(rewrite, part);
        rewrite(0);
        for (std::thread &t : threads)
            t.join();
        if (listsRead)
            listsRead();
        std::size_t total = 0;
        for (const search::PostingBytes &piece : pieces)
            total += piece.size();
        base->postings.reserve(total);
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t from = bucketCount * part / parts, to = bucketCount * (part + 1) / parts;
            const std::size_t at = base->postings.size();
            for (std::size_t b = from; b < to; ++b)
                offsets[b + 1] += std::uint32_t(at);
            base->postings.resize(at + pieces[part].size());
            if (pieces[part].size())
                std::memcpy(base->postings.data() + at, pieces[part].data(), pieces[part].size());
            pieces[part] = search::PostingBytes();
        }
        base->rank(kind);
        return base;
    }

private:
    // Sorts the pairs by bucket (two stable passes of the radix, so ordinals stay
    // ascending within a bucket) and spreads them into the lists.
    void flush() {
        if (_pairs.empty())
            return;
        _sorted.resize(_pairs.size());
        const std::uint32_t lowBits = (_bits + 1) / 2;
        for (int pass = 0; pass < 2; ++pass) {
            const std::uint32_t shift = 32 + (pass ? lowBits : 0);
            const std::uint32_t width = pass ? _bits - lowBits : lowBits;
            std::vector<std::size_t> counts((std::size_t(1) << width) + 1, 0);
            const std::uint64_t digitMask = (std::uint64_t(1) << width) - 1;
            for (std::uint64_t v : _pairs)
                ++counts[((v >> shift) & digitMask) + 1];
            for (std::size_t i = 1; i < counts.size(); ++i)
                counts[i] += counts[i - 1];
            for (std::uint64_t v : _pairs)
                _sorted[counts[(v >> shift) & digitMask]++] = v;
            _pairs.swap(_sorted);
        }
        // The block's bytes per list, and in `_sorted` (free now) where each list's begin.
        _block.clear();
        std::size_t lists = 0;
        for (std::size_t i = 0; i < _pairs.size(); ++i) {
            const std::uint32_t b = std::uint32_t(_pairs[i] >> 32), ordinal = std::uint32_t(_pairs[i]);
            if (i == 0 || std::uint32_t(_pairs[i - 1] >> 32) != b)
                _sorted[lists++] = (std::uint64_t(b) << 32) | _block.size();
            search::appendPostingGap(_block, ordinal + 1 - _lastPlusOne[b]);
            _lastPlusOne[b] = ordinal + 1;
        }
        _pairs.clear();
        // Room for the lists of every row, as far as the first rows tell, taken while the
        // lists are small: growing them later may copy them.
        if (!_sized && _ids.size() >= 256) {
            _sized = true;
            const double perRow = double(_postings.size() + _block.size()) / double(_ids.size());
            _postings.reserve(std::size_t(perRow * double(std::max(_expectedRows, _ids.size())) * 1.15));
        }
        // Each list moves up by the block's bytes of the lists before it, plus its own.
        const std::size_t oldSize = _postings.size();
        _postings.resize(oldSize + _block.size());
        std::uint8_t *p = _postings.data();
        std::size_t shift = _block.size();
        std::size_t next = lists; // the list of the block after the current one
        for (std::size_t b = _offsets.size() - 1; b-- > 0 && shift > 0;) {
            const std::size_t oldBegin = _offsets[b], oldEnd = _offsets[b + 1];
            std::size_t added = 0, from = 0;
            if (next > 0 && std::uint32_t(_sorted[next - 1] >> 32) == b) {
                from = std::uint32_t(_sorted[next - 1]);
                added = (next < lists ? std::uint32_t(_sorted[next]) : _block.size()) - from;
                --next;
            }
            const std::size_t moveBy = shift - added;
            if (moveBy > 0 && oldEnd > oldBegin)
                std::memmove(p + oldBegin + moveBy, p + oldBegin, oldEnd - oldBegin);
            if (added > 0)
                std::memcpy(p + oldEnd + moveBy, _block.data() + from, added);
            _offsets[b + 1] = std::uint32_t(oldEnd + shift);
            shift = moveBy;
        }
    }

    std::uint32_t _bits;
    std::size_t _expectedRows;
    bool _sized = false;
    std::vector<std::uint32_t> _offsets;
    search::PostingBytes _postings;
    std::vector<std::uint32_t> _lastPlusOne; // the last ordinal of each list, plus one; 0 while empty
    std::vector<std::uint32_t> _seen;
    std::vector<std::uint64_t> _pairs, _sorted;
    std::vector<std::uint8_t> _block;
    std::vector<std::int64_t> _ids;
    IndexKeys _keys;
};

// A row changed since the base was made: the buckets of its grams now, or gone. `readAt` is
// the change-log tick taken before it was read.
struct IndexDeltaRow {
    bool gone = false;
    search::GramBuckets grams;
    SortKey key;
    std::uint64_t readAt = 0;
};
using IndexDelta = std::unordered_map<std::int64_t, IndexDeltaRow>;

// The bytes a delta holds: its rows, their grams and their keys.
std::int64_t indexDeltaBytes(const IndexDelta &delta) {
    std::int64_t n = 0;
    for (const auto &[id, row] : delta) {
        n += std::int64_t(sizeof(id) + sizeof(row) + row.grams.heapBytes());
        for (const SortKeyPart &part : row.key)
            n += std::int64_t(sizeof(part) + part.bytes.size());
    }
    return n;
}

// Whether a kind of `rows` rows wants at least twice the buckets it has.
bool indexNeedsMoreBuckets(std::size_t rows, std::uint32_t bits) { return indexBucketBitsFor(rows) > bits + 1; }

// The base with the delta folded in, numbered afresh, in the base's buckets (grams of
// the old rows are only known per bucket; a kind that outgrows them is built again).
// Besides the lists made, it holds the new rows' ordinals of a range of buckets at a time.
std::shared_ptr<IndexBase> mergeIndexBase(const SearchKind &kind, const IndexBase &base, const IndexDelta &delta) {
    struct NewRow {
        std::int64_t id;
        int oldOrdinal; // -1: from the delta
        const IndexDeltaRow *row;
    };
    std::vector<NewRow> rows;
    rows.reserve(base.ids.size() + delta.size());
    for (std::size_t i = 0; i < base.ids.size(); ++i)
        if (!delta.count(base.ids[i]))
            rows.push_back({base.ids[i], int(i), nullptr});
    for (const auto &[id, row] : delta)
        if (!row.gone)
            rows.push_back({id, -1, &row});
    std::sort(rows.begin(), rows.end(), [](const NewRow &a, const NewRow &b) { return a.id < b.id; });
    std::vector<int> newOfOld(base.ids.size(), -1);
    auto merged = std::make_shared<IndexBase>();
    merged->bits = base.bits;
    const std::uint32_t mask = merged->mask();
    const std::size_t bucketCount = std::size_t(1) << merged->bits;
    merged->ids.reserve(rows.size());
    if (!kind.order.empty())
        merged->keys.reserve(rows.size(), kind.order.size());
    std::size_t newGrams = 0;
    for (std::uint32_t n = 0; n < rows.size(); ++n) {
        merged->ids.push_back(rows[n].id);
        if (rows[n].oldOrdinal >= 0) {
            newOfOld[std::size_t(rows[n].oldOrdinal)] = int(n);
            if (!kind.order.empty())
                merged->keys.pushRowOf(base.keys, std::size_t(rows[n].oldOrdinal));
        } else {
            if (!kind.order.empty())
                merged->keys.push_back(rows[n].row->key);
            newGrams += rows[n].row->grams.size();
        }
    }
    merged->offsets.resize(bucketCount + 1);
    // Room for the old lists and about a byte and a half per new entry; what is left over goes back.
    merged->postings.reserve(base.postings.size() + newGrams + newGrams / 2);
    // The buckets in ranges, each with the new rows' ordinals of its buckets grouped by bucket
    // (ascending within each: rows go in ordinal order), so that those ordinals are held for a
    // range at a time; a bucket's stamp keeps a row from naming it twice.
    const std::size_t ranges = std::clamp<std::size_t>(newGrams >> 17, 1, std::min<std::size_t>(16, bucketCount));
    std::vector<std::uint32_t> stamps, starts, at, added, old, fresh;
    for (std::size_t range = 0; range < ranges; ++range) {
        const std::uint32_t lo = std::uint32_t(bucketCount * range / ranges), hi = std::uint32_t(bucketCount * (range + 1) / ranges);
        stamps.assign(hi - lo, 0);
        starts.assign(std::size_t(hi - lo) + 1, 0);
        auto forEachNew = [&](auto &&f) {
            for (std::uint32_t n = 0; n < rows.size(); ++n)
                if (rows[n].oldOrdinal < 0)
                    rows[n].row->grams.forEach([&](std::uint32_t bucket) {
                        const std::uint32_t b = bucket & mask;
                        if (b >= lo && b < hi && stamps[b - lo] != n + 1) {
                            stamps[b - lo] = n + 1;
                            f(b - lo, n);
                        }
                    });
        };
        forEachNew([&](std::uint32_t b, std::uint32_t) { ++starts[b + 1]; });
        for (std::size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        added.resize(starts.back());
        at.assign(starts.begin(), starts.end() - 1);
        std::fill(stamps.begin(), stamps.end(), 0);
        forEachNew([&](std::uint32_t b, std::uint32_t n) { added[at[b]++] = n; });
        for (std::uint32_t b = lo; b < hi; ++b) {
            merged->offsets[b] = std::uint32_t(merged->postings.size());
            old.clear();
            decodePostings(base.postings.data() + base.offsets[b], base.postings.data() + base.offsets[b + 1], old);
            fresh.clear();
            for (std::uint32_t o : old)
                if (newOfOld[o] >= 0)
                    fresh.push_back(std::uint32_t(newOfOld[o]));
            const std::size_t kept = fresh.size();
            fresh.insert(fresh.end(), added.begin() + std::ptrdiff_t(starts[b - lo]),
                         added.begin() + std::ptrdiff_t(starts[b - lo + 1]));
            std::inplace_merge(fresh.begin(), fresh.begin() + std::ptrdiff_t(kept), fresh.end());
            std::uint32_t last = 0;
            bool empty = true;
            for (std::uint32_t o : fresh)
                appendPosting(merged->postings, last, empty, o);
        }
    }
    merged->offsets[bucketCount] = std::uint32_t(merged->postings.size());
    merged->postings.shrinkToFit();
    merged->rank(kind);
    return merged;
}

// Where a row read in since the base lies beside it: the change-log tick taken before it was
// read, and the segment that holds its version (a gone row is in none, and masks all older).
struct IndexSegmentMark {
    std::uint64_t readAt = 0;
    std::uint32_t segment = 0;
};
// The marks by row id, in a sorted array of 24 bytes a row: a hash map took twice that and
// more, and each fold copied it whole.
class IndexSegmentMarks {
public:
    using value_type = std::pair<std::int64_t, IndexSegmentMark>;
    using const_iterator = std::vector<value_type>::const_iterator;

    // The marks with those of `added` (rows of one fold) over them.
    static IndexSegmentMarks with(const IndexSegmentMarks *old, std::vector<value_type> added) {
        std::sort(added.begin(), added.end(), [](const value_type &a, const value_type &b) { return a.first < b.first; });
        IndexSegmentMarks out;
        const std::vector<value_type> none;
        const std::vector<value_type> &before = old ? old->_marks : none;
        out._marks.reserve(before.size() + added.size());
        auto a = before.begin();
        for (const value_type &mark : added) {
            for (; a != before.end() && a->first < mark.first; ++a)
                out._marks.push_back(*a);
            if (a != before.end() && a->first == mark.first)
                ++a;
            out._marks.push_back(mark);
        }
        out._marks.insert(out._marks.end(), a, before.end());
        out._marks.shrink_to_fit();
        return out;
    }
    const_iterator begin() const { return _marks.begin(); }
    const_iterator end() const { return _marks.end(); }
    std::size_t size() const { return _marks.size(); }
    bool empty() const { return _marks.empty(); }
    const_iterator find(std::int64_t id) const {
        const auto it = std::lower_bound(_marks.begin(), _marks.end(), id,
                                         [](const value_type &m, std::int64_t v) { return m.first < v; });
        return it != _marks.end() && it->first == id ? it : _marks.end();
    }
    std::size_t count(std::int64_t id) const { return find(id) != end() ? 1 : 0; }

private:
    std::vector<value_type> _marks;
};

// The base with its segments taken in, numbered afresh, in the base's buckets (every
// segment has them): a row comes from the segment its mark names, or from the base when it
// has no mark; gone rows go.
std::shared_ptr<IndexBase> compactIndexBase(const SearchKind &kind, const IndexBase &base,
                                            const std::vector<std::shared_ptr<const IndexBase>> &segments,
                                            const IndexSegmentMarks &marks) {
    std::vector<const IndexBase *> sources{&base};
    for (const auto &s : segments)
        sources.push_back(s.get());
    struct Row {
        std::int64_t id;
        std::uint32_t source, ordinal;
    };
    std::vector<Row> rows;
    std::size_t most = 0;
    for (const IndexBase *s : sources)
        most += s->ids.size();
    rows.reserve(most);
    for (std::uint32_t s = 0; s < sources.size(); ++s)
        for (std::uint32_t o = 0; o < sources[s]->ids.size(); ++o) {
            const std::int64_t id = sources[s]->ids[o];
            const auto it = marks.find(id);
            if (s == 0 ? it == marks.end() : (it != marks.end() && it->second.segment == s - 1))
                rows.push_back({id, s, o});
        }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.id < b.id; });
    auto out = std::make_shared<IndexBase>();
    out->bits = base.bits;
    std::vector<std::vector<int>> newOf(sources.size());
    for (std::size_t s = 0; s < sources.size(); ++s)
        newOf[s].assign(sources[s]->ids.size(), -1);
    out->ids.reserve(rows.size());
    if (!kind.order.empty())
        out->keys.reserve(rows.size(), kind.order.size());
    for (std::uint32_t n = 0; n < rows.size(); ++n) {
        out->ids.push_back(rows[n].id);
        newOf[rows[n].source][rows[n].ordinal] = int(n);
        if (!kind.order.empty())
            out->keys.pushRowOf(sources[rows[n].source]->keys, rows[n].ordinal);
    }
    std::vector<Row>().swap(rows);
    const std::size_t bucketCount = std::size_t(1) << base.bits;
    std::size_t bytes = 0;
    for (const IndexBase *s : sources)
        bytes += s->postings.size();
    out->offsets.resize(bucketCount + 1);
    out->postings.reserve(bytes);
    std::vector<std::uint32_t> list, merged;
    for (std::size_t b = 0; b < bucketCount; ++b) {
        out->offsets[b] = std::uint32_t(out->postings.size());
        merged.clear();
        for (std::size_t s = 0; s < sources.size(); ++s) {
            const IndexBase &src = *sources[s];
            list.clear();
            decodePostings(src.postings.data() + src.offsets[b], src.postings.data() + src.offsets[b + 1], list);
            const std::size_t kept = merged.size();
            for (std::uint32_t o : list) // the new ordinals ascend with the old within a source
                if (newOf[s][o] >= 0)
                    merged.push_back(std::uint32_t(newOf[s][o]));
            std::inplace_merge(merged.begin(), merged.begin() + std::ptrdiff_t(kept), merged.end());
        }
        std::uint32_t last = 0;
        bool empty = true;
        for (std::uint32_t o : merged)
            appendPosting(out->postings, last, empty, o);
    }
    out->offsets[bucketCount] = std::uint32_t(out->postings.size());
    out->postings.shrinkToFit();
    out->rank(kind);
    return out;
}

// An empty base of `bits` buckets.
std::shared_ptr<IndexBase> emptyIndexBase(std::uint32_t bits) {
    auto base = std::make_shared<IndexBase>();
    base->bits = bits;
    base->offsets.assign((std::size_t(1) << bits) + 1, 0);
    return base;
}

// The rows of `a` followed by those of `b` after `lastId` (every id of `a` is at most
// `lastId`); both have the same buckets.
std::shared_ptr<IndexBase> appendIndexBase(const SearchKind &kind, const IndexBase &a, const IndexBase &b,
                                           std::int64_t lastId) {
    const std::uint32_t from = std::uint32_t(std::upper_bound(b.ids.begin(), b.ids.end(), lastId) - b.ids.begin());
    const std::uint32_t shift = std::uint32_t(a.ids.size());
    auto out = std::make_shared<IndexBase>();
    out->bits = a.bits;
    out->ids = a.ids;
    out->ids.insert(out->ids.end(), b.ids.begin() + from, b.ids.end());
    if (!kind.order.empty()) {
        out->keys.reserve(out->ids.size(), kind.order.size());
        for (std::size_t i = 0; i < a.keys.size(); ++i)
            out->keys.pushRowOf(a.keys, i);
        for (std::size_t i = from; i < b.keys.size(); ++i)
            out->keys.pushRowOf(b.keys, i);
    }
    const std::size_t bucketCount = std::size_t(1) << a.bits;
    out->offsets.resize(bucketCount + 1);
    out->postings.reserve(a.postings.size() + b.postings.size());
    std::vector<std::uint32_t> list;
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        out->offsets[bucket] = std::uint32_t(out->postings.size());
        list.clear();
        decodePostings(a.postings.data() + a.offsets[bucket], a.postings.data() + a.offsets[bucket + 1], list);
        const std::size_t kept = list.size();
        decodePostings(b.postings.data() + b.offsets[bucket], b.postings.data() + b.offsets[bucket + 1], list);
        std::uint32_t last = 0;
        bool empty = true;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i < kept)
                appendPosting(out->postings, last, empty, list[i]);
            else if (list[i] >= from)
                appendPosting(out->postings, last, empty, list[i] - from + shift);
        }
    }
    out->offsets[bucketCount] = std::uint32_t(out->postings.size());
    out->postings.shrinkToFit();
    out->rank(kind);
    return out;
}

// Ordinals of the base whose lists hold every bucket.
std::vector<std::uint32_t> indexBaseCandidates(const IndexBase &base, const std::vector<std::uint32_t> &grams) {
    std::vector<std::uint32_t> buckets;
    for (std::uint32_t g : grams)
        buckets.push_back(g & base.mask());
    sortUnique(buckets);
    std::sort(buckets.begin(), buckets.end(), [&](std::uint32_t x, std::uint32_t y) {
        return base.offsets[x + 1] - base.offsets[x] < base.offsets[y + 1] - base.offsets[y];
    });
    std::vector<std::uint32_t> out, next, both;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        const std::uint8_t *p = base.postings.data();
        if (i == 0) {
            decodePostings(p + base.offsets[buckets[i]], p + base.offsets[buckets[i] + 1], out);
        } else {
            next.clear();
            decodePostings(p + base.offsets[buckets[i]], p + base.offsets[buckets[i] + 1], next);
            both.clear();
            std::set_intersection(out.begin(), out.end(), next.begin(), next.end(), std::back_inserter(both));
            out.swap(both);
        }
        if (out.empty())
            break;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Rows changed and not read in since, per kind, each with the tick of its last change;
// filled by the triggers on the database's thread. Ticks order changes and reads.
struct SearchChangeLog {
    std::mutex mutex;
    std::uint64_t ticks = 0;
    std::uint64_t marks = 0; // changes seen since the database was opened
    std::vector<std::unordered_map<std::int64_t, std::uint64_t>> kinds{search_kinds::all().size()};
    // Tells the index's thread that rows changed; cleared before the index goes.
    std::function<void()> wake;
    bool wakePending = false;

    void mark(std::size_t kind, std::int64_t id) {
        std::lock_guard lock(mutex);
        if (kind >= kinds.size())
            return;
        kinds[kind][id] = ++ticks;
        ++marks;
        if (!wakePending && wake) {
            wakePending = true;
            wake();
        }
    }
    // Rows a loaded file names as changed since its lists were made.
    void markStale(std::size_t kind, const std::vector<std::int64_t> &ids) {
        std::lock_guard lock(mutex);
        for (std::int64_t id : ids)
            kinds[kind].try_emplace(id, ++ticks);
    }
    std::uint64_t tick() {
        std::lock_guard lock(mutex);
        return ++ticks;
    }
    std::uint64_t markCount() {
        std::lock_guard lock(mutex);
        return marks;
    }
    void wakeHandled() {
        std::lock_guard lock(mutex);
        wakePending = false;
    }
    std::size_t size(std::size_t kind) {
        std::lock_guard lock(mutex);
        return kinds[kind].size();
    }
    // The changed rows of a kind, ascending.
    std::vector<std::int64_t> ids(std::size_t kind) {
        std::vector<std::int64_t> out;
        {
            std::lock_guard lock(mutex);
            out.reserve(kinds[kind].size());
            for (const auto &entry : kinds[kind])
                out.push_back(entry.first);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The rows of a kind changed after the tick `after`, ascending.
    std::vector<std::int64_t> idsChangedAfter(std::size_t kind, std::uint64_t after) {
        std::vector<std::int64_t> out;
        {
            std::lock_guard lock(mutex);
            for (const auto &entry : kinds[kind])
                if (entry.second > after)
                    out.push_back(entry.first);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Up to `limit` changed rows of a kind, with the ticks of their last changes.
    std::vector<std::pair<std::int64_t, std::uint64_t>> peek(std::size_t kind, std::size_t limit) {
        std::lock_guard lock(mutex);
        std::vector<std::pair<std::int64_t, std::uint64_t>> out;
        for (const auto &entry : kinds[kind]) {
            if (out.size() >= limit)
                break;
            out.push_back(entry);
        }
        return out;
    }
    // Drops a row read in, unless it changed again after `tick`; whether it was dropped.
    bool settle(std::size_t kind, std::int64_t id, std::uint64_t tick) {
        std::lock_guard lock(mutex);
        const auto it = kinds[kind].find(id);
        if (it == kinds[kind].end() || it->second != tick)
            return false;
        kinds[kind].erase(it);
        return true;
    }
    // Drops the rows whose last change came before the tick `readAt` gives for them.
    void dropCovered(std::size_t kind, const std::function<std::uint64_t(std::int64_t)> &readAt) {
        std::lock_guard lock(mutex);
        auto &rows = kinds[kind];
        for (auto it = rows.begin(); it != rows.end();)
            it = it->second < readAt(it->first) ? rows.erase(it) : std::next(it);
    }
    void clear() {
        std::lock_guard lock(mutex);
        for (auto &rows : kinds)
            rows.clear();
    }
};

// The rows a query may find, ascending: ids that may hold the keyword and the changed rows.
struct MatchFilter {
    std::vector<std::int64_t> ids;
};

struct SearchRegistry {
    std::mutex mutex;
    std::int64_t nextToken = 1;
    std::unordered_map<std::int64_t, std::shared_ptr<SearchChangeLog>> logs;
    std::unordered_map<std::int64_t, std::shared_ptr<const MatchFilter>> filters;
    std::map<const SqliteDatabase *, std::shared_ptr<SearchIndex>> indexes;
};
SearchRegistry &searchRegistry() {
    static SearchRegistry *r = new SearchRegistry; // used by SQLite callbacks up to process exit
    return *r;
}

void searchDirtyFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
    std::shared_ptr<SearchChangeLog> log;
    {
        auto &r = searchRegistry();
        std::lock_guard lock(r.mutex);
        const auto it = r.logs.find(sqlite3_value_int64(argv[0]));
        if (it != r.logs.end())
            log = it->second;
    }
    if (log)
        log->mark(std::size_t(sqlite3_value_int64(argv[1])), sqlite3_value_int64(argv[2]));
    sqlite3_result_null(ctx);
}

void deleteMatchFilterHandle(void *p) { delete static_cast<std::shared_ptr<const MatchFilter> *>(p); }

// 1 when the row may hold the keyword (its LIKE test decides), else 0. An
// unknown filter lets every row through.
void searchMatchFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
    auto *handle = static_cast<std::shared_ptr<const MatchFilter> *>(sqlite3_get_auxdata(ctx, 0));
    if (!handle) {
        std::shared_ptr<const MatchFilter> filter;
        {
            auto &r = searchRegistry();
            std::lock_guard lock(r.mutex);
            const auto it = r.filters.find(sqlite3_value_int64(argv[0]));
            if (it != r.filters.end())
                filter = it->second;
        }
        if (!filter) {
            sqlite3_result_int(ctx, 1);
            return;
        }
        sqlite3_set_auxdata(ctx, 0, new std::shared_ptr<const MatchFilter>(std::move(filter)), deleteMatchFilterHandle);
        handle = static_cast<std::shared_ptr<const MatchFilter> *>(sqlite3_get_auxdata(ctx, 0));
        if (!handle) {
            sqlite3_result_int(ctx, 1);
            return;
        }
    }
    if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    const MatchFilter &f = **handle;
    const bool may = std::binary_search(f.ids.begin(), f.ids.end(), sqlite3_value_int64(argv[1]));
    sqlite3_result_int(ctx, may ? 1 : 0);
}

// 0 when a text cannot hold the keyword, as LIKE reads both (decoded, ASCII folded, up to a
// NUL); a cheap test before the LIKE test, which decides.
void searchHoldsFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    thread_local std::vector<std::uint32_t> text, keyword;
    text.clear();
    keyword.clear();
    const auto *k = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    search::appendLikeCharacters(k ? k : "", std::size_t(sqlite3_value_bytes(argv[1])), keyword);
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    std::size_t left = t ? strnlen(t, std::size_t(sqlite3_value_bytes(argv[0]))) : 0;
    // A long text is decoded in pieces cut before a lead byte, the keyword's length less
    // one character kept across a cut.
    constexpr std::size_t kPiece = 1 << 16;
    bool holds = keyword.empty();
    while (!holds && left > 0) {
        std::size_t take = std::min(left, kPiece);
        while (take < left && (std::uint8_t(t[take]) & 0xc0) == 0x80)
            ++take;
        search::appendLikeCharacters(t, take, text);
        holds = std::search(text.begin(), text.end(), keyword.begin(), keyword.end()) != text.end();
        if (text.size() >= keyword.size())
            text.erase(text.begin(), text.end() - std::ptrdiff_t(keyword.size() - 1));
        t += take;
        left -= take;
    }
    sqlite3_result_int(ctx, holds ? 1 : 0);
}

int registerSearchFunctions(sqlite3 *db, char **, const sqlite3_api_routines *) {
    sqlite3_create_function_v2(db, "zorv_search_holds", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY | SQLITE_DETERMINISTIC, nullptr,
                               searchHoldsFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "zorv_search_dirty", 3, SQLITE_UTF8, nullptr, searchDirtyFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "zorv_search_in", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, searchMatchFunction,
                               nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

struct MatchFilterTicket {
    std::int64_t token = 0;
    explicit MatchFilterTicket(std::shared_ptr<const MatchFilter> f) {
        auto &r = searchRegistry();
        std::lock_guard lock(r.mutex);
        token = r.nextToken++;
        r.filters.emplace(token, std::move(f));
    }
    ~MatchFilterTicket() {
        auto &r = searchRegistry();
        std::lock_guard lock(r.mutex);
        r.filters.erase(token);
    }
};

// The query's rows with `tested` as the keyword's test for the rows `filter` lets through and 0
// for the others.
SqlRows queryFiltered(SqlSteps &txn, const KeywordQuery &query, std::shared_ptr<const MatchFilter> filter,
                      const QString &tested, const SqlArgs &testedArgs) {
    MatchFilterTicket ticket(std::move(filter));
    SqlArgs args = sqlArgs(static_cast<long long>(ticket.token));
    args.append(testedArgs);
    const SqlStatement statement = query.statement(QStringLiteral("CASE WHEN zorv_search_in(?, ") + query.idColumn +
                                                       QStringLiteral(") THEN ") + tested + QStringLiteral(" ELSE 0 END"),
                                                   args);
    return txn.query(statement.sql, statement.args);
}

// What tells one state of a database file from another: the commit counter (bumped by
// every commit in the rollback-journal modes), the size in pages and bytes, the schema
// version, and the random id the index writes into the header (application id) with
// each save, so that a copy taken earlier and edited elsewhere to the same commit count
// still differs.
struct SearchFileIdentity {
    std::uint32_t counter = 0;
    std::uint32_t pages = 0;
    std::uint32_t userVersion = 0;
    std::int32_t nonce = 0;
    std::int64_t bytes = 0;
    bool operator==(const SearchFileIdentity &) const = default;
};

// Nothing when the file cannot be read.
std::optional<SearchFileIdentity> searchFileIdentity(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = f.read(100);
    if (head.size() < 100 || !head.startsWith("SQLite format 3"))
        return std::nullopt;
    const auto *b = reinterpret_cast<const std::uint8_t *>(head.constData());
    auto at = [b](int offset) {
        return (std::uint32_t(b[offset]) << 24) | (std::uint32_t(b[offset + 1]) << 16) |
               (std::uint32_t(b[offset + 2]) << 8) | b[offset + 3];
    };
    SearchFileIdentity id;
    id.counter = at(24);
    id.pages = at(28);
    id.userVersion = at(60);
    id.nonce = std::int32_t(at(68));
    id.bytes = f.size();
    return id;
}

QString jsonIdList(const std::int64_t *ids, std::size_t count) {
    QString out;
    out.reserve(int(count * 8 + 2));
    out += u'[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            out += u',';
        out += QString::number(ids[i]);
    }
    out += u']';
    return out;
}

// When each range of ids was read by a build: chunk i holds the ids after chunk i - 1's
// last one up to its own; the last entry reaches to the largest id.
struct IndexCover {
    std::int64_t lastId;
    std::uint64_t readAt;
};
std::uint64_t indexReadAt(const std::vector<IndexCover> &covers, std::int64_t id) {
    const auto it = std::lower_bound(covers.begin(), covers.end(), id,
                                     [](const IndexCover &c, std::int64_t v) { return c.lastId < v; });
    return it == covers.end() ? 0 : it->readAt;
}

// A build of one kind under way: its rows up to `lastId` (the largest id at the start)
// read in id order, a chunk per step; rows added later are read in as changed rows.
// A first build of an ordered kind reads its rows in the kind's order instead (newest
// first), as they stood in that order at the start (`orderIds`, `orderKeys`), so that
// searches meanwhile find the rows read so far through the lists being built.
struct SearchKindBuild {
    std::uint64_t epoch = 0;
    std::int64_t lastId = 0;
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    std::int64_t total = 0, done = 0, step = 0, nextReport = 0;
    int chunkRows = kIndexBuildChunkRows;
    bool allRead = false;
    std::unique_ptr<IndexBaseBuilder> builder;
    std::vector<IndexCover> covers;
    std::uint32_t bits = 0;
    std::shared_ptr<IndexBase> base; // once every chunk is in
    QElapsedTimer timer;

    bool inOrder = false;
    std::uint64_t startedAt = 0; // the change-log tick before the rows were listed
    std::vector<std::int64_t> orderIds; // set before the first step, then only read
    IndexKeys orderKeys;
    std::size_t nextRead = 0; // the place in `orderIds` of the next chunk to read
    // The chunks' statement, and the ids of the next chunk (up to `nextIdsTo`) as its value,
    // made by the job of the chunk before: a chunk costs the calling thread two turns and no more.
    QString chunkSql;
    QString nextIds;
    std::size_t nextIdsTo = 0;
    // Under `mutex`, which a worker adding rows holds: the builder, the rows of `orderIds`
    // added (`added`, each as far as it got), and per ordinal its place there and when it was read.
    std::mutex mutex;
    std::size_t added = 0;
    bool finished = false;
    std::vector<std::uint32_t> placeOfOrdinal;
    std::vector<std::uint64_t> readAtOfOrdinal;
    std::vector<std::pair<std::int64_t, std::uint64_t>> readAtById; // once finished, by id

    // When the build read the row (0: not read by it).
    std::uint64_t readAt(std::int64_t id) const {
        if (!inOrder)
            return indexReadAt(covers, id);
        const auto it = std::lower_bound(readAtById.begin(), readAtById.end(), std::make_pair(id, std::uint64_t(0)));
        return it != readAtById.end() && it->first == id ? it->second : 0;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Searches read the base, the rows read in since (delta, the part being folded in, and
// while a kind is built again the side lists), and test every changed row not read in
// yet by LIKE. A background loop reads changed rows in first, folds them into the
// lists beside it, and builds a kind again once it outgrew its buckets; all state is
// changed on the index's thread between awaits.
struct SearchIndex::Impl : std::enable_shared_from_this<SearchIndex::Impl> {
    struct KindState {
        const SearchKind *kind = nullptr;
        std::size_t number = 0;
        std::shared_ptr<const IndexBase> base;
        IndexDelta delta;
        std::shared_ptr<const IndexDelta> folding;
        std::shared_ptr<SearchKindBuild> rebuild; // built again for its growth
        std::shared_ptr<SearchKindBuild> first;   // the first build, while it reads in the kind's order
        // While the kind is built again, rows read in are folded into lists of the new
        // build's buckets beside the base; when each was read (gone rows too).
        std::shared_ptr<const IndexBase> side;
        std::unordered_map<std::int64_t, std::uint64_t> sideReadAt;
        // Otherwise folds make segments beside the base, in its buckets (oldest first; a fold
        // goes into the last while it is small), taken into the base once changes are quiet:
        // a fold copies a segment at most, never the base. The marks name each row's segment.
        std::vector<std::shared_ptr<const IndexBase>> segments;
        std::shared_ptr<const IndexSegmentMarks> segmentOf;
        bool compacting = false; // the segments are being taken into the base
        bool foldQueued = false; // a fold started in the background and not ended
        bool ready = false;
        // The changed rows a step may read, from the text of the rows of the last step.
        std::size_t catchUpRows = kIndexCatchUpRows;
    };

    ~Impl() {
        std::lock_guard lock(changes->mutex);
        changes->wake = nullptr;
    }

    std::weak_ptr<SqliteDatabase> database;
    QString dbPath;
    QString file;
    std::int64_t token = 0;
    std::shared_ptr<SearchChangeLog> changes = std::make_shared<SearchChangeLog>();
    std::vector<KindState> kinds;
    State state = State::idle;
    QString origin;
    // The file's state at the opening; none when the journal mode keeps the counter still (WAL).
    std::optional<SearchFileIdentity> opened;
    // The connection's data version: it moves when another connection commits.
    std::int64_t dataVersion = -1;
    // Moves whenever everything held is forgotten: work started before it is dropped.
    std::uint64_t epoch = 0;
    // What the index file holds: whether it describes this session's data, the changes
    // counted then and the rows it names as changed.
    bool inFile = false;
    std::uint64_t marksInFile = 0;
    std::size_t staleInFile = 0;
    std::atomic<bool> stop{false};
    AsyncMutex buildLock; // held while the first build runs
    AsyncMutex workLock;  // the build and the background loop, one at a time
    AsyncMutex saveLock;  // one save at a time
    AsyncMutex foldLock;  // one fold at a time, beside the background loop
    bool workScheduled = false;
    std::unique_ptr<QObject> context; // timers and wake-ups on the index's thread
    // A build put off until searches are quiet (prepareInBackground): since when it was asked
    // for, since the last keyword search meanwhile, and whether a timer will look again.
    bool prepared = false;
    int prepareQuietMs = 0;
    int prepareLatestMs = 0;
    QElapsedTimer preparedSince;
    QElapsedTimer searchedSince;
    bool prepareTimerPending = false;
    // Since the last keyword search: while the user types, a first build leaves cores to the
    // searches and the lists they show.
    QElapsedTimer keywordSearched;

    QString selectRows(const KindState &k, const QString &where) const {
        QStringList columns{QStringLiteral("id")};
        for (const char *c : k.kind->textColumns)
            columns << QStringLiteral("CAST(%1 AS BLOB)").arg(QLatin1String(c));
        for (const auto &o : k.kind->order)
            columns << QLatin1String(o.column);
        return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
               QLatin1String(k.kind->table) + where;
    }

    // Rows read by selectRows made into indexed rows on this (worker) thread: the gram sets are
    // the cost, so the rows are cut into parts that this thread and helpers it hands to the pool
    // take in turn. A helper that starts late finds no part left; this thread waits only for
    // parts a helper has begun, so a busy pool never holds it up. The calling thread of the
    // build hands over one job per chunk instead of one per part and a turn for each.
    static std::vector<IndexedSearchRow> indexRowsHere(const SearchKind *kind, const SqlRows &rows, IndexedGrams form,
                                                       int mostParts) {
        const qsizetype parts = std::clamp<qsizetype>(rows.size() / 64, 1, std::max(1, mostParts));
        struct Parts {
            std::atomic<qsizetype> next{0};
            std::mutex mutex;
            std::condition_variable ended;
            qsizetype done = 0;
            std::vector<std::vector<IndexedSearchRow>> out;
            std::exception_ptr error;
        };
        auto shared = std::make_shared<Parts>();
        shared->out.resize(std::size_t(parts));
        const SqlRows *all = &rows;
        // `all` is read only for a part taken, and every part taken ends before this returns.
        auto take = [shared, all, kind, form, parts] {
            for (;;) {
                const qsizetype p = shared->next.fetch_add(1);
                if (p >= parts)
                    return;
                std::vector<IndexedSearchRow> out;
                std::exception_ptr error;
                try {
                    const qsizetype from = all->size() * p / parts, to = all->size() * (p + 1) / parts;
                    out.reserve(std::size_t(to - from));
                    const int texts = int(kind->textColumns.size());
                    for (qsizetype i = from; i < to; ++i) {
                        const SqlRow &r = all->at(i);
                        IndexedSearchRow row;
                        row.id = r.at(0).toInt();
                        QList<QByteArray> columns;
                        for (int c = 0; c < texts; ++c)
                            if (!r.at(1 + c).isNull())
                                columns << r.at(1 + c).toBlob();
                        if (form == IndexedGrams::buckets)
                            row.buckets = search::GramBuckets(rowGrams(columns));
                        else
                            row.grams = rowGrams(columns);
                        for (std::size_t o = 0; o < kind->order.size(); ++o)
                            row.key.push_back(sortKeyPartOf(r.at(1 + texts + int(o))));
                        out.push_back(std::move(row));
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                std::lock_guard lock(shared->mutex);
                shared->out[std::size_t(p)] = std::move(out);
                if (error && !shared->error)
                    shared->error = error;
                if (++shared->done == parts)
                    shared->ended.notify_all();
            }
        };
        for (qsizetype helper = 1; helper < parts; ++helper)
            QThreadPool::globalInstance()->start(take);
        take();
        std::unique_lock lock(shared->mutex);
        shared->ended.wait(lock, [&] { return shared->done == parts; });
        if (shared->error)
            std::rethrow_exception(shared->error);
        std::vector<IndexedSearchRow> out;
        out.reserve(std::size_t(rows.size()));
        for (std::vector<IndexedSearchRow> &part : shared->out) {
            std::move(part.begin(), part.end(), std::back_inserter(out));
            std::vector<IndexedSearchRow>().swap(part);
        }
        return out;
    }

    // The same off the caller's thread, in one job (which frees the rows too: freeing a chunk
    // of them costs the UI thread milliseconds).
    static QCoro::Task<std::vector<IndexedSearchRow>> indexRows(const SearchKind *kind, SqlRows rows, IndexedGrams form,
                                                                int mostParts = QThread::idealThreadCount()) {
        auto all = std::make_shared<SqlRows>(std::move(rows));
        std::function<std::vector<IndexedSearchRow>()> job = [kind, all, form, mostParts] {
            std::vector<IndexedSearchRow> out = indexRowsHere(kind, *all, form, mostParts);
            *all = SqlRows();
            return out;
        };
        co_return co_await onWorker(std::move(job));
    }

    // Whether a row of the base was read in again since the base was made, and whether any was.
    static bool readSinceBase(const KindState &k, std::int64_t id) {
        return k.delta.count(id) || (k.folding && k.folding->count(id)) || k.sideReadAt.count(id) ||
               (k.segmentOf && k.segmentOf->count(id));
    }
    static bool anyReadSinceBase(const KindState &k) {
        return !k.delta.empty() || (k.folding && !k.folding->empty()) || !k.sideReadAt.empty() ||
               (k.segmentOf && !k.segmentOf->empty());
    }
    // The rows the kind holds or will: the base's, those beside it and those not read in yet.
    std::size_t rowsKnown(const KindState &k) const {
        return k.base->ids.size() + (k.segmentOf ? k.segmentOf->size() : 0) + k.delta.size() + changes->size(k.number);
    }

    // Calls f(segment, id, ordinal) for each row of the segments that may hold the keyword and
    // whose version there is the newest: not read in again since (into the side lists, the
    // delta or a later segment), nor changed and not read in yet.
    template <typename F>
    static void forEachSegmentMatch(const KindState &k, const std::vector<std::uint32_t> &grams,
                                    const std::vector<std::int64_t> &unread, F &&f) {
        if (!k.segmentOf)
            return;
        for (std::uint32_t s = 0; s < k.segments.size(); ++s) {
            const IndexBase &segment = *k.segments[s];
            for (std::uint32_t o : indexBaseCandidates(segment, grams)) {
                const std::int64_t id = segment.ids[o];
                const auto mark = k.segmentOf->find(id);
                if (mark != k.segmentOf->end() && mark->second.segment == s && !k.delta.count(id) &&
                    !(k.folding && k.folding->count(id)) && !k.sideReadAt.count(id) &&
                    !std::binary_search(unread.begin(), unread.end(), id))
                    f(s, id, o);
            }
        }
    }

    // Calls f(id, ordinal) for each row of the side lists that may hold the keyword and
    // has not changed since it was read.
    template <typename F>
    static void forEachSideMatch(const KindState &k, const std::vector<std::uint32_t> &grams,
                                 const std::vector<std::int64_t> &unread, F &&f) {
        if (!k.side)
            return;
        for (std::uint32_t o : indexBaseCandidates(*k.side, grams)) {
            const std::int64_t id = k.side->ids[o];
            if (!k.delta.count(id) && !(k.folding && k.folding->count(id)) &&
                !std::binary_search(unread.begin(), unread.end(), id))
                f(id, o);
        }
    }

    // Calls f(id, row) for each row read in that holds the keyword and is not in `unread`.
    template <typename F>
    static void forEachReadMatch(const KindState &k, const std::vector<std::uint32_t> &grams,
                                 const std::vector<std::int64_t> &unread, F &&f) {
        auto unreadHas = [&](std::int64_t id) { return std::binary_search(unread.begin(), unread.end(), id); };
        for (const auto &[id, row] : k.delta)
            if (!row.gone && !unreadHas(id) && row.grams.holdsAll(grams))
                f(id, row);
        if (k.folding)
            for (const auto &[id, row] : *k.folding)
                if (!row.gone && !k.delta.count(id) && !unreadHas(id) && row.grams.holdsAll(grams))
                    f(id, row);
    }

    // Ids that may hold the keyword, ascending: those of the base not changed since, the
    // rows read in since that hold it, and every changed row not read in yet (`unread`).
    // The base's ordinals ascend with its ids, and `unread` is sorted: the lists are merged,
    // never sorted (a common word names most rows).
    static std::vector<std::int64_t> candidates(const KindState &k, const std::vector<std::uint32_t> &grams,
                                                const std::vector<std::int64_t> &unread) {
        const bool readSince = anyReadSinceBase(k);
        std::vector<std::int64_t> fromBase;
        const std::vector<std::uint32_t> ordinals = indexBaseCandidates(*k.base, grams);
        fromBase.reserve(ordinals.size());
        std::size_t u = 0;
        for (std::uint32_t o : ordinals) {
            const std::int64_t id = k.base->ids[o];
            while (u < unread.size() && unread[u] < id)
                ++u;
            if (u < unread.size() && unread[u] == id)
                continue;
            if (readSince && readSinceBase(k, id))
                continue;
            fromBase.push_back(id);
        }
        std::vector<std::int64_t> others(unread);
        forEachReadMatch(k, grams, unread, [&](std::int64_t id, const IndexDeltaRow &) { others.push_back(id); });
        forEachSideMatch(k, grams, unread, [&](std::int64_t id, std::uint32_t) { others.push_back(id); });
        forEachSegmentMatch(k, grams, unread, [&](std::uint32_t, std::int64_t id, std::uint32_t) { others.push_back(id); });
        std::sort(others.begin() + std::ptrdiff_t(unread.size()), others.end());
        std::inplace_merge(others.begin(), others.begin() + std::ptrdiff_t(unread.size()), others.end());
        std::vector<std::int64_t> out;
        out.reserve(fromBase.size() + others.size());
        std::merge(fromBase.begin(), fromBase.end(), others.begin(), others.end(), std::back_inserter(out));
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // The same in the kind's order; `unreadKeys` are the sort keys of the rows in `unread` that exist.
    static std::vector<std::int64_t> orderedCandidates(const KindState &k, const std::vector<std::uint32_t> &grams,
                                                       const std::vector<std::int64_t> &unread,
                                                       const std::vector<std::pair<SortKey, std::int64_t>> &unreadKeys) {
        const IndexBase &base = *k.base;
        std::vector<std::uint64_t> ranks((base.ids.size() + 63) / 64, 0);
        const bool readSince = anyReadSinceBase(k);
        std::size_t u = 0; // the ordinals ascend with the ids, as `unread` does
        for (std::uint32_t o : indexBaseCandidates(base, grams)) {
            const std::int64_t id = base.ids[o];
            while (u < unread.size() && unread[u] < id)
                ++u;
            if ((u < unread.size() && unread[u] == id) ||
                (readSince && readSinceBase(k, id)))
                continue;
            const std::uint32_t r = base.rankOfOrdinal[o];
            ranks[r / 64] |= std::uint64_t(1) << (r % 64);
        }
        std::vector<std::pair<const SortKey *, std::int64_t>> changed;
        forEachReadMatch(k, grams, unread, [&](std::int64_t id, const IndexDeltaRow &row) { changed.emplace_back(&row.key, id); });
        for (const auto &[key, id] : unreadKeys)
            changed.emplace_back(&key, id);
        auto before = [&](const auto &a, const auto &b) { return sortKeyBefore(*k.kind, *a.first, *b.first); };
        std::sort(changed.begin(), changed.end(), before);
        // The matches of the side lists and of each segment in their rank order, merged in; their
        // keys are held in `heldKeys` (each run reserved, so that the pointers to them stay).
        std::vector<std::vector<SortKey>> heldKeys;
        auto mergeRun = [&](const IndexBase &lists, const std::vector<std::uint32_t> &ordinals) {
            std::vector<std::uint64_t> bits((lists.ids.size() + 63) / 64, 0);
            for (std::uint32_t o : ordinals) {
                const std::uint32_t r = lists.rankOfOrdinal[o];
                bits[r / 64] |= std::uint64_t(1) << (r % 64);
            }
            std::vector<SortKey> &keys = heldKeys.emplace_back();
            keys.reserve(ordinals.size());
            std::vector<std::pair<const SortKey *, std::int64_t>> run, all;
            run.reserve(ordinals.size());
            for (std::size_t w = 0; w < bits.size(); ++w)
                for (std::uint64_t word = bits[w]; word; word &= word - 1) {
                    const std::uint32_t o = lists.ordinalOfRank[w * 64 + std::size_t(__builtin_ctzll(word))];
                    keys.push_back(lists.keys.at(o));
                    run.emplace_back(&keys.back(), lists.ids[o]);
                }
            all.reserve(changed.size() + run.size());
            std::merge(changed.begin(), changed.end(), run.begin(), run.end(), std::back_inserter(all), before);
            changed.swap(all);
        };
        heldKeys.reserve(1 + k.segments.size());
        if (k.side) {
            std::vector<std::uint32_t> sideOrdinals;
            forEachSideMatch(k, grams, unread, [&](std::int64_t, std::uint32_t o) { sideOrdinals.push_back(o); });
            mergeRun(*k.side, sideOrdinals);
        }
        if (k.segmentOf) {
            std::vector<std::vector<std::uint32_t>> segmentOrdinals(k.segments.size());
            forEachSegmentMatch(k, grams, unread,
                                [&](std::uint32_t s, std::int64_t, std::uint32_t o) { segmentOrdinals[s].push_back(o); });
            for (std::size_t s = 0; s < k.segments.size(); ++s)
                if (!segmentOrdinals[s].empty())
                    mergeRun(*k.segments[s], segmentOrdinals[s]);
        }
        std::vector<std::int64_t> out;
        std::size_t c = 0;
        for (std::size_t w = 0; w < ranks.size(); ++w) {
            std::uint64_t bits = ranks[w];
            while (bits) {
                const std::uint32_t r = std::uint32_t(w * 64 + std::size_t(__builtin_ctzll(bits)));
                bits &= bits - 1;
                const std::uint32_t o = base.ordinalOfRank[r];
                while (c < changed.size() && base.keys.before(*k.kind, *changed[c].first, o))
                    out.push_back(changed[c++].second);
                out.push_back(base.ids[o]);
            }
        }
        while (c < changed.size())
            out.push_back(changed[c++].second);
        return out;
    }

    // What a search of `grams` reads of a kind, to be read off this thread: the lists (held, never
    // changed in place) and a copy of the delta that keeps each row's place but only the grams and
    // key of rows that hold the keyword (the others as gone), so that the copy stays small.
    static KindState searchedLists(const KindState &k, const std::vector<std::uint32_t> &grams) {
        KindState out;
        out.kind = k.kind;
        out.number = k.number;
        out.ready = k.ready;
        out.base = k.base;
        out.folding = k.folding;
        out.side = k.side;
        out.sideReadAt = k.sideReadAt;
        out.segments = k.segments;
        out.segmentOf = k.segmentOf;
        out.delta.reserve(k.delta.size());
        for (const auto &[id, row] : k.delta) {
            IndexDeltaRow &cut = out.delta[id];
            cut.readAt = row.readAt;
            cut.gone = row.gone || !row.grams.holdsAll(grams);
            if (!cut.gone) {
                cut.grams = search::GramBuckets(grams);
                cut.key = row.key;
            }
        }
        return out;
    }

    static QCoro::Task<std::int64_t> readDataVersion(SqlExecutor &db) {
        const SqlRows rows = co_await db.query(QStringLiteral("PRAGMA data_version"));
        co_return rows.isEmpty() ? -1 : rows.first().at(0).toInt();
    }

    // After a commit of another connection: nothing the index holds can be trusted.
    void forget() {
        ++epoch;
        for (KindState &k : kinds) {
            k.ready = false;
            k.base.reset();
            k.delta.clear();
            k.folding.reset();
            k.rebuild.reset();
            k.first.reset();
            k.side.reset();
            k.sideReadAt.clear();
            k.segments.clear();
            k.segmentOf.reset();
            k.compacting = false;
        }
        changes->clear();
        inFile = false;
    }

    // Rows the file would name as changed: read in since the base, or not read in yet.
    std::size_t staleRows() {
        std::size_t n = 0;
        for (const KindState &k : kinds)
            n += k.delta.size() + (k.folding ? k.folding->size() : 0) + k.sideReadAt.size() +
                 (k.segmentOf ? k.segmentOf->size() : 0) + changes->size(k.number);
        return n;
    }
    bool needsSave() { return !inFile || changes->markCount() != marksInFile || staleRows() != staleInFile; }

    void schedule(int delayMs) {
        if (workScheduled || stop || !context)
            return;
        workScheduled = true;
        std::weak_ptr<Impl> weak = weak_from_this();
        QTimer::singleShot(delayMs, context.get(), [weak] {
            if (auto d = weak.lock()) {
                d->workScheduled = false;
                fireAndForget(d->work(d, false));
            }
        });
    }
    // Gives back what searches left once they have been quiet for a while: the pages their
    // tests brought into the connection's cache and their lists of candidates and rows,
    // which, freed among what stays, are not given back on their own.
    QTimer *idleTrim = nullptr;
    void settleSoon() {
        if (!context)
            return;
        std::weak_ptr<Impl> weak = weak_from_this();
        QMetaObject::invokeMethod(context.get(), [weak] {
            const std::shared_ptr<Impl> d = weak.lock();
            if (!d || !d->context)
                return;
            if (!d->idleTrim) {
                d->idleTrim = new QTimer(d->context.get());
                d->idleTrim->setSingleShot(true);
                d->idleTrim->setInterval(kIndexIdleTrimMs);
                QObject::connect(d->idleTrim, &QTimer::timeout, d->context.get(), [weak] {
                    if (const std::shared_ptr<Impl> self = weak.lock())
                        fireAndForget(self->settleWhenIdle(self));
                });
            }
            d->idleTrim->start();
        });
    }
    // Folds in what is left beside the lists once no change has come for a while: the rows
    // read in stay there otherwise, tested at every search and held in their larger form.
    QTimer *quietFold = nullptr;
    bool quietFoldDue = false;
    void foldWhenQuiet() {
        if (!context || stop)
            return;
        if (!quietFold) {
            quietFold = new QTimer(context.get());
            quietFold->setSingleShot(true);
            quietFold->setInterval(kIndexQuietFoldMs);
            std::weak_ptr<Impl> weak = weak_from_this();
            QObject::connect(quietFold, &QTimer::timeout, context.get(), [weak] {
                if (const std::shared_ptr<Impl> d = weak.lock()) {
                    d->quietFoldDue = true;
                    d->schedule(0);
                }
            });
        }
        quietFold->start();
    }
    // Changed rows read in since the heap and the connection's cache were last given back.
    std::size_t readSinceSettle = 0;
    // Text that reads of the background work brought through the connection's cache since it
    // was last given back.
    std::int64_t readThroughCache = 0;
    // Rows changed (called on the index's thread after a trigger fired).
    void changed() {
        changes->wakeHandled();
        quietFoldDue = false;
        if (quietFold && quietFold->isActive())
            quietFold->start();
        if (state == State::ready)
            schedule(kIndexWorkDelayMs);
    }

    QCoro::Task<std::shared_ptr<SearchKindBuild>> startBuild(KindState &k, SqliteDatabase &db, std::size_t expectedRows,
                                                             bool inOrder = false);
    QCoro::Task<bool> buildStep(KindState &k, std::shared_ptr<SearchKindBuild> b, SqliteDatabase &db);
    void swapIn(KindState &k, const SearchKindBuild &b);
    QCoro::Task<> readChanged(KindState &k, SqliteDatabase &db);
    QCoro::Task<> fold(KindState &k);
    QCoro::Task<bool> compact(KindState &k);
    QCoro::Task<> foldInBackground(std::shared_ptr<Impl> self, std::size_t number);
    QCoro::Task<> work(std::shared_ptr<Impl> self, bool force);
    // With `loadOnly`, only a file that holds the data is taken; the state is idle again without one.
    QCoro::Task<> build(std::shared_ptr<Impl> self, bool loadOnly = false);
    QCoro::Task<> prepare(std::shared_ptr<Impl> self);
    void buildWhenQuiet();
    static QCoro::Task<SqlRows> selectWhileBuilding(std::shared_ptr<Impl> d, std::shared_ptr<SqliteDatabase> database,
                                                    KindState &k, const KeywordQuery &query,
                                                    const std::vector<std::uint32_t> &grams,
                                                    const QString &tested, const SqlArgs &testedArgs, const QString &like,
                                                    const SqlArgs &likeArgs);
    static QCoro::Task<> settleMemory(SqliteDatabase &db);
    QCoro::Task<> settleWhileReading(SqliteDatabase &db);
    QCoro::Task<> settleWhenIdle(std::shared_ptr<Impl> self);
    QCoro::Task<bool> load();
    QCoro::Task<> saveNow(std::shared_ptr<SqliteDatabase> db);
    bool writeFile(const std::vector<std::shared_ptr<const IndexBase>> &bases,
                   const std::vector<std::vector<std::int64_t>> &stale, const SearchFileIdentity &identity) const;
};

namespace {

// ---- the file: the database state, then per kind its base and the rows changed since

// FNV-1a over the file's bytes before the sum, taken piece by piece.
std::uint64_t indexChecksum(std::uint64_t h, const char *p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        h ^= std::uint8_t(p[i]);
        h *= 0x100000001b3ULL;
    }
    return h;
}
constexpr std::uint64_t kIndexChecksumStart = 0xcbf29ce484222325ULL;

// Writes the file through a buffer of its own, so that the lists are never copied whole.
class IndexFileWriter {
public:
    explicit IndexFileWriter(QIODevice &device) : _device(device) {}
    void bytes(const void *p, std::size_t n) {
        const char *c = static_cast<const char *>(p);
        _sum = indexChecksum(_sum, c, qsizetype(n));
        while (n > 0 && _ok) {
            const std::size_t take = std::min(n, kBuffer - std::size_t(_buffer.size()));
            _buffer.append(c, qsizetype(take));
            c += take;
            n -= take;
            if (std::size_t(_buffer.size()) >= kBuffer)
                drain();
        }
    }
    template <typename T>
    void raw(const T &v) {
        bytes(&v, sizeof(T));
    }
    template <typename T>
    void array(const std::vector<T> &v) {
        raw(std::uint64_t(v.size()));
        bytes(v.data(), v.size() * sizeof(T));
    }
    void array(const search::PostingBytes &v) {
        raw(std::uint64_t(v.size()));
        bytes(v.data(), v.size());
    }
    // Writes the checksum; whether every byte went out.
    bool finish() {
        const std::uint64_t sum = _sum;
        bytes(&sum, sizeof(sum));
        drain();
        return _ok;
    }

private:
    static constexpr std::size_t kBuffer = std::size_t(1) << 20;
    void drain() {
        if (_ok && !_buffer.isEmpty())
            _ok = _device.write(_buffer) == _buffer.size();
        _buffer.clear();
    }
    QIODevice &_device;
    QByteArray _buffer;
    std::uint64_t _sum = kIndexChecksumStart;
    bool _ok = true;
};

// Reads the file piece by piece (the lists straight into their place), checking sizes
// against what is left and the checksum at the end.
class IndexFileReader {
public:
    explicit IndexFileReader(QFile &file) : _file(file), _left(file.size() - 8) {}
    bool bytes(void *p, std::uint64_t n) {
        if (_left < 0 || n > std::uint64_t(_left))
            return false;
        if (n > 0 && _file.read(static_cast<char *>(p), qint64(n)) != qint64(n))
            return false;
        _sum = indexChecksum(_sum, static_cast<const char *>(p), qsizetype(n));
        _left -= qint64(n);
        return true;
    }
    template <typename T>
    bool raw(T &v) {
        return bytes(&v, sizeof(T));
    }
    template <typename T>
    bool array(std::vector<T> &v) {
        std::uint64_t n = 0;
        if (!raw(n) || _left < 0 || n > std::uint64_t(_left) / sizeof(T))
            return false;
        v.resize(std::size_t(n));
        return bytes(v.data(), n * sizeof(T));
    }
    bool array(search::PostingBytes &v) {
        std::uint64_t n = 0;
        if (!raw(n) || _left < 0 || n > std::uint64_t(_left))
            return false;
        v.resize(std::size_t(n));
        return bytes(v.data(), n);
    }
    bool bytes(QByteArray &b, std::uint32_t n) {
        if (_left < 0 || n > std::uint64_t(_left))
            return false;
        b.resize(qsizetype(n));
        return bytes(b.data(), n);
    }
    // Whether everything before the checksum was read and the checksum holds.
    bool atEnd() {
        std::uint64_t sum = 0;
        return _left == 0 && _file.read(reinterpret_cast<char *>(&sum), 8) == 8 && sum == _sum;
    }

private:
    QFile &_file;
    qint64 _left;
    std::uint64_t _sum = kIndexChecksumStart;
};

void putIndexIdentity(IndexFileWriter &out, const SearchFileIdentity &id) {
    out.raw(id.counter);
    out.raw(id.pages);
    out.raw(id.userVersion);
    out.raw(id.nonce);
    out.raw(id.bytes);
}
bool readIndexIdentity(IndexFileReader &r, SearchFileIdentity &id) {
    return r.raw(id.counter) && r.raw(id.pages) && r.raw(id.userVersion) && r.raw(id.nonce) && r.raw(id.bytes);
}

struct LoadedIndexKind {
    std::shared_ptr<IndexBase> base;
    std::vector<std::int64_t> stale;
};

// The kinds of an index file written for `expected`, in `order`; nothing when the file
// is damaged, of another format or of another state of the database.
std::vector<LoadedIndexKind> readIndexFile(const QString &path, const SearchFileIdentity &expected,
                                           const std::vector<const SearchKind *> &order) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 16)
        return {};
    IndexFileReader r(f);
    std::uint32_t magic = 0, format = 0, count = 0;
    SearchFileIdentity identity;
    if (!r.raw(magic) || !r.raw(format) || magic != kIndexFileMagic || format != kIndexFileFormat ||
        !readIndexIdentity(r, identity) || !(identity == expected) || !r.raw(count) || count != order.size())
        return {};
    std::vector<LoadedIndexKind> kinds;
    for (const SearchKind *kind : order) {
        auto b = std::make_shared<IndexBase>();
        std::uint32_t nameSize = 0;
        QByteArray name;
        if (!r.raw(nameSize) || !r.bytes(name, nameSize) || name != kind->name || !r.raw(b->bits) || b->bits < 1 ||
            b->bits > 24 || !r.array(b->ids) || !r.array(b->offsets) || !r.array(b->postings) ||
            b->offsets.size() != (std::size_t(1) << b->bits) + 1 || b->offsets.back() != b->postings.size())
            return {};
        for (std::size_t i = 0; i + 1 < b->offsets.size(); ++i)
            if (b->offsets[i] > b->offsets[i + 1])
                return {};
        std::uint64_t keyCount = 0;
        if (!r.raw(keyCount) || (keyCount != 0 && keyCount != b->ids.size()) ||
            (keyCount == 0) != (kind->order.empty() || b->ids.empty()))
            return {};
        b->keys.reserve(std::size_t(keyCount), kind->order.size());
        for (std::uint64_t row = 0; row < keyCount; ++row) {
            SortKey k;
            for (std::size_t p = 0; p < kind->order.size(); ++p) {
                SortKeyPart part;
                std::uint8_t type = 0;
                if (!r.raw(type))
                    return {};
                part.type = type & 0x7f;
                part.isReal = type & 0x80;
                if (part.type == 1 && part.isReal) {
                    if (!r.raw(part.d))
                        return {};
                } else if (part.type == 1) {
                    if (!r.raw(part.i))
                        return {};
                } else if (part.type >= 3) {
                    std::uint32_t n = 0;
                    if (!r.raw(n) || !r.bytes(part.bytes, n))
                        return {};
                }
                k.push_back(std::move(part));
            }
            b->keys.push_back(k);
        }
        // Ordinals in the lists must name rows of this base.
        std::vector<std::uint32_t> check;
        for (std::size_t i = 0; i + 1 < b->offsets.size(); ++i) {
            check.clear();
            decodePostings(b->postings.data() + b->offsets[i], b->postings.data() + b->offsets[i + 1], check);
            for (std::size_t j = 0; j < check.size(); ++j)
                if (check[j] >= b->ids.size() || (j && check[j] <= check[j - 1]))
                    return {};
        }
        LoadedIndexKind loaded;
        if (!r.array(loaded.stale))
            return {};
        b->rank(*kind);
        loaded.base = std::move(b);
        kinds.push_back(std::move(loaded));
    }
    if (!r.atEnd())
        return {};
    return kinds;
}

} // namespace

bool SearchIndex::Impl::writeFile(const std::vector<std::shared_ptr<const IndexBase>> &bases,
                                  const std::vector<std::vector<std::int64_t>> &stale,
                                  const SearchFileIdentity &identity) const {
    if (file.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        LogUtil::print(QStringLiteral("[SearchIndex] Cannot write ") + file);
        return false;
    }
    IndexFileWriter out(f);
    out.raw(kIndexFileMagic);
    out.raw(kIndexFileFormat);
    putIndexIdentity(out, identity);
    out.raw(std::uint32_t(bases.size()));
    for (std::size_t i = 0; i < bases.size(); ++i) {
        const IndexBase &b = *bases[i];
        const QByteArray name(kinds[i].kind->name);
        out.raw(std::uint32_t(name.size()));
        out.bytes(name.constData(), std::size_t(name.size()));
        out.raw(b.bits);
        out.array(b.ids);
        out.array(b.offsets);
        out.array(b.postings);
        out.raw(std::uint64_t(b.keys.size()));
        for (std::size_t row = 0; row < b.keys.size(); ++row) {
            for (std::size_t part = 0; part < kinds[i].kind->order.size(); ++part) {
                const SortKeyValue p = b.keys.value(row, part);
                out.raw(std::uint8_t(p.type | (p.isReal ? 0x80 : 0)));
                if (p.type == 1 && p.isReal)
                    out.raw(p.d);
                else if (p.type == 1)
                    out.raw(p.i);
                else if (p.type >= 3) {
                    out.raw(std::uint32_t(p.size));
                    out.bytes(p.bytes, std::size_t(p.size));
                }
            }
        }
        out.array(stale[i]);
    }
    if (!out.finish() || !f.commit()) {
        LogUtil::print(QStringLiteral("[SearchIndex] Cannot write ") + file);
        return false;
    }
    return true;
}

QCoro::Task<bool> SearchIndex::Impl::load() {
    if (file.isEmpty() || !QFile::exists(file) || !opened)
        co_return false;
    const QString path = file;
    const SearchFileIdentity expected = *opened;
    std::vector<const SearchKind *> order;
    for (const KindState &k : kinds)
        order.push_back(k.kind);
    std::function<std::vector<LoadedIndexKind>()> job = [path, expected, order] {
        return readIndexFile(path, expected, order);
    };
    const std::uint64_t startEpoch = epoch;
    std::vector<LoadedIndexKind> loaded = co_await onWorker(job);
    if (loaded.size() != kinds.size() || epoch != startEpoch)
        co_return false;
    std::size_t stale = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        kinds[i].base = loaded[i].base;
        kinds[i].delta.clear();
        kinds[i].folding.reset();
        kinds[i].side.reset();
        kinds[i].sideReadAt.clear();
        kinds[i].segments.clear();
        kinds[i].segmentOf.reset();
        kinds[i].ready = true;
        changes->markStale(kinds[i].number, loaded[i].stale);
        stale += loaded[i].stale.size();
    }
    // The file holds the state at the opening: none of this session's changes.
    inFile = true;
    marksInFile = 0;
    staleInFile = stale;
    co_return true;
}

QCoro::Task<> SearchIndex::Impl::saveNow(std::shared_ptr<SqliteDatabase> db) {
    if (file.isEmpty() || !opened)
        co_return;
    auto saving = co_await saveLock.lock();
    for (const KindState &k : kinds)
        if (!k.ready || !k.base)
            co_return;
    // The file holds one list per kind: the segments go into the base first.
    for (KindState &k : kinds)
        if (!k.segments.empty())
            co_await compact(k);
    for (const KindState &k : kinds)
        if (!k.ready || !k.base)
            co_return;
    // One write transaction takes the state held and gives the file a new random id, so
    // that the index file names exactly the state this commit leaves.
    const std::int32_t nonce = std::int32_t(QRandomGenerator::system()->bounded(1, std::numeric_limits<std::int32_t>::max()));
    const std::uint64_t startEpoch = epoch;
    std::optional<SearchFileIdentity> before;
    std::vector<std::shared_ptr<const IndexBase>> bases;
    std::vector<std::vector<std::int64_t>> stale;
    std::uint64_t marks = 0;
    std::size_t staleCount = 0;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
        const std::int64_t version = co_await readDataVersion(txn);
        if (version != dataVersion || epoch != startEpoch)
            co_return; // another connection wrote: the index is built again, nothing is saved
        // The number is the program's own.
        co_await txn.execute(QStringLiteral("PRAGMA application_id = %1").arg(nonce));
        before = searchFileIdentity(dbPath);
        for (const KindState &k : kinds) {
            bases.push_back(k.base);
            std::vector<std::int64_t> ids = changes->ids(k.number);
            for (const auto &entry : k.delta)
                ids.push_back(entry.first);
            if (k.folding)
                for (const auto &entry : *k.folding)
                    ids.push_back(entry.first);
            for (const auto &entry : k.sideReadAt)
                ids.push_back(entry.first);
            if (k.segmentOf)
                for (const auto &entry : *k.segmentOf)
                    ids.push_back(entry.first);
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            staleCount += ids.size();
            stale.push_back(std::move(ids));
        }
        marks = changes->markCount();
    };
    try {
        co_await db->transaction(body);
    } catch (...) {
        LogUtil::error(QStringLiteral("[SearchIndex] The keyword index was not saved"), std::current_exception());
        co_return;
    }
    if (!before || epoch != startEpoch)
        co_return;
    // The commit bumped the counter by one; anything else means another connection wrote since.
    const std::optional<SearchFileIdentity> after = searchFileIdentity(dbPath);
    if (!after || after->counter != before->counter + 1 || after->nonce != nonce)
        co_return;
    std::function<bool()> write = [this, bases, stale, identity = *after] { return writeFile(bases, stale, identity); };
    const bool written = co_await onWorker(write);
    if (written) {
        inFile = true;
        marksInFile = marks;
        staleInFile = staleCount;
    }
}

// Starts a build of the kind, sized for `expectedRows` or the rows there are; `inOrder`
// reads an ordered kind in its order.
QCoro::Task<std::shared_ptr<SearchKindBuild>> SearchIndex::Impl::startBuild(KindState &k, SqliteDatabase &db,
                                                                            std::size_t expectedRows, bool inOrder) {
    auto b = std::make_shared<SearchKindBuild>();
    b->epoch = epoch;
    b->timer.start();
    const SqlRows counts = co_await db.query(QStringLiteral("SELECT COUNT(*), MAX(id) FROM ") + QLatin1String(k.kind->table));
    b->total = counts.isEmpty() ? 0 : counts.first().at(0).toInt();
    b->lastId = counts.isEmpty() || counts.first().at(1).isNull() ? std::numeric_limits<std::int64_t>::min()
                                                                    : counts.first().at(1).toInt();
    SqlRows listed;
    if (inOrder && !k.kind->order.empty()) {
        // The rows and their sort keys in the kind's order, along its index where it has one.
        QStringList columns{QStringLiteral("id")}, order;
        for (const auto &o : k.kind->order) {
            columns << QLatin1String(o.column);
            order << QLatin1String(o.column) + (o.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        }
        const std::uint64_t startedAt = changes->tick();
        listed = co_await db.query(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                                   QStringLiteral(" FROM ") + QLatin1String(k.kind->table) +
                                   QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")));
        b->inOrder = true;
        b->startedAt = startedAt;
    }
    // The listing is taken apart, the builder made and the listing let go of on a worker: for
    // 100,000 rows that is tens of milliseconds the first search would wait for on the UI thread.
    const SearchKind *kind = k.kind;
    std::function<bool()> make = [b, kind, expectedRows, rows = std::move(listed)]() mutable {
        if (b->inOrder) {
            b->orderIds.reserve(std::size_t(rows.size()));
            b->orderKeys.reserve(std::size_t(rows.size()), kind->order.size());
            for (const SqlRow &r : std::as_const(rows)) {
                b->orderIds.push_back(r.at(0).toInt());
                SortKey key;
                for (std::size_t o = 0; o < kind->order.size(); ++o)
                    key.push_back(sortKeyPartOf(r.at(1 + int(o))));
                b->orderKeys.push_back(key);
            }
            b->total = std::int64_t(b->orderIds.size());
            rows = SqlRows();
        }
        b->bits = indexBucketBitsFor(std::max(std::size_t(b->total), expectedRows));
        b->builder = std::make_unique<IndexBaseBuilder>(b->bits, std::size_t(std::max<std::int64_t>(b->total, 0)));
        return true;
    };
    co_await onWorker(std::move(make));
    b->step = std::max<std::int64_t>(b->total / 10, kIndexBuildChunkRows);
    b->nextReport = b->step;
    co_return b;
}

// One step of a build: a chunk of rows read and added on a worker, or, once all are in,
// the base made. True when the base is there; false also when stopped or forgotten.
QCoro::Task<bool> SearchIndex::Impl::buildStep(KindState &k, std::shared_ptr<SearchKindBuild> b, SqliteDatabase &db) {
    if (stop || epoch != b->epoch)
        co_return false;
    const SearchKind *kind = k.kind;
    IndexBaseBuilder *builder = b->builder.get();
    if (b->allRead) {
        std::function<std::shared_ptr<IndexBase>()> finish = [b, builder, kind] {
            if (!b->inOrder)
                return builder->finish(*kind);
            {
                std::lock_guard lock(b->mutex);
                builder->seal();
            }
            // Searches read the builder while its rows are numbered again; once its lists are
            // read they go, and searches scan until the base takes their place.
            std::shared_ptr<IndexBase> base = builder->numberedByIds(*kind, [b, builder] {
                std::lock_guard lock(b->mutex);
                b->finished = true;
                builder->dropLists();
            });
            std::vector<std::pair<std::int64_t, std::uint64_t>> readAt;
            readAt.reserve(b->readAtOfOrdinal.size());
            for (std::uint32_t o = 0; o < b->readAtOfOrdinal.size(); ++o)
                readAt.emplace_back(builder->idAt(o), b->readAtOfOrdinal[o]);
            std::sort(readAt.begin(), readAt.end());
            std::lock_guard lock(b->mutex);
            b->finished = true;
            b->readAtById = std::move(readAt);
            std::vector<std::uint64_t>().swap(b->readAtOfOrdinal);
            std::vector<std::uint32_t>().swap(b->placeOfOrdinal);
            return base;
        };
        std::shared_ptr<IndexBase> base = co_await onWorker(finish);
        if (stop || epoch != b->epoch)
            co_return false;
        b->base = std::move(base);
        b->builder.reset();
        co_return true;
    }
    if (b->inOrder) {
        const std::size_t from = b->nextRead, to = std::min(b->orderIds.size(), from + std::size_t(b->chunkRows));
        if (from == to) {
            b->allRead = true;
            co_return false;
        }
        if (b->chunkSql.isEmpty())
            b->chunkSql = selectRows(k, QStringLiteral(" WHERE id IN (SELECT value FROM json_each(?))"));
        if (b->nextIds.isEmpty() || b->nextIdsTo != to)
            b->nextIds = jsonIdList(b->orderIds.data() + from, to - from);
        const std::uint64_t readAt = changes->tick();
        SqlRows rows = co_await db.query(b->chunkSql, sqlArgs(std::exchange(b->nextIds, QString())));
        readThroughCache += textBytesOf(*kind, rows);
        b->nextRead = to;
        const qsizetype count = rows.size();
        const bool typing = keywordSearched.isValid() && keywordSearched.elapsed() < kIndexTypingMs;
        const int threads = std::max(1, QThread::idealThreadCount());
        const int parts = typing ? std::max(1, threads / kIndexTypingShare) : threads;
        // The gram sets and the adding in one job, which also sizes the next chunk and lists its
        // ids: no turn of this thread between them. Added in the order they were listed in; rows
        // gone since are left out.
        auto chunk = std::make_shared<SqlRows>(std::move(rows));
        struct Next {
            int chunkRows = 0;
            QString ids;
            std::size_t to = 0;
        };
        const int chunkRows = b->chunkRows;
        std::function<Next()> add = [b, kind, chunk, parts, from, to, readAt, chunkRows] {
            Next next;
            next.chunkRows = chunk->isEmpty() ? chunkRows : int(rowsForAChunk(*kind, *chunk, kIndexBuildChunkRows));
            next.to = std::min(b->orderIds.size(), to + std::size_t(next.chunkRows));
            if (next.to > to)
                next.ids = jsonIdList(b->orderIds.data() + to, next.to - to);
            std::vector<IndexedSearchRow> indexed = indexRowsHere(kind, *chunk, IndexedGrams::everyGram, parts);
            *chunk = SqlRows(); // freed here, not on the caller's thread
            std::unordered_map<std::int64_t, IndexedSearchRow *> byId;
            for (IndexedSearchRow &row : indexed)
                byId.emplace(row.id, &row);
            // Row by row, so that a search waits for one row (or one spreading of the pairs) at most.
            for (std::size_t place = from; place < to; ++place) {
                const auto it = byId.find(b->orderIds[place]);
                std::lock_guard lock(b->mutex);
                if (it != byId.end()) {
                    b->builder->add(it->second->id, it->second->grams, std::move(it->second->key));
                    b->placeOfOrdinal.push_back(std::uint32_t(place));
                    b->readAtOfOrdinal.push_back(readAt);
                    byId.erase(it); // a row listed twice is added once
                }
                b->added = place + 1;
            }
            return next;
        };
        Next next = co_await onWorker(std::move(add));
        b->chunkRows = next.chunkRows;
        b->nextIds = std::move(next.ids);
        b->nextIdsTo = next.to;
        b->done += count;
        if (b->done >= b->nextReport) {
            LogUtil::print(QStringLiteral("[SearchIndex] Indexing %1: %2 / %3 rows")
                               .arg(QLatin1String(kind->name))
                               .arg(b->done)
                               .arg(b->total));
            b->nextReport += b->step;
        }
        co_return false;
    }
    const std::uint64_t readAt = changes->tick();
    if (b->chunkSql.isEmpty())
        b->chunkSql = selectRows(k, QStringLiteral(" WHERE id > ? AND id <= ? ORDER BY id LIMIT ?"));
    SqlRows rows = co_await db.query(
        b->chunkSql, sqlArgs(static_cast<long long>(b->after), static_cast<long long>(b->lastId), b->chunkRows));
    if (rows.isEmpty()) {
        b->covers.push_back({b->lastId, readAt});
        b->covers.push_back({std::numeric_limits<std::int64_t>::max(), 0}); // never read here
        b->allRead = true;
        co_return false;
    }
    readThroughCache += textBytesOf(*kind, rows);
    b->after = rows.last().at(0).toInt();
    b->covers.push_back({b->after, readAt});
    const qsizetype count = rows.size();
    b->chunkRows = int(rowsForAChunk(*kind, rows, kIndexBuildChunkRows));
    auto chunk = std::make_shared<SqlRows>(std::move(rows));
    std::function<bool()> add = [b, builder, kind, chunk] {
        std::vector<IndexedSearchRow> indexed = indexRowsHere(kind, *chunk, IndexedGrams::everyGram, QThread::idealThreadCount());
        *chunk = SqlRows(); // freed here, not on the caller's thread
        for (IndexedSearchRow &row : indexed)
            builder->add(row.id, row.grams, std::move(row.key));
        return true;
    };
    co_await onWorker(std::move(add));
    b->done += count;
    if (b->done >= b->nextReport) {
        LogUtil::print(QStringLiteral("[SearchIndex] Indexing %1: %2 / %3 rows")
                           .arg(QLatin1String(kind->name))
                           .arg(b->done)
                           .arg(b->total));
        b->nextReport += b->step;
    }
    co_return false;
}

// A base built from the rows as they were when each range was read takes the place of
// the kind's own: changes older than the read of their row are in it and go, later
// ones stay. Rows read in beside it meanwhile join it: those after its last row as
// they are, others it read as well are read again when it read them earlier.
void SearchIndex::Impl::swapIn(KindState &k, const SearchKindBuild &b) {
    auto readAt = [&b](std::int64_t id) { return b.readAt(id); };
    if (k.folding) {
        for (const auto &[id, row] : *k.folding)
            if (!k.delta.count(id))
                k.delta.emplace(id, row);
        k.folding.reset();
    }
    for (auto it = k.delta.begin(); it != k.delta.end();)
        it = it->second.readAt < readAt(it->first) ? k.delta.erase(it) : std::next(it);
    changes->dropCovered(k.number, readAt);
    std::shared_ptr<const IndexBase> base = b.base;
    std::vector<std::int64_t> again;
    for (const auto &[id, at] : k.sideReadAt)
        if (id <= b.lastId && at > readAt(id))
            again.push_back(id);
    // The segments hold rows read in before the build started: those it read later go, the
    // others (after its last row) are read in again.
    if (k.segmentOf)
        for (const auto &[id, mark] : *k.segmentOf)
            if (mark.readAt > readAt(id))
                again.push_back(id);
    k.segments.clear();
    k.segmentOf.reset();
    if (k.side && k.side->bits == base->bits) {
        base = appendIndexBase(*k.kind, *base, *k.side, b.lastId);
    } else if (k.side) {
        for (const std::int64_t id : k.side->ids)
            if (id > b.lastId)
                again.push_back(id);
    }
    changes->markStale(k.number, again);
    k.side.reset();
    k.sideReadAt.clear();
    k.base = std::move(base);
}

// Reads a step of the kind's changed rows into the delta. A row that changed again
// meanwhile stays changed and is read at a later step.
QCoro::Task<> SearchIndex::Impl::readChanged(KindState &k, SqliteDatabase &db) {
    const std::size_t step =
        std::min(std::clamp(changes->size(k.number) / 2, kIndexCatchUpRows, kIndexCatchUpMostRows), k.catchUpRows);
    const std::vector<std::pair<std::int64_t, std::uint64_t>> marked = changes->peek(k.number, step);
    if (marked.empty())
        co_return;
    const std::uint64_t startEpoch = epoch;
    std::vector<std::int64_t> list;
    for (const auto &entry : marked)
        list.push_back(entry.first);
    std::sort(list.begin(), list.end());
    const std::uint64_t readAt = changes->tick();
    const QString sql = selectRows(k, QStringLiteral(" WHERE id IN (SELECT value FROM json_each(?))"));
    SqlRows rows = co_await db.query(sql, sqlArgs(jsonIdList(list.data(), list.size())));
    readThroughCache += textBytesOf(*k.kind, rows);
    if (!rows.isEmpty())
        k.catchUpRows = std::size_t(rowsForAChunk(*k.kind, rows, std::int64_t(kIndexCatchUpMostRows)));
    std::vector<IndexedSearchRow> indexed = co_await indexRows(k.kind, std::move(rows), IndexedGrams::buckets);
    if (epoch != startEpoch || !k.ready)
        co_return;
    std::unordered_map<std::int64_t, IndexedSearchRow *> found;
    for (IndexedSearchRow &row : indexed)
        found.emplace(row.id, &row);
    for (const auto &[id, tick] : marked) {
        if (!changes->settle(k.number, id, tick))
            continue;
        IndexDeltaRow &d = k.delta[id];
        const auto it = found.find(id);
        d.gone = it == found.end();
        d.grams = d.gone ? search::GramBuckets() : std::move(it->second->buckets);
        d.key = d.gone ? SortKey() : std::move(it->second->key);
        d.readAt = readAt;
    }
}

// Folds the delta into a segment beside the base on a worker (while the kind is built again,
// into the side lists); searches read it meanwhile as `folding`.
QCoro::Task<> SearchIndex::Impl::fold(KindState &k) {
    auto folds = co_await foldLock.lock();
    if (k.delta.empty() || k.folding || stop)
        co_return;
    const std::uint64_t startEpoch = epoch;
    auto folding = std::make_shared<const IndexDelta>(std::move(k.delta));
    k.delta.clear();
    k.folding = folding;
    const std::shared_ptr<SearchKindBuild> rebuild = k.rebuild;
    if (rebuild && !k.side)
        k.side = emptyIndexBase(rebuild->bits);
    // Into the last segment while it is small, else into a new one.
    const bool intoLast = !rebuild && !k.segments.empty() && k.segments.back()->bytes() < kIndexSegmentBytes;
    const std::uint32_t segment = std::uint32_t(intoLast ? k.segments.size() - 1 : k.segments.size());
    std::shared_ptr<const IndexBase> base = rebuild ? k.side : intoLast ? k.segments.back() : emptyIndexBase(k.base->bits);
    const std::shared_ptr<const IndexBase> kindBase = k.base;
    const std::size_t segmentCount = k.segments.size();
    const SearchKind *kind = k.kind;
    std::function<std::shared_ptr<const IndexBase>()> job = [kind, base, folding]() -> std::shared_ptr<const IndexBase> {
        return mergeIndexBase(*kind, *base, *folding);
    };
    std::shared_ptr<const IndexBase> merged;
    std::exception_ptr failure;
    try {
        merged = co_await onWorker(job);
    } catch (...) {
        failure = std::current_exception();
    }
    job = nullptr;
    base.reset();
    if (epoch != startEpoch || k.folding != folding)
        co_return;
    if (failure) { // the rows stay beside the lists
        for (const auto &[id, row] : *folding)
            k.delta.try_emplace(id, row);
        k.folding.reset();
        std::rethrow_exception(failure);
    }
    if (k.rebuild != rebuild || (!rebuild && (k.base != kindBase || k.segments.size() != segmentCount))) {
        // A build started or ended meanwhile: the rows go back beside the lists.
        for (const auto &[id, row] : *folding)
            k.delta.try_emplace(id, row);
    } else if (rebuild) {
        for (const auto &[id, row] : *folding)
            k.sideReadAt[id] = row.readAt;
        k.side = std::move(merged);
    } else {
        std::vector<IndexSegmentMarks::value_type> added;
        added.reserve(folding->size());
        for (const auto &[id, row] : *folding)
            added.push_back({id, {row.readAt, segment}});
        auto marks = std::make_shared<const IndexSegmentMarks>(IndexSegmentMarks::with(k.segmentOf.get(), std::move(added)));
        if (intoLast)
            k.segments.back() = std::move(merged);
        else
            k.segments.push_back(std::move(merged));
        k.segmentOf = std::move(marks);
    }
    k.folding.reset();
    folding.reset(); // the lists and rows this fold replaced are freed before the heap is trimmed
    releaseFreedIndexMemory();
}

// Takes the segments into the base on a worker: the one copy of the lists, made once changes
// are quiet (or the index is saved or asked to fold everything in).
QCoro::Task<bool> SearchIndex::Impl::compact(KindState &k) {
    auto folds = co_await foldLock.lock();
    if (k.segments.empty() || !k.base || k.rebuild || k.side || k.compacting)
        co_return false;
    const std::uint64_t startEpoch = epoch;
    std::shared_ptr<const IndexBase> base = k.base;
    std::vector<std::shared_ptr<const IndexBase>> segments = k.segments;
    std::shared_ptr<const IndexSegmentMarks> marks = k.segmentOf;
    const SearchKind *kind = k.kind;
    std::function<std::shared_ptr<const IndexBase>()> job = [kind, base, segments, marks]() -> std::shared_ptr<const IndexBase> {
        return compactIndexBase(*kind, *base, segments, *marks);
    };
    k.compacting = true;
    std::shared_ptr<const IndexBase> compacted;
    try {
        compacted = co_await onWorker(job);
    } catch (...) {
        if (epoch == startEpoch)
            k.compacting = false;
        throw;
    }
    job = nullptr;
    if (epoch != startEpoch)
        co_return false;
    k.compacting = false;
    // Folds wait for this one; a build again cannot start meanwhile.
    if (k.base != base || k.segments != segments || k.segmentOf != marks || k.rebuild)
        co_return false;
    k.base = std::move(compacted);
    k.segments.clear();
    k.segmentOf.reset();
    base.reset(); // the old lists are freed before the heap is trimmed
    segments.clear();
    marks.reset();
    releaseFreedIndexMemory();
    co_return true;
}

// Gives back what a build or a large catch-up left: the database pages its reads brought
// into the connection's cache (read again from the file when needed) and the freed heap.
QCoro::Task<> SearchIndex::Impl::settleMemory(SqliteDatabase &db) {
    co_await db.execute(QStringLiteral("PRAGMA shrink_memory"));
    releaseFreedIndexMemory();
}

// The same in the middle of a catch-up or a build again, once its reads brought enough through
// the cache: the rows read meanwhile and what their steps freed go back as they come.
QCoro::Task<> SearchIndex::Impl::settleWhileReading(SqliteDatabase &db) {
    if (readThroughCache < kIndexCacheReleaseBytes)
        co_return;
    readThroughCache = 0;
    co_await settleMemory(db);
}

QCoro::Task<> SearchIndex::Impl::settleWhenIdle(std::shared_ptr<Impl> self) {
    auto db = database.lock();
    if (!db || !db->isOpen() || stop)
        co_return;
    try {
        co_await settleMemory(*db);
    } catch (...) {
        // The database closed meanwhile: nothing is held for it any more.
    }
    Q_UNUSED(self);
}

// A fold that the background loop does not wait for; the loop looks again once it ended.
QCoro::Task<> SearchIndex::Impl::foldInBackground(std::shared_ptr<Impl> self, std::size_t number) {
    try {
        co_await fold(kinds[number]);
    } catch (...) {
        auto db = database.lock();
        if (db && db->isOpen() && !stop)
            LogUtil::error(QStringLiteral("[SearchIndex] Changed rows could not be folded into the keyword index"),
                           std::current_exception());
    }
    kinds[number].foldQueued = false;
    // The fold that ends a large catch-up gives back what the catch-up and the folds freed; one
    // in the middle of it the pages that its reads and the writes meanwhile brought into the
    // connection's cache, and the heap the fold freed.
    bool settled = readSinceSettle >= kIndexSettleRows;
    for (const KindState &k : kinds)
        settled = settled && k.delta.empty() && !k.folding && !k.foldQueued && changes->size(k.number) == 0;
    if (settled)
        readSinceSettle = 0;
    if (settled || readSinceSettle >= kIndexCatchUpRows) {
        readThroughCache = 0;
        auto db = database.lock();
        if (db && db->isOpen() && !stop) {
            try {
                co_await settleMemory(*db);
            } catch (...) {
                // The database closed meanwhile: nothing is held for it any more.
            }
        }
    }
    schedule(0);
    Q_UNUSED(self);
}

// The background loop. Per kind and turn: a step of its build when it outgrew its
// buckets, a step of changed rows read in, and a fold once the delta is large or
// nothing is left to read (with `force`, whenever that is so). The build of a kind
// goes on beside the reading, so searches keep finding fresh rows in the delta.
QCoro::Task<> SearchIndex::Impl::work(std::shared_ptr<Impl> self, bool force) {
    auto running = co_await workLock.lock();
    std::size_t readIn = 0; // changed rows seen waiting, summed over the turns
    auto full = [](const KindState &k) {
        return k.delta.size() >= kIndexFoldRows || indexDeltaBytes(k.delta) >= kIndexFoldBytes;
    };
    try {
        for (;;) {
            auto db = database.lock();
            if (!db || !db->isOpen() || stop || state != State::ready)
                co_return;
            bool worked = false;
            for (KindState &k : kinds) {
                if (stop || state != State::ready)
                    co_return;
                if (!k.ready || !k.base)
                    continue;
                const std::size_t unread = changes->size(k.number);
                const std::size_t rows = rowsKnown(k);
                // Building a kind again holds its new lists beside the old ones: that waits until
                // changes are quiet, unless the kind is small (its build is quick and its lists
                // few) or outgrew its buckets 32 times over (a list then names most rows).
                const bool quiet = force || (quietFoldDue && unread == 0 && k.delta.empty());
                if (k.rebuild) {
                    // A step of the build beside each step of changed rows read in: the rows read
                    // in meanwhile wait in the side lists, which a long build would let grow.
                    const std::shared_ptr<SearchKindBuild> b = k.rebuild;
                    const bool built = co_await buildStep(k, b, *db);
                    if (stop || epoch != b->epoch)
                        co_return;
                    co_await settleWhileReading(*db);
                    if (built) {
                        swapIn(k, *b);
                        k.rebuild.reset();
                        LogUtil::print(QStringLiteral("[SearchIndex] Indexed %1 again for its growth: %2 rows, %3 KB in %4 ms")
                                           .arg(QLatin1String(k.kind->name))
                                           .arg(b->base->ids.size())
                                           .arg(b->base->bytes() / 1024)
                                           .arg(b->timer.elapsed()));
                        // The build read the whole table through the connection's cache.
                        co_await settleMemory(*db);
                        co_await saveNow(db);
                    }
                    worked = true;
                } else if (!k.rebuild && !k.folding && !k.foldQueued && !k.compacting &&
                           indexNeedsMoreBuckets(rows, k.base->bits) &&
                           (quiet || rows <= kIndexEagerBuildRows || indexBucketBitsFor(rows) > k.base->bits + 5)) {
                    k.rebuild = co_await startBuild(k, *db, 2 * rows);
                    worked = true;
                }
                // While a fold runs, the rows beside the lists grow no larger than a fold takes (the
                // rows not read in meanwhile are tested by LIKE); the fold's end looks again.
                // While the kind is built again, no more are read in than the side lists take at
                // once: the build goes on at its pace and the side lists stay small.
                const bool held = !force && (((k.folding || k.foldQueued) && full(k)) ||
                                             (k.rebuild && k.side && std::int64_t(k.side->postings.size()) >= kIndexSideBytes));
                if (unread > 0 && !held) {
                    co_await readChanged(k, *db);
                    readIn += unread;
                    readSinceSettle += unread;
                    worked = true;
                    co_await settleWhileReading(*db);
                }
                if (k.delta.empty()) {
                    // Once quiet, the segments go into the base (when it is not to be built again).
                    if (quiet && !k.segments.empty() && !k.rebuild && !k.folding && !k.foldQueued &&
                        changes->size(k.number) == 0 && !indexNeedsMoreBuckets(rowsKnown(k), k.base->bits)) {
                        const bool compacted = co_await compact(k);
                        worked = worked || compacted;
                    }
                    continue;
                }
                const bool drained = changes->size(k.number) == 0;
                if (full(k) ||
                    (drained && (force || quietFoldDue || k.delta.size() >= kIndexQuietFoldRows))) {
                    if (force) {
                        co_await fold(k);
                        worked = true;
                    } else if (!k.foldQueued) {
                        k.foldQueued = true;
                        fireAndForget(foldInBackground(self, k.number));
                    }
                }
            }
            if (!worked)
                break;
        }
        // Rows left beside the lists, too few for a merge now, are folded in once changes are quiet.
        bool leftBeside = false;
        for (const KindState &k : kinds)
            leftBeside = leftBeside ||
                         (k.ready && (!k.delta.empty() || k.folding || k.foldQueued || !k.segments.empty() ||
                                      (k.base && !k.rebuild && indexNeedsMoreBuckets(rowsKnown(k), k.base->bits))));
        if (!leftBeside)
            quietFoldDue = false;
        else if (!quietFoldDue)
            foldWhenQuiet();
        // After a large catch-up (an import, a first sync) the pages its reads filled go back.
        if (readIn >= kIndexSettleRows) {
            auto db = database.lock();
            if (db && db->isOpen() && !stop)
                co_await settleMemory(*db);
        }
    } catch (...) {
        // A database closed under the loop ends it quietly; anything else is worth a line.
        auto db = database.lock();
        if (db && db->isOpen() && !stop)
            LogUtil::error(QStringLiteral("[SearchIndex] Changed rows could not be read into the keyword index; searches "
                                          "test them by the scan"),
                           std::current_exception());
    }
    Q_UNUSED(self);
}

QCoro::Task<> SearchIndex::Impl::build(std::shared_ptr<Impl> self, bool loadOnly) {
    auto building = co_await buildLock.lock();
    auto working = co_await workLock.lock();
    auto db = database.lock();
    // Built or loaded by a start that came first (a prepared index asked for meanwhile).
    if (!db || state == State::ready || stop || (loadOnly && state != State::idle))
        co_return;
    if (!loadOnly)
        state = State::building;
    QElapsedTimer timer;
    timer.start();
    try {
        const std::int64_t version = co_await readDataVersion(*db);
        const bool unseen = version != dataVersion; // written by another connection since the opening
        // Nothing to load: idle as before, and the build that follows sees what this one saw.
        if (loadOnly && (unseen || !QFile::exists(file)))
            co_return;
        dataVersion = version;
        state = State::building;
        bool loaded = false;
        if (!unseen && opened && QFile::exists(file)) {
            LogUtil::print(QStringLiteral("[SearchIndex] Loading the keyword index of ") + dbPath + residentNote());
            loaded = co_await load();
        }
        if (loaded) {
            origin = QStringLiteral("loaded");
            state = State::ready;
            LogUtil::print(QStringLiteral("[SearchIndex] Loaded the keyword index of ") + dbPath + QStringLiteral(" in ") +
                           QString::number(timer.elapsed()) + QStringLiteral(" ms"));
            releaseFreedIndexMemory();
            working.unlock();
            schedule(0);
            co_return;
        }
        if (loadOnly) {
            state = State::idle;
            co_return;
        }
        if (QFile::exists(file))
            LogUtil::print(QStringLiteral("[SearchIndex] The keyword index file is stale and is rebuilt: ") + file);
        LogUtil::print(QStringLiteral("[SearchIndex] Building the keyword index of ") + dbPath + residentNote());
        for (;;) {
            const std::uint64_t startEpoch = epoch;
            bool again = false;
            for (KindState &k : kinds) {
                if (stop)
                    break;
                const std::shared_ptr<SearchKindBuild> b = co_await startBuild(k, *db, 0, true);
                if (b->inOrder && epoch == startEpoch)
                    k.first = b;
                bool built = false;
                while (!built && !stop && epoch == startEpoch)
                    built = co_await buildStep(k, b, *db);
                k.first.reset();
                if (stop)
                    break;
                if (!built || epoch != startEpoch) {
                    again = true;
                    break;
                }
                const std::shared_ptr<IndexBase> base = b->base;
                swapIn(k, *b);
                k.ready = true;
                LogUtil::print(QStringLiteral("[SearchIndex] Indexed %1: %2 rows, %3 KB")
                                   .arg(QLatin1String(k.kind->name))
                                   .arg(base->ids.size())
                                   .arg(base->bytes() / 1024));
            }
            if (stop) {
                state = State::idle;
                co_return;
            }
            // A commit of another connection meanwhile may have mixed two states into the lists.
            if (!again && co_await readDataVersion(*db) == dataVersion)
                break;
            LogUtil::print(QStringLiteral("[SearchIndex] Another connection wrote to the space; indexing again"));
            forget();
            dataVersion = co_await readDataVersion(*db);
        }
        origin = QStringLiteral("built");
        state = State::ready;
        LogUtil::print(QStringLiteral("[SearchIndex] Built the keyword index of ") + dbPath + QStringLiteral(" in ") +
                       QString::number(timer.elapsed()) + QStringLiteral(" ms"));
        building.unlock();
        co_await saveNow(db);
        co_await settleMemory(*db);
        working.unlock();
        schedule(0);
    } catch (...) {
        state = State::failed;
        for (KindState &k : kinds)
            k.first.reset();
        LogUtil::error(QStringLiteral("[SearchIndex] The keyword index could not be built; searches scan"),
                       std::current_exception());
    }
    Q_UNUSED(self);
}

// A search while the first build reads the kind in its order: the rows read so far are
// found through the lists being built, the rows not read yet and every changed row are
// tested by LIKE, in the kind's order as far as the page needs them. The read is one job of
// the database's worker (its read transaction: the version check, the candidates taken from
// the builder, the changed rows' keys and the slices), so that a key waits for one turn of
// the worker and none of this thread between its statements. A job tests at most
// kIndexBuildUnreadPerStatement rows not read yet by LIKE: a page that needs more goes on in
// the next job, queued behind the build's read, so that rare words do not starve the build;
// a change seen between two jobs starts the page again.
QCoro::Task<SqlRows> SearchIndex::Impl::selectWhileBuilding(std::shared_ptr<Impl> d, std::shared_ptr<SqliteDatabase> database,
                                                            KindState &k, const KeywordQuery &query,
                                                            const std::vector<std::uint32_t> &grams, const QString &tested,
                                                            const SqlArgs &testedArgs, const QString &like,
                                                            const SqlArgs &likeArgs) {
    const SearchKind &kind = *k.kind;
    const bool ordered = query.orderedLimit && !kind.order.empty();
    struct BuildingRead {
        // Taken at each job's turn.
        bool ready = false; // the kind is ready: the index answers as after the build
        std::shared_ptr<SearchKindBuild> b; // none: the scan answers
        std::int64_t version = -1;
        std::uint64_t marks = 0;
        std::vector<std::int64_t> unread; // changed after the rows were listed, ascending
        // The page so far: (id, whether it is tested by LIKE alone) in the kind's order, the next
        // to test, the slice's size and the rows found.
        bool started = false;
        std::vector<std::pair<std::int64_t, bool>> rows;
        std::size_t next = 0, slice = 32;
        SqlRows out;
        bool done = false;
    };
    BuildingRead read;
    int restarts = 0;
    std::function<void()> atTurn = [&read, &k, d, &restarts] {
        read.ready = k.ready;
        read.b = !read.ready && d->state == State::building ? k.first : nullptr;
        if (!read.b)
            return;
        read.version = d->dataVersion;
        const std::uint64_t marks = d->changes->markCount();
        // Rows changed since the page was begun may have moved in the order: begun again (a few
        // times at most, then the page goes on as begun, each row still tested by LIKE).
        if (read.started && marks != read.marks && restarts++ < 3) {
            read.started = false;
            read.rows.clear();
            read.next = 0;
            read.slice = 32;
            read.out.clear();
        }
        read.marks = marks;
        // A row changed before the rows were listed is read by the build after its change (or is
        // not there to read): only later changes are tested apart.
        if (!read.started)
            read.unread = d->changes->idsChangedAfter(k.number, read.b->startedAt);
    };
    std::function<void(SqlSteps &)> steps = [&read, &query, &grams, &tested, &testedArgs, &like, &likeArgs, &kind,
                                             ordered](SqlSteps &txn) {
        if (read.ready) {
            read.done = true;
            return;
        }
        txn.execute(QStringLiteral("BEGIN DEFERRED"));
        try {
            const SqlRows versionRows = txn.query(QStringLiteral("PRAGMA data_version"));
            const std::int64_t version = versionRows.isEmpty() ? -1 : versionRows.first().at(0).toInt();
            const std::shared_ptr<SearchKindBuild> &b = read.b;
            bool scan = !b || version != read.version;
            // The candidates among the rows added so far, by their places in the listing.
            std::vector<std::uint32_t> found;
            std::size_t added = 0;
            if (!scan && !read.started) {
                std::lock_guard lock(b->mutex);
                if (b->finished || !b->builder) {
                    scan = true;
                } else {
                    added = b->added;
                    for (std::uint32_t o : b->builder->candidates(grams))
                        found.push_back(b->placeOfOrdinal[o]);
                }
            }
            if (scan) {
                // After a commit of another connection (its rows were not seen, the build starts
                // again), and once the build's lists are numbered again, the scan answers.
                const SqlStatement statement = query.statement(like, likeArgs);
                read.out = txn.query(statement.sql, statement.args);
                read.done = true;
            } else if (!read.started) {
                read.started = true;
                const std::vector<std::int64_t> &unread = read.unread;
                const std::vector<std::int64_t> &orderIds = b->orderIds;
                auto isChanged = [&unread](std::int64_t id) { return std::binary_search(unread.begin(), unread.end(), id); };
                // The rows that may hold the keyword in the order they were listed at the start: the
                // candidates among those read, then every row not read yet; changed rows come apart.
                std::vector<std::uint32_t> places;
                places.reserve(found.size() + (orderIds.size() - added));
                for (std::uint32_t p : found)
                    if (!isChanged(orderIds[p]))
                        places.push_back(p);
                for (std::size_t p = added; p < orderIds.size(); ++p)
                    if (!isChanged(orderIds[p]))
                        places.push_back(std::uint32_t(p));
                if (!ordered || unread.size() > kIndexOrderedUnreadKeys) {
                    auto filter = std::make_shared<MatchFilter>();
                    filter->ids = unread;
                    for (std::uint32_t p : places)
                        filter->ids.push_back(orderIds[p]);
                    std::sort(filter->ids.begin(), filter->ids.end());
                    filter->ids.erase(std::unique(filter->ids.begin(), filter->ids.end()), filter->ids.end());
                    read.out = queryFiltered(txn, query, std::move(filter), tested, testedArgs);
                    read.done = true;
                } else {
                    // The changed rows join by their sort keys.
                    std::vector<std::pair<SortKey, std::int64_t>> changed;
                    if (!unread.empty()) {
                        QStringList columns{QStringLiteral("id")};
                        for (const auto &o : kind.order)
                            columns << QLatin1String(o.column);
                        const SqlRows keyRows = txn.query(
                            QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                                QLatin1String(kind.table) + QStringLiteral(" WHERE id IN (SELECT value FROM json_each(?))"),
                            sqlArgs(jsonIdList(unread.data(), unread.size())));
                        for (const SqlRow &r : keyRows) {
                            SortKey key;
                            for (std::size_t o = 0; o < kind.order.size(); ++o)
                                key.push_back(sortKeyPartOf(r.at(1 + int(o))));
                            changed.emplace_back(std::move(key), r.at(0).toInt());
                        }
                        std::sort(changed.begin(), changed.end(),
                                  [&](const auto &x, const auto &y) { return sortKeyBefore(kind, x.first, y.first); });
                    }
                    read.rows.reserve(places.size() + changed.size());
                    std::size_t c = 0;
                    for (std::uint32_t p : places) {
                        while (c < changed.size() && b->orderKeys.before(kind, changed[c].first, p))
                            read.rows.emplace_back(changed[c++].second, true);
                        read.rows.emplace_back(orderIds[p], p >= added);
                    }
                    for (; c < changed.size(); ++c)
                        read.rows.emplace_back(changed[c].second, true);
                }
            }
            if (!read.done) {
                // Slices of the page in the kind's order, as far as this job's share of LIKE tests goes.
                const auto &byIds = query.idStatement ? query.idStatement : query.statement;
                const int limit = *query.orderedLimit;
                const std::vector<std::pair<std::int64_t, bool>> &rows = read.rows;
                std::size_t jobTests = 0;
                std::vector<std::int64_t> ids;
                while (read.next < rows.size() && read.out.size() < limit && jobTests < kIndexBuildUnreadPerStatement) {
                    ids.clear();
                    std::size_t tests = 0;
                    while (read.next < rows.size() && ids.size() < read.slice && tests < kIndexBuildUnreadPerStatement) {
                        tests += rows[read.next].second ? 1 : 0;
                        ids.push_back(rows[read.next++].first);
                    }
                    jobTests += tests;
                    SqlArgs args = sqlArgs(jsonIdList(ids.data(), ids.size()));
                    args.append(testedArgs);
                    const SqlStatement statement =
                        byIds(u'(' + query.idColumn + QStringLiteral(" IN (SELECT value FROM json_each(?)) AND ") + tested +
                                  u')',
                              args);
                    read.out.append(txn.query(statement.sql, statement.args));
                    read.slice = std::min<std::size_t>(read.slice * 4, 1 << 16);
                }
                read.done = read.next >= rows.size() || read.out.size() >= limit;
            }
            txn.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                txn.execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // The transaction ended with the failure.
            }
            throw;
        }
        if (read.done)
            read.rows = {}; // freed here, not on the caller's thread
    };
    do
        co_await runSqlSteps(database, atTurn, steps);
    while (!read.done);
    if (read.ready) {
        KeywordQuery again = query;
        co_return co_await select(std::move(database), std::move(again));
    }
    SqlRows out = std::move(read.out);
    if (ordered && out.size() > *query.orderedLimit)
        out.resize(*query.orderedLimit);
    co_return out;
}

// ---------------------------------------------------------------------------

SearchIndex::SearchIndex(std::shared_ptr<Impl> impl) : _d(std::move(impl)) {}

SearchIndex::~SearchIndex() {
    auto &r = searchRegistry();
    std::lock_guard lock(r.mutex);
    r.logs.erase(_d->token);
}

SearchIndex::State SearchIndex::state() const { return _d->state; }
QString SearchIndex::filePath() const { return _d->file; }
QString SearchIndex::origin() const { return _d->origin; }

std::int64_t SearchIndex::sizeInBytes(const QString &kindName) const {
    for (const Impl::KindState &k : _d->kinds)
        if (k.base && kindName == QLatin1String(k.kind->name)) {
            std::int64_t bytes = k.base->bytes() + (k.side ? k.side->bytes() : 0);
            for (const auto &segment : k.segments)
                bytes += segment->bytes();
            return bytes;
        }
    return 0;
}

std::int64_t SearchIndex::unfoldedBytes(const QString &kindName) const {
    for (const Impl::KindState &k : _d->kinds)
        if (kindName == QLatin1String(k.kind->name))
            return indexDeltaBytes(k.delta) + (k.folding ? indexDeltaBytes(*k.folding) : 0) +
                   (k.side ? k.side->bytes() : 0);
    return 0;
}

bool SearchIndex::settled(const QString &kindName) const {
    for (const Impl::KindState &k : _d->kinds)
        if (kindName == QLatin1String(k.kind->name))
            return k.ready && k.base && k.delta.empty() && !k.folding && !k.foldQueued && k.segments.empty() &&
                   !k.rebuild && !k.side && _d->changes->size(k.number) == 0 &&
                   !indexNeedsMoreBuckets(_d->rowsKnown(k), k.base->bits);
    return false;
}

std::int64_t SearchIndex::pendingRows(const QString &kindName) const {
    for (const Impl::KindState &k : _d->kinds)
        if (kindName == QLatin1String(k.kind->name))
            return std::int64_t(_d->changes->size(k.number));
    return 0;
}

void SearchIndex::prepareConnections() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerSearchFunctions)); });
}

QCoro::Task<> SearchIndex::attach(std::shared_ptr<SqliteDatabase> database) {
    if (of(*database))
        co_return;
    auto d = std::make_shared<Impl>();
    d->database = database;
    d->dbPath = database->path();
    const QFileInfo info(d->dbPath);
    if (info.exists())
        d->file = info.absoluteDir().filePath(QStringLiteral(".cache/search-index.bin"));
    d->opened = searchFileIdentity(d->dbPath);
    d->context = std::make_unique<QObject>();
    {
        std::weak_ptr<Impl> weak = d;
        QObject *context = d->context.get();
        std::lock_guard lock(d->changes->mutex);
        d->changes->wake = [weak, context] {
            QMetaObject::invokeMethod(context, [weak] {
                if (auto index = weak.lock())
                    index->changed();
            }, Qt::QueuedConnection);
        };
    }
    {
        auto &r = searchRegistry();
        std::lock_guard lock(r.mutex);
        d->token = r.nextToken++;
        r.logs.emplace(d->token, d->changes);
    }
    // The checks and the triggers in one job of the database's worker: they were seven requests,
    // each waiting for a turn of this thread, while a start builds and paints its first screen.
    // The triggers live in the connection's temporary schema: a deferred transaction takes no
    // lock of the file.
    struct Attached {
        bool functions = false; // a connection opened before the functions were known has none
        bool wal = false;
        std::int64_t dataVersion = -1;
        std::size_t kinds = 0;  // the kinds whose tables are there, in order
        bool olderSchema = false;
    };
    Attached attached;
    const std::int64_t token = d->token;
    std::function<void(SqlSteps &)> steps = [&attached, token](SqlSteps &db) {
        try {
            db.query(QStringLiteral("SELECT zorv_search_in(0, 0)"));
        } catch (const SqliteError &) {
            return;
        }
        attached.functions = true;
        // In WAL mode commits leave the header's counter alone: no file can be matched to the data.
        const SqlRows journal = db.query(QStringLiteral("PRAGMA journal_mode"));
        attached.wal =
            !journal.isEmpty() && journal.first().at(0).toText().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
        const SqlRows version = db.query(QStringLiteral("PRAGMA data_version"));
        attached.dataVersion = version.isEmpty() ? -1 : version.first().at(0).toInt();
        const SqlRows tables = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        QStringList present;
        for (const SqlRow &row : tables)
            present << row.at(0).toText();
        QStringList triggers;
        for (std::size_t i = 0; i < search_kinds::all().size(); ++i) {
            const SearchKind *kind = search_kinds::all()[i];
            const QString table = QLatin1String(kind->table);
            if (!present.contains(table)) {
                attached.olderSchema = true; // no index
                break;
            }
            attached.kinds = i + 1;
            QStringList watched{QStringLiteral("id")};
            for (const char *c : kind->textColumns)
                watched << QLatin1String(c);
            for (const auto &o : kind->order)
                if (!watched.contains(QLatin1String(o.column)))
                    watched << QLatin1String(o.column);
            // Names and numbers here are the program's own.
            const QString prefix = QStringLiteral("CREATE TEMP TRIGGER zorv_search_%1_%2_").arg(token).arg(table);
            const QString mark = QStringLiteral("zorv_search_dirty(%1, %2, ").arg(token).arg(i);
            triggers << prefix + QStringLiteral("insert AFTER INSERT ON main.") + table + QStringLiteral(" BEGIN SELECT ") +
                            mark + QStringLiteral("NEW.id); END")
                     << prefix + QStringLiteral("update AFTER UPDATE OF ") + watched.join(u',') + QStringLiteral(" ON main.") +
                            table + QStringLiteral(" BEGIN SELECT ") + mark + QStringLiteral("OLD.id), ") + mark +
                            QStringLiteral("NEW.id); END")
                     << prefix + QStringLiteral("delete AFTER DELETE ON main.") + table + QStringLiteral(" BEGIN SELECT ") +
                            mark + QStringLiteral("OLD.id); END");
        }
        if (triggers.isEmpty())
            return;
        db.execute(QStringLiteral("BEGIN DEFERRED"));
        try {
            for (const QString &trigger : std::as_const(triggers))
                db.execute(trigger);
            db.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                db.execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            throw;
        }
    };
    co_await runSqlSteps(database, std::move(steps));
    if (!attached.functions) {
        auto &r = searchRegistry();
        std::lock_guard lock(r.mutex);
        r.logs.erase(d->token);
        co_return;
    }
    if (attached.wal)
        d->opened.reset();
    d->dataVersion = attached.dataVersion;
    for (std::size_t i = 0; i < std::min(search_kinds::all().size(), attached.kinds + (attached.olderSchema ? 1 : 0)); ++i) {
        Impl::KindState k;
        k.kind = search_kinds::all()[i];
        k.number = i;
        d->kinds.push_back(std::move(k));
    }
    if (attached.olderSchema)
        co_return;
    std::shared_ptr<SearchIndex> index(new SearchIndex(d));
    auto &r = searchRegistry();
    std::lock_guard lock(r.mutex);
    r.indexes[database.get()] = index;
}

std::shared_ptr<SearchIndex> SearchIndex::of(const SqliteDatabase &database) {
    std::shared_ptr<SearchIndex> dropped; // dies after the lock is released
    auto &r = searchRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.indexes.find(&database);
    if (it == r.indexes.end())
        return nullptr;
    // A handle closed without a detach, or a new handle at a freed one's
    // address, has no triggers of this index: its entry goes.
    const std::shared_ptr<SqliteDatabase> owner = it->second->_d->database.lock();
    if (!owner || owner.get() != &database || !owner->isOpen()) {
        dropped = std::move(it->second);
        r.indexes.erase(it);
        return nullptr;
    }
    return it->second;
}

QCoro::Task<> SearchIndex::detach(std::shared_ptr<SqliteDatabase> database) {
    std::shared_ptr<SearchIndex> index = of(*database);
    if (!index)
        co_return;
    Impl &d = *index->_d;
    d.stop = true;
    {
        auto built = co_await d.buildLock.lock();
        auto worked = co_await d.workLock.lock();
        auto folded = co_await d.foldLock.lock();
    }
    try {
        if (d.state == State::ready) {
            if (d.needsSave())
                co_await d.saveNow(database);
        } else if (d.state == State::idle && d.changes->markCount() > 0) {
            // A session that wrote without searching: the file of the opening plus the rows
            // written is saved, so that the next opening loads it.
            const std::int64_t version = co_await Impl::readDataVersion(*database);
            if (version == d.dataVersion && co_await d.load()) {
                d.state = State::ready;
                co_await d.saveNow(database);
            }
        }
    } catch (...) {
        LogUtil::error(QStringLiteral("[SearchIndex] The keyword index was not saved"), std::current_exception());
    }
    {
        auto saved = co_await d.saveLock.lock(); // a save under way ends first
    }
    auto &r = searchRegistry();
    std::lock_guard lock(r.mutex);
    r.indexes.erase(database.get());
}

QCoro::Task<> SearchIndex::ensureBuilt() {
    std::shared_ptr<Impl> d = _d;
    // A prepared index may end its try of the file idle: the build starts then.
    for (int tries = 0; tries < 2 && !d->stop; ++tries) {
        if (d->state == State::idle)
            fireAndForget(d->build(d));
        auto waited = co_await d->buildLock.lock();
        if (d->state != State::idle)
            break;
    }
}

namespace {
std::pair<int, int> &searchPrepareTimes() {
    static std::pair<int, int> times{1500, 6000};
    return times;
}
} // namespace

void SearchIndex::setPrepareTimesForTests(int quietMs, int latestMs) { searchPrepareTimes() = {quietMs, latestMs}; }

void SearchIndex::prepareInBackground(std::optional<int> quietMs, std::optional<int> latestMs) {
    std::shared_ptr<Impl> d = _d;
    if (d->state != State::idle || d->prepared || d->stop || !d->context)
        return;
    d->prepared = true;
    d->prepareQuietMs = quietMs.value_or(searchPrepareTimes().first);
    d->prepareLatestMs = latestMs.value_or(searchPrepareTimes().second);
    d->preparedSince.start();
    d->searchedSince.invalidate();
    std::weak_ptr<Impl> weak = d;
    QTimer::singleShot(kIndexPrepareLoadDelayMs, d->context.get(), [weak] {
        if (std::shared_ptr<Impl> self = weak.lock())
            fireAndForget(self->prepare(self));
    });
}

QCoro::Task<> SearchIndex::Impl::prepare(std::shared_ptr<Impl> self) {
    co_await build(self, true);
    buildWhenQuiet();
}

// The put-off build starts once no keyword search came for the quiet time (or the latest time
// has come); until then this looks again when it may.
void SearchIndex::Impl::buildWhenQuiet() {
    if (stop || state != State::idle || !context || prepareTimerPending)
        return;
    qint64 wait = prepareQuietMs - preparedSince.elapsed();
    if (searchedSince.isValid())
        wait = std::max<qint64>(wait, prepareQuietMs - searchedSince.elapsed());
    wait = std::min<qint64>(wait, prepareLatestMs - preparedSince.elapsed());
    if (wait <= 0) {
        fireAndForget(build(shared_from_this()));
        return;
    }
    prepareTimerPending = true;
    std::weak_ptr<Impl> weak = weak_from_this();
    QTimer::singleShot(int(wait), context.get(), [weak] {
        if (std::shared_ptr<Impl> d = weak.lock()) {
            d->prepareTimerPending = false;
            d->buildWhenQuiet();
        }
    });
}

QCoro::Task<> SearchIndex::foldChanges() {
    co_await ensureBuilt();
    std::shared_ptr<Impl> d = _d;
    co_await d->work(d, true);
}

QCoro::Task<> SearchIndex::save() {
    auto db = _d->database.lock();
    if (db && _d->state == State::ready)
        co_await _d->saveNow(db);
}

QString SearchIndex::likeCondition(const QStringList &columns, const QString &keyword, SqlArgs &args) {
    const QString pattern = likeContains(keyword);
    QStringList tests;
    for (const QString &column : columns) {
        tests << column + QStringLiteral(" LIKE ? ESCAPE '\\'");
        args.append(pattern);
    }
    return u'(' + tests.join(QStringLiteral(" OR ")) + u')';
}

QCoro::Task<SqlRows> SearchIndex::select(std::shared_ptr<SqliteDatabase> database, const SearchKind &kind,
                                         QString keyword, QString idColumn, QStringList likeColumns,
                                         std::function<SqlStatement(const QString &, const SqlArgs &)> statement,
                                         std::optional<int> orderedLimit) {
    if (keyword.isEmpty()) {
        const SqlStatement all = statement(QString(), SqlArgs());
        co_return co_await database->query(all.sql, all.args);
    }
    KeywordQuery query;
    query.kind = &kind;
    query.keyword = std::move(keyword);
    query.idColumn = std::move(idColumn);
    query.likeColumns = std::move(likeColumns);
    query.statement = std::move(statement);
    query.orderedLimit = orderedLimit;
    co_return co_await select(std::move(database), std::move(query));
}

QCoro::Task<SqlRows> SearchIndex::select(std::shared_ptr<SqliteDatabase> database, KeywordQuery query) {
    SqlArgs likeArgs;
    const QString like = likeCondition(query.likeColumns, query.keyword, likeArgs);
    std::shared_ptr<SearchIndex> index = of(*database);
    // A keyword that LIKE reads differently from its text (a NUL, a lone surrogate) is scanned for.
    bool plain = !query.keyword.isEmpty() && !query.keyword.contains(QChar(0));
    for (qsizetype i = 0; plain && i < query.keyword.size(); ++i) {
        const QChar c = query.keyword.at(i);
        if (c.isHighSurrogate() && i + 1 < query.keyword.size() && query.keyword.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            plain = false;
    }
    Impl::KindState *kind = nullptr;
    bool startsBuild = false;
    if (index)
        index->_d->keywordSearched.start();
    if (index && plain) {
        for (Impl::KindState &k : index->_d->kinds)
            if (k.kind == query.kind)
                kind = &k;
        startsBuild = index->_d->state == State::idle;
        // A prepared index puts its build off while searches come: the scan answers them.
        if (Impl &d = *index->_d; d.prepared && d.state != State::ready) {
            d.searchedSince.start();
            startsBuild = false;
            d.buildWhenQuiet();
        }
    }
    const bool building = kind && !kind->ready && kind->first && index->_d->state == State::building;
    if (!kind || (!kind->ready && !building)) {
        const SqlStatement scan = query.statement(like, likeArgs);
        // The scan takes its place on the connection before the build this first search starts,
        // whose reads then queue behind it instead of ahead of it.
        QCoro::Task<SqlRows> scanned = database->query(scan.sql, scan.args);
        if (startsBuild) {
            std::shared_ptr<Impl> d = index->_d;
            fireAndForget(d->build(d));
        }
        co_return co_await std::move(scanned);
    }
    if (startsBuild) {
        std::shared_ptr<Impl> d = index->_d;
        fireAndForget(d->build(d));
    }
    std::shared_ptr<Impl> d = index->_d;
    d->settleSoon();
    const std::vector<std::uint32_t> grams = keywordGrams(query.keyword.toUtf8());
    // The LIKE test behind the cheap one: "CASE WHEN (zorv_search_holds(a, ?) OR ...) THEN <like> ELSE 0 END".
    SqlArgs testedArgs;
    QStringList holds;
    for (const QString &column : query.likeColumns) {
        holds << QStringLiteral("zorv_search_holds(") + column + QStringLiteral(", ?)");
        testedArgs.append(query.keyword);
    }
    testedArgs.append(likeArgs);
    const QString tested = QStringLiteral("CASE WHEN (") + holds.join(QStringLiteral(" OR ")) + QStringLiteral(") THEN ") +
                           like + QStringLiteral(" ELSE 0 END");
    if (!kind->ready)
        co_return co_await Impl::selectWhileBuilding(d, database, *kind, query, grams, tested, testedArgs, like, likeArgs);
    const bool ordered = query.orderedLimit && !kind->kind->order.empty();
    // The whole read is one job of the database's worker (one read transaction: the version
    // check, the changed rows' keys, the candidates and their statements), so that a search
    // waits for one turn of the worker, not for a turn of this thread between its statements.
    // What it needs of the index is taken when its turn comes: no statement of the connection
    // runs between that and the job, and the file's state cannot change while the transaction
    // holds it, so the lists, the changed rows and the rows read agree as they did when each
    // step was awaited here.
    struct ReadyRead {
        bool ready = false;
        std::int64_t version = -1;
        Impl::KindState lists; // the lists as they stood, the delta cut to what the keyword needs
        std::vector<std::int64_t> unread;
        SqlRows rows;
        bool moved = false; // another connection committed: the scan answered
    };
    ReadyRead read;
    std::function<void()> atTurn = [&read, kind, d, &grams] {
        read.ready = kind->ready;
        if (!read.ready)
            return;
        read.version = d->dataVersion;
        read.unread = d->changes->ids(kind->number);
        read.lists = Impl::searchedLists(*kind, grams);
    };
    std::function<void(SqlSteps &)> steps = [&read, &query, &grams, &tested, &testedArgs, &like, &likeArgs,
                                             ordered](SqlSteps &txn) {
        // The lists go with the job: a base they hold last is freed here, not on the caller's thread.
        auto letGo = qScopeGuard([&read] { read.lists = Impl::KindState(); });
        txn.execute(QStringLiteral("BEGIN DEFERRED"));
        try {
            const SqlRows versionRows = txn.query(QStringLiteral("PRAGMA data_version"));
            const std::int64_t version = versionRows.isEmpty() ? -1 : versionRows.first().at(0).toInt();
            read.moved = read.ready && version != read.version;
            const Impl::KindState &k = read.lists;
            if (!read.ready || read.moved) {
                const SqlStatement scan = query.statement(like, likeArgs);
                read.rows = txn.query(scan.sql, scan.args);
            } else if (!ordered || read.unread.size() > kIndexOrderedUnreadKeys) {
                auto filter = std::make_shared<MatchFilter>();
                filter->ids = Impl::candidates(k, grams, read.unread);
                read.rows = queryFiltered(txn, query, std::move(filter), tested, testedArgs);
            } else {
                // A page in the kind's order: the changed rows not read in yet join by their sort
                // keys, then candidates are tried in that order, in growing slices, until the page is full.
                std::vector<std::pair<SortKey, std::int64_t>> unreadKeys;
                if (!read.unread.empty()) {
                    QStringList columns{QStringLiteral("id")};
                    for (const auto &o : k.kind->order)
                        columns << QLatin1String(o.column);
                    const QString keySql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                                           QStringLiteral(" FROM ") + QLatin1String(k.kind->table) +
                                           QStringLiteral(" WHERE id IN (SELECT value FROM json_each(?))");
                    const SqlRows keyRows = txn.query(keySql, sqlArgs(jsonIdList(read.unread.data(), read.unread.size())));
                    for (const SqlRow &r : keyRows) {
                        SortKey key;
                        for (std::size_t o = 0; o < k.kind->order.size(); ++o)
                            key.push_back(sortKeyPartOf(r.at(1 + int(o))));
                        unreadKeys.emplace_back(std::move(key), r.at(0).toInt());
                    }
                }
                const std::vector<std::int64_t> candidates = Impl::orderedCandidates(k, grams, read.unread, unreadKeys);
                const auto &byIds = query.idStatement ? query.idStatement : query.statement;
                const int limit = *query.orderedLimit;
                std::size_t next = 0, slice = 32;
                while (next < candidates.size() && read.rows.size() < limit) {
                    const std::size_t count = std::min(slice, candidates.size() - next);
                    SqlArgs args = sqlArgs(jsonIdList(candidates.data() + next, count));
                    args.append(testedArgs);
                    const SqlStatement statement =
                        byIds(u'(' + query.idColumn + QStringLiteral(" IN (SELECT value FROM json_each(?)) AND ") + tested +
                                  u')',
                              args);
                    read.rows.append(txn.query(statement.sql, statement.args));
                    next += count;
                    slice *= 4;
                }
            }
            txn.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                txn.execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // The transaction ended with the failure.
            }
            throw;
        }
    };
    co_await runSqlSteps(database, atTurn, steps);
    if (read.moved && kind->ready) {
        // Another connection (another program) committed: its rows were not seen.
        LogUtil::print(QStringLiteral("[SearchIndex] Another connection wrote to ") + d->dbPath +
                       QStringLiteral("; the keyword index is built again"));
        d->forget();
        if (d->state != State::building) {
            d->state = State::idle;
            fireAndForget(d->build(d));
        }
    }
    SqlRows out = std::move(read.rows);
    if (ordered && out.size() > *query.orderedLimit)
        out.resize(*query.orderedLimit);
    co_return out;
}

} // namespace zorv
