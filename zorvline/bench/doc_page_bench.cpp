// The repository page opened with the tabs it had last time in both panes: from the page's
// making until its first whole frame (the group tabs and the tree read, the sidebar's rows,
// both panes' strips and the selected page of each pane in its rich-text editor), painted.
// Target: 200 ms.
#include "bench_space.h"
#include "features/doc/service/doc_service.h"
#include "core/space/space_config_service.h"
#include "testsupport/bench_main.h"
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_group_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_group_page.h"
#include "features/doc/desktop/group/page/zorv_doc_page_view.h"
#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_view.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// Makes one paragraph block whose content is an array with a single text run. The ids p0, p1 and
// so on are unique within a page but repeat from page to page.
Json docPageBenchParagraph(int i, const QString &text) {
    Json block = Json::object();
    block["id"] = QStringLiteral("p%1").arg(i);
    block["type"] = "paragraph";
    Json run = Json::object();
    run["type"] = "text";
    run["text"] = text;
    block["content"] = Json::array({run});
    return block;
}

// A repository of three groups and 300 pages with long Chinese titles; five pages of 80
// paragraphs each were open: three on the left, two on the right.
struct DocPageBenchSpace {
    bench::BenchSpace space;
    QString repoId;
    QString groupId;
    QStringList left, right;

    // Builds the stored state from the top down: repository, groups, pages, the contents of the
    // open pages and last the saved tab layout. Each step uses the uuids of the ones before it, so
    // the order cannot be changed freely.
    DocPageBenchSpace() {
        LogUtil::setSink([](const QString &) {});
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        DocServiceImpl &docs = DocServiceImpl::getInstance(space.id);
        ZorvDocRepository repo;
        repo.title = QStringLiteral("产品设计与研发文档库");
        test::run(docs.createDocRepository(repo));
        repoId = repo.uuid;
        QList<ZorvDocNode> open;
        for (int g = 0; g < 3; ++g) {
            ZorvDocGroup group;
            group.title = QStringLiteral("第%1章 架构设计与实现细节").arg(g + 1);
            group.docRepoId = repo.uuid;
            group.orderIndex = g;
            test::run(docs.createDocGroup(group));
            if (g == 0)
                groupId = group.uuid;
            for (int i = 0; i < 100; ++i) {
                ZorvDocNode page;
                page.title = QStringLiteral("第%1篇：多设备同步冲突处理与离线优先的数据合并策略说明").arg(i + 1);
                page.docRepoId = repo.uuid;
                page.docGroupId = group.uuid;
                page.docNodeType = QStringLiteral("richtext");
                page.orderIndex = i;
                test::run(docs.createDocNode(page));
                // The first five pages of the first group are the ones that were open; their order
                // here decides which pane they go to.
                if (g == 0 && i < 5)
                    open << page;
            }
        }
        // Only the five open pages get contents. The other 295 exist as titled nodes, which is
        // enough to fill the tree.
        for (int k = 0; k < open.size(); ++k) {
            ZorvDocNodeContent content;
            content.docNodeId = open[k].uuid;
            content.docRepoId = repo.uuid;
            content.docGroupId = groupId;
            content.title = open[k].title;
            content.docNodeType = open[k].docNodeType;
            Json blocks = Json::array();
            QString text;
            for (int i = 0; i < 80; ++i) {
                const QString line = QStringLiteral("第%1段：设备之间的同步在网络恢复后自动继续，冲突按更新时间合并。"
                                                    "Latin text mixed with 中文 and a few more words.")
                                         .arg(i + 1);
                blocks.push_back(docPageBenchParagraph(i, line));
                // The same lines are also collected as plain text, so that the page's text and its
                // block document agree.
                text += line + u'\n';
            }
            Json doc = Json::object();
            doc["version"] = 1;
            doc["blocks"] = blocks;
            content.docNodeContent = QString::fromStdString(doc.dump());
            content.textContent = text;
            test::run(docs.updateDocNodeContent(content));
        }
        // Makes the saved tab records for the open pages from `from` up to but not including `to`.
        // Each node is read back from the service, so the record carries it as stored; the local
        // copy stands in if the query finds nothing.
        auto records = [&](int from, int to) {
            Json list = Json::array();
            for (int k = from; k < to; ++k) {
                const std::optional<ZorvDocNode> stored = test::run(docs.queryNode(open[k].uuid));
                Json record = Json::object();
                record["id"] = open[k].uuid;
                record["title"] = open[k].title.value_or(QString());
                record["type"] = "ZorvDocNode";
                record["data"] = stored.value_or(open[k]).toJson();
                list.push_back(record);
            }
            return list;
        };
        for (int k = 0; k < 3; ++k)
            left << open[k].uuid;
        for (int k = 3; k < 5; ++k)
            right << open[k].uuid;
        Json state = Json::object();
        state["splitPosition"] = 0.45;
        state["primaryOpenItems"] = records(0, 3);
        state["secondaryOpenItems"] = records(3, 5);
        // Selects the second tab on the left (page 2) and the first on the right (page 4). These
        // ids must be among the records above, and both pages have contents for their editors to
        // load.
        state["selectItems"] = Json::array({left[1], right[0]});
        // The key ends in the repository's id, which ties the saved layout to the repository that
        // the benchmark window opens.
        configService().writeConfig(ZorvDocContentLayoutController::kRepoStateKeyPrefix + repoId,
                                    QString::fromStdString(state.dump()));
        DesktopPageWrapper::installGlobalStatusBar();
        // Lets work left over from the setup finish here, so that it does not fall into the first
        // measured opening.
        bench::settle();
    }
};

// The selected page of each pane shows in its editor.
int docPageBenchEditorsShown(QWidget *window) {
    int shown = 0;
    for (ZorvRichContentView *view : window->findChildren<ZorvRichContentView *>())
        shown += view->isVisible() && view->editor() && view->editor()->isVisible();
    return shown;
}

// The page in a shown 1200 × 800 window, as the route makes it.
struct DocPageBenchWindow {
    QWidget window;
    ZorvDocGroupPage *page = nullptr;
    // The controller is made first because the page takes it in its constructor, and is then
    // handed to the page as its parent. The layout gives the page to the window, so destroying the
    // window member frees them all.
    explicit DocPageBenchWindow(const DocPageBenchSpace &s) {
        window.resize(1200, 800);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        auto *controller = new ZorvDocGroupController(std::nullopt, std::nullopt, s.repoId);
        page = new ZorvDocGroupPage(controller);
        controller->setParent(page);
        box->addWidget(page);
        window.show();
    }
    // Polled while the page fills in, so the page view and the tree may still be null. It is true
    // once the first load is done, the tree shows at least 15 rows and an editor is visible for
    // each of the two panes. The cast is needed because the helper takes a non-const widget, which
    // it only reads.
    bool wholeFrame() const {
        ZorvDocGroupController *c = page->groupController();
        ZorvDocTreeView *tree = page->pageView() ? page->pageView()->treeView() : nullptr;
        return c && c->firstLoadDone() && tree && tree->body()->visiblePageRows().size() >= 15 &&
               docPageBenchEditorsShown(const_cast<QWidget *>(&window)) >= 2;
    }
};

void BM_DocPageWithRestoredTabsInBothPanesToFirstPaint(benchmark::State &state) {
    DocPageBenchSpace space; // ends while the application runs
    for (auto _ : state) {
        // The first opening of the repository in this run of the program.
        ZorvDocTreeController::clearCache();
        // The tabs have a cache of their own beside the tree's. If either were kept, the
        // iterations after the first would measure a reopening and not a first opening.
        DocGroupTabController::resetCacheForTests();
        QElapsedTimer t;
        t.start();
        auto page = std::make_unique<DocPageBenchWindow>(space);
        // Turns the event loop until the page is complete. On a timeout the benchmark is marked as
        // failed and the loop is left, so that no time is recorded for a half-filled page.
        if (!bench::waitUntil([&] { return page->wholeFrame(); })) {
            state.SkipWithError("the page did not fill in");
            break;
        }
        // The condition above only says that the widgets are there; grab() paints the whole
        // window, so the time ends with a finished frame.
        benchmark::DoNotOptimize(page->window.grab());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        page.reset();
        // Objects released with deleteLater() go only when their deferred-delete events are
        // delivered. Sending these here and then settling finishes the old page's teardown before
        // the next opening is timed; the iteration's time has already been set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["editors"] = 2;
}
BENCHMARK(BM_DocPageWithRestoredTabsInBothPanesToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) { return test::runBenchmarks<QApplication>(argc, argv); }
