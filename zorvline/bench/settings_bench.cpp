// The settings window: its first paint; the file manager over 2,000 files of which 500 are
// pictures (first paint from the cached scan, then the pictures in view decoded); the log
// viewer's first page among 100,000 records and a keyword search over them that finds its
// matches only among the oldest.
#include "../tests/service/space_rows.h"
#include "bench_space.h"
#include "features/files/service/file_manager_service.h"
#include "features/files/service/file_reference_scan_helper.h"
#include "core/log/log_service.h"
#include "features/settings/desktop/file_manager/file_management_controller.h"
#include "features/settings/desktop/file_manager/file_management_view.h"
#include "features/settings/ui/logs/logs_controller.h"
#include "features/settings/ui/logs/logs_view.h"
#include "features/settings/desktop/settings_controller.h"
#include "features/settings/desktop/settings_view.h"
#include "zorvline_shared/box_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "testsupport/bench_main.h"

using namespace zorv;
using zorv::test::run;

namespace {

// Runs the event loop until the condition holds (at most 20 s). The loop sleeps between
// events, looking at the condition every millisecond, so the CPU time measured is the UI
// thread's own work rather than a spinning wait.
bool settingsBenchWait(const std::function<bool()> &done) {
    // Queued events go out before the first look, so a condition they already satisfy returns at
    // once, without a timer or a nested loop.
    QCoreApplication::sendPostedEvents();
    if (done())
        return true;
    // The clock starts after that first look, so the limit covers only the time spent in the
    // nested loop.
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    // The interval is also the resolution of the wait: a condition that turns true between two
    // looks is noticed about a millisecond late, which is part of what a timed caller measures.
    look.setInterval(1);
    bool held = false;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        QCoreApplication::sendPostedEvents();
        if (done()) {
            held = true;
            loop.quit();
        } else if (clock.elapsed() > 20000) {
            // Past the limit the loop ends with held still false, so the caller gets false back
            // instead of hanging.
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    return held;
}

// Paints the widget and its children into an off-screen image on the calling thread. render() does
// not wait for a paint event from the window system, so the whole cost falls inside the call.
void settingsBenchPaint(QWidget *w) {
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size holds uninitialised pixels; filling it gives the widget a defined
    // background wherever it does not paint.
    image.fill(Qt::transparent);
    w->render(&image);
    // Makes the pixels count as used, so the painting cannot be dropped as dead work.
    benchmark::DoNotOptimize(image.bits());
}

// A view on a new controller of its own, shown at that size.
template <typename View, typename Controller>
std::pair<View *, Controller *> settingsBenchOpen(QSize size, Controller *controller = new Controller) {
    auto *view = new View(controller);
    // The view becomes the controller's parent. QWidget's destructor deletes the children after
    // the view's own destructor body has run, so a single delete of the view frees both, and the
    // controller is still there while that body runs.
    controller->setParent(view);
    view->resize(size);
    // The qualified name reaches QWidget's show() even where the view type declares a show of its
    // own.
    view->QWidget::show();
    return {view, controller};
}

// Deletes the view (not timed).
void settingsBenchClose(benchmark::State &state, QWidget *view) {
    state.PauseTiming();
    delete view;
    // Deferred deletions are asked for by type, because a plain sendPostedEvents() outside the
    // event loop leaves them queued. Objects given to deleteLater() then go off the clock instead
    // of piling up across iterations.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
}

// Each iteration times a whole opening: building the controller and the view, waiting for the
// page, the layout and one paint. Only the deletion is left out.
void BM_SettingsWindowFirstPaint(benchmark::State &state) {
    bench::BenchSpace space;
    run(SpaceConfigService::instance().updateCurrentSpace(space.id));
    for (auto _ : state) {
        // The controller is passed in because it needs a starting page; the other cases let the
        // default argument of settingsBenchOpen make one.
        auto [view, controller] = settingsBenchOpen<SettingsView>(QSize(960, 720), new SettingsController(QStringLiteral("外观")));
        // page() is tested before it is used, so a view that has no page yet just keeps the wait
        // going.
        settingsBenchWait([&] { return view->page() && view->page()->isVisible(); });
        // Pending layout requests are delivered before painting, so that the children have their
        // final geometry in the image.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        settingsBenchPaint(view);
        settingsBenchClose(state, view);
    }
}
BENCHMARK(BM_SettingsWindowFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

// 2,000 files in the space's asset folder, the newest 500 of them small pictures (the cards
// first in view); 1,000 shown by notes.
struct SettingsBenchFiles {
    bench::BenchSpace space;
    SettingsBenchFiles() {
        run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        const QString assets = space.spaceDir.path() + QStringLiteral("/assets");
        QDir().mkpath(assets);
        // One image is refilled for each file. The hue i % 360 runs from 60 (i = 1500) through
        // 359, then from 0 to 199 (i = 1999), so neighbouring pictures differ in colour.
        QImage picture(320, 240, QImage::Format_RGB32);
        test::SpaceRows rows(space.id);
        QStringList shown;
        for (int i = 0; i < 2000; ++i) {
            // The index becomes eight hex digits: 1500 gives 000005dc-aaaa-4bbb-8ccc-dddddddddddd.
            // The ids are therefore unique and the same in every run.
            const QString uuid = QStringLiteral("%1-aaaa-4bbb-8ccc-dddddddddddd").arg(i, 8, 16, QLatin1Char('0'));
            QString path;
            // Only these rows get a real PNG, each in a folder named after its uuid so that the
            // equal file names do not collide. The other 1,500 rows keep an empty path and have no
            // file written for them.
            if (i >= 1500) {
                QDir().mkpath(assets + u'/' + uuid);
                path = assets + u'/' + uuid + QStringLiteral("/p.png");
                picture.fill(QColor::fromHsv(i % 360, 160, 220));
                picture.save(path);
            }
            // The value 1000 + i rises with the index, so the pictures carry the highest ones,
            // 2500 to 2999.
            rows.file(uuid, 1000 + i, false, path);
            if (i % 2 == 0)
                shown << uuid;
        }
        rows.commit();
        // Four files to a note: the 1,000 shown uuids make 250 notes, named note-0, note-4 and so
        // on up to note-996.
        for (int n = 0; n < shown.size(); n += 4)
            rows.note(QStringLiteral("note-%1").arg(n), QStringLiteral("笔记 %1").arg(n), test::richTextShowing(shown.mid(n, 4)));
        rows.commit();
        // The scan comes after both commits, so the file rows and the notes that show them are in
        // place when it runs. It is also outside the timed loop, so the cases start with a scan
        // already made.
        run(FileManagerServiceImpl::getInstance(space.id).scanLocalFiles());
    }
    // The body of a destructor runs before the members are destroyed, so the flush finishes while
    // the space still exists. Without a box there is nothing to flush.
    ~SettingsBenchFiles() {
        if (const std::shared_ptr<Box> box = FileReferenceScanHelper::getInstance(space.id).box())
            run(box->flush());
    }
};

void BM_FileManagerFirstPaint(benchmark::State &state) {
    SettingsBenchFiles files;
    for (auto _ : state) {
        auto [view, controller] = settingsBenchOpen<FileManagementView, FileManagementController>(QSize(1000, 700));
        settingsBenchWait([&] { return controller->scanResult.has_value() && view->grid()->isVisible(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        settingsBenchPaint(view);
        // The counters are read while the view is still alive. Each iteration overwrites them, so
        // the report shows the values of the last one.
        state.counters["cards"] = view->grid()->cardCount();
        state.counters["painted"] = view->grid()->paintedCards();
        settingsBenchClose(state, view);
    }
}
BENCHMARK(BM_FileManagerFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FileManagerPicturesInView(benchmark::State &state) {
    SettingsBenchFiles files;
    for (auto _ : state) {
        // Opening the window and waiting for the scan and the asset folders are off the clock; the
        // timed part is the resize and the painting until the thumbnails are there.
        state.PauseTiming();
        auto [view, controller] = settingsBenchOpen<FileManagementView, FileManagementController>(QSize(1000, 700));
        settingsBenchWait([&] { return controller->scanResult.has_value() && controller->assetFolders.has_value(); });
        state.ResumeTiming();
        // The pictures in view decoded and painted (a fresh view decodes them again: the
        // decoder's cache is per size, and every iteration asks at a new one).
        view->resize(1000 - int(state.iterations() % 20), 700);
        // The condition itself paints, so the viewport is painted again at each look and the two
        // counts are compared right after a paint. The test for more than zero cards matters:
        // before any card is painted, 0 >= 0 would end the wait at once.
        settingsBenchWait([&] {
            settingsBenchPaint(view->grid()->viewport());
            return view->grid()->paintedCards() > 0 && view->grid()->thumbnailsLoaded() >= view->grid()->paintedCards();
        });
        state.counters["decoded"] = view->grid()->thumbnailsLoaded();
        settingsBenchClose(state, view);
    }
}
// Ten iterations stay below the 20 widths that the modulo allows, so no width comes twice within a
// run.
BENCHMARK(BM_FileManagerPicturesInView)->Unit(benchmark::kMillisecond)->Iterations(10);

// 100,000 records; the keyword only in the oldest 20.
struct SettingsBenchLogs {
    bench::BenchSpace space;
    SettingsBenchLogs() {
        run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        auto db = run(LocalDatabase::getInstance(space.spaceDir.path() + QStringLiteral("/zorvline_local.db")));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // One recursive statement makes the rows 0 to 99999, so there is no round trip per record.
        // The first placeholder is the space, the second the time from which each row steps back 3
        // s. Row 0 is the newest, an ERROR with a stack trace and a module; row 99980 is the first
        // with the keyword, 299,940,000 ms (about 3.5 days) older.
        run(db->execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                                       "INSERT INTO system_log (uuid, spaceId, level, message, stackTrace, module, timestamp, deleted) "
                                       "SELECT 'log-' || i, ?, CASE i % 4 WHEN 0 THEN 'ERROR' WHEN 1 THEN 'WARNING' ELSE 'INFO' END, "
                                       "CASE WHEN i >= 99980 THEN '稀有的关键字 ' || i ELSE '同步任务完成，用时 ' || (i % 90) || ' 秒' END, "
                                       "CASE WHEN i % 4 = 0 THEN 'at SyncService.run (sync.cpp:1)' ELSE NULL END, "
                                       "CASE i % 3 WHEN 0 THEN 'SyncService' ELSE NULL END, ? - i * 3000, 0 FROM n"),
                        sqlArgs(space.id, now)));
    }
};

void BM_LogsFirstPageOf100000(benchmark::State &state) {
    SettingsBenchLogs logs;
    for (auto _ : state) {
        auto [view, controller] = settingsBenchOpen<LogsView, LogsController>(QSize(700, 640));
        // Both tests are needed: a controller that has not begun to load has no entries yet, so a
        // false loading flag alone does not pass for a finished page.
        settingsBenchWait([&] { return controller->entries.size() == 50 && !controller->loading; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        settingsBenchPaint(view);
        settingsBenchClose(state, view);
    }
}
BENCHMARK(BM_LogsFirstPageOf100000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LogsKeywordSearchOver100000(benchmark::State &state) {
    SettingsBenchLogs logs;
    // One window serves all iterations, and its first page is awaited before the loop, so each
    // measurement holds the search and not the opening.
    auto [view, controller] = settingsBenchOpen<LogsView, LogsController>(QSize(700, 640));
    settingsBenchWait([&] { return controller->entries.size() == 50 && !controller->loading; });
    for (auto _ : state) {
        controller->searchLogs(QStringLiteral("稀有的关键字"));
        // This wait looks only at the loading flag, so it depends on searchLogs() having raised it
        // by the time of the first look.
        settingsBenchWait([&] { return !controller->loading; });
        // The data holds 20 matching records, fewer than the 50 of a page.
        state.counters["matches"] = controller->entries.size();
        state.counters["queries"] = controller->queryCount();
        state.PauseTiming();
        // The filter is cleared off the clock and the reload awaited, so that the next search
        // starts again from the unfiltered list.
        controller->clearFilters();
        settingsBenchWait([&] { return !controller->loading; });
        state.ResumeTiming();
    }
    // The view goes, with its controller, before the destructor of logs takes the space away.
    delete view;
}
BENCHMARK(BM_LogsKeywordSearchOver100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// The cases create widgets, so the runner is given QApplication and not QCoreApplication.
int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
