// A drop menu's further level beside the row that opened it, and below that row in a window
// too narrow for either side, so that the row stays in sight.
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/toggle_item.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace zorv;

// Opens the second level of a menu in a wide and in a narrow window, then compares the rectangles
// of that level and of its opening row. The level must stay inside the window and clear of the
// row, whichever side it takes.
TEST(DropMenuLevels, AFurtherLevelNeverCoversTheRowThatOpenedIt) {
    struct Case {
        const char *name;
        QSize window;
        bool beside;
    };
    // At 320 wide, a first level of 200 starting at x 20 leaves about 100 on its right and 20 on
    // its left, too little for another 200.
    const Case cases[] = {{"a wide window", QSize(800, 600), true}, {"320 x 320", QSize(320, 320), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(c.window);
        ui::DropMenuWidget::Settings settings;
        settings.anchorRect = QRectF(20, 10, 40, 20);
        settings.width = 200;
        settings.itemHeight = 40;
        ui::DropMenu table = ui::DropMenu::text(QStringLiteral("表格"));
        table.children = QList<ui::DropMenu>{ui::DropMenu::text(QStringLiteral("上方插入行")), ui::DropMenu::text(QStringLiteral("下方插入行")),
                                             ui::DropMenu::text(QStringLiteral("删除行"))};
        settings.items = {ui::DropMenu::text(QStringLiteral("复制")), table, ui::DropMenu::text(QStringLiteral("粘贴")),
                          ui::DropMenu::text(QStringLiteral("全选"))};
        auto *menu = new ui::DropMenuWidget(settings, &window);
        // Filling the window makes menu coordinates equal window coordinates, which the
        // containment check relies on.
        menu->setGeometry(QRect(QPoint(), c.window));
        window.show();
        QApplication::processEvents();
        ASSERT_EQ(menu->rows(0).size(), 4);
        ui::ToggleItem *row = menu->rows(0).at(1);
        // Called directly instead of hovering, so the pointer plays no part. Row 1 is the item
        // with children.
        menu->showChildrenMenu(0, 1, row);
        // The level does not have to exist when the call returns, so wait for its card as well as
        // for the count.
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->levelCount() == 2 && menu->levelCard(1); }, 5000));
        QApplication::processEvents();
        // The row and the card have different parents, so both are mapped into the menu before
        // being compared.
        const QRect rowRect(row->mapTo(menu, QPoint()), row->size());
        const QRect level(menu->levelCard(1)->mapTo(menu, QPoint()), menu->levelCard(1)->size());
        EXPECT_FALSE(level.intersects(rowRect)) << "the row that opened the level stays in sight";
        EXPECT_TRUE(QRect(QPoint(), c.window).contains(level));
        // right() and bottom() are the row's last pixels, so equality passes here; the
        // intersection check above already rules out that overlap.
        if (c.beside)
            EXPECT_GE(level.left(), rowRect.right());
        else
            EXPECT_GE(level.top(), rowRect.bottom());
    }
}

} // namespace
