// Keyword search over 100,000 notes of 2 to 5 KB, through the keyword index
// and by the scan, for keywords of 1, 2, 3 and 6 characters, rare and common
// (p50 and p95 per case); the first build, the index size against the text
// size, the cost the index adds to a note write, and SQLite FTS5 with the
// trigram tokenizer (detail=none, and detail=full on a tenth) for comparison.
// An empty space with a built index that receives 30,000 notes (an import or a
// first sync): the first search after them, searches while the index catches
// up and after it, the time to catch up, memory growth, and a fresh build of
// the same data.
//
// Searches while the first build runs (the scan), the resident memory of the
// index of 100,000 short notes after its build and its load and its peak while
// it builds, and a space of 100,000 indexed notes receiving a bulk import of
// 30,000 more (searches of common, rare and absent words and phrases).
//
// ZORV_BENCH_DIR keeps the spaces between runs.
#include "testsupport/run_task.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iterator>
#include <malloc.h>
#include <random>
#include <sqlite3.h>

using namespace zorv;
using zorv::test::run;

namespace {

constexpr int kNotes = 100000;

// Rare keywords are put into one note in a thousand.
const char *const kRare[] = {"鑫", "罕见", "稀有物", "needle"};
const char *const kCommon[] = {"的", "计划", "the", "会议记录"};

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Words of Chinese and English text with a few digits and marks, in a Zipf-like mix.
class TextMaker {
public:
    explicit TextMaker(std::uint32_t seed) : _rng(seed) {
        std::mt19937 pick(1);
        for (int i = 0; i < 3000; ++i) {
            QString w;
            const int len = 1 + int(pick() % 3);
            for (int j = 0; j < len; ++j)
                w += QChar(char16_t(0x4E00 + pick() % 2500));
            _words << w;
        }
        for (const char *w : {"的", "是", "了", "计划", "会议", "会议记录", "项目", "数据", "今天", "我们"})
            _words.prepend(QString::fromUtf8(w));
        for (const char *w : {"the", "and", "note", "plan", "meeting", "review", "draft", "Project", "Idea", "TODO",
                              "summary", "with", "for", "daily", "design", "2024", "v2", "OK", "API", "ready"})
            _words.insert(int(pick() % 40), QString::fromUtf8(w));
    }
    QString text(int bytes) {
        QString out;
        int size = 0;
        while (size < bytes) {
            // Zipf-like: small ranks far more often.
            const double u = std::uniform_real_distribution<double>(0, 1)(_rng);
            const int rank = std::min(int(_words.size()) - 1, int(std::pow(double(_words.size()), u * u)) - 1);
            const QString &w = _words[std::max(0, rank)];
            out += w;
            const int r = int(_rng() % 10);
            out += r < 6 ? QStringLiteral(" ") : r < 8 ? QStringLiteral("，") : r < 9 ? QStringLiteral("。") : QStringLiteral(", ");
            size += int(w.toUtf8().size()) + 2;
        }
        return out;
    }
    std::mt19937 &rng() { return _rng; }

private:
    std::mt19937 _rng;
    QStringList _words;
};

// 100,000 notes of `minBytes` to `minBytes + spreadBytes` of text in the folder `name`.
struct SearchSpace {
    QTemporaryDir dir;
    QString path;
    std::int64_t textBytes = 0;
    SearchSpace(const char *name, int minBytes, int spreadBytes) {
        const QString keep = qEnvironmentVariable("ZORV_BENCH_DIR");
        const QString file = QLatin1String(name) + QStringLiteral("/zorvline_local.db");
        path = keep.isEmpty() ? dir.filePath(file) : keep + u'/' + file;
        auto db = run(LocalDatabase::getInstance(path));
        // Notes that an older version of this file wrote into the kept space go.
        run(db->execute(QStringLiteral("DELETE FROM zorv_note WHERE uuid LIKE '20000000-%'")));
        const SqlRows count = run(db->query(QStringLiteral("SELECT COUNT(*) FROM zorv_note")));
        if (count.first().at(0).toInt() != kNotes) {
            TextMaker maker(42);
            const qint64 base = 1700000000000LL;
            for (int start = 0; start < kNotes; start += 2000) {
                QList<SqlStatement> batch;
                for (int i = start; i < start + 2000; ++i) {
                    QString text = maker.text(minBytes + int(maker.rng()() % std::uint32_t(spreadBytes)));
                    if (i % 1000 == 7)
                        for (const char *r : kRare)
                            text.insert(int(maker.rng()() % text.size()), QString::fromUtf8(r) + u' ');
                    batch.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, noteType, noteContent, "
                                                 "textContent, deleted, createTime, updateTime) VALUES (?, 0, ?, 'note', ?, "
                                                 "?, 0, ?, ?)"),
                                  sqlArgs(QStringLiteral("10000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                                          maker.text(30), text, text,
                                          static_cast<long long>(base + (maker.rng()() % 100000000) * 1000LL),
                                          static_cast<long long>(base + i * 1000LL))});
                }
                run(db->batch(batch));
            }
        }
        textBytes = run(db->query(QStringLiteral("SELECT SUM(LENGTH(CAST(title AS BLOB)) + "
                                                 "LENGTH(CAST(textContent AS BLOB))) FROM zorv_note")))
                        .first()
                        .at(0)
                        .toInt();
    }
    // Notes of 2 to 5 KB.
    static SearchSpace &get() {
        static SearchSpace space("search", 2048, 3072);
        return space;
    }
    // Notes of 300 bytes to 1.5 KB.
    static SearchSpace &shortNotes() {
        static SearchSpace space("short", 300, 1200);
        return space;
    }
};

QString searchIndexFileOf(const QString &databasePath) {
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral(".cache/search-index.bin"));
}

void reportPercentiles(benchmark::State &state, std::vector<double> &ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * 0.95))];
}

// The search a keystroke runs: the first page of the note list for the keyword.
void searchNotes(benchmark::State &state, const QString &keyword, bool indexed) {
    auto &space = SearchSpace::get();
    auto db = run(LocalDatabase::getInstance(space.path));
    if (indexed) {
        if (!SearchIndex::of(*db))
            run(SearchIndex::attach(db));
        run(SearchIndex::of(*db)->ensureBuilt());
        run(SearchIndex::of(*db)->save());
    } else {
        run(SearchIndex::detach(db));
    }
    auto &notes = LocalZorvNoteService::getInstance(space.path);
    std::vector<double> ms;
    int found = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const auto page = run(notes.queryNoteList(keyword, {}, {}, std::nullopt));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        found = int(page.size());
    }
    state.counters["rows"] = found;
    reportPercentiles(state, ms);
}

} // namespace

// The first build over the 100,000 notes, from no index file.
static void BM_FirstBuildOf100kNotes(benchmark::State &state) {
    auto &space = SearchSpace::get();
    for (auto _ : state) {
        run(LocalDatabase::close());
        QFile::remove(searchIndexFileOf(space.path));
        auto db = run(LocalDatabase::getInstance(space.path));
        const double cpu0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        run(SearchIndex::of(*db)->ensureBuilt());
        state.counters["wall_s"] = double(t.elapsed()) / 1000;
        state.counters["cpu_s"] = cpuSeconds() - cpu0;
        run(SearchIndex::of(*db)->save()); // the file is written after the build, in the background
    }
    auto db = run(LocalDatabase::getInstance(space.path));
    auto index = SearchIndex::of(*db);
    run(index->save());
    state.counters["text_MB"] = double(space.textBytes) / 1e6;
    state.counters["index_file_MB"] = double(QFileInfo(index->filePath()).size()) / 1e6;
    state.counters["index_to_text"] = double(QFileInfo(index->filePath()).size()) / double(space.textBytes);
}
BENCHMARK(BM_FirstBuildOf100kNotes)->Iterations(1)->Unit(benchmark::kSecond);

// Opening again: the index comes from its file.
static void BM_LoadOf100kNotesIndex(benchmark::State &state) {
    auto &space = SearchSpace::get();
    for (auto _ : state) {
        run(LocalDatabase::close());
        auto db = run(LocalDatabase::getInstance(space.path));
        QElapsedTimer t;
        t.start();
        run(SearchIndex::of(*db)->ensureBuilt());
        state.counters["wall_s"] = double(t.elapsed()) / 1000;
        state.counters["loaded"] = SearchIndex::of(*db)->origin() == QStringLiteral("loaded") ? 1 : 0;
    }
}
BENCHMARK(BM_LoadOf100kNotesIndex)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_IndexedSearch(benchmark::State &state) {
    const bool rare = state.range(1);
    searchNotes(state, QString::fromUtf8((rare ? kRare : kCommon)[state.range(0)]), true);
}
static void BM_ScanSearch(benchmark::State &state) {
    const bool rare = state.range(1);
    searchNotes(state, QString::fromUtf8((rare ? kRare : kCommon)[state.range(0)]), false);
}
// Arguments: keyword (1, 2, 3, 6 characters), rare (1) or common (0).
BENCHMARK(BM_IndexedSearch)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->ArgNames({"len_1_2_3_6", "rare"})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSearch)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->ArgNames({"len_1_2_3_6", "rare"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A note written with the index seeing the change, against one without an
// index, on a space of 2,000 notes in memory-backed storage (so that the disk's
// flushes do not hide the difference).
static void noteWrite(benchmark::State &state, bool indexed) {
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zorv-bench-XXXXXX")
                                                               : QDir::tempPath() + QStringLiteral("/zorv-bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("zorvline_local.db"));
    auto db = run(LocalDatabase::getInstance(path));
    TextMaker maker(indexed ? 5 : 6);
    QList<SqlStatement> batch;
    for (int i = 0; i < 2000; ++i) {
        const QString text = maker.text(3500);
        batch.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, textContent, deleted, createTime) "
                                     "VALUES (?, 0, ?, ?, 0, ?)"),
                      sqlArgs(QStringLiteral("30000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                              maker.text(20), text, static_cast<long long>(i))});
    }
    run(db->batch(batch));
    if (indexed) {
        run(SearchIndex::of(*db)->ensureBuilt());
        run(SearchIndex::of(*db)->save());
    } else {
        run(SearchIndex::detach(db));
    }
    auto &notes = LocalZorvNoteService::getInstance(path);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZorvNote n;
        n.uuid = QStringLiteral("20000000-0000-4000-8000-%1").arg(i++, 12, 10, QLatin1Char('0'));
        n.title = maker.text(20);
        n.textContent = maker.text(3500);
        n.noteContent = n.textContent;
        state.ResumeTiming();
        benchmark::DoNotOptimize(run(notes.createNote(n)));
    }
    if (indexed) {
        // What the next search pays to read the written notes in, per note.
        QElapsedTimer t;
        t.start();
        run(notes.queryNoteList(QStringLiteral("needle"), {}, {}, std::nullopt));
        state.counters["catch_up_ms_per_note"] = double(t.nsecsElapsed()) / 1e6 / double(state.iterations());
    }
    run(LocalDatabase::close());
}
static void BM_NoteWriteWithIndex(benchmark::State &state) { noteWrite(state, true); }
static void BM_NoteWriteWithoutIndex(benchmark::State &state) { noteWrite(state, false); }
BENCHMARK(BM_NoteWriteWithoutIndex)->Iterations(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteWriteWithIndex)->Iterations(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteWriteWithoutIndex)->Iterations(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteWriteWithIndex)->Iterations(500)->Unit(benchmark::kMillisecond);

// The MATCH text of a keyword: the phrase with full detail; without positions
// (detail=none) every trigram of it, the LIKE test then verifying.
static QString ftsMatch(const QString &keyword, bool full) {
    auto quoted = [](QString t) { return u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    if (full)
        return quoted(keyword);
    const QList<uint> points = keyword.toUcs4();
    QStringList grams;
    for (int i = 0; i + 3 <= points.size(); ++i)
        grams << quoted(QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + i), 3));
    return grams.join(QStringLiteral(" AND "));
}

// SQLite FTS5 with the trigram tokenizer over the same text, in a file of its own.
static void ftsCandidates(benchmark::State &state, const char *detail, int notes) {
    auto &space = SearchSpace::get();
    QTemporaryDir dir;
    auto fts = run(SqliteDatabase::open(dir.filePath("fts.db")));
    run(fts->execute(QStringLiteral("ATTACH DATABASE ? AS space"), sqlArgs(space.path)));
    QElapsedTimer build;
    build.start();
    run(fts->execute(QStringLiteral("CREATE VIRTUAL TABLE fts USING fts5(title, textContent, content='', "
                                    "tokenize='trigram', detail=") +
                     QLatin1String(detail) + u')'));
    run(fts->execute(QStringLiteral("INSERT INTO fts (rowid, title, textContent) SELECT id, title, textContent FROM "
                                    "space.zorv_note WHERE id <= ?"),
                     sqlArgs(notes)));
    state.counters["build_s"] = double(build.elapsed()) / 1000;
    const SqlRows textRows = run(fts->query(QStringLiteral("SELECT SUM(LENGTH(CAST(title AS BLOB)) + "
                                                           "LENGTH(CAST(textContent AS BLOB))) FROM space.zorv_note "
                                                           "WHERE id <= ?"),
                                            sqlArgs(notes)));
    const std::int64_t ftsBytes = QFileInfo(dir.filePath("fts.db")).size(); // the file holds the index alone
    state.counters["fts_MB"] = double(ftsBytes) / 1e6;
    state.counters["fts_to_text"] = double(ftsBytes) / double(textRows.first().at(0).toInt());
    // 3- and 6-character keywords only: trigrams cannot serve shorter ones.
    std::vector<double> ms;
    for (auto _ : state) {
        for (const char *k : {kRare[2], kRare[3], kCommon[2], kCommon[3]}) {
            QElapsedTimer t;
            t.start();
            // Candidates by trigrams, then the page verified by LIKE on the space's rows.
            const SqlRows page = run(fts->query(
                QStringLiteral("SELECT n.id FROM space.zorv_note n WHERE n.id IN (SELECT rowid FROM fts WHERE fts MATCH ?) "
                               "AND n.deleted = 0 AND (n.title LIKE ? ESCAPE '\\' OR n.textContent LIKE ? ESCAPE '\\') "
                               "ORDER BY n.createTime DESC, n.id DESC LIMIT 20"),
                sqlArgs(ftsMatch(QString::fromUtf8(k), QLatin1String(detail) == u"full"), likeContains(QString::fromUtf8(k)),
                        likeContains(QString::fromUtf8(k)))));
            benchmark::DoNotOptimize(page);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    reportPercentiles(state, ms);
    run(fts->close());
}
static void BM_Fts5TrigramDetailNone(benchmark::State &state) { ftsCandidates(state, "none", kNotes); }
static void BM_Fts5TrigramDetailFullOnATenth(benchmark::State &state) { ftsCandidates(state, "full", kNotes / 10); }
BENCHMARK(BM_Fts5TrigramDetailNone)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fts5TrigramDetailFullOnATenth)->Iterations(3)->Unit(benchmark::kMillisecond);

// The resident size now and its peak since the last reset, in MiB.
static double residentMiB(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}
static void resetResidentPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Note-list searches of rare and common keywords; their times in ms.
static void noteSearches(const QString &path, int count, std::vector<double> &ms) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    for (int i = 0; i < count; ++i) {
        const char *k = (i % 2 ? kRare : kCommon)[i % 4];
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(run(notes.queryNoteList(QString::fromUtf8(k), {}, {}, std::nullopt)));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
}
static double percentile(std::vector<double> ms, double p) {
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * p))];
}

static void BM_EmptyIndexedSpaceReceives30kNotes(benchmark::State &state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bulk/zorvline_local.db"));
        auto db = run(LocalDatabase::getInstance(path));
        run(SearchIndex::of(*db)->ensureBuilt());
        auto index = SearchIndex::of(*db);
        resetResidentPeak();
        const double rss0 = residentMiB("VmRSS:");
        // 30,000 notes of 2 to 5 KB, 500 to a transaction, as a merge writes them.
        TextMaker maker(77);
        QElapsedTimer writing;
        writing.start();
        for (int start = 0; start < 30000; start += 500) {
            QList<SqlStatement> batch;
            for (int i = start; i < start + 500; ++i) {
                QString text = maker.text(2048 + int(maker.rng()() % 3072));
                if (i % 1000 == 7)
                    for (const char *r : kRare)
                        text.insert(int(maker.rng()() % text.size()), QString::fromUtf8(r) + u' ');
                batch.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, noteType, noteContent, "
                                             "textContent, deleted, createTime, updateTime) VALUES (?, 0, ?, 'note', ?, ?, "
                                             "0, ?, ?)"),
                              sqlArgs(QStringLiteral("40000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                                      maker.text(30), text, text, static_cast<long long>(1700000000000LL + i * 1000LL),
                                      static_cast<long long>(1700000000000LL + i * 1000LL))});
            }
            run(db->batch(batch));
        }
        state.counters["write_s"] = double(writing.elapsed()) / 1000;
        state.counters["pending_after_write"] = double(index->pendingRows(QStringLiteral("note")));
        QElapsedTimer since;
        since.start();
        std::vector<double> first;
        noteSearches(path, 1, first);
        state.counters["first_search_ms"] = first.front();
        // Searches while the index catches up, until it has.
        std::vector<double> during;
        while (index->pendingRows(QStringLiteral("note")) > 0 && since.elapsed() < 600000)
            noteSearches(path, 2, during);
        state.counters["caught_up_s"] = double(since.elapsed()) / 1000;
        state.counters["during_searches"] = double(during.size());
        state.counters["during_p50_ms"] = percentile(during, 0.5);
        state.counters["during_p95_ms"] = percentile(during, 0.95);
        std::vector<double> after;
        noteSearches(path, 40, after);
        state.counters["after_p50_ms"] = percentile(after, 0.5);
        state.counters["after_p95_ms"] = percentile(after, 0.95);
        state.counters["rss_growth_MiB"] = residentMiB("VmRSS:") - rss0;
        state.counters["peak_growth_MiB"] = residentMiB("VmHWM:") - rss0;
        state.counters["index_MiB"] = double(index->sizeInBytes(QStringLiteral("note"))) / (1 << 20);
        // A fresh build of the same rows.
        run(LocalDatabase::close());
        QFile::remove(searchIndexFileOf(path));
        db = run(LocalDatabase::getInstance(path));
        run(SearchIndex::of(*db)->ensureBuilt());
        std::vector<double> fresh;
        noteSearches(path, 40, fresh);
        state.counters["fresh_index_MiB"] = double(SearchIndex::of(*db)->sizeInBytes(QStringLiteral("note"))) / (1 << 20);
        state.counters["fresh_p50_ms"] = percentile(fresh, 0.5);
        state.counters["fresh_p95_ms"] = percentile(fresh, 0.95);
        run(LocalDatabase::close());
    }
}
BENCHMARK(BM_EmptyIndexedSpaceReceives30kNotes)->Iterations(1)->Unit(benchmark::kSecond);

// Runs the event loop for `ms` milliseconds: the time between two keystrokes.
static void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The first start without an index file: the first search starts the build, and searches
// meanwhile find the notes read so far through the lists being built and test the others by
// LIKE; one search of a common (0) or rare (1) word every 30 ms. `build_s` is the build's
// time beside them, to hold against BM_FirstBuildOf100kNotes's `wall_s`.
static void BM_SearchWhileTheIndexBuilds(benchmark::State &state) {
    auto &space = SearchSpace::get();
    const bool rare = state.range(0);
    std::vector<double> ms;
    double first = 0, cpu = 0;
    for (auto _ : state) {
        run(LocalDatabase::close());
        QFile::remove(searchIndexFileOf(space.path));
        auto db = run(LocalDatabase::getInstance(space.path));
        std::shared_ptr<SearchIndex> index = SearchIndex::of(*db);
        auto &notes = LocalZorvNoteService::getInstance(space.path);
        const double cpu0 = cpuSeconds();
        QElapsedTimer building;
        building.start();
        int i = 0;
        do {
            const QString keyword = QString::fromUtf8((rare ? kRare : kCommon)[i % 4]);
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(run(notes.queryNoteList(keyword, {}, {}, std::nullopt)));
            (i++ == 0 ? first : ms.emplace_back()) = double(t.nsecsElapsed()) / 1e6;
            idleFor(30);
        } while (index->state() == SearchIndex::State::building);
        state.counters["build_s"] = double(building.elapsed()) / 1000;
        cpu = cpuSeconds() - cpu0;
        run(index->ensureBuilt());
        run(index->save());
    }
    state.counters["first_ms"] = first;
    state.counters["searches"] = double(ms.size());
    state.counters["build_cpu_s"] = cpu;
    reportPercentiles(state, ms);
    state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
}
BENCHMARK(BM_SearchWhileTheIndexBuilds)->Arg(0)->Arg(1)->ArgName("rare")->Iterations(1)->Unit(benchmark::kSecond);

// The resident size once the background work has ended, in MiB.
static double settledResidentMiB() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    return residentMiB("VmRSS:");
}

// The heap as the allocator and SQLite count it, in MiB: the bytes in use (mapped blocks too),
// those freed and kept by the allocator, and SQLite's own (its page caches among them).
struct HeapFigures {
    double usedMiB = 0, freeMiB = 0, sqliteMiB = 0;
};
static HeapFigures heapFigures() {
    const struct mallinfo2 m = mallinfo2();
    return {double(m.uordblks + m.hblkhd) / (1 << 20), double(m.fordblks) / (1 << 20),
            double(sqlite3_memory_used()) / (1 << 20)};
}

// The index of 100,000 notes of 300 bytes to 1.5 KB: resident growth after its build in the
// session and after a load of its file, from the space opened with nothing searched, against
// the file's size (`built_to_file`, `loaded_to_file`: what the program holds for the index,
// the database's page cache that its reads filled included), and the peak growth while it builds.
static void BM_IndexMemoryOf100kShortNotes(benchmark::State &state) {
    auto &space = SearchSpace::shortNotes();
    auto settledResident = [&](std::shared_ptr<SqliteDatabase>) {
        malloc_trim(0); // what earlier benchmarks left
        resetResidentPeak();
        return residentMiB("VmRSS:");
    };
    for (auto _ : state) {
        run(LocalDatabase::close());
        QFile::remove(searchIndexFileOf(space.path));
        auto db = run(LocalDatabase::getInstance(space.path));
        double rss0 = settledResident(db);
        QElapsedTimer t;
        t.start();
        run(SearchIndex::of(*db)->ensureBuilt());
        run(SearchIndex::of(*db)->save());
        state.counters["build_s"] = double(t.elapsed()) / 1000;
        state.counters["build_peak_MiB"] = residentMiB("VmHWM:") - rss0;
        const double built = settledResidentMiB() - rss0;
        state.counters["built_MiB"] = built;
        state.counters["index_MiB"] = double(SearchIndex::of(*db)->sizeInBytes(QStringLiteral("note"))) / (1 << 20);
        const double fileMiB = double(QFileInfo(searchIndexFileOf(space.path)).size()) / (1 << 20);
        state.counters["file_MiB"] = fileMiB;
        state.counters["built_to_file"] = built / fileMiB;
        run(LocalDatabase::close());
        db = run(LocalDatabase::getInstance(space.path));
        rss0 = settledResident(db);
        t.restart();
        run(SearchIndex::of(*db)->ensureBuilt());
        state.counters["load_s"] = double(t.elapsed()) / 1000;
        state.counters["loaded"] = SearchIndex::of(*db)->origin() == QStringLiteral("loaded") ? 1 : 0;
        state.counters["load_peak_MiB"] = residentMiB("VmHWM:") - rss0;
        const double loaded = settledResidentMiB() - rss0;
        state.counters["loaded_MiB"] = loaded;
        state.counters["loaded_to_file"] = loaded / fileMiB;
    }
    state.counters["text_MB"] = double(space.textBytes) / 1e6;
}
BENCHMARK(BM_IndexMemoryOf100kShortNotes)->Iterations(1)->Unit(benchmark::kSecond);

// Common, rare and absent words and phrases; the rows each search found go to `hits`.
static const char *const kBulkKeywords[] = {"的", "计划", "the", "会议记录", "鑫", "罕见", "稀有物", "needle",
                                            "鹦鹉螺号", "qwzx", "计划的会议", "the daily plan"};
static void mixedSearches(const QString &path, int count, std::vector<double> &ms, int *hits = nullptr) {
    auto &notes = LocalZorvNoteService::getInstance(path);
    for (int i = 0; i < count; ++i) {
        const char *k = kBulkKeywords[std::size_t(i) % std::size(kBulkKeywords)];
        QElapsedTimer t;
        t.start();
        const QList<ZorvNote> page = run(notes.queryNoteList(QString::fromUtf8(k), {}, {}, std::nullopt));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (hits)
            *hits += int(page.size());
    }
}

// A space of `state.range(0)` notes of 300 bytes to 1.5 KB with a built index receives 30,000
// more of 2 to 5 KB (500 to a transaction, newer than the others, as an import writes them):
// the first search after them, searches until the index has caught up and folded them in,
// after that, and over a fresh build of the same rows.
static void BM_IndexedSpaceReceivesABulkImport(benchmark::State &state) {
    const int baseNotes = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("import/zorvline_local.db"));
        auto db = run(LocalDatabase::getInstance(path));
        TextMaker maker(91);
        auto write = [&](int from, int to, int minBytes, int spreadBytes, const char *prefix) {
            for (int start = from; start < to; start += 500) {
                QList<SqlStatement> batch;
                for (int i = start; i < std::min(to, start + 500); ++i) {
                    QString text = maker.text(minBytes + int(maker.rng()() % std::uint32_t(spreadBytes)));
                    if (i % 1000 == 7)
                        for (const char *r : kRare)
                            text.insert(int(maker.rng()() % text.size()), QString::fromUtf8(r) + u' ');
                    batch.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, noteType, noteContent, "
                                                 "textContent, deleted, createTime, updateTime) VALUES (?, 0, ?, 'note', "
                                                 "?, ?, 0, ?, ?)"),
                                  sqlArgs(QLatin1String(prefix) + QStringLiteral("-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                                          maker.text(30), text, text, static_cast<long long>(1700000000000LL + i * 1000LL),
                                          static_cast<long long>(1700000000000LL + i * 1000LL))});
                }
                run(db->batch(batch));
            }
        };
        write(0, baseNotes, 300, 1200, "60000000");
        run(LocalDatabase::close());
        db = run(LocalDatabase::getInstance(path));
        malloc_trim(0); // what earlier benchmarks and the writing left
        const double rss0 = residentMiB("VmRSS:");
        auto index = SearchIndex::of(*db);
        run(index->ensureBuilt());
        run(index->foldChanges());
        run(index->save());
        state.counters["base_MiB_before"] = double(index->sizeInBytes(QStringLiteral("note"))) / (1 << 20);
        QElapsedTimer writing;
        writing.start();
        write(baseNotes, baseNotes + 30000, 2048, 3072, "70000000");
        state.counters["write_s"] = double(writing.elapsed()) / 1000;
        state.counters["pending_after_write"] = double(index->pendingRows(QStringLiteral("note")));
        QElapsedTimer since;
        since.start();
        std::vector<double> first;
        mixedSearches(path, 1, first);
        state.counters["first_search_ms"] = first.front();
        // A search every 30 ms until every row is read in and folded into the lists.
        std::vector<double> during;
        const std::int64_t before = index->sizeInBytes(QStringLiteral("note"));
        while ((index->pendingRows(QStringLiteral("note")) > 0 || index->sizeInBytes(QStringLiteral("note")) == before) &&
               since.elapsed() < 120000) {
            mixedSearches(path, 1, during);
            idleFor(30);
        }
        state.counters["folded_s"] = double(since.elapsed()) / 1000;
        state.counters["base_MiB_after"] = double(index->sizeInBytes(QStringLiteral("note"))) / (1 << 20);
        state.counters["during_searches"] = double(during.size());
        state.counters["during_p50_ms"] = percentile(during, 0.5);
        state.counters["during_p95_ms"] = percentile(during, 0.95);
        std::vector<double> after;
        int hits = 0;
        mixedSearches(path, 48, after, &hits);
        state.counters["after_p50_ms"] = percentile(after, 0.5);
        state.counters["after_p95_ms"] = percentile(after, 0.95);
        state.counters["after_max_ms"] = percentile(after, 1);
        state.counters["hits_per_search"] = double(hits) / 48;
        // What the program holds for the index now, left alone for a few seconds, from the
        // space opened with nothing searched (the page cache the import's writes and the
        // searches filled included), against its file.
        run(index->save());
        idleFor(3000);
        const double fileMiB = double(QFileInfo(searchIndexFileOf(path)).size()) / (1 << 20);
        const double held = settledResidentMiB() - rss0;
        state.counters["file_MiB"] = fileMiB;
        state.counters["resident_MiB"] = held;
        state.counters["resident_to_file"] = held / fileMiB;
        // The same without the pages the searches since brought into the connection's cache
        // (at most its 32 MiB), which the database keeps whether the index is there or not.
        run(db->execute(QStringLiteral("PRAGMA shrink_memory")));
        malloc_trim(0);
        const double heldWithoutCache = settledResidentMiB() - rss0;
        state.counters["resident_without_cache_MiB"] = heldWithoutCache;
        state.counters["resident_without_cache_to_file"] = heldWithoutCache / fileMiB;
        run(LocalDatabase::close());
        QFile::remove(searchIndexFileOf(path));
        db = run(LocalDatabase::getInstance(path));
        run(SearchIndex::of(*db)->ensureBuilt());
        std::vector<double> fresh;
        mixedSearches(path, 48, fresh);
        state.counters["fresh_p50_ms"] = percentile(fresh, 0.5);
        state.counters["fresh_p95_ms"] = percentile(fresh, 0.95);
        state.counters["fresh_max_ms"] = percentile(fresh, 1);
        run(LocalDatabase::close());
    }
}
BENCHMARK(BM_IndexedSpaceReceivesABulkImport)->Arg(10000)->Arg(100000)->ArgName("notes")->Iterations(1)->Unit(benchmark::kSecond);

// A space of `state.range(0)` notes of 300 bytes to 1.5 KB whose index was built and saved
// receives 30,000 notes of 1 to 3.4 KB (about 65 MB of text, 500 to a transaction on the
// program's own connection, as an import's merge writes them); then eleven searches of
// common, rare and absent words, one every 30 ms, as a user looks at what came in. Right
// after them: the rows still to read in and the bytes read in but not folded into the lists;
// then, the program left alone until the index has folded everything in (at most 60 s), the
// time that took, what is still unfolded, the time until its lists are in one part and fit
// for its rows, and the resident growth from the space opened against the index file.
static void BM_BuiltIndexImports30kNotesThenElevenSearches(benchmark::State &state) {
    const int baseNotes = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("imported/zorvline_local.db"));
        auto db = run(LocalDatabase::getInstance(path));
        TextMaker maker(23);
        auto write = [&](int from, int to, int minBytes, int spreadBytes, const char *prefix) {
            std::int64_t bytes = 0;
            for (int start = from; start < to; start += 500) {
                QList<SqlStatement> batch;
                for (int i = start; i < std::min(to, start + 500); ++i) {
                    QString text = maker.text(minBytes + int(maker.rng()() % std::uint32_t(spreadBytes)));
                    if (i % 1000 == 7)
                        for (const char *r : kRare)
                            text.insert(int(maker.rng()() % text.size()), QString::fromUtf8(r) + u' ');
                    bytes += text.toUtf8().size();
                    batch.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, noteType, noteContent, "
                                                 "textContent, deleted, createTime, updateTime) VALUES (?, 0, ?, 'note', "
                                                 "?, ?, 0, ?, ?)"),
                                  sqlArgs(QLatin1String(prefix) + QStringLiteral("-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                                          maker.text(30), text, text, static_cast<long long>(1700000000000LL + i * 1000LL),
                                          static_cast<long long>(1700000000000LL + i * 1000LL))});
                }
                run(db->batch(batch));
            }
            return bytes;
        };
        write(0, baseNotes, 300, 1200, "80000000");
        run(LocalDatabase::close());
        db = run(LocalDatabase::getInstance(path));
        auto index = SearchIndex::of(*db);
        run(index->ensureBuilt());
        run(index->save());
        malloc_trim(0); // what earlier benchmarks and the writing left
        const double rss0 = settledResidentMiB();
        const HeapFigures heap0 = heapFigures();
        const QString note = QStringLiteral("note");
        QElapsedTimer since;
        since.start();
        state.counters["imported_text_MB"] = double(write(baseNotes, baseNotes + 30000, 1024, 2400, "90000000")) / 1e6;
        state.counters["write_s"] = double(since.elapsed()) / 1000;
        std::vector<double> ms;
        for (int i = 0; i < 11; ++i) {
            mixedSearches(path, 1, ms);
            idleFor(30);
        }
        state.counters["search_p50_ms"] = percentile(ms, 0.5);
        state.counters["search_max_ms"] = percentile(ms, 1);
        state.counters["pending_after_searches"] = double(index->pendingRows(note));
        state.counters["unfolded_MB_after_searches"] = double(index->unfoldedBytes(note)) / 1e6;
        const double residentAfterSearches = residentMiB("VmRSS:") - rss0;
        state.counters["resident_MiB_after_searches"] = residentAfterSearches;
        // Where it is: the heap in use (SQLite's share, its page cache and statements, apart) and
        // what the allocator holds freed, each from the space opened; the index's lists.
        const HeapFigures heap = heapFigures();
        state.counters["heap_used_MiB_after_searches"] = heap.usedMiB - heap0.usedMiB;
        state.counters["heap_freed_held_MiB_after_searches"] = heap.freeMiB - heap0.freeMiB;
        state.counters["sqlite_MiB_after_searches"] = heap.sqliteMiB - heap0.sqliteMiB;
        state.counters["lists_MiB_after_searches"] = double(index->sizeInBytes(note)) / (1 << 20);
        while ((index->pendingRows(note) > 0 || index->unfoldedBytes(note) > 0) && since.elapsed() < 60000)
            idleFor(50);
        state.counters["folded_s"] = double(since.elapsed()) / 1000;
        state.counters["unfolded_MB_left"] = double(index->unfoldedBytes(note)) / 1e6;
        // The lists in one part and built again for the kind's growth, once writes were quiet.
        while (!index->settled(note) && since.elapsed() < 90000)
            idleFor(50);
        state.counters["settled_s"] = double(since.elapsed()) / 1000;
        run(index->save());
        idleFor(3000); // the searches' idle settling
        const double fileMiB = double(QFileInfo(searchIndexFileOf(path)).size()) / (1 << 20);
        const double held = settledResidentMiB() - rss0;
        state.counters["index_MiB"] = double(index->sizeInBytes(note)) / (1 << 20);
        state.counters["file_MiB"] = fileMiB;
        state.counters["resident_MiB"] = held;
        state.counters["resident_to_file"] = held / fileMiB;
        state.counters["resident_to_file_after_searches"] = residentAfterSearches / fileMiB;
        // Where it is then, as after the searches.
        const HeapFigures settledHeap = heapFigures();
        state.counters["heap_used_MiB"] = settledHeap.usedMiB - heap0.usedMiB;
        state.counters["heap_freed_held_MiB"] = settledHeap.freeMiB - heap0.freeMiB;
        state.counters["sqlite_MiB"] = settledHeap.sqliteMiB - heap0.sqliteMiB;
        // The same without the connection's page cache and with every heap trimmed: what the
        // index itself keeps.
        run(db->execute(QStringLiteral("PRAGMA shrink_memory")));
        malloc_trim(0);
        state.counters["resident_without_cache_MiB"] = settledResidentMiB() - rss0;
        run(LocalDatabase::close());
    }
}
BENCHMARK(BM_BuiltIndexImports30kNotesThenElevenSearches)->Arg(1000)->Arg(10000)->ArgName("notes")->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    SearchIndex::prepareConnections();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run(LocalDatabase::close());
    return 0;
}
