// The sync task popup over a real queue: loads, filters, clean-up, debounce, file
// names, the no-server state, the refused delete and the texts of its rows.
#include "status_bar_fixture.h"

#include "../desktop_kit/kit_test_window.h"
#include "features/files/service/file/file_service.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup_controller.h"
#include "zorv_ui/toast_overlay.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>

#include "kit/desktop/desktop_dialog.h"

using namespace zorv;
using namespace zorv::statusbartest;
using sync::SyncEventType;

namespace {

// The debounce is set through a static call, so it belongs to no single controller and lasts
// beyond a case unless it is put back.
class SyncListPopupTest : public StatusBarTest {
protected:
    // The base class makes the space and its queue first. 300 ms leaves a pending refresh open
    // long enough for a case to observe it before the reload starts.
    void SetUp() override {
        StatusBarTest::SetUp();
        SyncListPopupController::setDebounceForTests(std::chrono::milliseconds(300));
    }
    void TearDown() override {
        SyncListPopupController::setDebounceForTests(std::chrono::milliseconds(0));
        StatusBarTest::TearDown();
    }
    // Keeps the order of tasks(), so comparing the result with a list checks the sorting as well
    // as the membership.
    QStringList ids(const SyncListPopupController &c) {
        QStringList out;
        for (const auto &t : c.tasks())
            out << t.taskId;
        return out;
    }
};

// Toasts that are not a QLabel are left out, so an empty result means no label toast rather than
// no toast.
QStringList syncPopupToastTexts(ui::ToastOverlay &overlay) {
    QStringList out;
    for (QWidget *w : overlay.toasts())
        if (auto *l = qobject_cast<QLabel *>(w))
            out << l->text();
    return out;
}

} // namespace

// Row i is updated at now - i seconds, so rows 0 to 49 are the fifty expected, newest first.
// createdAt is left to the moment of insertion, which runs the other way, so the expected order
// can only come from updatedAt.
TEST_F(SyncListPopupTest, LoadsTheFiftyNewestAfterCleaningOldCompletedTasks) {
    const std::int64_t now = nowMs();
    QStringList expected;
    for (int i = 0; i < 60; ++i) {
        const QString id = insertRow(SyncTaskStatus::pending, SyncOperation::sync, now - i * 1000);
        if (i < 50)
            expected << id;
    }
    // 86400000 ms is one day. The extra minute puts the rows clearly past the limit, so the exact
    // boundary plays no part.
    const std::int64_t dayAndMore = now - 86400000LL - 60000;
    const QString oldCompleted = insertRow(SyncTaskStatus::completed, SyncOperation::sync, dayAndMore, dayAndMore);
    // Older than the completed row by 1 ms but failed: its survival shows that the clean-up goes
    // by status and not by age alone.
    const QString oldFailed = insertRow(SyncTaskStatus::failed, SyncOperation::sync, dayAndMore - 1);
    SyncListPopupController c;
    test::run(c.loadTasks());
    EXPECT_FALSE(c.isLoading());
    EXPECT_EQ(ids(c), expected);
    // Both old rows fall outside the fifty newest, so their absence from the list would prove
    // nothing. The database is asked instead.
    EXPECT_FALSE(test::run(dao().queryByTaskId(oldCompleted)).has_value());
    EXPECT_TRUE(test::run(dao().queryByTaskId(oldFailed)).has_value());
}

TEST_F(SyncListPopupTest, EachFilterLoadsItsOwnTasks) {
    const QString p = insertRow(SyncTaskStatus::pending);
    const QString r = insertRow(SyncTaskStatus::running);
    const QString f = insertRow(SyncTaskStatus::failed);
    // Completed just now, so the clean-up that comes with a load leaves it in place for the "all"
    // check at the end.
    const QString done = insertRow(SyncTaskStatus::completed, SyncOperation::sync, 0, nowMs());
    SyncListPopupController c;
    const std::vector<std::pair<SyncTaskFilter, QStringList>> cases = {
        {SyncTaskFilter::pending, {p}}, {SyncTaskFilter::running, {r}}, {SyncTaskFilter::failed, {f}}};
    // setFilter returns before its load has finished, so each result is polled for. Every status
    // has a different row, so the list left from the previous filter cannot satisfy the wait.
    for (const auto &[filter, want] : cases) {
        c.setFilter(filter);
        ASSERT_TRUE(test::waitUntil([&] { return ids(c) == want; })) << ids(c).join(u',').toStdString();
    }
    c.setFilter(SyncTaskFilter::all);
    ASSERT_TRUE(test::waitUntil([&] { return c.tasks().size() == 4; }));
    EXPECT_TRUE(ids(c).contains(done));
}

// The pending row is what a late "all" result would bring back into the list; under "failed" it
// must not appear.
TEST_F(SyncListPopupTest, OverlappingLoadsKeepOnlyTheNewestForTheFilterShown) {
    insertRow(SyncTaskStatus::pending);
    const QString failed = insertRow(SyncTaskStatus::failed);
    SyncListPopupController c;
    // A load of "all" is still running when the filter changes: whatever finishes last,
    // the list shown belongs to "failed".
    auto first = c.loadTasksInternal();
    // A QCoro task starts when it is created, so the first load is already under way here although
    // nothing has awaited it. Awaiting it before this call would remove the overlap.
    c.setFilter(SyncTaskFilter::failed);
    test::run(std::move(first));
    // Waits until both loads are counted, so that the check does not pass on the first one alone.
    ASSERT_TRUE(test::waitUntil([&] { return c.loadCount() == 2 && ids(c) == QStringList{failed}; }));
    // Gives a late result time to overwrite the list; the same comparison is then made again.
    test::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(ids(c), QStringList{failed});
    EXPECT_EQ(c.filter(), SyncTaskFilter::failed);
}

TEST_F(SyncListPopupTest, TaskEventsWithinTheDebounceCauseOneReload) {
    SyncListPopupController c;
    // Initialising brings a first load. It has to end before the events are sent, or it would be
    // mixed up with the reload being counted.
    c.onInitState(nullptr, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !c.isLoading() && c.loadCount() == 1; }));
    const int before = c.loadCount();
    // Stored directly, with no event of its own, so the list can only learn of this row through
    // the debounced reload.
    insertRow(SyncTaskStatus::pending);
    // Delivered side by side, as a busy queue does: one reload for all of them.
    auto &notifier = sync::SyncStateNotifier::getInstance(space);
    // All four deliveries are created before any is awaited. Run one after another, they could
    // fall into separate debounce windows and cause several reloads.
    std::vector<QCoro::Task<>> deliveries;
    for (SyncEventType type : {SyncEventType::taskChanged, SyncEventType::completed, SyncEventType::started,
                               SyncEventType::failed})
        deliveries.push_back(notifier.notify(sync::SyncStateEvent{type}));
    // Has to be read before the deliveries are run to their end, while the 300 ms are still open.
    EXPECT_TRUE(c.isRefreshPending());
    for (auto &d : deliveries)
        test::run(std::move(d));
    ASSERT_TRUE(test::waitUntil([&] { return !c.isRefreshPending(); }));
    // The count goes from 1 to 2 for four events; a reload for each event would make it 5.
    EXPECT_EQ(c.loadCount(), before + 1);
    EXPECT_EQ(c.tasks().size(), 1);
    c.onDispose();
    // The notifier is looked up by space and does not belong to the controller, so a listener left
    // behind could be called after the controller is gone.
    EXPECT_EQ(sync::SyncStateNotifier::getInstance(space).listenerCount(), 0);
}

TEST_F(SyncListPopupTest, FileNamesComeFromTheRecordsElseEightCharacters) {
    ZorvFileInfo named;
    named.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    named.name = QStringLiteral("报告 📄.pdf");
    named.size = 1536;
    named.path = QStringLiteral("assets/报告.pdf");
    storeFileRecord(named);
    // Five targets, of which only the first has a stored record. The other four must fall back to
    // the start of their uuid.
    QStringList targets{named.uuid};
    for (int i = 0; i < 4; ++i)
        targets << QUuid::createUuid().toString(QUuid::WithoutBraces);
    insertRow(SyncTaskStatus::pending, SyncOperation::upload, 0, std::nullopt, SyncTaskType::file, targets);
    // Updated five seconds earlier, so this row sorts below the upload and is found at index 1
    // further down.
    insertRow(SyncTaskStatus::pending, SyncOperation::sync, nowMs() - 5000, std::nullopt, SyncTaskType::message,
              {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});

    kit_test::KitWindow w(QSize(700, 700));
    auto *c = new SyncListPopupController;
    auto *view = new SyncListPopupView(c, {}, &w.window);
    // The view takes ownership of the controller and deletes it with itself, which is why the
    // controller is made on the heap and not deleted here.
    c->setParent(view);
    view->resize(540, 600);
    view->show();
    // The rows can be there before the file record is cached, so both are waited for before any
    // name is read.
    ASSERT_TRUE(test::waitUntil([&] { return view->rows().size() == 2 && c->getFileInfo(named.uuid).has_value(); }));
    EXPECT_EQ(c->getFileName(named.uuid), QStringLiteral("报告 📄.pdf"));
    EXPECT_EQ(c->getFileName(targets[1]), targets[1].left(8));
    // Rebuild with the cached names.
    c->setFilter(SyncTaskFilter::all);
    // Chips of the replaced rows can still be children of the view, marked "retired". The wait
    // holds until the first chip found is a current one that carries the record's name.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto chips = view->findChildren<QWidget *>(QStringLiteral("SyncFileChip"));
        return !chips.isEmpty() && !chips.first()->property("retired").toBool() &&
               chips.first()->property("fileName").toString() == QStringLiteral("报告 📄.pdf");
    }));
    QStringList names;
    for (QWidget *chip : view->rows().first()->findChildren<QWidget *>(QStringLiteral("SyncFileChip")))
        names << chip->property("fileName").toString();
    // A row shows chips for three of its five targets: the named file, then two uuids cut to eight
    // characters.
    EXPECT_EQ(names, (QStringList{QStringLiteral("报告 📄.pdf"), targets[1].left(8), targets[2].left(8)}));
    auto *count = view->rows().at(1)->findChild<DesktopText *>(QStringLiteral("SyncTaskTargetCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), QStringLiteral("4 项"));
}

// The fixture's own space has a sync server, so a second space without one is added and made
// current before the controller is created.
TEST_F(SyncListPopupTest, WithoutASyncServerTheWarningReplacesTheListAndTheButtonsAreOff) {
    const QString local = addSpace();
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, local);
    kit_test::KitWindow w(QSize(700, 700));
    auto *c = new SyncListPopupController;
    auto *view = new SyncListPopupView(c, {}, &w.window);
    c->setParent(view);
    view->resize(540, 600);
    view->show();
    // The load must be over as well, so that the disabled buttons below cannot be put down to one
    // still running.
    ASSERT_TRUE(test::waitUntil([&] { return view->findChild<QWidget *>(QStringLiteral("SyncNoServerWarning")) && !c->isLoading(); }));
    EXPECT_FALSE(c->hasSyncServer());
    EXPECT_FALSE(view->filterBar()->isVisible());
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_FALSE(view->syncNowButton()->isEnabled());
    EXPECT_FALSE(view->reloadButton()->isEnabled());
    EXPECT_FALSE(view->clearButton()->isEnabled());
    EXPECT_EQ(view->syncNowButton()->toolTip(), QStringLiteral("请先配置同步服务"));
    EXPECT_EQ(view->reloadButton()->toolTip(), QStringLiteral("请先配置同步服务"));
    // Clearing is disabled too but keeps its ordinary tooltip; only the two sync buttons point to
    // the missing server.
    EXPECT_EQ(view->clearButton()->toolTip(), QStringLiteral("清空已完成任务"));
}

TEST_F(SyncListPopupTest, ARefusedDeleteShowsAToastAndKeepsTheList) {
    // The 0 for deletable is what causes the refusal. The failed status alone does not, as a
    // failed row with the default of 1 can be deleted.
    const QString kept = insertRow(SyncTaskStatus::failed, SyncOperation::sync, 0, std::nullopt, SyncTaskType::data, {},
                                   std::nullopt, /*deletable*/ 0);
    const QString done = insertRow(SyncTaskStatus::completed, SyncOperation::sync, 0, nowMs());
    kit_test::KitWindow w;
    // Sits on the same window that is passed to deleteTask, so the refusal's toast can be read
    // from it.
    ui::ToastOverlay overlay(&w.window);
    SyncListPopupController c;
    test::run(c.loadTasks());
    ASSERT_EQ(c.tasks().size(), 2);
    EXPECT_FALSE(test::run(c.deleteTask(kept, &w.window)));
    EXPECT_EQ(c.tasks().size(), 2);
    EXPECT_EQ(syncPopupToastTexts(overlay), QStringList{QStringLiteral("该任务不可删除，必须同步成功后才可以删除")});
    EXPECT_TRUE(test::run(c.deleteTask(done, &w.window)));
    // No polling is needed: the list is already up to date when the delete's task has finished.
    EXPECT_EQ(ids(c), QStringList{kept});
}

// Units step by 1024 and carry one decimal from KB upwards: 1536 / 1024 gives 1.5 KB, while 1023
// is still shown as whole bytes. A missing size has a text of its own.
TEST(SyncListPopupFormat, SizesAndRelativeTimes) {
    EXPECT_EQ(SyncListPopupFormat::sizeLabel(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(SyncListPopupFormat::sizeLabel(1048576), QStringLiteral("1.0 MB"));
    EXPECT_EQ(SyncListPopupFormat::sizeLabel(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(SyncListPopupFormat::sizeLabel(1073741824), QStringLiteral("1.0 GB"));
    EXPECT_EQ(SyncListPopupFormat::sizeLabel(std::nullopt), QStringLiteral("未知"));
    // Parts of a unit are dropped, not rounded: 90 minutes is 1 hour. A month counts as 30 days,
    // so 29 days stay days and 45 days are 1 month.
    const std::vector<std::pair<qint64, const char *>> times = {
        {59, "59秒前"}, {60, "1分钟前"}, {90 * 60, "1小时前"}, {29 * 86400, "29天前"}, {30 * 86400, "1个月前"}, {45 * 86400, "1个月前"}};
    for (const auto &[s, text] : times)
        EXPECT_EQ(SyncListPopupFormat::relativeTime(s), QString::fromUtf8(text)) << s;
}

TEST(SyncListPopupFormat, TitlesKindsAndTheReloadBadge) {
    sync::SyncTask upload(QStringLiteral("t"), SyncTaskType::data, SyncOperation::upload, {});
    EXPECT_EQ(SyncListPopupFormat::taskTitle(upload), QStringLiteral("上传数据"));
    // A data type makes the title more specific: the same upload changes from "数据" to "文档节点".
    upload.dataType = sync::DataType::docNode;
    EXPECT_EQ(SyncListPopupFormat::taskTitle(upload), QStringLiteral("上传文档节点"));
    sync::SyncTask reload(QStringLiteral("r"), SyncTaskType::data, SyncOperation::reload, {});
    EXPECT_EQ(SyncListPopupFormat::taskTitle(reload), QStringLiteral("重新加载数据"));
    EXPECT_EQ(SyncListPopupFormat::taskTypeLabel(reload.type), QStringLiteral("数据"));
    sync::SyncTask imported(QStringLiteral("i"), SyncTaskType::message, SyncOperation::syncImport, {});
    EXPECT_EQ(SyncListPopupFormat::taskTitle(imported), QStringLiteral("同步导入的消息"));
    EXPECT_EQ(SyncListPopupFormat::operationName(SyncOperation::syncTimer), QStringLiteral("定时同步"));
}

// Runs under UTC and Asia/Shanghai (the name carries "Day").
TEST(SyncListPopupFormat, TodayAndYesterdayAreLocalCalendarDays) {
    // The reference time is passed in, so the results do not depend on the day of the run. One
    // hour past midnight makes calendar days and 24-hour spans disagree.
    const QDateTime now(QDate(2026, 3, 18), QTime(1, 0)); // Wednesday 01:00 local
    const auto line = [&](const QDateTime &created) { return SyncListPopupFormat::absoluteTime(created, now); };
    // Two hours ago, before midnight: yesterday, not today.
    EXPECT_EQ(line(now.addSecs(-2 * 3600)), QStringLiteral("昨天 23:00"));
    EXPECT_EQ(line(QDateTime(QDate(2026, 3, 18), QTime(0, 30))), QStringLiteral("今天 00:30"));
    // The day before yesterday, less than 48 hours ago: a weekday, never 昨天.
    EXPECT_EQ(line(QDateTime(QDate(2026, 3, 16), QTime(23, 30))), QStringLiteral("周一 23:30"));
    // Six days back is the last day shown by its weekday.
    EXPECT_EQ(line(QDateTime(QDate(2026, 3, 12), QTime(9, 5))), QStringLiteral("周四 09:05"));
    // Seven days back is a Wednesday again, like the reference day, so a weekday would be
    // ambiguous and the date is shown.
    EXPECT_EQ(line(QDateTime(QDate(2026, 3, 11), QTime(9, 5))), QStringLiteral("3/11 09:05"));
    // Month and day carry no leading zero, while the hour and minute keep two digits.
    EXPECT_EQ(line(QDateTime(QDate(2026, 3, 3), QTime(14, 5))), QStringLiteral("3/3 14:05"));
    const QDateTime updated = now.addSecs(-5 * 60);
    EXPECT_EQ(SyncListPopupFormat::formatTime(QDateTime(QDate(2026, 3, 18), QTime(0, 30)), updated, std::nullopt, now),
              QStringLiteral("更新于 5分钟前 · 创建于 今天 00:30"));
    // A completion time wins even when the update is later.
    EXPECT_EQ(SyncListPopupFormat::formatTime(QDateTime(QDate(2026, 3, 3), QTime(14, 5)), now, now.addDays(-45), now),
              QStringLiteral("完成于 1个月前 · 创建于 3/3 14:05"));
}

// The four rows cover a running reload, a running upload with progress, a completed task and a
// failed one, as the parts of a row depend on status and operation.
TEST_F(SyncListPopupTest, RowsShowTheBadgeTheProgressAndTheRightDeleteButtons) {
    const QString reload = insertRow(SyncTaskStatus::running, SyncOperation::reload, nowMs() - 1000);
    const QString at40 = insertRow(SyncTaskStatus::pending, SyncOperation::upload, nowMs() - 2000);
    const QString done = insertRow(SyncTaskStatus::completed, SyncOperation::sync, nowMs() - 3000, nowMs() - 3000);
    const QString failed = insertRow(SyncTaskStatus::failed, SyncOperation::download, nowMs() - 4000);
    // insertRow takes no progress, so the pending row is read back, set to running at 40 and
    // stored before the view loads it.
    auto running = *test::run(dao().queryByTaskId(at40));
    running.status = SyncTaskStatus::running;
    running.progress = 40;
    test::run(dao().update(running));

    kit_test::KitWindow w(QSize(800, 800));
    auto *c = new SyncListPopupController;
    auto *view = new SyncListPopupView(c, {}, &w.window);
    c->setParent(view);
    view->resize(540, 700);
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return view->rows().size() == 4; }));
    // Searches the current rows at each call, because a reload can replace the widgets and a
    // pointer kept from before would then be stale. Gives null while the row is missing.
    auto rowOf = [&](const QString &id) -> QWidget * {
        for (QWidget *r : view->rows())
            if (r->property("taskId").toString() == id)
                return r;
        return nullptr;
    };
    QWidget *reloadRow = rowOf(reload);
    ASSERT_TRUE(reloadRow);
    EXPECT_TRUE(reloadRow->findChild<QLabel *>(QStringLiteral("SyncReloadBadge")));
    EXPECT_EQ(reloadRow->findChild<DesktopText *>(QStringLiteral("SyncTaskKind"))->text(), QStringLiteral("数据"));
    EXPECT_FALSE(reloadRow->findChild<QWidget *>(QStringLiteral("SyncTaskProgress"))); // running at 0
    auto *bar = rowOf(at40)->findChild<QProgressBar *>(QStringLiteral("SyncTaskProgress"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value(), 40);
    // A running task offers no delete button.
    EXPECT_FALSE(rowOf(at40)->findChild<QWidget *>(QStringLiteral("SyncTaskDelete")));
    EXPECT_TRUE(rowOf(failed)->findChild<QWidget *>(QStringLiteral("SyncTaskRetry")));

    // A completed task goes at once; a failed one asks first.
    rowOf(done)->findChild<DesktopButton *>(QStringLiteral("SyncTaskDelete"))->click();
    // The click only starts the deletion, so the database is polled until the record is gone.
    ASSERT_TRUE(test::waitUntil([&] { return !test::run(dao().queryByTaskId(done)).has_value(); }));
    // The list has to settle at three rows first; otherwise the next click could hit a row that is
    // about to be replaced.
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(failed) != nullptr && view->rows().size() == 3; }));
    rowOf(failed)->findChild<DesktopButton *>(QStringLiteral("SyncTaskDelete"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<DesktopConfirmDialog>(w.window) != nullptr; }));
    // With the dialog open the record must still exist; only the confirm button removes it.
    EXPECT_TRUE(test::run(dao().queryByTaskId(failed)).has_value());
    kit_test::shownInPopups<DesktopConfirmDialog>(w.window)->confirmButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !test::run(dao().queryByTaskId(failed)).has_value(); }));
}

TEST_F(SyncListPopupTest, AFileChipOpensTheFileRecordOnlyWhenCached) {
    ZorvFileInfo named;
    named.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    named.name = QStringLiteral("设计稿.fig");
    named.size = 1048576;
    named.path = QStringLiteral("assets/设计稿.fig");
    named.mimeType = QStringLiteral("application/octet-stream");
    storeFileRecord(named);
    const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // One target with a stored record and one without, so that a single row holds both kinds of
    // chip.
    insertRow(SyncTaskStatus::pending, SyncOperation::upload, 0, std::nullopt, SyncTaskType::file, {named.uuid, unknown});

    kit_test::KitWindow w(QSize(800, 800));
    auto *c = new SyncListPopupController;
    auto *view = new SyncListPopupView(c, {}, &w.window);
    c->setParent(view);
    view->resize(540, 600);
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return view->rows().size() == 1 && c->getFileInfo(named.uuid); }));
    c->setFilter(SyncTaskFilter::all);
    QWidget *known = nullptr, *bare = nullptr;
    // Both pointers are cleared on each try, since the chips may have been replaced since the last
    // one. Until the name is drawn, both chips count as bare and known stays null, so the wait
    // goes on.
    ASSERT_TRUE(test::waitUntil([&] {
        known = bare = nullptr;
        if (view->rows().isEmpty())
            return false;
        for (QWidget *chip : view->rows().first()->findChildren<QWidget *>(QStringLiteral("SyncFileChip")))
            (chip->property("fileName").toString() == QStringLiteral("设计稿.fig") ? known : bare) = chip;
        return known && bare;
    }));
    w.settle();
    // The chip without a record goes first: once the other has opened the dialog, its absence
    // could no longer be checked.
    w.click(bare);
    // Leaves time for a dialog that should not come, so the check below does not pass merely by
    // being early.
    test::pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(w.window.findChild<QWidget *>(QStringLiteral("SyncFileInfoDialog")));
    w.click(known);
    ASSERT_TRUE(test::waitUntil([&] { return w.window.findChild<QWidget *>(QStringLiteral("SyncFileInfoDialog")); }));
    QStringList rows;
    for (QWidget *r : w.window.findChild<QWidget *>(QStringLiteral("SyncFileInfoDialog"))->findChildren<QWidget *>(QStringLiteral("SyncFileInfoRow")))
        rows << r->property("infoLabel").toString() + u'=' + r->property("infoValue").toString();
    // Compares labels, values and their order; the size 1048576 appears formatted as 1.0 MB.
    EXPECT_EQ(rows, (QStringList{"文件名=设计稿.fig", "文件大小=1.0 MB", "路径=assets/设计稿.fig", "类型=application/octet-stream"}));
}

TEST_F(SyncListPopupTest, RowsAreMadeAsTheyComeIntoView) {
    // Fifty tasks are exactly what one load returns, so all of them reach the controller and only
    // the making of widgets is put off.
    for (int i = 0; i < 50; ++i)
        insertRow(SyncTaskStatus::pending, SyncOperation::sync, nowMs() - i * 1000);
    kit_test::KitWindow w(QSize(700, 700));
    auto *c = new SyncListPopupController;
    auto *view = new SyncListPopupView(c, {}, &w.window);
    c->setParent(view);
    view->resize(540, 600);
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return !view->rows().isEmpty() && c->tasks().size() == 50; }));
    w.settle();
    const int first = int(view->rows().size());
    // All tasks are loaded by now, so a smaller number of rows means that widgets are missing, not
    // data.
    EXPECT_LT(first, 50);
    auto *list = view->findChild<QScrollArea *>(QStringLiteral("SyncTaskList"));
    ASSERT_TRUE(list);
    // New rows can lengthen the list, so the maximum is read again in each round. The limit of 40
    // rounds ends the loop if rows stop coming, and the final count then fails.
    for (int i = 0; i < 40 && view->rows().size() < 50; ++i) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        w.settle();
    }
    EXPECT_EQ(view->rows().size(), 50);
}
