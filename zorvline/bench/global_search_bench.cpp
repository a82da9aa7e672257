// Global search and tag management: a keystroke in the global search dialog over 100,000 notes
// of 0.5-4 KB ("会议" typed key by key and taken back, the common word in many notes), from the
// key to the settled list (its last frame on the X server, nothing more painted for 100 ms), as
// the real program's benchmark (runner/bench/search_program_bench.cpp) times it over X (target:
// under 50 ms, and under 50 ms of CPU a key); a word typed fast; the first paint of 500 task
// result cards (100 ms); and the tag page over 5,000 tags to its first painted grid (100 ms).
// The windows show on an Xvfb of the benchmark's own unless QT_QPA_PLATFORM names a platform.
#include "bench_space.h"
#include "bench_x_frame.h"
#include "testsupport/bench_main.h"
#include "testsupport/search_bench_notes.h"
#include "core/space/space_util.h"
#include "features/links_tags/service/tag_service.h"
#include "features/search/ui/global_search_controller.h"
#include "features/search/desktop/global_search_view.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "features/note/desktop/card/note_card.h"
#include "features/links_tags/desktop/tag_manage/tag_manage_controller.h"
#include "features/links_tags/desktop/tag_manage/tag_manage_page_desktop.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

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
        for (int i = 0; i < test::kSearchBenchNotes; ++i) {
            ZorvNote n;
            n.title = test::searchBenchNoteTitle(i);
            n.textContent = test::searchBenchNoteText(i);
            n.previewContent = n.textContent->left(120);
            n.noteType = QStringLiteral("richtext");
            n.createTime = start.addSeconds(600LL * i);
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

// The dialog as the program shows it: over a window of the program's size with the note list
// beside the page, on its veil, in its box; the paints of its result list and the times their
// frames reached the X server are counted.
struct GlobalSearchBenchDialog {
    QWidget window;
    GlobalSearchView *view = nullptr;
    QScrollArea *results = nullptr;
    QLineEdit *edit = nullptr;
    std::unique_ptr<bench::BenchFrames> frames;
    NoteSidebarController *sidebarController = nullptr;
    GlobalSearchBenchDialog() {
        window.resize(1200, 800);
        // The note list beside the page, as the program shows it under the dialog's veil.
        sidebarController = new NoteSidebarController(&window, SpaceUtil::getCurrentSpaceId());
        auto *sidebar = new NoteSidebarView(sidebarController, &window);
        sidebar->setGeometry(0, 36, 320, 734);
        window.show();
        bench::waitUntil([&] { return sidebar->cards().size() >= 20; });
        fireAndForget(GlobalSearchView::show(&window));
        bench::waitUntil([&] {
            view = window.findChild<GlobalSearchView *>();
            return view && view->searchController()->searchesStarted() > 0 && !view->searchController()->hasPendingSearch();
        });
        if (view) {
            results = view->findChild<QScrollArea *>(QStringLiteral("GlobalSearchResults"));
            edit = view->findChild<QLineEdit *>(QStringLiteral("GlobalSearchEdit"));
        }
        if (results)
            frames = std::make_unique<bench::BenchFrames>(results);
    }
    double processCpuMs() const {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    // A key with its text (or Backspace), then the list waited for until nothing of it has
    // painted for 100 ms: milliseconds from the key to its last frame on the X server (and to
    // the last paint's start), and the CPU meanwhile.
    struct Key {
        double ms = 0, paintMs = 0, cpuMs = 0, uiCpuMs = 0;
        bool painted = false;
    };
    Key press(const QString &text) {
        const int before = frames->paints;
        const double cpu = processCpuMs(), ui = bench::threadSeconds() * 1e3;
        const qint64 at = frames->clock.nsecsElapsed();
        QKeyEvent key(QEvent::KeyPress, text.isEmpty() ? Qt::Key_Backspace : 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(edit, &key);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 &&
               (view->searchController()->hasPendingSearch() || frames->paints == before || !frames->allOnServer() ||
                frames->clock.nsecsElapsed() - frames->lastFrameNs < 100'000'000))
            bench::settle(1);
        Key out;
        out.painted = frames->paints > before;
        out.ms = double(frames->lastFrameNs - at) / 1e6;
        out.paintMs = double(frames->lastPaintNs - at) / 1e6;
        out.cpuMs = processCpuMs() - cpu;
        out.uiCpuMs = bench::threadSeconds() * 1e3 - ui;
        return out;
    }
};

void BM_GlobalSearchKeystrokeOver100kNotesToPaintedList(benchmark::State &state) {
    GlobalSearchBenchSpace::instance();
    GlobalSearchBenchDialog dialog;
    if (!dialog.edit || !dialog.results) {
        state.SkipWithError("the dialog did not show");
        return;
    }
    dialog.edit->setFocus();
    // "会", "议", Backspace, Backspace in turn, as the program's benchmark types them.
    const QString keys[] = {QStringLiteral("会"), QStringLiteral("议"), QString(), QString()};
    std::vector<double> ms, paint, cpu, ui;
    std::size_t k = 0;
    for (auto _ : state) {
        const GlobalSearchBenchDialog::Key key = dialog.press(keys[k++ % 4]);
        if (!key.painted)
            state.SkipWithError("the list was not painted");
        state.SetIterationTime(key.ms / 1000);
        ms.push_back(key.ms);
        paint.push_back(key.paintMs);
        cpu.push_back(key.cpuMs);
        ui.push_back(key.uiCpuMs);
    }
    for (auto *values : {&ms, &paint, &cpu, &ui})
        std::sort(values->begin(), values->end());
    // 1 where the frames were timed to the X server, 0 offscreen (to the flush).
    state.counters["on_x"] = QGuiApplication::platformName() == QStringLiteral("xcb") ? 1 : 0;
    if (!paint.empty())
        state.counters["last_paint_p50_ms"] = paint[paint.size() / 2];
    if (!ms.empty()) {
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
        state.counters["max_ms"] = ms.back();
        state.counters["cpu_p50_ms"] = cpu[cpu.size() / 2];
        state.counters["cpu_max_ms"] = cpu.back();
        state.counters["ui_cpu_p50_ms"] = ui[ui.size() / 2];
    }
    state.counters["cards"] = double(dialog.view->resultCards().size());
}
BENCHMARK(BM_GlobalSearchKeystrokeOver100kNotesToPaintedList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

// A keyword typed a key every `gap_ms` in the field ("会", "会议", "会议纪", "会议纪要", each prefix
// finding other notes): from the last key to the painted list of the keyword,
// the CPU of the whole process and of the UI thread a key.
void BM_GlobalSearchWordTypedFastToPaintedList(benchmark::State &state) {
    GlobalSearchBenchSpace::instance();
    GlobalSearchBenchView page;
    bench::waitUntil([&] { return page.controller->searchesStarted() > 0 && !page.controller->hasPendingSearch(); });
    auto *edit = page.view->findChild<QLineEdit *>(QStringLiteral("GlobalSearchEdit"));
    const QString word = QStringLiteral("会议纪要");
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
    const auto display = bench::startBenchXDisplay();
    return test::runBenchmarks<QApplication>(argc, argv, [] { GlobalSearchBenchSpace::holder().reset(); });
}
