// The document tree sidebar over a group of 10,000 pages: opening it until its first rows
// are painted (the group's load and tree building included; target 50 ms), and one frame
// of a steady scroll through the rows (target 8 ms).
#include "bench_space.h"
#include "features/doc/service/doc_service.h"
#include "core/space/space_util.h"
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_view.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

constexpr int kDocTreeBenchPages = 10000;

// The repository page as the tree sees it: one group, active.
class DocTreeBenchHost : public QObject, public ZorvDocTreeHost {
public:
    // Empty until the DocTreeBenchSpace constructor fills them in, which happens before a view is
    // bound to this host.
    QString repoId, groupId;
    QList<ZorvDocGroup> groups;
    std::optional<QString> treeDocRepoId() const override { return repoId; }
    std::optional<QString> treeDocGroupId() const override { return groupId; }
    QList<ZorvDocGroup> treeDocGroups() const override { return groups; }
    // True from the start, because the group list is complete before the tree first asks for it.
    bool treeDocGroupsLoaded() const override { return true; }
    std::optional<QString> treeSelectedDocNodeId() const override { return std::nullopt; }
    // Requests from the tree to the page around it end here without effect, so the figures hold
    // the work of the tree and none of a page's.
    void treeSyncActiveDocGroup(const QString &) override {}
    void treeSelectDocGroup(const QString &) override {}
    void treeOpenDocNode(const ZorvDocNode &, std::optional<OpenPosition>, std::optional<SearchItem>) override {}
    void treeUpdateView() override {}
    ZorvDocTreeTabs *treeContentTabs() override { return nullptr; }
};


// A repository with one group of 10,000 pages: 100 top-level pages of 99 children each,
// long Chinese titles.
struct DocTreeBenchSpace {
    bench::BenchSpace space;
    DocTreeBenchHost host;
    DocTreeBenchSpace() {
        // The sink drops log lines, so that writing them takes no part in the timings. It is set
        // before the first service call.
        LogUtil::setSink([](const QString &) {});
        DocServiceImpl &docs = DocServiceImpl::getInstance(space.id);
        ZorvDocRepository repo;
        repo.title = QStringLiteral("性能仓库");
        test::run(docs.createDocRepository(repo));
        ZorvDocGroup group;
        group.title = QStringLiteral("一万篇");
        group.docRepoId = repo.uuid;
        group.orderIndex = 0;
        test::run(docs.createDocGroup(group));
        // Pages go to the local service by database path in one batch, which spares 10,000
        // separate calls through the document service.
        const QString path = test::run(SpaceUtil::getDatabasePath(space.id));
        QList<ZorvDocNode> nodes;
        nodes.reserve(kDocTreeBenchPages);
        QString parent;
        for (int i = 0; i < kDocTreeBenchPages; ++i) {
            ZorvDocNode n;
            n.title = QStringLiteral("第 %1 篇：关于文档工作区的一段相当长的中文标题").arg(i);
            n.docRepoId = repo.uuid;
            n.docGroupId = group.uuid;
            // The first page of each hundred is the parent of the 99 that follow, so it has to
            // come first in the loop. Page 200 is top-level at position 2 and becomes the parent;
            // page 250 hangs under it at position 50.
            const bool top = i % 100 == 0;
            n.orderIndex = top ? i / 100 : i % 100;
            if (top)
                parent = n.uuid;
            else
                n.puuid = parent;
            nodes.append(n);
        }
        test::run(LocalZorvDocService::getInstance(path).batchInsertDocNodes(nodes));
        // The host takes the ids of the records created above, so the tree asks for the very group
        // that holds the pages.
        host.repoId = repo.uuid;
        host.groupId = group.uuid;
        host.groups = {group};
    }
    // A pointer that main can reset, because a plain static object would be destroyed only after
    // main has returned, when the QApplication is already gone.
    static std::unique_ptr<DocTreeBenchSpace> &holder() {
        static std::unique_ptr<DocTreeBenchSpace> s;
        return s;
    }
    // The first caller pays for creating the space and both benchmarks then share it. A call after
    // the reset in main would build a new one.
    static DocTreeBenchSpace &instance() {
        if (!holder())
            holder() = std::make_unique<DocTreeBenchSpace>();
        return *holder();
    }
};

// The sidebar in a shown window, 300 × 760, every top-level page expanded.
struct DocTreeBenchView {
    // The window is held by value and is the parent of the controller and the view, so Qt deletes
    // both with it. The two raw pointers are not to be deleted by hand and end with the window.
    QWidget window;
    ZorvDocTreeController *controller;
    ZorvDocTreeView *view;
    explicit DocTreeBenchView(DocTreeBenchSpace &s) {
        window.resize(300, 760);
        controller = new ZorvDocTreeController(&window);
        controller->setDocService(&DocServiceImpl::getInstance(s.space.id));
        view = new ZorvDocTreeView(controller, &window);
        view->setGeometry(0, 0, 300, 760);
        window.show();
        // The order matters: service set, view made and host bound, and only then is the group
        // expanded, so that the expansion finds them all in place.
        controller->bindDocGroupController(&s.host);
        controller->expandDocGroup(s.host.groupId);
    }
    int rows() const { return int(view->body()->visiblePageRows().size()); }
    // Grabbing renders the window into a pixmap before it returns, so the painting falls inside
    // the caller's timing and does not wait for a paint event.
    void paint() { benchmark::DoNotOptimize(window.grab()); }
};

void BM_DocTree10000PagesToFirstRowsPainted(benchmark::State &state) {
    DocTreeBenchSpace &space = DocTreeBenchSpace::instance();
    for (auto _ : state) {
        // Nothing cached from the last opening.
        ZorvDocTreeController::clearCache();
        QElapsedTimer t;
        // The clock starts before the window exists, so the time covers making the widgets,
        // loading the group, building the tree, laying out and painting.
        t.start();
        auto page = std::make_unique<DocTreeBenchView>(space);
        // The constructor may return before the rows are there, so their number is polled. Fifteen
        // rows count as the first screen.
        if (!bench::waitUntil([&] { return page->rows() >= 15; }))
            state.SkipWithError("the rows did not come");
        page->paint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // Destroying the window and settling come after the time has been taken, and before the
        // next opening, so nothing left over from this view runs inside the next measurement.
        page.reset();
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["pages"] = kDocTreeBenchPages;
}
BENCHMARK(BM_DocTree10000PagesToFirstRowsPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DocTreeScrollFrame(benchmark::State &state) {
    DocTreeBenchSpace &space = DocTreeBenchSpace::instance();
    DocTreeBenchView page(space);
    bench::waitUntil([&] { return page.rows() >= 15; });
    // Every top-level page open: 10,000 visible rows.
    auto tree = page.controller->getDocTreeForGroup(space.host.groupId);
    // The flag is set on the nodes directly, so the rows change only with the updateView call that
    // follows. The 100 roots and their 9,900 children give the 10,000 rows; a group without roots
    // yields an empty list.
    for (const ZorvDocTreeNodePtr &n : tree->roots.value_or(QList<ZorvDocTreeNodePtr>{}))
        n->expanded = true;
    page.controller->updateView();
    QScrollBar *bar = page.view->body()->verticalScrollBar();
    // For 10,000 rows this range means more than 30 px a row, so the wait lasts until the opened
    // pages have entered the scroll range.
    bench::waitUntil([&] { return bar->maximum() > 300000; });
    // The first paint of the opened tree costs more than a scroll step may, so it is done before
    // the loop.
    page.paint();
    // Step 3 scrolls to 120. Past the end the remainder brings the position back to the top: with
    // a maximum of 300,040, step 7,501 gives 0. The lower bound of 1 keeps the remainder from
    // dividing by zero.
    int step = 0;
    for (auto _ : state) {
        // One frame of a steady scroll: 40 px further, laid out and painted.
        const int next = (step++ * 40) % std::max(1, bar->maximum());
        QElapsedTimer t;
        t.start();
        bar->setValue(next);
        page.paint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = double(page.view->body()->items().size());
}
BENCHMARK(BM_DocTreeScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // A platform set by the caller is kept, so the same benchmark can also run on a real display.
    // Offscreen is only the default, and it must be set before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DocTreeBenchSpace::holder().reset(); // while the application still runs
    return 0;
}
