// Linked collections: the reload of a collection of 1,000 items to its painted page (target:
// under 300 ms), with the lookup of every item's note, document or task; the counter
// "ui_cpu_ms" is the UI thread's share (the queries run on the database's worker).
#include "bench_space.h"
#include "features/doc/service/doc_service.h"
#include "features/links_tags/service/link_service.h"
#include "core/space/space_util.h"
#include "testsupport/bench_main.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_controller.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_view.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>

using namespace zorv;

namespace {

// A space with one collection of 1,000 items: 400 notes, 300 documents, 300 tasks.
struct ZorvLinkBenchSpace {
    // Declared first and so destroyed last, after the id that belongs to it.
    bench::BenchSpace space;
    QString linkSetId;
    ZorvLinkBenchSpace() {
        // Makes this space the current one in the configuration; the controller in the benchmark
        // is handed only a collection id, not a space id.
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, space.id);
        const QString path = test::run(SpaceUtil::getDatabasePath(space.id));
        const Moment start = Moment::local(2024, 1, 1);
        QList<ZorvLink> items;
        // Collects links while the targets are made. Their linkSetId stays open until the
        // collection exists, and is filled in just before each link is stored.
        auto item = [&](const QString &type, const QString &target, const QString &title) {
            ZorvLink l;
            l.type = type;
            l.targetUuid = target;
            l.title = title;
            items << l;
        };
        QList<ZorvNote> notes;
        for (int i = 0; i < 400; ++i) {
            ZorvNote n;
            n.title = QStringLiteral("读书笔记 %1 · 第三章的要点").arg(i);
            n.previewContent = QStringLiteral("作者用三个例子说明了本地优先的取舍，第 %1 条最有意思。").arg(i);
            n.textContent = n.previewContent;
            // Every fifth note (0, 5, ... 395) is a mind map, so 80 of the 400. Its preview is
            // replaced below by a JSON tree, while textContent keeps the plain sentence copied
            // above.
            n.noteType = i % 5 == 0 ? QStringLiteral("mindmap") : QStringLiteral("richtext");
            if (i % 5 == 0)
                n.previewContent = QStringLiteral(R"({"root":{"data":{"text":"要点 %1"},"children":[]}})").arg(i);
            n.tags = QStringLiteral("读书,第三章");
            n.createTime = start.addSeconds(60LL * i);
            n.updateTime = n.createTime;
            notes << n;
            item(QStringLiteral("note"), n.uuid, *n.title);
        }
        test::run(LocalZorvNoteService::getInstance(path).batchInsertNotes(notes));
        DocServiceImpl &docs = DocServiceImpl::getInstance(space.id);
        ZorvDocRepository repo;
        repo.title = QStringLiteral("资料库");
        // The order matters: the group carries the repository's uuid, each node carries both, and
        // each content carries all three, so every parent is stored before what refers to it.
        test::run(docs.createDocRepository(repo));
        ZorvDocGroup group;
        group.docRepoId = repo.uuid;
        group.title = QStringLiteral("分组");
        test::run(docs.createDocGroup(group));
        for (int i = 0; i < 300; ++i) {
            ZorvDocNode node;
            node.docRepoId = repo.uuid;
            node.docGroupId = group.uuid;
            node.title = QStringLiteral("文档 %1").arg(i);
            test::run(docs.createDocNode(node));
            ZorvDocNodeContent content;
            content.docNodeId = node.uuid;
            content.docRepoId = repo.uuid;
            content.docGroupId = group.uuid;
            content.title = node.title;
            content.docNodeType = QStringLiteral("richtext");
            content.previewContent = QStringLiteral("同步协议的第 %1 节：消息按设备分目录保存。").arg(i);
            test::run(docs.updateDocNodeContent(content));
            item(QStringLiteral("doc"), node.uuid, *node.title);
        }
        QList<ZorvTask> tasks;
        for (int i = 0; i < 300; ++i) {
            ZorvTask t;
            t.name = QStringLiteral("任务 %1：整理读书笔记").arg(i);
            t.description = QStringLiteral("把第三章的要点整理成一页。");
            t.createTime = start.addSeconds(120LL * i);
            tasks << t;
            item(QStringLiteral("task"), t.uuid, *t.name);
        }
        test::run(LocalZorvTaskService::getInstance(path).batchInsertTasks(tasks));
        ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(space.id);
        ZorvLinkSet set;
        set.title = QStringLiteral("读书合集");
        // The uuid is taken from the set the service returns, not from the local one passed in.
        linkSetId = test::run(links.createLinkSet(set))->uuid;
        // Links are stored one call at a time, 1,000 in all, in the order notes, documents, tasks.
        for (ZorvLink &l : items) {
            l.linkSetId = linkSetId;
            test::run(links.createLink(l));
        }
        bench::settle();
    }
    // Kept apart from instance() so that main can release the space without building it: if no
    // benchmark asked for it, the reset acts on an empty pointer.
    static std::unique_ptr<ZorvLinkBenchSpace> &holder() {
        static std::unique_ptr<ZorvLinkBenchSpace> s;
        return s;
    }
    static ZorvLinkBenchSpace &instance() {
        // Built on first use and kept, because the library may call the benchmark function several
        // times while it settles on an iteration count, and each call would otherwise repeat the
        // whole seeding.
        if (!holder())
            holder() = std::make_unique<ZorvLinkBenchSpace>();
        return *holder();
    }
};

void BM_ZorvLinkReloadOf1000ItemsToPaintedPage(benchmark::State &state) {
    ZorvLinkBenchSpace &space = ZorvLinkBenchSpace::instance();
    QWidget window;
    window.resize(520, 800);
    // The page needs the controller at construction, so the controller comes first and becomes the
    // page's child afterwards. The window on the stack owns the page and so frees both.
    auto *controller = new ZorvLinkSetDetailController(space.linkSetId);
    auto *page = new ZorvLinkSetDetailView(controller, [] {}, &window);
    controller->setParent(page);
    page->setGeometry(0, 0, 520, 800);
    window.show();
    // The first load must be over, or the first iteration would measure it instead of a reload.
    // The count is tested too, since before any load starts the two flags alone could already read
    // as finished.
    if (!bench::waitUntil([&] { return controller->loadsStarted() > 0 && !controller->isLoading() && !controller->isFetching(); }))
        state.SkipWithError("the first load did not end");
    double cpuTotal = 0;
    for (auto _ : state) {
        // The wait below asks for a higher count than this one: with 1 load before, it ends only
        // once a second has started and its fetch is over. Without it, an idle controller could
        // end the wait at once.
        const quint64 before = controller->loadsStarted();
        QElapsedTimer t;
        t.start();
        const double cpu = bench::threadSeconds();
        fireAndForget(controller->fetchLinkList());
        if (!bench::waitUntil([&] { return controller->loadsStarted() > before && !controller->isFetching(); }))
            state.SkipWithError("the reload did not end");
        // Delivers events still queued, such as layout requests, so that the grab paints the page
        // in its new state.
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(window.grab());
        // CPU seconds of this thread are summed apart from the wall time given to
        // SetIterationTime, which manual timing needs in every iteration.
        cpuTotal += bench::threadSeconds() - cpu;
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    // kAvgIterations divides the sum by the iterations: 0.5 s over 10 reloads shows as 50 ms.
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpuTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["items"] = double(controller->allLinks.size());
    state.counters["cards"] = double(page->cards().size());
}
BENCHMARK(BM_ZorvLinkReloadOf1000ItemsToPaintedPage)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // The callback destroys the seeded space explicitly rather than leaving it to the destruction
    // of statics after main returns.
    return test::runBenchmarks<QApplication>(argc, argv, [] { ZorvLinkBenchSpace::holder().reset(); });
}
