// Global search and tag management: a search keystroke over 100,000 notes to the
// painted list (target: under 16 ms of the UI thread; the query runs on the
// database's worker), the first paint of 500 task result cards (100 ms), and
// the tag page over 5,000 tags to its first painted grid (100 ms).
#include "bench_space.h"
#include "testsupport/bench_main.h"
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
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>

using namespace zorv;

namespace {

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

// Counts the paints of what `counts` picks, as the window's own repaints make them (a change
// is painted once, as in the program; no second paint by a grab).
struct GlobalSearchBenchPaints : QObject {
    std::function<bool(QObject *)> counts;
    int paints = 0;
    explicit GlobalSearchBenchPaints(std::function<bool(QObject *)> what) : counts(std::move(what)) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && counts(watched))
            ++paints;
        return false;
    }
    // Waits for a paint after the `since`-th; false when none came.
    bool paintedSince(int since) {
        return bench::waitUntil([&] { return paints > since; });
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
    GlobalSearchBenchPaints cards{[](QObject *o) { return qobject_cast<GlobalSearchResultCard *>(o) != nullptr; }};
};

void BM_GlobalSearchKeystrokeOver100kNotesToPaintedList(benchmark::State &state) {
    GlobalSearchBenchSpace::instance();
    GlobalSearchBenchView page;
    bench::waitUntil([&] { return page.controller->searchesStarted() > 0 && !page.controller->hasPendingSearch(); });
    const QString keywords[] = {QStringLiteral("议题的进展"), QStringLiteral("第 4242 号")};
    int k = 0;
    double wall = 0, paint = 0;
    for (auto _ : state) {
        const QString keyword = keywords[k++ % 2];
        const int paintsBefore = page.cards.paints;
        QElapsedTimer t;
        t.start();
        const double cpu = bench::threadSeconds();
        page.controller->keywordController()->setText(keyword);
        page.controller->onSearchKeywordChanged(keyword);
        if (!bench::waitUntil([&] {
                return !page.controller->hasPendingSearch() && !page.view->resultCards().isEmpty();
            }))
            state.SkipWithError("the list did not follow the keyword");
        const double painting = bench::threadSeconds();
        if (!page.cards.paintedSince(paintsBefore))
            state.SkipWithError("the list was not painted");
        const double end = bench::threadSeconds();
        state.SetIterationTime(end - cpu);
        paint += (end - painting) * 1000;
        wall += double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["wall_ms"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    state.counters["paint_ms"] = benchmark::Counter(paint, benchmark::Counter::kAvgIterations);
    state.counters["cards"] = double(page.view->resultCards().size());
}
BENCHMARK(BM_GlobalSearchKeystrokeOver100kNotesToPaintedList)->UseManualTime()->Unit(benchmark::kMillisecond);

// A keyword typed a key every `gap_ms` in the field ("第", "第 ", "第 4", "第 42", "第 424", "第 4242",
// each prefix finding other notes): from the last key to the painted list of the keyword,
// the CPU of the whole process and of the UI thread a key.
void BM_GlobalSearchWordTypedFastToPaintedList(benchmark::State &state) {
    GlobalSearchBenchSpace::instance();
    GlobalSearchBenchView page;
    bench::waitUntil([&] { return page.controller->searchesStarted() > 0 && !page.controller->hasPendingSearch(); });
    auto *edit = page.view->findChild<QLineEdit *>(QStringLiteral("GlobalSearchEdit"));
    const QString word = QStringLiteral("第 4242");
    const int gap = int(state.range(0));
    double cpu = 0, uiCpu = 0;
    for (auto _ : state) {
        edit->clear();
        page.controller->keywordController()->setText(QString());
        page.controller->onSearchKeywordChanged(QString());
        bench::waitUntil([&] { return !page.controller->hasPendingSearch(); });
        bench::settle(200);
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        const double cpu0 = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9, ui0 = bench::threadSeconds();
        QElapsedTimer t;
        for (int i = 0; i < word.size(); ++i) {
            if (i + 1 == word.size())
                t.start();
            // A key with its text, as the keyboard gives it: the field's own edit signal follows.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, word.mid(i, 1));
            QCoreApplication::sendEvent(edit, &press);
            if (i + 1 < word.size())
                bench::settle(gap);
        }
        const int paintsBefore = page.cards.paints;
        if (!bench::waitUntil([&] {
                return !page.controller->hasPendingSearch() && page.controller->keyword() == word &&
                       !page.view->resultCards().isEmpty();
            }))
            state.SkipWithError("the list did not follow the keyword");
        if (!page.cards.paintedSince(paintsBefore))
            state.SkipWithError("the list was not painted");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        bench::settle(100);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        cpu += double(ts.tv_sec) + double(ts.tv_nsec) / 1e9 - cpu0;
        uiCpu += bench::threadSeconds() - ui0;
    }
    const double keyCount = double(state.iterations()) * double(word.size());
    state.counters["cpu_per_key_ms"] = cpu * 1000 / keyCount;
    state.counters["ui_cpu_per_key_ms"] = uiCpu * 1000 / keyCount;
}
BENCHMARK(BM_GlobalSearchWordTypedFastToPaintedList)
    ->Arg(30)
    ->Arg(120)
    ->ArgName("gap_ms")
    ->Iterations(12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
        // Its own first search over (in a space or without one) before the results come.
        bench::waitUntil([&] { return page->window.isVisible() && !page->controller->hasPendingSearch(); });
        bench::settle();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const int paintsBefore = page->cards.paints;
        page->controller->results = results;
        page->controller->hasError = false;
        page->controller->updateView();
        if (!page->cards.paintedSince(paintsBefore))
            state.SkipWithError("the cards were not painted");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["cards_built"] = double(page->view->resultCards().size());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GlobalSearchFirstPaintOf500TaskCards)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TagManagePageOver5000TagsToFirstPaintedGrid(benchmark::State &state) {
    GlobalSearchBenchSpace::instance();
    for (auto _ : state) {
        TagManageGrid *grid = nullptr;
        GlobalSearchBenchPaints gridPaints{[&grid](QObject *o) { return grid && o == grid->viewport() && !grid->tags().isEmpty(); }};
        QElapsedTimer t;
        t.start();
        auto window = std::make_unique<QWidget>();
        window->resize(1200, 700);
        auto *controller = new TagManageController;
        auto *page = new TagManagePageDesktop(controller, window.get());
        controller->setParent(page);
        page->setGeometry(0, 0, 1200, 700);
        window->show();
        grid = page->grid();
        if (!bench::waitUntil([&] { return page->listState() == QStringLiteral("grid"); }) || !gridPaints.paintedSince(0))
            state.SkipWithError("the grid did not come");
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
    zorv::settleAllocatorBounds();
    return test::runBenchmarks<QApplication>(argc, argv, [] { GlobalSearchBenchSpace::holder().reset(); });
}
