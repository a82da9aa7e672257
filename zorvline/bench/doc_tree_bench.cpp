// Document tree speed: a group of 10,000 pages built into its tree (from the
// records, and from the database through the tree controller), and a common
// keyword searched over 10,000 page contents to the first results, with the
// pages of the hits read in a few statements (and, for comparison, one query
// per hit).
#include "bench_space.h"
#include "features/doc/service/doc_service.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "testsupport/run_task.h"
#include "features/doc/ui/tree/zorv_doc_tree.h"
#include "features/doc/desktop/group/tree/search/doc_search_helper.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace zorv;
using zorv::test::run;

namespace {

const QString kBenchRepo = QStringLiteral("00000001-0000-4000-8000-000000000001");
const QString kBenchGroup = QStringLiteral("00000002-0000-4000-8000-000000000001");

// Ids follow from the index alone, so a child can name its parent without looking up the parent's
// record.
QString benchPageId(int i) { return QStringLiteral("00000006-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

// 10,000 pages: 100 top-level pages, each with 9 children of 10 pages, titles in CJK.
QList<ZorvDocNode> benchPages() {
    QList<ZorvDocNode> pages;
    pages.reserve(10000);
    const Moment when = Moment::fromMillisecondsSinceEpoch(1700000000000LL);
    for (int i = 0; i < 10000; ++i) {
        ZorvDocNode n;
        n.uuid = benchPageId(i);
        n.docRepoId = kBenchRepo;
        n.docGroupId = kBenchGroup;
        // Each block of 100 is one top-level page, its 9 children and their 90 children. Page 357
        // is number 57 of block 3, so its parent is 305; the parent of 305 is 300, and 300 has
        // none.
        const int block = i / 100, inBlock = i % 100;
        n.puuid = inBlock == 0 ? std::nullopt
                  : inBlock < 10 ? std::optional<QString>(benchPageId(block * 100))
                                 : std::optional<QString>(benchPageId(block * 100 + inBlock / 10));
        // Siblings below the top level get distinct positions, 1 to 9 for children and 0 to 9 for
        // grandchildren. The 100 top-level pages all get 0, so their position alone does not order
        // them.
        n.orderIndex = inBlock % 10;
        n.title = QStringLiteral("第%1页 项目计划与会议记录").arg(i);
        // One millisecond more per page gives each its own creation time, and a higher index is a
        // newer page.
        n.createTime = Moment::fromMillisecondsSinceEpoch(when.millisecondsSinceEpoch() + i);
        n.updateTime = n.createTime;
        pages.append(n);
    }
    return pages;
}

// Creates the repository through the document service, then writes pages, and contents if asked
// for, in batches straight to the local service of the space's database. The tree benchmark needs
// the pages only; the search benchmarks need both.
void benchFillSpace(const QString &spaceId, bool withContents) {
    const QString path = run(SpaceUtil::getDatabasePath(spaceId));
    ZorvDocRepository repo;
    repo.uuid = kBenchRepo;
    repo.title = QStringLiteral("仓库");
    run(DocServiceImpl::getInstance(spaceId).createDocRepository(repo));
    const QList<ZorvDocNode> pages = benchPages();
    run(LocalZorvDocService::getInstance(path).batchInsertDocNodes(pages));
    if (!withContents)
        return;
    QList<ZorvDocNodeContent> contents;
    contents.reserve(pages.size());
    for (const ZorvDocNode &n : pages) {
        ZorvDocNodeContent c;
        c.docNodeId = n.uuid;
        c.docRepoId = n.docRepoId;
        c.docGroupId = n.docGroupId;
        c.title = n.title;
        QString text;
        // Every line holds the searched keyword 项目, and so does every title. All 10,000 pages are
        // therefore hits, which the result counts checked below depend on.
        for (int line = 0; line < 20; ++line)
            text += QStringLiteral("第%1行：本周的项目进度需要同步给团队，Plan the review of the release notes.\n").arg(line);
        c.textContent = text;
        c.createTime = n.createTime;
        c.updateTime = n.updateTime;
        contents.append(c);
    }
    run(LocalZorvDocService::getInstance(path).batchInsertDocNodeContents(contents));
}

} // namespace

static void BM_DocTreeBuild10000PagesFromRecords(benchmark::State &state) {
    const QList<ZorvDocNode> pages = benchPages();
    for (auto _ : state) {
        QList<ZorvDocNodePtr> records;
        records.reserve(pages.size());
        // The records are copied anew for each build, within the timed loop, so no tree starts
        // from records an earlier one has used. The figure includes these 10,000 copies.
        for (const ZorvDocNode &n : pages)
            records.append(std::make_shared<ZorvDocNode>(n));
        auto tree = ZorvDocTree::build(records);
        // Asking for the expanded list puts the flattening of the tree into the figure, beside the
        // building of it.
        benchmark::DoNotOptimize(tree->getExpandedList());
    }
}
BENCHMARK(BM_DocTreeBuild10000PagesFromRecords)->Unit(benchmark::kMillisecond);

// The group's load as the sidebar asks for it: the query of its pages and the tree.
static void BM_DocTreeLoad10000PagesThroughTheController(benchmark::State &state) {
    bench::BenchSpace space;
    run(SpaceConfigService::instance().updateCurrentSpace(space.id));
    benchFillSpace(space.id, false);
    for (auto _ : state) {
        // The cache is static and outlives the controller, so without this call a later iteration
        // could find the group already loaded and measure no query.
        ZorvDocTreeController::clearCache();
        ZorvDocTreeController controller;
        // The controller is handed a pointer to the space's shared service instance and is itself
        // gone at the end of the iteration.
        controller.setDocService(&DocServiceImpl::getInstance(space.id));
        run(controller.fetchDocTree(kBenchGroup));
        benchmark::DoNotOptimize(controller.getExpandedDocNodeList(kBenchGroup));
    }
}
// Wall time is used because the load may wait for work that costs this thread no CPU time.
BENCHMARK(BM_DocTreeLoad10000PagesThroughTheController)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_DocSearchCommonKeyword10000Contents(benchmark::State &state) {
    bench::BenchSpace space;
    benchFillSpace(space.id, true);
    DocServiceImpl &docs = DocServiceImpl::getInstance(space.id);
    {
        // The warming helper lives in its own scope and is gone before the timed loop starts.
        DocSearchHelper warm(std::nullopt, kBenchRepo, &docs, QStringLiteral("项目"));
        run(warm.startSearch()); // the keyword index is built on the first search
    }
    for (auto _ : state) {
        // A new helper for each iteration starts without results, so the count checked below comes
        // from this search alone.
        DocSearchHelper helper(std::nullopt, kBenchRepo, &docs, QStringLiteral("项目"));
        run(helper.startSearch());
        // Since every page holds the keyword, a smaller count means a search that did less work;
        // it is reported as an error and not passed off as a fast time.
        if (helper.results.size() != 10000)
            state.SkipWithError("not every page found");
    }
}
BENCHMARK(BM_DocSearchCommonKeyword10000Contents)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the sidebar shows first: the newest pages' results, while the rest are read.
static void BM_DocSearchCommonKeyword10000ContentsToFirstResults(benchmark::State &state) {
    bench::BenchSpace space;
    benchFillSpace(space.id, true);
    DocServiceImpl &docs = DocServiceImpl::getInstance(space.id);
    // A plain keyword search is enough to have the index built before the clock runs.
    run(docs.searchDocByKeyword(kBenchRepo, QStringLiteral("项目")));
    for (auto _ : state) {
        DocSearchHelper helper(std::nullopt, kBenchRepo, &docs, QStringLiteral("项目"));
        QElapsedTimer timer;
        // The value -1 stands for "not called yet", which a real elapsed time cannot be, so the
        // check after the search can tell whether the callback ran.
        qint64 firstNs = -1;
        // The callback writes to locals of this iteration by reference. That holds because run
        // returns with the search finished, before those locals go out of scope.
        helper.onFirstResults = [&](const QList<SearchResult> &first) {
            firstNs = timer.nsecsElapsed();
            benchmark::DoNotOptimize(first.size());
        };
        timer.start();
        run(helper.startSearch());
        // Both are required: first results that came, and a full set of 10,000 after them, so an
        // early answer from an incomplete search does not count.
        if (firstNs < 0 || helper.results.size() != 10000)
            state.SkipWithError("no first results");
        // Only the time to the first results is reported, though the search runs to its end. The
        // library expects seconds, so 12,000,000 ns becomes 0.012.
        state.SetIterationTime(double(firstNs) / 1e9);
    }
}
BENCHMARK(BM_DocSearchCommonKeyword10000ContentsToFirstResults)->Unit(benchmark::kMillisecond)->UseManualTime();

// The contents query alone, which both ways share.
static void BM_DocSearchContentsQueryOnly(benchmark::State &state) {
    bench::BenchSpace space;
    benchFillSpace(space.id, true);
    DocServiceImpl &docs = DocServiceImpl::getInstance(space.id);
    // The same warming as in the search benchmarks, so that the figures can be compared: what a
    // full search takes beyond this one is the cost of reading pages and extracting results.
    run(docs.searchDocByKeyword(kBenchRepo, QStringLiteral("项目")));
    for (auto _ : state)
        benchmark::DoNotOptimize(run(docs.searchDocByKeyword(kBenchRepo, QStringLiteral("项目"))));
}
BENCHMARK(BM_DocSearchContentsQueryOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The former way: the contents, then one page query per hit.
static void BM_DocSearchCommonKeyword10000ContentsOneQueryPerHit(benchmark::State &state) {
    bench::BenchSpace space;
    benchFillSpace(space.id, true);
    DocServiceImpl &docs = DocServiceImpl::getInstance(space.id);
    run(docs.searchDocByKeyword(kBenchRepo, QStringLiteral("项目")));
    for (auto _ : state) {
        const QList<ZorvDocNodeContent> contents = run(docs.searchDocByKeyword(kBenchRepo, QStringLiteral("项目")));
        int found = 0;
        for (const ZorvDocNodeContent &c : contents) {
            // The queries run one after the other, each finished before the next begins, which
            // makes 10,000 round trips. A content without a page id asks for an empty id, as
            // value_or keeps the missing value from throwing.
            const std::optional<ZorvDocNode> node = run(docs.queryNode(c.docNodeId.value_or(QString())));
            if (node) {
                ++found;
                // The matches are extracted here as well, so that this way does the work of a
                // search and not just its queries.
                benchmark::DoNotOptimize(DocSearchHelper::_extractSearchItems(c, QStringLiteral("项目")));
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
// Two iterations are fixed because each already runs one contents query and 10,000 page queries.
BENCHMARK(BM_DocSearchCommonKeyword10000ContentsOneQueryPerHit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // The platform plugin is chosen while QApplication is constructed, so the variable must be set
    // before that. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
