// The table of the task list driven through its widgets: the row's edit button and its
// dialog, the item tree popup of the progress cell, and the difficulty slider.
#include "task_list_fixture.h"

#include "navigation/global_route_history_service.h"
#include "view/desktop/task/detail/task_node_list_controller.h"
#include "view/desktop/task/detail/task_node_list_page.h"
#include "view/desktop/task/dialog/task_dialogs.h"
#include "widgets/desktop/desktop_popup_panel.h"
#include "widgets/desktop/desktop_text_field.h"

#include <QLineEdit>
#include <QSlider>

namespace zorv::test::tasklist {

class TaskTableUiTest : public TaskPageTest {
protected:
    void TearDown() override {
        GlobalRouteHistoryService::instance().setNavigate({});
        TaskPageTest::TearDown();
    }
    // Hovers a row until its name cell shows the row's buttons.
    QWidget *hoveredNameCell(int row) {
        QWidget *cell = nullptr;
        waitUntil([&] {
            cell = cellOf(row, QStringLiteral("name"));
            if (!cell)
                return false;
            if (cell->findChild<DesktopButton *>(QStringLiteral("TaskTableEditButton")))
                return true;
            window->moveTo(cell);
            return false;
        }, 5s);
        return cell;
    }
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
    // Clicks a cell of the row as it is shown now (a reload builds the cells again) until the
    // popup of that type is up.
    template <class W>
    W *clickCellFor(int row, const QString &key) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            waitUntil([&] { return !controller()->pageController->isLoading() && cellOf(row, key); }, 10s);
            window->settle();
            if (QWidget *cell = cellOf(row, key))
                window->click(cell);
            if (W *found = shown<W>())
                return found;
        }
        return nullptr;
    }
};

TEST_F(TaskTableUiTest, TheRowsEditButtonRenamesTheTaskAndTheRowReloads) {
    storeFull(QStringLiteral("旧的名字"));
    openPage();
    TaskController *c = controller();
    const int row = rowIndexByName(c, QStringLiteral("旧的名字"));
    ASSERT_GE(row, 0);
    QWidget *cell = hoveredNameCell(row);
    ASSERT_TRUE(cell);
    window->click(cell->findChild<DesktopButton *>(QStringLiteral("TaskTableEditButton")));
    ZorvTaskEditView *dialog = shown<ZorvTaskEditView>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("旧的名字"));
    dialog->nameField()->edit()->selectAll();
    kit_test::typeText(dialog->nameField()->edit(), QStringLiteral("新的名字"));
    window->click(dialog->submitButton());
    ASSERT_TRUE(waitUntil([&] { return rowIndexByName(c, QStringLiteral("新的名字")) >= 0; }));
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
    ASSERT_TRUE(waitUntil([&] { return tree->listController()->taskNodeList.size() == 2; }));
    ASSERT_TRUE(tree->closeButton() && tree->openDetailButton());
    EXPECT_FALSE(tree->refreshButton() && tree->refreshButton()->isVisible());
    window->click(tree->closeButton());
    ASSERT_TRUE(waitUntil([&] { return !kit_test::shownInPopups<TaskNodeListPage>(window->window); }));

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

TEST_F(TaskTableUiTest, TheDifficultySliderStoresEachLevelAndTheTableReloadsWhenItCloses) {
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
    EXPECT_EQ(cellText(rowIndexByName(c, QStringLiteral("难度")), QStringLiteral("difficulty")), QStringLiteral("4"));
    QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return stored(t.uuid)->difficulty == 5; }));
    // No reload while the slider moves; one when the popup closes.
    EXPECT_EQ(c->pageController->loadCount(), loads);
    DesktopButton *ok = nullptr;
    for (DesktopButton *b : slider->parentWidget()->findChildren<DesktopButton *>())
        if (b->settings().label == QStringLiteral("确定"))
            ok = b;
    ASSERT_TRUE(ok);
    window->click(ok);
    ASSERT_TRUE(waitUntil([&] { return c->pageController->loadCount() > loads && !c->pageController->isLoading(); }));
    EXPECT_EQ(cellText(rowIndexByName(c, QStringLiteral("难度")), QStringLiteral("difficulty")), QStringLiteral("5"));
}

} // namespace zorv::test::tasklist
