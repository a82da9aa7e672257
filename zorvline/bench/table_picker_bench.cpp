// Frame costs of the paged table and the folder picker: a scroll step of a 10,000-row table
// painted, a 20-row page of 100,000 generated rows sorted in memory, a 10,000-entry folder
// listed and first painted, and a scroll step of it painted.
#include "parts/file_picker/file_list_view.h"
#include "parts/file_picker/file_system_adapter.h"
#include "kit/table/cell_label_widget.h"
#include "kit/table/page_table_controller.h"
#include "kit/table/table.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// Answers page queries from the rows in `all`, without a database, so the cost is that of ordering
// and copying.
class BenchPageController : public ZorvPageTableController {
public:
    QList<Json> all;
    QCoro::Task<> queryPage() override {
        // Pointers are sorted instead of rows, so no Json is moved or copied for the order. They
        // stay valid because `all` is not changed before the page is copied out.
        QList<const Json *> order;
        order.reserve(all.size());
        for (const Json &j : all)
            order.append(&j);
        // Without an order key the rows keep their order in `all`. With one, every row must hold
        // that key, as a lookup on a const object cannot add it. Rows with equal values keep their
        // order.
        if (orderKey) {
            const std::string key = orderKey->toStdString();
            std::stable_sort(order.begin(), order.end(), [&](const Json *a, const Json *b) { return (*a)[key] < (*b)[key]; });
        }
        QList<Json> rows;
        // Pages count from 1: page 3 of 20 rows covers indexes 40 to 59. The upper bound cuts the
        // last page short, and a page past the end is empty.
        for (int i = (page - 1) * pageSize; i < std::min<int>(int(order.size()), page * pageSize); ++i)
            rows.append(*order[i]);
        setRows(rows);
        // Rounds up, so a partly filled page counts: 101 rows at 20 per page give 120 / 20 = 6.
        // The page size must not be 0.
        pageTotal = int((all.size() + pageSize - 1) / pageSize);
        co_return;
    }
};

void BM_TableScrollFrame10000Rows(benchmark::State &state) {
    BenchPageController c;
    QList<Json> rows;
    for (int i = 0; i < 10000; ++i)
        rows.append(Json{{"name", QStringLiteral("任务 %1").arg(i).toStdString()}, {"n", i}});
    c.setRows(rows);
    ZorvTable::Settings s;
    for (const char *key : {"name", "n"}) {
        ZorvTableHeader h;
        h.key = QString::fromLatin1(key);
        h.title = h.key;
        h.width = 300;
        h.flex = 1.0;
        // The builders are given the controller's address. It is declared before the table and so
        // outlives it.
        h.cellBuilder = CellLabelWidget::builderFor(&c, h.key);
        s.columns.append(h);
    }
    s.columns.prepend(c.buildCheckHeader());
    s.editController = c.editController();
    // Must agree with the number of rows given to the controller above.
    s.rowCount = 10000;
    ZorvTable table(s);
    table.resize(1200, 800);
    table.show();
    QImage frame(1200, 800, QImage::Format_ARGB32_Premultiplied);
    double y = 0;
    for (auto _ : state) {
        y += 37; // about one wheel notch of a fast scroll each frame
        // With 10000 rows at 48 each and a table 800 high the limit is 479200. Steps of 37 pass it
        // at frame 12,952, and the scroll starts again from the top.
        if (y > 10000 * 48 - 800)
            y = 0;
        table.verticalController()->jumpTo(y);
        // render() paints into the image within the call, so a frame is measured without waiting
        // for the event loop.
        table.render(&frame);
    }
}
BENCHMARK(BM_TableScrollFrame10000Rows)->Unit(benchmark::kMillisecond);

void BM_PageOf20From100000Rows(benchmark::State &state) {
    BenchPageController c;
    // 7919 shares no factor with 100000, so `n` takes each value from 0 to 99999 once, in
    // scattered order: row 1 gets 7919, row 13 gets 2947. The sort has real work to do.
    for (int i = 0; i < 100000; ++i)
        c.all.append(Json{{"name", QStringLiteral("task %1").arg(i).toStdString()}, {"n", (i * 7919) % 100000}});
    c.orderKey = QStringLiteral("n");
    c.orderType = QStringLiteral("asc");
    int page = 1;
    for (auto _ : state) {
        // Walks pages 2 to 5000 and then 1, and each query sorts all rows again.
        c.page = page++ % 5000 + 1;
        // A QCoro task starts at once and queryPage() awaits nothing, so the rows are set when the
        // call returns.
        auto t = c.queryPage();
        benchmark::DoNotOptimize(c.rows().size());
    }
}
BENCHMARK(BM_PageOf20From100000Rows)->Unit(benchmark::kMillisecond);

// Makes 1,000 folders and 9,000 empty files, as every tenth entry is a folder. The caller owns the
// directory, which must live as long as the path is used.
QString benchFolder(QTemporaryDir &dir) {
    for (int i = 0; i < 10000; ++i) {
        if (i % 10 == 0)
            QDir().mkdir(dir.filePath(QStringLiteral("目录 %1").arg(i)));
        else
            QFile(dir.filePath(QStringLiteral("文件 %1.txt").arg(i))).open(QIODevice::WriteOnly);
    }
    return dir.path();
}

void BM_ListAndFirstPaint10000EntryFolder(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = benchFolder(dir);
    QWidget window;
    window.resize(1200, 800);
    AdaptiveFileListView::Settings s;
    // The window is the parent and deletes the view, so there is no delete here.
    auto *view = new AdaptiveFileListView(s, &window);
    view->resize(800, 500);
    window.show();
    QImage frame(800, 500, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        AdaptiveFileListView::Settings next;
        // The listing is part of the measured time, and each iteration hands the view a new list.
        next.items = LocalFileSystemAdapter::listNow(path);
        view->setSettings(next);
        view->render(&frame);
    }
}
BENCHMARK(BM_ListAndFirstPaint10000EntryFolder)->Unit(benchmark::kMillisecond);

void BM_ScrollFrame10000EntryFolder(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = benchFolder(dir);
    QWidget window;
    window.resize(1200, 800);
    AdaptiveFileListView::Settings s;
    s.items = LocalFileSystemAdapter::listNow(path);
    s.isGridView = state.range(0) == 1;
    auto *view = new AdaptiveFileListView(s, &window);
    view->resize(800, 500);
    window.show();
    QImage frame(800, 500, QImage::Format_ARGB32_Premultiplied);
    int y = 0;
    for (auto _ : state) {
        // A step of 37 against 40 per index moves the index by 0 or 1 each frame: 37 gives 0, 74
        // gives 1. The wrap keeps it at 7499 or below, inside the 10,000 entries.
        y = (y + 37) % 300000;
        view->ensureVisible(y / 40);
        view->render(&frame);
    }
    state.SetLabel(s.isGridView ? "grid" : "list");
}
BENCHMARK(BM_ScrollFrame10000EntryFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // Must come before QApplication, which reads it while it is constructed. A value set by the
    // caller is replaced.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
