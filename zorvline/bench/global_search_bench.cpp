// Global search and tag management: a search keystroke over 100,000 notes to the
// painted list (target: under 16 ms of the UI thread; the query runs on the
// database's worker), the first paint of 500 task result cards (100 ms), and
// the tag page over 5,000 tags to its first painted grid (100 ms).
#include "bench_space.h"
#include "service/space/space_util.h"
#include "service/tag/tag_service.h"
#include "view/desktop/global/search/global_search_controller.h"
#include "view/desktop/global/search/global_search_view.h"
#include "view/desktop/tag_manage/tag_manage_controller.h"
#include "view/desktop/tag_manage/tag_manage_page_desktop.h"
#include "widgets/desktop/desktop_sidebar_controls.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>

using namespace zorv;

namespace {

// CPU time of the calling (UI) thread, in seconds.
double globalSearchBenchThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Sleeps in the event loop until the condition holds (at most 20 s); idle time costs no CPU.
bool globalSearchBenchWait(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (t.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct GlobalSearchBenchSpace {
    bench::BenchSpace space;
    GlobalSearchBenchSpace() {
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, space.id);
        const QString path = test::run(SpaceUtil::getDatabasePath(space.id));
        LocalZorvNoteService &notes = LocalZorvNoteService::getInstance(path);
        const Moment start = Moment::local(2021, 6, 1);
        QList<ZorvNote> batch;
        for (int i = 0; i < 100000; ++i) {
            ZorvNote n;
            n.title = QStringLiteral("会议纪要 %1 · 项目复盘").arg(i);
            n.textContent = QStringLiteral("讨论了第 %1 号议题的进展与风险，下一步行动见附录。").arg(i);
            n.previewContent = n.textContent;
            n.noteType = QStringLiteral("richtext");
            n.createTime = start.addSeconds(30LL * i);
            n.updateTime = n.createTime;
            batch.append(n);
            if (batch.size() == 10000) {
                test::run(notes.batchInsertNotes(batch));
                batch.clear();
            }
        }
        std::shared_ptr<SqliteDatabase> database = test::run(LocalDatabase::getInstance(path));
        test::run(SearchIndex::of(*database)->ensureBuilt());
        LocalTagService &tags = LocalTagService::getInstance(path);
        for (int i = 0; i < 5000; ++i) {
            ZorvTag t(QStringLiteral("标签-%1-很长的名字用于测试截断").arg(i));
            t.color = TagManageController::palette().at(i % 8);
            test::run(tags.saveTag(t));
        }
    }
    static std::unique_ptr<GlobalSearchBenchSpace> &holder() {
        static std::unique_ptr<GlobalSearchBenchSpace> s;
        return s;
    }
    static GlobalSearchBenchSpace &instance() {
        if (!holder())
            holder() = std::make_unique<GlobalSearchBenchSpace>();
        return *holder();
    }
};

// The search view in a shown window of the dialog's size.
struct GlobalSearchBenchView {
    QWidget window;
    GlobalSearchController *controller;
    GlobalSearchView *view;
    GlobalSearchBenchView() {
        window.resize(960, 760);
        controller = new GlobalSearchController(std::nullopt, std::nullopt);
        view = new GlobalSearchView(controller, &window);
        controller->setParent(view);
        view->setGeometry(0, 0, 960, 760);
        window.show();
    }
    void paint() { benchmark::DoNotOptimize(window.grab()); }
};

void BM_GlobalSearchKeystrokeOver100kNotesToPaintedList(benchmark::State &state) {
    GlobalSearchBenchSpace::instance();
    GlobalSearchBenchView page;
    globalSearchBenchWait([&] { return page.controller->searchesStarted() > 0 && !page.controller->hasPendingSearch(); });
    const QString keywords[] = {QStringLiteral("议题的进展"), QStringLiteral("第 4242 号")};
    int k = 0;
    double wall = 0;
    for (auto _ : state) {
        const QString keyword = keywords[k++ % 2];
        QElapsedTimer t;
        t.start();
        const double cpu = globalSearchBenchThreadSeconds();
        page.controller->keywordController()->setText(keyword);
        page.controller->onSearchKeywordChanged(keyword);
        if (!globalSearchBenchWait([&] {
                return !page.controller->hasPendingSearch() && !page.view->resultCards().isEmpty();
            }))
            state.SkipWithError("the list did not follow the keyword");
        page.paint();
        state.SetIterationTime(globalSearchBenchThreadSeconds() - cpu);
        wall += double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["wall_ms"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    state.counters["cards"] = double(page.view->resultCards().size());
}
BENCHMARK(BM_GlobalSearchKeystrokeOver100kNotesToPaintedList)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GlobalSearchFirstPaintOf500TaskCards(benchmark::State &state) {
    QList<search::SearchResultPtr> results;
    for (int i = 0; i < 500; ++i) {
        search::TaskSummary s;
        s.uuid = QStringLiteral("task-%1").arg(i);
        s.name = QStringLiteral("任务 %1：整理季度目标与关键结果").arg(i);
        s.description = QStringLiteral("拆分为每周可交付的小步骤，并在周五复盘进度。");
        s.tags = QStringLiteral("工作,计划,季度");
        s.createTime = Moment::local(2024, 3, 1).addSeconds(i * 60);
        s.isCompleted = i % 4 == 0;
        results << std::make_shared<search::TaskSearchResult>(s);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<GlobalSearchBenchView>();
        page->controller->selectedType = search::SearchTypeLabel::task;
        page->paint();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        page->controller->results = results;
        page->controller->updateView();
        QCoreApplication::sendPostedEvents();
        page->paint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GlobalSearchFirstPaintOf500TaskCards)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TagManagePageOver5000TagsToFirstPaintedGrid(benchmark::State &state) {
    GlobalSearchBenchSpace::instance();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto window = std::make_unique<QWidget>();
        window->resize(1200, 700);
        auto *controller = new TagManageController;
        auto *page = new TagManagePageDesktop(controller, window.get());
        controller->setParent(page);
        page->setGeometry(0, 0, 1200, 700);
        window->show();
        if (!globalSearchBenchWait([&] { return page->listState() == QStringLiteral("grid"); }))
            state.SkipWithError("the grid did not come");
        benchmark::DoNotOptimize(window->grab());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["tags"] = double(controller->filteredTags().size());
        state.PauseTiming();
        window.reset();
        bench::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TagManagePageOver5000TagsToFirstPaintedGrid)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GlobalSearchBenchSpace::holder().reset();
    return 0;
}
