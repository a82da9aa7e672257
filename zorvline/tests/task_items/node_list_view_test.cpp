// The item tree's view in a real window: rows, check boxes, names, the terminal
// button, the row menu, the input line's keys, drop zones and the name dialogs.
#include "tree_fixture.h"

#include "features/doc/desktop/group/tree/doc_tree_menu.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/slots/desktop_shell_slots.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>

using namespace zorv;
using namespace zorv::tasktreetest;

namespace {

// Menus and dialogs open outside the widget the test holds, so the search runs over the whole
// application. The first visible match wins and allWidgets gives no useful order, so a label must
// be unique among the visible buttons at that moment. Null means nothing matches yet, which lets
// callers poll with it.
DesktopButton *nodeViewButton(const QString &label) {
    for (QWidget *w : QApplication::allWidgets())
        if (auto *b = qobject_cast<DesktopButton *>(w); b && b->isVisible() && b->settings().label == label)
            return b;
    return nullptr;
}

// Callers use the result both ways: non-null means a name dialog is open, null means it has
// closed. Look the field up again after a dialog changes instead of keeping the pointer.
DesktopTextField *nodeViewNameField() {
    for (QWidget *w : QApplication::allWidgets())
        if (auto *f = qobject_cast<DesktopTextField *>(w);
            f && f->isVisible() && f->objectName() == QStringLiteral("TaskNodeNameField"))
            return f;
    return nullptr;
}

// Sends a drag of the node's uuid over the row at a local point: enter, move, and drop when asked.
DragPosition nodeViewDragOver(TaskNodeRowWidget *row, const QString &uuid, QPoint at, bool drop, bool *accepted) {
    // The events keep a bare pointer to this object. It may live on the stack because sendEvent
    // returns after the handlers have run.
    QMimeData mime;
    mime.setData(TaskNodeRowWidget::mimeType, uuid.toUtf8());
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The enter must come first: Qt passes the later move, leave and drop events to a widget that
    // accepted the enter. After a refusal the row therefore shows no drop position.
    QApplication::sendEvent(row, &enter);
    *accepted = enter.isAccepted();
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &move);
    // Read before the drag ends, because a leave resets the row's position to none.
    const DragPosition shown = row->dragPosition();
    if (drop) {
        QDropEvent dropEvent(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &dropEvent);
    } else {
        // Without a drop the drag still has to be ended, or the row would carry its marker into
        // the next case.
        QDragLeaveEvent leave;
        QApplication::sendEvent(row, &leave);
    }
    return shown;
}

} // namespace

// Eight levels in the 400-px pane: the indents give way so that the deepest name keeps
// room, while each level still starts to the right of its parent.
TEST_F(TaskTreeTest, DeepRowsInANarrowPaneIndentLessAndKeepRoomForTheName) {
    const ZorvTask task = addTask(QStringLiteral("深层任务"));
    // Nine nodes, depth 0 to 8, each the child of the one before; the index in the vector is the
    // depth.
    std::vector<ZorvTaskNode> chain;
    std::optional<QString> parent;
    for (int depth = 0; depth <= 8; ++depth) {
        chain.push_back(addItem(task, QStringLiteral("第%1层的任务项名称").arg(depth), parent, 0));
        parent = chain.back().uuid;
    }
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    // Rows exist just for visible nodes, so the ancestors of the deepest node are opened before
    // the list of shown nodes is worked out again. Without both calls rowOf would find no row for
    // the deeper levels.
    c->setNodeParentExpanded(c->findNode(chain.back().uuid));
    c->updateExpandedNodes();
    tw.settle();
    // Starts below zero so that the root row passes even with its box at x = 0.
    int previousX = -1;
    for (int depth = 0; depth <= 8; ++depth) {
        SCOPED_TRACE(depth);
        TaskNodeRowWidget *row = tw.page->rowList()->rowOf(chain[std::size_t(depth)].uuid);
        ASSERT_TRUE(row);
        EXPECT_GT(row->checkBox()->x(), previousX);
        previousX = row->checkBox()->x();
        EXPECT_GE(row->nameRect().width(), 96);
        // At the full 32 px, eight levels would take 256 of the 400 px; at the minimum of 12 they
        // take 96. The bound keeps levels distinguishable, while the one above keeps the name
        // readable.
        EXPECT_GE(row->indentStep(), 12);
    }
    // One step for the whole list, smaller than a level's 32.
    EXPECT_LT(tw.page->rowList()->rowOf(chain[8].uuid)->indentStep(), 32);
    EXPECT_EQ(tw.page->rowList()->rowOf(chain[1].uuid)->indentStep(), tw.page->rowList()->rowOf(chain[8].uuid)->indentStep());
}

// Four items cover the combinations that matter: done, open below a done parent, done below a done
// ancestor, and open on its own. The same tree also checks the placeholder for an empty name and a
// chevron on just those rows that have children.
TEST_F(TaskTreeTest, RowsIndentPerDepthAndShowBoxesAndNames) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode done = addItem(task, QStringLiteral("已完成的父项"), std::nullopt, 0, true);
    const ZorvTaskNode child = addItem(task, QStringLiteral("子项 🙂"), done.uuid, 0);
    const ZorvTaskNode grand = addItem(task, QString(), child.uuid, 0, true);
    const ZorvTaskNode open = addItem(task, QStringLiteral("打开的"), std::nullopt, 1);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    // The grandchild is the deepest node, so opening its ancestors brings up all four rows.
    c->setNodeParentExpanded(c->findNode(grand.uuid));
    c->updateExpandedNodes();
    tw.settle();
    const DesktopTheme &t = currentDesktopTheme();
    struct Case {
        QString uuid;
        int depth;
        bool chevron;
        // An item's own state decides first: done gives primary. An open item gives faint below a
        // done parent and none otherwise.
        TaskNodeCheckBox::Fill fill;
        // False for both items below the done root, including the grandchild that is done itself:
        // a box under a done ancestor can't be changed on its own.
        bool enabled;
        QString name;
        QColor colour;
    };
    const std::vector<Case> cases = {
        {done.uuid, 0, true, TaskNodeCheckBox::Fill::primary, true, QStringLiteral("已完成的父项"),
         DesktopLayoutTokens::neutralMutedColor(t)},
        {child.uuid, 1, true, TaskNodeCheckBox::Fill::faint, false, QStringLiteral("子项 🙂"),
         DesktopLayoutTokens::neutralFaintColor(t)},
        {grand.uuid, 2, false, TaskNodeCheckBox::Fill::primary, false, QStringLiteral("未命名任务项"),
         DesktopLayoutTokens::neutralMutedColor(t)},
        {open.uuid, 0, false, TaskNodeCheckBox::Fill::none, true, QStringLiteral("打开的"),
         DesktopLayoutTokens::neutralTextColor(t)},
    };
    // Offsets are measured from a root row, so the page's own margins don't enter into the
    // numbers. The grandchild at depth 2 must sit 2 * 32 = 64 px further right.
    const int baseX = tw.page->rowList()->rowOf(done.uuid)->checkBox()->x();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        TaskNodeRowWidget *row = tw.page->rowList()->rowOf(k.uuid);
        ASSERT_TRUE(row);
        // One 24-px spacer and an 8-px gap per level.
        EXPECT_EQ(row->checkBox()->x() - baseX, 32 * k.depth);
        EXPECT_EQ(row->checkBox()->objectName(), QStringLiteral("checkbox-") + k.uuid);
        EXPECT_EQ(row->chevron()->isVisible(), k.chevron);
        EXPECT_EQ(row->checkBox()->fill(), k.fill);
        EXPECT_EQ(row->checkBox()->isEnabled(), k.enabled);
        EXPECT_EQ(row->nameText(), k.name);
        EXPECT_EQ(row->nameColor(), k.colour);
        EXPECT_EQ(row->height(), 36);
    }
    // A tap selects; the chevron collapses.
    TaskNodeRowWidget *openRow = tw.page->rowList()->rowOf(open.uuid);
    // The click goes to the middle of the name, given in window coordinates, so that it lands on
    // the row itself and not on its box, chevron or buttons.
    tw.w.clickAt(openRow->mapTo(&tw.w.window, openRow->nameRect().center()));
    EXPECT_TRUE(c->isSelected(c->findNode(open.uuid)));
    tw.w.click(tw.page->rowList()->rowOf(done.uuid)->chevron());
    tw.settle();
    // Collapsing the done root hides its child and grandchild together, so four rows become two.
    EXPECT_EQ(visibleNames(*c), (QStringList{"已完成的父项", "打开的"}));
    EXPECT_EQ(tw.page->rowList()->rows().size(), 2);
}

TEST_F(TaskTreeTest, TheTerminalButtonFollowsTheLinkStatesWithoutAReload) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0);
    const ZorvTaskNode b = addItem(task, QStringLiteral("乙"), std::nullopt, 1);
    // This set and the listener list stand in for the real terminal links. The test plays the
    // link's part: it changes the set first and then calls the listener, since a notified page
    // asks isConnected for the new state.
    QSet<QString> connected;
    std::vector<std::function<void()>> listeners;
    TaskNodeTerminals::instance().isConnected = [&](const QString &, const QString &id) { return connected.contains(id); };
    // The returned pointer is the subscription handle. Here it is a dummy non-null value, and
    // releasing it does not remove the listener from the vector.
    TaskNodeTerminals::instance().listen = [&](const QString &, std::function<void()> onChange) -> std::shared_ptr<void> {
        listeners.push_back(onChange);
        return std::make_shared<int>(0);
    };
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    tw.settle();
    // Two rows but one subscription: listening is done for the task as a whole, not per row.
    ASSERT_EQ(listeners.size(), 1u);
    TaskNodeRowWidget *rowB = tw.page->rowList()->rowOf(b.uuid);
    EXPECT_FALSE(rowB->terminalButton()->isVisible());
    // Remembered to prove below that the notification alone makes the page build again; the test
    // calls no refresh in between.
    const int loads = tw.page->buildCount();
    connected.insert(b.uuid);
    listeners[0]();
    tw.settle();
    // The row pointer taken before the notification is still used here, so the test also relies on
    // the row widget being kept across the rebuild.
    EXPECT_TRUE(rowB->terminalButton()->isVisible());
    EXPECT_FALSE(tw.page->rowList()->rowOf(a.uuid)->terminalButton()->isVisible());
    EXPECT_GT(tw.page->buildCount(), loads);
    // The button selects the row and shows the terminal tab.
    tw.w.click(rowB->terminalButton());
    EXPECT_TRUE(c->isSelected(c->findNode(b.uuid)));
    // Comparing the whole list shows that exactly one tab was requested, not just that the
    // terminal tab was among them.
    EXPECT_EQ(tw.detail->tabs, QList<int>{TaskDetailHost::terminalTab});
    connected.clear();
    listeners[0]();
    tw.settle();
    EXPECT_FALSE(rowB->terminalButton()->isVisible());
}

// What counts is the neighbouring visible row, not the order among siblings. An expanded item has
// its own child below it, so it can't move down, and the next sibling has that child above it, so
// it can't move up.
TEST_F(TaskTreeTest, MenuMovesAreEnabledOnlyBesideASiblingRow) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0, true);
    addItem(task, QStringLiteral("甲一"), a.uuid, 0, true);
    const ZorvTaskNode b = addItem(task, QStringLiteral("乙"), std::nullopt, 1, true);
    const ZorvTaskNode d = addItem(task, QStringLiteral("丙"), std::nullopt, 2, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    c->toggleExpand(c->findNode(a.uuid));
    tw.settle();
    // Rows: 甲 (expanded), 甲一, 乙, 丙.
    auto flags = [&](const QString &uuid) {
        // Collects the enabled entries in menu order, so the comparisons check both the flags and
        // the order.
        QStringList out;
        for (const auto &[value, enabled] : tw.page->rowList()->rowOf(uuid)->menuEntries())
            if (enabled)
                out << value;
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(flags(a.uuid), QStringLiteral("add,rename,delete"));
    EXPECT_EQ(flags(b.uuid), QStringLiteral("add,rename,moveDown,delete"));
    EXPECT_EQ(flags(d.uuid), QStringLiteral("add,rename,moveUp,delete"));
    // Collapsing 甲 removes 甲一 from between the two roots, so 甲 gains moveDown and 乙 gains moveUp
    // although no item has moved.
    c->toggleExpand(c->findNode(a.uuid));
    tw.settle();
    EXPECT_EQ(flags(a.uuid), QStringLiteral("add,rename,moveDown,delete"));
    EXPECT_EQ(flags(b.uuid), QStringLiteral("add,rename,moveUp,moveDown,delete"));
    // The menu's entries carry those flags.
    DocMenuButton *menu = tw.page->rowList()->rowOf(a.uuid)->menuButton();
    tw.w.click(menu);
    // The popup needs time to appear; the label lookup must succeed before its result is used
    // without a null check below.
    ASSERT_TRUE(test::waitUntil([&] { return menu->isOpen() && nodeViewButton(QStringLiteral("移动到上方")); }));
    EXPECT_FALSE(nodeViewButton(QStringLiteral("移动到上方"))->isEnabled());
    EXPECT_TRUE(nodeViewButton(QStringLiteral("移动到下方"))->isEnabled());
    tw.w.click(nodeViewButton(QStringLiteral("移动到下方")));
    // value(0) gives an empty string for an empty list, so polling during a reload can't run out
    // of range.
    ASSERT_TRUE(test::waitUntil([&] { return visibleNames(*c).value(0) == QStringLiteral("乙"); }));
}

TEST_F(TaskTreeTest, TheInputLineAddsWithEnterAndTabAndKeepsTheFocus) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    tw.settle();
    QLineEdit *edit = tw.page->inputField()->edit();
    EXPECT_EQ(tw.page->inputField()->decoration().hintText, QStringLiteral("输入任务项名称"));
    tw.w.click(edit);
    ASSERT_TRUE(edit->hasFocus());
    // Tab with a blank line: nothing is made and the focus stays.
    kit_test::typeText(edit, QStringLiteral("   "));
    // Tab is taken by the line as "add a child" even when there is nothing to add; otherwise the
    // focus would leave it here.
    QTest::keyClick(edit, Qt::Key_Tab);
    tw.settle();
    EXPECT_TRUE(edit->hasFocus());
    // The one stored item is 甲 from the setup.
    EXPECT_EQ(storedItems(task).size(), 1);

    c->setSelectedNode(c->findNode(a.uuid));
    tw.settle();
    // The hint depends on the selection: with an item selected it names what Enter and Tab do
    // relative to that item.
    EXPECT_EQ(tw.page->inputField()->decoration().hintText, QStringLiteral("回车：下方添加 | Tab：添加子项"));
    // Clears blanks from the first step so that they don't become part of the next name.
    edit->clear();
    kit_test::typeText(edit, QStringLiteral("子项"));
    QTest::keyClick(edit, Qt::Key_Tab);
    // Storing is asynchronous, so both effects are awaited: the new record and the emptied line.
    ASSERT_TRUE(test::waitUntil([&] { return storedItems(task).size() == 2 && edit->text().isEmpty(); }));
    tw.settle();
    EXPECT_TRUE(edit->hasFocus());
    // visibleNames puts two spaces before a name per level, so "  子项" is a child of 甲.
    EXPECT_EQ(visibleNames(*c), (QStringList{"甲", "  子项"}));
    // Shift+Tab is left to the focus chain.
    kit_test::typeText(edit, QStringLiteral("不加"));
    // Qt reports Shift+Tab as Key_Backtab, a key of its own. The text in the line would be enough
    // for an add, so an unchanged count shows that the key is not treated as Tab.
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    tw.settle();
    EXPECT_EQ(storedItems(task).size(), 2);
    // Enter adds below the selected item (the new child).
    edit->setFocus();
    edit->clear();
    kit_test::typeText(edit, QStringLiteral("下方"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return storedItems(task).size() == 3 && edit->text().isEmpty(); }));
    tw.settle();
    // The child added by Tab became the selected item, so Enter puts 下方 next to it at depth 1 and
    // not below 甲 at the root.
    EXPECT_EQ(visibleNames(*c), (QStringList{"甲", "  子项", "  下方"}));
    EXPECT_TRUE(edit->hasFocus());
}

// Keys typed right after Enter or Tab, while the item is still being made, stay in the line
// for the next item (the line was emptied when the add was done, taking them with it), and a
// second Enter meanwhile makes a second item, not one named after both lines.
TEST_F(TaskTreeTest, KeysTypedWhileAnItemIsAddedStayInTheInputLine) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    c->setSelectedNode(c->findNode(a.uuid));
    tw.settle();
    QLineEdit *edit = tw.page->inputField()->edit();
    tw.w.click(edit);
    ASSERT_TRUE(edit->hasFocus());
    kit_test::typeText(edit, QStringLiteral("乙"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Typed with no settling after Enter, so these keys can arrive before the add has finished.
    kit_test::typeText(edit, QStringLiteral("丙x"));
    ASSERT_TRUE(test::waitUntil([&] {
        tw.settle();
        // The selection is awaited too, because the Tab below adds its child under the selected
        // item. If 乙 were not selected yet, 丁 would end up elsewhere.
        return visibleNames(*c).contains(QStringLiteral("乙")) && c->selectedNode && c->selectedNode->item().name == QStringLiteral("乙");
    })) << visibleNames(*c).join(u',').toStdString();
    tw.settle();
    EXPECT_EQ(edit->text(), QStringLiteral("丙x"));
    EXPECT_TRUE(edit->hasFocus());
    // Tab, then the next name at once.
    edit->clear();
    kit_test::typeText(edit, QStringLiteral("丁"));
    QTest::keyClick(edit, Qt::Key_Tab);
    kit_test::typeText(edit, QStringLiteral("戊"));
    ASSERT_TRUE(test::waitUntil([&] {
        tw.settle();
        // The two leading spaces show that 丁 was made as a child of 乙.
        return visibleNames(*c).contains(QStringLiteral("  丁"));
    })) << visibleNames(*c).join(u',').toStdString();
    tw.settle();
    EXPECT_EQ(edit->text(), QStringLiteral("戊"));
    // Two lines with Enter before the first is stored: two items.
    edit->clear();
    kit_test::typeText(edit, QStringLiteral("己"));
    QTest::keyClick(edit, Qt::Key_Return);
    kit_test::typeText(edit, QStringLiteral("庚"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] {
        tw.settle();
        // Five are expected: 甲, 乙 and 丁 from before plus 己 and 庚. If the second Enter had joined
        // both lines into one name, the count would stop at four.
        return storedItems(task).size() == 5;
    })) << storedItems(task).size();
    QStringList names;
    for (const ZorvTaskNode &n : storedItems(task))
        names << n.name.value_or(QString());
    // Both lists are sorted because this step is about which names exist, not about their order in
    // the store.
    names.sort();
    QStringList expected{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丁"), QStringLiteral("己"), QStringLiteral("庚")};
    expected.sort();
    EXPECT_EQ(names, expected);
    tw.settle();
    EXPECT_TRUE(edit->text().isEmpty());
}

// An add that the store refuses puts its name back in the emptied input line: nothing typed
// is lost with it.
TEST_F(TaskTreeTest, AnAddTheStoreRefusesGivesTheInputLineItsNameBack) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    c->setSelectedNode(c->findNode(a.uuid));
    tw.settle();
    auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(space))));
    // BEFORE INSERT with RAISE(ABORT) makes SQLite fail the statement and undo it. The trigger has
    // to be created after 甲 is stored, or the setup itself would be refused.
    test::run(db->execute(QStringLiteral("CREATE TRIGGER refuse_task_node BEFORE INSERT ON zorv_task_node "
                                         "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END")));
    QLineEdit *edit = tw.page->inputField()->edit();
    tw.w.click(edit);
    kit_test::typeText(edit, QStringLiteral("乙项"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Checked straight after the key, with no event processing in between, so the line must be
    // emptied as part of handling Enter and not once the store has answered.
    EXPECT_TRUE(edit->text().isEmpty()) << "emptied as the add starts";
    ASSERT_TRUE(test::waitUntil([&] {
        tw.settle();
        return edit->text() == QStringLiteral("乙项");
    })) << edit->text().toStdString();
    EXPECT_EQ(storedItems(task).size(), 1);
    // The controller holds the line's text as well; both must get the name back, or they would
    // disagree about what is typed.
    EXPECT_EQ(c->addChildInputText, QStringLiteral("乙项"));
}

TEST_F(TaskTreeTest, DropZonesAreTheRightBandAndTheHalves) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("甲"), std::nullopt, 0, true);
    const ZorvTaskNode a1 = addItem(task, QStringLiteral("甲一"), a.uuid, 0, true);
    const ZorvTaskNode b = addItem(task, QStringLiteral("乙"), std::nullopt, 1, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    c->toggleExpand(c->findNode(a.uuid));
    tw.settle();
    TaskNodeRowWidget *rowB = tw.page->rowList()->rowOf(b.uuid);
    // The band is counted from the right edge, so the case points are built from the row's real
    // width.
    const int w = rowB->width();
    struct Case {
        const char *name;
        QPoint at;
        DragPosition position;
    };
    // Points sit on both sides of each border. The band starts at x = w - 96, so w - 97 is outside
    // it. A row is 36 px high, so y = 17 is the last line of the upper half and 18 the first of
    // the lower. In the band the height doesn't matter.
    const std::vector<Case> cases = {
        {"the rightmost 96 px", QPoint(w - 96, 4), DragPosition::center},
        {"just left of the band, upper half", QPoint(w - 97, 4), DragPosition::top},
        {"upper half", QPoint(20, 17), DragPosition::top},
        {"the exact middle counts as lower", QPoint(20, 18), DragPosition::bottom},
        {"lower half", QPoint(20, 35), DragPosition::bottom},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bool accepted = false;
        EXPECT_EQ(nodeViewDragOver(rowB, a1.uuid, k.at, false, &accepted), k.position);
        EXPECT_TRUE(accepted);
        // The helper sent a leave, and that must clear the marker before the next case starts.
        EXPECT_EQ(rowB->dragPosition(), DragPosition::none);
    }
    // Over its own descendant a dragged item is refused and shows nothing.
    bool accepted = true;
    // Moving 甲 under its own child would make a loop in the tree, so the enter is already refused.
    // A drop is requested as well, to show that refusal covers the full gesture.
    EXPECT_EQ(nodeViewDragOver(tw.page->rowList()->rowOf(a1.uuid), a.uuid, QPoint(20, 4), true, &accepted),
              DragPosition::none);
    EXPECT_FALSE(accepted);
    // A real drop in the band makes 甲一 the last child of 乙.
    nodeViewDragOver(rowB, a1.uuid, QPoint(w - 10, 18), true, &accepted);
    ASSERT_TRUE(test::waitUntil([&] { return storedItem(task, a1.uuid).puuid == b.uuid; }));
    // The store and the controller's tree change at different moments, so the tree gets its own
    // wait. The null checks cover polls in which the node or its parent is not there.
    ASSERT_TRUE(test::waitUntil([&] { return c->findNode(a1.uuid) && c->findNode(a1.uuid)->parent &&
                                             c->findNode(a1.uuid)->parent->uuid() == b.uuid; }));
    // The drag image: 160 wide.
    EXPECT_EQ(TaskNodeRowWidget::buildFeedback(*c->findNode(a.uuid)).deviceIndependentSize().width(), 160);
}

TEST_F(TaskTreeTest, NameDialogsAcceptEmptyNames) {
    const ZorvTask task = addTask(QStringLiteral("任务"));
    const ZorvTaskNode a = addItem(task, QStringLiteral("原名"), std::nullopt, 0, true);
    auto *c = new TaskNodeListController;
    TreeWindow tw(c, true);
    c->task = task;
    test::run(c->refresh());
    tw.settle();
    TaskNodeRowWidget *row = tw.page->rowList()->rowOf(a.uuid);
    row->runMenuAction(QStringLiteral("rename"));
    // The dialog opens asynchronously; waiting for the focus makes sure that the field is ready
    // for input.
    ASSERT_TRUE(test::waitUntil([] { return nodeViewNameField() && nodeViewNameField()->edit()->hasFocus(); }));
    EXPECT_EQ(nodeViewNameField()->text(), QStringLiteral("原名"));
    nodeViewNameField()->setText(QString());
    tw.w.click(nodeViewButton(QStringLiteral("确定")));
    // The fallback "x" makes a missing name fail the check: the stored name must be present and
    // empty.
    ASSERT_TRUE(test::waitUntil([&] { return storedItem(task, a.uuid).name.value_or(QStringLiteral("x")).isEmpty(); }));
    ASSERT_TRUE(test::waitUntil([] { return !nodeViewNameField(); }));
    tw.settle();
    // The row is looked up anew in each poll because a rebuild may replace it. An empty stored
    // name is shown as the placeholder text.
    ASSERT_TRUE(test::waitUntil([&] {
        TaskNodeRowWidget *r = tw.page->rowList()->rowOf(a.uuid);
        return r && r->nameText() == QStringLiteral("未命名任务项");
    }));

    // "添加子项" with untrimmed text, confirmed with Enter.
    tw.page->rowList()->rowOf(a.uuid)->runMenuAction(QStringLiteral("add"));
    ASSERT_TRUE(test::waitUntil([] { return nodeViewNameField() && nodeViewNameField()->edit()->hasFocus(); }));
    kit_test::typeText(nodeViewNameField()->edit(), QStringLiteral(" 子 "));
    QTest::keyClick(nodeViewNameField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return storedItems(task).size() == 2; }));
    // Without this flag the loop would pass silently if no item had 甲's uuid as its parent.
    bool found = false;
    for (const ZorvTaskNode &n : storedItems(task))
        if (n.puuid == a.uuid) {
            found = true;
            // The dialog stores the name as typed, with the blanks on both sides kept.
            EXPECT_EQ(n.name, QStringLiteral(" 子 "));
        }
    EXPECT_TRUE(found);

    // The header's "plus": a new root with an empty name.
    ASSERT_TRUE(test::waitUntil([] { return !nodeViewNameField(); }));
    // Pressed once the previous dialog is gone; otherwise the lookups below could find that
    // dialog's field and button.
    tw.w.click(tw.page->addButton());
    ASSERT_TRUE(test::waitUntil([] { return nodeViewNameField() != nullptr; }));
    tw.w.click(nodeViewButton(QStringLiteral("确定")));
    ASSERT_TRUE(test::waitUntil([&] { return storedItems(task).size() == 3; }));
}

TEST_F(TaskTreeTest, TheShellSlotMakesThePopupPageWithItsActions) {
    const ZorvTask task = addTask(QStringLiteral("弹窗任务"));
    addItem(task, QStringLiteral("甲"), std::nullopt, 0);
    // Fills the makeTaskNodeListPage slot that is called below.
    installTaskNodeListPage();
    int closed = 0, opened = 0, stopped = 0;
    DesktopShellSlots::TaskNodeListActions actions;
    actions.close = [&] { ++closed; };
    actions.openTaskDetail = [&] { ++opened; };
    // A QCoro task starts running when it is called, so the counter goes up on the click even if
    // nobody awaits the result.
    actions.stopTimer = [&]() -> QCoro::Task<> {
        ++stopped;
        co_return;
    };
    // Declared after the counters and therefore destroyed before them, so the page inside it never
    // outlives the variables its actions refer to.
    kit_test::KitWindow w(QSize(400, 500));
    QWidget *made = DesktopShellSlots::instance().makeTaskNodeListPage(&w.window, task, actions);
    // The slot belongs to a shared instance, so it is emptied again to keep this page out of later
    // tests. The page already made is not affected.
    DesktopShellSlots::instance().makeTaskNodeListPage = {};
    auto *page = qobject_cast<TaskNodeListPage *>(made);
    ASSERT_TRUE(page);
    page->resize(400, 500);
    page->show();
    // The test never calls refresh here: the page has to load its items by itself.
    ASSERT_TRUE(test::waitUntil([&] { return page->rowList()->rows().size() == 1; }));
    // The popup form has no refresh button, so the accessor gives null.
    EXPECT_FALSE(page->refreshButton());
    EXPECT_EQ(page->stopTimerButton()->toolTip(), QStringLiteral("停止计时"));
    EXPECT_EQ(page->openDetailButton()->toolTip(), QStringLiteral("打开任务详情"));
    w.click(page->stopTimerButton());
    w.click(page->openDetailButton());
    w.click(page->closeButton());
    // One click per button and one count per action: this catches a button wired to the wrong
    // action as well as one that fires twice.
    EXPECT_EQ(std::tuple(closed, opened, stopped), std::tuple(1, 1, 1));
    EXPECT_EQ(page->taskToggle()->toolTip(), QStringLiteral("标记为已完成"));
    // Done items over all items: 甲 is the only one and is open, hence 0/1.
    EXPECT_EQ(page->titleText()->text(), QStringLiteral("任务项 (0/1)"));
}
