// Document service speed: a page save through the space's document service
// (store with history, hand-off and event), and 10,000 nodes of another device
// merged in one call (row merger with its history box, conversion, store with
// the nodes' tag relations).
#include "bench_space.h"
#include "testsupport/run_task.h"
#include "core/config/config_service.h"
#include "features/doc/service/doc_service.h"
#include "core/space/space_config_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/process_memory.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

using namespace zorv;
using zorv::test::run;

namespace {

// The index fills the last 12 digits, padded with zeros, so i = 37 ends in 000000000037. The same
// index gives the same id in every round, which the merge benchmark relies on.
QString nodeUuid(int i) { return QStringLiteral("00000006-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

} // namespace

static void BM_ServicePageSaveWithHistory(benchmark::State &state) {
    bench::BenchSpace space;
    auto &docs = DocServiceImpl::getInstance(space.id);
    ZorvDocRepository repo;
    run(docs.createDocRepository(repo));
    ZorvDocNode node;
    node.docRepoId = repo.uuid;
    node.tags = QStringLiteral("work,plan,draft");
    run(docs.createDocNode(node));
    ZorvDocNodeContent page;
    page.docNodeId = node.uuid;
    page.docRepoId = repo.uuid;
    page.tags = node.tags;
    int i = 0;
    for (auto _ : state) {
        // The counter makes the text differ from the save before, so no iteration stores unchanged
        // content. With a one-digit counter the phrase has 14 characters, and 220 copies make a
        // page of 3,080.
        page.textContent = QStringLiteral("edited text %1 ").arg(i++).repeated(220);
        page.docNodeContent = page.textContent;
        benchmark::DoNotOptimize(run(docs.updateDocNodeContent(page)));
        // Whatever the save leaves to be done runs here with the clock stopped, so that it neither
        // counts towards this save nor slows the next one.
        state.PauseTiming();
        bench::settle();
        state.ResumeTiming();
    }
}
// Process CPU time takes in the work of other threads too, which the CPU time of the calling
// thread alone would miss.
BENCHMARK(BM_ServicePageSaveWithHistory)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

static void BM_ServiceMerge10000NodesFromAnotherDevice(benchmark::State &state) {
    bench::BenchSpace space;
    auto &docs = DocServiceImpl::getInstance(space.id);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<Json> rows;
        rows.reserve(10000);
        // Each round is stamped one second after the last, so from the second round on the merge
        // meets known ids with a newer update time.
        const Moment when = Moment::fromMillisecondsSinceEpoch(1700000000000LL + round * 1000LL);
        for (int i = 0; i < 10000; ++i) {
            ZorvDocNode n;
            n.uuid = nodeUuid(i);
            n.docRepoId = QStringLiteral("00000001-0000-4000-8000-000000000000");
            // 500 nodes to a group make 20 groups: nodes 0 to 499 fall in group 0, nodes 500 to
            // 999 in group 1.
            n.docGroupId = QStringLiteral("00000002-0000-4000-8000-%1").arg(i / 500, 12, 10, QLatin1Char('0'));
            // Nodes form chains ten deep: 10 has no parent, 11 hangs under 10, 12 under 11, up to
            // 19 under 18. As 500 is a multiple of ten, no chain crosses into another group.
            n.puuid = i % 10 ? std::optional<QString>(nodeUuid(i - 1)) : std::nullopt;
            n.orderIndex = i % 10;
            n.title = QStringLiteral("node %1 round %2").arg(i).arg(round);
            // The second tag moves with the round, so a repeated merge has tag relations to
            // change. Node 5 carries t5,t5,t45 in round 0, a duplicate included, and t5,t6,t45 in
            // round 1.
            n.tags = QStringLiteral("t%1,t%2,t%3").arg(i % 40).arg((i + round) % 40).arg(i % 7 + 40);
            n.docNodeType = QStringLiteral("richtext");
            n.createTime = when;
            n.updateTime = when;
            rows.append(n.toJson());
        }
        ++round;
        state.ResumeTiming();
        run(docs.mergeRows(ZorvkeepDataType::docNode, rows));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ServiceMerge10000NodesFromAnotherDevice)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
