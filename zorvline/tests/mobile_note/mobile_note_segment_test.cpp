// The notes tab's task segment: the segment buttons and a swipe, the tab bar's jump to the top
// going to the segment last chosen, the task menu, the first open task started from the play
// button with its record, and the running-timer view replacing the list and the buttons.
#include "mobile_note_fixture.h"

#include "core/config/config_service.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "features/note/mobile/mobile_note_task_slots.h"
#include "features/task/mobile/mobile_task_controller.h"
#include "features/task/mobile/note_task/mobile_note_task_views.h"
#include "features/task/mobile/note_task/task_list_view_with_segmented_control.h"
#include "features/task/mobile/task_list_controller.h"
#include "shell/mobile/mobile_main_page.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_touch_pager.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QLabel>
#include <QLayout>

using namespace zorv;
using namespace zorv::mobilenotetest;

namespace {

class MobileNoteSegmentTest : public MobileNoteSpaceTest {
protected:
    void SetUp() override {
        MobileNoteSpaceTest::SetUp();
        // The hooks are globals that outlive a case, so their values are kept here and put back in
        // TearDown.
        savedList = mobileNoteTaskListBuilder;
        savedTimer = mobileNoteTaskTimerBuilder;
        savedSheet = showMobileNoteCreateTaskSheet;
        // Remembers the list controller it was given, so that a case can check that the page
        // passes on the one owned by the task controller. The label belongs to its parent widget.
        mobileNoteTaskListBuilder = [this](TaskListController *list, MobileTaskController *, QWidget *parent) -> QWidget * {
            ++listViews;
            auto *l = new QLabel(QStringLiteral("list"), parent);
            l->setObjectName(QStringLiteral("TaskListStandIn"));
            shownList = list;
            return l;
        };
        mobileNoteTaskTimerBuilder = [this](MobileTaskController *, QWidget *parent) -> QWidget * {
            ++timerViews;
            return new QLabel(QStringLiteral("timer"), parent);
        };
        // No sheet appears. The callback is kept, and the case decides when the sheet closes and
        // with what result.
        showMobileNoteCreateTaskSheet = [this](QWidget *, TaskServiceImpl *, std::function<void(bool)> done) {
            sheetDone = std::move(done);
        };
    }
    void TearDown() override {
        mobileNoteTaskListBuilder = savedList;
        mobileNoteTaskTimerBuilder = savedTimer;
        showMobileNoteCreateTaskSheet = savedSheet;
        // A case that stops early may leave the timer flag set, and the page would then show the
        // timer instead of the list.
        configService().writeConfig<bool>(QStringLiteral("taskTimer.isRunning"), false);
        MobileNoteSpaceTest::TearDown();
    }
    // Stores the task through the service and not through the tab, and returns it as stored, with
    // the uuid that later queries need.
    ZorvTask addTask(const QString &name, bool completed = false) {
        ZorvTask t;
        t.name = name;
        t.isCompleted = completed;
        return test::run(TaskServiceImpl::getInstance(spaceId).createTask(t));
    }
    // Waits until the task controller exists, its list has loaded and a list view has been built.
    // listViews counts over the whole case, so a later call is not proof of a new view. A failed
    // ASSERT here leaves only this helper; the case itself runs on.
    void waitForList() {
        ASSERT_TRUE(test::waitUntil([&] {
            MobileTaskController *t = tab->existingTaskController();
            return t && t->listController && !t->listController->isLoading() && listViews > 0;
        }));
        test::pump(50ms);
        window->settle();
    }

    // decltype ties each saved copy to the type of its hook, so a changed signature needs no
    // change here.
    decltype(mobileNoteTaskListBuilder) savedList;
    decltype(mobileNoteTaskTimerBuilder) savedTimer;
    decltype(showMobileNoteCreateTaskSheet) savedSheet;
    int listViews = 0, timerViews = 0;
    // Borrowed from the page and used only for comparison.
    TaskListController *shownList = nullptr;
    std::function<void(bool)> sheetDone;
};

TEST_F(MobileNoteSegmentTest, TheSegmentLastChosenDecidesTheJumpToTopWhateverTheSwipeShows) {
    MobileNotePage *page = openTab();
    EXPECT_EQ(tab->segment(), 0);
    EXPECT_EQ(tab->existingTaskController(), nullptr) << "made on first use";
    window->click(page->segmentButton(1));
    // The chosen segment and the page shown are separate states, so both are awaited.
    EXPECT_TRUE(test::waitUntil([&] { return tab->segment() == 1 && page->pager()->currentIndex() == 1; }));
    EXPECT_EQ(tab->segment(), 1);
    EXPECT_EQ(page->pager()->currentIndex(), 1);
    ASSERT_NE(tab->existingTaskController(), nullptr);
    // The cast brings the pointer to the base type through which the tab hands out its task
    // source.
    EXPECT_EQ(tab->taskController(), static_cast<MobileListTabSource *>(tab->existingTaskController()));
    waitForList();
    EXPECT_EQ(page->taskBodyState(), QStringLiteral("list"));
    EXPECT_EQ(shownList, tab->existingTaskController()->listController);
    EXPECT_TRUE(page->taskFab(0)->isVisible());
    EXPECT_FALSE(page->noteFab(1)->isVisible());
    // A swipe back shows the notes but keeps the chosen segment.
    page->pager()->setCurrentIndex(0, false);
    // The pager was moved directly and not through a segment button, which is how this case makes
    // the page shown (0) and the chosen segment (1) differ.
    test::pump(50ms);
    EXPECT_EQ(tab->segment(), 1);
    EXPECT_TRUE(page->noteFab(1)->isVisible());
    EXPECT_FALSE(page->taskFab(0)->isVisible());
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    // 25 notes make the list long enough to stand well away from its top.
    for (int i = 0; i < 25; ++i)
        addNote(QStringLiteral("笔记%1").arg(i), Moment::local(2024, 1, 1, 8, i));
    test::run(tab->refresh());
    window->settle();
    // Halfway down, a jump that wrongly reached the note list would show as a changed value.
    bar->setValue(bar->maximum() / 2);
    const int before = bar->value();
    tab->jumpToTop();
    // Nothing is expected to happen, so there is no condition to wait for; a fixed time gives a
    // wrong scroll the chance to show.
    test::pump(400ms);
    EXPECT_EQ(bar->value(), before) << "the task list took the jump";
    // With segment 0 chosen again, the same jumpToTop() call has to move the note list.
    window->click(page->segmentButton(0));
    EXPECT_TRUE(test::waitUntil([&] { return tab->segment() == 0 && page->pager()->currentIndex() == 0; }));
    EXPECT_EQ(tab->segment(), 0);
    tab->jumpToTop();
    ASSERT_TRUE(test::waitUntil([&] { return bar->value() == 0; }));
}

TEST_F(MobileNoteSegmentTest, TheTaskMenuMarksTheStatusAndSwitchesIt) {
    MobileNotePage *page = openTab();
    page->selectSegment(1);
    waitForList();
    const QList<MobileActionSheetItem> rows = page->taskMenuItems();
    QStringList labels, icons;
    for (const MobileActionSheetItem &r : rows) {
        labels << r.label;
        // std::get throws when the icon holds another type than a name, which would fail the case.
        icons << std::get<QString>(r.icon);
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("创建任务"), QStringLiteral("全部任务"), QStringLiteral("未完成任务"),
                                   QStringLiteral("已完成任务")}));
    // mid(1) leaves out the create row. The check mark on the second of the remaining three shows
    // that the list starts with the unfinished tasks.
    EXPECT_EQ(icons.mid(1), (QStringList{QStringLiteral("circle"), QStringLiteral("circle-check"), QStringLiteral("circle")}));
    // The menu is started and left open, so that the next line can choose a row in it.
    fireAndForget(page->showTaskMenu());
    chooseRow(QStringLiteral("已完成任务"));
    EXPECT_EQ(tab->existingTaskController()->completedStatus, 2);
    // The create row opens the sheet; the buttons hide while it shows and a creation reloads.
    fireAndForget(page->showTaskMenu());
    chooseRow(QStringLiteral("创建任务"));
    ASSERT_TRUE(sheetDone);
    EXPECT_TRUE(tab->existingTaskController()->isCreateSheetOpen);
    EXPECT_FALSE(page->taskFab(1)->isVisible());
    // The task is made as completed because the list now shows status 2; an open task would not
    // appear and the wait below would fail.
    addTask(QStringLiteral("新任务"), true);
    // The callback is taken out of the field before it runs, so it can't be called twice. true
    // reports that a task was created.
    std::exchange(sheetDone, nullptr)(true);
    EXPECT_FALSE(tab->existingTaskController()->isCreateSheetOpen);
    ASSERT_TRUE(test::waitUntil([&] { return tab->existingTaskController()->listController->taskList.size() == 1; }));
}

TEST_F(MobileNoteSegmentTest, PlayStartsTheFirstOpenTaskAndTheTimerViewReplacesListAndButtons) {
    MobileNotePage *page = openTab();
    page->selectSegment(1);
    waitForList();
    // With no task at all, the play button's action ends in a message that asks for one to be
    // created.
    test::run(tab->startFirstTask());
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("暂无任务，请先创建任务")));
    addTask(QStringLiteral("已完成的"), true);
    test::run(tab->existingTaskController()->refresh());
    // Status 0 shows finished and open tasks alike. The completed task has to be in the list, so
    // that the next start finds a task but none it may run.
    tab->existingTaskController()->switchCompletedStatus(0);
    ASSERT_TRUE(test::waitUntil([&] { return tab->existingTaskController()->listController->taskList.size() == 1; }));
    test::run(tab->startFirstTask());
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("暂无未完成的任务")));
    const ZorvTask open = addTask(QStringLiteral("要做的"));
    test::run(tab->existingTaskController()->refresh());
    ASSERT_TRUE(test::waitUntil([&] { return tab->existingTaskController()->listController->taskList.size() == 2; }));
    // The list holds a completed and an open task, so the start has to pick by state. The uuid
    // check below proves that the open one was taken.
    test::run(tab->startFirstTask());
    // Comparing with an optional also fails when the key was never written.
    EXPECT_EQ(configService().readConfig<bool>(QStringLiteral("taskTimer.isRunning")), std::optional<bool>(true));
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("taskTimer.taskId")), std::optional<QString>(open.uuid));
    const QList<ZorvTaskNodeRecord> records =
        test::run(TaskRecordsServiceImpl::getInstance(spaceId).queryTaskNodeRecordList(open.uuid));
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records.first().eventType, std::optional<QString>(QStringLiteral("startTimer")));
    ASSERT_TRUE(test::waitUntil([&] { return page->taskBodyState() == QStringLiteral("timer"); }));
    window->settle();
    EXPECT_EQ(timerViews, 1);
    EXPECT_FALSE(page->taskFab(0)->isVisible());
    EXPECT_FALSE(page->taskFab(1)->isVisible());
    // Only the stored flag is changed, with no call to the page, so the return of the list shows
    // that the page follows the configuration.
    configService().writeConfig<bool>(QStringLiteral("taskTimer.isRunning"), false);
    ASSERT_TRUE(test::waitUntil([&] { return page->taskBodyState() == QStringLiteral("list"); }));
    EXPECT_TRUE(page->taskFab(0)->isVisible());
}

} // namespace

namespace {

// In a window of 320 × 320, alone and under the shell's bottom bar: the two task buttons stand at
// the bottom right, clear of each other, inside the page and below the status tabs.
TEST_F(MobileNoteSegmentTest, TheTaskButtonsStayClearOfTheStatusTabsAt320By320) {
    installMobileNoteTaskViews();
    // The second pass takes the bottom bar's preferred height off the 320, which is the space left
    // to the page under the shell.
    const int bar = MobileBottomNav().sizeHint().height();
    for (const int height : {320, 320 - bar}) {
        SCOPED_TRACE(height);
        // The tasks of the first pass are not removed, so the second pass runs with six.
        for (int i = 0; i < 3; ++i)
            addTask(QStringLiteral("任务%1").arg(i));
        MobileNotePage *page = openTab(nullptr, QSize(320, height));
        // As low as the shell makes it, whatever the page would ask for alone.
        window->window.layout()->setSizeConstraint(QLayout::SetNoConstraint);
        window->window.setMinimumSize(0, 0);
        window->window.resize(320, height);
        window->settle();
        // If the window refused to shrink this far, the checks below would pass on a roomier page
        // and prove little.
        ASSERT_EQ(page->height(), height);
        window->click(page->segmentButton(1));
        ASSERT_TRUE(test::waitUntil([&] {
            auto *list = qobject_cast<TaskListViewWithSegmentedControl *>(page->taskBody());
            return list && list->tabBar()->isVisibleTo(page) && !list->showsSpinner();
        }));
        // The pages' turn has ended: the buttons stand where the task page puts them.
        ASSERT_TRUE(test::waitUntil([&] {
            return page->pager()->position() == 1.0 && page->taskFab(0)->isVisible() && page->taskFab(1)->isVisible();
        }));
        window->settle();
        auto *list = qobject_cast<TaskListViewWithSegmentedControl *>(page->taskBody());
        // The tab bar sits deeper in the widget tree, so its corner is mapped to the page before
        // it is compared with the buttons.
        const QRect tabs(list->tabBar()->mapTo(page, QPoint(0, 0)), list->tabBar()->size());
        const QRect play = page->taskFab(0)->geometry(), create = page->taskFab(1)->geometry();
        ASSERT_TRUE(page->taskFab(0)->isVisible() && page->taskFab(1)->isVisible());
        EXPECT_EQ(play.size(), QSize(48, 48));
        EXPECT_EQ(create.size(), QSize(48, 48));
        for (const QRect &fab : {play, create}) {
            // QRect::bottom() is the last row inside the rectangle. Tabs of height 40 from y = 100
            // end at 139, so a button starting at 140 passes.
            EXPECT_GT(fab.top(), tabs.bottom()) << "over the status tabs";
            EXPECT_TRUE(page->rect().contains(fab));
            // At a width of 320 the left edge of each button must be at 160 or further right.
            EXPECT_GE(fab.left(), page->width() / 2) << "not at the right";
        }
        EXPECT_FALSE(play.intersects(create));
        // "plus" nearest the corner.
        EXPECT_GE(create.bottom(), play.bottom());
        EXPECT_GE(create.right(), play.right());
        // Both are dropped so that the next height starts with a new window and page.
        window.reset();
        router.reset();
    }
}

} // namespace
