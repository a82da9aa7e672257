// Drop menus with real widgets and pointer events: placement of the levels, hovering, tapping, scrolling.
#include "popup_test_window.h"
#include "zorv_ui/app_color.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/toggle_item.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ui;
using namespace zorv::ui::popup_test;

namespace {

DropMenu menuItem(const QString &text, std::optional<QList<DropMenu>> children = std::nullopt, bool enabled = true,
                  std::function<void(QWidget *)> onTap = {}) {
    DropMenu m = DropMenu::text(text, std::move(onTap));
    m.children = std::move(children);
    m.enabled = enabled;
    return m;
}

QList<DropMenu> plainItems(int n, const QString &prefix = QStringLiteral("项目")) {
    QList<DropMenu> items;
    for (int i = 0; i < n; ++i)
        items.append(menuItem(prefix + QString::number(i)));
    return items;
}

struct DropMenuFixture {
    PopupTestWindow w;
    PressTarget *anchor;
    CompletionCount done;
    QCoro::Task<> running;

    explicit DropMenuFixture(QRect anchorRect, QSize window = QSize(800, 600)) : w(window) {
        anchor = new PressTarget(&w.window);
        anchor->setGeometry(anchorRect);
        anchor->show();
    }
    void show(QList<DropMenu> items, std::optional<Alignment> alignment = std::nullopt, DropMenuOptions options = {}) {
        running = countCompletions(showDropMenu(anchor, std::move(items), alignment, 40, 180, options), &done);
        nextTurn(); // laid out
    }
    DropMenuWidget *menu() {
        PopupOverlay *overlay = PopupOverlay::find(anchor);
        if (!overlay || overlay->popups().isEmpty())
            return nullptr;
        return qobject_cast<DropMenuWidget *>(overlay->popups().last()->child());
    }
    QRect cardRect(int level) {
        QWidget *card = menu()->levelCard(level);
        return QRect(card->mapTo(&w.window, QPoint(0, 0)), card->size());
    }
    ToggleItem *row(int level, int i) {
        const QList<ToggleItem *> rows = menu() ? menu()->rows(level) : QList<ToggleItem *>();
        if (i < rows.size())
            return rows[i];
        ADD_FAILURE() << "no row " << i << " in level " << level;
        return nullptr;
    }
    void hover(int level, int i) {
        if (ToggleItem *r = row(level, i))
            w.moveTo(r);
    }
};

} // namespace

TEST(DropMenu, FirstLevelDropsBelowTheAnchorOrRightAlignedNearTheRightEdge) {
    struct Case {
        const char *name;
        QRect anchor;
        std::optional<Alignment> alignment;
        QRect card; // with its 4 of margin: 180 + 8 wide, 3 rows of 40 + 8 + 8 high
    };
    const std::vector<Case> cases = {
        {"below, left edges aligned", QRect(20, 20, 100, 30), std::nullopt, QRect(20, 50, 188, 136)},
        {"near the right edge: right edges aligned", QRect(700, 20, 80, 30), std::nullopt, QRect(592, 50, 188, 136)},
        {"top-right opens above", QRect(300, 400, 100, 30), Alignment::topRight, QRect(212, 264, 188, 136)},
        {"top-right with no room above falls back below", QRect(300, 40, 100, 30), Alignment::topRight,
         QRect(212, 70, 188, 136)},
        // Overflowing right and bottom either way: the preferred one, clamped into the window.
        {"both overflow alike: preferred, clamped", QRect(300, 560, 80, 30), Alignment::bottomLeft,
         QRect(300, 464, 188, 136)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DropMenuFixture f(c.anchor);
        f.show(plainItems(3), c.alignment);
        ASSERT_NE(f.menu(), nullptr);
        EXPECT_EQ(f.cardRect(0), c.card);
        EXPECT_EQ(f.menu()->levelCount(), 1);
        EXPECT_EQ(f.menu()->levelRect(0), QRectF(c.anchor));
    }
}

TEST(DropMenu, ChildLevelsOpenRightOfTheirRowLeftNearTheEdgeAndBelowItWhenNeitherFits) {
    const QList<DropMenu> children = plainItems(3, QStringLiteral("子项"));
    struct Case {
        const char *name;
        QSize window;
        QRect anchor;
        int expectedX; // of the child level's card (180 + 8 + 8 wide); -1: below the row
    };
    const std::vector<Case> cases = {
        // Level 0 at x 20: its rows span 28..200.
        {"right of the row", QSize(800, 600), QRect(20, 20, 100, 30), 200},
        // Level 0 right-aligned at 592: rows span 600..772; no room right, room left.
        {"left of the row near the right edge", QSize(800, 600), QRect(700, 20, 80, 30), 600 - 196},
        // Rows span 108..280 in a 400-wide window: neither side fits, so the level goes below the
        // row (left edges aligned), which stays in sight with the rows above it.
        {"neither side fits", QSize(400, 600), QRect(100, 20, 100, 30), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DropMenuFixture f(c.anchor, c.window);
        f.show({menuItem(QStringLiteral("打开"), children), menuItem(QStringLiteral("移动"), children)});
        f.hover(0, 1);
        nextTurn();
        ASSERT_EQ(f.menu()->levelCount(), 2);
        EXPECT_EQ(f.menu()->levelParent(1), 1);
        const QRect rowBox(f.row(0, 1)->mapTo(&f.w.window, QPoint(0, 0)), f.row(0, 1)->size());
        EXPECT_EQ(f.menu()->levelRect(1), QRectF(rowBox));
        const QRect expected = c.expectedX >= 0 ? QRect(c.expectedX, rowBox.top(), 196, 136) // top on the row's top
                                                : QRect(rowBox.left(), rowBox.bottom() + 1, 196, 136);
        EXPECT_EQ(f.cardRect(1), expected) << "rows " << f.menu()->rows(1).size() << ", hint " << f.menu()->levelCard(1)->sizeHint().height();
        EXPECT_FALSE(f.cardRect(1).intersects(rowBox));
        EXPECT_TRUE(f.menu()->isHighlighted(0, 1)); // the parent of the open level
        EXPECT_FALSE(f.menu()->isHighlighted(0, 0));
    }
}

TEST(DropMenu, LevelTallerThanTheWindowIsAsTallAsTheWindowAndScrolls) {
    DropMenuFixture f(QRect(20, 20, 100, 30));
    f.show(plainItems(50));
    EXPECT_EQ(f.cardRect(0), QRect(20, 0, 188, 600));
    auto *scroll = f.menu()->levelCard(0)->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    nextTurn();
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    f.w.moveTo(QPoint(100, 300));
    QWheelEvent wheel(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}

TEST(DropMenu, DisabledItemsNeverHighlightTapOrOpen) {
    DropMenuFixture f(QRect(20, 20, 100, 30));
    int taps = 0;
    const QList<DropMenu> children = plainItems(2, QStringLiteral("子项"));
    f.show({menuItem(QStringLiteral("可用"), children),
            menuItem(QStringLiteral("不可用"), children, false, [&](QWidget *) { ++taps; })});
    // Both show a chevron, the disabled row's in the hint colour.
    EXPECT_TRUE(f.row(0, 0)->content()->property("chevron").toBool());
    EXPECT_TRUE(f.row(0, 1)->content()->property("chevron").toBool());
    EXPECT_EQ(f.row(0, 0)->content()->property("chevronColour").value<QColor>(), appColor().textColor());
    EXPECT_EQ(f.row(0, 1)->content()->property("chevronColour").value<QColor>(), appColor().hintColor());
    f.hover(0, 0);
    nextTurn();
    ASSERT_EQ(f.menu()->levelCount(), 2);
    f.hover(0, 1); // hovering the disabled row closes the open level and opens none
    EXPECT_EQ(f.menu()->levelCount(), 1);
    nextTurn();
    EXPECT_EQ(f.menu()->levelCount(), 1);
    EXPECT_TRUE(f.row(0, 1)->hovered());
    EXPECT_FALSE(f.menu()->isHighlighted(0, 1));
    QTest::mousePress(f.w.handle(), Qt::LeftButton, {}, f.w.centreOf(f.row(0, 1)));
    EXPECT_FALSE(f.menu()->isHighlighted(0, 1)); // pressed, still not highlighted
    QTest::mouseRelease(f.w.handle(), Qt::LeftButton, {}, f.w.centreOf(f.row(0, 1)));
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(f.done, 0); // the menu stays
}

TEST(DropMenu, EmptyChildListOpensAnEmptyLevelWithoutChevron) {
    DropMenuFixture f(QRect(20, 20, 100, 30));
    f.show({menuItem(QStringLiteral("空"), QList<DropMenu>{}), menuItem(QStringLiteral("无"))});
    EXPECT_FALSE(f.row(0, 0)->content()->property("chevron").toBool());
    f.hover(0, 0);
    nextTurn();
    ASSERT_EQ(f.menu()->levelCount(), 2);
    EXPECT_TRUE(f.menu()->levelMenu(1).isEmpty());
    EXPECT_TRUE(f.menu()->rows(1).isEmpty());
    f.hover(0, 1); // a row without children opens nothing
    nextTurn();
    EXPECT_EQ(f.menu()->levelCount(), 1);
}

TEST(DropMenu, SameParentChangesNothingASiblingSwapsTheLevelOnTheNextTurn) {
    DropMenuFixture f(QRect(20, 20, 100, 30));
    f.show({menuItem(QStringLiteral("甲"), plainItems(2, QStringLiteral("甲子"))),
            menuItem(QStringLiteral("乙"), plainItems(4, QStringLiteral("乙子")))});
    f.hover(0, 0);
    nextTurn();
    ASSERT_EQ(f.menu()->levelCount(), 2);
    QPointer<QWidget> level1 = f.menu()->levelCard(1);
    // Into the open level and back onto its parent: the same level stays, not even for a turn closed.
    f.hover(1, 0);
    f.hover(0, 0);
    EXPECT_EQ(f.menu()->levelCount(), 2);
    nextTurn();
    EXPECT_EQ(f.menu()->levelCard(1), level1.data());
    // A sibling: the open level closes at once, the sibling's opens on the next turn.
    // (The pointer's entering is delivered here without the event loop turning.)
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), f.row(0, 1)->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(f.row(0, 1), &enter);
    EXPECT_TRUE(f.row(0, 1)->hovered());
    EXPECT_EQ(f.menu()->levelCount(), 1);
    EXPECT_TRUE(!level1 || level1->isHidden());
    nextTurn();
    ASSERT_EQ(f.menu()->levelCount(), 2);
    EXPECT_EQ(f.menu()->levelParent(1), 1);
    EXPECT_EQ(f.menu()->levelMenu(1).size(), 4);
    EXPECT_EQ(f.menu()->rows(1).size(), 4);
}

TEST(DropMenu, TwoHoversInOneTurnOpenOnlyTheLaterLevel) {
    DropMenuFixture f(QRect(20, 20, 100, 30));
    f.show({menuItem(QStringLiteral("甲"), plainItems(2)), menuItem(QStringLiteral("乙"), plainItems(3))});
    DropMenuWidget *menu = f.menu();
    menu->showChildrenMenu(0, 0, f.row(0, 0));
    menu->showChildrenMenu(0, 1, f.row(0, 1));
    nextTurn();
    ASSERT_EQ(menu->levelCount(), 2);
    EXPECT_EQ(menu->levelParent(1), 1);
}

TEST(DropMenu, ThreeLevelsCascade) {
    DropMenuFixture f(QRect(20, 20, 100, 30));
    f.show({menuItem(QStringLiteral("一"), QList<DropMenu>{menuItem(QStringLiteral("二"), plainItems(3))})});
    f.hover(0, 0);
    nextTurn();
    f.hover(1, 0);
    nextTurn();
    ASSERT_EQ(f.menu()->levelCount(), 3);
    EXPECT_EQ(f.menu()->levelParent(2), 0);
    EXPECT_TRUE(f.menu()->isHighlighted(0, 0));
    EXPECT_TRUE(f.menu()->isHighlighted(1, 0));
    // Back on level 0's row: the deepest level closes, its own level stays.
    f.hover(0, 0);
    nextTurn();
    EXPECT_EQ(f.menu()->levelCount(), 3); // the same parent: nothing changed
}

TEST(DropMenu, TappingARowRunsItsActionWhichClosesTheMenuFirst) {
    DropMenuFixture f(QRect(20, 20, 100, 30));
    QWidget *tappedContext = nullptr;
    bool closedBeforeWork = false;
    f.show({menuItem(QStringLiteral("复制"), std::nullopt, true,
                     [&](QWidget *ctx) {
                         tappedContext = ctx;
                         PopupWindowWidget *popup = PopupWindowWidget::enclosing(ctx);
                         hideDropMenu(ctx);
                         closedBeforeWork = popup && popup->isClosed();
                     }),
            menuItem(QStringLiteral("带子项"), plainItems(2))});
    // Tapping a row with children opens nothing by itself.
    ToggleItem *parent = f.row(0, 1);
    QTest::mouseClick(parent, Qt::LeftButton); // straight to the row: no hover
    nextTurn();
    EXPECT_EQ(f.menu()->levelCount(), 1);
    EXPECT_TRUE(parent->value()); // the tapped row stays highlighted until the next rebuild
    ToggleItem *copy = f.row(0, 0);
    f.w.click(copy);
    EXPECT_EQ(tappedContext, copy);
    EXPECT_TRUE(closedBeforeWork);
    nextTurn();
    EXPECT_EQ(f.done, 1);
}

TEST(DropMenu, OffsetUpwardsCoversTheOpeningRow) {
    PopupTestWindow w;
    auto *row = new PressTarget(&w.window);
    row->setGeometry(40, 200, 180, 48);
    row->show();
    CompletionCount done;
    auto running = countCompletions(showDropMenu(row, plainItems(3), std::nullopt, 48, 180, {.offset = QPointF(0, -48)}),
                                    &done);
    auto *menu = qobject_cast<DropMenuWidget *>(PopupOverlay::find(row)->popups().first()->child());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->levelRect(0), QRectF(40, 152, 180, 48));
    QWidget *card = menu->levelCard(0);
    EXPECT_EQ(card->mapTo(&w.window, QPoint(0, 0)), QPoint(40, 200)); // the card starts on the row's top
}

TEST(DropMenu, CustomDropMenuWithAnAnchorIgnoresTheOffset) {
    PopupTestWindow w;
    auto *caller = new PressTarget(&w.window);
    caller->setGeometry(40, 200, 100, 30);
    caller->show();
    struct Case {
        const char *name;
        std::optional<QRectF> anchor;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {"given anchor: the offset is ignored", QRectF(300, 100, 10, 10), QPoint(300, 110)},
        {"caller's box moved by the offset", std::nullopt, QPoint(40, 230 - 48)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> content;
        QWidget *popupContext = nullptr;
        CustomDropMenuOptions options;
        options.anchor = c.anchor;
        options.offset = QPointF(0, -48);
        auto running = showCustomDropMenu(
            [&](QWidget *ctx) {
                popupContext = ctx;
                content = new QLabel(QStringLiteral("面板"));
                return content.data();
            },
            caller, 120, 240, options);
        ASSERT_TRUE(content);
        EXPECT_NE(PopupWindowWidget::enclosing(popupContext), nullptr); // the builder's context is the popup's own
        EXPECT_EQ(popupContext->mapTo(&w.window, QPoint(0, 0)), c.expected);
        EXPECT_EQ(popupContext->size(), QSize(240, 120)); // height first, then width
        hideDropMenu(popupContext);
        nextTurn();
    }
}

TEST(DropMenu, CustomPopupLargerThanTheWindowStartsAtZero) {
    PopupTestWindow w(QSize(400, 300));
    auto *caller = new PressTarget(&w.window);
    caller->setGeometry(200, 100, 50, 20);
    caller->show();
    QWidget *ctx = nullptr;
    auto running = showCustomDropMenu([&](QWidget *c) { ctx = c; return new QLabel(QStringLiteral("大")); }, caller,
                                      460, 380);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->mapTo(&w.window, QPoint(0, 0)), QPoint(20, 0)); // 380 wide fits when clamped; 460 high does not
}

TEST(DropMenu, MouseMenuIs200WideWithRowsOf40) {
    PopupTestWindow w;
    CompletionCount done;
    auto running = countCompletions(showMouseDropMenu(&w.window, QRectF(500, 300, 0, 0), plainItems(2)), &done);
    auto *menu = qobject_cast<DropMenuWidget *>(PopupOverlay::find(&w.window)->popups().first()->child());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->settings().width, 200);
    EXPECT_EQ(menu->rows(0).first()->height(), 40);
    EXPECT_EQ(menu->levelCard(0)->geometry(), QRect(500, 300, 208, 2 * 40 + 16));
}

TEST(DropMenu, ChildLevelDueAfterItsMenuClosedAddsNothing) {
    // Closed through hideDropMenu before the next turn.
    {
        DropMenuFixture f(QRect(20, 20, 100, 30));
        f.show({menuItem(QStringLiteral("甲"), plainItems(2))});
        QPointer<DropMenuWidget> menu = f.menu();
        f.hover(0, 0);
        hideDropMenu(menu->rows(0).first());
        nextTurn();
        EXPECT_TRUE(!menu || menu->levelCount() == 1);
        nextTurn();
        EXPECT_FALSE(menu);
        EXPECT_EQ(f.done, 1);
    }
    // The popup deleted outright before the next turn.
    {
        DropMenuFixture f(QRect(20, 20, 100, 30));
        f.show({menuItem(QStringLiteral("甲"), plainItems(2))});
        QPointer<DropMenuWidget> menu = f.menu();
        menu->showChildrenMenu(0, 0, menu->rows(0).first());
        delete PopupWindowWidget::enclosing(menu);
        EXPECT_FALSE(menu);
        nextTurn();
        EXPECT_EQ(f.done, 1);
    }
}
