// The phone document screens over large spaces: the documents tab's first page over 10,000
// repositories until its cards are painted (target 50 ms); a folder of 10,000 documents in the
// folder page's tree, loaded, built and painted (target 50 ms); and the repository page's
// document counts for 50 folders of 1,000 documents (target 200 ms).
#include "bench_space.h"
#include "features/doc/service/doc_service.h"
#include "core/space/space_util.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_controller.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_view.h"
#include "features/doc/mobile/mobile_doc_page.h"
#include "features/doc/mobile/repo/mobile_doc_repository_page.h"
#include "features/doc/mobile/widgets/mobile_doc_card.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>

using namespace zorv;

namespace {

// Times the phone document screens against one large space that is filled on first use and then
// shared by the three benchmarks. Each iteration builds a fresh controller, with its page or view
// where there is one, waits until the data has arrived, and sets its own iteration time, so
// building and tearing down can be left out of it. The shared space is held behind a pointer that
// main clears at the end, while the application object still exists.
constexpr int kMobileDocRepositories = 10000;
constexpr int kMobileDocTreeNodes = 10000;
constexpr int kMobileDocFolders = 50;
// Multiplied by the folder count this gives 50,000 documents, the figure the count benchmark
// checks its result against.
constexpr int kMobileDocFolderNodes = 1000;

// Filling the space is far slower than what is measured, so it is done once in the constructor,
// and only the two ids the benchmarks need are kept. The log is muted from here on.
struct MobileDocBenchSpace {
    bench::BenchSpace space;
    QString treeGroupId, countRepoId;
    MobileDocBenchSpace() {
        LogUtil::setSink([](const QString &) {});
        DocServiceImpl &docs = DocServiceImpl::getInstance(space.id);
        const QString path = test::run(SpaceUtil::getDatabasePath(space.id));
        // The bulk rows go through the local store opened on the space's own database path, in
        // batches rather than one service call per row; the service reads the same database later.
        LocalZorvDocService &store = LocalZorvDocService::getInstance(path);
        // 10,000 repositories, a minute apart, with tags and descriptions.
        QList<ZorvDocRepository> repos;
        const Moment start = Moment::local(2020, 1, 1);
        for (int i = 0; i < kMobileDocRepositories; ++i) {
            ZorvDocRepository r;
            r.title = QStringLiteral("第 %1 个文档仓库：产品设计与研发资料").arg(i);
            r.description = QStringLiteral("这是一段用来测量卡片布局的中文简介，长度足以换行。");
            r.tags = QStringLiteral("工作,资料");
            r.author = QStringLiteral("作者");
            // Each repository gets a time of its own, so an order by time has no ties; the last
            // one lies 9,999 minutes after the first.
            r.createTime = r.updateTime = start.addMilliseconds(qint64(i) * 60000);
            repos.append(r);
        }
        test::run(store.batchInsertDocRepos(repos));
        // One folder of 10,000 documents: 100 top-level ones of 99 children each.
        ZorvDocGroup tree;
        tree.docRepoId = repos.first().uuid;
        tree.title = QStringLiteral("一万篇");
        tree.orderIndex = 0;
        // The group is stored before the nodes that carry its id.
        test::run(docs.createDocGroup(tree));
        treeGroupId = tree.uuid;
        QList<ZorvDocNode> nodes;
        QString parent;
        for (int i = 0; i < kMobileDocTreeNodes; ++i) {
            ZorvDocNode n;
            n.title = QStringLiteral("第 %1 篇：关于文档工作区的一段相当长的中文标题").arg(i);
            n.docRepoId = tree.docRepoId;
            n.docGroupId = tree.uuid;
            // Node 0 is top-level with order 0, and nodes 1 to 99 are its children with orders 1
            // to 99; node 100 is the next top-level one with order 1. Each parent comes before its
            // children in the loop, so `parent` is set by the time it is used.
            const bool top = i % 100 == 0;
            n.orderIndex = top ? i / 100 : i % 100;
            if (top)
                parent = n.uuid;
            else
                n.puuid = parent;
            nodes.append(n);
        }
        test::run(store.batchInsertDocNodes(nodes));
        // A repository of 50 folders of 1,000 documents each.
        countRepoId = repos.last().uuid;
        QList<ZorvDocGroup> folders;
        QList<ZorvDocNode> counted;
        for (int g = 0; g < kMobileDocFolders; ++g) {
            ZorvDocGroup f;
            f.docRepoId = countRepoId;
            f.title = QStringLiteral("文件夹 %1").arg(g);
            f.orderIndex = g;
            f.createTime = f.updateTime = start.addMilliseconds(g);
            folders.append(f);
            for (int i = 0; i < kMobileDocFolderNodes; ++i) {
                ZorvDocNode n;
                n.title = QStringLiteral("文档 %1").arg(i);
                n.docRepoId = countRepoId;
                n.docGroupId = f.uuid;
                counted.append(n);
            }
        }
        test::run(store.batchInsertDocGroups(folders));
        test::run(store.batchInsertDocNodes(counted));
    }
    // Returns the pointer itself by reference, so main can clear it. Left to static destruction,
    // the space would go only after the QApplication in main had been destroyed.
    static std::unique_ptr<MobileDocBenchSpace> &holder() {
        static std::unique_ptr<MobileDocBenchSpace> s;
        return s;
    }
    // Builds the space on the first call. The benchmarks call it before their loops, which keeps
    // the filling out of the measured time whichever of them runs first.
    static MobileDocBenchSpace &instance() {
        if (!holder())
            holder() = std::make_unique<MobileDocBenchSpace>();
        return *holder();
    }
};

// A phone-sized window showing `page`.
std::unique_ptr<QWidget> mobileDocBenchWindow(QWidget *page) {
    auto window = std::make_unique<QWidget>();
    window->resize(390, 844);
    auto *box = new QVBoxLayout(window.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page);
    window->show();
    return window;
}

void BM_MobileDocTabFirstPageOf10000Repositories(benchmark::State &state) {
    MobileDocBenchSpace &s = MobileDocBenchSpace::instance();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu = bench::threadSeconds();
        auto *controller = new MobileDocController;
        controller->setDocService(&DocServiceImpl::getInstance(s.space.id));
        auto *page = new MobileDocPage(controller);
        controller->setParent(page);
        std::unique_ptr<QWidget> window = mobileDocBenchWindow(page);
        // A full page of cards and the total text are both awaited, since either may arrive first.
        // If they do not come, the benchmark is marked as failed instead of reporting a short
        // time.
        if (!bench::waitUntil([&] { return page->cards().size() == MobileDocController::pageSize && controller->allTotalText; }))
            state.SkipWithError("the first page did not come");
        // Carries out the pending layouts now, so the cards have their final places when the
        // window is rendered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Renders the window and its children into a pixmap, so painting is part of the time even
        // on the offscreen platform.
        benchmark::DoNotOptimize(window->grab());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // Set anew in each iteration, so the counter shows the last one, not an average.
        state.counters["ui_cpu_ms"] = (bench::threadSeconds() - cpu) * 1000;
        state.PauseTiming();
        window.reset();
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["repositories"] = kMobileDocRepositories;
}
BENCHMARK(BM_MobileDocTabFirstPageOf10000Repositories)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MobileDocTreeFolderOf10000Nodes(benchmark::State &state) {
    MobileDocBenchSpace &s = MobileDocBenchSpace::instance();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu = bench::threadSeconds();
        auto *controller = new MobileDocTreeController;
        controller->setDocService(&DocServiceImpl::getInstance(s.space.id));
        // The folder id is given to the controller and to the view before the window is shown, so
        // the load that is waited for below is that of this folder.
        controller->docGroupId = s.treeGroupId;
        auto *view = new MobileDocTreeView(controller);
        controller->setParent(view);
        view->docGroupId = s.treeGroupId;
        std::unique_ptr<QWidget> window = mobileDocBenchWindow(view);
        // Asks for one finished load and 15 made rows, enough to show that the list is being
        // filled; it does not wait for a row widget for each of the 10,000 documents.
        if (!bench::waitUntil([&] { return controller->completedLoads >= 1 && view->list()->madeRows().size() >= 15; }))
            state.SkipWithError("the rows did not come");
        benchmark::DoNotOptimize(window->grab());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["ui_cpu_ms"] = (bench::threadSeconds() - cpu) * 1000;
        state.PauseTiming();
        window.reset();
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["nodes"] = kMobileDocTreeNodes;
}
BENCHMARK(BM_MobileDocTreeFolderOf10000Nodes)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MobileDocRepositoryCounts50FoldersOf1000(benchmark::State &state) {
    MobileDocBenchSpace &s = MobileDocBenchSpace::instance();
    for (auto _ : state) {
        // A new controller each time, so no count is carried over from the last iteration. No
        // widget is involved: only the query is timed.
        MobileDocRepositoryController controller(s.countRepoId);
        controller.setDocService(&DocServiceImpl::getInstance(s.space.id));
        QElapsedTimer t;
        t.start();
        const double cpu = bench::threadSeconds();
        test::run(controller.queryGroupList());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["ui_cpu_ms"] = (bench::threadSeconds() - cpu) * 1000;
        // Checked after the time is taken: a fast query that missed documents must not pass as a
        // good result.
        if (controller.docCount() != kMobileDocFolders * kMobileDocFolderNodes)
            state.SkipWithError("wrong count");
    }
    state.counters["documents"] = kMobileDocFolders * kMobileDocFolderNodes;
}
BENCHMARK(BM_MobileDocRepositoryCounts50FoldersOf1000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // Must happen before the QApplication is built, which reads the variable; a platform chosen by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the space, if a benchmark built it, before `app` goes out of scope.
    MobileDocBenchSpace::holder().reset();
    return 0;
}
