// Document store speed: the document search with a common and a rare keyword
// and the keyword search over its four columns, over 100,000 page contents of
// 2 to 5 KB of text; a group tree of 5,000 nodes; a page save with its history
// version; a merge of 10,000 incoming nodes with tags.
//
// The last benchmarks repeat the searches with an index for the search order,
// which the schema does not have, and the full scans with the file
// memory-mapped, to weigh both; the file is left as it was afterwards.
#include "testsupport/run_task.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_zorv_doc_content_service.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <random>

using namespace zorv;
using zorv::test::run;

namespace {

// Builds the same uuid for the same pair every time, so rows can refer to one another without a
// lookup: fixedUuid(4, 12) gives "00000004-0000-4000-8000-000000000012". The kind keeps the number
// ranges apart: 1 is used for repositories, 2 for groups, 3 for the node ids of contents, 4 for
// contents, 5 for tree nodes, 6 for merged nodes.
QString fixedUuid(int kind, int i) {
    return QStringLiteral("%1-0000-4000-8000-%2").arg(kind, 8, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
}

// About one content in a thousand holds the rare word, in every repository.
bool isRare(int i) { return i % 997 == 7; }
// Picks contents 19, 39, 59 and so on, 5,000 of the 100,000. Both the filling of the database and
// the expected count of matches use this test, so they have to change together.
bool inDeletedRepository(int i) { return i % 20 == 19; }

// A shared space database of 100,000 contents, built once. With ZORV_BENCH_DIR
// set it lives in that folder and is reused by later runs.
struct BigDocSpace {
    static constexpr int kContents = 100000;
    static constexpr int kRepos = 20;
    QTemporaryDir dir;
    QString path;
    BigDocSpace() {
        // The temporary folder is created in either case, but holds the database only when the
        // variable is unset or empty.
        const QString keep = qEnvironmentVariable("ZORV_BENCH_DIR");
        path = keep.isEmpty() ? dir.filePath("zorvline_local.db") : keep + QStringLiteral("/zorvline_local.db");
        auto db = run(LocalDatabase::getInstance(path));
        // The row count alone decides on reuse. After a change to the generated data, a kept file
        // with 100,000 contents would still be taken as it is, so it has to be deleted by hand.
        const SqlRows count = run(db->query(QStringLiteral("SELECT COUNT(*) FROM zorv_doc_node_content")));
        if (count.first().at(0).toInt() == kContents)
            return;
        // A fixed seed gives the same texts on every build. The numbers are taken with % from the
        // generator itself, whose sequence the C++ standard fixes, and not through a distribution,
        // whose results differ between libraries.
        std::mt19937 rng(42);
        QString pool;
        const char *words[] = {"page", "plan", "meeting", "idea", "draft", "review", "project", "design",
                               "summary", "release", "文档", "计划", "会议", "想法", "Design", "API"};
        // At least 12,000 characters are enough for any slice below: the latest start is 3,999 and
        // the greatest length 5,119, which ends at 9,118. No text is cut short by the end of the
        // pool.
        while (pool.size() < 12000)
            pool += QString::fromUtf8(words[rng() % std::size(words)]) + u' ';
        // Twenty live repositories and a deleted one holding every twentieth content.
        QList<SqlStatement> repos;
        // Runs up to and including kRepos, which makes 21 rows; the last one, number 20, is the
        // deleted repository.
        for (int r = 0; r <= kRepos; ++r)
            repos.append({QStringLiteral("INSERT INTO zorv_doc_repository (uuid, userId, title, deleted, createTime, "
                                         "updateTime) VALUES (?, 0, ?, ?, 0, 0)"),
                          sqlArgs(fixedUuid(1, r), QStringLiteral("Repo %1").arg(r), r == kRepos ? 1 : 0)});
        run(db->batch(repos));
        // In milliseconds. Rows are one second apart, so content 98 is created at base + 98,000.
        // Each 97th row takes a random second of the same range instead and may share its time
        // with another row.
        const qint64 base = 1700000000000LL;
        // Writes in 20 batches, so that the texts of 5,000 contents at most wait in memory.
        // kContents must stay a multiple of 5,000, or the inner loop would run past it.
        for (int start = 0; start < kContents; start += 5000) {
            QList<SqlStatement> batch;
            for (int i = start; i < start + 5000; ++i) {
                const int length = 2048 + int(rng() % 3072);
                QString text = pool.mid(int(rng() % 4000), length);
                // The rare word is not among the pool's words and is added after slicing, so
                // exactly the contents picked by isRare() hold it. It stands at the very end,
                // beyond the 120 characters of the preview.
                if (isRare(i))
                    text += QStringLiteral(" needle");
                // Contents 0 to 18 go to repositories 0 to 18 and content 19 to the deleted number
                // 20; then it starts over.
                const int repo = inDeletedRepository(i) ? kRepos : i % kRepos;
                // The text goes into the JSON without escaping, which works because no word of the
                // pool has a quote or a backslash. Such a word would break the body.
                const QString body = QStringLiteral("{\"type\":\"doc\",\"content\":[{\"text\":\"") + text +
                                     QStringLiteral("\"}]}");
                // Creation times mostly follow the rows, with some merged out of order.
                const qint64 created = base + (i % 97 == 0 ? qint64(rng() % kContents) : i) * 1000LL;
                // The group id is made from the repository number, so there is one group per
                // repository. No node rows are written for these contents; their node ids are just
                // distinct values.
                batch.append({QStringLiteral("INSERT INTO zorv_doc_node_content (uuid, userId, docNodeId, docRepoId, "
                                             "docGroupId, title, tags, docNodeType, docNodeContent, textContent, "
                                             "previewContent, top, favorite, deleted, createTime, updateTime) "
                                             "VALUES (?, 0, ?, ?, ?, ?, 'a,b', 'richtext', ?, ?, ?, 0, 0, 0, ?, ?)"),
                              sqlArgs(fixedUuid(4, i), fixedUuid(3, i), fixedUuid(1, repo), fixedUuid(2, repo),
                                      QStringLiteral("Page %1").arg(i), body, text, text.left(120),
                                      static_cast<long long>(created), static_cast<long long>(created))});
            }
            run(db->batch(batch));
        }
    }
    // Built on the first call and kept until the program ends. Callers ask for it before their
    // timing loop, so the long build is never part of a result.
    static BigDocSpace &get() {
        static BigDocSpace space;
        return space;
    }
};

// The service is fetched by path on every call, since other benchmarks close the database and work
// on files of their own in between. The expected row count is checked in each iteration, so a
// search that finds too little is reported as an error and not as a fast one.
void searchList(benchmark::State &state, const QString &keyword, int expected) {
    auto &docs = LocalZorvDocService::getInstance(BigDocSpace::get().path);
    for (auto _ : state) {
        const auto page = run(docs.queryDocList(keyword, {}, {}, std::nullopt));
        if (int(page.size()) != expected)
            state.SkipWithError(QStringLiteral("got %1 rows").arg(page.size()).toUtf8().constData());
    }
}

// Without a limit every match has to come back; with one, the expected count is the limit itself.
// A content counts once, though the rare word stands in both its body and its plain text.
void searchFourColumns(benchmark::State &state, const QString &keyword, std::optional<int> limit, int expected) {
    auto &contents = LocalZorvDocContentService::getInstance(BigDocSpace::get().path);
    for (auto _ : state) {
        const auto found = run(contents.searchDocByKeyword(std::nullopt, std::nullopt, keyword, limit));
        if (int(found.size()) != expected)
            state.SkipWithError(QStringLiteral("got %1 rows").arg(found.size()).toUtf8().constData());
    }
}

// The contents with the rare word in live repositories.
const int kRareMatches = [] {
    // Counts with the same two tests that fill the database, without opening it. 101 contents hold
    // the rare word (7, 1004, 2001 and so on), five of them, such as 15959, in the deleted
    // repository, which leaves 96.
    int n = 0;
    for (int i = 0; i < BigDocSpace::kContents; ++i)
        n += isRare(i) && !inDeletedRepository(i);
    return n;
}();

} // namespace

static void BM_QueryDocListCommonKeywordFirst500(benchmark::State &state) {
    // The word is one of 16 in the pool and the texts have at least 2,048 characters, so
    // practically every content matches and the search can stop early, at 500 rows.
    searchList(state, QStringLiteral("meeting"), 500);
}
BENCHMARK(BM_QueryDocListCommonKeywordFirst500)->Unit(benchmark::kMillisecond);

static void BM_QueryDocListRareKeyword(benchmark::State &state) {
    // With just 96 matches the 500 rows are never reached, so the search has to go through all
    // contents.
    searchList(state, QStringLiteral("needle"), kRareMatches);
}
BENCHMARK(BM_QueryDocListRareKeyword)->Unit(benchmark::kMillisecond);

static void BM_SearchDocByKeywordRareFourColumns(benchmark::State &state) {
    searchFourColumns(state, QStringLiteral("needle"), std::nullopt, kRareMatches);
}
BENCHMARK(BM_SearchDocByKeywordRareFourColumns)->Unit(benchmark::kMillisecond);

static void BM_SearchDocByKeywordCommonFourColumnsLimit50(benchmark::State &state) {
    // The counterpart to the rare word: nearly every row matches, so 50 results are found after
    // reading a small part of the table.
    searchFourColumns(state, QStringLiteral("meeting"), 50, 50);
}
BENCHMARK(BM_SearchDocByKeywordCommonFourColumnsLimit50)->Unit(benchmark::kMillisecond);

// One group of 5,000 nodes in a space of 25,000.
static void BM_GroupTreeOf5000Nodes(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("zorvline_local.db");
    auto db = run(LocalDatabase::getInstance(path));
    QList<SqlStatement> batch;
    // Nodes are dealt out to five groups in turn, 5,000 each. The first 250 have no parent; later
    // ones hang below the node 250 places earlier, which is in the same group as 250 is a multiple
    // of 5. Node 253 is thus in group 3 below node 3. Each group has 50 roots, each heading a
    // chain of 100 nodes.
    for (int i = 0; i < 25000; ++i)
        batch.append({QStringLiteral("INSERT INTO zorv_doc_node (uuid, userId, docRepoId, docGroupId, orderIndex, "
                                     "puuid, title, tags, docNodeType, previewContent, top, favorite, deleted, "
                                     "createTime, updateTime) VALUES (?, 0, ?, ?, ?, ?, ?, 'a', 'richtext', ?, 0, 0, 0, ?, ?)"),
                      sqlArgs(fixedUuid(5, i), fixedUuid(1, 0), fixedUuid(2, i % 5), i / 5 % 20,
                              i >= 5 * 50 ? fixedUuid(5, i - 5 * 50) : QString(), QStringLiteral("节点 Node %1").arg(i),
                              QStringLiteral("A short preview of the page %1").arg(i),
                              static_cast<long long>(1700000000000LL + i), static_cast<long long>(1700000000000LL + i))});
    run(db->batch(batch));
    auto &docs = LocalZorvDocService::getInstance(path);
    for (auto _ : state) {
        // Reads group 3, whose rows lie scattered between those of the other four groups.
        const auto nodes = run(docs.queryDocNodeList(fixedUuid(2, 3)));
        if (nodes.size() != 5000)
            state.SkipWithError("short tree");
    }
    // Closes the file before its folder is deleted; the shared document space is opened again by
    // the next search that needs it.
    run(LocalDatabase::close());
}
BENCHMARK(BM_GroupTreeOf5000Nodes)->Unit(benchmark::kMillisecond);

// A later save of a 3.5 KB page with three tags: the upsert, the page's tag
// relations and the history version in one transaction.
static void BM_PageSaveWithHistory(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("zorvline_local.db");
    auto &docs = LocalZorvDocService::getInstance(path);
    auto &contents = LocalZorvDocContentService::getInstance(path);
    ZorvDocRepository repo;
    // Repository, node and page have to be stored in this order, as each takes over the uuid of
    // the one before.
    run(docs.createDocRepository(repo));
    ZorvDocNode node;
    node.docRepoId = repo.uuid;
    node.tags = QStringLiteral("work,plan,draft");
    run(docs.createDocNode(node));
    ZorvDocNodeContent page;
    page.docNodeId = node.uuid;
    page.docRepoId = repo.uuid;
    page.tags = node.tags;
    page.textContent = QStringLiteral("some text of the page ").repeated(160);
    page.docNodeContent = page.textContent;
    // The first save creates the page outside the timing, so the measured ones all meet an
    // existing row.
    run(contents.updateDocNodeContent(page));
    int i = 0;
    for (auto _ : state) {
        // The counter makes each text differ from the one saved before, so no save could be passed
        // over as unchanged. "edited text 0 " has 14 characters, which gives 3,080 in the first
        // round and more as the number grows.
        page.textContent = QStringLiteral("edited text %1 ").arg(i++).repeated(220);
        page.docNodeContent = page.textContent;
        benchmark::DoNotOptimize(run(contents.updateDocNodeContent(page)));
    }
    run(LocalDatabase::close());
}
// CPU time is taken for the whole process, so work on other threads is included. Wall time sets
// the number of iterations, because a save also waits for the disk.
BENCHMARK(BM_PageSaveWithHistory)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// 10,000 node rows from another device, three tags each, read into records
// and stored with their tag relations.
static void BM_Merge10000IncomingNodes(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("zorvline_local.db");
    auto &docs = LocalZorvDocService::getInstance(path);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<Json> rows;
        rows.reserve(10000);
        // Each round is one millisecond later than the last, so its rows are newer than the stored
        // ones with the same uuids. The first round inserts, the following ones meet existing
        // nodes.
        const QString when = Moment::fromMillisecondsSinceEpoch(1700000000000LL + round).toRecordString();
        // Nodes form chains of ten: 0 is a root, 1 hangs below 0, 9 below 8, and 10 is a root
        // again. Every 500 share a group. The second tag moves on with the round, so tag relations
        // change as well: node 41 has t1, t2 and t46 in round 1.
        for (int i = 0; i < 10000; ++i)
            rows.append(Json{{"uuid", fixedUuid(6, i)},
                             {"docRepoId", fixedUuid(1, 0)},
                             {"docGroupId", fixedUuid(2, i / 500)},
                             {"puuid", i % 10 ? Json(fixedUuid(6, i - 1)) : Json()},
                             {"orderIndex", i % 10},
                             {"title", QStringLiteral("node %1 round %2").arg(i).arg(round)},
                             {"tags", QStringLiteral("t%1,t%2,t%3").arg(i % 40).arg((i + round) % 40).arg(i % 7 + 40)},
                             {"docNodeType", "richtext"},
                             {"top", false},
                             {"favorite", i % 9 == 0},
                             {"deleted", false},
                             {"createTime", when},
                             {"updateTime", when}});
        ++round;
        // The time covers reading the JSON rows into records as well as storing them, but not the
        // making of the rows.
        state.ResumeTiming();
        QList<ZorvDocNode> nodes;
        nodes.reserve(rows.size());
        for (const Json &row : rows)
            nodes.append(ZorvDocNode::fromJson(row));
        run(docs.batchInsertDocNodes(nodes));
    }
    run(LocalDatabase::close());
}
// A fixed number of iterations keeps the mix the same on every run: one round of inserts and four
// on existing rows.
BENCHMARK(BM_Merge10000IncomingNodes)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the same searches with an index on createTime (not in the schema)

namespace {
// Drops the index before creating it, so a call with other columns replaces the old one and a
// repeated call does not fail on the name. An empty string just removes it. Callers do this ahead
// of the timing loop, so building the index is not measured.
void withIndex(const QString &columns) {
    auto db = run(LocalDatabase::getInstance(BigDocSpace::get().path));
    run(db->execute(QStringLiteral("DROP INDEX IF EXISTS bench_doc_node_content_order")));
    if (!columns.isEmpty())
        run(db->execute(QStringLiteral("CREATE INDEX bench_doc_node_content_order ON zorv_doc_node_content (") +
                        columns + u')'));
}
} // namespace

static void BM_WithIndex_QueryDocListCommonKeywordFirst500(benchmark::State &state, const char *columns) {
    withIndex(QString::fromLatin1(columns));
    searchList(state, QStringLiteral("meeting"), 500);
}
static void BM_WithIndex_QueryDocListRareKeyword(benchmark::State &state, const char *columns) {
    withIndex(QString::fromLatin1(columns));
    searchList(state, QStringLiteral("needle"), kRareMatches);
}
// Has to be registered last of its set of three, since it is the one that removes the index again.
static void BM_WithIndex_SearchDocByKeywordRareFourColumns(benchmark::State &state, const char *columns) {
    withIndex(QString::fromLatin1(columns));
    searchFourColumns(state, QStringLiteral("needle"), std::nullopt, kRareMatches);
    withIndex(QString()); // the shared file is left as the schema makes it
}
// The second argument becomes part of the benchmark's name, the third is passed on as the columns.
// Benchmarks run in the order of registration, so this set is finished before the one with two
// columns begins.
BENCHMARK_CAPTURE(BM_WithIndex_QueryDocListCommonKeywordFirst500, createTime, "createTime")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WithIndex_QueryDocListRareKeyword, createTime, "createTime")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WithIndex_SearchDocByKeywordRareFourColumns, createTime, "createTime")
    ->Unit(benchmark::kMillisecond);
// With uuid as second column, the index also settles the order of contents that share a creation
// time.
BENCHMARK_CAPTURE(BM_WithIndex_QueryDocListCommonKeywordFirst500, createTime_uuid, "createTime, uuid")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WithIndex_QueryDocListRareKeyword, createTime_uuid, "createTime, uuid")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WithIndex_SearchDocByKeywordRareFourColumns, createTime_uuid, "createTime, uuid")
    ->Unit(benchmark::kMillisecond);

// ---- the full scans with the file memory-mapped (the access layer does not map it)

namespace {
// SQLite keeps this limit per connection and not in the file, so it is gone after
// LocalDatabase::close(). 0 turns the mapping off.
void mapFile(long long bytes) {
    auto db = run(LocalDatabase::getInstance(BigDocSpace::get().path));
    run(db->execute(QStringLiteral("PRAGMA mmap_size = %1").arg(bytes)));
}
} // namespace

static void BM_Mapped_QueryDocListRareKeyword(benchmark::State &state) {
    // Set on every call and before the loop; the limit is a little under 2 GiB, and a larger file
    // is mapped only up to there.
    mapFile(2147418112LL);
    searchList(state, QStringLiteral("needle"), kRareMatches);
}
BENCHMARK(BM_Mapped_QueryDocListRareKeyword)->Unit(benchmark::kMillisecond);

static void BM_Mapped_SearchDocByKeywordRareFourColumns(benchmark::State &state) {
    searchFourColumns(state, QStringLiteral("needle"), std::nullopt, kRareMatches);
    mapFile(0);
}
BENCHMARK(BM_Mapped_SearchDocByKeywordRareFourColumns)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // Needed before the first benchmark, as building the document space already runs database
    // tasks.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
