// The note list: "/note" over 100,000 notes to the painted first 20 cards (target
// 150 ms), a search keystroke to the repainted list (50 ms), a key of "会议" typed in the field
// over 100,000 notes of 0.5-4 KB to the settled list (painted, nothing more painted for 100 ms;
// 50 ms, under 50 ms of CPU a key; the real program's benchmark, runner/bench/search_program_bench.cpp,
// times the same over X), a word typed fast to its repainted list (50 ms from the last key,
// under 50 ms of CPU a key), and a scroll frame through 500 loaded cards (8 ms). The windows
// show on an Xvfb of the benchmark's own unless QT_QPA_PLATFORM names a platform; the settled
// list is timed to its last frame on the X server.
#include "bench_space.h"
#include "bench_x_frame.h"
#include "testsupport/search_bench_notes.h"
#include "features/note/service/note_sidebar_service.h"
#include "core/space/space_util.h"
#include "features/note/desktop/card/note_card.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace zorv;

namespace {

const int kNoteCount = qEnvironmentVariableIntValue("NOTE_LIST_BENCH_NOTES") > 0 ? qEnvironmentVariableIntValue("NOTE_LIST_BENCH_NOTES") : 100000;

// Runs the event loop until the condition holds (at most 10 s).
bool noteListBenchWait(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// One space of 100,000 notes with tags and text, made once for all cases.
struct NoteListBenchSpace {
    bench::BenchSpace space;
    NoteListBenchSpace() {
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, space.id);
        const QString path = test::run(SpaceUtil::getDatabasePath(space.id));
        LocalZorvNoteService &store = LocalZorvNoteService::getInstance(path);
        const Moment base = Moment::local(2020, 1, 1);
        for (int start = 0; start < kNoteCount; start += 5000) {
            QList<ZorvNote> batch;
            for (int i = start; i < start + 5000; ++i) {
                ZorvNote n;
                n.title = QStringLiteral("笔记%1 关于本地优先知识管理的长期思考").arg(i);
                n.textContent = QStringLiteral("第%1条记录：数据首先保存在自己的设备上，同步只是锦上添花。").arg(i);
                n.previewContent = n.textContent;
                n.noteType = QStringLiteral("richtext");
                n.tags = i % 3 ? QStringLiteral("工作,阅读") : QString();
                n.createTime = base.addSeconds(60LL * i);
                n.updateTime = n.createTime;
                batch.append(n);
            }
            test::run(store.batchInsertNotes(batch));
        }
        // The keyword index as the background build leaves it after start-up.
        std::shared_ptr<SqliteDatabase> database = test::run(LocalDatabase::getInstance(path));
        test::run(SearchIndex::of(*database)->ensureBuilt());
    }
    static std::unique_ptr<NoteListBenchSpace> &holder() {
        static std::unique_ptr<NoteListBenchSpace> s;
        return s;
    }
    static NoteListBenchSpace &instance() {
        if (!holder())
            holder() = std::make_unique<NoteListBenchSpace>();
        return *holder();
    }
};

// The sidebar in a shown window, 320 × 760.
struct NoteListBenchView {
    QWidget window;
    NoteSidebarController *controller;
    NoteSidebarView *view;
    explicit NoteListBenchView(const QString &spaceId) {
        window.resize(320, 760);
        controller = new NoteSidebarController(&window, spaceId);
        view = new NoteSidebarView(controller, &window);
        view->setGeometry(0, 0, 320, 760);
        window.show();
    }
    bool showsCards(int n) { return int(view->cards().size()) >= n; }
    void paint() { benchmark::DoNotOptimize(window.grab()); }
};

void BM_NoteListOpenOver100kNotesToPaintedFirst20Cards(benchmark::State &state) {
    NoteListBenchSpace &space = NoteListBenchSpace::instance();
    NoteSidebarServiceImpl &service = NoteSidebarServiceImpl::getInstance(space.space.id);
    for (auto _ : state) {
        // A fresh start: nothing kept from the last visit.
        service.noteList.clear();
        service.scrollOffset.reset();
        QElapsedTimer t;
        t.start();
        auto page = std::make_unique<NoteListBenchView>(space.space.id);
        if (!noteListBenchWait([&] { return page->showsCards(20); }))
            state.SkipWithError("the first page did not come");
        page->paint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        page.reset();
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["notes"] = kNoteCount;
}
BENCHMARK(BM_NoteListOpenOver100kNotesToPaintedFirst20Cards)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NoteListSearchKeystrokeToRepaintedList(benchmark::State &state) {
    NoteListBenchSpace &space = NoteListBenchSpace::instance();
    // The whole list, not the hits of the keyword a run before typed (the sidebar keeps it, and
    // makes cards only for the hits that show).
    NoteSidebarServiceImpl &kept = NoteSidebarServiceImpl::getInstance(space.space.id);
    kept.noteList.clear();
    kept.searchKeyword.reset();
    kept.scrollOffset.reset();
    NoteListBenchView page(space.space.id);
    noteListBenchWait([&] { return page.showsCards(20); });
    NoteSidebarServiceImpl &service = page.controller->sidebarService();
    // Two keywords typed in turn: "笔记4" (many hits) and "笔记42" (fewer), one keystroke apart.
    const QString keywords[] = {QStringLiteral("笔记4"), QStringLiteral("笔记42")};
    int k = 0;
    for (auto _ : state) {
        const QString keyword = keywords[k++ % 2];
        const int builds = page.view->buildCount();
        QElapsedTimer t;
        t.start();
        page.controller->searchController()->setText(keyword);
        if (!noteListBenchWait([&] {
                return service.searchKeyword == keyword && !service.noteList.isEmpty() &&
                       page.view->buildCount() > builds && page.showsCards(1) &&
                       page.view->cards().first()->titleText().contains(keyword);
            }))
            state.SkipWithError("the list did not follow the keyword");
        page.paint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_NoteListSearchKeystrokeToRepaintedList)->UseManualTime()->Unit(benchmark::kMillisecond);

// A space of 100,000 notes of 0.5-4 KB, the common word "会议" in one in three (the real program's
// benchmark searches the same notes), made once.
struct NoteListLongNotesSpace {
    bench::BenchSpace space;
    NoteListLongNotesSpace() {
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, space.id);
        const QString path = test::run(SpaceUtil::getDatabasePath(space.id));
        LocalZorvNoteService &store = LocalZorvNoteService::getInstance(path);
        const Moment base = Moment::local(2021, 1, 1);
        for (int start = 0; start < test::kSearchBenchNotes; start += 5000) {
            QList<ZorvNote> batch;
            for (int i = start; i < start + 5000; ++i) {
                ZorvNote n;
                n.title = test::searchBenchNoteTitle(i);
                n.textContent = test::searchBenchNoteText(i);
                n.previewContent = n.textContent->left(120);
                n.noteType = QStringLiteral("richtext");
                n.createTime = base.addSeconds(600LL * i);
                n.updateTime = n.createTime;
                batch.append(n);
            }
            test::run(store.batchInsertNotes(batch));
        }
        std::shared_ptr<SqliteDatabase> database = test::run(LocalDatabase::getInstance(path));
        test::run(SearchIndex::of(*database)->ensureBuilt());
    }
    static std::unique_ptr<NoteListLongNotesSpace> &holder() {
        static std::unique_ptr<NoteListLongNotesSpace> s;
        return s;
    }
    static NoteListLongNotesSpace &instance() {
        if (!holder())
            holder() = std::make_unique<NoteListLongNotesSpace>();
        return *holder();
    }
};

// CPU time of the whole process (the UI thread, the database's worker and the pool), in seconds.
double noteListBenchProcessSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// "会", "议", Backspace, Backspace typed in turn in the sidebar's field over the long notes, as the
// real program's benchmark types them: each key to the list painted and settled, the CPU a key.
void BM_NoteListSearchKeyOnLongNotesToSettledList(benchmark::State &state) {
    NoteListLongNotesSpace &space = NoteListLongNotesSpace::instance();
    NoteListBenchView page(space.space.id);
    noteListBenchWait([&] { return page.showsCards(20); });
    auto *edit = page.view->findChild<QLineEdit *>();
    auto *list = page.view->findChild<QScrollArea *>();
    if (!edit || !list) {
        state.SkipWithError("no search field or list");
        return;
    }
    edit->setFocus();
    NoteSidebarServiceImpl &service = page.controller->sidebarService();
    bench::BenchFrames frames(list);
    const QString keys[] = {QStringLiteral("会"), QStringLiteral("议"), QString(), QString()};
    std::vector<double> ms, paint, cpu, ui;
    std::size_t k = 0;
    for (auto _ : state) {
        const QString text = keys[k++ % 4];
        const int before = frames.paints;
        const double cpu0 = noteListBenchProcessSeconds(), ui0 = bench::threadSeconds();
        const qint64 at = frames.clock.nsecsElapsed();
        QKeyEvent key(QEvent::KeyPress, text.isEmpty() ? Qt::Key_Backspace : 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(edit, &key);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 &&
               (service.searchKeyword.value_or(QString()) != edit->text() || frames.paints == before ||
                !frames.allOnServer() || frames.clock.nsecsElapsed() - frames.lastFrameNs < 100'000'000))
            bench::settle(1);
        if (frames.paints == before)
            state.SkipWithError("the list was not painted");
        const double keyMs = double(frames.lastFrameNs - at) / 1e6;
        state.SetIterationTime(keyMs / 1000);
        ms.push_back(keyMs);
        paint.push_back(double(frames.lastPaintNs - at) / 1e6);
        cpu.push_back((noteListBenchProcessSeconds() - cpu0) * 1000);
        ui.push_back((bench::threadSeconds() - ui0) * 1000);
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
}
BENCHMARK(BM_NoteListSearchKeyOnLongNotesToSettledList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

// A word typed a key every `gap_ms` ("笔", "笔记", "笔记4", "笔记42", "笔记421", each prefix listing
// other notes): from the last key to the repainted list of the word, the CPU of the whole
// process and of the UI thread a key, and the list builds a word.
void BM_NoteListWordTypedFastToRepaintedList(benchmark::State &state) {
    NoteListBenchSpace &space = NoteListBenchSpace::instance();
    NoteListBenchView page(space.space.id);
    noteListBenchWait([&] { return page.showsCards(20); });
    NoteSidebarServiceImpl &service = page.controller->sidebarService();
    const QStringList keys{QStringLiteral("笔"), QStringLiteral("笔记"), QStringLiteral("笔记4"), QStringLiteral("笔记42"),
                           QStringLiteral("笔记421")};
    const int gap = int(state.range(0));
    double cpu = 0, uiCpu = 0, builds = 0;
    for (auto _ : state) {
        page.controller->searchController()->setText(QString());
        bench::waitUntil([&] { return service.searchKeyword == QString() && page.showsCards(20); });
        bench::settle(200);
        const double cpu0 = noteListBenchProcessSeconds(), ui0 = bench::threadSeconds();
        const int builds0 = page.view->buildCount();
        for (int i = 0; i + 1 < keys.size(); ++i) {
            page.controller->searchController()->setText(keys[i]);
            bench::settle(gap);
        }
        const QString word = keys.last();
        const int buildsBeforeLast = page.view->buildCount();
        QElapsedTimer t;
        t.start();
        page.controller->searchController()->setText(word);
        // Sleeps between events, so that waiting costs no CPU of its own.
        if (!bench::waitUntil([&] {
                return service.searchKeyword == word && page.view->buildCount() > buildsBeforeLast && page.showsCards(1) &&
                       page.view->cards().first()->titleText().contains(word);
            }))
            state.SkipWithError("the list did not follow the word");
        page.paint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // What the superseded keys still cost comes in after the word's list too.
        bench::settle(100);
        cpu += noteListBenchProcessSeconds() - cpu0;
        uiCpu += bench::threadSeconds() - ui0;
        builds += page.view->buildCount() - builds0;
    }
    const double keyCount = double(state.iterations()) * double(keys.size());
    state.counters["cpu_per_key_ms"] = cpu * 1000 / keyCount;
    state.counters["ui_cpu_per_key_ms"] = uiCpu * 1000 / keyCount;
    state.counters["builds_per_word"] = builds / double(state.iterations());
}
BENCHMARK(BM_NoteListWordTypedFastToRepaintedList)
    ->Arg(30)
    ->Arg(120)
    ->ArgName("gap_ms")
    ->Iterations(12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_NoteListScrollFrameThrough500Cards(benchmark::State &state) {
    NoteListBenchSpace &space = NoteListBenchSpace::instance();
    // The whole list, not the hits of a word an earlier case typed.
    NoteSidebarServiceImpl &service = NoteSidebarServiceImpl::getInstance(space.space.id);
    service.noteList.clear();
    service.searchKeyword.reset();
    service.scrollOffset.reset();
    NoteListBenchView page(space.space.id);
    noteListBenchWait([&] { return page.showsCards(20); });
    while (page.view->cards().size() < 500) {
        const int before = int(page.view->cards().size());
        test::run(page.controller->loadMoreNotes());
        if (!noteListBenchWait([&] { return int(page.view->cards().size()) > before; })) {
            state.SkipWithError("the list stopped growing before 500 cards");
            return;
        }
    }
    QScrollBar *bar = page.view->list()->verticalScrollBar();
    noteListBenchWait([&] { return bar->maximum() > 20000; });
    page.paint();
    int step = 0;
    for (auto _ : state) {
        // One frame of a steady scroll: 40 px further, laid out and painted.
        const int next = (step++ * 40) % std::max(1, bar->maximum() - 800);
        QElapsedTimer t;
        t.start();
        bar->setValue(next);
        page.paint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["cards"] = double(page.view->cards().size());
}
BENCHMARK(BM_NoteListScrollFrameThrough500Cards)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    const auto display = bench::startBenchXDisplay();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    NoteListBenchSpace::holder().reset(); // while the application still runs
    NoteListLongNotesSpace::holder().reset();
    return 0;
}
