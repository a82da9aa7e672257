// Frame costs of the kit's views: a drag step on a strip of 200 tabs (relayout and paint),
// a heat map of 53 weeks built and painted, and one scroll frame of the two-direction view
// over a 10,000 × 10,000 canvas that paints nothing (the view's own overhead).
#include "testsupport/bench_main.h"
#include "zorv_ui/heat_map.h"
#include "zorv_ui/reorderable_tab_view.h"
#include "zorv_ui/two_direction_scrollable.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <memory>

using namespace zorv::ui;

namespace {

void settleEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_TabStripDragStep(benchmark::State &state) {
    const int count = int(state.range(0));
    QList<TabItemPtr> tabs;
    for (int i = 0; i < count; ++i) {
        auto tab = std::make_shared<TabItem>();
        tab->id = QString::number(i);
        tab->title = QStringLiteral("文档 %1").arg(i);
        tab->itemBuilder = [](QWidget *, TabItem &t) -> QWidget * { return new QLabel(*t.title); };
        tabs.append(tab);
    }
    auto *controller = new ReorderableTabController(tabs);
    ReorderableTabView view(controller);
    controller->setParent(&view);
    view.resize(1200, 600);
    view.show();
    settleEvents();
    view.buildNow();
    // Carry a tab in the middle of the strip back and forth across its neighbours.
    const int middle = count / 2;
    controller->setSelectTab(tabs[middle]->id);
    settleEvents();
    controller->dragStart(middle, 0);
    double x = 0, step = 9;
    const double reach = 2.5 * controller->getTabWidth(middle);
    for (auto _ : state) {
        x += step;
        if (x > reach || x < -reach)
            step = -step;
        controller->dragUpdate(x);
        view.buildNow();
        // The frame: the slide animations' tick and the paint of what changed.
        QCoreApplication::processEvents();
    }
    controller->dragEnd();
    state.SetLabel(QStringLiteral("%1 tabs").arg(count).toStdString());
}
BENCHMARK(BM_TabStripDragStep)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_HeatMapBuildAndPaint(benchmark::State &state) {
    HeatMapSettings settings;
    QRandomGenerator random(7);
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 366; ++i)
        if (random.bounded(100) < 60)
            settings.datasets.insert(QDateTime(today.addDays(-i), QTime(0, 0)), 1 + int(random.bounded(12)));
    settings.colorsets = {{1, QColor(0xFF4CAF50)}, {3, QColor(0xFFFF9800)}};
    settings.selectedDate = today.addDays(-3);
    QImage target(1400, 240, QImage::Format_ARGB32_Premultiplied);
    int columns = 0;
    for (auto _ : state) {
        HeatMap map(settings);
        map.resize(1400, map.height());
        target.fill(Qt::white);
        QPainter painter(&target);
        map.page()->render(&painter);
        columns = int(map.page()->columns().size());
        benchmark::DoNotOptimize(target.bits());
    }
    state.SetLabel(QStringLiteral("%1 weeks").arg(columns).toStdString());
}
BENCHMARK(BM_HeatMapBuildAndPaint)->Unit(benchmark::kMicrosecond);

struct EmptyCanvas : QWidget {
    void paintEvent(QPaintEvent *) override {}
};

void BM_TwoDirectionScrollFrame(benchmark::State &state) {
    ScrollController horizontal, vertical;
    auto *canvas = new EmptyCanvas;
    TwoDirectionScrollable::Settings s;
    s.horizontalController = &horizontal;
    s.verticalController = &vertical;
    s.builder = [canvas](QWidget *, double, double) -> QWidget * { return canvas; };
    s.onLayout = [&](QSizeF size, double, double) {
        horizontal.applyContentDimensions(0, 10000 - size.width());
        vertical.applyContentDimensions(0, 10000 - size.height());
    };
    TwoDirectionScrollable view(std::move(s));
    view.resize(1200, 800);
    view.show();
    settleEvents();
    double x = 100, y = 100, dx = 13, dy = 7;
    for (auto _ : state) {
        // One frame of a diagonal pan: both axes move, the content is rebuilt and repainted.
        x += dx;
        y += dy;
        if (x > 8000 || x < 100)
            dx = -dx;
        if (y > 8000 || y < 100)
            dy = -dy;
        horizontal.jumpTo(x);
        vertical.jumpTo(y);
        QCoreApplication::processEvents(); // the frame's paint
    }
}
BENCHMARK(BM_TwoDirectionScrollFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
