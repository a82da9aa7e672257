// The task information pane: chips and their colours, the meta lines and the footer,
// completion outside a task detail, and the edit dialog changing the shown task.
#include "task_detail_fixture.h"

#include "core/utils/zorv_date_utils.h"
#include "core/hooks/app_startup_hooks.h"
#include "shell/global_views_startup.h"
#include "parts/editor/widget/note_view_slots.h"
#include "kit/slots/shell_view_slots.h"
#include "features/search/ui/global_search_controller.h"
#include "features/search/desktop/global_search_view.h"
#include "kit/desktop/desktop_dialog.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/task/desktop/task_list_widgets.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "kit/desktop/desktop_text_field.h"

#include <QScopeGuard>
#include <QLineEdit>

namespace zorv::test::taskdetail {

namespace {

// Texts come out in chip order, so comparing against a whole list pins the number and order of the
// chips as well as their wording.
QStringList taskInfoChipTexts(const TaskInfoPage *page) {
    QStringList out;
    for (TaskChip *chip : page->chips())
        out << chip->text();
    return out;
}

} // namespace

// Each test builds its task first, in the store or as null, then hands it to showInfo. The tests
// keep their own shared pointer to that task, so what the controller changes on it can be checked
// directly beside the widgets and the stored row.
class TaskInfoPageTest : public TaskDetailTest {
protected:
    // Shows the page first and sets the task afterwards, so the wait for a build count above one
    // covers a rebuild after the first build. The returned view owns the controller.
    TaskInfoPage *showInfo(std::shared_ptr<ZorvTask> task) {
        info = new TaskInfoController;
        auto *view = show(new TaskInfoPage(info));
        // The page becomes the controller's Qt parent, so the controller is deleted with it and
        // tests never delete info themselves.
        info->setParent(view);
        info->setTask(std::move(task));
        waitUntil([&] { return view->buildCount() > 1; });
        window->settle();
        return view;
    }
    // Borrowed pointer: null until showInfo runs, and valid for as long as the page that parents
    // it.
    TaskInfoController *info = nullptr;
};

// Checks the controller's pure mappings without a page. The palette comes first because both
// tables below expect colours taken from it.
TEST(TaskInfoChips, DifficultyAndQuadrantColoursCountAMissingFlagAsFalse) {
    const QList<QColor> &c = TaskInfoController::difficultColors();
    EXPECT_EQ(c, (QList<QColor>{QColor(0xFFEF5350u), QColor(0xFFFB8C00u), QColor(0xFFD81B60u), QColor(0xFF1E88E5u),
                                QColor(0xFF43A047u)}));
    struct Difficulty {
        std::optional<int> level;
        int shown;
        QColor colour;
    };
    // The expected colours fit the palette entry at level modulo five: 1 and 2 take entries 1 and
    // 2, while 5 wraps to entry 0. A missing level also takes entry 0, although the number shown
    // for it is 1, so the shown number and the colour must not be derived from one another.
    for (const Difficulty &d : std::vector<Difficulty>{{1, 1, QColor(0xFFFB8C00u)},
                                                       {2, 2, QColor(0xFFD81B60u)},
                                                       {5, 5, QColor(0xFFEF5350u)},
                                                       {std::nullopt, 1, QColor(0xFFEF5350u)}}) {
        TaskInfoController info;
        info.task = std::make_shared<ZorvTask>();
        info.task->difficulty = d.level;
        EXPECT_EQ(info.shownDifficulty(), d.shown);
        // A missing level is printed as 0 in the failure message, which tells it apart from the
        // row with a real level 1.
        EXPECT_EQ(info.difficultyColor(), d.colour) << d.level.value_or(0);
    }
    struct Quadrant {
        std::optional<bool> importance, urgency;
        const char *text;
        QColor colour;
    };
    // Fault: an important task whose urgency is missing read "不重要不紧急".
    for (const Quadrant &q : std::vector<Quadrant>{{true, true, "重要且紧急", QColor(0xFFEF5350u)},
                                                   {true, false, "重要不紧急", QColor(0xFFFB8C00u)},
                                                   {true, std::nullopt, "重要不紧急", QColor(0xFFFB8C00u)},
                                                   {false, true, "紧急不重要", QColor(0xFFD81B60u)},
                                                   {std::nullopt, true, "紧急不重要", QColor(0xFFD81B60u)},
                                                   {false, false, "不重要不紧急", QColor(0xFF43A047u)},
                                                   {std::nullopt, std::nullopt, "不重要不紧急", QColor(0xFF43A047u)}}) {
        // The expected colours are palette entries 0 for both flags, 1 for important alone, 2 for
        // urgent alone and 4 for neither; entry 3 is not used by a quadrant.
        const TaskInfoController::Quadrant got = TaskInfoController::quadrant(q.importance, q.urgency);
        EXPECT_EQ(got.text, QString::fromUtf8(q.text));
        EXPECT_EQ(got.color, q.colour) << q.text;
    }
    // Pieces that are empty or blank are dropped, and the rest are trimmed: "a, ,b," splits into
    // four pieces, of which two remain.
    EXPECT_EQ(TaskInfoController::splitTags(QStringLiteral("a, ,b,")), (QStringList{"a", "b"}));
    EXPECT_EQ(TaskInfoController::splitTags(QStringLiteral(" 工作 ,,  学习")), (QStringList{"工作", "学习"}));
    EXPECT_TRUE(TaskInfoController::splitTags(std::nullopt).isEmpty());
}

TEST_F(TaskInfoPageTest, ChipsMetaLinesAndFooterShowTheTask) {
    // Importance is set and urgency left missing, which must give the important, not urgent chip
    // below. The tag text has a blank and a trailing piece that must not become chips.
    ZorvTask t = storeFull(QStringLiteral("季度复盘 📊"), QStringLiteral("a, ,b,"), true, std::nullopt, 5, 5'400'000);
    storeRecord(t, std::nullopt, QStringLiteral("progress"), 600'000, Moment::now());
    // Made three days ago: in the total only.
    ZorvTaskNodeRecord older;
    older.taskId = t.uuid;
    older.eventType = QStringLiteral("progress");
    older.actualTime = 1'200'000;
    // Both times are moved back, so whichever one dates the record, it falls outside today at any
    // hour the test runs.
    older.eventTime = older.createTime = Moment::now().addDays(-3);
    run(records().createTaskNodeRecord(older));
    complete(t);
    // Read back after completing, so the shown copy carries the completion that the badge and menu
    // are checked for.
    auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
    TaskInfoPage *view = showInfo(task);
    // Today's time arrives separately from the task, so the page's rebuild alone is not enough;
    // settling afterwards lets the labels take the value up.
    ASSERT_TRUE(waitUntil([&] { return info->todayActualTime.has_value(); }));
    window->settle();
    EXPECT_EQ(view->titleText()->text(), QStringLiteral("季度复盘 📊"));
    EXPECT_EQ(taskInfoChipTexts(view), (QStringList{"难度:5", "重要不紧急", "a", "b"}));
    EXPECT_EQ(view->chips()[0]->property("chipColour").value<QColor>(), QColor(0xFFEF5350u));
    EXPECT_EQ(view->chips()[1]->property("chipColour").value<QColor>(), QColor(0xFFFB8C00u));
    EXPECT_EQ(view->createdLine()->text(), ZorvDateUtils::formateSimpleDateTime(task->createTime));
    EXPECT_EQ(view->createdLine()->toolTip(),
              QStringLiteral("创建时间：") + info->createSimpleDate() + QStringLiteral("\n点击查看当天内容"));
    EXPECT_EQ(view->estimateLine()->text(), QStringLiteral("预计: ") + ZorvDateUtils::formatDuration(5'400'000));
    // Both records count here, 600'000 + 1'200'000 = 1'800'000, while today's line has just the
    // 600'000 made now.
    EXPECT_EQ(view->usedText()->text(), QStringLiteral("已用: ") + ZorvDateUtils::formatDuration(1'800'000));
    EXPECT_EQ(view->todayText()->text(), QStringLiteral("今日: ") + ZorvDateUtils::formatDuration(600'000));
    EXPECT_EQ(view->statusBadge()->text(), QStringLiteral("已完成"));
    EXPECT_EQ(view->statusBadge()->toolTip(), QStringLiteral("完成于") + info->completedSimpleDate());
    EXPECT_EQ(info->description(), QStringLiteral("暂无任务描述"));
    const QList<DesktopPopupMenuEntry> entries = view->menuEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].label, QStringLiteral("编辑任务"));
    EXPECT_EQ(entries[0].icon, QStringLiteral("edit"));
    // The entry names what a click will do, so it reads as the opposite of the badge.
    EXPECT_EQ(entries[1].label, QStringLiteral("标记未完成"));
    EXPECT_EQ(entries[1].icon, QStringLiteral("circle-check"));
}

// A null task falls back to the same values as a task with its fields missing: difficulty 1 and
// neither flag set.
TEST_F(TaskInfoPageTest, WithoutATaskThePaneShowsItsEmptyState) {
    TaskInfoPage *view = showInfo(nullptr);
    EXPECT_EQ(view->titleText()->text(), QString());
    EXPECT_EQ(taskInfoChipTexts(view), (QStringList{"难度:1", "不重要不紧急"}));
    EXPECT_EQ(view->statusBadge()->text(), QStringLiteral("未完成"));
    EXPECT_EQ(view->menuEntries()[1].label, QStringLiteral("标记已完成"));
    EXPECT_EQ(view->menuEntries()[1].icon, QStringLiteral("circle"));
    view->runMenuAction(QStringLiteral("edit"));
    // With no task, both actions must simply return. A dialog that should not appear cannot be
    // waited for, so the events are pumped for a short while before checking.
    view->runMenuAction(QStringLiteral("toggle"));
    pump(50ms);
    EXPECT_FALSE(dialogShows(QStringLiteral("编辑任务")));
}

TEST_F(TaskInfoPageTest, OutsideATaskDetailTheMenuStoresTheCompletionAndAFailurePutsItBack) {
    const ZorvTask t = storeTask(QStringLiteral("单独的面板"));
    // The timer runs on the very task being completed, so the checks below show that this pane
    // neither asks to stop it nor stops it.
    ZorvTaskTimerController(t.uuid).startTimer();
    auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
    TaskInfoPage *view = showInfo(task);
    run(info->toggleCompleted());
    EXPECT_FALSE(dialogShows(QStringLiteral("停止计时")));
    EXPECT_TRUE(stored(t.uuid)->isCompleted);
    EXPECT_TRUE(task->completeDate);
    EXPECT_TRUE(timerRunning());
    // The stored row and the shared task are already updated when the toggle ends; the badge
    // follows with a later rebuild, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return view->statusBadge()->text() == QStringLiteral("已完成"); }));

    refuseTaskUpdates();
    // The task is completed by now, so this toggle tries to undo that. The refused update must
    // surface as an exception and leave both the flag and the completion date on the shared task
    // as they were.
    EXPECT_ANY_THROW(run(info->toggleCompleted()));
    EXPECT_TRUE(task->isCompleted);
    EXPECT_TRUE(task->completeDate);
    EXPECT_TRUE(stored(t.uuid)->isCompleted);
}

TEST_F(TaskInfoPageTest, TheEditDialogChangesTheShownTaskAtOnce) {
    const ZorvTask t = storeFull(QStringLiteral("旧名字"), QStringLiteral("工作"), false, false, 2, 3'600'000);
    auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
    TaskInfoPage *view = showInfo(task);
    // The edit is still pending while the dialog is open, so it is kept and run to its end after
    // the submit click.
    auto editing = view->showTaskEditDialog();
    ZorvTaskEditView *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = kit_test::shownInPopups<ZorvTaskEditView>(window->window);
        // The dialog can be found before its name field exists, so the wait requires both.
        return dialog && dialog->nameField();
    }));
    // Selecting everything makes the typed text replace the old name instead of adding to it.
    dialog->nameField()->edit()->selectAll();
    kit_test::typeText(dialog->nameField()->edit(), QStringLiteral("新名字 ✨"));
    // Importance was stored as false, so one click turns it on and the chip must change to
    // important, not urgent.
    window->click(dialog->importanceTile());
    window->click(dialog->submitButton());
    run(std::move(editing));
    ASSERT_TRUE(waitUntil([&] { return view->titleText()->text() == QStringLiteral("新名字 ✨"); }));
    // The edit writes into the same object the test holds, not just into the store.
    EXPECT_EQ(task->name, QStringLiteral("新名字 ✨"));
    EXPECT_EQ(stored(t.uuid)->name, QStringLiteral("新名字 ✨"));
    EXPECT_EQ(taskInfoChipTexts(view), (QStringList{"难度:2", "重要不紧急", "工作"}));
    // Untouched, the estimate stays as stored.
    EXPECT_EQ(stored(t.uuid)->estimatedTime, 3'600'000);
}

TEST_F(TaskInfoPageTest, ATagChipAndTheCreationTimeOpenTheSearchOfTasksWithThatTagOrDay) {
    // The note views' slots are the process's: put back as they were, since what filled them once
    // in the process (the note actions' installer) does not fill them again.
    const NoteViewSlots keptNoteViewSlots = NoteViewSlots::instance();
    // The guard also runs when an ASSERT leaves the test early. It refers to the saved copy, which
    // is declared before it and so outlives it.
    const auto putBackNoteViewSlots = qScopeGuard([&] { NoteViewSlots::instance() = keptNoteViewSlots; });
    installGlobalViews();
    const ZorvTask t = storeFull(QStringLiteral("带标签"), QStringLiteral("工作,学习"), false, false, 2);
    auto task = std::make_shared<ZorvTask>(*stored(t.uuid));
    TaskInfoPage *view = showInfo(task);
    // Looks the view up afresh on each call, so no pointer to a closed dialog is kept.
    const auto shownSearch = [&] { return kit_test::shownInPopups<GlobalSearchView>(window->window); };
    // Two fixed chips, difficulty and quadrant, come before the two tags, which makes index 3 the
    // second tag, "学习".
    ASSERT_EQ(view->chips().size(), 4);
    window->click(view->chips()[3]);
    ASSERT_TRUE(waitUntil([&] { return shownSearch() != nullptr; }));
    GlobalSearchController *byTag = shownSearch()->searchController();
    EXPECT_EQ(byTag->selectedType, QStringLiteral("任务"));
    EXPECT_EQ(byTag->tag, QStringLiteral("学习"));
    EXPECT_FALSE(byTag->dateFilter);
    closeDesktopDialog(shownSearch());
    // The first search must be gone before the next click; otherwise the wait below would be met
    // by the old view and its tag filter.
    ASSERT_TRUE(waitUntil([&] { return shownSearch() == nullptr; }));

    window->click(view->createdLine());
    ASSERT_TRUE(waitUntil([&] { return shownSearch() != nullptr; }));
    GlobalSearchController *byDay = shownSearch()->searchController();
    EXPECT_EQ(byDay->selectedType, QStringLiteral("任务"));
    EXPECT_FALSE(byDay->tag);
    ASSERT_TRUE(byDay->dateFilter);
    // The filter carries the exact creation moment, not the start of that day.
    EXPECT_EQ(byDay->dateFilter->millisecondsSinceEpoch(), task->createTime->millisecondsSinceEpoch());
    closeDesktopDialog(shownSearch());
    // These slots outlive the test, so they are emptied for whatever runs next in the same
    // process.
    TaskViewSlots::showGlobalSearch = nullptr;
    AppStartupHooks::instance().openGlobalSearch = nullptr;
    ShellViewSlots::tagManagePageShow = nullptr;
}

} // namespace zorv::test::taskdetail
