// The desktop page frame: building a wrapped page, and the breadcrumb menu's three
// loads over a space of 100,000 notes, measured as the longest stretch the UI
// thread is kept from its event loop.
#include "bench_space.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "features/task/service/task_service.h"
#include "kit/theme/font_warmup.h"
#include "parts/nav/breadcrumb_menus.h"
#include "parts/nav/breadcrumb_navigation_button.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <benchmark/benchmark.h>

using namespace zorv;

// A page built and laid out at the window size, as a route does it.
static void BM_BuildWrappedPage(benchmark::State &state) {
    QWidget window;
    window.resize(1200, 800);
    for (auto _ : state) {
        ZorvAppBar::Settings bar;
        bar.location = QStringLiteral("/note/detail/1");
        bar.showSidebarButton = true;
        bar.backRoute = QStringLiteral("/note");
        DesktopPageWrapper::Settings s;
        s.appBar = new ZorvAppBar(bar);
        s.body = new QLabel(QStringLiteral("正文"));
        s.location = bar.location;
        s.breadcrumbTitles = {QStringLiteral("笔记"), QStringLiteral("本周")};
        auto *page = new DesktopPageWrapper(s, &window);
        page->resize(window.size());
        page->grab(QRect(0, 0, 1, 1)); // forces layout and polish
        benchmark::DoNotOptimize(page);
        state.PauseTiming();
        delete page;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildWrappedPage)->Unit(benchmark::kMillisecond);

// The event loop's longest pause while the three lists load, and the time the menu takes to open with its
// notes panel; the first of each apart, as the first opening in a process is the dearest.
// Arg 1: with the menus' fonts and icons drawn while idle first, as start-up does; Arg 0: without.
static void BM_BreadcrumbMenuOver100kNotes(benchmark::State &state) {
    const bool warmUp = state.range(0) == 1;
    bench::BenchSpace space;
    configService().writeConfig(SpaceConfigService::kCurrentSpaceKey, space.id);
    // Written straight into the note table in batches: the service's own writes would take minutes.
    auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(space.id))));
    const qint64 base = 1700000000000LL;
    for (int start = 0; start < 100000; start += 5000) {
        QList<SqlStatement> batch;
        for (int i = start; i < start + 5000; ++i)
            batch.append({QStringLiteral("INSERT INTO zorv_note (uuid, title, noteType, textContent, deleted, createTime, updateTime) "
                                         "VALUES (?, ?, ?, ?, 0, ?, ?)"),
                          sqlArgs(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("笔记 %1").arg(i),
                                  QStringLiteral("richText"), QStringLiteral("正文 text ").repeated(20),
                                  static_cast<long long>(base + i * 1000LL), static_cast<long long>(base + i * 1000LL))});
        test::run(db->batch(batch));
    }
    auto &tasks = TaskServiceImpl::getInstance(space.id);
    for (int i = 0; i < 30; ++i) {
        ZorvTask t;
        t.name = QStringLiteral("任务 %1").arg(i);
        t.isCompleted = i % 3 == 0;
        test::run(tasks.createTask(t));
    }
    bench::settle();
    QWidget window;
    window.resize(900, 700);
    // The page the crumb sits on, drawn first as the App has drawn it before the pointer reaches the crumb.
    ZorvAppBar::Settings bar;
    bar.location = QStringLiteral("/task");
    bar.showSidebarButton = true;
    DesktopPageWrapper::Settings s;
    s.appBar = new ZorvAppBar(bar);
    s.body = new QLabel(QStringLiteral("正文"));
    s.location = bar.location;
    s.breadcrumbTitles = {QStringLiteral("任务"), QStringLiteral("本周")};
    auto *page = new DesktopPageWrapper(s, &window);
    page->resize(window.size());
    window.show();
    // Shown and painted before the crumb arrives, and the menus' fonts and icons drawn while idle, as start-up does.
    bool warmed = !warmUp;
    if (warmUp)
        runWhenIdle(breadcrumbMenuWarmup(), [&] { warmed = true; });
    while (!warmed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bench::settle();
    double worstMs = 0, openMs = 0, firstLoadMs = -1, firstOpenMs = -1;
    for (auto _ : state) {
        auto *crumb = new BreadcrumbNavigationButton(QStringLiteral("任务"), {}, {}, &window);
        crumb->move(40, 40);
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer heartbeat;
        heartbeat.setInterval(0);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        sinceTick.start();
        heartbeat.start();
        // The three loads start together; the UI thread only hands them over and takes the results.
        crumb->show();
        QElapsedTimer limit;
        limit.start();
        while (!crumb->isLoaded() && limit.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double loadStall = longest;
        QElapsedTimer open;
        open.start();
        crumb->showOverlay();
        crumb->menu()->showSubOverlay(QStringLiteral("note"));
        QCoreApplication::processEvents();
        openMs = std::max(openMs, open.nsecsElapsed() / 1e6);
        if (firstOpenMs < 0) {
            firstOpenMs = open.nsecsElapsed() / 1e6;
            firstLoadMs = loadStall;
        }
        heartbeat.stop();
        longest = loadStall;
        if (crumb->recentNotes().size() != 10 || crumb->incompleteTasks().size() != 10)
            state.SkipWithError(QStringLiteral("the lists did not load: %1 notes, %2 tasks").arg(crumb->recentNotes().size()).arg(crumb->incompleteTasks().size()).toStdString().c_str());
        worstMs = std::max(worstMs, longest);
        state.SetIterationTime(longest / 1000.0);
        delete crumb;
        QCoreApplication::processEvents();
    }
    state.counters["worst_load_stall_ms"] = worstMs;
    state.counters["worst_menu_open_ms"] = openMs;
    state.counters["first_load_stall_ms"] = firstLoadMs;
    state.counters["first_menu_open_ms"] = firstOpenMs;
}
// Fonts and icons stay warm within a process: run one Arg per process for the first figures.
BENCHMARK(BM_BreadcrumbMenuOver100kNotes)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
