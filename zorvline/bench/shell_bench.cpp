// Start-up to the first frame of the main window, and the theme rebuild after a change.
#include "core/hooks/app_startup_hooks.h"
#include "shell/app/app_widget.h"
#include "core/config/config_service.h"
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "kit/theme/app_theme.h"
#include "core/space/space_util.h"
#include "features/note/service/note_sidebar_service.h"
#include "kit/theme/theme_service.h"
#include "parts/nav/pinned_view.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/app_color.h"
#include "zorvline/app_entry.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zorv;

namespace {

// Stores live until the end of the run: their writes finish in the background.
QString freshStoreDir() {
    static QTemporaryDir base;
    static int n = 0;
    const QString dir = base.filePath(QString::number(++n));
    QDir().mkpath(dir);
    return dir;
}

void waitFor(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A painted frame of a widget, observed through its paint events.
class FrameWatcher : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// From a new main window to the first painted frame of the routed app:
// loading screen, configuration store, theme settings, navigation, themed frame.
void BM_ColdStartToFirstFrame(benchmark::State &state) {
    for (auto _ : state) {
        const QString dir = freshStoreDir();
        configService().resetForTests();
        GlobalRouteHistoryService::instance().reset();
        Router router(QStringLiteral("/note"));
        router.setCurrentSpaceIdProvider([] { return QStringLiteral("s"); });
        QMainWindow window;
        window.resize(1200, 800);
        auto *app = new AppWidget(
            [dir](QWidget *) -> QCoro::Task<> {
                co_await configService().init(dir);
                co_await themeService().init();
                NavigationHelper::initialize();
            },
            &router);
        window.setCentralWidget(app);
        window.show();
        waitFor([&] { return app->frame() != nullptr; });
        FrameWatcher watcher;
        app->frame()->installEventFilter(&watcher);
        app->frame()->update();
        waitFor([&] { return watcher.painted; });
        if (!watcher.painted)
            state.SkipWithError("no frame painted");
    }
}
BENCHMARK(BM_ColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// Paints of a window's widgets, and the time of the last one.
class SettleWatcher : public QObject {
public:
    explicit SettleWatcher(QWidget *window) : _window(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~SettleWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    QElapsedTimer clock;
    qint64 lastPaintNs = -1;
    int paints = 0;
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            if (auto *w = qobject_cast<QWidget *>(o); w && w->window() == _window) {
                lastPaintNs = clock.nsecsElapsed();
                ++paints;
            }
        return false;
    }

private:
    QWidget *_window;
};

// What the real program does from its main window to its settled first screen for a new user,
// in the process: the App's screens and routes (installed once), a new configuration store, the
// theme, a new default space whose database is made and upgraded as at a first start, and the
// root view on "/" until nothing has painted for 200 ms (the time of its last paint). The first
// run is the cold one, as in a new process (fonts, icons and plug-ins made for the first time):
// counter cold_ms, when the case runs alone (--benchmark_filter=SettledFirstScreen; the case
// before it makes some of them); the later runs find them made (warm_p50_ms). The real program adds the
// process start and the application (a bare Qt window's start): runner_cold_start_program_bench
// measures both.
void BM_ColdStartToSettledFirstScreen(benchmark::State &state) {
    static const bool installed = [] {
        installAppScreens();
        // As the start does before the root view.
        PinnedView::installNavigationHost();
        DesktopPageWrapper::installGlobalStatusBar();
        return true;
    }();
    benchmark::DoNotOptimize(installed);
    std::vector<double> ms;
    for (auto _ : state) {
        const QString dir = freshStoreDir();
        configService().resetForTests();
        GlobalRouteHistoryService::instance().reset();
        Router router(QStringLiteral("/"));
        router.setCurrentSpaceIdProvider([] { return SpaceUtil::getCurrentSpaceId(); });
        QMainWindow window;
        window.resize(1200, 800);
        SettleWatcher watcher(&window);
        watcher.clock.start();
        auto *app = new AppWidget(
            [dir](QWidget *) -> QCoro::Task<> {
                ui::appColor().build(ui::AppColor::Theme{});
                co_await configService().init(dir);
                co_await themeService().init();
                NavigationHelper::initialize();
                const QString spaceId = co_await SpaceUtil::createDefaultSpace();
                // As the start does: the note list's first page is read with the opening.
                NoteSidebarServiceImpl::getInstance(spaceId).prepareFirstPage();
                if (auto &upgrade = AppStartupHooks::instance().checkAndUpgrade)
                    fireAndForget(upgrade(spaceId));
            },
            &router);
        window.setCentralWidget(app);
        window.show();
        waitFor([&] { return app->isInitialised() && watcher.lastPaintNs >= 0 && watcher.clock.nsecsElapsed() - watcher.lastPaintNs > 200'000'000; });
        if (!app->isInitialised()) {
            state.SkipWithError("the first screen did not come up");
            return;
        }
        if (const QString shots = qEnvironmentVariable("ZORV_BENCH_SHOTS"); !shots.isEmpty())
            window.grab().save(QDir(shots).filePath(QStringLiteral("settled-first-screen.png")));
        const double settled = double(watcher.lastPaintNs) / 1e6;
        ms.push_back(settled);
        if (qEnvironmentVariableIsSet("ZORV_BENCH_VERBOSE"))
            std::fprintf(stderr, "settled %.1f ms after %d paints\n", settled, watcher.paints);
        state.SetIterationTime(settled / 1000);
        state.counters["paints"] = watcher.paints;
    }
    if (ms.empty())
        return;
    state.counters["cold_ms"] = ms.front();
    std::vector<double> warm(ms.begin() + 1, ms.end());
    std::sort(warm.begin(), warm.end());
    if (!warm.empty())
        state.counters["warm_p50_ms"] = warm[warm.size() / 2];
}
BENCHMARK(BM_ColdStartToSettledFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Theme rebuild after a settings change, on the preset road and on the seed road.
void BM_ThemeRebuildAfterChange(benchmark::State &state) {
    const QString dir = freshStoreDir();
    configService().resetForTests();
    bool opened = false;
    auto open = [&]() -> QCoro::Task<> {
        co_await configService().init(dir);
        co_await themeService().init();
        opened = true;
    };
    auto opening = open();
    waitFor([&] { return opened; });
    const bool seedRoad = state.range(0) == 1;
    if (seedRoad)
        themeService().setDesktopThemeScheme(QString());
    QWidget tree;
    for (int i = 0; i < 200; ++i)
        (new QWidget(&tree))->setObjectName(QStringLiteral("w%1").arg(i));
    const ArgbColor accents[] = {ArgbColor::fromArgb32(0xFF2196F3), ArgbColor::fromArgb32(0xFF8BC34A)};
    const QString presets[] = {QStringLiteral("graphite"), QStringLiteral("ember")};
    int i = 0;
    for (auto _ : state) {
        if (seedRoad)
            themeService().setPrimaryColor(accents[i++ % 2]);
        else
            themeService().setDesktopThemeScheme(presets[i++ % 2]);
        const AppTheme theme = AppTheme::build(themeService(), Brightness::light);
        QApplication::setPalette(theme.toPalette());
        tree.setStyleSheet(theme.styleSheet());
        benchmark::DoNotOptimize(theme.scheme.primary);
    }
}
BENCHMARK(BM_ThemeRebuildAfterChange)->Arg(0)->Arg(1)->ArgNames({"seedRoad"})->Unit(benchmark::kMillisecond);

// One frame of the animated theme change: the colours between the two themes, applied.
void BM_ThemeAnimationFrame(benchmark::State &state) {
    const QString dir = freshStoreDir();
    configService().resetForTests();
    bool opened = false;
    auto open = [&]() -> QCoro::Task<> {
        co_await configService().init(dir);
        co_await themeService().init();
        opened = true;
    };
    auto opening = open();
    waitFor([&] { return opened; });
    const ThemeColours light = ThemeColours::of(AppTheme::build(themeService(), Brightness::light));
    themeService().setBrightness(QStringLiteral("dark"));
    const ThemeColours dark = ThemeColours::of(AppTheme::build(themeService(), Brightness::light));
    QWidget tree;
    for (int i = 0; i < 200; ++i)
        new QWidget(&tree);
    int frame = 0;
    for (auto _ : state) {
        const ThemeColours shown = ThemeColours::lerp(light, dark, (frame++ % 12) / 12.0);
        QApplication::setPalette(shown.palette);
        benchmark::DoNotOptimize(shown.background);
    }
}
BENCHMARK(BM_ThemeAnimationFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A new user's home: the first-screen case makes its spaces there.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
