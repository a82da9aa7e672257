// The phone shell's costs: a 30-row action sheet opened and painted over a 390 × 844 page, and
// the phone log viewer's first page of 30 among 100,000 records, listed and painted.
#include "bench_space.h"
#include "zorvline_local/sql_value.h"
#include "zorvline_local/sqlite_database.h"
#include "features/settings/mobile/mobile_logs_view.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "testsupport/bench_main.h"

using namespace zorv;
using zorv::test::run;

namespace {

// Renders the widget and its children into an image synchronously, so the cost falls inside the
// caller's timing and doesn't depend on when the window system asks for a paint.
void mobileBenchPaint(QWidget *w) {
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the widget draws over it.
    image.fill(Qt::transparent);
    w->render(&image);
    benchmark::DoNotOptimize(image.bits());
}

// Varies the rows so that several row forms are laid out: of 30 rows, 10 have a subtitle (0, 3, up
// to 27) and the last is destructive.
QList<MobileActionSheetItem> mobileBenchRows(int count) {
    QList<MobileActionSheetItem> items;
    const QStringList icons{QStringLiteral("pencil"), QStringLiteral("share-2"), QStringLiteral("copy"),
                            QStringLiteral("folder-input"), QStringLiteral("trash-2")};
    for (int i = 0; i < count; ++i) {
        MobileActionSheetItem item;
        // The five icons repeat, so row 5 has the pencil again, and row 29, the destructive one,
        // gets the trash icon.
        item.icon = icons[i % icons.size()];
        item.label = QStringLiteral("第 %1 项：移动到「项目资料／二〇二六年度计划」").arg(i + 1);
        if (i % 3 == 0)
            item.subtitle = QStringLiteral("说明文字 %1").arg(i);
        item.destructive = i == count - 1;
        item.onTap = [] {};
        items << item;
    }
    return items;
}

// From the call to the first paint of the page with the sheet over it (the window rendered
// once the sheet stands laid out); closing it is not timed.
void BM_MobileActionSheetOpen30Rows(benchmark::State &state) {
    QWidget window;
    window.resize(390, 844);
    window.show();
    // Called once ahead of the loop, so that any set-up it does for the window isn't charged to
    // the first iteration.
    ui::PopupOverlay::of(&window);
    const QList<MobileActionSheetItem> items = mobileBenchRows(30);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // The result isn't awaited, since no row is tapped here; the wait below looks for the card
        // itself.
        fireAndForget(showMobileActionSheet(&window, QStringLiteral("更多操作"), items));
        MobileActionSheetCard *card = nullptr;
        // Takes a card that is visible and has no choice made yet, so one on its way out isn't
        // mistaken for the new sheet.
        bench::waitUntil([&] {
            for (MobileActionSheetCard *c : window.findChildren<MobileActionSheetCard *>())
                if (c->isVisible() && !c->chosen())
                    card = c;
            return card != nullptr;
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        mobileBenchPaint(&window);
        state.PauseTiming();
        if (ui::PopupWindowWidget *popup = ui::PopupWindowWidget::enclosing(card))
            popup->close();
        // Waits until the card is really gone, or the next iteration could find the old one.
        // Deferred deletes are sent explicitly because processing events outside a running event
        // loop can leave them queued.
        bench::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.findChildren<MobileActionSheetCard *>().isEmpty();
        });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MobileActionSheetOpen30Rows)->Unit(benchmark::kMillisecond)->Iterations(30);

// 100,000 records of the current space.
struct MobileBenchLogs {
    // A space of its own, removed from use with this struct, so the records last as long as the
    // benchmark function that declares it.
    bench::BenchSpace space;
    MobileBenchLogs() {
        run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        auto db = run(LocalDatabase::getInstance(space.spaceDir.path() + QStringLiteral("/zorvline_local.db")));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // One statement makes all the rows, with i from 0 to 99,999. A quarter are errors, which
        // alone have a stack trace, a quarter warnings and half info. Row 0 is the newest and the
        // rest go back 3 seconds each, about 3.5 days in all. The arguments fill the two question
        // marks in order: the space id, then the time.
        run(db->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                                       "INSERT INTO system_log (uuid, spaceId, level, message, stackTrace, module, timestamp, deleted) "
                                       "SELECT 'log-' || i, ?, CASE i % 4 WHEN 0 THEN 'ERROR' WHEN 1 THEN 'WARNING' ELSE 'INFO' END, "
                                       "'同步任务完成，用时 ' || (i % 90) || ' 秒：' || hex(randomblob(8)), "
                                       "CASE WHEN i % 4 = 0 THEN 'at SyncService.run (sync.cpp:1)' ELSE NULL END, "
                                       "CASE i % 3 WHEN 0 THEN 'SyncService' ELSE NULL END, ? - i * 3000, 0 FROM n"),
                        sqlArgs(space.id, now)));
    }
};

// From a new page to the first page listed and painted.
void BM_MobileLogsFirstPageOf100000(benchmark::State &state) {
    // Filled before the loop, so inserting the records isn't timed.
    MobileBenchLogs logs;
    for (auto _ : state) {
        auto *controller = new MobileLogsController;
        auto *view = new MobileLogsView(controller);
        controller->setParent(view);
        view->resize(390, 844);
        view->show();
        // The controller must hold a full page and have finished loading, and the view must show
        // as many items; entries alone could be there before their rows are.
        bench::waitUntil([&] {
            return controller->entries.size() == MobileLogsController::phonePageSize && !controller->loading &&
                   view->items().size() == MobileLogsController::phonePageSize;
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        mobileBenchPaint(view);
        // Shows in the report how many rows were there when the page was painted.
        state.counters["listed"] = double(view->items().size());
        state.PauseTiming();
        // Takes the controller with it; the deferred deletes are then sent while timing is paused,
        // so they don't fall into the next iteration.
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
// The fixed count means one call of the function, and so one filling of the log table.
BENCHMARK(BM_MobileLogsFirstPageOf100000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
