// The screenshot mode's window capture and the screenshot service's component capture.
#include "shell/app/app_widget.h"
#include "core/config/config_service.h"
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "testsupport/run_task.h"
#include "kit/theme/theme_service.h"
#include "debug/screenshot/screenshot_dialog.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// Turns the event loop until the condition holds or ten seconds have passed. It returns the same
// way in both cases, so a caller that depends on the condition must test it again.
void waitUntilTrue(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A phone-sized list page: a title bar and rows of avatar, name and preview, in CJK and Latin text.
QWidget *makeListPage() {
    // The page has no parent when it is returned, so whoever receives it must give it one or
    // delete it.
    auto *page = new QWidget;
    // A child widget paints no background of its own by default. With this the page fills itself
    // with its palette's colour.
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    auto *title = new QLabel(QStringLiteral("AI 团队 · 员工列表"));
    QFont f = title->font();
    f.setPixelSize(20);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    for (int i = 0; i < 14; ++i) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        // Indexes 0 to 13 give the letters A to N.
        auto *avatar = new QLabel(QString(QChar(u'A' + i)));
        avatar->setFixedSize(40, 40);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background:#2196F3;color:white;border-radius:20px;"));
        auto *texts = new QVBoxLayout;
        texts->addWidget(new QLabel(QStringLiteral("员工 %1 — Research assistant").arg(i + 1)));
        texts->addWidget(new QLabel(QStringLiteral("最近的对话：整理本周的会议记录并生成摘要 📝")));
        line->addWidget(avatar);
        line->addLayout(texts, 1);
        column->addWidget(row);
    }
    // Takes up the height left over, so the rows stay together at the top when the page is taller
    // than they need.
    column->addStretch(1);
    return page;
}

// The main window as the screenshot mode grabs it: the themed frame with the router's page, 1200 x 800.
void BM_GrabAndEncodeWindow(benchmark::State &state) {
    QTemporaryDir dir;
    // The configuration and the route history are shared by the whole process, so both are reset
    // before the app is built.
    configService().resetForTests();
    GlobalRouteHistoryService::instance().reset();
    // Declared before the window, so the window and the app widget holding a pointer to this
    // router are destroyed first.
    Router router(QStringLiteral("/note"));
    router.setCurrentSpaceIdProvider([] { return QStringLiteral("s"); });
    QMainWindow window;
    window.resize(1200, 800);
    const QString storeDir = dir.path();
    auto *app = new AppWidget(
        [storeDir](QWidget *) -> QCoro::Task<> {
            // The steps run in order, each awaited: the configuration is opened in the temporary
            // folder before the theme service starts.
            co_await configService().init(storeDir);
            co_await themeService().init();
            NavigationHelper::initialize();
        },
        &router);
    // The window takes ownership of the app widget.
    window.setCentralWidget(app);
    window.show();
    waitUntilTrue([&] { return app->frame() != nullptr; });
    // The wait above may have run out of time, so the frame is tested again before anything is
    // grabbed.
    if (!app->frame()) {
        state.SkipWithError("the window did not come up");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        const QPixmap shot = window.grab();
        // A new array for each iteration, so bytes is the size of one picture and not a running
        // total.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        shot.toImage().save(&buffer, "PNG");
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_GrabAndEncodeWindow)->Unit(benchmark::kMillisecond);

// The capture step of a registered component at 390 x 844, ratio 2.0: render and encode
// (the dialog's fixed 300 ms settling wait is not part of it).
void BM_RegistryCapture390x844(benchmark::State &state) {
    QWidget window;
    window.resize(1200, 900);
    window.show();
    ScreenshotRegistry::registerComponent(QStringLiteral("employee_list"),
                                          {QStringLiteral("员工列表"), 390, 844, [](QWidget *) { return makeListPage(); }});
    const auto builder = ScreenshotRegistry::getBuilder(QStringLiteral("employee_list"));
    QWidget *view = builder->build(&window);
    // The builder ignores the parent it is given, so the page is attached here and the window will
    // delete it. setParent also hides a widget, which is why show comes after it.
    view->setParent(&window);
    view->setFixedSize(390, 844);
    view->show();
    // Handles the pending show and layout events before the timing starts, so the first capture
    // doesn't pay for them.
    QCoreApplication::processEvents();
    qint64 bytes = 0;
    for (auto _ : state) {
        // At ratio 2.0 the 390 x 844 view becomes 780 x 1688 pixels.
        const QByteArray png = ScreenshotDialog::capture(view, 2.0);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_RegistryCapture390x844)->Unit(benchmark::kMillisecond);

// The whole service call, dialog and its 300 ms settling wait included.
void BM_RegistryCaptureThroughTheDialog(benchmark::State &state) {
    QWidget window;
    window.resize(1200, 900);
    window.show();
    ScreenshotRegistry::registerComponent(QStringLiteral("employee_list"),
                                          {QStringLiteral("员工列表"), 390, 844, [](QWidget *) { return makeListPage(); }});
    // The function holds a reference to the local window, so it is cleared at the end, before the
    // window goes out of scope.
    ScreenshotService::navigatorKey = [&window] { return &window; };
    for (auto _ : state) {
        auto png = test::run(ScreenshotService::captureComponent(QStringLiteral("employee_list"), {}, {}, 2.0));
        if (!png)
            state.SkipWithError("no capture");
        benchmark::DoNotOptimize(png);
    }
    ScreenshotService::navigatorKey = nullptr;
}
// Waiting uses hardly any processor time, so the result is judged by the wall clock, where the 300
// ms wait shows.
BENCHMARK(BM_RegistryCaptureThroughTheDialog)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // Qt chooses its platform plugin while the QApplication is constructed, so this must be set
    // before that. The offscreen plugin needs no display, and the call replaces a value already in
    // the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need this object, so it is made before the benchmarks run and outlives them. It also
    // takes Qt's own options out of argv before the benchmark library reads the rest.
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
