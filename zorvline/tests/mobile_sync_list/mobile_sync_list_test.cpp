// The phone sync queue over a real queue: the filters with "已完成", 60 tasks showing 50, the
// 25-hour clean-up, one reload per burst, rows kept by task id, file chips (3 of 5, the 8-character
// fallback, a short id whole), the row sheets per status, a running row polling every 500 ms until
// its task ends, a refused delete (toast, row kept), "全量同步", the time line on local calendar days,
// the no-server notice, and a rebuilt controller keeping the server state and its listener.
#include "../status_bar/status_bar_fixture.h"

#include "../desktop_kit/kit_test_window.h"
#include "core/route/routes.h"
#include "features/sync/mobile/sync_list/mobile_sync_list_page.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup_controller.h"
#include "zorv_ui/toast_overlay.h"
#include "debug/screenshot/screenshot_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>

using namespace zorv;
using namespace zorv::statusbartest;
using sync::SyncEventType;

namespace {

// Three static hooks of the row (sheet opener, confirm question, clock) are swapped for recorders,
// so a test can pick sheet actions and answer questions without a dialog on screen. A test inserts
// its rows first, then calls open(), which builds the page through its route and waits for the
// first load. After that it changes stored rows, raises events or clicks, and waits for the page
// to follow. The hooks outlive a test, so TearDown has to put the saved ones back.
class MobileSyncListTest : public StatusBarTest {
protected:
    void SetUp() override {
        StatusBarTest::SetUp();
        savedSheet = MobileSyncTaskRow::sheetOpener();
        savedConfirm = MobileSyncTaskRow::confirm();
        savedClock = MobileSyncTaskRow::clock();
        // Each opened sheet overwrites the one before. The items are kept with their onTap
        // callbacks, so choose() can run an action later without a real sheet.
        MobileSyncTaskRow::sheetOpener() = [this](QWidget *, QString title, QList<MobileActionSheetItem> items) {
            sheetTitle = title;
            sheet = items;
        };
        // The answer is read when the question is asked, so a test sets it before choosing the
        // action. The question is kept as "title|message", which lets one string check both parts.
        MobileSyncTaskRow::confirm() = [this](QWidget *, QString title, QString message) -> QCoro::Task<bool> {
            questions << title + u'|' + message;
            co_return answer;
        };
    }
    void TearDown() override {
        // The window owns the page as a child widget, so the plain pointer is cleared before the
        // window takes the page with it.
        page = nullptr;
        window.reset();
        // Objects released with deleteLater go away only when their deferred delete is delivered.
        // That is done here, while the test's hooks and the base fixture are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MobileSyncTaskRow::sheetOpener() = savedSheet;
        MobileSyncTaskRow::confirm() = savedConfirm;
        MobileSyncTaskRow::clock() = savedClock;
        StatusBarTest::TearDown();
    }
    // Rows the first load should show must be inserted before this call. It needs a sync server:
    // without one the wait below cannot succeed.
    MobileSyncListPage *open() {
        window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
        // The window owns the overlay. The refused-delete test finds it there by type to read the
        // toasts.
        new ui::ToastOverlay(&window->window);
        page = static_cast<MobileSyncListPage *>(MobileSyncListPage::buildRoute(&window->window, RouteState()));
        page->setParent(&window->window);
        page->setGeometry(window->window.rect());
        page->show();
        // Waits for the server state as well as the body, so that tests start from a settled list
        // or empty page. EXPECT is used because ASSERT returns without a value and cannot stand in
        // a function that returns one.
        EXPECT_TRUE(test::waitUntil([&] {
            return page->listController()->hasSyncServer() && page->bodyState() != u"loading" &&
                   page->bodyState() != u"notice";
        }));
        window->settle();
        return page;
    }
    // Keeps the order of the sheet, so comparing the whole list also catches an extra, missing or
    // misplaced action.
    QStringList sheetLabels() const {
        QStringList out;
        for (const MobileActionSheetItem &i : sheet)
            out << i.label;
        return out;
    }
    // Works on the last sheet recorded, so the more button has to be clicked first. A label that
    // is not there runs nothing, and the failure then shows in the check that follows.
    void choose(const QString &label) {
        for (const MobileActionSheetItem &i : sheet)
            if (i.label == label)
                i.onTap();
    }
    // Ids in the order of the page's rows, so a comparison checks sorting as well as content.
    QStringList shownIds() const {
        QStringList out;
        for (MobileSyncTaskRow *r : page->rows())
            out << r->task().taskId;
        return out;
    }
    // The query result is dereferenced without a check, so the id must belong to a stored task.
    sync::SyncTask stored(const QString &id) { return sync::toEntitySyncTask(*test::run(dao().queryByTaskId(id))); }
    // Writes the task over its stored row, as the queue's runner does.
    void store(const sync::SyncTask &task) {
        // Two types share the name SyncTask: the sync:: one is the entity the tests edit, the
        // zorv:: one the database row.
        zorv::SyncTask row = sync::toLocalSyncTask(task);
        // The database key is taken from the stored row, so that the update lands on that row. No
        // event is raised here: the page learns of the change by a poll, a notification or a
        // refresh.
        row.id = test::run(dao().queryByTaskId(task.taskId))->id;
        test::run(dao().update(row));
    }

    std::unique_ptr<kit_test::KitWindow> window;
    // Null until a test builds the page; owned by the window, never deleted through this pointer.
    MobileSyncListPage *page = nullptr;
    std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> savedSheet;
    std::function<QCoro::Task<bool>(QWidget *, QString, QString)> savedConfirm;
    std::function<QDateTime()> savedClock;
    QString sheetTitle;
    QList<MobileActionSheetItem> sheet;
    QStringList questions;
    bool answer = true;
};

// For tests with no sync server. They build the page themselves, since open() waits for a server.
class MobileSyncListLocalTest : public MobileSyncListTest {
protected:
    bool withSyncServer() const override { return false; }
};

} // namespace

// Of the 63 rows inserted, the old completed one is cleaned up, which leaves 62 for a page of 50.
// The newest completed task takes the first place and 49 pending ones the rest. The old failed
// task falls outside these 50 but appears under its own filter, so the filter must apply before
// the limit.
TEST_F(MobileSyncListTest, FiltersShowTheFiftyNewestAndOldCompletedTasksGo) {
    const std::int64_t now = nowMs();
    QStringList newest;
    for (int i = 0; i < 60; ++i) {
        // Times one second apart give a definite order. Starting 10 seconds back keeps all of
        // these older than the completed task inserted below at one second back.
        const QString id = insertRow(SyncTaskStatus::pending, SyncOperation::sync, now - 10000 - i * 1000);
        // 49 and not 50, because the completed task takes one of the 50 places.
        if (i < 49)
            newest << id;
    }
    const std::int64_t old = now - 25LL * 3600 * 1000;
    const QString oldDone = insertRow(SyncTaskStatus::completed, SyncOperation::sync, old, old);
    // Same age as the old completed task but another status: it must survive, so age alone does
    // not remove a task.
    const QString oldFailed = insertRow(SyncTaskStatus::failed, SyncOperation::sync, old);
    const QString done = insertRow(SyncTaskStatus::completed, SyncOperation::upload, now - 1000, now - 1000);
    open();
    ASSERT_EQ(page->bodyState(), QStringLiteral("list"));
    ASSERT_EQ(page->rows().size(), 50);
    EXPECT_EQ(shownIds().first(), done);
    EXPECT_EQ(shownIds().mid(1), newest);
    // Asks the database and not the page: the task must be deleted, not just left out of the list.
    EXPECT_FALSE(test::run(dao().queryByTaskId(oldDone)));
    EXPECT_TRUE(test::run(dao().queryByTaskId(oldFailed)));
    // "已完成" lists the completed task only; "失败" the old failed one.
    window->click(page->chip(QStringLiteral("已完成")));
    ASSERT_TRUE(test::waitUntil([&] { return shownIds() == QStringList{done}; }));
    EXPECT_TRUE(page->chip(QStringLiteral("已完成"))->property("selected").toBool());
    window->click(page->chip(QStringLiteral("失败")));
    ASSERT_TRUE(test::waitUntil([&] { return shownIds() == QStringList{oldFailed}; }));
    // No running task was inserted, so this filter gives the empty body with a hint worded for it.
    window->click(page->chip(QStringLiteral("执行中")));
    ASSERT_TRUE(test::waitUntil([&] { return page->bodyState() == u"empty"; }));
    EXPECT_EQ(page->emptyHint(), QStringLiteral("暂无执行中的任务"));
    page->listController()->setFilter(SyncTaskFilter::completed);
    test::run(dao().deleteByTaskId(done));
    // The row was deleted straight in the database, without an event. Setting the same filter
    // again is what asks for a fresh load, so an unchanged value must not be skipped.
    page->listController()->setFilter(SyncTaskFilter::completed);
    ASSERT_TRUE(test::waitUntil([&] { return page->bodyState() == u"empty"; }));
    EXPECT_EQ(page->emptyHint(), QStringLiteral("暂无已完成的任务"));
}

TEST_F(MobileSyncListTest, RowsAreKeptByTaskIdAndABurstOfEventsReloadsOnce) {
    const QString a = insertRow(SyncTaskStatus::pending, SyncOperation::sync, nowMs() - 2000);
    const QString b = insertRow(SyncTaskStatus::pending, SyncOperation::sync, nowMs() - 1000);
    open();
    ASSERT_EQ(shownIds(), (QStringList{b, a}));
    MobileSyncTaskRow *rowA = page->row(a);
    SyncListPopupController *c = page->listController();
    // Taken after open(), so the first load is not counted.
    const int before = c->loadCount();
    // A is updated last: it moves to the top, the same row object.
    sync::SyncTask t = stored(a);
    // The list sorts by the update time. A was created before B, and this newer time is what lifts
    // it above B.
    t.updatedAt = QDateTime::currentDateTime();
    store(t);
    auto &notifier = sync::SyncStateNotifier::getInstance(space);
    // All four notifications are started before any is awaited, which makes them one burst.
    // Awaited one at a time, they could drift apart and cause more than one reload.
    std::vector<QCoro::Task<>> deliveries;
    for (SyncEventType type : {SyncEventType::taskChanged, SyncEventType::progress, SyncEventType::taskChanged,
                               SyncEventType::cancelled})
        deliveries.push_back(notifier.notify(sync::SyncStateEvent{type}));
    for (auto &d : deliveries)
        test::run(std::move(d));
    // Also waits until no refresh is pending; otherwise a second reload still on its way would be
    // missed by the count below.
    ASSERT_TRUE(test::waitUntil([&] { return !c->isRefreshPending() && shownIds() == QStringList{a, b}; }));
    EXPECT_EQ(c->loadCount(), before + 1);
    // Compares pointers: the row was moved, not built anew.
    EXPECT_EQ(page->row(a), rowA);
}

TEST_F(MobileSyncListTest, FileChipsTargetCountsTitlesAndTheFullSyncBadge) {
    ZorvFileInfo named;
    named.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    named.name = QStringLiteral("季度报告 📊 最终版本.pdf");
    named.size = 1536;
    named.path = QStringLiteral("assets/季度报告.pdf");
    named.mimeType = QStringLiteral("application/pdf");
    storeFileRecord(named);
    // Five targets for three places: one with a stored record, a short id, and a full id without a
    // record. The last two must not appear.
    const QStringList targets{named.uuid, QStringLiteral("abcde"), QUuid::createUuid().toString(QUuid::WithoutBraces),
                              QStringLiteral("x4"), QStringLiteral("x5")};
    const QString file = insertRow(SyncTaskStatus::pending, SyncOperation::upload, nowMs() - 1000, std::nullopt,
                                   SyncTaskType::file, targets);
    // Five targets again, but on a data task, which shows them as a count instead of chips. The
    // "note" argument turns the title and the kind line from the general data wording into the one
    // for notes.
    const QString data = insertRow(SyncTaskStatus::failed, SyncOperation::upload, nowMs() - 2000, std::nullopt,
                                   SyncTaskType::data, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                        QStringLiteral("4"), QStringLiteral("5")},
                                   QStringLiteral("note"));
    // No targets and no table name, so the row falls back to the general data wording and shows
    // neither count nor chips.
    const QString bare = insertRow(SyncTaskStatus::completed, SyncOperation::upload, nowMs() - 3000, nowMs() - 3000);
    const QString reload = insertRow(SyncTaskStatus::pending, SyncOperation::reload, nowMs() - 4000);
    open();
    // The names come with the next rebuild after the records were looked up.
    ASSERT_TRUE(test::waitUntil([&] { return page->listController()->getFileInfo(named.uuid).has_value(); }));
    page->listController()->setFilter(SyncTaskFilter::all);
    // The row is checked for null first, and value(0) gives an empty string when there are no
    // chips yet, so the condition can be asked at any moment of the rebuild.
    ASSERT_TRUE(test::waitUntil([&] { return page->row(file) && page->row(file)->chips().value(0) == named.name; }));
    // The known file shows its name, "abcde" stays whole because it is under 8 characters, and the
    // full id is cut to its first 8.
    EXPECT_EQ(page->row(file)->chips(), (QStringList{*named.name, QStringLiteral("abcde"), targets[2].left(8)}));
    EXPECT_EQ(page->row(file)->title(), QStringLiteral("上传文件"));
    EXPECT_EQ(page->row(data)->targetCount(), QStringLiteral("5 项"));
    EXPECT_EQ(page->row(data)->title(), QStringLiteral("上传笔记"));
    EXPECT_EQ(page->row(data)->kindLine(), QStringLiteral("数据 · 笔记"));
    EXPECT_TRUE(page->row(bare)->targetCount().isEmpty());
    EXPECT_TRUE(page->row(bare)->chips().isEmpty());
    EXPECT_EQ(page->row(bare)->title(), QStringLiteral("上传数据"));
    EXPECT_EQ(page->row(bare)->kindLine(), QStringLiteral("数据"));
    EXPECT_EQ(page->row(reload)->title(), QStringLiteral("重新加载数据"));
    EXPECT_TRUE(page->row(reload)->findChild<QWidget *>(QStringLiteral("MobileSyncFullBadge")));
    EXPECT_FALSE(page->row(bare)->findChild<QWidget *>(QStringLiteral("MobileSyncFullBadge")));
    // A chip with a record opens the file information; one without opens nothing.
    window->click(page->row(file)->chip(0));
    QWidget *info = nullptr;
    // The condition also stores the widget it finds, for use after the wait.
    ASSERT_TRUE(test::waitUntil([&] { return (info = window->window.findChild<QWidget *>(QStringLiteral("MobileSyncFileInfo"))); }));
    auto *name = info->findChild<MobileKitText *>(QStringLiteral("MobileSyncInfo_文件名"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), *named.name);
    // 1536 bytes / 1024 = 1.5 KB.
    EXPECT_EQ(info->findChild<MobileKitText *>(QStringLiteral("MobileSyncInfo_文件大小"))->text(), QStringLiteral("1.5 KB"));
}

TEST_F(MobileSyncListTest, EachStatusHasItsSheetAndARefusedDeleteKeepsTheRow) {
    const QString pending = insertRow(SyncTaskStatus::pending, SyncOperation::sync, nowMs() - 1000);
    // Marked as not deletable, yet its sheet still offers "删除": the refusal comes after the
    // choice, not by hiding the action.
    const QString failed = insertRow(SyncTaskStatus::failed, SyncOperation::download, nowMs() - 2000, std::nullopt,
                                     SyncTaskType::data, {}, std::nullopt, /*deletable*/ 0);
    const QString done = insertRow(SyncTaskStatus::completed, SyncOperation::upload, nowMs() - 3000, nowMs() - 3000);
    const QString cancelled = insertRow(SyncTaskStatus::cancelled, SyncOperation::sync, nowMs() - 4000);
    open();
    const std::vector<std::pair<QString, QStringList>> cases = {
        {pending, {QStringLiteral("取消任务")}},
        {failed, {QStringLiteral("重试"), QStringLiteral("删除")}},
        {done, {QStringLiteral("删除")}},
        {cancelled, {QStringLiteral("删除")}},
    };
    for (const auto &[id, labels] : cases) {
        window->click(page->row(id)->moreButton());
        EXPECT_EQ(sheetLabels(), labels) << id.toStdString();
    }
    // The refused delete: asked, refused by the queue, shown as a toast, the row stays.
    window->click(page->row(failed)->moreButton());
    choose(QStringLiteral("删除"));
    ASSERT_TRUE(test::waitUntil([&] {
        auto *overlay = window->window.findChild<ui::ToastOverlay *>();
        for (QWidget *w : overlay->toasts())
            if (auto *l = qobject_cast<QLabel *>(w); l && l->text() == QStringLiteral("该任务不可删除，必须同步成功后才可以删除"))
                return true;
        return false;
    }));
    // The question came before the refusal, and its wording follows the task's operation, here a
    // download.
    EXPECT_EQ(questions.last(), QStringLiteral("确认删除|确定要删除此下载任务吗？"));
    EXPECT_TRUE(page->row(failed));
    // Cancel a pending task: it turns cancelled.
    window->click(page->row(pending)->moreButton());
    choose(QStringLiteral("取消任务"));
    ASSERT_TRUE(test::waitUntil([&] { return page->row(pending) && page->row(pending)->task().status == SyncTaskStatus::cancelled; }));
    // Delete a completed one, after "取消" first.
    answer = false;
    window->click(page->row(done)->moreButton());
    choose(QStringLiteral("删除"));
    // A declined question leaves no change to wait for, so a fixed pause gives a wrong deletion
    // time to show itself.
    test::pump(std::chrono::milliseconds(100));
    EXPECT_TRUE(page->row(done));
    answer = true;
    window->click(page->row(done)->moreButton());
    choose(QStringLiteral("删除"));
    ASSERT_TRUE(test::waitUntil([&] { return !page->row(done); }));
    // The page's sheet: "刷新", then "清空已完成" with its question.
    window->click(page->moreButton());
    EXPECT_EQ(sheetLabels(), (QStringList{QStringLiteral("刷新"), QStringLiteral("清空已完成")}));
}

TEST_F(MobileSyncListTest, ARunningRowPollsUntilItsTaskEndsAndAPendingRowDoesNot) {
    const QString running = insertRow(SyncTaskStatus::running, SyncOperation::upload, nowMs() - 1000);
    const QString pending = insertRow(SyncTaskStatus::pending, SyncOperation::upload, nowMs() - 2000);
    open();
    // The same row object is followed from running to completed, which works because rows are kept
    // by task id.
    MobileSyncTaskRow *row = page->row(running);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isPolling());
    EXPECT_EQ(row->pollTimer().interval(), 500);
    EXPECT_FALSE(page->row(pending)->isPolling());
    // Progress shows without a list reload.
    const int loads = page->listController()->loadCount();
    sync::SyncTask t = stored(running);
    t.progress = 40;
    store(t);
    ASSERT_TRUE(test::waitUntil([&] { return row->progressShown() == 40; }));
    // The new progress came from the row's own poll: the list was not loaded again.
    EXPECT_EQ(page->listController()->loadCount(), loads);
    const int polls = row->pollCount();
    // Two more polls, not one, show that polling goes on after a read that found nothing new.
    ASSERT_TRUE(test::waitUntil([&] { return row->pollCount() >= polls + 2; })) << "an unchanged task is polled again";
    t.status = SyncTaskStatus::completed;
    t.progress = 100;
    t.completedAt = QDateTime::currentDateTime();
    store(t);
    ASSERT_TRUE(test::waitUntil([&] { return row->task().status == SyncTaskStatus::completed; }));
    EXPECT_FALSE(row->isPolling());
    // The stored progress is 100, but a finished task shows none.
    EXPECT_FALSE(row->progressShown());
    EXPECT_TRUE(row->timeLine().startsWith(QStringLiteral("完成于 ")));
    // The pending task starts running: its row, kept by id, polls from then on.
    sync::SyncTask p = stored(pending);
    p.status = SyncTaskStatus::running;
    p.updatedAt = QDateTime::currentDateTime();
    store(p);
    // A pending row does not poll, so it cannot notice the new status by itself; the refresh
    // brings it.
    test::run(page->listController()->refresh());
    ASSERT_TRUE(test::waitUntil([&] { return page->row(pending)->isPolling(); }));
}

// Calls the shared poller directly and uses the title widgets as markers: the same widget
// afterwards means the row was updated in place, a vanished one means it was rebuilt.
TEST_F(MobileSyncListTest, OnePollReadsEveryRunningRowAndRedrawsOnlyWhatChanged) {
    const QString a = insertRow(SyncTaskStatus::running, SyncOperation::upload, nowMs() - 1000);
    const QString b = insertRow(SyncTaskStatus::running, SyncOperation::download, nowMs() - 2000);
    const QString c = insertRow(SyncTaskStatus::running, SyncOperation::sync, nowMs() - 3000);
    for (const QString &id : {a, b, c}) {
        sync::SyncTask t = stored(id);
        t.progress = 10;
        store(t);
    }
    open();
    ASSERT_TRUE(test::waitUntil([&] { return page->row(a)->progressShown() == 10 && page->row(c)->progressShown() == 10; }));
    MobileSyncPoller *poller = page->poller();
    auto title = [&](const QString &id) { return page->row(id)->findChild<QWidget *>(QStringLiteral("MobileSyncTitle")); };
    // A QPointer turns null when its widget is deleted, so the old titles can still be asked about
    // after a rebuild.
    const QPointer<QWidget> titleA = title(a), titleB = title(b), titleC = title(c);
    // A moves on, B fails, C is unchanged: one tick takes all three.
    sync::SyncTask ta = stored(a);
    ta.progress = 55;
    store(ta);
    sync::SyncTask tb = stored(b);
    tb.status = SyncTaskStatus::failed;
    tb.errorMessage = QStringLiteral("网络中断");
    store(tb);
    const int pollsA = page->row(a)->pollCount(), pollsC = page->row(c)->pollCount();
    test::run(poller->poll());
    // The title a rebuild replaced goes away only once its deferred delete is delivered; until
    // then titleB could still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->row(a)->pollCount(), pollsA + 1);
    EXPECT_EQ(page->row(c)->pollCount(), pollsC + 1);
    EXPECT_EQ(page->row(a)->progressShown(), 55);
    EXPECT_EQ(title(a), titleA) << "a progress step moves the bar only";
    EXPECT_EQ(title(c), titleC);
    EXPECT_EQ(page->row(b)->task().status, SyncTaskStatus::failed);
    EXPECT_EQ(page->row(b)->error(), QStringLiteral("网络中断"));
    EXPECT_FALSE(titleB) << "a new state rebuilds the row";
    EXPECT_TRUE(titleA);
    // B has left the running state and drops out, while A goes on: one timer serves the rows, but
    // each row has its own polling state.
    EXPECT_FALSE(page->row(b)->isPolling());
    EXPECT_TRUE(page->row(a)->isPolling());
    // A hidden page reads nothing; once no row runs the timer stops.
    page->hide();
    test::run(poller->poll());
    // Still the count from the first poll, so the poll on the hidden page did not read this row.
    EXPECT_EQ(page->row(a)->pollCount(), pollsA + 1);
    page->show();
    // B has already failed, so completing A and C leaves no running task.
    for (const QString &id : {a, c}) {
        sync::SyncTask t = stored(id);
        t.status = SyncTaskStatus::completed;
        t.completedAt = QDateTime::currentDateTime();
        store(t);
    }
    test::run(poller->poll());
    EXPECT_FALSE(poller->timer().isActive());
    EXPECT_FALSE(page->row(a)->isPolling());
}

TEST_F(MobileSyncListTest, TheTimeLineCountsLocalCalendarDays) {
    const QDateTime now(QDate(2026, 3, 11), QTime(10, 0));
    // A fixed clock makes the wording independent of the day the test runs. The time is captured
    // by value because the hook stays set after this function returns, until TearDown.
    MobileSyncTaskRow::clock() = [now] { return now; };
    // Now is Wednesday, 11 March, 10:00. Minus 23 hours is 10 March, 11:00, "昨天" though less than
    // a day has passed. 9 March, 23:00 is 35 hours back, but two calendar days, so it gets its
    // weekday. Seven days back would fall on the same weekday as today, so the date 3/4 is shown.
    const struct {
        QDateTime created;
        QString text;
    } cases[] = {
        {now.addSecs(-23 * 3600), QStringLiteral("昨天 11:00")},           // 23 hours ago, the previous calendar day
        {QDateTime(QDate(2026, 3, 9), QTime(23, 0)), QStringLiteral("周一 23:00")}, // two calendar days ago
        {now.addSecs(-3600), QStringLiteral("今天 09:00")},
        {now.addDays(-7), QStringLiteral("3/4 10:00")},
    };
    for (const auto &k : cases) {
        sync::SyncTask t(QStringLiteral("t"), SyncTaskType::data, SyncOperation::sync, {});
        t.createdAt = k.created;
        // 59 seconds is still counted in seconds, the last value before a full minute.
        t.updatedAt = now.addSecs(-59);
        // The time line needs only the task and the clock, so the row is built without a page.
        MobileSyncTaskRow row(t, nullptr, nullptr);
        EXPECT_EQ(row.timeLine(), QStringLiteral("更新于 59秒前 · 创建于 ") + k.text) << k.text.toStdString();
    }
}

TEST_F(MobileSyncListLocalTest, WithoutASyncServerTheNoticeShowsAndARebuiltControllerKeepsTheServerAndListens) {
    window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
    page = static_cast<MobileSyncListPage *>(MobileSyncListPage::buildRoute(&window->window, RouteState()));
    page->setParent(&window->window);
    page->show();
    // Waits for loading to end instead of using open(), whose condition requires a server and
    // rules out the notice.
    ASSERT_TRUE(test::waitUntil([&] { return !page->listController()->isLoading(); }));
    window->settle();
    EXPECT_EQ(page->bodyState(), QStringLiteral("notice"));
    EXPECT_FALSE(page->filterBar()->isVisible());
    EXPECT_FALSE(page->footer()->isVisible());
    EXPECT_FALSE(page->moreButton()->isVisible());
}

TEST_F(MobileSyncListTest, ARebuiltControllerKeepsTheServerStateAndItsListener) {
    insertRow(SyncTaskStatus::pending);
    open();
    auto *old = page->listController();
    auto *fresh = new SyncListPopupController;
    // The page owns the new controller, so it lives as long as the page does.
    fresh->setParent(page);
    page->setController(fresh);
    window->settle();
    EXPECT_TRUE(fresh->hasSyncServer());
    // Had the server state been lost in the switch, the page would show its notice here instead of
    // the list.
    EXPECT_EQ(page->bodyState(), QStringLiteral("list"));
    EXPECT_EQ(fresh->tasks().size(), 1);
    const int before = fresh->loadCount();
    insertRow(SyncTaskStatus::pending);
    notify(SyncEventType::taskChanged);
    // Exactly one more load for one event, and it must reach the new controller.
    ASSERT_TRUE(test::waitUntil([&] { return fresh->loadCount() == before + 1 && fresh->tasks().size() == 2; }));
    // One listener after the switch: the old controller's registration must not remain beside the
    // new one.
    EXPECT_EQ(sync::SyncStateNotifier::getInstance(space).listenerCount(), 1);
    Q_UNUSED(old);
}

// Saves one picture per brightness and checks only that it was saved at the right size, not how it
// looks. The rows cover all five statuses, file chips without stored records, and a long error
// text.
TEST_F(MobileSyncListTest, TheQueueWithEveryStatusCapturesLightAndDark) {
    const std::int64_t now = nowMs();
    insertRow(SyncTaskStatus::running, SyncOperation::upload, now - 1000, std::nullopt, SyncTaskType::file,
              {QStringLiteral("1b2c3d4e5f"), QStringLiteral("abcde"), QStringLiteral("第三个文件的标识"), QStringLiteral("x")});
    insertRow(SyncTaskStatus::pending, SyncOperation::reload, now - 2000);
    insertRow(SyncTaskStatus::failed, SyncOperation::download, now - 3000, std::nullopt, SyncTaskType::data, {},
              QStringLiteral("note"));
    insertRow(SyncTaskStatus::completed, SyncOperation::syncTimer, now - 4000, now - 4000);
    insertRow(SyncTaskStatus::cancelled, SyncOperation::syncImport, now - 5000, std::nullopt, SyncTaskType::message,
              {QStringLiteral("a"), QStringLiteral("b")});
    {
        // The error text is added after the insert, by reading the task back and storing it again.
        sync::SyncTask t = stored(insertRow(SyncTaskStatus::failed, SyncOperation::upload, now - 6000));
        t.errorMessage = QStringLiteral("连接超时：服务器在 30 秒内没有应答，请检查网络后重试。这是一段很长的错误说明 🚧");
        store(t);
    }
    // The capture below finds the component by name, so it has to be registered first.
    registerMobileSyncListComponents();
    const QString dir = qEnvironmentVariable("ZORV_MOBILE_SYNC_SHOTS_DIR", QDir::tempPath());
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        kit_test::KitWindow w(QSize(1200, 900), b);
        // The callback refers to this pass's window, so it must not be used after the pass ends.
        ScreenshotService::navigatorKey = [&w] { return &w.window; };
        const QString path = dir + QStringLiteral("/mobile_sync_list_") + (b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light")) + ".png";
        const std::optional<QString> saved = test::run(ScreenshotService::captureAndSave(QStringLiteral("mobile_sync_list"), path, 390, 844, 1));
        // Cleared before the ASSERT, which can leave the function at once; the callback would then
        // point to a window that no longer exists.
        ScreenshotService::navigatorKey = nullptr;
        ASSERT_TRUE(saved);
        // The window is 1200 x 900, so this size shows that the capture follows the requested
        // phone size and not the window.
        EXPECT_EQ(QImage(path).size(), QSize(390, 844));
    }
}
