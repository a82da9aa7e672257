// The phone task detail over a real space at 390 x 844: the cards, statistics and activity of a
// task of 30 items, the percent rule, completion while the task's countdown runs (each of the
// three answers), the row menu's move rules and delete, the create sheet (blank title refused,
// description stored), a missing task, touch long-press drags onto rows, and a long tree whose
// rows get widgets only in and near view.
#include "mobile_task_fixture.h"

#include "features/task/mobile/detail/mobile_task_detail_page.h"
#include "features/task/mobile/detail/task_detail_palette.h"
#include "features/task/mobile/detail/task_item_create_sheet.h"
#include "features/task/mobile/detail/task_node_row.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace zorv;
using namespace zorv::test;
using namespace zorv::test::mobiletask;

namespace {

// Drives the phone task detail page through its widgets and checks both what it shows and what
// reaches the store. A test first writes tasks, items and records, then calls openPhone, which
// builds controller, page and window and waits for the load; data written after that needs a
// refresh to appear. Actions go in as presses, clicks or touch events, and their results are
// awaited because the writes finish later. The phone, detail and window members are shared by the
// helpers and replaced by each openPhone, so row pointers from an earlier window must not be used
// again.
class MobileTaskDetailTest : public MobileTaskTest {
protected:
    // The controller becomes a child of the page and the layout makes the page a child of the
    // window, so window.reset() frees all three. After such a reset phone and detail point at
    // freed objects until the next call here.
    MobileTaskDetailPage *openPhone(const QString &taskId, Brightness brightness = Brightness::light) {
        auto *c = new TaskDetailController(taskId);
        detail = c;
        phone = new MobileTaskDetailPage(c);
        c->setParent(phone);
        window = std::make_unique<kit_test::KitWindow>(QSize(390, 844), brightness);
        auto *layout = new QVBoxLayout(&window->window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(phone);
        window->settle();
        // Two endings are accepted, a task that was not found or a task whose tree exists; waiting
        // for the task alone would return before there are rows. A timeout does not fail here, it
        // surfaces in the caller's first expectation.
        waitUntil([c] { return c->taskNotFound || (c->task != nullptr && c->taskNodeListController()->tree()); }, 5s);
        settleTree();
        return phone;
    }
    // Runs the event loop first, so that pending row building happens, and only then settles the
    // window; the other way round, rows made late would still lack their final geometry.
    void settleTree() {
        pump(80ms);
        window->settle();
    }
    // Gives the row widgets that exist now, which in a long tree are fewer than the rows the tree
    // shows; phone->shownRowCount() counts those.
    QList<TaskNodeRow *> rows() const { return phone->rows(); }
    // Returns the first row with that name, so a test needs distinct names among the rows it looks
    // up. Null can also mean that the item exists but its row has no widget yet because it is far
    // from view.
    TaskNodeRow *rowNamed(const QString &name) const {
        for (TaskNodeRow *r : phone->rows())
            if (r->shownName() == name)
                return r;
        return nullptr;
    }
    // Scrolls a row into the middle of the list.
    void reveal(QWidget *w) {
        // The margins are 0 sideways and 200 pixels above and below, so the row keeps neighbours
        // around it for a drag to land on.
        phone->scrollArea()->ensureWidgetVisible(w, 0, 200);
        window->settle();
    }
    MobileTaskDetailPage *phone = nullptr;
};

TEST_F(MobileTaskDetailTest, ATaskOfThirtyItemsShowsItsCardsStatisticsTagsAndFiveNewestRecords) {
    // The tag text has padding, a blank piece and a trailing comma on purpose: split, trimmed and
    // with blanks dropped, it leaves the two tags expected below. The flags true and false make
    // the task important but not urgent, and 90 * 60 * 1000 ms reads as 1 hour 30 minutes.
    const ZorvTask task = storeFull(QStringLiteral("发布手机端任务详情"), QStringLiteral(" 设计 , ,移动端,"), true, false,
                                    std::nullopt, 90 * 60 * 1000);
    QList<ZorvTaskNode> items = storeItems(task, 30);
    // The first root completed: it and its four children count as done.
    items[0].isCompleted = true;
    run(tasks().updateTaskNodeStatus(items[0]));
    // Record i lies 7 - i hours back, so number 1 is seven hours old and number 7 one hour old.
    // Distinct times make the newest-first order certain, and seven records are two more than the
    // card shows.
    for (int i = 0; i < 7; ++i)
        storeRecord(task, std::nullopt, QStringLiteral("progress"), std::nullopt, Moment::now().addSeconds(-3600 * (7 - i)),
                    QStringLiteral("进展 %1").arg(i + 1));
    // Stored after the progress records, yet absent from the activity titles expected below, which
    // shows that a timer start takes none of the five places.
    storeRecord(task, std::nullopt, QStringLiteral("startTimer"), std::nullopt);
    openPhone(task.uuid);

    EXPECT_EQ(phone->shownText(QStringLiteral("title")), QStringLiteral("发布手机端任务详情"));
    // Five of thirty is 16.67 percent, rounded to 17; the subtitle, the ring and the completion
    // line must agree on it. The task was stored without a difficulty and reads as 1.
    EXPECT_EQ(phone->shownText(QStringLiteral("subtitle")), QStringLiteral("难度 1 · 进行中 · 17%"));
    EXPECT_EQ(phone->shownText(QStringLiteral("treeCount")), QStringLiteral("5/30 已完成"));
    EXPECT_EQ(phone->shownText(QStringLiteral("treeHint")), QStringLiteral("父项完成会同步子项，子项全部完成后点亮父项"));
    EXPECT_EQ(phone->shownText(QStringLiteral("ring")), QStringLiteral("17"));
    EXPECT_EQ(phone->shownQuickValues(), (QStringList{QStringLiteral("1"), QStringLiteral("1小时30分钟"), QStringLiteral("重要不紧急")}));
    EXPECT_EQ(phone->shownText(QStringLiteral("description")),
              QStringLiteral("参考任务详情中的摘要、待办和关联记录，把任务拆成手机端可以连续处理的清单。"));
    EXPECT_EQ(phone->shownTags(), (QStringList{QStringLiteral("设计"), QStringLiteral("移动端")}));
    EXPECT_EQ(phone->shownText(QStringLiteral("完成状态")), QStringLiteral("进行中 · 17%"));
    EXPECT_EQ(phone->shownActivityTitles(),
              (QStringList{QStringLiteral("进展：进展 7"), QStringLiteral("进展：进展 6"), QStringLiteral("进展：进展 5"),
                           QStringLiteral("进展：进展 4"), QStringLiteral("进展：进展 3")}));
    // The first open leaf's parent is expanded: six roots and the second root's four children.
    EXPECT_EQ(rows().size(), 10);
    EXPECT_EQ(phone->completeButton()->label(), QStringLiteral("标为完成"));
    EXPECT_TRUE(phone->completeButton()->isEnabled());
}

// Each case stores its own task, opens the page on it and compares ring and count. One of three is
// 33.3 and gives 33, two of three is 66.7 and gives 67. Without items there is nothing to divide
// by, so the task's own completion decides between 100 and 0.
TEST_F(MobileTaskDetailTest, ThePercentCountsItemsUnderACompletedParentAndRoundsToTheNearest) {
    struct Case {
        const char *what;
        QList<bool> completed; // parent, child, child (children under the parent) or three roots
        // When true, item 0 becomes the parent of the items after it; when false, all are roots.
        bool nested;
        bool taskCompleted;
        const char *ring;
        const char *count;
    };
    const QList<Case> cases{
        {"a completed parent with two open children", {true, false, false}, true, false, "100", "3/3 已完成"},
        {"one of three", {true, false, false}, false, false, "33", "1/3 已完成"},
        {"two of three", {true, true, false}, false, false, "67", "2/3 已完成"},
        {"no items, task completed", {}, false, true, "100", "0/0 已完成"},
        {"no items, task open", {}, false, false, "0", "0/0 已完成"},
    };
    for (const Case &k : cases) {
        ZorvTask task = storeTask(QString::fromUtf8(k.what));
        QString parent;
        for (int i = 0; i < k.completed.size(); ++i) {
            ZorvTaskNode n = storeNode(task, QStringLiteral("项 %1").arg(i), k.nested && i > 0 ? std::optional(parent) : std::nullopt);
            if (i == 0)
                parent = n.uuid;
            // A completed item is updated before the next one is stored. In the nested case the
            // parent is therefore done before its children exist, so the update cannot have marked
            // them, and 3/3 has to come from the counting rule.
            if (k.completed[i]) {
                n.isCompleted = true;
                run(tasks().updateTaskNodeStatus(n));
            }
        }
        if (k.taskCompleted)
            complete(task);
        openPhone(task.uuid);
        EXPECT_EQ(phone->shownText(QStringLiteral("ring")), QString::fromUtf8(k.ring)) << k.what;
        EXPECT_EQ(phone->shownText(QStringLiteral("treeCount")), QString::fromUtf8(k.count)) << k.what;
        if (k.completed.isEmpty()) {
            EXPECT_EQ(phone->shownText(QStringLiteral("treeHint")), QStringLiteral("点击新增创建第一个任务项")) << k.what;
        }
        // Closes this case's page before the next one is opened; the short pump lets work still
        // queued for it run out.
        window.reset();
        pump(30ms);
    }
}

// Cancel changes nothing, stopping completes the task and writes a stopTimer record, and
// continuing completes it while the countdown keeps running. Each round stores a new task, because
// two of the answers leave theirs completed.
TEST_F(MobileTaskDetailTest, CompletingWhileTheTasksCountdownRunsHonoursEachOfTheThreeAnswers) {
    struct Case {
        const char *answer;
        bool completed;
        bool running;
        bool stopRecord;
    };
    for (const Case &k : {Case{"取消", false, true, false}, Case{"停止计时", true, false, true}, Case{"继续计时", true, true, false}}) {
        const ZorvTask task = storeFull(QStringLiteral("计时中的任务"), {}, false, true);
        // Marks the countdown as running for this very task before the page opens; that is the
        // situation in which the complete button asks instead of completing at once.
        setTimerKeys(true, task.uuid);
        openPhone(task.uuid);
        // The task is stored as urgent and first reads so, which gives the tone check at the end
        // of the round its contrast.
        EXPECT_EQ(phone->shownText(QStringLiteral("status")), QStringLiteral("紧急处理"));
        phone->completeButton()->press();
        ASSERT_TRUE(waitUntil([] { return dialogShows(QStringLiteral("任务正在计时，是否停止计时并标记为完成？")); }, 5s)) << k.answer;
        ASSERT_TRUE(pressDialogButton(QString::fromUtf8(k.answer))) << k.answer;
        // The answer's writes are waited for; the pause after them lets a write that must not
        // come show itself.
        if (k.completed)
            waitUntil([&] { return stored(task.uuid)->isCompleted; }, 5s);
        // The stop is over when both signs are there, the cleared running state and the record;
        // waiting for one alone could check the other too early.
        if (k.stopRecord)
            waitUntil([&] { return !timerRunning() && eventTypes(task.uuid).contains(QStringLiteral("stopTimer")); }, 5s);
        pump(300ms);
        EXPECT_EQ(stored(task.uuid)->isCompleted, k.completed) << k.answer;
        EXPECT_EQ(timerRunning(), k.running) << k.answer;
        EXPECT_EQ(eventTypes(task.uuid).contains(QStringLiteral("stopTimer")), k.stopRecord) << k.answer;
        if (k.completed) {
            // The store is ahead of the page, so the shown status is awaited before the button
            // label and the card colour are read.
            waitUntil([this] { return phone->shownText(QStringLiteral("status")) == u"已完成"; }, 5s);
            EXPECT_EQ(phone->completeButton()->label(), QStringLiteral("标为未完成")) << k.answer;
            // An urgent task that is completed shows the done tone.
            auto *hero = static_cast<TaskCardBox *>(phone->headerCard());
            EXPECT_EQ(hero->fill(), TaskDetailTokens::doneBg()) << k.answer;
        }
        // The timer keys are not part of the window, so they are cleared by hand; otherwise the
        // next round would begin with a countdown of the previous task.
        setTimerKeys(false, std::nullopt);
        closePopups();
        window.reset();
        pump(30ms);
    }
}

TEST_F(MobileTaskDetailTest, RowMenuMovesFollowTheNeighbourRowsAndDeletingAParentAsksOnceForTheWholeSubtree) {
    const ZorvTask task = storeTask(QStringLiteral("菜单"));
    const ZorvTaskNode a = storeNode(task, QStringLiteral("甲"));
    storeNode(task, QStringLiteral("甲一"), a.uuid);
    storeNode(task, QStringLiteral("甲二"), a.uuid);
    storeNode(task, QStringLiteral("乙"));
    openPhone(task.uuid);
    ASSERT_EQ(rows().size(), 4); // 甲 expanded: 甲, 甲一, 甲二, 乙
    struct Case {
        const char *row;
        bool up, down;
    };
    // A row can move only past a sibling directly next to it in the shown list. 乙 has the root 甲
    // above it as a sibling, but the row right above is the child 甲二, so up is false; 甲 has its
    // own child below, so down is false too.
    for (const Case &k : {Case{"甲", false, false}, Case{"甲一", false, true}, Case{"甲二", true, false}, Case{"乙", false, false}}) {
        TaskNodeRow *r = rowNamed(QString::fromUtf8(k.row));
        ASSERT_TRUE(r) << k.row;
        EXPECT_EQ(r->canMoveUp(), k.up) << k.row;
        EXPECT_EQ(r->canMoveDown(), k.down) << k.row;
    }
    // The sheet shows the rule: a disabled entry does nothing and leaves the sheet open.
    TaskNodeRow *first = rowNamed(QStringLiteral("甲一"));
    window->click(first);
    auto *sheet = waitShown<MobileActionSheetCard>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 5);
    // Index 2 is disabled for 甲一, the first child. A click on it must keep the sheet open, which
    // also lets the next click use the same sheet.
    window->click(sheet->rows()[2]);
    pump(100ms);
    EXPECT_TRUE(sheet->isVisible());
    window->click(sheet->rows()[3]); // 移动到下方
    // The size is tested before row 1 is read, since the list may be short or empty while it is
    // rebuilt. The two children swap and 甲 and 乙 stay in place.
    waitUntil([this] { return rows().size() == 4 && rows()[1]->shownName() == u"甲二"; }, 5s);
    EXPECT_EQ(rows()[1]->shownName(), QStringLiteral("甲二"));
    EXPECT_EQ(rows()[2]->shownName(), QStringLiteral("甲一"));

    // The removal waits for the answer to its dialog, and that answer comes from this test.
    // Running it to its end here would block before the button could be pressed, so it is started
    // and left to go on.
    fireAndForget(rowNamed(QStringLiteral("甲"))->remove());
    auto *card = waitShown<MobileAlertCard>();
    ASSERT_TRUE(card);
    ASSERT_TRUE(pressDialogButton(QStringLiteral("删除")));
    // Four rows become one after a single confirmation: 甲 goes together with both children. The
    // store is then asked as well, since hidden rows alone would not prove a delete.
    waitUntil([this] { return rows().size() == 1; }, 5s);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0]->shownName(), QStringLiteral("乙"));
    EXPECT_EQ(run(tasks().queryTaskNodeListByTaskId(task.uuid)).size(), 1);
}

TEST_F(MobileTaskDetailTest, TheCreateSheetRefusesABlankTitleAndStoresTheTrimmedTitleWithItsDescription) {
    const ZorvTask task = storeTask(QStringLiteral("新增"));
    openPhone(task.uuid);
    fireAndForget(phone->addRootItem());
    auto *sheet = waitShown<TaskItemCreateSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->headerTitle(), QStringLiteral("新增任务项"));
    EXPECT_EQ(sheet->headerSubtitle(), QStringLiteral("根级任务项"));
    sheet->titleField()->setText(QStringLiteral("   "));
    // Calls the submit step directly with three spaces in the title; the valid title further down
    // goes through the button, so both ways in are covered.
    sheet->submit();
    EXPECT_EQ(sheet->titleField()->errorText(), std::optional<QString>(QStringLiteral("请输入任务项标题")));
    EXPECT_TRUE(sheet->isVisible());
    sheet->titleField()->setText(QStringLiteral("  确认信息层级 🎯  "));
    static_cast<QPlainTextEdit *>(sheet->descriptionField())->setPlainText(QStringLiteral("  以设计稿为准  "));
    sheet->submitButton()->press();
    waitUntil([this] { return rows().size() == 1; }, 5s);
    const QList<ZorvTaskNode> stored = run(tasks().queryTaskNodeListByTaskId(task.uuid));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].name, QStringLiteral("确认信息层级 🎯"));
    EXPECT_EQ(stored[0].description, QStringLiteral("以设计稿为准"));

    // A child of an item without a name.
    ZorvTaskNode unnamed = stored[0];
    // Written straight to the store, because the sheet refuses a blank title and could not produce
    // this item. The refresh then brings it to the page, which must show a placeholder name in the
    // row and in the child sheet.
    unnamed.name = QString();
    run(tasks().updateTaskNode(unnamed));
    run(detail->refresh());
    settleTree();
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0]->shownName(), QStringLiteral("未命名任务项"));
    fireAndForget(rows()[0]->addChild());
    sheet = waitShown<TaskItemCreateSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->headerTitle(), QStringLiteral("新增子任务项"));
    EXPECT_EQ(sheet->parentSummary(), QStringLiteral("未命名任务项"));
    // Closed without a result: nothing is created.
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    pump(200ms);
    // The count is still one, the unnamed item itself, so closing the sheet added no child.
    EXPECT_EQ(run(tasks().queryTaskNodeListByTaskId(task.uuid)).size(), 1);
}

TEST_F(MobileTaskDetailTest, ATaskIdThatFindsNoTaskShowsItsStateAndStoresNoItem) {
    openPhone(QStringLiteral("no-such-task"));
    ASSERT_TRUE(detail->taskNotFound);
    EXPECT_EQ(phone->shownText(QStringLiteral("title")), QStringLiteral("任务详情"));
    ASSERT_TRUE(phone->missingState());
    EXPECT_TRUE(phone->missingState()->isVisible());
    EXPECT_FALSE(phone->scrollArea()->isVisible());
    EXPECT_FALSE(phone->completeButton()->isVisible());
    EXPECT_FALSE(phone->addItemButton()->isVisible());
    EXPECT_FALSE(phone->shareButton()->isVisible());
    EXPECT_FALSE(phone->menuButton()->isVisible());
    // The add button is hidden here, so the controller is called directly to show that it refuses
    // by itself. The search goes by the item's title, as there is no task to look under.
    run(detail->taskNodeListController()->createTaskNode(nullptr, QStringLiteral("无主项")));
    EXPECT_TRUE(run(tasks().queryTaskNodeList(QStringLiteral("无主项"), QString())).isEmpty());
}

TEST_F(MobileTaskDetailTest, ATouchLongPressDragsARowInsideAnotherAndNeverIntoItsOwnSubtree) {
    const ZorvTask task = storeTask(QStringLiteral("拖动"));
    const ZorvTaskNode a = storeNode(task, QStringLiteral("甲"));
    storeNode(task, QStringLiteral("甲一"), a.uuid);
    ZorvTaskNode b = storeNode(task, QStringLiteral("乙"));
    // An explicit order puts 乙 after 甲, so the rows are 甲, 甲一, 乙.
    b.orderIndex = 1;
    run(tasks().updateTaskNode(b));
    openPhone(task.uuid);
    ASSERT_EQ(rows().size(), 3);

    // 甲 onto its own child: no indicator, and the drop changes nothing.
    reveal(rowNamed(QStringLiteral("乙")));
    TaskNodeRow *parent = rowNamed(QStringLiteral("甲"));
    TaskNodeRow *child = rowNamed(QStringLiteral("甲一"));
    // The point lies in the upper part of the child, which on a permitted target would mean a drop
    // above it. Positions are mapped after the scroll, because scrolling moves the rows within the
    // window.
    longPressDrag(inWindow(parent, QPoint(150, parent->height() / 2)), inWindow(child, QPoint(100, 6)));
    ASSERT_TRUE(phone->draggedNode());
    EXPECT_FALSE(child->acceptsDrag());
    EXPECT_EQ(child->dropPosition(), DragPosition::none);
    touchRelease(inWindow(child, QPoint(100, 6)));
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // write time to arrive. A missing parent id and an empty one both count as root.
    pump(300ms);
    EXPECT_EQ(storedNode(a)->puuid.value_or(QString()), QString());

    // 甲 onto the right-most strip of 乙: inside it, with its subtree.
    reveal(rowNamed(QStringLiteral("乙")));
    parent = rowNamed(QStringLiteral("甲"));
    TaskNodeRow *target = rowNamed(QStringLiteral("乙"));
    // 40 pixels from the right edge at half height. The same height at x = 60 gives bottom further
    // down, so here it is the distance from the right that selects the inside position.
    const QPoint strip = inWindow(target, QPoint(target->width() - 40, target->height() / 2));
    longPressDrag(inWindow(parent, QPoint(150, parent->height() / 2)), strip);
    ASSERT_TRUE(phone->draggedNode());
    EXPECT_TRUE(target->acceptsDrag());
    EXPECT_EQ(target->dropPosition(), DragPosition::center);
    EXPECT_EQ(target->overlayText(), QStringLiteral("移动到里面"));
    // The upper half gives top, the lower half (its middle included) bottom.
    touchMove(inWindow(target, QPoint(60, 4)));
    EXPECT_EQ(target->dropPosition(), DragPosition::top);
    touchMove(inWindow(target, QPoint(60, target->height() / 2)));
    EXPECT_EQ(target->dropPosition(), DragPosition::bottom);
    // The finger returns to the strip before it lifts, since the last checked position was bottom
    // and the drop has to happen inside 乙.
    touchMove(strip);
    touchRelease(strip);
    ASSERT_TRUE(waitUntil([&] { return storedNode(a)->puuid == b.uuid; }, 5s));
    EXPECT_EQ(target->dropPosition(), DragPosition::none);
    waitUntil([this] { return rowNamed(QStringLiteral("甲")) && rowNamed(QStringLiteral("甲"))->node()->depth == 1; }, 5s);
    const QList<ZorvTaskNode> all = run(tasks().queryTaskNodeListByTaskId(task.uuid));
    // The child still names 甲 as its parent: moving a subtree changes the parent id of its top
    // item and leaves the links below alone.
    for (const ZorvTaskNode &n : all)
        if (n.name == u"甲一") {
            EXPECT_EQ(n.puuid, a.uuid);
        }
}

TEST_F(MobileTaskDetailTest, ALongTreeMakesRowsOnlyNearViewAtTheirOwnHeightsAndTheyStillDrag) {
    const ZorvTask task = storeTask(QStringLiteral("长列表"));
    QList<ZorvTaskNode> items;
    for (int i = 0; i < 150; ++i) {
        // Every third name takes two lines.
        const QString name = i % 3 == 1 ? QStringLiteral("第 %1 项：一个足够长的中文任务项名称，在手机宽度上要换到第二行才放得下").arg(i + 1)
                                        : QStringLiteral("第 %1 项").arg(i + 1);
        ZorvTaskNode n = storeNode(task, name);
        // The order is written explicitly, so item number n sits at index n - 1 and the reordering
        // at the end can be checked by number.
        n.orderIndex = i;
        run(tasks().updateTaskNode(n));
        items << n;
    }
    openPhone(task.uuid);
    // All 150 rows count as shown while fewer widgets exist; the two checks that follow rule out
    // both a full build and an empty list.
    ASSERT_TRUE(waitUntil([this] { return phone->shownRowCount() == 150; }, 5s));
    EXPECT_LT(rows().size(), 150);
    EXPECT_FALSE(rows().isEmpty());

    // Scrolled to the end: the last rows are made, each at its own height, one under the other.
    QScrollBar *bar = phone->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([this] { return rowNamed(QStringLiteral("第 150 项")) != nullptr; }, 5s));
    window->settle();
    const QList<TaskNodeRow *> placed = rows();
    // The checks below reach back to item 147, the fourth from the end, so a handful of rows must
    // have been made.
    ASSERT_GE(placed.size(), 6);
    EXPECT_EQ(placed.last()->shownName(), QStringLiteral("第 150 项"));
    for (int i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i]->height(), placed[i]->heightForWidth(placed[i]->width())) << i;
        if (i > 0) {
            // In Qt bottom() is y + height - 1, so adding 1 gives the first free pixel and 6 is
            // the gap. A row at y 100 with height 50 has bottom 149, and the next one starts at
            // 156.
            EXPECT_EQ(placed[i]->y(), placed[i - 1]->geometry().bottom() + 1 + 6) << i;
        }
    }
    // Item 149 has i = 148, and 148 % 3 is 1, so it carries the long name; item 150 has the short
    // one and must be lower in height.
    TaskNodeRow *twoLines = placed[placed.size() - 2]; // item 149
    EXPECT_GT(twoLines->height(), placed.last()->height());

    // The last row dragged onto the upper half of item 147 goes before it.
    TaskNodeRow *last = placed.last();
    TaskNodeRow *target = rowNamed(QStringLiteral("第 147 项"));
    ASSERT_TRUE(target);
    const QPoint over = inWindow(target, QPoint(60, 4));
    longPressDrag(inWindow(last, QPoint(150, last->height() / 2)), over);
    ASSERT_TRUE(phone->draggedNode());
    EXPECT_EQ(target->dropPosition(), DragPosition::top);
    touchRelease(over);
    // Item 150 moves from index 149 to 146, the place item 147 had, and item 147 is pushed to 147.
    // The constants in items are the values from before the drag, used here for their ids.
    ASSERT_TRUE(waitUntil([&] { return storedNode(items[149])->orderIndex == 146; }, 5s));
    EXPECT_EQ(storedNode(items[146])->orderIndex, 147);
}

} // namespace
