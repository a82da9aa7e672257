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
    // The pointer onto a row, until the row has seen it come: a move onto a popup that has just
    // shown, to where the last test left the pointer, may be taken for no move at all.
    void hover(int level, int i) {
        ToggleItem *r = row(level, i);
        for (int attempt = 0; r && attempt < 5 && (attempt == 0 || !r->hovered()); ++attempt) {
            w.moveTo(w.centreOf(r) + QPoint(attempt, 0));
            if (!r->hovered())
                QCoreApplication::processEvents();
        }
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

namespace {

// 甲, 乙 (disabled), 丙 (a level of 丙一 and 丙二, no action of its own), 丁: each action
// records its name and closes the menu.
struct KeyedDropMenu {
    DropMenuFixture f{QRect(20, 20, 100, 30)};
    std::shared_ptr<QStringList> tapped = std::make_shared<QStringList>();

    DropMenu item(const QString &name, bool enabled = true) {
        auto log = tapped;
        return menuItem(name, std::nullopt, enabled, [log, name](QWidget *row) {
            hideDropMenu(row);
            log->append(name);
        });
    }
    void show(bool modal) {
        DropMenu withLevel = menuItem(QStringLiteral("丙"), QList<DropMenu>{item(QStringLiteral("丙一")), item(QStringLiteral("丙二"))});
        DropMenuOptions options;
        options.modal = modal;
        f.show({item(QStringLiteral("甲")), item(QStringLiteral("乙"), false), withLevel, item(QStringLiteral("丁"))},
               std::nullopt, options);
    }
    void hover(int row) {
        f.hover(0, row);
        ASSERT_TRUE(f.row(0, row)->hovered());
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(f.w.handle(), k, m);
        nextTurn();
    }
};

} // namespace

// The menu from the keyboard, like a desktop menu: the arrows and Home/End move one highlight
// over the enabled rows (the disabled one is skipped), Right goes into a row's level and Left back
// out, Enter and Space run the highlighted row; while nothing is highlighted they highlight the
// first row and run nothing.
TEST(DropMenu, KeysMoveTheHighlightOpenLevelsAndRunTheHighlightedRow) {
    struct Case {
        const char *name;
        std::vector<Qt::Key> keys;
        QString ran;      // empty: nothing ran and the menu is still open
        int level = 0;    // where the keyboard stands when nothing ran
        int row = -1;
    };
    const Case cases[] = {
        {"Enter with nothing highlighted highlights the first row", {Qt::Key_Return}, {}, 0, 0},
        {"Space with nothing highlighted highlights the first row", {Qt::Key_Space}, {}, 0, 0},
        {"a second Enter runs it", {Qt::Key_Return, Qt::Key_Return}, QStringLiteral("甲")},
        {"Down then Enter", {Qt::Key_Down, Qt::Key_Return}, QStringLiteral("甲")},
        {"Down then keypad Enter", {Qt::Key_Down, Qt::Key_Enter}, QStringLiteral("甲")},
        {"Down then Space", {Qt::Key_Down, Qt::Key_Space}, QStringLiteral("甲")},
        {"Down twice skips the disabled row", {Qt::Key_Down, Qt::Key_Down}, {}, 0, 2},
        {"Up from nothing is the last row", {Qt::Key_Up, Qt::Key_Return}, QStringLiteral("丁")},
        {"Up stops at the first row", {Qt::Key_Home, Qt::Key_Up, Qt::Key_Up}, {}, 0, 0},
        {"Down stops at the last row", {Qt::Key_End, Qt::Key_Down}, {}, 0, 3},
        {"End", {Qt::Key_End, Qt::Key_Space}, QStringLiteral("丁")},
        {"Home", {Qt::Key_End, Qt::Key_Home, Qt::Key_Return}, QStringLiteral("甲")},
        {"Page Down", {Qt::Key_Down, Qt::Key_PageDown}, {}, 0, 3},
        {"Page Up", {Qt::Key_End, Qt::Key_PageUp}, {}, 0, 0},
        {"Tab goes round", {Qt::Key_End, Qt::Key_Tab, Qt::Key_Return}, QStringLiteral("甲")},
        {"Backtab goes round", {Qt::Key_Home, Qt::Key_Backtab, Qt::Key_Return}, QStringLiteral("丁")},
        {"Right goes into the level", {Qt::Key_End, Qt::Key_Up, Qt::Key_Right}, {}, 1, 0},
        {"Enter on a row without action opens its level", {Qt::Key_End, Qt::Key_Up, Qt::Key_Return, Qt::Key_Down, Qt::Key_Return},
         QStringLiteral("丙二")},
        {"Left comes back out", {Qt::Key_End, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}, {}, 0, 2},
        {"Right on a row without a level does nothing", {Qt::Key_Down, Qt::Key_Right}, {}, 0, 0},
        {"other keys do nothing", {Qt::Key_Down, Qt::Key_A, Qt::Key_Delete, Qt::Key_F2}, {}, 0, 0},
    };
    for (const bool modal : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(modal ? "modal: " : "non-modal: ") + c.name);
            KeyedDropMenu m;
            m.show(modal);
            QPointer<DropMenuWidget> menu = m.f.menu();
            ASSERT_TRUE(menu);
            for (const Qt::Key k : c.keys)
                m.key(k, k == Qt::Key_Enter ? Qt::KeypadModifier : (k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::KeyboardModifiers()));
            if (!c.ran.isEmpty()) {
                EXPECT_EQ(*m.tapped, QStringList{c.ran});
                EXPECT_TRUE(!menu) << "the action closed the menu";
                EXPECT_EQ(m.f.done, 1);
                continue;
            }
            EXPECT_TRUE(m.tapped->isEmpty()) << m.tapped->join(u',').toStdString();
            ASSERT_TRUE(menu) << "the menu is still open";
            EXPECT_EQ(menu->levelCount(), c.level + 1);
            EXPECT_EQ(menu->keyLevel(), c.level);
            EXPECT_EQ(menu->keyRow(), c.row);
            for (int row = 0; row < menu->levelMenu(c.level).size(); ++row)
                EXPECT_EQ(menu->isHighlighted(c.level, row), row == c.row) << "row " << row;
        }
    }
}

// The pointer and the keys share one place: Enter runs the row the pointer is on, and an arrow
// goes on from there; Escape closes the menu without running anything.
TEST(DropMenu, EnterRunsTheHoveredRowAndEscapeClosesTheMenu) {
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "modal" : "non-modal");
        {
            KeyedDropMenu m;
            m.show(modal);
            m.hover(3);
            m.key(Qt::Key_Return);
            EXPECT_EQ(*m.tapped, QStringList{QStringLiteral("丁")});
        }
        {
            // From 甲 under the pointer, Down skips 乙 to 丙, whose Enter opens its level.
            KeyedDropMenu m;
            m.show(modal);
            m.hover(0);
            m.key(Qt::Key_Down);
            m.key(Qt::Key_Return);
            EXPECT_TRUE(m.tapped->isEmpty());
            ASSERT_TRUE(m.f.menu());
            EXPECT_EQ(m.f.menu()->levelCount(), 2);
            EXPECT_EQ(m.f.menu()->keyLevel(), 1);
            EXPECT_EQ(m.f.menu()->keyRow(), 0);
        }
        {
            KeyedDropMenu m;
            m.show(modal);
            QPointer<DropMenuWidget> menu = m.f.menu();
            m.key(Qt::Key_Down);
            m.key(Qt::Key_Escape);
            EXPECT_TRUE(m.tapped->isEmpty());
            EXPECT_TRUE(!menu);
            EXPECT_EQ(m.f.done, 1);
        }
    }
}
