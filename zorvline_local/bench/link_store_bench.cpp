// Linked-collection store speed: the first page of the collection list over
// 10,000 collections (a few pinned, most tagged), a page further on, and a
// page filtered by a tag.
#include "testsupport/run_task.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_zorv_link_service.h"
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;
using zorv::test::run;

namespace {

// Times reads of the collection list on one temporary database of 10,000 collections. The first
// benchmark to run fills it in a single batch insert, through space() and ahead of its timing
// loop, and later ones reuse it. Each loop waits for one page and hands its size to DoNotOptimize,
// so that the result counts as used. main closes the database before the static space is destroyed
// and its folder removed.
struct BigLinkSpace {
    static constexpr int kCollections = 10000;
    QTemporaryDir dir;
    QString path = dir.filePath("zorvline_local.db");
    BigLinkSpace() {
        QList<ZorvLinkSet> sets;
        sets.reserve(kCollections);
        for (int i = 0; i < kCollections; ++i) {
            ZorvLinkSet s;
            s.title = QStringLiteral("收藏 %1 reading list").arg(i);
            s.description = QStringLiteral("links about topic %1").arg(i % 97);
            // The numbered tags come from separate ranges, t0 to t39 and t40 to t52, so they never
            // coincide: collection 87 gets t7 and t49.
            s.tags = QStringLiteral("t%1,t%2,shared").arg(i % 40).arg(i % 13 + 40);
            // Pins 20 collections: 7, 507 and so on up to 9507.
            s.top = i % 500 == 7;
            s.linkCount = i % 30;
            // Integer division gives three neighbours the same time (0, 1 and 2, then 3, 4 and 5),
            // so the cursor meets ties.
            s.createTime = Moment::fromMillisecondsSinceEpoch(1700000000000LL + std::int64_t(i / 3) * 1000);
            s.updateTime = s.createTime;
            sets.append(s);
        }
        run(LocalZorvLinkService::getInstance(path).batchInsertLinkSets(sets));
    }
};

BigLinkSpace &space() {
    static BigLinkSpace s;
    return s;
}

} // namespace

static void BM_LinkSetFirstPageOf10000(benchmark::State &state) {
    LocalZorvLinkService &links = LocalZorvLinkService::getInstance(space().path);
    for (auto _ : state) {
        const QList<ZorvLinkSet> page = run(links.queryLinkSetList(QString(), {}, std::nullopt));
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_LinkSetFirstPageOf10000)->Unit(benchmark::kMillisecond);

static void BM_LinkSetThirdPageOf10000(benchmark::State &state) {
    LocalZorvLinkService &links = LocalZorvLinkService::getInstance(space().path);
    std::optional<LinkSetListCursor> cursor;
    // Steps untimed to the last row of page two, so the loop measures page three; last() needs a
    // non-empty page.
    for (int p = 0; p < 2; ++p)
        cursor = LinkSetListCursor::after(run(links.queryLinkSetList(QString(), {}, cursor)).last());
    for (auto _ : state) {
        const QList<ZorvLinkSet> page = run(links.queryLinkSetList(QString(), {}, cursor));
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_LinkSetThirdPageOf10000)->Unit(benchmark::kMillisecond);

static void BM_LinkSetFirstPageOfATagAndKeyword(benchmark::State &state) {
    LocalZorvLinkService &links = LocalZorvLinkService::getInstance(space().path);
    const QStringList tags{QStringLiteral("t7")};
    for (auto _ : state) {
        const QList<ZorvLinkSet> page = run(links.queryLinkSetList(QStringLiteral("topic 1"), tags, std::nullopt));
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_LinkSetFirstPageOfATagAndKeyword)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run(LocalDatabase::close()); // while the event loop can still run
    return 0;
}
