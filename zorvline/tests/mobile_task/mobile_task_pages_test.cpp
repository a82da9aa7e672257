// The phone progress, countdown, timer and edit pages of a task over a real space, the countdown
// on an injected clock: entry titles and meta lines, notes, the spent-time picker covering an
// entry's hours, the dial sizes, over time in red, the length dialog's refusals, the stop record
// naming the task whose countdown ran, the timer page's item list, and the edit page's estimate
// rule, name check, failed store and tags.
#include "mobile_task_fixture.h"

#include "features/task/mobile/detail/mobile_task_progress_page.h"
#include "features/task/mobile/edit/mobile_task_edit_page.h"
#include "features/task/mobile/timer/mobile_task_timer_page.h"
#include "features/task/mobile/timer/mobile_task_timer_view.h"
#include "parts/tags/tag_popup_controller.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "features/task/ui/timer/circle_timer.h"
#include "features/task/ui/timer/task_countdown.h"
#include "core/utils/zorv_date_utils.h"
#include "features/task/mobile/detail/task_node_row.h"
#include "features/task/ui/detail/task_tree_node.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPlainTextEdit>

using namespace zorv;
using namespace zorv::test;
using namespace zorv::test::mobiletask;

namespace {

// Checks the phone progress, timer and edit pages by building each with its controller in a
// phone-sized window and comparing the shown text with the stored records, settings and tasks. The
// first fixture supplies the window, a clock that can be frozen and a writer for the countdown's
// saved state; the edit fixture builds on it. Countdown state and clock are set before a
// controller is made, so that it starts from them. Both outlive a window, which is why the clock
// is put back after each test.
constexpr qint64 kMinute = 60'000;
// Both constants are milliseconds, the unit in which spent times, estimates and countdown lengths
// are passed around below.
constexpr qint64 kHour = 3'600'000;

class MobileTaskPagesTest : public MobileTaskTest {
protected:
    // The clock override is static and would otherwise reach into later tests. Popups and the
    // window go next, and the pump lets their remaining work finish while the base fixture is
    // still up; its own cleanup runs last.
    void TearDown() override {
        TaskCountdown::setClockForTests(nullptr);
        closePopups();
        window.reset();
        pump(30ms);
        MobileTaskTest::TearDown();
    }
    // Puts any page or view into a new window, which takes ownership through the layout, and
    // replaces the previous window with everything in it. The size is a parameter because the
    // timer's dial depends on the width.
    template <class Page>
    Page *showPhone(Page *page, QSize size = QSize(390, 844)) {
        window = std::make_unique<kit_test::KitWindow>(size);
        auto *layout = new QVBoxLayout(&window->window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window->settle();
        return page;
    }
    // With a node id the page belongs to one item, without it to the whole task. The load is given
    // a fixed 200 ms instead of a condition, since the missing-task case uses this helper too.
    MobileTaskProgressPage *openProgress(const QString &taskId, std::optional<QString> node = std::nullopt) {
        auto *c = new MobileTaskProgressController(taskId, node);
        auto *page = new MobileTaskProgressPage(c);
        c->setParent(page);
        showPhone(page);
        pump(200ms);
        window->settle();
        return page;
    }
    // The lambda returns the captured value on each call, so time stands still and an overrun can
    // be compared to the second.
    void setClock(qint64 ms) {
        TaskCountdown::setClockForTests([ms] { return ms; });
    }
    // Writes the countdown's saved settings directly. The accumulated time is set to zero, so the
    // elapsed time follows from startMs alone; a stopped countdown is written without a start and
    // without a task. Call it before the timer controller is created.
    void writeCountdown(qint64 lengthMs, bool running, std::optional<qint64> startMs, const std::optional<QString> &taskId) {
        ConfigService &config = configService();
        config.writeConfig<qint64>(TaskTimerKeys::maxDuration, lengthMs);
        config.writeConfig<qint64>(TaskTimerKeys::totalDuration, 0);
        config.writeConfig<bool>(TaskTimerKeys::isRunning, running);
        config.writeConfig<qint64>(TaskTimerKeys::lastTime, startMs);
        config.writeConfig<QString>(TaskTimerKeys::taskId, taskId);
    }
};

TEST_F(MobileTaskPagesTest, ProgressRowsShowTheirTitlesAndMetaLinesAndLeaveTheCountdownsRecordsOut) {
    const ZorvTask task = storeTask(QStringLiteral("进展"));
    // The records lie ten seconds apart from a base ten minutes ago, so none falls in the future
    // and their order is certain. The two timer records are the newest and would head the list if
    // they were shown.
    const Moment base = Moment::now().addSeconds(-600);
    storeRecord(task, std::nullopt, QStringLiteral("completed"), 0, base.addSeconds(10));
    storeRecord(task, std::nullopt, QStringLiteral("cancel"), 0, base.addSeconds(20), QStringLiteral("误点"));
    storeRecord(task, std::nullopt, QStringLiteral("progress"), 0, base.addSeconds(30), QStringLiteral("  "));
    storeRecord(task, std::nullopt, QStringLiteral("progress"), 5'400'000, base.addSeconds(40), QStringLiteral("对齐了接口"));
    storeRecord(task, std::nullopt, QStringLiteral("startTimer"), 0, base.addSeconds(50));
    storeRecord(task, std::nullopt, QStringLiteral("stopTimer"), 0, base.addSeconds(60));
    MobileTaskProgressPage *page = openProgress(task.uuid);
    EXPECT_EQ(page->shownTitles(), (QStringList{QStringLiteral("对齐了接口"), QStringLiteral("记录了新的进展"), QStringLiteral("取消完成"),
                                                QStringLiteral("完成任务项")}));
    const QString at = ZorvDateUtils::formateSimpleDateTime(base.addSeconds(40));
    // The metas run newest first like the titles, so index 0 is the record at 40 seconds:
    // 5,400,000 ms is 1 hour 30 minutes. Index 1 has a spent time of 0 and shows the date alone,
    // and index 2 puts the cancel reason in front.
    EXPECT_EQ(page->shownMetas()[0], at + QStringLiteral(" · 耗时 1小时30分钟"));
    EXPECT_EQ(page->shownMetas()[1], ZorvDateUtils::formateSimpleDateTime(base.addSeconds(30)));
    EXPECT_TRUE(page->shownMetas()[2].startsWith(QStringLiteral("误点 · ")));
    EXPECT_EQ(page->shownIcons(), (QStringList{QStringLiteral("history"), QStringLiteral("history"), QStringLiteral("circle"),
                                               QStringLiteral("circle-check")}));

    // An entry that carries its item: the item's trimmed name.
    ZorvTaskNode item;
    item.name = QStringLiteral(" 界面稿 ");
    struct Case {
        const char *type;
        const char *data;
        bool withItem;
        const char *title;
        const char *metaStart;
    };
    for (const Case &k : {Case{"completed", "", true, "完成：界面稿", ""}, Case{"cancel", "", true, "取消完成：界面稿", ""},
                          Case{"progress", " ", true, "记录了新的进展", "界面稿 · "}, Case{"progress", "", false, "记录了新的进展", ""}}) {
        ZorvTaskNodeRecord r;
        r.eventType = QString::fromUtf8(k.type);
        r.eventData = QString::fromUtf8(k.data);
        if (k.withItem)
            r.taskNode = item;
        r.eventTime = base;
        EXPECT_EQ(MobileTaskProgressController::recordTitle(r), QString::fromUtf8(k.title)) << k.type;
        EXPECT_TRUE(MobileTaskProgressController::recordMeta(r).startsWith(QString::fromUtf8(k.metaStart))) << k.type;
        // The prefix check before this one passes for an empty prefix, as every string starts with
        // an empty one. This line closes that gap by requiring that the item's name leads the meta
        // line exactly when the case says so.
        EXPECT_EQ(MobileTaskProgressController::recordMeta(r).startsWith(QStringLiteral("界面稿")), QByteArray(k.metaStart).size() > 0) << k.type;
    }

    // No task of the id: the page says so, and a note typed for it is not stored.
    window.reset();
    page = openProgress(QStringLiteral("no-such-task"));
    EXPECT_TRUE(page->progressController()->taskNotFound);
    ASSERT_TRUE(page->missingState());
    EXPECT_TRUE(page->missingState()->isVisible());
    EXPECT_FALSE(page->noteField()->isVisible());
    // The note field is hidden for a missing task, so the text is set on the controller; the
    // refusal must hold there too and not depend on the hidden field.
    page->progressController()->noteInput = QStringLiteral("无主进展");
    run(page->progressController()->addProgressText());
    EXPECT_TRUE(run(records().queryTaskNodeRecordList(QStringLiteral("no-such-task"))).isEmpty());
}

TEST_F(MobileTaskPagesTest, ANoteIsStoredForTheItemOfTheRouteAndABlankNoteIsIgnored) {
    const ZorvTask task = storeTask(QStringLiteral("记录"));
    const ZorvTaskNode item = storeNode(task, QStringLiteral("项"));
    MobileTaskProgressPage *page = openProgress(task.uuid, item.uuid);
    page->noteField()->setText(QStringLiteral("   "));
    // The blank note is sent by calling send directly and awaiting it, so the empty store can be
    // checked at once. The real note goes through the button, whose work is awaited by the row it
    // adds.
    run(page->send());
    EXPECT_TRUE(run(records().queryTaskNodeRecordList(task.uuid)).isEmpty());
    page->noteField()->setText(QStringLiteral("  画完了线框 ✏️ "));
    page->sendButton()->press();
    ASSERT_TRUE(waitUntil([&] { return page->shownTitles().size() == 1; }, 5s));
    // The query goes by task and still finds the record, which carries the item's id in addition:
    // a note on an item also belongs to the task's history.
    const QList<ZorvTaskNodeRecord> all = run(records().queryTaskNodeRecordList(task.uuid));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].eventData, QStringLiteral("画完了线框 ✏️"));
    EXPECT_EQ(all[0].taskNodeId, item.uuid);
    EXPECT_EQ(page->noteField()->text(), QString());
}

// The stored time is 432,309,000 ms, which the wheels split into 120 hours, 5 minutes and 9
// seconds. A wheel shows its value modulo its count, so the hour wheel must hold more than 120
// values for this entry to read 120.
TEST_F(MobileTaskPagesTest, ThePickerCoversAnEntryOfMoreThan99HoursAndAnUnchangedConfirmStoresNothing) {
    const ZorvTask task = storeTask(QStringLiteral("耗时"));
    storeRecord(task, std::nullopt, QStringLiteral("progress"), 120 * kHour + 5 * kMinute + 9'000, std::nullopt, QStringLiteral("长期"));
    MobileTaskProgressPage *page = openProgress(task.uuid);
    ASSERT_EQ(page->shownTitles().size(), 1);
    // A copy taken before the first dialog; both dialogs are opened from it, so the second again
    // starts at 5 minutes and 9 seconds.
    const ZorvTaskNodeRecord record = page->progressController()->records[0];

    // The dialog call ends when the sheet is answered, so it is started without waiting and the
    // sheet is then looked up on the screen.
    fireAndForget(page->showActualTimeDialog(record));
    auto *picker = waitShown<ProgressTimePickerSheet>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->hours()->value(), 120);
    EXPECT_EQ(ProgressWheel::label(picker->hours()->value(), picker->hours()->count()), QStringLiteral("120"));
    EXPECT_EQ(picker->minutes()->value(), 5);
    EXPECT_EQ(picker->seconds()->value(), 9);
    picker->confirm();
    EXPECT_TRUE(waitUntil([&] { return run(records().queryTaskNodeRecordList(task.uuid))[0].actualTime == 120 * kHour + 5 * kMinute + 9'000; }, 5s));

    fireAndForget(page->showActualTimeDialog(record));
    picker = waitShown<ProgressTimePickerSheet>();
    ASSERT_TRUE(picker);
    // 5 - 6 is -1, which comes round to 59 without taking an hour away. With the seconds set to 0
    // the result is 120 hours and 59 minutes, or 435,540,000 ms.
    picker->minutes()->step(-6); // wraps to 59
    picker->seconds()->setValue(0);
    picker->confirm();
    ASSERT_TRUE(waitUntil([&] { return run(records().queryTaskNodeRecordList(task.uuid))[0].actualTime == 120 * kHour + 59 * kMinute; }, 5s));

    // The wheels label modulo their count, never negative.
    EXPECT_EQ(ProgressWheel::label(-1, 60), QStringLiteral("59"));
    EXPECT_EQ(ProgressWheel::label(100, 100), QStringLiteral("00"));
}

// The click on the row opens a sheet with two entries and the second deletes. No dialog is
// answered in between, so an added confirmation would leave the row in place and fail the wait.
TEST_F(MobileTaskPagesTest, DeletingAnEntryFromItsSheetRemovesItAtOnce) {
    const ZorvTask task = storeTask(QStringLiteral("删除"));
    storeRecord(task, std::nullopt, QStringLiteral("progress"), 0, std::nullopt, QStringLiteral("一条"));
    MobileTaskProgressPage *page = openProgress(task.uuid);
    ASSERT_EQ(page->rowWidgets().size(), 1);
    window->click(page->rowWidgets()[0]);
    auto *sheet = waitShown<MobileActionSheetCard>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2);
    window->click(sheet->rows()[1]);
    ASSERT_TRUE(waitUntil([&] { return page->showsEmpty(); }, 5s));
    EXPECT_TRUE(run(records().queryTaskNodeRecordList(task.uuid)).isEmpty());
}

TEST_F(MobileTaskPagesTest, TheDialIs240Under360PointsAnd280FromThereOn) {
    // The two widths sit on either side of the limit: 359 still gets the small dial and the 40
    // pixel font, 360 already the large dial and 48.
    for (const auto &[width, dial, font] : {std::tuple{359, 240, 40}, std::tuple{360, 280, 48}}) {
        auto *timer = new ZorvTaskTimerController(QStringLiteral("t"));
        auto *view = new MobileTaskTimerView(timer, {});
        timer->setParent(view);
        showPhone(view, QSize(width, 800));
        EXPECT_EQ(view->dial()->width(), dial) << width;
        EXPECT_EQ(view->timeText()->font().pixelSize(), font) << width;
        window.reset();
        pump(20ms);
    }
}

TEST_F(MobileTaskPagesTest, OverTimeReadsTheOverrunInRedAndAStopShowsTheFullLengthAgain) {
    // The start lies 28 minutes 12 seconds before the frozen moment and the length is 25 minutes,
    // so the overrun is exactly 3:12. With a running clock the text could change between loading
    // and reading.
    const qint64 now = Moment::now().millisecondsSinceEpoch();
    setClock(now);
    writeCountdown(25 * kMinute, true, now - (25 * kMinute + 3 * kMinute + 12'000), QStringLiteral("other"));
    auto *timer = new ZorvTaskTimerController(QStringLiteral("mine"));
    auto *view = new MobileTaskTimerView(timer, {.taskName = QStringLiteral("别的任务")});
    timer->setParent(view);
    showPhone(view);
    EXPECT_EQ(view->timeText()->text(), QStringLiteral("-03:12"));
    EXPECT_EQ(view->timeText()->color(), QColor(0xE53935));
    EXPECT_EQ(view->statusText(), QStringLiteral("已超时"));
    // In over time the ring is full rather than empty, and after the stop it is full again, so
    // text, colour and status tell the two states apart.
    EXPECT_DOUBLE_EQ(view->ring()->remainingFraction(), 1.0);
    EXPECT_FALSE(view->presets()->isVisible());
    EXPECT_TRUE(view->taskCard()->isVisible());
    EXPECT_EQ(view->actionButton()->label(), QStringLiteral("停止计时"));

    // Stopping drops the overrun and returns to the whole length that was set. The presets, hidden
    // during the countdown, come back with the edit icon.
    view->pressAction();
    window->settle();
    EXPECT_EQ(view->timeText()->text(), QStringLiteral("25:00"));
    EXPECT_EQ(view->statusText(), QString());
    EXPECT_DOUBLE_EQ(view->ring()->remainingFraction(), 1.0);
    EXPECT_TRUE(view->presets()->isVisible());
    EXPECT_TRUE(view->showsEditIcon());

    // A length of 120 minutes reads in three digits.
    view->choosePreset(60);
    EXPECT_EQ(timer->maxDurationMs, 60 * kMinute);
    timer->setMaxDurationMinutes(120);
    window->settle();
    EXPECT_EQ(view->timeText()->text(), QStringLiteral("120:00"));
}

TEST_F(MobileTaskPagesTest, TheLengthDialogRefusesAbcZeroAndMinusFiveAndTakesNinety) {
    writeCountdown(25 * kMinute, false, std::nullopt, std::nullopt);
    auto *timer = new ZorvTaskTimerController(QStringLiteral("t"));
    auto *view = new MobileTaskTimerView(timer, {});
    timer->setParent(view);
    showPhone(view);
    // The refused inputs come first because each is compared with the initial 25 minutes; 90
    // changes the length and has to be last. Zero and -5 are numbers, so refusing them takes a
    // range check on top of parsing.
    for (const auto &[typed, minutes] : {std::pair{"abc", 25}, std::pair{"0", 25}, std::pair{"-5", 25}, std::pair{"90", 90}}) {
        fireAndForget(view->showTimerEditDialog());
        auto *field = waitShown<DesktopTextField>();
        ASSERT_TRUE(field) << typed;
        // waitShown returns any visible field of this type, so the name confirms that it is the
        // one of the length dialog.
        ASSERT_EQ(field->objectName(), QStringLiteral("MobileTaskTimerMinutesField"));
        field->setText(QString::fromUtf8(typed));
        ASSERT_TRUE(pressDialogButton(QStringLiteral("确定"))) << typed;
        // The dialog has to be gone before the next round, or waitShown could pick up the old
        // field again.
        ASSERT_TRUE(waitUntil([] { return !dialogShows(QStringLiteral("设置倒计时")); }, 5s)) << typed;
        EXPECT_EQ(timer->maxDurationMs, minutes * kMinute) << typed;
        // The controller and the saved setting are both checked, for a refused input must not get
        // into either.
        EXPECT_EQ(configService().readConfig<qint64>(TaskTimerKeys::maxDuration).value_or(0), minutes * kMinute) << typed;
    }
}

TEST_F(MobileTaskPagesTest, StoppingAnotherTasksCountdownOnTheTimerPageRecordsTheStopForThatTask) {
    const ZorvTask mine = storeTask(QStringLiteral("本页任务"));
    const ZorvTask other = storeTask(QStringLiteral("正在计时的任务"));
    const qint64 now = Moment::now().millisecondsSinceEpoch();
    // The countdown began one minute ago and has 24 minutes left, so it reads as running and not
    // as over time. It belongs to the other task although the page shows mine.
    writeCountdown(25 * kMinute, true, now - 60'000, other.uuid);
    auto *c = new MobileTaskTimerController(mine.uuid);
    auto *page = new MobileTaskTimerPage(c);
    c->setParent(page);
    showPhone(page);
    ASSERT_TRUE(waitUntil([c] { return c->task.has_value() && !c->isLoading(); }, 5s));
    window->settle();
    EXPECT_EQ(page->timerView()->statusText(), QStringLiteral("计时中"));
    page->timerView()->pressAction();
    // Waiting for the other task's record first gives the check on this page's task its meaning:
    // by then the stop has been written, and it must not appear there.
    ASSERT_TRUE(waitUntil([&] { return eventTypes(other.uuid).contains(QStringLiteral("stopTimer")); }, 5s));
    EXPECT_FALSE(eventTypes(mine.uuid).contains(QStringLiteral("stopTimer")));
    EXPECT_FALSE(timerRunning());
}

TEST_F(MobileTaskPagesTest, TheTimerPageListsTheItemsAddsThemAndHidesItsIndicatorWhileLoading) {
    ZorvTask task = storeFull(QStringLiteral("计时页"), QStringLiteral(" 设计 ,, 评审 "));
    auto *c = new MobileTaskTimerController(task.uuid);
    auto *page = new MobileTaskTimerPage(c);
    c->setParent(page);
    showPhone(page);
    // The task and the end of loading are both needed, as the page indicator checked next is
    // hidden while loading.
    ASSERT_TRUE(waitUntil([c] { return c->task.has_value() && !c->isLoading(); }, 5s));
    window->settle();
    EXPECT_TRUE(page->pageIndicator()->isVisible());
    EXPECT_EQ(page->shownTags(), (QStringList{QStringLiteral("设计"), QStringLiteral("评审")}));
    EXPECT_EQ(page->shownText(QStringLiteral("itemsHeader")), QStringLiteral("暂无任务项"));
    EXPECT_EQ(page->shownText(QStringLiteral("status")), QStringLiteral("进行中"));
    // isVisibleTo(page) asks whether the button would show if the page did. There is no item yet
    // that could be a parent, so the child button is hidden.
    EXPECT_FALSE(page->childButton()->isVisibleTo(page));

    // The indicator is absent while a refresh runs.
    c->setIsLoading(true);
    c->updateView();
    pump(30ms);
    EXPECT_FALSE(page->pageIndicator()->isVisibleTo(page));
    c->setIsLoading(false);
    c->updateView();
    pump(30ms);
    EXPECT_TRUE(page->pageIndicator()->isVisibleTo(page));
    page->goToPage(1);
    window->settle();
    page->addInput()->setText(QStringLiteral("  第一项  "));
    // With an empty list the new sibling becomes a root. After that there is a possible parent,
    // and the child button appears.
    run(page->addSibling());
    ASSERT_TRUE(waitUntil([&] { return page->rows().size() == 1; }, 5s));
    EXPECT_EQ(page->shownText(QStringLiteral("itemsHeader")), QStringLiteral("1 项"));
    waitUntil([&] { return page->childButton()->isVisibleTo(page); }, 5s);
    EXPECT_TRUE(page->childButton()->isVisibleTo(page));
    page->addInput()->setText(QStringLiteral("子项"));
    run(page->addChild());
    ASSERT_TRUE(waitUntil([&] { return page->rows().size() == 2; }, 5s));
    // The child stands right after its parent, one level deeper. The progress text counts both
    // levels, two items with none done.
    EXPECT_EQ(page->rows()[1]->node()->depth, 1);
    EXPECT_EQ(c->taskNodeListController->progressText, QStringLiteral("(0/2)"));
}

// ---- edit page

class MobileTaskEditTest : public MobileTaskPagesTest {
protected:
    // The caller keeps its shared pointer to the task that the controller edits, so a test can see
    // whether a save changed that object as well as the store.
    MobileTaskEditPage *openEdit(std::shared_ptr<ZorvTask> task) {
        auto *c = new MobileTaskEditController(task);
        auto *page = new MobileTaskEditPage(c);
        c->setParent(page);
        showPhone(page);
        return page;
    }
};

TEST_F(MobileTaskEditTest, TheEstimateFollowsTheTaskWorkspacesRuleAndAnUntouchedOneIsStoredAsItWas) {
    struct Case {
        const char *what;
        std::optional<qint64> stored;
        const char *shownNumber;
        const char *shownUnit;
        const char *typed; // null: untouched
        const char *unit;  // null: untouched
        std::optional<qint64> saved;
        bool refused;
    };
    // The shown number need not be the stored one: 30 seconds show as 0 minutes and a missing
    // estimate shows as 10. Saving these unedited must keep 30,000 ms and no estimate, so the save
    // cannot simply convert the field's text back.
    const QList<Case> cases{
        {"90 minutes", 90 * kMinute, "90", "分钟", nullptr, nullptr, 90 * kMinute, false},
        {"30 seconds", 30'000, "0", "分钟", nullptr, nullptr, 30'000, false},
        {"none", std::nullopt, "10", "分钟", nullptr, nullptr, std::nullopt, false},
        {"two days", 2 * 24 * kHour, "2", "天", nullptr, nullptr, 2 * 24 * kHour, false},
        {"2 in hours", 30 * kMinute, "30", "分钟", "2", "小时", 2 * kHour, false},
        {"not a number", 30 * kMinute, "30", "分钟", "abc", nullptr, 0, false},
        {"too large", 30 * kMinute, "30", "分钟", "99999999999999999", "天", 30 * kMinute, true},
        {"negative", 30 * kMinute, "30", "分钟", "-5", nullptr, 30 * kMinute, true},
    };
    for (const Case &k : cases) {
        ZorvTask t = storeFull(QString::fromUtf8(k.what), {}, std::nullopt, std::nullopt, std::nullopt, k.stored);
        auto task = std::make_shared<ZorvTask>(t);
        MobileTaskEditPage *page = openEdit(task);
        EXPECT_EQ(page->estimateField()->text(), QString::fromUtf8(k.shownNumber)) << k.what;
        EXPECT_EQ(page->editController()->estimatedTimeUnit, QString::fromUtf8(k.shownUnit)) << k.what;
        if (k.typed)
            page->estimateField()->setText(QString::fromUtf8(k.typed));
        // A unit is picked by its label after the number is typed. For 2 with hours the pair is
        // read together and gives 7,200,000 ms, so the typed number is kept and not converted.
        if (k.unit)
            for (TaskPageButton *b : page->unitButtons())
                if (b->label() == QString::fromUtf8(k.unit))
                    b->press();
        run(page->save());
        EXPECT_EQ(stored(t.uuid)->estimatedTime, k.saved) << k.what;
        // Text that is no number is accepted and stored as 0, while a negative or too large
        // estimate sets the error and keeps the old value. The large number fits 64 bits itself,
        // but times the 86,400,000 ms of a day it is about 8.6e24, far past the limit of about
        // 9.2e18.
        EXPECT_EQ(page->editController()->estimateError.has_value(), k.refused) << k.what;
        window.reset();
        pump(20ms);
    }
}

TEST_F(MobileTaskEditTest, ABlankNameIsRefusedAndAFailedStoreLeavesTheCallersTaskAsStored) {
    const ZorvTask t = storeFull(QStringLiteral("原名"), QStringLiteral("甲"), false, false, 2, 20 * kMinute);
    auto task = std::make_shared<ZorvTask>(t);
    MobileTaskEditPage *page = openEdit(task);
    page->nameField()->setText(QStringLiteral("   "));
    run(page->save());
    EXPECT_EQ(page->nameField()->errorText(), std::optional<QString>(QStringLiteral("请输入任务名称")));
    EXPECT_EQ(stored(t.uuid)->name, QStringLiteral("原名"));

    page->nameField()->setText(QStringLiteral("新名字"));
    // A second changed field next to the name, so the check afterwards covers more than one value
    // of the caller's task.
    page->difficultyButtons()[4]->press();
    refuseTaskUpdates();
    // The failure reaches the caller as an exception. The shared task must still hold the old name
    // and difficulty 2, so the edits may be copied into it only after the store has succeeded.
    EXPECT_ANY_THROW(run(page->save()));
    EXPECT_EQ(task->name, QStringLiteral("原名"));
    EXPECT_EQ(task->difficulty, 2);
    EXPECT_TRUE(page->isVisible());
}

TEST_F(MobileTaskEditTest, TagsShowAsPillsAndDeselectingEveryTagSavesAnEmptyText) {
    // This second task brings in 发布, a tag the edited task does not have; the sheet offers tags
    // from other tasks, and the search needs one that is not selected.
    storeFull(QStringLiteral("别的"), QStringLiteral("设计,评审,发布"));
    const ZorvTask t = storeFull(QStringLiteral("标签"), QStringLiteral(" 设计 , ,评审"));
    auto task = std::make_shared<ZorvTask>(t);
    MobileTaskEditPage *page = openEdit(task);
    EXPECT_EQ(page->shownTags(), (QStringList{QStringLiteral("设计"), QStringLiteral("评审")}));
    fireAndForget(page->showTagSheet());
    auto *sheet = waitShown<TaskTagPickerSheet>();
    ASSERT_TRUE(sheet);
    sheet->searchField()->setText(QStringLiteral("评"));
    QStringList labels = sheet->rowLabels();
    EXPECT_TRUE(labels.contains(QStringLiteral("评审")));
    EXPECT_TRUE(labels.contains(QStringLiteral("设计"))); // selected tags stay listed
    EXPECT_FALSE(labels.contains(QStringLiteral("发布")));
    // No tag is called exactly 评, so the first row offers to add it, although 评审 matches as part
    // of a name. Searching for the full name 发布 below finds an existing tag and the offer goes
    // away.
    EXPECT_TRUE(labels.first().startsWith(QStringLiteral("添加标签：")));
    sheet->searchField()->setText(QStringLiteral("发布"));
    EXPECT_FALSE(sheet->rowLabels().first().startsWith(QStringLiteral("添加标签：")));
    closePopups();
    pump(100ms);
    page->editController()->removeTag(QStringLiteral("设计"));
    page->editController()->removeTag(QStringLiteral("评审"));
    window->settle();
    EXPECT_TRUE(page->showsNoTags());
    run(page->save());
    // A missing tag text and an empty one are treated alike here. After a successful save the
    // caller's task is updated too, unlike after the failed store in the test before.
    EXPECT_EQ(stored(t.uuid)->tags.value_or(QString()), QString());
    EXPECT_EQ(task->tags.value_or(QString()), QString());
}

} // namespace
