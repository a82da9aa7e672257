// The open-note tab strip with 100 tabs: every tab measured again and the strip painted,
// as after each change of the tab list (target: under 5 ms).
#include "core/config/config_service.h"
#include "features/note/service/note_tab_service.h"
#include "testsupport/run_task.h"
#include "features/note/desktop/tab/note_tab_controller.h"
#include "features/note/desktop/tab/note_tab_view.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

void BM_HundredTabsMeasuredAndPainted(benchmark::State &state) {
    static QTemporaryDir configDir; // outlives the store's last write
    // The configuration is initialised before the tab service is fetched and used.
    test::run(configService().init(configDir.path()));
    NoteTabServiceImpl &service = NoteTabServiceImpl::getInstance(QStringLiteral("bench-tabs"));
    service.init();
    const QStringList titles = {QStringLiteral("周会纪要"), QStringLiteral("Quarterly planning and the roadmap for next year"),
                                QStringLiteral("读书笔记：《设计模式》第三章 创建型模式的取舍"), QStringLiteral("思维导图 · 产品结构"),
                                QStringLiteral("Shopping")};
    // The five titles take turns, mixing short and long, Chinese and Latin text; the number keeps
    // them apart. Tab 7 gets the third title followed by 7.
    for (int i = 0; i < 100; ++i)
        service.addTab(NoteTab{QStringLiteral("note-%1").arg(i), titles[i % titles.size()] + QString::number(i), 0, false});
    service.switchTab(QStringLiteral("note-50"));

    QWidget window;
    window.resize(1200, 80);
    // Controller and view are children of the window, which deletes them when it goes out of
    // scope.
    auto *controller = new NoteTabController(service, &window);
    auto *view = new NoteTabView(controller, &window);
    view->setGeometry(0, 0, 1200, NoteTabView::kHeight);
    window.show();
    // The second pass lets events posted during the first one run before timing starts.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The image is sized in device pixels: at a ratio of 2 the 1200 wide strip needs 2400. Setting
    // the same ratio on the image lets the painter keep using logical coordinates.
    QImage frame(view->size() * view->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(view->devicePixelRatio());
    for (auto _ : state) {
        controller->updateView();
        QCoreApplication::processEvents(); // the strip rebuilds: every tab is measured
        // Clears the previous round's picture, which would otherwise show through wherever the
        // strip paints nothing.
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        view->render(&painter);
        // Painting must be over before the pixels are read.
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["tabs"] = double(controller->tabs().size());
    // The total also includes builds made before the loop. A value below the number of iterations
    // would mean that some rounds painted without a rebuild.
    state.counters["builds"] = double(view->buildCount());
}
BENCHMARK(BM_HundredTabsMeasuredAndPainted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need a QApplication, and it has to exist before the benchmark creates its window.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
