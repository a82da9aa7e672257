// The task list page in a real window over a real space: the layout by width, the
// sidebar's figures and tags, the table's cells and row menu, and the cards.
#include "task_list_fixture.h"

#include "core/utils/small_utils.h"
#include "features/task/desktop/card/task_card.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/task/desktop/card/task_card_controller.h"
#include "features/task/desktop/task_list_widgets.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"
#include "debug/task/task_workspace_debug_page.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorv_ui/toast_overlay.h"
#include "kit/table/page_table.h"
#include "kit/table/table.h"

#include "core/route/route_table.h"
#include "zorv_ui/heat_map.h"
#include "zorv_ui/scroll_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

namespace zorv::test::tasklist {

namespace {

// Widgets that are not a TaskChip are passed over, so the result can be shorter than the input;
// the order is kept.
QStringList taskPageChipTexts(const QList<QWidget *> &chips) {
    QStringList out;
    for (QWidget *w : chips)
        if (auto *chip = qobject_cast<TaskChip *>(w))
            out << chip->text();
    return out;
}

} // namespace

TEST_F(TaskPageTest, StatisticsShowZerosBeforeTheirFirstLoad) {
    TaskController *c = TaskController::makeRemembered();
    auto *p = new TaskPage(c);
    // No window takes this page as its child, so the holder owns it and deletes it while the
    // controller is still there.
    std::unique_ptr<QWidget> holder(p);
    // Built before any load: the figures read "0", "0分钟", "0".
    p->mount();
    // Read right after mount(), with no pump or wait in between, so no result that needs the event
    // loop can have replaced the zeros.
    EXPECT_EQ(p->statisticTexts(), (QStringList{QStringLiteral("0"), QStringLiteral("0分钟"), QStringLiteral("0")}));
    holder.reset();
    pump(50ms);
}

TEST_F(TaskPageTest, TheHeatMapShowsTheLatestWeeks) {
    storeFull(QStringLiteral("今天的任务"));
    openPage(QSize(1200, 800));
    // openPage() waits for the rows and the week figure but not for the heat map, so its data is
    // awaited separately.
    ASSERT_TRUE(waitUntil([&] { return !controller()->heatMapData.isEmpty(); }));
    window->settle();
    QScrollBar *bar = page->heatMap()->horizontalScrollBar();
    // With no scroll range, value and maximum would both be 0 and the next check would pass
    // without showing anything.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(TaskPageTest, TappingAHeatMapDayFiltersByItAndTappingItAgainClearsIt) {
    // One task completed today and one still open: the day filter must leave one of the two rows,
    // and clearing it must bring back both.
    const ZorvTask t = storeFull(QStringLiteral("今天完成"));
    complete(t);
    storeFull(QStringLiteral("还没完成"));
    openPage();
    TaskController *c = controller();
    ASSERT_TRUE(waitUntil([&] { return !c->heatMapData.isEmpty(); }));
    window->settle();
    ui::HeatMapPage *heat = page->heatMap()->page();
    const ui::HeatMapContainer *today = heat->square(QDate::currentDate());
    ASSERT_TRUE(today);
    // The square's rect is in the heat map page's own coordinates, so its centre is mapped to the
    // window before the click.
    window->clickAt(heat->mapTo(&window->window, today->rect.center()));
    ASSERT_TRUE(waitUntil([&] { return c->selectDate == QDate::currentDate() && !c->pageController->isLoading(); }));
    EXPECT_EQ(c->pageController->filterDate, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    ASSERT_TRUE(waitUntil([&] { return c->pageController->rows().size() == 1; }));
    EXPECT_EQ(rowText(c->pageController->rows()[0], "name"), QStringLiteral("今天完成"));
    window->settle();
    // The page and its square are looked up again, because the reload may have replaced what the
    // pointers from before the tap refer to.
    heat = page->heatMap()->page();
    today = heat->square(QDate::currentDate());
    // The day must be drawn as selected before the second tap, which otherwise could not be told
    // from another first tap.
    ASSERT_TRUE(today && today->selected);
    window->clickAt(heat->mapTo(&window->window, today->rect.center()));
    ASSERT_TRUE(waitUntil([&] { return !c->selectDate && !c->pageController->isLoading() && c->pageController->rows().size() == 2; }));
    EXPECT_EQ(c->pageController->filterDate, QString());
}

TEST_F(TaskPageTest, ViewStatusAndCardScrollSurviveLeavingThePage) {
    // Thirty tasks give more than one page of rows: the card view shows 20 of them, enough to
    // scroll in a window 600 high.
    for (int i = 0; i < 30; ++i)
        storeFull(QStringLiteral("卡片 %1").arg(i), QStringLiteral("工作"));
    openPage(QSize(1000, 600));
    TaskController *c = controller();
    c->statusTabController->setIndex(0);
    c->viewType = TaskViewType::card;
    c->updateView();
    run(c->refresh());
    ASSERT_TRUE(waitUntil([&] { return page->cards().size() == 20; }));
    window->settle();
    auto *scroll = static_cast<QScrollArea *>(page->cardScroll());
    // A smaller range would clamp setValue(300), and the offset compared later would not be the
    // one set here.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 300);
    scroll->verticalScrollBar()->setValue(300);
    window->settle();
    EXPECT_DOUBLE_EQ(c->verticalScrollController->offset(), 300);

    // The page goes (another route) and comes back: the remembered controller again.
    window.reset();
    pump(50ms);
    // The controller has outlived the page: it holds the view type, the tab and the scroll offset
    // that the new page must pick up.
    ASSERT_EQ(TaskController::remembered(), c);
    // The page is made through its route instead of openPage(), so the route itself has to find
    // the remembered controller. The window and layout around it are then built by hand, as
    // openPage() does.
    page = static_cast<TaskPage *>(TaskPage::buildRoute(nullptr, RouteState{}));
    window = std::make_unique<kit_test::KitWindow>(QSize(1000, 600));
    auto *layout = new QVBoxLayout(&window->window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window->settle();
    ASSERT_TRUE(waitUntil([&] { return page->cards().size() == 20 && !c->pageController->isLoading(); }));
    window->settle();
    scroll = static_cast<QScrollArea *>(page->cardScroll());
    // The new bar can reach 300 only once the cards have been laid out and give it the range,
    // hence a wait and not a single check.
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->value() == 300; }))
        << "value " << scroll->verticalScrollBar()->value() << " max " << scroll->verticalScrollBar()->maximum()
        << " offset " << c->verticalScrollController->offset();
    EXPECT_EQ(c->viewType, TaskViewType::card);
    EXPECT_EQ(c->statusIndex(), 0);
    EXPECT_EQ(page->statusValue(), QStringLiteral("all"));
}

TEST_F(TaskPageTest, ASearchKeystrokeReloadsTheRowsButNotTheFiguresTagsOrHeatMap) {
    storeFull(QStringLiteral("周报"), QStringLiteral("工作"));
    storeFull(QStringLiteral("月报"));
    openPage();
    TaskController *c = controller();
    ASSERT_TRUE(c->weekCompleteText);
    // These three are copies, so a later load cannot change what they are compared with.
    const QString weekBefore = *c->weekCompleteText;
    const QStringList tagsBefore = c->allTags;
    const auto heatBefore = c->heatMapData;
    // A task completed now, written where no event reaches the page: only a load shows it.
    const long long now = Moment::now().millisecondsSinceEpoch();
    // The row would show up in each of the three if they were loaded: it is completed now, so the
    // week figure and the heat map would change, and it carries the tag 直接, which no other task
    // has. Its name contains 周, so the search finds it too.
    executeDirectly(QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, tags, isCompleted, completeDate, createTime, "
                                   "deleted) VALUES ('direct-1', 0, '周报（直接写入）', '直接', 1, ?, ?, 0)"),
                    sqlArgs(now, now));
    page->searchField()->edit()->setFocus();
    kit_test::typeText(page->searchField()->edit(), QStringLiteral("周"));
    // Two rows match, 周报 and the one written directly. The list also had two rows before the
    // search (周报 and 月报), so it is the next check, on the direct row, that proves a load took
    // place.
    ASSERT_TRUE(waitUntil([&] { return !c->pageController->isLoading() && c->pageController->rows().size() == 2; }));
    EXPECT_GE(rowIndexByName(c, QStringLiteral("周报（直接写入）")), 0);
    // Gives a load of the figures, had one been started by the keystroke, time to arrive before
    // they are compared.
    pump(100ms);
    EXPECT_EQ(c->weekCompleteText, weekBefore);
    EXPECT_EQ(c->allTags, tagsBefore);
    EXPECT_EQ(c->heatMapData, heatBefore);
    // A whole reload brings them: the figures above did see no load.
    run(c->refresh());
    // The direct row adds exactly one completed task: a figure of "0" before becomes "1".
    EXPECT_EQ(c->weekCompleteText, QString::number(weekBefore.toInt() + 1));
    EXPECT_NE(c->heatMapData, heatBefore);
}

TEST_F(TaskPageTest, ADebugSceneClosesThePopupItOpenedWhenItGoes) {
    window = std::make_unique<kit_test::KitWindow>(QSize(1200, 800));
    auto *layout = new QVBoxLayout(&window->window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scene = new TaskWorkspaceDebugPage(QStringLiteral("difficulty"));
    layout->addWidget(scene);
    window->settle();
    // The slider is looked for among the window's popups, because it is part of the difficulty
    // popup and not of the scene itself.
    ASSERT_TRUE(waitUntil([&] { return kit_test::shownInPopups<QSlider>(window->window) != nullptr; }, 30s));
    // The scene's last step is a 600 ms pause for its capture: it ends with the scene, within a
    // few turns of the loop (before, it stayed suspended for the whole pause, so past the case's end).
    delete scene;
    // The window outlives the scene, so the popup has to be closed by the scene's own end and not
    // by that of its window.
    EXPECT_TRUE(waitUntil([&] { return kit_test::shownInPopups<QSlider>(window->window) == nullptr; }));
    // Three turns of the loop are far shorter than the 600 ms pause, so a hold or wait that ran
    // its full time would still be counted below.
    for (int turn = 0; turn < 3 && (AutoScreenshotRunner::captureHolds() > 0 || screenshotWaitsPending() > 0); ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(AutoScreenshotRunner::captureHolds() == 0 && screenshotWaitsPending() == 0)
        << AutoScreenshotRunner::captureHolds() << " holds, " << screenshotWaitsPending() << " waits";
}

TEST_F(TaskPageTest, In320By320TheRowsFitAndTheViewSwitcherShowsIcons) {
    storeFull(QStringLiteral("窄窗口"));
    openPage(QSize(1200, 800));
    EXPECT_FALSE(page->viewSwitcher()->isCompact());
    EXPECT_TRUE(page->moduleTabs()->isVisible());
    resizeTo(320, 320);
    EXPECT_TRUE(page->viewSwitcher()->isCompact());
    EXPECT_FALSE(page->moduleTabs()->isVisible());
    // Direct children have their geometry in the row's own coordinates, so their right edge can be
    // compared with the row's width. Hidden ones are skipped, since they take no part in the
    // layout.
    for (QWidget *row : {page->topSection(), page->secondRow()})
        for (QWidget *w : row->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible()) {
                EXPECT_LE(w->geometry().right(), row->width()) << w->metaObject()->className();
            }
    // The loop above measures children against their row; this checks that the row itself ends
    // inside the 320 wide body.
    EXPECT_LE(page->secondRow()->mapTo(page->body(), QPoint(page->secondRow()->width(), 0)).x(), 320);
    // Too short for the table view: the body scrolls, and the table keeps room for its header,
    // rows and page bar (before, it had the height of its header alone).
    auto *bodyScroll = page->body()->findChild<QScrollArea *>(QStringLiteral("TaskPageBodyScroll"));
    ASSERT_TRUE(bodyScroll);
    EXPECT_GT(bodyScroll->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(page->table()->height(), 220);
    ZorvTableRowView *first = page->table()->table()->rowView(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // The bottom edge of the first row, mapped to the table, must lie within the table's height,
    // so the row is visible in full and not cut off.
    EXPECT_LE(first->mapTo(page->table(), QPoint(0, first->height())).y(), page->table()->height());
    // Tall enough again: nothing scrolls.
    resizeTo(1200, 800);
    // The same scroll area is used at both sizes; a range of 0 means that the whole body fits.
    EXPECT_EQ(bodyScroll->verticalScrollBar()->maximum(), 0);
    resizeTo(1200);
    EXPECT_FALSE(page->viewSwitcher()->isCompact());
}

TEST_F(TaskPageTest, TheSidebarShowsFrom900AndTheMarginGrowsPast1440) {
    storeFull(QStringLiteral("一"), QStringLiteral("工作"));
    openPage(QSize(1200, 800));
    struct Case {
        int width;
        bool sidebar;
        int margin;
    };
    // Both values fit half of the width beyond 1440 added to a base of 20: for 1800 that is 360 /
    // 2 + 20 = 200.
    EXPECT_EQ(TaskPage::sideMargin(1440), 20);
    EXPECT_EQ(TaskPage::sideMargin(1800), 200);
    for (TaskViewType view : {TaskViewType::table, TaskViewType::card}) {
        controller()->viewType = view;
        controller()->updateView();
        // 899 and 900 lie on either side of the width at which the sidebar appears, and 1800 tests
        // the grown margin together with the sidebar.
        for (const Case &c : {Case{899, false, 20}, Case{900, true, 20}, Case{1800, true, 200}}) {
            resizeTo(c.width);
            const int bodyWidth = page->body()->width();
            // Stops the case here if it fails, because the positions below are worked out from a
            // body exactly as wide as the window.
            ASSERT_EQ(bodyWidth, c.width) << "the frame adds nothing beside the body";
            EXPECT_EQ(page->sidebar()->isVisible(), c.sidebar) << c.width;
            const QPoint topLeft = page->topSection()->mapTo(page->body(), QPoint(0, 0));
            // With the sidebar, the top section starts after the margin, 320 of sidebar and a gap
            // of 16: 20 + 320 + 16 = 356 at width 900, and 536 at 1800. At 899 it starts at the
            // margin, 20.
            EXPECT_EQ(topLeft.x(), c.sidebar ? c.margin + 320 + 16 : c.margin) << c.width << " view " << int(view);
            if (c.sidebar) {
                EXPECT_EQ(page->sidebar()->x(), c.margin);
            }
        }
    }
}

TEST_F(TaskPageTest, TableCellsShowNamesTooltipsQuadrantsDifficultyAndState) {
    // A name of two spaces, important, urgency missing, difficulty 3 and 90 minutes estimated: one
    // row that covers the placeholder name, a missing attribute and the duration text.
    const ZorvTask blank = storeFull(QStringLiteral("  "), {}, true, std::nullopt, 3, 5'400'000);
    const ZorvTask done = storeFull(QStringLiteral("完成的"), {}, true, true, 5);
    complete(done);
    openPage();
    TaskController *c = controller();
    // Found by the two spaces as stored: the placeholder name appears on the button, while the row
    // keeps its own.
    const int blankRow = rowIndexByName(c, QStringLiteral("  "));
    const int doneRow = rowIndexByName(c, QStringLiteral("完成的"));
    ASSERT_GE(blankRow, 0);
    ASSERT_GE(doneRow, 0);
    auto *name = dynamic_cast<ZorvTableCellFrame *>(cellOf(blankRow, QStringLiteral("name")));
    ASSERT_TRUE(name);
    auto *button = name->findChild<DesktopButton *>(QStringLiteral("TaskTableNameButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->settings().label, QStringLiteral("未命名任务"));
    const Json blankRowJson = *c->pageController->rows()[blankRow];
    // The first ten characters of createTime are its date part. A task that is not completed has
    // no second line in its tooltip.
    EXPECT_EQ(TaskPage::buildTaskTooltip(blankRowJson), QStringLiteral("创建日期: ") + rowText(c->pageController->rows()[blankRow], "createTime").left(10));
    // A copy, so that erasing completeDate does not touch the controller's row. It gives a
    // completed task without a date, whose tooltip must end in "-".
    Json doneJson = *c->pageController->rows()[doneRow];
    doneJson.erase("completeDate");
    EXPECT_TRUE(TaskPage::buildTaskTooltip(doneJson).endsWith(QStringLiteral("\n完成日期: -")));

    // Important, urgency missing: both cells in the colour of "important, not urgent".
    EXPECT_EQ(cellText(blankRow, QStringLiteral("importance")), QStringLiteral("重要"));
    // Urgency was never set, yet the cell reads as not urgent and is not left empty.
    EXPECT_EQ(cellText(blankRow, QStringLiteral("urgency")), QStringLiteral("不紧急"));
    EXPECT_EQ(cellText(blankRow, QStringLiteral("estimatedTime")), QStringLiteral("1小时30分钟"));
    EXPECT_EQ(cellText(doneRow, QStringLiteral("progress")), QStringLiteral("已完成"));
    EXPECT_EQ(cellText(blankRow, QStringLiteral("progress")), QStringLiteral("-"));
    EXPECT_EQ(ZorvTaskUtils::importanceUrgencyColor(true, false), QColor(0xFF1E88E5));

    struct DifficultyCase {
        Json value;
        int shown;
    };
    // A fraction is cut and not rounded, so 2.7 shows 2. A null and a string both fall back to 1,
    // and 5 passes through unchanged.
    for (const DifficultyCase &d : {DifficultyCase{Json(2.7), 2}, DifficultyCase{Json(), 1}, DifficultyCase{Json("x"), 1},
                                    DifficultyCase{Json(5), 5}}) {
        Json row = blankRowJson;
        row["difficulty"] = d.value;
        EXPECT_EQ(TaskPage::rowDifficulty(row), d.shown) << d.value.dump();
    }
}

TEST_F(TaskPageTest, TheTimerEntryFollowsTheCountdownKeys) {
    const ZorvTask mine = storeFull(QStringLiteral("我的"));
    Json row = mine.toJson();
    struct Case {
        std::optional<bool> running;
        std::optional<QString> taskId;
        QString label;
        bool enabled;
    };
    // The entry is disabled in one case: a timer is running and names another task. Running
    // without a task id counts as free, so the entry still offers a start. The stop label needs
    // both a running timer and this task's own id; with the same id but running false it offers a
    // start again.
    const QList<Case> cases{
        {std::nullopt, std::nullopt, QStringLiteral("开始计时"), true},
        {true, QStringLiteral("another"), QStringLiteral("开始计时"), false},
        {true, std::nullopt, QStringLiteral("开始计时"), true},
        {true, mine.uuid, QStringLiteral("停止计时"), true},
        {false, mine.uuid, QStringLiteral("开始计时"), true},
    };
    for (const Case &c : cases) {
        setTimerKeys(c.running, c.taskId);
        const auto entries = TaskPage::itemActionEntries(row);
        // The entries are indexed by position below, so a different number must end the case
        // first.
        ASSERT_EQ(entries.size(), 4);
        EXPECT_EQ(entries[1].label, c.label);
        EXPECT_EQ(entries[1].enabled, c.enabled) << c.label.toStdString();
        EXPECT_EQ(entries[3].label, QStringLiteral("删除任务"));
        EXPECT_TRUE(entries[3].danger);
    }
    // Takes the values of the last case out again, so the keys end without a task id.
    setTimerKeys(std::nullopt, std::nullopt);
}

TEST_F(TaskPageTest, TheTimerEntryStartsAndStopsWithOneRecordEach) {
    const ZorvTask t = storeFull(QStringLiteral("计时"));
    openPage();
    // The timer action starts or stops according to these keys, so they are cleared to make the
    // first call a start.
    setTimerKeys(std::nullopt, std::nullopt);
    ZorvPageRow row = rowByName(controller(), QStringLiteral("计时"));
    page->runItemAction(QStringLiteral("timer"), row);
    EXPECT_EQ(configService().readConfig<QString>(TaskTimerKeys::taskId), t.uuid);
    EXPECT_TRUE(configService().readConfig<bool>(TaskTimerKeys::isRunning).value_or(false));
    // The same action with the same row now finds its own task running, and so stops it.
    page->runItemAction(QStringLiteral("timer"), row);
    EXPECT_FALSE(configService().readConfig<bool>(TaskTimerKeys::isRunning).value_or(false));
    QStringList types;
    // The keys are read right after each call, but the records are awaited. The list is cleared on
    // each try so that repeated queries do not add up, and the wait's result is not used because
    // the comparison below shows what was found when time ran out.
    waitUntil([&] {
        types.clear();
        for (const ZorvTaskNodeRecord &r : run(records().queryTaskNodeRecordList(t.uuid)))
            types << r.eventType.value_or(QString());
        return types.size() == 2;
    }, 5s);
    EXPECT_EQ(types, (QStringList{QStringLiteral("startTimer"), QStringLiteral("stopTimer")}));
}

TEST_F(TaskPageTest, CardsShowChipsAttributesAndTheBottomLine) {
    // The tags split into "a", an empty part, a blank part and " b". The empty and blank ones give
    // no chip, while " b" keeps its leading space. The estimate of 600'000 ms is 10 minutes, and
    // the difficulty is left out on purpose.
    storeFull(QStringLiteral("卡片"), QStringLiteral("a,,  , b"), true, true, std::nullopt, 600'000);
    storeFull(QStringLiteral("无标签"));
    openPage();
    controller()->viewType = TaskViewType::card;
    controller()->updateView();
    window->settle();
    TaskCard *card = nullptr, *plain = nullptr;
    // The cards are matched by title, so the case does not depend on the order in which the list
    // sorts them.
    for (TaskCard *k : page->cards()) {
        if (k->cardController()->title() == u"卡片")
            card = k;
        if (k->cardController()->title() == u"无标签")
            plain = k;
    }
    ASSERT_TRUE(card && plain);
    EXPECT_EQ(taskPageChipTexts(card->tagChips()), (QStringList{QStringLiteral("a"), QStringLiteral(" b")}));
    EXPECT_FALSE(plain->tagsRow()->isVisible());
    // The missing difficulty still gets a chip and shows as 1, the same fallback that the table
    // uses.
    EXPECT_EQ(taskPageChipTexts(card->attributeChips()),
              (QStringList{QStringLiteral("重要"), QStringLiteral("紧急"), QStringLiteral("难度1")}));
    EXPECT_EQ(card->bottomTexts().mid(0, 2), (QStringList{QStringLiteral("10分钟"), QStringLiteral("-")}));
    EXPECT_EQ(plain->bottomTexts().value(0), QStringLiteral("-"));
    // The hover buttons are transparent until the pointer is over the card.
    EXPECT_EQ(card->hoverButtonsOpacity(), 0);
    window->moveTo(card->titleText());
    // The buttons may fade in, so full opacity gets up to 2 s; the check after it reports the
    // value reached.
    waitUntil([&] { return card->hoverButtonsOpacity() == 1; }, 2s);
    EXPECT_EQ(card->hoverButtonsOpacity(), 1);

    // A tag chip filters the page by that tag.
    auto *chip = qobject_cast<TaskChip *>(card->tagChips().value(0));
    ASSERT_TRUE(chip);
    window->click(chip);
    // The tag is set by the click itself, while the rows follow with a load. One of the two tasks
    // carries the tag, so one row must remain.
    EXPECT_EQ(controller()->selectTags, QStringList{QStringLiteral("a")});
    waitUntil([&] { return !controller()->pageController->isLoading() && controller()->pageController->rows().size() == 1; }, 5s);
    EXPECT_EQ(controller()->pageController->rows().size(), 1);
}

TEST_F(TaskPageTest, TheSearchFieldReloadsOnEveryChangeAndClears) {
    storeFull(QStringLiteral("周报"));
    storeFull(QStringLiteral("月报"));
    openPage();
    TaskController *c = controller();
    page->searchField()->edit()->setFocus();
    kit_test::typeText(page->searchField()->edit(), QStringLiteral("周"));
    waitUntil([&] { return !c->pageController->isLoading() && c->pageController->rows().size() == 1; }, 5s);
    EXPECT_EQ(c->pageController->rows().size(), 1);
    EXPECT_TRUE(page->searchField()->clearButton()->isVisible());
    // Cleared through the controller, not the button: the row of 月报 must come back without a
    // further keystroke.
    c->clearSearch();
    waitUntil([&] { return !c->pageController->isLoading() && c->pageController->rows().size() == 2; }, 5s);
    EXPECT_EQ(c->pageController->rows().size(), 2);
    EXPECT_FALSE(page->deleteSelectedButton()->isVisible());
    // No row has been selected so far, so the delete button is hidden; selecting one must show it
    // at once, without a load.
    c->pageController->setSelect(c->pageController->rows()[0], true);
    EXPECT_TRUE(page->deleteSelectedButton()->isVisible());
}

// A task made with the page's create button is the selected row once the list has reloaded
// (it vanished among the rows with no sign that it was made); made elsewhere, from the menu
// bar, a toast says so.
TEST_F(TaskPageTest, ATaskCreatedFromThePageIsTheSelectedRow) {
    storeFull(QStringLiteral("旧任务 A"));
    storeFull(QStringLiteral("旧任务 B"));
    openPage(QSize(1200, 800));
    TaskController *c = controller();
    ASSERT_TRUE(waitUntil([&] { return c->pageController->rows().size() == 2; }));
    window->click(page->createButton());
    ZorvTaskCreateView *view = nullptr;
    // The view is captured by the lambda and set on each try, so it points to the shown dialog
    // once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] {
        view = kit_test::shownInPopups<ZorvTaskCreateView>(window->window);
        return view && view->isVisible();
    }));
    kit_test::typeText(view->nameField()->edit(), QStringLiteral("新任务 New"));
    window->click(view->submitButton());
    ASSERT_TRUE(waitUntil([&] { return c->pageController->rows().size() == 3 && !c->pageController->isLoading(); }));
    // Selecting the new row may come after the reload that brings it, so it has a wait of its own.
    // The check goes by name, so it does not matter where the sort order puts the row, and an
    // index below 0 means no selection.
    ASSERT_TRUE(waitUntil([&] {
        const int at = c->pageController->selectedIndex;
        return at >= 0 && rowText(c->pageController->rows()[at], "name") == QStringLiteral("新任务 New");
    })) << "selected " << c->pageController->selectedIndex;
}

TEST_F(TaskPageTest, ATaskCreatedFromTheMenuBarIsToasted) {
    // A window of its own and no TaskPage: there is no list that could select the new row, so the
    // toast is the sign looked for.
    kit_test::KitWindow w(QSize(1000, 700));
    // The overlay exists before the dialog is submitted, so that the toast has somewhere to
    // appear.
    ui::ToastOverlay overlay(&w.window);
    installTaskDialogs();
    DesktopShellSlots::instance().showTaskCreateDialog(&w.window);
    ZorvTaskCreateView *view = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        view = kit_test::shownInPopups<ZorvTaskCreateView>(w.window);
        return view && view->isVisible();
    }));
    kit_test::typeText(view->nameField()->edit(), QStringLiteral("菜单任务"));
    w.click(view->submitButton());
    ASSERT_TRUE(waitUntil([&] { return !overlay.toasts().isEmpty(); }));
    EXPECT_EQ(qobject_cast<QLabel *>(overlay.toasts().first())->text(), QStringLiteral("任务创建成功"));
}

} // namespace zorv::test::tasklist

namespace zorv::test::tasklist {

// A task renamed and re-tagged on another device (its row merged and announced as the sync
// receiver does) shows in the open table and on the open card within the list's debounce,
// and a task created here afterwards (a reload) keeps showing it.
TEST_F(TaskPageTest, ARowFromAnotherDeviceShowsInTheTableAndOnTheCardAndStaysAfterALocalCreate) {
    const ZorvTask t = storeFull(QStringLiteral("旧名字"), QStringLiteral("甲"));
    openPage();
    TaskController *c = controller();
    // Reads the label from the button in the table and not from the controller's rows, so a row
    // that was reloaded but not redrawn is noticed.
    auto shownName = [&](int row) {
        auto *cell = dynamic_cast<ZorvTableCellFrame *>(cellOf(row, QStringLiteral("name")));
        auto *button = cell ? cell->findChild<DesktopButton *>(QStringLiteral("TaskTableNameButton")) : nullptr;
        return button ? button->settings().label : QString();
    };
    auto rowOf = [&](const QString &name) { return rowIndexByName(c, name); };
    // Both the loaded row and the drawn cell must have the old name first, so that the change
    // below is seen against a table that is fully shown.
    ASSERT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("旧名字")) >= 0 && shownName(rowOf(QStringLiteral("旧名字"))) == QStringLiteral("旧名字"); }));

    // The emoji takes two UTF-16 units, so the name also tests that such text gets through the
    // merge and the row's JSON intact.
    changeOnAnotherDevice(t.uuid, [](ZorvTask &task) {
        task.name = QStringLiteral("另一台设备的名字 😀");
        task.tags = QStringLiteral("乙,丙");
    });
    ASSERT_TRUE(waitUntil([&] {
        const int at = rowOf(QStringLiteral("另一台设备的名字 😀"));
        return at >= 0 && shownName(at) == QStringLiteral("另一台设备的名字 😀");
    }, 5s)) << "the table";

    c->viewType = TaskViewType::card;
    c->updateView();
    window->settle();
    // Finds the card by uuid, because the name is what changes. A card that has no row yet is
    // skipped, and nullptr means that the task has no card.
    auto cardOf = [&]() -> TaskCard * {
        for (TaskCard *k : page->cards())
            if (k->cardController()->taskMap && rowText(k->cardController()->taskMap, "uuid") == t.uuid)
                return k;
        return nullptr;
    };
    ASSERT_TRUE(cardOf());
    EXPECT_EQ(cardOf()->titleText()->text(), QStringLiteral("另一台设备的名字 😀"));
    EXPECT_EQ(taskPageChipTexts(cardOf()->tagChips()), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));

    // Renamed again while the cards show: the same card takes the row.
    renameOnAnotherDevice(t.uuid, QStringLiteral("第三个名字"));
    ASSERT_TRUE(waitUntil([&] { return cardOf() && cardOf()->titleText()->text() == QStringLiteral("第三个名字"); }, 5s))
        << "the card";

    // A task created here reloads the page: the merged row stays as merged.
    storeFull(QStringLiteral("本机新建"));
    // The new task is followed by an explicit refresh, so the rows are read again from the store:
    // a name that had changed on screen alone would be lost here.
    run(c->refresh());
    window->settle();
    ASSERT_TRUE(cardOf());
    EXPECT_EQ(cardOf()->titleText()->text(), QStringLiteral("第三个名字"));
    c->viewType = TaskViewType::table;
    c->updateView();
    window->settle();
    // Back in the table, the name given while the cards were showing must have reached both the
    // rows and the drawn cell.
    ASSERT_GE(rowOf(QStringLiteral("第三个名字")), 0);
    EXPECT_EQ(shownName(rowOf(QStringLiteral("第三个名字"))), QStringLiteral("第三个名字"));
}

} // namespace zorv::test::tasklist

namespace zorv::test::tasklist {

// The card view of 30 tasks, scrolled by the user to `offset`.
class TaskCardScrollTest : public TaskPageTest {
protected:
    // Stores the tasks, opens the card view and returns the bar of its scroll area, set to
    // `offset`. The bar belongs to the page, so it is valid as long as the page keeps that scroll
    // area.
    QScrollBar *openCardsAt(int offset) {
        for (int i = 0; i < 30; ++i)
            storeFull(QStringLiteral("卡片 %1").arg(i), QStringLiteral("工作"));
        openPage(QSize(1000, 600));
        TaskController *c = controller();
        c->viewType = TaskViewType::card;
        c->updateView();
        run(c->refresh());
        EXPECT_TRUE(waitUntil([&] { return page->cards().size() == 20; }));
        window->settle();
        QScrollBar *bar = static_cast<QScrollArea *>(page->cardScroll())->verticalScrollBar();
        // The range must be larger than the offset, or setValue() would clamp it and the cases
        // would start from another position.
        EXPECT_GT(bar->maximum(), offset);
        bar->setValue(offset);
        window->settle();
        // The controller must have taken over the offset, since both it and the bar are compared
        // after the reload.
        EXPECT_DOUBLE_EQ(c->verticalScrollController->offset(), offset);
        return bar;
    }
    // A layout pass whenever the page made its cards from a finished load, before anything
    // else runs (the order a busy machine can give).
    ui::ChangeNotifier::ListenerId layOutAfterEachLoad() {
        // The listener runs on each notification but acts only when no load is running. It then
        // delivers the pending LayoutRequest events of all widgets and leaves other posted events
        // in the queue. It captures the controller's raw pointer, so the caller keeps the returned
        // id and removes the listener when done.
        TaskPageController *pages = controller()->pageController;
        return pages->addListener([pages] {
            if (!pages->isLoading())
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        });
    }
};

// A reload in its two steps (every card busy, then the cards made anew), the list laid out
// after each one before its new slots show: the bar is clamped meanwhile, and that is not
// the user's scroll.
TEST_F(TaskCardScrollTest, AReloadLaidOutBeforeItsNewCardsShowKeepsTheScroll) {
    QScrollBar *bar = openCardsAt(300);
    TaskPageController *pages = controller()->pageController;
    // No real load runs: the flag is switched by hand and updateView() tells the view, so the busy
    // and the finished state follow each other with the same rows.
    for (bool loading : {true, false}) {
        pages->setIsLoading(loading);
        pages->updateView();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    window->settle();
    // Bar and controller are both checked: an offset that was overwritten while the bar was
    // clamped would show in the controller even if the bar had moved back.
    EXPECT_EQ(bar->value(), 300) << "max " << bar->maximum();
    EXPECT_DOUBLE_EQ(controller()->verticalScrollController->offset(), 300);
}

// Another device renames a task while the cards show: the list reloads (its debounce) and
// stays where the user left it.
TEST_F(TaskCardScrollTest, AReloadForAnotherDevicesChangeKeepsTheScroll) {
    QScrollBar *bar = openCardsAt(300);
    TaskPageController *pages = controller()->pageController;
    // Added once the cards are open and scrolled, so the early layout affects the reload under
    // test and not the opening of the page.
    const ui::ChangeNotifier::ListenerId listener = layOutAfterEachLoad();
    const int loads = pages->loadCount();
    // Taken from the loaded rows: with 30 tasks and 20 on the page, a task picked from the store
    // might not be among the cards.
    const QString uuid = rowText(pages->rows()[0], "uuid");
    renameOnAnotherDevice(uuid, QStringLiteral("另一台设备改的名字"));
    // The load count tells the new load from the state before it, "not loading" shows that it has
    // ended, and the new name shows that it read the merged row.
    ASSERT_TRUE(waitUntil([&] { return pages->loadCount() > loads && !pages->isLoading() && rowIndexByName(controller(), QStringLiteral("另一台设备改的名字")) >= 0; }, 5s));
    window->settle();
    // Removed after settle(), so notifications that arrive while the window settles are still laid
    // out early.
    pages->removeListener(listener);
    EXPECT_EQ(bar->value(), 300) << "max " << bar->maximum();
    EXPECT_DOUBLE_EQ(controller()->verticalScrollController->offset(), 300);
}

} // namespace zorv::test::tasklist
