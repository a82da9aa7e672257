// The hover menu: its delays, crossing to the entries, alignment, the arrow's side and entry presses.
#include "popup_test_window.h"
#include "zorv_ui/hover_drop_down_menu.h"

#include <QElapsedTimer>
#include <QLabel>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ui;
using namespace zorv::ui::popup_test;

namespace {

// The lambdas set up in the constructor keep `this`, so the fixture must stay where it was built:
// a copy or a move would leave them pointing at the old object. The window is the menu's parent
// and deletes it, so the fixture needs no destructor.
struct HoverFixture {
    PopupTestWindow w;
    HoverDropDownMenu *menu = nullptr;
    QLabel *triggerContent = nullptr;
    QList<QString> ran; // entry actions, with whether the menu was still open then

    // Takes the settings by value and overwrites triggerBuilder and items, so a caller chooses
    // only the timing, offset, alignment and arrow. `where` is in window coordinates.
    explicit HoverFixture(QRect where, HoverDropDownMenu::Settings s = defaults()) {
        s.triggerBuilder = [this](QWidget *context, CustomMenuController *) {
            triggerContent = new QLabel(QStringLiteral("工具"), context);
            return triggerContent;
        };
        // Three entries, but only the first two are menu item buttons. The third is a builder that
        // returns a bare label, so buttons() finds two.
        s.items = {
            MenuItemButton::Settings{QIcon(), QIcon(), QStringLiteral("重命名"),
                                     [this] { ran.append(menu->controller()->isOpen() ? "open" : "closed"); }, {}},
            MenuItemButton::Settings{QIcon(), QIcon(), QStringLiteral("无操作"), {}, {}},
            std::function<QWidget *(QWidget *)>([](QWidget *ctx) { return new QLabel(QStringLiteral("说明"), ctx); }),
        };
        menu = new HoverDropDownMenu(std::move(s), &w.window);
        menu->setGeometry(where);
        menu->show();
        nextTurn();
    }
    static HoverDropDownMenu::Settings defaults() {
        HoverDropDownMenu::Settings s;
        s.openOnHover = true;
        s.menuOffset = QPointF(-12, 0);
        s.alignment = MenuAlignment::right;
        // With the offset of −12 mirrored by the right alignment, a trigger from 300 to 340 gives
        // a menu ending at 352, and 24 back from there puts the arrow's tip at 328.
        s.arrowFromRight = 24;
        return s;
    }
    bool isOpen() const { return menu->controller()->isOpen(); }
    SubmenuView *layer() const { return menu->anchor()->menuLayer(); }
    // Searches the panel afresh at each call and gives an empty list while there is no layer. Ask
    // again after a reopen instead of keeping old pointers.
    QList<MenuItemButton *> buttons() const {
        return layer() ? layer()->panel()->findChildren<MenuItemButton *>() : QList<MenuItemButton *>();
    }
    QRect triggerRect() const { return QRect(menu->mapTo(&w.window, QPoint(0, 0)), menu->size()); }
    // Opens the menu by resting on the trigger and waits for its visible frame.
    void openByHover() {
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // line.
        w.moveTo(menu);
        ASSERT_TRUE(test::waitUntil([&] { return isOpen(); }, 3s));
        nextTurn();
    }
};

} // namespace

TEST(HoverDropDownMenu, OpensAfterResting500MsAndNotWhenLeftBefore) {
    HoverFixture f(QRect(300, 100, 40, 40));
    QElapsedTimer clock;
    clock.start();
    f.w.moveTo(f.menu);
    EXPECT_TRUE(f.menu->hasPendingOpen());
    test::pump(300ms);
    // A slow machine may spend longer than 300 ms in the pump. The closed state is checked only
    // while the clock proves that the 500 ms cannot have passed.
    if (clock.elapsed() < 480) {
        EXPECT_FALSE(f.isOpen());
    }
    ASSERT_TRUE(test::waitUntil([&] { return f.isOpen(); }, 3s));
    EXPECT_GE(clock.elapsed(), 499);
    // Leaving before the delay opens nothing.
    f.menu->controller()->close();
    // The pointer still rests on the trigger after the close, so it has to leave first for the
    // next move to count as entering.
    f.w.moveTo(QPoint(700, 500));
    f.w.moveTo(f.menu);
    test::pump(200ms);
    f.w.moveTo(QPoint(700, 500));
    EXPECT_FALSE(f.menu->hasPendingOpen());
    // By now 800 ms have passed since the pointer entered, so a timer that had survived the
    // leaving would have fired.
    test::pump(600ms);
    EXPECT_FALSE(f.isOpen());
}

TEST(HoverDropDownMenu, CrossingToAnEntryKeepsItOpenLeavingClosesIt200MsLater) {
    HoverFixture f(QRect(300, 100, 40, 40));
    f.openByHover();
    ASSERT_EQ(f.buttons().size(), 2);
    // From the trigger straight onto an entry: the close timer is cancelled in time.
    f.w.moveTo(f.buttons().first());
    EXPECT_FALSE(f.menu->hasPendingClose());
    // Twice the closing delay: a close timer still running would have shut the menu by the end of
    // it.
    test::pump(400ms);
    EXPECT_TRUE(f.isOpen());
    // Onto the entry that is not a menu item button: nothing reports hovering there.
    QLabel *plain = f.layer()->panel()->findChild<QLabel *>();
    ASSERT_NE(plain, nullptr);
    QElapsedTimer clock;
    clock.start();
    f.w.moveTo(plain);
    EXPECT_TRUE(f.menu->hasPendingClose());
    test::pump(100ms);
    // The same guard as for opening: 180 stays under the 200 ms delay, so a slow run skips the
    // check instead of failing.
    if (clock.elapsed() < 180) {
        EXPECT_TRUE(f.isOpen());
    }
    ASSERT_TRUE(test::waitUntil([&] { return !f.isOpen(); }, 3s));
    EXPECT_GE(clock.elapsed(), 199);
}

TEST(HoverDropDownMenu, RestingOnTheArrowClosesItToo) {
    HoverFixture f(QRect(300, 100, 40, 40));
    f.openByHover();
    // Resting on an entry first clears the close timer started by leaving the trigger, so the
    // pending close seen below comes from the arrow.
    f.w.moveTo(f.buttons().first());
    // The arrow stands in the top spacing, right under the trigger.
    const QRectF menuRect = f.layer()->menuRect();
    // With the menu's right edge at 352 and its top at 140, this is the point (328, 148): on the
    // arrow's centre line and 8 into the 20 of top spacing, so above the entries.
    f.w.moveTo(QPoint(int(menuRect.right()) - 24, int(menuRect.top()) + 8));
    EXPECT_TRUE(f.menu->hasPendingClose());
    ASSERT_TRUE(test::waitUntil([&] { return !f.isOpen(); }, 3s));
}

TEST(HoverDropDownMenu, AlignmentLinesUpTheEdgesAndRightMirrorsTheOffset) {
    struct Case {
        const char *name;
        MenuAlignment alignment;
        QPointF offset;
        std::optional<double> fromLeft, fromRight;
    };
    // Each case gives the arrow's distance from one edge only. On the left the menu starts at 300
    // − 14 = 286 and the tip is at 286 + 24 = 310, which is 10 inside the trigger.
    const std::vector<Case> cases = {
        {"right: 12 past the trigger's right edge", MenuAlignment::right, QPointF(-12, 0), std::nullopt, 24.0},
        {"left: 14 left of the trigger's left edge", MenuAlignment::left, QPointF(-14, 0), 24.0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HoverDropDownMenu::Settings s = HoverFixture::defaults();
        s.alignment = c.alignment;
        s.menuOffset = c.offset;
        s.arrowFromLeft = c.fromLeft;
        s.arrowFromRight = c.fromRight;
        s.openOnHover = false;
        HoverFixture f(QRect(300, 100, 40, 40), s);
        f.w.click(f.menu);
        ASSERT_TRUE(f.isOpen()); // a click opens at once
        nextTurn();
        const QRectF menuRect = f.layer()->menuRect();
        const QRect trigger = f.triggerRect();
        // QRect::bottom() is the last row inside, 139 for a trigger from 100 to 140, so the true
        // edge needs the + 1. The menu's QRectF already reports true edges.
        EXPECT_EQ(menuRect.top(), trigger.bottom() + 1);
        const auto bubble = f.layer()->style().shape->bubble;
        ASSERT_TRUE(bubble);
        const double tip = bubble->arrowCentre(menuRect);
        if (c.alignment == MenuAlignment::right) {
            EXPECT_EQ(menuRect.right(), trigger.right() + 1 + 12);
            EXPECT_EQ(tip, trigger.right() + 1 - 12); // the tip 12 inside the trigger's right edge
        } else {
            EXPECT_EQ(menuRect.left(), trigger.left() - 14);
            EXPECT_EQ(tip, trigger.left() + 10); // 10 inside its left edge
        }
        // The entries keep the text direction around the hover menu.
        EXPECT_EQ(f.buttons().first()->layoutDirection(), Qt::LeftToRight);
    }
}

TEST(HoverDropDownMenu, AboveItsTriggerTheArrowPointsDownWith20OfBottomSpacing) {
    HoverFixture f(QRect(300, 540, 40, 40));
    f.openByHover();
    SubmenuView *layer = f.layer();
    EXPECT_FALSE(layer->opensBelow());
    // Both values are true edges here, as QRect::top() needs no correction: the menu ends at 540,
    // exactly where the trigger starts.
    EXPECT_EQ(layer->menuRect().bottom(), f.triggerRect().top());
    const MenuStyle &style = layer->style();
    ASSERT_TRUE(style.shape && style.shape->bubble);
    EXPECT_EQ(style.shape->bubble->arrowDirection, editor::ArrowDirection::down);
    // QMarginsF takes left, top, right, bottom, so the 20 lies on the side facing the trigger,
    // where the arrow of height 12 has to fit.
    EXPECT_EQ(style.padding, QMarginsF(0, 0, 0, 20));
    // Below its trigger: up, with the spacing on top.
    const MenuStyle below = HoverDropDownMenu::menuStyle(true, std::nullopt, 24);
    EXPECT_EQ(below.shape->bubble->arrowDirection, editor::ArrowDirection::up);
    EXPECT_EQ(below.padding, QMarginsF(0, 20, 0, 0));
    EXPECT_EQ(below.shape->bubble->arrowHeight, 12);
    EXPECT_EQ(below.shape->bubble->arrowWidth, 18);
    EXPECT_EQ(below.shape->bubble->arrowRadius, 3);
    EXPECT_EQ(below.shape->bubble->radii, editor::CornerRadii::circular(4));
    EXPECT_TRUE(below.shape->bubble->side.isNone());
}

TEST(HoverDropDownMenu, AnEntryPressClosesThenRunsTheActionAnEntryWithoutActionOnlyCloses) {
    HoverFixture f(QRect(300, 100, 40, 40));
    f.openByHover();
    QList<MenuItemButton *> buttons = f.buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[1]->isEnabled()); // given without an action, still enabled
    f.w.moveTo(buttons[0]);
    f.w.click(buttons[0]);
    // The action notes the state it sees, so "closed" proves that the menu shuts before the action
    // runs, and the single element that it ran once.
    EXPECT_EQ(f.ran, QList<QString>{QStringLiteral("closed")});
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.menu->hasPendingOpen());

    f.openByHover();
    f.w.moveTo(f.buttons()[1]);
    f.w.click(f.buttons()[1]);
    EXPECT_FALSE(f.isOpen());
    // Still the one run from the first press: the entry without an action adds nothing.
    EXPECT_EQ(f.ran.size(), 1);
}

TEST(HoverDropDownMenu, WithoutOpenOnHoverOnlyAClickOpens) {
    HoverDropDownMenu::Settings s = HoverFixture::defaults();
    s.openOnHover = false;
    HoverFixture f(QRect(300, 100, 40, 40), s);
    f.w.moveTo(f.menu);
    // Longer than the 500 ms hover delay, so an opening timer started in spite of the setting
    // would show.
    test::pump(700ms);
    EXPECT_FALSE(f.isOpen());
    f.w.click(f.menu);
    EXPECT_TRUE(f.isOpen());
    nextTurn();
    f.w.moveTo(QPoint(700, 500)); // leaving changes nothing
    test::pump(300ms);
    EXPECT_TRUE(f.isOpen());
    f.w.clickAt(QPoint(700, 500)); // an outside tap closes it
    EXPECT_FALSE(f.isOpen());
}

TEST(HoverDropDownMenu, TimersPendingWhenTheMenuEndsAreCancelled) {
    // A pending open, then a pending close, each outliving the menu view.
    for (bool pendingOpen : {true, false}) {
        SCOPED_TRACE(pendingOpen ? "open" : "close");
        HoverFixture f(QRect(300, 100, 40, 40));
        if (pendingOpen) {
            f.w.moveTo(f.menu);
            ASSERT_TRUE(f.menu->hasPendingOpen());
        } else {
            f.openByHover();
            f.w.moveTo(QPoint(700, 500));
            ASSERT_TRUE(f.menu->hasPendingClose());
        }
        // Deleting a child takes it off its parent, so the window will not delete it again. f.menu
        // dangles from here on, and the fixture's helpers that use it must not be called.
        delete f.menu;
        // Outlasts both the 500 ms opening and the 200 ms closing delay, so a timer left behind
        // would fire within it.
        test::pump(700ms);
        nextTurn();
        // Nothing opened or stayed: the layer has no menu (it never existed for the pending open).
        PopupOverlay *overlay = PopupOverlay::find(&f.w.window);
        // The overlay comes into being with the first opening, so it is missing exactly in the
        // round where the menu never opened.
        EXPECT_EQ(overlay == nullptr, pendingOpen);
        EXPECT_TRUE(!overlay || overlay->layers().isEmpty());
    }
}
