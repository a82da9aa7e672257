#include "zorvline_local/search_index.h"

#include "search_grams.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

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
constexpr std::uint32_t kIndexFileFormat = 1;
constexpr int kIndexBuildChunkRows = 400;
constexpr std::size_t kIndexDeltaMergeRows = 20000;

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

int compareSortKeyParts(const SortKeyPart &a, const SortKeyPart &b) {
    if (a.type != b.type)
        return a.type < b.type ? -1 : 1;
    if (a.type == 1) {
        if (!a.isReal && !b.isReal)
            return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
        const long double x = a.isReal ? a.d : (long double)a.i, y = b.isReal ? b.d : (long double)b.i;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.type >= 3) {
        const int n = std::memcmp(a.bytes.constData(), b.bytes.constData(), std::size_t(std::min(a.bytes.size(), b.bytes.size())));
        if (n)
            return n < 0 ? -1 : 1;
        return a.bytes.size() < b.bytes.size() ? -1 : a.bytes.size() > b.bytes.size() ? 1 : 0;
    }
    return 0;
}

// Whether a comes before b in the kind's order.
bool sortKeyBefore(const SearchKind &kind, const SortKey &a, const SortKey &b) {
    for (std::size_t i = 0; i < kind.order.size() && i < a.size() && i < b.size(); ++i) {
        int c = compareSortKeyParts(a[i], b[i]);
        if (kind.order[i].descending)
            c = -c;
        if (c)
            return c < 0;
    }
    return false;
}

// ---------------------------------------------------------------------------
// One row as the index holds it.
struct IndexedSearchRow {
    std::int64_t id = 0;
    std::vector<std::uint32_t> grams; // sorted, distinct
    SortKey key;
};

// The distinct gram hashes of a row's columns, sorted.
std::vector<std::uint32_t> rowGramSet(const QList<QByteArray> &columns) {
    std::vector<std::uint32_t> grams, scratch;
    for (const QByteArray &text : columns) {
        forEachColumnGram(text, scratch, [&](std::uint32_t g) { grams.push_back(g); });
        if (grams.size() > (4u << 20))
            sortUnique(grams);
    }
    sortUnique(grams);
    return grams;
}

// ---------------------------------------------------------------------------
// The built part of a kind: posting lists over ordinals of ascending row ids.
struct IndexBase {
    std::uint32_t bits = 10;
    std::vector<std::int64_t> ids;
    std::vector<std::uint32_t> offsets; // (1 << bits) + 1
    std::vector<std::uint8_t> postings;
    std::vector<SortKey> keys;              // ordered kinds: per ordinal
    std::vector<std::uint32_t> ordinalOfRank;
    std::vector<std::uint32_t> rankOfOrdinal;

    std::uint32_t mask() const { return (1u << bits) - 1; }
    std::int64_t bytes() const {
        std::int64_t keyBytes = 0;
        for (const SortKey &k : keys)
            for (const SortKeyPart &p : k)
                keyBytes += 9 + p.bytes.size();
        return std::int64_t(postings.size()) + std::int64_t(offsets.size()) * 4 + std::int64_t(ids.size()) * 8 + keyBytes;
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
                  [&](std::uint32_t a, std::uint32_t b) { return sortKeyBefore(kind, keys[a], keys[b]); });
        rankOfOrdinal.assign(ids.size(), 0);
        for (std::uint32_t r = 0; r < ordinalOfRank.size(); ++r)
            rankOfOrdinal[ordinalOfRank[r]] = r;
    }
};

std::uint32_t indexBucketBitsFor(std::size_t rows) {
    std::uint32_t bits = 10;
    while (bits < 20 && (std::size_t(1) << bits) < rows * 8)
        ++bits;
    return bits;
}

// Adds rows in ascending id order, then gives the base. The (bucket, ordinal)
// pairs of a block of rows are sorted by bucket and then appended list by list,
// so that the lists are written in address order rather than at random.
class IndexBaseBuilder {
public:
    explicit IndexBaseBuilder(std::uint32_t bits)
        : _bits(bits), _lists(std::size_t(1) << bits), _last(_lists.size(), 0), _empty(_lists.size(), 1),
          _seen(_lists.size(), 0) {}
    // One row: its id, text columns and sort key.
    void add(std::int64_t id, const QList<QByteArray> &columns, SortKey key) {
        const std::uint32_t ordinal = std::uint32_t(_ids.size());
        _ids.push_back(id);
        _keys.push_back(std::move(key));
        const std::uint32_t mask = (1u << _bits) - 1, stamp = ordinal + 1;
        for (const QByteArray &text : columns) {
            forEachColumnGram(text, _scratch, [&](std::uint32_t g) {
                const std::uint32_t b = g & mask;
                if (_seen[b] != stamp) {
                    _seen[b] = stamp;
                    _pairs.push_back((std::uint64_t(b) << 32) | ordinal);
                }
            });
        }
        if (_pairs.size() >= (8u << 20))
            flush();
    }
    std::shared_ptr<IndexBase> finish(const SearchKind &kind) {
        flush();
        auto base = std::make_shared<IndexBase>();
        base->bits = _bits;
        base->ids = std::move(_ids);
        base->keys = std::move(_keys);
        base->offsets.resize(_lists.size() + 1);
        std::size_t total = 0;
        for (const auto &l : _lists)
            total += l.size();
        base->postings.reserve(total);
        for (std::size_t b = 0; b < _lists.size(); ++b) {
            base->offsets[b] = std::uint32_t(base->postings.size());
            base->postings.insert(base->postings.end(), _lists[b].begin(), _lists[b].end());
            std::vector<std::uint8_t>().swap(_lists[b]);
        }
        base->offsets[_lists.size()] = std::uint32_t(base->postings.size());
        if (kind.order.empty())
            base->keys.clear();
        base->rank(kind);
        return base;
    }

private:
    // Sorts the pairs by bucket (two stable passes of the radix, so ordinals stay
    // ascending within a bucket) and appends them to their lists.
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
        for (std::uint64_t v : _pairs) {
            const std::uint32_t b = std::uint32_t(v >> 32);
            bool empty = _empty[b];
            appendPosting(_lists[b], _last[b], empty, std::uint32_t(v));
            _empty[b] = 0;
        }
        _pairs.clear();
    }

    std::uint32_t _bits;
    std::vector<std::vector<std::uint8_t>> _lists;
    std::vector<std::uint32_t> _last;
    std::vector<std::uint8_t> _empty;
    std::vector<std::uint32_t> _seen;
    std::vector<std::uint64_t> _pairs, _sorted;
    std::vector<std::uint32_t> _scratch;
    std::vector<std::int64_t> _ids;
    std::vector<SortKey> _keys;
};

// A row changed since the base was made: its grams now, or gone.
struct IndexDeltaRow {
    bool gone = false;
    std::vector<std::uint32_t> grams;
    SortKey key;
};
using IndexDelta = std::unordered_map<std::int64_t, IndexDeltaRow>;

// The base with the delta folded in, numbered afresh.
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
    std::vector<std::pair<std::uint32_t, std::uint32_t>> added; // bucket, new ordinal
    auto merged = std::make_shared<IndexBase>();
    merged->bits = indexBucketBitsFor(rows.size()) > base.bits + 1 ? indexBucketBitsFor(rows.size()) : base.bits;
    const bool rebucket = merged->bits != base.bits;
    const std::uint32_t mask = merged->mask();
    for (std::uint32_t n = 0; n < rows.size(); ++n) {
        merged->ids.push_back(rows[n].id);
        if (rows[n].oldOrdinal >= 0) {
            newOfOld[std::size_t(rows[n].oldOrdinal)] = int(n);
            if (!kind.order.empty())
                merged->keys.push_back(base.keys[std::size_t(rows[n].oldOrdinal)]);
        } else {
            if (!kind.order.empty())
                merged->keys.push_back(rows[n].row->key);
            std::vector<std::uint32_t> buckets;
            for (std::uint32_t g : rows[n].row->grams)
                buckets.push_back(g & mask);
            sortUnique(buckets);
            for (std::uint32_t b : buckets)
                added.emplace_back(b, n);
        }
    }
    if (rebucket) // grams of the old rows are only known per bucket: callers rebuild instead
        return nullptr;
    std::sort(added.begin(), added.end());
    const std::size_t bucketCount = std::size_t(1) << merged->bits;
    merged->offsets.resize(bucketCount + 1);
    merged->postings.reserve(base.postings.size());
    std::vector<std::uint32_t> old, fresh;
    std::size_t a = 0;
    for (std::size_t b = 0; b < bucketCount; ++b) {
        merged->offsets[b] = std::uint32_t(merged->postings.size());
        old.clear();
        decodePostings(base.postings.data() + base.offsets[b], base.postings.data() + base.offsets[b + 1], old);
        fresh.clear();
        for (std::uint32_t o : old)
            if (newOfOld[o] >= 0)
                fresh.push_back(std::uint32_t(newOfOld[o]));
        const std::size_t kept = fresh.size();
        while (a < added.size() && added[a].first == b)
            fresh.push_back(added[a++].second);
        std::inplace_merge(fresh.begin(), fresh.begin() + std::ptrdiff_t(kept), fresh.end());
        std::uint32_t last = 0;
        bool empty = true;
        for (std::uint32_t o : fresh)
            appendPosting(merged->postings, last, empty, o);
    }
    merged->offsets[bucketCount] = std::uint32_t(merged->postings.size());
    merged->rank(kind);
    return merged;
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

bool holdsAllGrams(const std::vector<std::uint32_t> &rowGrams, const std::vector<std::uint32_t> &grams) {
    return std::includes(rowGrams.begin(), rowGrams.end(), grams.begin(), grams.end());
}

// ---------------------------------------------------------------------------
// Rows changed since they were last read, per kind; filled by the triggers.
struct SearchDirtyLog {
    std::mutex mutex;
    std::vector<std::unordered_set<std::int64_t>> kinds{search_kinds::all().size()};
    void mark(std::size_t kind, std::int64_t id) {
        std::lock_guard lock(mutex);
        if (kind < kinds.size())
            kinds[kind].insert(id);
    }
    bool contains(std::size_t kind, std::int64_t id) {
        std::lock_guard lock(mutex);
        return kind < kinds.size() && kinds[kind].count(id);
    }
    std::unordered_set<std::int64_t> take(std::size_t kind) {
        std::lock_guard lock(mutex);
        return std::exchange(kinds[kind], {});
    }
    std::size_t size(std::size_t kind) {
        std::lock_guard lock(mutex);
        return kinds[kind].size();
    }
};

// The rows a query may find: ids that may hold the keyword, and the rows changed since.
struct MatchFilter {
    std::vector<std::int64_t> ids; // ascending
    std::shared_ptr<SearchDirtyLog> dirty;
    std::size_t kind = 0;
};

struct SearchRegistry {
    std::mutex mutex;
    std::int64_t nextToken = 1;
    std::unordered_map<std::int64_t, std::shared_ptr<SearchDirtyLog>> logs;
    std::unordered_map<std::int64_t, std::shared_ptr<const MatchFilter>> filters;
    std::map<const SqliteDatabase *, std::shared_ptr<SearchIndex>> indexes;
};
SearchRegistry &searchRegistry() {
    static SearchRegistry *r = new SearchRegistry; // used by SQLite callbacks up to process exit
    return *r;
}

void searchDirtyFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
    std::shared_ptr<SearchDirtyLog> log;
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
    const std::int64_t id = sqlite3_value_int64(argv[1]);
    const bool may = std::binary_search(f.ids.begin(), f.ids.end(), id) || f.dirty->contains(f.kind, id);
    sqlite3_result_int(ctx, may ? 1 : 0);
}

int registerSearchFunctions(sqlite3 *db, char **, const sqlite3_api_routines *) {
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

// The file change counter of an SQLite file (bumped by every commit in the
// rollback-journal modes); nothing when the file cannot be read.
std::optional<std::uint32_t> fileChangeCounter(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = f.read(100);
    if (head.size() < 100 || !head.startsWith("SQLite format 3"))
        return std::nullopt;
    const auto *b = reinterpret_cast<const std::uint8_t *>(head.constData()) + 24;
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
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

} // namespace

// ---------------------------------------------------------------------------
struct SearchIndex::Impl {
    struct KindState {
        const SearchKind *kind = nullptr;
        std::size_t number = 0;
        std::shared_ptr<const IndexBase> base;
        IndexDelta delta;
        bool ready = false;
    };

    std::weak_ptr<SqliteDatabase> database;
    QString dbPath;
    QString file;
    std::int64_t token = 0;
    std::shared_ptr<SearchDirtyLog> dirty = std::make_shared<SearchDirtyLog>();
    std::vector<KindState> kinds;
    State state = State::idle;
    QString origin;
    std::optional<std::uint32_t> openCounter;
    // The connection's data version: it moves when another connection commits.
    std::int64_t dataVersion = -1;
    bool restart = false; // another connection wrote while the build ran
    int userVersion = 0;
    bool changedSinceSave = false;
    std::atomic<bool> stop{false};
    AsyncMutex lock;      // the kinds' bases and deltas
    AsyncMutex buildLock; // held while the build runs
    AsyncMutex saveLock;  // one save at a time
    bool mergeStarted = false;

    QString selectRows(const KindState &k, const QString &where) const {
        QStringList columns{QStringLiteral("id")};
        for (const char *c : k.kind->textColumns)
            columns << QStringLiteral("CAST(%1 AS BLOB)").arg(QLatin1String(c));
        for (const auto &o : k.kind->order)
            columns << QLatin1String(o.column);
        return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
               QLatin1String(k.kind->table) + where;
    }

    // Rows read by selectRows, made into indexed rows off the caller's thread.
    static QCoro::Task<std::vector<IndexedSearchRow>> indexRows(const SearchKind *kind, SqlRows rows) {
        auto work = [kind, rows = std::move(rows)]() {
            std::vector<IndexedSearchRow> out;
            out.reserve(std::size_t(rows.size()));
            const int texts = int(kind->textColumns.size());
            for (const SqlRow &r : rows) {
                IndexedSearchRow row;
                row.id = r.at(0).toInt();
                QList<QByteArray> columns;
                for (int c = 0; c < texts; ++c)
                    if (!r.at(1 + c).isNull())
                        columns << r.at(1 + c).toBlob();
                row.grams = rowGramSet(columns);
                for (std::size_t o = 0; o < kind->order.size(); ++o)
                    row.key.push_back(sortKeyPartOf(r.at(1 + texts + int(o))));
                out.push_back(std::move(row));
            }
            return out;
        };
        std::function<std::vector<IndexedSearchRow>()> job = std::move(work);
        co_return co_await onWorker(job);
    }

    // Reads the rows of the kind changed since they were last read into the delta.
    QCoro::Task<> refresh(KindState &k, SqlExecutor &executor) {
        std::unordered_set<std::int64_t> ids = dirty->take(k.number);
        if (ids.empty())
            co_return;
        std::vector<std::int64_t> list(ids.begin(), ids.end());
        std::sort(list.begin(), list.end());
        std::size_t start = 0;
        std::exception_ptr failure;
        try {
            for (; start < list.size(); start += 2000) {
            const std::size_t count = std::min<std::size_t>(2000, list.size() - start);
            const QString sql = selectRows(k, QStringLiteral(" WHERE id IN (SELECT value FROM json_each(?))"));
            const SqlRows rows = co_await executor.query(sql, sqlArgs(jsonIdList(list.data() + start, count)));
            std::vector<IndexedSearchRow> indexed = co_await indexRows(k.kind, rows);
            std::unordered_set<std::int64_t> found;
            for (IndexedSearchRow &row : indexed) {
                found.insert(row.id);
                IndexDeltaRow &d = k.delta[row.id];
                d.gone = false;
                d.grams = std::move(row.grams);
                d.key = std::move(row.key);
            }
            for (std::size_t i = start; i < start + count; ++i)
                if (!found.count(list[i]))
                    k.delta[list[i]] = IndexDeltaRow{true, {}, {}};
            }
        } catch (...) {
            failure = std::current_exception();
        }
        changedSinceSave = true;
        if (failure) {
            // The rows not read in stay marked, so that no later search misses them.
            for (std::size_t i = start; i < list.size(); ++i)
                dirty->mark(k.number, list[i]);
            std::rethrow_exception(failure);
        }
    }

    // Ids that may hold the keyword, ascending.
    static std::vector<std::int64_t> candidates(const KindState &k, const std::vector<std::uint32_t> &grams) {
        std::vector<std::int64_t> out;
        if (k.base) {
            for (std::uint32_t o : indexBaseCandidates(*k.base, grams)) {
                const std::int64_t id = k.base->ids[o];
                if (!k.delta.count(id))
                    out.push_back(id);
            }
        }
        for (const auto &[id, row] : k.delta)
            if (!row.gone && holdsAllGrams(row.grams, grams))
                out.push_back(id);
        std::sort(out.begin(), out.end());
        return out;
    }

    // The same in the kind's order.
    static std::vector<std::int64_t> orderedCandidates(const KindState &k, const std::vector<std::uint32_t> &grams) {
        const IndexBase &base = *k.base;
        std::vector<std::uint64_t> ranks((base.ids.size() + 63) / 64, 0);
        for (std::uint32_t o : indexBaseCandidates(base, grams)) {
            if (k.delta.count(base.ids[o]))
                continue;
            const std::uint32_t r = base.rankOfOrdinal[o];
            ranks[r / 64] |= std::uint64_t(1) << (r % 64);
        }
        std::vector<std::pair<const SortKey *, std::int64_t>> changed;
        for (const auto &[id, row] : k.delta)
            if (!row.gone && holdsAllGrams(row.grams, grams))
                changed.emplace_back(&row.key, id);
        std::sort(changed.begin(), changed.end(),
                  [&](const auto &a, const auto &b) { return sortKeyBefore(*k.kind, *a.first, *b.first); });
        std::vector<std::int64_t> out;
        std::size_t c = 0;
        for (std::size_t w = 0; w < ranks.size(); ++w) {
            std::uint64_t bits = ranks[w];
            while (bits) {
                const std::uint32_t r = std::uint32_t(w * 64 + std::size_t(__builtin_ctzll(bits)));
                bits &= bits - 1;
                const std::uint32_t o = base.ordinalOfRank[r];
                while (c < changed.size() && sortKeyBefore(*k.kind, *changed[c].first, base.keys[o]))
                    out.push_back(changed[c++].second);
                out.push_back(base.ids[o]);
            }
        }
        while (c < changed.size())
            out.push_back(changed[c++].second);
        return out;
    }

    static QCoro::Task<std::int64_t> readDataVersion(SqlExecutor &db) {
        const SqlRows rows = co_await db.query(QStringLiteral("PRAGMA data_version"));
        co_return rows.isEmpty() ? -1 : rows.first().at(0).toInt();
    }
    // After a commit of another connection: nothing the index holds can be trusted.
    void forget() {
        for (KindState &k : kinds) {
            k.ready = false;
            k.base.reset();
            k.delta.clear();
            dirty->take(k.number);
        }
        restart = true;
        changedSinceSave = false;
    }

    QCoro::Task<> build(std::shared_ptr<Impl> self);
    QCoro::Task<bool> load(std::shared_ptr<SqliteDatabase> db);
    QCoro::Task<> saveNow(std::shared_ptr<SqliteDatabase> db);
    bool writeFile(const std::vector<std::shared_ptr<const IndexBase>> &bases, std::uint32_t counter) const;
};

namespace {

// ---- the file: header, then per kind its base

template <typename T>
void putIndexRaw(QByteArray &out, const T &v) {
    out.append(reinterpret_cast<const char *>(&v), sizeof(T));
}
template <typename T>
void putIndexArray(QByteArray &out, const std::vector<T> &v) {
    putIndexRaw(out, std::uint64_t(v.size()));
    out.append(reinterpret_cast<const char *>(v.data()), qsizetype(v.size() * sizeof(T)));
}

class IndexFileReader {
public:
    explicit IndexFileReader(const QByteArray &data) : _p(data.constData()), _end(data.constData() + data.size()) {}
    template <typename T>
    bool raw(T &v) {
        if (_end - _p < qsizetype(sizeof(T)))
            return false;
        std::memcpy(&v, _p, sizeof(T));
        _p += sizeof(T);
        return true;
    }
    template <typename T>
    bool array(std::vector<T> &v) {
        std::uint64_t n = 0;
        if (!raw(n) || n > std::uint64_t(_end - _p) / sizeof(T))
            return false;
        v.resize(std::size_t(n));
        std::memcpy(v.data(), _p, std::size_t(n) * sizeof(T));
        _p += n * sizeof(T);
        return true;
    }
    bool bytes(QByteArray &b, std::uint32_t n) {
        if (std::uint64_t(_end - _p) < n)
            return false;
        b = QByteArray(_p, qsizetype(n));
        _p += n;
        return true;
    }
    bool atEnd() const { return _p == _end; }

private:
    const char *_p;
    const char *_end;
};

std::uint64_t indexChecksum(const char *p, qsizetype n) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (qsizetype i = 0; i < n; ++i) {
        h ^= std::uint8_t(p[i]);
        h *= 0x100000001b3ULL;
    }
    return h;
}

} // namespace

bool SearchIndex::Impl::writeFile(const std::vector<std::shared_ptr<const IndexBase>> &bases, std::uint32_t counter) const {
    if (file.isEmpty())
        return false;
    QByteArray out;
    putIndexRaw(out, kIndexFileMagic);
    putIndexRaw(out, kIndexFileFormat);
    putIndexRaw(out, std::uint32_t(userVersion));
    putIndexRaw(out, counter);
    putIndexRaw(out, std::uint32_t(bases.size()));
    for (std::size_t i = 0; i < bases.size(); ++i) {
        const IndexBase &b = *bases[i];
        const QByteArray name(kinds[i].kind->name);
        putIndexRaw(out, std::uint32_t(name.size()));
        out.append(name);
        putIndexRaw(out, b.bits);
        putIndexArray(out, b.ids);
        putIndexArray(out, b.offsets);
        putIndexArray(out, b.postings);
        putIndexRaw(out, std::uint64_t(b.keys.size()));
        for (const SortKey &k : b.keys) {
            for (const SortKeyPart &p : k) {
                putIndexRaw(out, std::uint8_t(p.type | (p.isReal ? 0x80 : 0)));
                if (p.type == 1 && p.isReal)
                    putIndexRaw(out, p.d);
                else if (p.type == 1)
                    putIndexRaw(out, p.i);
                else if (p.type >= 3) {
                    putIndexRaw(out, std::uint32_t(p.bytes.size()));
                    out.append(p.bytes);
                }
            }
        }
    }
    putIndexRaw(out, indexChecksum(out.constData(), out.size()));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit()) {
        LogUtil::print(QStringLiteral("[SearchIndex] Cannot write ") + file);
        return false;
    }
    return true;
}

QCoro::Task<bool> SearchIndex::Impl::load(std::shared_ptr<SqliteDatabase> db) {
    if (file.isEmpty() || !QFile::exists(file) || !openCounter)
        co_return false;
    const QString path = file;
    const std::uint32_t expectedCounter = *openCounter;
    const std::uint32_t expectedVersion = std::uint32_t(userVersion);
    std::vector<const SearchKind *> order;
    for (const KindState &k : kinds)
        order.push_back(k.kind);
    auto work = [path, expectedCounter, expectedVersion, order]() -> std::vector<std::shared_ptr<IndexBase>> {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray data = f.readAll();
        if (data.size() < 28)
            return {};
        std::uint64_t sum = 0;
        std::memcpy(&sum, data.constData() + data.size() - 8, 8);
        if (indexChecksum(data.constData(), data.size() - 8) != sum)
            return {};
        const QByteArray body = data.left(data.size() - 8);
        IndexFileReader r(body);
        std::uint32_t magic = 0, format = 0, version = 0, counter = 0, count = 0;
        if (!r.raw(magic) || !r.raw(format) || !r.raw(version) || !r.raw(counter) || !r.raw(count) ||
            magic != kIndexFileMagic || format != kIndexFileFormat || version != expectedVersion || counter != expectedCounter ||
            count != order.size())
            return {};
        std::vector<std::shared_ptr<IndexBase>> bases;
        for (const SearchKind *kind : order) {
            auto b = std::make_shared<IndexBase>();
            std::uint32_t nameSize = 0;
            QByteArray name;
            if (!r.raw(nameSize) || !r.bytes(name, nameSize) || name != kind->name || !r.raw(b->bits) ||
                b->bits < 1 || b->bits > 24 || !r.array(b->ids) || !r.array(b->offsets) || !r.array(b->postings) ||
                b->offsets.size() != (std::size_t(1) << b->bits) + 1 || b->offsets.back() != b->postings.size())
                return {};
            for (std::size_t i = 0; i + 1 < b->offsets.size(); ++i)
                if (b->offsets[i] > b->offsets[i + 1])
                    return {};
            std::uint64_t keyCount = 0;
            if (!r.raw(keyCount) || (keyCount != 0 && keyCount != b->ids.size()) ||
                (keyCount == 0) != (kind->order.empty() || b->ids.empty()))
                return {};
            b->keys.resize(std::size_t(keyCount));
            for (SortKey &k : b->keys) {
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
            b->rank(*kind);
            bases.push_back(std::move(b));
        }
        if (!r.atEnd())
            return {};
        return bases;
    };
    std::function<std::vector<std::shared_ptr<IndexBase>>()> job = work;
    std::vector<std::shared_ptr<IndexBase>> bases = co_await onWorker(job);
    if (bases.size() != kinds.size())
        co_return false;
    auto guard = co_await lock.lock();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        kinds[i].base = bases[i];
        kinds[i].ready = true;
    }
    Q_UNUSED(db);
    co_return true;
}

QCoro::Task<> SearchIndex::Impl::saveNow(std::shared_ptr<SqliteDatabase> db) {
    if (file.isEmpty())
        co_return;
    auto saving = co_await saveLock.lock();
    auto guard = co_await lock.lock();
    for (const KindState &k : kinds)
        if (!k.base)
            co_return;
    // Under one transaction every change is read in and the counter taken, so
    // that the file holds the database as it was at that counter.
    std::optional<std::uint32_t> counter;
    std::vector<std::shared_ptr<const IndexBase>> bases;
    std::vector<IndexDelta> deltas;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
        const std::int64_t version = co_await readDataVersion(txn);
        if (version != dataVersion)
            co_return; // another connection wrote: the next search rebuilds, nothing is saved
        for (KindState &k : kinds)
            co_await refresh(k, txn);
        counter = fileChangeCounter(dbPath);
        for (const KindState &k : kinds) {
            bases.push_back(k.base);
            deltas.push_back(k.delta);
        }
    };
    co_await db->transaction(body);
    if (!counter)
        co_return;
    guard.unlock();
    std::vector<const SearchKind *> order;
    for (const KindState &k : kinds)
        order.push_back(k.kind);
    auto work = [order, bases, deltas]() {
        std::vector<std::shared_ptr<const IndexBase>> merged;
        for (std::size_t i = 0; i < bases.size(); ++i) {
            if (deltas[i].empty()) {
                merged.push_back(bases[i]);
                continue;
            }
            std::shared_ptr<const IndexBase> m = mergeIndexBase(*order[i], *bases[i], deltas[i]);
            if (!m)
                return std::vector<std::shared_ptr<const IndexBase>>{};
            merged.push_back(std::move(m));
        }
        return merged;
    };
    std::function<std::vector<std::shared_ptr<const IndexBase>>()> job = work;
    std::vector<std::shared_ptr<const IndexBase>> merged = co_await onWorker(job);
    auto relocked = co_await lock.lock();
    if (merged.size() != kinds.size()) {
        QFile::remove(file); // the grown kinds are rebuilt at the next opening
        co_return;
    }
    // Changes read after the snapshot stay in the delta.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i].base != bases[i])
            continue;
        for (const auto &[id, row] : deltas[i]) {
            const auto it = kinds[i].delta.find(id);
            if (it != kinds[i].delta.end() && it->second.gone == row.gone && it->second.grams == row.grams)
                kinds[i].delta.erase(it);
            else if (it == kinds[i].delta.end())
                dirty->mark(kinds[i].number, id);
        }
        kinds[i].base = merged[i];
    }
    bool pending = false;
    for (const KindState &k : kinds)
        pending = pending || !k.delta.empty();
    relocked.unlock();
    auto write = [this, merged, c = *counter]() { return writeFile(merged, c); };
    std::function<bool()> writeJob = write;
    const bool written = co_await onWorker(writeJob);
    if (written && !pending)
        changedSinceSave = false;
}

QCoro::Task<> SearchIndex::Impl::build(std::shared_ptr<Impl> self) {
    auto running = co_await buildLock.lock();
    auto db = database.lock();
    if (!db)
        co_return;
    state = State::building;
    QElapsedTimer timer;
    timer.start();
    try {
        const std::int64_t version = co_await readDataVersion(*db);
        const bool unseen = version != dataVersion; // written by another connection since the opening
        dataVersion = version;
        bool loaded = false;
        if (!unseen)
            loaded = co_await load(db);
        if (loaded) {
            origin = QStringLiteral("loaded");
            state = State::ready;
            LogUtil::print(QStringLiteral("[SearchIndex] Loaded the keyword index of ") + dbPath + QStringLiteral(" in ") +
                           QString::number(timer.elapsed()) + QStringLiteral(" ms"));
            co_return;
        }
        if (QFile::exists(file))
            LogUtil::print(QStringLiteral("[SearchIndex] The keyword index file is stale and is rebuilt: ") + file);
        restart = false;
        for (std::size_t kindNumber = 0; kindNumber < kinds.size(); ++kindNumber) {
            KindState &k = kinds[kindNumber];
            if (stop)
                break;
            if (restart) { // everything again, from the rows as they are now
                restart = false;
                LogUtil::print(QStringLiteral("[SearchIndex] Another connection wrote to the space; indexing again"));
                dataVersion = co_await readDataVersion(*db);
                kindNumber = std::size_t(-1);
                continue;
            }
            const QString table = QLatin1String(k.kind->table);
            const SqlRows countRows = co_await db->query(QStringLiteral("SELECT COUNT(*) FROM ") + table);
            const std::int64_t total = countRows.isEmpty() ? 0 : countRows.first().at(0).toInt();
            // Changes from here on are read again once the rows are in.
            IndexBaseBuilder builder(indexBucketBitsFor(std::size_t(total)));
            const std::int64_t step = std::max<std::int64_t>(total / 10, kIndexBuildChunkRows);
            std::int64_t after = std::numeric_limits<std::int64_t>::min(), done = 0, nextReport = step;
            for (;;) {
                if (stop)
                    break;
                const QString sql = selectRows(k, QStringLiteral(" WHERE id > ? ORDER BY id LIMIT ?"));
                const SqlRows rows = co_await db->query(sql, sqlArgs(static_cast<long long>(after), kIndexBuildChunkRows));
                if (rows.isEmpty())
                    break;
                after = rows.last().at(0).toInt();
                const SearchKind *kind = k.kind;
                auto add = [&builder, kind, &rows]() {
                    const int texts = int(kind->textColumns.size());
                    for (const SqlRow &r : rows) {
                        QList<QByteArray> columns;
                        for (int c = 0; c < texts; ++c)
                            if (!r.at(1 + c).isNull())
                                columns << r.at(1 + c).toBlob();
                        SortKey key;
                        for (std::size_t o = 0; o < kind->order.size(); ++o)
                            key.push_back(sortKeyPartOf(r.at(1 + texts + int(o))));
                        builder.add(r.at(0).toInt(), columns, std::move(key));
                    }
                    return true;
                };
                std::function<bool()> addJob = add;
                co_await onWorker(addJob);
                done += rows.size();
                if (done >= nextReport) {
                    LogUtil::print(QStringLiteral("[SearchIndex] Indexing %1: %2 / %3 rows")
                                       .arg(QLatin1String(k.kind->name))
                                       .arg(done)
                                       .arg(total));
                    nextReport += step;
                }
            }
            if (stop)
                break;
            const SearchKind *kind = k.kind;
            auto finish = [&builder, kind]() { return builder.finish(*kind); };
            std::function<std::shared_ptr<IndexBase>()> finishJob = finish;
            std::shared_ptr<IndexBase> base = co_await onWorker(finishJob);
            auto guard = co_await lock.lock();
            if (restart) {
                kindNumber = std::size_t(-1);
                restart = false;
                LogUtil::print(QStringLiteral("[SearchIndex] Another connection wrote to the space; indexing again"));
                dataVersion = co_await readDataVersion(*db);
                continue;
            }
            k.base = base;
            k.delta.clear();
            k.ready = true;
            changedSinceSave = true;
            LogUtil::print(QStringLiteral("[SearchIndex] Indexed %1: %2 rows, %3 KB")
                               .arg(QLatin1String(k.kind->name))
                               .arg(done)
                               .arg(base->bytes() / 1024));
        }
        if (stop) {
            state = State::idle;
            co_return;
        }
        origin = QStringLiteral("built");
        state = State::ready;
        LogUtil::print(QStringLiteral("[SearchIndex] Built the keyword index of ") + dbPath + QStringLiteral(" in ") +
                       QString::number(timer.elapsed()) + QStringLiteral(" ms"));
        running.unlock();
        co_await saveNow(db);
    } catch (...) {
        state = State::failed;
        LogUtil::error(QStringLiteral("[SearchIndex] The keyword index could not be built; searches scan"),
                       std::current_exception());
    }
    Q_UNUSED(self);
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
        if (k.base && kindName == QLatin1String(k.kind->name))
            return k.base->bytes();
    return 0;
}

void SearchIndex::prepareConnections() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerSearchFunctions)); });
}

QCoro::Task<> SearchIndex::attach(std::shared_ptr<SqliteDatabase> database) {
    if (of(*database))
        co_return;
    // A connection opened before the functions were known gets no index.
    try {
        co_await database->query(QStringLiteral("SELECT zorv_search_in(0, 0)"));
    } catch (const SqliteError &) {
        co_return;
    }
    auto d = std::make_shared<Impl>();
    d->database = database;
    d->dbPath = database->path();
    const QFileInfo info(d->dbPath);
    if (info.exists())
        d->file = info.absoluteDir().filePath(QStringLiteral(".cache/search-index.bin"));
    d->openCounter = fileChangeCounter(d->dbPath);
    d->dataVersion = co_await Impl::readDataVersion(*database);
    d->userVersion = co_await database->userVersion();
    {
        auto &r = searchRegistry();
        std::lock_guard lock(r.mutex);
        d->token = r.nextToken++;
        r.logs.emplace(d->token, d->dirty);
    }
    const SqlRows tables = co_await database->query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    QStringList present;
    for (const SqlRow &row : tables)
        present << row.at(0).toText();
    for (std::size_t i = 0; i < search_kinds::all().size(); ++i) {
        const SearchKind *kind = search_kinds::all()[i];
        Impl::KindState k;
        k.kind = kind;
        k.number = i;
        d->kinds.push_back(std::move(k));
        const QString table = QLatin1String(kind->table);
        if (!present.contains(table))
            co_return; // an older schema: no index
        QStringList watched{QStringLiteral("id")};
        for (const char *c : kind->textColumns)
            watched << QLatin1String(c);
        for (const auto &o : kind->order)
            if (!watched.contains(QLatin1String(o.column)))
                watched << QLatin1String(o.column);
        // Names and numbers here are the program's own.
        const QString prefix = QStringLiteral("CREATE TEMP TRIGGER zorv_search_%1_%2_").arg(d->token).arg(table);
        const QString mark = QStringLiteral("zorv_search_dirty(%1, %2, ").arg(d->token).arg(i);
        co_await database->execute(prefix + QStringLiteral("insert AFTER INSERT ON main.") + table +
                                   QStringLiteral(" BEGIN SELECT ") + mark + QStringLiteral("NEW.id); END"));
        co_await database->execute(prefix + QStringLiteral("update AFTER UPDATE OF ") + watched.join(u',') +
                                   QStringLiteral(" ON main.") + table + QStringLiteral(" BEGIN SELECT ") + mark +
                                   QStringLiteral("OLD.id), ") + mark + QStringLiteral("NEW.id); END"));
        co_await database->execute(prefix + QStringLiteral("delete AFTER DELETE ON main.") + table +
                                   QStringLiteral(" BEGIN SELECT ") + mark + QStringLiteral("OLD.id); END"));
    }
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
    index->_d->stop = true;
    {
        auto waited = co_await index->_d->buildLock.lock();
    }
    if (index->_d->state == State::ready && index->_d->changedSinceSave) {
        co_await index->_d->saveNow(database);
    } else {
        auto saved = co_await index->_d->saveLock.lock(); // a save under way ends first
    }
    auto &r = searchRegistry();
    std::lock_guard lock(r.mutex);
    r.indexes.erase(database.get());
}

QCoro::Task<> SearchIndex::ensureBuilt() {
    if (_d->state == State::idle) {
        std::shared_ptr<Impl> d = _d;
        fireAndForget(d->build(d));
    }
    auto waited = co_await _d->buildLock.lock();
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
    if (index && plain) {
        for (Impl::KindState &k : index->_d->kinds)
            if (k.kind == query.kind)
                kind = &k;
        if (index->_d->state == State::idle) {
            std::shared_ptr<Impl> d = index->_d;
            fireAndForget(d->build(d));
        }
    }
    if (!kind || !kind->ready) {
        const SqlStatement scan = query.statement(like, likeArgs);
        co_return co_await database->query(scan.sql, scan.args);
    }
    std::shared_ptr<Impl> d = index->_d;
    const std::vector<std::uint32_t> grams = keywordGrams(query.keyword.toUtf8());
    auto guard = co_await d->lock.lock();
    const std::int64_t version = co_await Impl::readDataVersion(*database);
    if (version != d->dataVersion || !kind->ready) {
        // Another connection (another program) committed: its rows were not seen.
        if (kind->ready) {
            LogUtil::print(QStringLiteral("[SearchIndex] Another connection wrote to ") + d->dbPath +
                           QStringLiteral("; the keyword index is built again"));
            d->forget();
            if (d->state != State::building) {
                d->state = State::idle;
                d->restart = false;
                fireAndForget(d->build(d));
            }
        }
        guard.unlock();
        const SqlStatement scan = query.statement(like, likeArgs);
        co_return co_await database->query(scan.sql, scan.args);
    }

    if (kind->delta.size() > kIndexDeltaMergeRows && !d->mergeStarted) {
        // Many changed rows: fold them into the lists and the file in the background.
        d->mergeStarted = true;
        auto merge = [d, database]() -> QCoro::Task<> {
            co_await d->saveNow(database);
            d->mergeStarted = false;
        };
        fireAndForget(merge);
    }
    if (!query.orderedLimit || kind->kind->order.empty()) {
        co_await d->refresh(*kind, *database);
        auto filter = std::make_shared<MatchFilter>();
        filter->ids = Impl::candidates(*kind, grams);
        filter->dirty = d->dirty;
        filter->kind = kind->number;
        MatchFilterTicket ticket(filter);
        guard.unlock();
        SqlArgs args = sqlArgs(static_cast<long long>(ticket.token));
        args.append(likeArgs);
        const SqlStatement statement = query.statement(QStringLiteral("CASE WHEN zorv_search_in(?, ") + query.idColumn +
                                                           QStringLiteral(") THEN ") + like + QStringLiteral(" ELSE 0 END"),
                                                       args);
        co_return co_await database->query(statement.sql, statement.args);
    }

    // A page in the kind's order: candidates are tried in that order, in growing
    // slices, until the page is full. The transaction keeps writes out, so the
    // order read in is the order of the rows.
    const int limit = *query.orderedLimit;
    SqlRows out;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
        co_await d->refresh(*kind, txn);
        const std::vector<std::int64_t> ordered = Impl::orderedCandidates(*kind, grams);
        std::size_t next = 0, slice = 32;
        while (next < ordered.size() && out.size() < limit) {
            const std::size_t count = std::min(slice, ordered.size() - next);
            SqlArgs args = sqlArgs(jsonIdList(ordered.data() + next, count));
            args.append(likeArgs);
            const SqlStatement statement =
                query.statement(u'(' + query.idColumn + QStringLiteral(" IN (SELECT value FROM json_each(?)) AND ") +
                                    like + u')',
                                args);
            const SqlRows rows = co_await txn.query(statement.sql, statement.args);
            out.append(rows);
            next += count;
            slice *= 4;
        }
    };
    co_await database->transaction(body);
    if (out.size() > limit)
        out.resize(limit);
    co_return out;
}

} // namespace zorv
