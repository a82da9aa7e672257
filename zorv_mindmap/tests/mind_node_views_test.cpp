// Node rendering: connectors, level colours, expand buttons, the toolbar's place and
// double taps on a node.
#include "mind_views_fixtures.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/widgets/node_tool_widget.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace zorv::mindmap::test {
namespace {

using namespace std::chrono_literals;

// How many pixels of the column are not white.
int nodeViewsInkInColumn(const QImage &image, int x, int fromY, int toY) {
    // Both ends of the range are counted. The comparison is exact, so a faintly tinted edge pixel
    // counts as ink as well.
    int ink = 0;
    for (int y = fromY; y <= toY; ++y)
        if (image.pixelColor(x, y) != QColor(Qt::white))
            ++ink;
    return ink;
}

TEST(MindConnectors, WidthAndStraightStartFollowTheScale) {
    for (const double scale : {1.0, 2.0}) {
        LinePath line;
        line.color = QColor::fromRgb(0xF10505);
        line.start = QPointF(20, 50);
        line.end = QPointF(200, 150);
        line.scale = scale;
        // The path: a straight start of 12 × scale, then the curve.
        const QPainterPath path = line.path();
        // Element 1 ends the straight start: x is 32 at scale 1 and 44 at scale 2, still at the
        // height of the start point.
        EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(20 + 12 * scale, 50));
        // The path runs on past line.end by 4 × scale, to x 204 or 208, so a caller can't take end
        // as its last point.
        EXPECT_EQ(QPointF(path.elementAt(path.elementCount() - 1)), QPointF(200 + 4 * scale, 150));
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        LinePathPainter({line}).paint(painter, QSizeF(300, 200));
        // Painting has to be finished before the pixels are read. Column 25 lies inside the
        // straight start at both scales (20 to 32, 20 to 44), where no slope of the curve can make
        // the stroke look thicker.
        painter.end();
        // Across the straight start the stroke is 2 × scale pixels thick.
        EXPECT_EQ(nodeViewsInkInColumn(image, 25, 40, 60), int(2 * scale)) << scale;
        // The line's colour has red 241 and green 5; the loose bounds leave room for blending at
        // the stroke's edge.
        const QColor ink = image.pixelColor(25, 50);
        EXPECT_GT(ink.red(), 200);
        EXPECT_LT(ink.green(), 60);
    }
}

TEST(MindConnectors, ConnectorsOutsideTheCanvasAreNotPaintedAndDraggedOnesAreFaded) {
    LinePath outside;
    outside.color = Qt::black;
    // Even with the few pixels a path runs past its end, this connector stays left of x = 0.
    outside.start = QPointF(-200, 50);
    outside.end = QPointF(-10, 80);
    LinePath dragged;
    dragged.color = Qt::black;
    dragged.start = QPointF(10, 20);
    dragged.end = QPointF(90, 20);
    dragged.isDragged = true;
    // The image starts transparent, so the alpha read back below is that of the connector alone.
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LinePathPainter({outside, dragged}).paint(painter, QSizeF(100, 100));
    painter.end();
    // Row 65 lies between the outside connector's heights of 50 and 80 and far from the dragged
    // one at 20, so ink here could only come from the first.
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(image.pixelColor(x, 65).alpha(), 0);
    // 102 is 0.4 × 255: a dragged connector in opaque black is painted at 40 percent.
    EXPECT_EQ(image.pixelColor(50, 20).alpha(), 102);
}

TEST(MindNodeViews, LevelColoursOfConnectorsAndExpandButtons) {
    MindCanvasFixture f(mmSampleTree());
    // A connector is known by the node at its child end, so the content of that node serves as the
    // key.
    QHash<QString, QColor> colours;
    for (const LinePath &line : f.canvas->connectors())
        colours.insert(line.node->info->content.value_or(""), line.color);
    EXPECT_EQ(colours.value(QStringLiteral("A")), QColor::fromRgb(0xF10505));
    EXPECT_EQ(colours.value(QStringLiteral("B")), QColor::fromRgb(0xFF6400));
    EXPECT_EQ(colours.value(QStringLiteral("C")), QColor::fromRgb(0xF4A101));
    // Inside branch 2 every connector takes its colour.
    EXPECT_EQ(colours.value(QStringLiteral("C1")), QColor::fromRgb(0xF4A101));
    // The sample tree has ten nodes, and each but the root has one connector leading to it. The
    // contents must differ, or entries would overwrite each other and lower the count.
    EXPECT_EQ(colours.size(), 9);
    // The connector starts 4 × scale inside the parent and ends 4 × scale inside the child.
    const QRectF plan = f.rect(QStringLiteral("Plan"));
    const QRectF a = f.rect(QStringLiteral("A"));
    for (const LinePath &line : f.canvas->connectors())
        if (line.node->info->content == QStringLiteral("A")) {
            EXPECT_EQ(line.start, QPointF(plan.right() - 4, plan.center().y()));
            EXPECT_EQ(line.end, QPointF(a.left() + 4, a.center().y()));
        }
    for (const MindPositionedView &view : f.canvas->views())
        if (view.kind == MindPositionedView::Kind::expandButton && view.node->depth == 0) {
            // The root belongs to no branch, and its button is black rather than in a branch
            // colour.
            EXPECT_EQ(view.buttonColor, QColor::fromRgb(0x000000));
            // The circle is 16 × scale across and starts 4 × scale right of the node.
            EXPECT_EQ(view.circleRect(), QRectF(plan.right() + 4, plan.center().y() - 8, 16, 16));
        }
}

TEST(MindNodeViews, ExpandButtonAppearsOnHover) {
    MindCanvasFixture f(mmSampleTree());
    const MindPositionedView *button = nullptr;
    for (const MindPositionedView &view : f.canvas->views())
        if (view.kind == MindPositionedView::Kind::expandButton && view.node->info->content == QStringLiteral("B"))
            button = &view;
    // The view is in the list although the button isn't shown yet: hiding is a matter of painting,
    // not of leaving the view out.
    ASSERT_NE(button, nullptr);
    // The circle has a radius of 8, so a point 5 below its centre is still well inside.
    const QPoint inCircle = (button->circleRect().center() + QPointF(0, 5)).toPoint();
    const QColor hidden = f.canvas->grabCanvas().pixelColor(inCircle);
    EXPECT_EQ(hidden, QColor(Qt::white)); // the connector passes through the centre, not 5 below it
    // A move with no button held counts as hovering, not as dragging.
    f.move(f.centre(QStringLiteral("B")), Qt::NoButton);
    EXPECT_TRUE(f.find(QStringLiteral("B"))->isHover);
    const QColor shown = f.canvas->grabCanvas().pixelColor(inCircle);
    EXPECT_EQ(shown, MindLevelStyle::getExpandButtonColor(*f.find(QStringLiteral("B"))));
    // Leaving the node hides it again; a collapsed node shows it always.
    f.move(QPointF(3, 3), Qt::NoButton);
    EXPECT_FALSE(f.find(QStringLiteral("B"))->isHover);
    // The argument decides for a node that is neither hovered nor collapsed: false keeps its
    // button hidden.
    EXPECT_FALSE(button->expandButtonOpaque(false));
    EXPECT_TRUE(button->expandButtonOpaque(true)); // phones show it always
}

TEST(MindNodeViews, ExpandButtonContent) {
    MindNodePtr big = mmNode(QStringLiteral("big"));
    // 100 and 99 children sit on either side of the point where the number gives way to an
    // ellipsis.
    for (int i = 0; i < 100; ++i)
        big->addNodeToChildren(mmNode(QString::number(i)));
    MindNodePtr small = mmNode(QStringLiteral("small"));
    for (int i = 0; i < 99; ++i)
        small->addNodeToChildren(mmNode(QString::number(i)));
    MindFixture f(mmNode(QStringLiteral("root"), {big, small}));
    // Both are looked up in the fixture's tree, so the checks work on the nodes that the
    // controller changes.
    const MindNodePtr bigNode = f.find(QStringLiteral("big"));
    const MindNodePtr smallNode = f.find(QStringLiteral("small"));
    // An expanded node shows a minus however many children it has; the count matters only after
    // the toggles below.
    EXPECT_EQ(expandButtonContent(*bigNode), QStringLiteral("minus"));
    f.controller->toggleExpand(bigNode);
    f.controller->toggleExpand(smallNode);
    EXPECT_EQ(expandButtonContent(*bigNode), QStringLiteral("ellipsis"));
    EXPECT_EQ(expandButtonContent(*smallNode), QStringLiteral("99"));
}

TEST(MindNodeViews, ToolbarPlace) {
    const MindStyle *style = &MindLevelStyle::instance();
    MindNodePtr node = mmNode(QStringLiteral("x"));
    // Two conditions must hold for a toolbar: the node is selected by a tap and there is a style.
    // Each is left out once, and either gap gives no value.
    EXPECT_FALSE(buildToolWidget(style, *node, QRectF(0, 0, 100, 40), 1).has_value());
    node->isTapSelected = true;
    EXPECT_FALSE(buildToolWidget(nullptr, *node, QRectF(0, 0, 100, 40), 1).has_value());
    struct Case {
        QRectF node;
        QRectF bar;
    };
    // The bar is 142 wide. A node 100 wide is narrower, so the bar starts at its left edge, 100; a
    // node 300 wide ends at 400, so the bar starts at 400 - 142 = 258. The top is 200 - 4 - 32 =
    // 164 in both.
    const Case cases[] = {
        {QRectF(100, 200, 100, 40), QRectF(100, 164, 142, 32)}, // narrow: starts at the node's left edge
        {QRectF(100, 200, 300, 40), QRectF(258, 164, 142, 32)}, // wide: ends at its right edge
    };
    for (const Case &c : cases) {
        // Called with 2.0 here and 1.0 in the next test, yet a node at the same place gets the
        // same bar: neither the bar nor its gap grows with this argument.
        const std::optional<MindToolbarView> bar = buildToolWidget(style, *node, c.node, 2.0);
        ASSERT_TRUE(bar.has_value());
        EXPECT_EQ(bar->bar, c.bar);
        // The view's rect is 8 higher than the 32 of the bar itself.
        EXPECT_EQ(bar->rect.height(), 40);
        EXPECT_EQ(bar->bar.bottom(), c.node.top() - 4);
    }
    // Its buttons: edit, add child, add sibling, more; an image node has info instead of edit.
    NodeToolWidget tools(node);
    const auto items = tools.items(QRectF(0, 0, 142, 32));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items.front().first, NodeToolWidget::Item::edit);
    // The last button ends 8 before the bar's right edge, and its 24 are centred in the height of
    // 32, which leaves 4 above it.
    EXPECT_EQ(items.back().second, QRectF(142 - 8 - 24, 4, 24, 24));
    EXPECT_EQ(tools.moreMenuEntries(), (QStringList{QStringLiteral("复制"), QStringLiteral("粘贴"),
                                                    QStringLiteral("展开/折叠"), QStringLiteral("删除")}));
    node->info->image = QStringLiteral("asset");
    // The info button stands third, not in front where edit was, so a button's index means
    // different things for text and image nodes.
    EXPECT_EQ(tools.items(QRectF(0, 0, 142, 32))[2].first, NodeToolWidget::Item::imageInfo);
    // Entries for the picture lead the menu; only these three are compared.
    EXPECT_EQ(tools.moreMenuEntries().mid(0, 3), (QStringList{QStringLiteral("复制图片"), QStringLiteral("调整图片大小"),
                                                              QStringLiteral("打开文件")}));
}

// The toolbar never hides another node: above as usual, else below, right or left of its node.
TEST(MindNodeViews, TheToolbarKeepsClearOfOtherNodes) {
    const MindStyle *style = &MindLevelStyle::instance();
    MindNodePtr node = mmNode(QStringLiteral("x"));
    node->isTapSelected = true;
    const QRectF box(100, 200, 100, 40);
    // Each neighbour stands in the way of one place for the bar: above ends at 180, below starts
    // at 260, child starts at 250 and parent ends at 40.
    const QRectF above(100, 140, 100, 40), below(100, 260, 100, 40), child(250, 200, 100, 40), parent(-60, 200, 100, 40);
    struct Case {
        const char *what;
        std::vector<QRectF> others;
        QRectF bar;
    };
    // The places for this box are top 164 above, top 244 below, left 228 on the right and left -46
    // on the left. The gap is 4 except on the right, where 28 clears the expand button's circle.
    // When no place is free the covered area decides: in the hemmed case 2600 above, 600 below,
    // 3200 right and 2752 left, so below wins. In the tie, above and below both lose 1600, and the
    // earlier place is kept.
    const Case cases[] = {
        {"alone", {}, QRectF(100, 164, 142, 32)},
        {"a sibling above", {above}, QRectF(100, 244, 142, 32)},
        {"siblings above and below", {above, below}, QRectF(228, 204, 142, 32)},
        {"and a child to the right", {above, below, child}, QRectF(-46, 204, 142, 32)},
        {"hemmed in: the least covered", {QRectF(100, 150, 100, 40), QRectF(100, 270, 100, 40), child, parent},
         QRectF(100, 244, 142, 32)},
        {"a tie stays above", {above, below, child, parent}, QRectF(100, 164, 142, 32)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<MindToolbarView> bar = buildToolWidget(style, *node, box, 1.0);
        ASSERT_TRUE(bar.has_value());
        // buildToolWidget knows nothing of other nodes and puts the bar above; this call then
        // moves it in place if something is covered there.
        placeToolbarClearOf(*bar, box, c.others, 1.0);
        EXPECT_EQ(bar->bar, c.bar);
        EXPECT_EQ(bar->rect.height(), 40);
        // The rect has to move along with the bar, so their right edges still meet after the
        // shift.
        EXPECT_EQ(bar->bar.right(), bar->rect.right());
    }

    // On the canvas: the middle one of three siblings gets its toolbar beside it, clear of both.
    MindCanvasFixture f(mmSampleTree());
    // B1 and B3 take the room above and below B2, which leaves the sides.
    f.click(f.centre(QStringLiteral("B2")));
    ASSERT_EQ(f.selected(), QStringLiteral("B2"));
    ASSERT_EQ(f.canvas->toolbars().size(), 1u);
    const QRectF shown = f.canvas->toolbars().front().bar;
    for (const char *other : {"B1", "B3", "B", "Plan"})
        EXPECT_FALSE(shown.intersects(f.rect(QString::fromUtf8(other)))) << other;
}

TEST(MindNodeViews, TappedNodeGetsItsToolbarAndItsButtonsWork) {
    MindCanvasFixture f(mmSampleTree());
    f.click(f.centre(QStringLiteral("B1")));
    EXPECT_EQ(f.selected(), QStringLiteral("B1"));
    ASSERT_EQ(f.canvas->toolbars().size(), 1u);
    // Taken as a copy, so it stays usable when the clicks below change the canvas's toolbars.
    const MindToolbarView bar = f.canvas->toolbars().front();
    EXPECT_EQ(bar.node->info->content, QStringLiteral("B1"));
    // Add child, through the toolbar button.
    const auto items = NodeToolWidget(bar.node).items(bar.bar);
    // For a text node, index 1 is "add child", right after edit.
    f.click(items[1].second.center());
    // The new node's editor has the keyboard at once: a key typed right after the click lands in it.
    ASSERT_EQ(QApplication::focusWidget(), f.canvas->nodeEditor());
    // The typed character travels as the event's text; the key code plays no part.
    f.key(Qt::Key_unknown, Qt::NoModifier, QStringLiteral("子"), false, f.canvas->nodeEditor());
    zorv::test::pump(20ms);
    EXPECT_TRUE(f.controller->isEditing());
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1(子),B2,B3),C(C1))"));
    // "More" opens its menu; "展开/折叠" collapses B.
    f.click(f.centre(QStringLiteral("B")));
    zorv::test::pump(20ms);
    ASSERT_EQ(f.selected(), QStringLiteral("B"));
    ASSERT_EQ(f.canvas->toolbars().size(), 1u);
    const MindToolbarView bBar = f.canvas->toolbars().front();
    ASSERT_EQ(bBar.node->info->content, QStringLiteral("B"));
    f.click(NodeToolWidget(bBar.node).items(bBar.bar).back().second.center());
    QMenu *menu = f.canvas->openMenu();
    ASSERT_NE(menu, nullptr);
    QAction *toggle = nullptr;
    // Found by its label, so the order of the menu's entries may change without breaking this.
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("展开/折叠"))
            toggle = action;
    ASSERT_NE(toggle, nullptr);
    // Triggering the action does what choosing the entry would, without needing its place on the
    // screen.
    toggle->trigger();
    EXPECT_TRUE(f.find(QStringLiteral("B"))->isCollapsed());
}

// A node's "⋮" menu opens inside the window for every node of a low, narrow window: below its
// button where it fits, above it otherwise, never past an edge where its last entries would be cut.
TEST(MindNodeViews, TheMoreMenuOfEveryNodeOpensInsideTheWindow) {
    MindCanvasFixture f(mmSampleTree(), QSize(460, 240));
    // A menu is a window of its own with its geometry in screen coordinates, so the canvas is
    // mapped to them before the two are compared.
    const QRect window(f.canvas->mapToGlobal(QPoint(0, 0)), f.canvas->size());
    // Counts the menus really checked: nodes are skipped in three places below, and without this
    // the test could pass having opened none.
    int opened = 0;
    for (const char *content : {"Plan", "A", "A1", "A2", "B", "B1", "B2", "B3", "C", "C1"}) {
        SCOPED_TRACE(content);
        const QPointF at = f.centre(QString::fromUtf8(content));
        // In so small a window some nodes lie outside the viewport, where a click can't reach
        // them.
        if (!f.viewport()->rect().contains(at.toPoint()))
            continue;
        f.now += 1000; // apart from the last press: no double tap
        f.click(at);
        zorv::test::pump(20ms);
        if (f.canvas->toolbars().empty())
            continue;
        const MindToolbarView bar = f.canvas->toolbars().front();
        const QPointF more = NodeToolWidget(bar.node).items(bar.bar).back().second.center();
        // The node may be in view while its toolbar's last button is not.
        if (!f.viewport()->rect().contains(more.toPoint()))
            continue;
        f.now += 1000;
        f.click(more);
        QMenu *menu = f.canvas->openMenu();
        ASSERT_NE(menu, nullptr);
        // The geometry is read only once the menu is visible, when it has been given its final
        // place.
        ASSERT_TRUE(zorv::test::waitUntil([&] { return menu->isVisible(); }));
        ++opened;
        EXPECT_TRUE(window.contains(menu->geometry())) << "the menu " << menu->geometry().x() << ',' << menu->geometry().y() << ' '
                                                       << menu->width() << 'x' << menu->height() << " passes the window's edge";
        // Closed before the next round, so that openMenu then answers with the menu of the next
        // node.
        menu->close();
        zorv::test::pump(20ms);
    }
    EXPECT_GE(opened, 2);
}

TEST(MindNodeViews, SecondPressWithin300MsOpensTheEditor) {
    struct Case {
        qint64 gap;
        int taps;
        bool editing;
    };
    // 250 is inside the limit: the second press opens the editor and isn't reported as a tap,
    // leaving one. 400 is outside it, so both presses are plain taps and no editor opens.
    const Case cases[] = {{250, 1, true}, {400, 2, false}};
    for (const Case &c : cases) {
        MindCanvasFixture f(mmSampleTree());
        int taps = 0;
        f.canvas->setOnNodeTap([&](const MindNodePtr &) { ++taps; });
        const QPointF at = f.centre(QStringLiteral("B2"));
        f.press(at);
        f.release(at);
        // The gap is made by moving the fixture's clock, not by waiting. Press and release share
        // one moment, so it is the exact time between the two presses.
        f.now += c.gap;
        f.press(at);
        f.release(at);
        zorv::test::pump(20ms);
        EXPECT_EQ(taps, c.taps) << c.gap;
        EXPECT_EQ(f.find(QStringLiteral("B2"))->isEditing, c.editing) << c.gap;
        if (c.editing) {
            EXPECT_TRUE(f.waitEditor());
        }
    }
}

} // namespace
} // namespace zorv::mindmap::test
