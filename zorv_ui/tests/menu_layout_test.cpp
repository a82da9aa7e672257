// Placement of a menu panel next to its anchor: the other side, pushing in, text direction and sub-screens.
#include "zorv_ui/menu_layout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorv::editor;

namespace {
const QSizeF kOverlay(800, 600);
const QSizeF kMenu(150, 100);
// Used for menus pushed off the top. The anchor's top at 50 with an offset of −100 gives −50, so
// the menu goes under the anchor at 50 + 20 = 70; with an anchor 540 high that would end at 690,
// past 600, and the menu stays at 0.
const DirectionalAlignment kTopStart{-1, -1, true};

std::string describe(const QPointF &p) { return "(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ")"; }
} // namespace

TEST(MenuLayout, PanelIsAtMostTheOverlayLessEightOnEverySide) {
    // The 8 applies to both sides of a dimension: 800 − 16 = 784 and 600 − 16 = 584.
    EXPECT_EQ(menuLayoutMaxSize(QSizeF(800, 600)), QSizeF(784, 584));
    // 10 − 16 would be negative, and the width stops at 0 instead; the height is 20 − 16 = 4.
    EXPECT_EQ(menuLayoutMaxSize(QSizeF(10, 20)), QSizeF(0, 4));
}

TEST(MenuLayout, PositionTable) {
    struct Case {
        const char *name;
        MenuLayoutInput input;
        QSizeF menu;
        QPointF expected;
    };
    // Left-to-right is the default, so only the right-to-left rows name a direction. The avoid
    // bounds stay unset; they have a test of their own.
    auto input = [](QRectF anchor, DirectionalAlignment alignment, QPointF offset, bool child,
                    Qt::LayoutDirection direction = Qt::LeftToRight) {
        MenuLayoutInput in;
        in.anchor = anchor;
        in.alignment = alignment;
        in.offset = offset;
        in.childMenu = child;
        in.textDirection = direction;
        return in;
    };
    // The menu starts at the anchor's lower left, (100, 130) in the first row. With the anchor at
    // 560 it would reach 590 + 100 = 690, so it goes above, to 560 − 100 = 460; a root menu with
    // an offset of 4 lands at 456. If neither side has room, 600 − 100 = 500 keeps it inside.
    const auto bottomStart = DirectionalAlignment::bottomStart();
    // Here the menu starts at the anchor's right edge: 220 + 8 = 228. A child menu that would pass
    // 800 flips to 650 − 8 − 150 = 492, while a root menu is pushed in to 800 − 150 = 650. The
    // child fitting neither side would flip to −58, so it is pushed in as well.
    const auto topEnd = DirectionalAlignment::topEnd();
    // In the right-to-left rows the point marks the panel's right edge. For the first of them the
    // start is the anchor's right, 340, and the offset of −12 becomes + 12, so x is 352 − 150 =
    // 202. With the plain alignment the point is 300 − 12 = 288, and x is 138.
    const std::vector<Case> cases = {
        {"fits below the trigger", input({100, 100, 80, 30}, bottomStart, {}, false), kMenu, {100, 130}},
        {"block editor offset moves it 14 left", input({100, 100, 80, 30}, bottomStart, {-14, 0}, false), kMenu,
         {86, 130}},
        // Its bottom lands on the anchor's top; a root menu also takes the vertical offset back.
        {"crosses the bottom: above", input({100, 560, 80, 30}, bottomStart, {}, false), kMenu, {100, 460}},
        {"above, root, vertical offset", input({100, 560, 80, 30}, bottomStart, {0, 4}, false), kMenu, {100, 456}},
        {"above, child, vertical offset kept out", input({100, 560, 80, 30}, bottomStart, {0, 4}, true), kMenu,
         {100, 460}},
        {"fits neither below nor above: pushed up", input({100, 40, 80, 530}, bottomStart, {}, false), kMenu,
         {100, 500}},
        {"off the top: below the anchor", input({10, 50, 40, 20}, kTopStart, {0, -100}, false), kMenu, {10, 70}},
        {"off the top, no room below: at the top", input({10, 50, 40, 540}, kTopStart, {0, -100}, false), kMenu,
         {10, 0}},
        {"wider than the overlay: at the left edge", input({300, 100, 40, 20}, bottomStart, {}, false), {900, 100},
         {0, 120}},
        {"taller than the overlay: at the top", input({300, 100, 40, 20}, bottomStart, {}, false), {150, 700},
         {300, 0}},
        // Beside the parent entry; a child menu crossing the right edge goes left of the entry.
        {"child menu beside its entry", input({100, 100, 120, 30}, topEnd, {8, 0}, true), kMenu, {228, 100}},
        {"child menu crossing the right edge: left", input({650, 100, 120, 30}, topEnd, {8, 0}, true), kMenu,
         {492, 100}},
        {"root menu crossing the right edge: pushed in", input({650, 100, 120, 30}, topEnd, {8, 0}, false), kMenu,
         {650, 100}},
        {"child menu fitting neither side: pushed in", input({100, 100, 600, 30}, topEnd, {8, 0}, true), kMenu,
         {650, 100}},
        // Right-to-left: the panel's right edge on the point, the offset mirrored.
        {"right-to-left root: right edges, offset mirrored", input({300, 100, 40, 40}, bottomStart, {-12, 0}, false,
                                                                   Qt::RightToLeft),
         kMenu, {202, 140}},
        {"right-to-left child off the left edge: right of the entry",
         input({20, 100, 100, 30}, topEnd, {8, 0}, true, Qt::RightToLeft), kMenu, {128, 100}},
        {"right-to-left root off the left edge: at the edge",
         input({20, 100, 100, 30}, topEnd, {8, 0}, false, Qt::RightToLeft), kMenu, {0, 100}},
        // A non-directional alignment keeps its side and its offset in right-to-left text.
        {"right-to-left, plain bottom-left", input({300, 100, 40, 40}, DirectionalAlignment::bottomLeft(), {-12, 0},
                                                   false, Qt::RightToLeft),
         kMenu, {138, 140}},
    };
    for (const Case &c : cases) {
        const QPointF p = menuLayoutPosition(c.input, c.menu, kOverlay);
        EXPECT_EQ(p, c.expected) << c.name << " gave " << describe(p);
    }
}

TEST(MenuLayout, AvoidBoundsSplitTheOverlayAndTheAnchorPicksTheNearestPart) {
    const QRectF whole(0, 0, 800, 600);
    // The hinge covers 390 to 410 over the full height, which leaves two parts of 390 each. The
    // lists are compared in order, so the left or upper part has to come first.
    const QRectF hinge(390, 0, 20, 600);
    EXPECT_EQ(menuSubScreens(whole, {}), QList<QRectF>{whole});
    EXPECT_EQ(menuSubScreens(whole, {hinge}), (QList<QRectF>{QRectF(0, 0, 390, 600), QRectF(410, 0, 390, 600)}));
    EXPECT_EQ(menuSubScreens(whole, {QRectF(0, 290, 800, 20)}),
              (QList<QRectF>{QRectF(0, 0, 800, 290), QRectF(0, 310, 800, 290)}));
    // A bound that spans neither direction splits nothing.
    EXPECT_EQ(menuSubScreens(whole, {QRectF(100, 100, 20, 20)}), QList<QRectF>{whole});

    // Only the bounds and the anchor are set. The results show that the default alignment places
    // the menu at the anchor's lower left.
    MenuLayoutInput in;
    in.avoidBounds = {hinge};
    in.anchor = QRectF(300, 100, 40, 20); // left part: the menu may not cross the hinge
    // From 300 the menu would reach 450, beyond the left part's edge at 390, so it is pushed back
    // to 390 − 150 = 240.
    EXPECT_EQ(menuLayoutPosition(in, kMenu, kOverlay), QPointF(240, 120));
    in.anchor = QRectF(420, 100, 40, 20);
    EXPECT_EQ(menuLayoutPosition(in, kMenu, kOverlay), QPointF(420, 120));
    in.anchor = QRectF(700, 100, 40, 20);
    // The right part ends with the overlay: 700 + 150 passes 800, which gives 650.
    EXPECT_EQ(menuLayoutPosition(in, kMenu, kOverlay), QPointF(650, 120));
    // Equally near both parts: the earlier (left) one.
    in.anchor = QRectF(380, 100, 40, 20);
    // The anchor runs from 380 to 420 and reaches 10 into each part, so only their order decides.
    EXPECT_EQ(menuLayoutPosition(in, kMenu, kOverlay), QPointF(240, 120));
}
