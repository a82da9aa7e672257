// Task item tree speed: a tree of 2,000 items built and painted in the 400 x 500
// popup (target 20 ms); Enter on a 1,000-item task with its order write (target
// 100 ms), which writes only the records whose place changed, in one batch.
#include "bench_space.h"
#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "testsupport/bench_main.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/desktop/detail/task_node_list_page.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// Two benchmarks share one generated item list: one hands it to a controller and times the
// rebuilt, painted tree, the other stores it through the task service and times inserting after a
// middle root. Each pass of the first replaces the controller's records, builds the node tree and
// runs the event loop until the page's build count rises. The second keeps its inserted items, so
// its passes depend on one another. This guard mutes the log sink and puts the previous one back;
// it is declared first in each benchmark and so is destroyed last, after the space.
struct TaskItemsBenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~TaskItemsBenchQuiet() { LogUtil::setSink(previous); }
};

// 2,000 items: 50 roots of 39 descendants each, three levels, every fifth completed.
QList<ZorvTaskNode> taskItemsBenchList(int count) {
    QList<ZorvTaskNode> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        ZorvTaskNode n;
        n.uuid = QStringLiteral("item-%1").arg(i, 5, 10, QLatin1Char('0'));
        n.id = i + 1;
        n.name = QStringLiteral("任务项 %1 · 拆分与评审").arg(i);
        n.isCompleted = i % 5 == 0;
        const int block = i / 40, inBlock = i % 40;
        if (inBlock != 0) {
            // Within a block of 40, position 0 is the root, 1 to 3 are its children, 4 to 15 hang
            // four each under those, and 16 to 39 two each under 4 to 15. For i = 57, block is 1
            // and inBlock 17, so the parent is 4 + 1 / 2 = 4 in the block, item-00044.
            const int parentInBlock = inBlock < 4 ? 0 : (inBlock < 16 ? 1 + (inBlock - 4) / 4 : 4 + (inBlock - 16) / 2);
            n.puuid = QStringLiteral("item-%1").arg(block * 40 + parentInBlock, 5, 10, QLatin1Char('0'));
        }
        n.orderIndex = inBlock;
        out.append(n);
    }
    return out;
}

void BM_TreeOf2000ItemsBuiltAndPainted(benchmark::State &state) {
    TaskItemsBenchQuiet quiet;
    bench::BenchSpace space;
    auto *controller = new TaskNodeListController(space.id, nullptr);
    auto *page = new TaskNodeListPage(controller);
    page->resize(400, 500);
    page->show();
    page->mount();
    QCoreApplication::processEvents();
    const QList<ZorvTaskNode> items = taskItemsBenchList(2000);
    // Every item expanded: all 2,000 rows are visible rows.
    for (const ZorvTaskNode &n : items)
        controller->expandedNodeIds.insert(n.uuid);
    for (auto _ : state) {
        QList<TaskNodeRecordPtr> records;
        records.reserve(items.size());
        for (const ZorvTaskNode &n : items)
            records.append(std::make_shared<ZorvTaskNode>(n));
        controller->taskNodeList = std::move(records);
        controller->buildNodeTree(controller->taskNodeList);
        // The count is read after buildNodeTree, so the loop ends only on a page build that the
        // event loop delivers; it has no time limit.
        const int before = page->buildCount();
        while (page->buildCount() == before)
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
    }
    state.counters["rows"] = double(controller->expandedNodes.size());
    delete page;
    delete controller;
}
BENCHMARK(BM_TreeOf2000ItemsBuiltAndPainted)->Unit(benchmark::kMillisecond);

void BM_EnterOnA1000ItemTaskWithItsOrderWrite(benchmark::State &state) {
    TaskItemsBenchQuiet quiet;
    bench::BenchSpace space;
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(space.id);
    ZorvTask t;
    t.name = QStringLiteral("千项任务");
    const ZorvTask task = test::run(tasks.createTask(t));
    QList<ZorvTaskNode> items = taskItemsBenchList(1000);
    for (ZorvTaskNode &n : items) {
        n.taskId = task.uuid;
        // The list builder numbered the ids from 1; they are dropped before creation, while uuid
        // and puuid keep the tree's links.
        n.id.reset();
    }
    for (const ZorvTaskNode &n : items)
        test::run(tasks.createTaskNode(n));
    auto *controller = new TaskNodeListController(space.id, nullptr);
    controller->task = task;
    test::run(controller->refresh());
    // The middle root of 25 selected: each Enter puts an item after it and renumbers the roots after.
    const QString middle = QStringLiteral("item-%1").arg(12 * 40, 5, 10, QLatin1Char('0'));
    int n = 0;
    for (auto _ : state) {
        // The root is looked up and selected again on each pass, so every Enter starts from the
        // same item.
        controller->setSelectedNode(controller->findNode(middle));
        test::run(controller->createTaskNodeFromInput(QStringLiteral("新任务项 %1").arg(++n)));
    }
    state.counters["items"] = double(controller->taskNodeList.size());
    bench::settle();
    delete controller;
}
// Inserted items stay, so the roots after the middle one grow from 12 with each Enter; the fixed
// count bounds that growth.
BENCHMARK(BM_EnterOnA1000ItemTaskWithItsOrderWrite)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
