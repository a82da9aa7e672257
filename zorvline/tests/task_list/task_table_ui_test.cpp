// The table of the task list driven through its widgets: the row's edit button and its
// dialog, the item tree popup of the progress cell, and the difficulty slider.
#include "task_list_fixture.h"

#include "core/navigation/global_route_history_service.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/desktop/detail/task_node_list_page.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/task/desktop/card/task_card.h"
#include "features/task/desktop/card/task_card_controller.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "kit/desktop/desktop_text_field.h"

#include <QLineEdit>
#include <QPointer>
#include <QSlider>

namespace zorv::test::tasklist {

// Stores tasks first, opens the page, then acts on the table with pointer and keys and checks both
// the shown cells and the task store. A reload builds the cells again, so the helpers look a cell
// up by row and key when it is needed rather than keep a pointer to it. Menus, dialogs and popups
// are searched for among the window's popups by type, with a wait. Tests that expect a reload read
// loadCount before the action and wait for it to rise and for loading to end.
class TaskTableUiTest : public TaskPageTest {
protected:
    // The route service is a singleton and outlives the test, while a callback set by a test may
    // hold a reference to one of its locals. It is emptied before the page is torn down.
    void TearDown() override {
        GlobalRouteHistoryService::instance().setNavigate({});
        TaskPageTest::TearDown();
    }
    // Hovers a row until its name cell shows the row's buttons.
    QWidget *hoveredNameCell(int row) {
        QWidget *cell = nullptr;
        waitUntil([&] {
            // Looked up again on each pass, because a rebuild of the row between two passes would
            // leave an earlier pointer dangling.
            cell = cellOf(row, QStringLiteral("name"));
            if (!cell)
                return false;
            // The presence of the edit button is the sign that the hover took effect. The pointer
            // is moved again on each pass that does not find it.
            if (cell->findChild<DesktopButton *>(QStringLiteral("TaskTableEditButton")))
                return true;
            window->moveTo(cell);
            return false;
        }, 5s);
        // After a timeout this is the last cell looked up, so it can be null, or a cell whose
        // buttons did not appear.
        return cell;
    }
    // Polls the window's popups for a widget of type W for up to ten seconds, then lets the window
    // settle before the caller clicks in it. Answers null on timeout, so callers assert the result
    // before using it.
    template <class W>
    W *shown() {
        W *found = nullptr;
        waitUntil([&] {
            found = kit_test::shownInPopups<W>(window->window);
            return found != nullptr;
        }, 10s);
        window->settle();
        return found;
    }
    // Opens a menu with its button and answers its card once shown.
    DesktopPopupMenuCard *openMenuWith(QWidget *button) {
        // A button that findChild did not find arrives here as null; passing null on lets the
        // caller's assertion on the menu report it.
        if (!button)
            return nullptr;
        window->click(button);
        return shown<DesktopPopupMenuCard>();
    }
    static QStringList menuLabels(const DesktopPopupMenuCard *menu) {
        QStringList out;
        for (const DesktopPopupMenuEntry &e : menu->entries())
            out << e.label;
        return out;
    }
    // Clicks the entry of the shown menu with that label; the menu closes.
    bool choose(DesktopPopupMenuCard *menu, const QString &label) {
        const QStringList labels = menuLabels(menu);
        // Entries and row widgets are taken to be in the same order, so the label's index picks
        // the row: in the four-entry row menu "复制任务" is index 2 and rows()[2] is clicked. An
        // unknown label gives -1 and answers false without a click.
        const int i = int(labels.indexOf(label));
        if (i < 0 || i >= menu->rows().size())
            return false;
        window->click(menu->rows()[i]);
        return waitUntil([&] { return !kit_test::shownInPopups<DesktopPopupMenuCard>(window->window); });
    }
    // Counts what the store holds, not what the table shows, so a change that reached just one of
    // the two is noticed.
    int storedTaskCount() { return int(run(tasks().queryTaskList(QString(), {}, QString())).size()); }
    // Clicks a cell of the row as it is shown now (a reload builds the cells again); answers
    // the popup of that type the click opened.
    template <class W>
    W *clickCellFor(int row, const QString &key) {
        waitUntil([&] { return !controller()->pageController->isLoading() && cellOf(row, key); }, 10s);
        window->settle();
        // Fetched after settling instead of being carried over from the wait above, so the click
        // goes to the cell that stands there now.
        QWidget *cell = cellOf(row, key);
        if (!cell)
            return nullptr;
        window->click(cell);
        return shown<W>();
    }
};

TEST_F(TaskTableUiTest, TheRowsEditButtonRenamesTheTaskAndTheRowReloads) {
    storeFull(QStringLiteral("旧的名字"));
    openPage();
    TaskController *c = controller();
    // The index is -1 when no row has the name, which the assertion below stops before it is used
    // as a row number.
    const int row = rowIndexByName(c, QStringLiteral("旧的名字"));
    ASSERT_GE(row, 0);
    QWidget *cell = hoveredNameCell(row);
    ASSERT_TRUE(cell);
    window->click(cell->findChild<DesktopButton *>(QStringLiteral("TaskTableEditButton")));
    ZorvTaskEditView *dialog = shown<ZorvTaskEditView>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("旧的名字"));
    // Typing replaces the selection; without it the new text would be added to the old name and
    // the row looked for below would not appear.
    dialog->nameField()->edit()->selectAll();
    kit_test::typeText(dialog->nameField()->edit(), QStringLiteral("新的名字"));
    window->click(dialog->submitButton());
    ASSERT_TRUE(waitUntil([&] { return rowIndexByName(c, QStringLiteral("新的名字")) >= 0; }));
    // Together with the new name above, this shows that the row was renamed and not joined by a
    // second one.
    EXPECT_EQ(rowIndexByName(c, QStringLiteral("旧的名字")), -1);
    EXPECT_FALSE(kit_test::shownInPopups<ZorvTaskEditView>(window->window));
}

TEST_F(TaskTableUiTest, TheProgressCellOpensTheItemTreeWhichClosesOrOpensTheDetail) {
    const ZorvTask t = storeFull(QStringLiteral("有任务项"));
    storeNode(t, QStringLiteral("甲"));
    storeNode(t, QStringLiteral("乙"));
    openPage();
    TaskController *c = controller();
    const int row = rowIndexByName(c, QStringLiteral("有任务项"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(cellText(row, QStringLiteral("progress")), QStringLiteral("(0/2)"));
    TaskNodeListPage *tree = clickCellFor<TaskNodeListPage>(row, QStringLiteral("progress"));
    ASSERT_TRUE(tree);
    // The popup can be shown before its items are read, so the list is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return tree->listController()->taskNodeList.size() == 2; }));
    ASSERT_TRUE(tree->closeButton() && tree->openDetailButton());
    // Holds both when the popup has no refresh button and when it has one that is hidden.
    EXPECT_FALSE(tree->refreshButton() && tree->refreshButton()->isVisible());
    // Read before the click, so that a reload started by closing counts as a rise even if it ends
    // quickly.
    const int loads = c->pageController->loadCount();
    window->click(tree->closeButton());
    ASSERT_TRUE(waitUntil([&] { return !kit_test::shownInPopups<TaskNodeListPage>(window->window); }));
    // Closing reloads the table, which builds its cells again: the next click waits for that
    // load to end rather than landing on a cell about to go.
    ASSERT_TRUE(waitUntil([&] { return c->pageController->loadCount() > loads && !c->pageController->isLoading(); }));

    QStringList went;
    GlobalRouteHistoryService::instance().setNavigate(
        [&went](QWidget *, const QString &location, const std::optional<QVariantMap> &) { went << location; });
    tree = clickCellFor<TaskNodeListPage>(row, QStringLiteral("progress"));
    ASSERT_TRUE(tree);
    window->click(tree->openDetailButton());
    ASSERT_TRUE(waitUntil([&] { return !went.isEmpty(); }));
    EXPECT_EQ(went.last(), QStringLiteral("/task/detail/") + t.uuid);
    EXPECT_TRUE(waitUntil([&] { return !kit_test::shownInPopups<TaskNodeListPage>(window->window); }));
}

TEST_F(TaskTableUiTest, TheRowMenuCopiesAndDeletesWithoutAsking) {
    storeFull(QStringLiteral("原来的任务"), QStringLiteral("工作"), true);
    openPage();
    TaskController *c = controller();
    ASSERT_EQ(storedTaskCount(), 1);
    QWidget *cell = hoveredNameCell(rowIndexByName(c, QStringLiteral("原来的任务")));
    ASSERT_TRUE(cell);
    DesktopPopupMenuCard *menu = openMenuWith(cell->findChild<DesktopButton *>(QStringLiteral("TaskRowActionMenu")));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuLabels(menu), (QStringList{QStringLiteral("编辑任务"), QStringLiteral("开始计时"), QStringLiteral("复制任务"),
                                             QStringLiteral("删除任务")}));
    const int loads = c->pageController->loadCount();
    ASSERT_TRUE(choose(menu, QStringLiteral("复制任务")));
    // The copy is stored open under a new id and the page reloads with both.
    ASSERT_TRUE(waitUntil([&] { return c->pageController->loadCount() > loads && c->pageController->rows().size() == 2; }));
    const QList<ZorvTask> all = run(tasks().queryTaskList(QString(), {}, QString()));
    ASSERT_EQ(all.size(), 2);
    EXPECT_NE(all[0].uuid, all[1].uuid);
    // Original and copy must agree in name and importance, so the loop does not need to know which
    // is which or in what order the query lists them.
    for (const ZorvTask &t : all) {
        EXPECT_EQ(t.name, QStringLiteral("原来的任务"));
        EXPECT_EQ(t.importance, true);
    }

    ASSERT_TRUE(waitUntil([&] { return !c->pageController->isLoading(); }));
    window->settle();
    cell = hoveredNameCell(0);
    ASSERT_TRUE(cell);
    // Remembered before the deletion, since row 0 is another task afterwards. Either the original
    // or the copy may stand there; the checks below hold for both.
    const QString first = rowText(c->pageController->rows()[0], "uuid");
    menu = openMenuWith(cell->findChild<DesktopButton *>(QStringLiteral("TaskRowActionMenu")));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(choose(menu, QStringLiteral("删除任务")));
    // Deleted at once, no question asked.
    ASSERT_TRUE(waitUntil([&] { return !c->pageController->isLoading() && c->pageController->rows().size() == 1; }));
    EXPECT_FALSE(kit_test::shownInPopups<DesktopConfirmDialog>(window->window));
    EXPECT_FALSE(stored(first));
    EXPECT_EQ(storedTaskCount(), 1);
}

TEST_F(TaskTableUiTest, TheCardMenuCompletesReopensAndDeletes) {
    const ZorvTask t = storeFull(QStringLiteral("卡片任务"));
    openPage();
    TaskController *c = controller();
    c->viewType = TaskViewType::card;
    c->updateView();
    window->settle();
    // Searches by title at each call because a reload may replace the cards. A null answer also
    // serves as the proof of deletion in the last step.
    auto cardOf = [&]() -> TaskCard * {
        for (TaskCard *k : page->cards())
            if (k->cardController()->title() == u"卡片任务")
                return k;
        return nullptr;
    };
    struct Step {
        QString toggle; // the middle entry as offered
        QString chosen;
        std::optional<bool> completedAfter; // none: deleted
    };
    // The steps build on each other and cannot be reordered: completing makes the menu offer
    // "标记未完成", reopening brings "标记完成" back, and the third step sees that entry but chooses the
    // deletion.
    for (const Step &step : {Step{QStringLiteral("标记完成"), QStringLiteral("标记完成"), true},
                             Step{QStringLiteral("标记未完成"), QStringLiteral("标记未完成"), false},
                             Step{QStringLiteral("标记完成"), QStringLiteral("删除任务"), std::nullopt}}) {
        ASSERT_TRUE(waitUntil([&] { return !c->pageController->isLoading() && cardOf(); }));
        window->settle();
        TaskCard *card = cardOf();
        window->moveTo(card->titleText());
        // The buttons fade in on hover, so the menu button is clicked once they are fully opaque.
        ASSERT_TRUE(waitUntil([&] { return card->hoverButtonsOpacity() == 1; }));
        DesktopPopupMenuCard *menu = openMenuWith(card->menuButton());
        ASSERT_TRUE(menu) << step.chosen.toStdString();
        EXPECT_EQ(menuLabels(menu), (QStringList{QStringLiteral("编辑任务"), step.toggle, QStringLiteral("删除任务")}));
        const int loads = c->pageController->loadCount();
        ASSERT_TRUE(choose(menu, step.chosen));
        // A store write and a reload: a starved machine may take longer than the usual wait.
        ASSERT_TRUE(waitUntil([&] { return c->pageController->loadCount() > loads && !c->pageController->isLoading(); },
                              std::chrono::seconds(30)));
        if (step.completedAfter) {
            // Stops the test if the task is gone, before the next line dereferences it.
            ASSERT_TRUE(stored(t.uuid));
            EXPECT_EQ(stored(t.uuid)->isCompleted, *step.completedAfter) << step.chosen.toStdString();
        } else {
            EXPECT_FALSE(stored(t.uuid));
            EXPECT_FALSE(cardOf());
        }
    }
}

TEST_F(TaskTableUiTest, TheItemTreeOpensAtTheClickedCellWhenAReloadRebuildsTheRowMeanwhile) {
    const ZorvTask t = storeFull(QStringLiteral("重建中"));
    storeNode(t, QStringLiteral("甲"));
    openPage();
    TaskController *c = controller();
    const int row = rowIndexByName(c, QStringLiteral("重建中"));
    ASSERT_GE(row, 0);
    window->settle();
    QWidget *cell = cellOf(row, QStringLiteral("progress"));
    ASSERT_TRUE(cell);
    // The middle of the cell's lower edge in window coordinates, kept because the cell itself is
    // about to be destroyed. For a cell 120 wide and 40 high at (200, 100) this is (260, 140), and
    // the click point derived from it below is (260, 120).
    const QPoint clickedAt = cell->mapTo(&window->window, QPoint(cell->width() / 2, cell->height()));
    // Turns null by itself when the cell is deleted, which is how the rebuild is proved below.
    QPointer<QWidget> clicked(cell);
    // The click, and while the popup's task is read the row is put back (as a reload or
    // another view's edit does), which builds its cells again.
    const QPoint centre = clickedAt - QPoint(0, cell->height() / 2);
    window->moveTo(centre);
    window->pressAt(centre);
    window->releaseAt(centre);
    const ZorvPageRow shownRow = c->pageController->rows()[row];
    // The row is replaced by its own task, so nothing changes in content and just the widgets are
    // renewed. No wait stands between the click and this call, which keeps the popup's read
    // pending.
    ASSERT_TRUE(c->replaceRow(shownRow, *shownRow));
    // The old cells go before the task's answer comes back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The call above delivers deferred deletions alone and leaves other posted events queued. If
    // the old cell still lived here, the test would not cover the case it is meant for.
    ASSERT_FALSE(clicked) << "the row's cells are built again";
    TaskNodeListPage *tree = shown<TaskNodeListPage>();
    ASSERT_TRUE(tree);
    // Under the clicked cell, centred on it (kept inside the window).
    const QRect popup(tree->mapTo(&window->window, QPoint(0, 0)), tree->size());
    EXPECT_NEAR(popup.top(), clickedAt.y(), 16);
    // Just the left edge is compared: being kept inside the window may shift the popup, so its
    // centre need not match the cell's.
    EXPECT_LE(popup.left(), clickedAt.x());
    window->click(tree->closeButton());
    EXPECT_TRUE(waitUntil([&] { return !kit_test::shownInPopups<TaskNodeListPage>(window->window); }));
}

TEST_F(TaskTableUiTest, TheDifficultySliderStoresEachLevelAndTheTableReloadsWhenItCloses) {
    // The last argument is the difficulty, which the cell text and the slider's starting value
    // must both show.
    const ZorvTask t = storeFull(QStringLiteral("难度"), {}, std::nullopt, std::nullopt, 3);
    openPage();
    TaskController *c = controller();
    const int row = rowIndexByName(c, QStringLiteral("难度"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(cellText(row, QStringLiteral("difficulty")), QStringLiteral("3"));
    QSlider *slider = clickCellFor<QSlider>(row, QStringLiteral("difficulty"));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->objectName(), QStringLiteral("TaskDifficultySlider"));
    EXPECT_EQ(slider->value(), 3);
    const int loads = c->pageController->loadCount();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return stored(t.uuid)->difficulty == 4; }));
    // The cell shows 4 while the load count checked further down is still the old one, so the row
    // is updated in place and not through a reload.
    EXPECT_EQ(cellText(rowIndexByName(c, QStringLiteral("难度")), QStringLiteral("difficulty")), QStringLiteral("4"));
    QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return stored(t.uuid)->difficulty == 5; }));
    // No reload while the slider moves; one when the popup closes.
    EXPECT_EQ(c->pageController->loadCount(), loads);
    DesktopButton *ok = nullptr;
    // The button is recognised by its label among the buttons below the slider's parent widget.
    for (DesktopButton *b : slider->parentWidget()->findChildren<DesktopButton *>())
        if (b->settings().label == QStringLiteral("确定"))
            ok = b;
    ASSERT_TRUE(ok);
    window->click(ok);
    ASSERT_TRUE(waitUntil([&] { return c->pageController->loadCount() > loads && !c->pageController->isLoading(); }));
    EXPECT_EQ(cellText(rowIndexByName(c, QStringLiteral("难度")), QStringLiteral("difficulty")), QStringLiteral("5"));
}

} // namespace zorv::test::tasklist
