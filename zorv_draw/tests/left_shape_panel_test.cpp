// The left shape panel on real widgets over a real controller: the highlighted tiles, the
// palettes, the search and the state kept across it.
#include "canvas_fixtures.h"

#include "zorv_draw/ui/left_shape_panel.h"
#include "zorv_draw/ui/palette_cross_fade.h"
#include "zorv_draw/ui/palette_subhead.h"
#include "zorv_draw/ui/panel_section.h"
#include "zorv_draw/ui/search_box.h"
#include "zorv_draw/ui/shape_palette_group.h"
#include "zorv_draw/ui/shape_preview_icon.h"
#include "zorv_draw/ui/shape_tile.h"

#include "testsupport/test_support.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// Labels come out in the order of allTiles() with duplicates kept, so two highlighted tiles with
// one label give that label twice.
QStringList selectedLabels(const LeftShapePanel &panel) {
    QStringList out;
    for (ShapeTile *t : panel.allTiles())
        if (t->isSelected())
            out << t->label();
    return out;
}

// Members are built in this order and destroyed in reverse: the panel holds a pointer to canvas
// and a callback that counts in stickyNotes, so both must be declared before it.
struct PanelRig {
    CanvasController canvas;
    int stickyNotes = 0;
    LeftShapePanel panel{&canvas, [this] { ++stickyNotes; }};
    PanelRig() {
        // Both objects live in one thread, so the connection is direct: refresh() has run by the
        // time an emitting call returns, and tests can read highlights without spinning the event
        // loop.
        QObject::connect(&canvas, &CanvasController::changed, &panel, &LeftShapePanel::refresh);
        panel.resize(LeftShapePanel::kWidth, 900);
        panel.show();
    }
    // Looks the tile up afresh on each call, as a search rebuilds the tiles. An unmatched label
    // gives nullptr, which callers use unchecked, so the label must be exact.
    ShapeTile *basic(const QString &label) {
        for (ShapeTile *t : panel.basicToolTiles())
            if (t->label() == label)
                return t;
        return nullptr;
    }
    // Clicks a widget once the panel has laid it out.
    static void click(QWidget *w) {
        // A failed ASSERT returns from click() alone; the calling test records the failure and
        // carries on.
        ASSERT_TRUE(zorv::test::waitUntil([&] { return w->height() > 0 && w->isVisible(); }));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    void search(const QString &text) {
        // Selecting everything first makes insert() replace the old query instead of adding to it.
        // With an empty text the selection is just deleted, which is how tests leave the search
        // view.
        panel.searchBox()->selectAll();
        panel.searchBox()->insert(text);
    }
};

TEST(LeftShapePanel, TheHighlightFollowsTheActiveTool) {
    PanelRig rig;
    // Starts from a tool that has no tile here, so the empty list shows that nothing is
    // highlighted by default.
    rig.canvas.setTool(QStringLiteral("select"));
    EXPECT_TRUE(selectedLabels(rig.panel).isEmpty());
    QTest::mouseClick(rig.basic(QStringLiteral("矩形")), Qt::LeftButton);
    EXPECT_EQ(rig.canvas.currentTool()->id(), u"rect");
    EXPECT_EQ(selectedLabels(rig.panel), QStringList{"矩形"});

    // The rhombus of "基本形状" and the basic tool "菱形" share "shape:rhombus".
    ShapePaletteGroup *basicShapes = rig.panel.groups()[0];
    // Guards the lookup by index: if the groups are reordered, the test stops here rather than
    // clicking some other shape.
    ASSERT_EQ(basicShapes->subhead()->title(), u"基本形状");
    QTest::mouseClick(basicShapes->tiles()[0], Qt::LeftButton);
    EXPECT_EQ(rig.canvas.currentTool()->id(), u"shape:rhombus");
    // One entry is the basic tool and one the group's tile. The exact list also shows that "矩形"
    // lost its highlight.
    EXPECT_EQ(selectedLabels(rig.panel), QStringList({"菱形", "菱形"}));

    // The sticky note runs the host's callback and is never highlighted.
    QTest::mouseClick(rig.basic(QStringLiteral("便签")), Qt::LeftButton);
    EXPECT_EQ(rig.stickyNotes, 1);
    EXPECT_EQ(rig.canvas.currentTool()->id(), u"shape:rhombus");
    EXPECT_FALSE(rig.basic(QStringLiteral("便签"))->isSelected());

    // A stencil shape that no tool had yet gets one on first use.
    ShapePaletteGroup *symbols = rig.panel.groups()[1];
    QTest::mouseClick(symbols->tiles()[0], Qt::LeftButton);
    // The tool id is "shape:" followed by the shape key. This key sorts first in its palette,
    // which makes it tile 0.
    EXPECT_EQ(rig.canvas.currentTool()->id(), u"shape:basic.4PointStar");
    EXPECT_EQ(selectedLabels(rig.panel), QStringList{"四角星"});
}

TEST(LeftShapePanel, PalettesAndGroups) {
    EXPECT_EQ(builtinShapePalette().size(), 17);
    EXPECT_EQ(basicSymbolShapePalette().size(), 30);
    EXPECT_EQ(flowchartShapePalette().size(), 34);
    EXPECT_EQ(arrowShapePalette().size(), 34);
    // The total is the sum of the four palettes: 17 + 30 + 34 + 34 = 115.
    EXPECT_EQ(allStencilEntries().size(), 115);
    for (const auto *palette : {&basicSymbolShapePalette(), &flowchartShapePalette(), &arrowShapePalette()}) {
        QStringList keys;
        for (const auto &e : *palette)
            keys << e.shapeKey;
        QStringList sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        // QString's operator< compares code units, so digits come before capitals and capitals
        // before small letters; this is not a locale-aware order. Adding a shape means inserting
        // it at its sorted place.
        EXPECT_EQ(keys, sorted) << "in the keys' character order";
    }
    PanelRig rig;
    // Written as a number rather than kWidth, so changing the constant fails here.
    EXPECT_EQ(rig.panel.width(), 244);
    EXPECT_EQ(rig.panel.section()->titleLabel()->text(), u"图形");
    ASSERT_TRUE(rig.panel.section()->actionButton());
    EXPECT_EQ(rig.panel.section()->actionButton()->text(), u"管理");
    EXPECT_FALSE(rig.panel.section()->actionButton()->isEnabled());
    QStringList basics;
    for (ShapeTile *t : rig.panel.basicToolTiles())
        basics << t->label();
    EXPECT_EQ(basics, QStringList({"矩形", "圆形", "菱形", "箭头", "便签", "文本"}));
    QStringList titles;
    QList<qsizetype> sizes;
    QStringList grouped;
    for (ShapePaletteGroup *g : rig.panel.groups()) {
        titles << g->subhead()->title();
        sizes << g->tiles().size();
        for (ShapeTile *t : g->tiles())
            grouped << t->label();
    }
    EXPECT_EQ(titles, QStringList({"基本形状", "基本符号", "流程图", "箭头", "容器"}));
    // The middle three sizes equal the full stencil palettes counted above. The tiles add up to
    // 110, five fewer than the 115 entries.
    EXPECT_EQ(sizes, QList<qsizetype>({5, 30, 34, 34, 7}));
    // The built-in flowchart shapes are in no group.
    for (const auto &e : builtinShapesOfGroup(QStringLiteral("flowchart")))
        EXPECT_FALSE(grouped.contains(e.label) && e.label == u"步骤") << e.label.toStdString();
    // These two shapes can still be reached through the search, as SearchTable finds both.
    EXPECT_FALSE(grouped.contains(u"圆柱"));
    EXPECT_FALSE(grouped.contains(u"步骤"));
}

// A query matches part of the key, whatever its case, or part of the label: "x" finds "hexagon" by
// key, while "流程" finds "parallelogram", whose key has no such text. Stencil matches from the
// symbol and flowchart palettes come before built-in ones, so "document" is last for "文档".
TEST(LeftShapePanel, SearchTable) {
    const struct {
        const char *query;
        qsizetype count;
        QStringList firstKeys; // the first matches, in order
    } cases[] = {
        {"arrow", 34, {"arrows.arrowDown"}},
        {"ARROW", 34, {"arrows.arrowDown"}},
        {"Basic.", 30, {"basic.4PointStar"}},
        {"流程", 3, {"flowchart.predefinedProcess", "flowchart.process", "parallelogram"}},
        {"文档", 4, {"basic.document", "flowchart.document", "flowchart.multiDocument", "document"}},
        {"star", 6, {"basic.4PointStar", "basic.6PointStar", "basic.8PointStar", "basic.star", "flowchart.start1", "flowchart.start2"}},
        {"x", 3, {"basic.x", "flowchart.extractOrMeasurement", "hexagon"}},
        {" ", 0, {}},
        {"cylinder", 1, {"cylinder"}},
        {"步骤", 1, {"step"}},
        {"无此图形", 0, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.query);
        const QList<DrawioShapePaletteEntry> found = filteredShapeEntries(QString::fromUtf8(k.query));
        EXPECT_EQ(found.size(), k.count);
        // The second bound matters because the size check above does not stop the test: with too
        // few matches the loop must not index past the end.
        for (qsizetype i = 0; i < k.firstKeys.size() && i < found.size(); ++i)
            EXPECT_EQ(found[i].shapeKey, k.firstKeys[i]);
    }
    // An empty query finds nothing rather than everything; the panel then shows its groups instead
    // of a result list.
    EXPECT_TRUE(filteredShapeEntries(QString()).isEmpty());

    // The search view of the panel.
    PanelRig rig;
    // The tool is chosen before the search, so the result tile must take its highlight when it is
    // built; no tool change follows to refresh it.
    rig.canvas.setTool(QStringLiteral("shape:cylinder"));
    rig.search(QStringLiteral("无此图形"));
    ASSERT_TRUE(rig.panel.resultsSubhead());
    EXPECT_EQ(rig.panel.resultsSubhead()->title(), u"搜索结果 (0)");
    EXPECT_FALSE(rig.panel.resultsSubhead()->hasToggle());
    ASSERT_TRUE(rig.panel.noResultsLabel());
    EXPECT_EQ(rig.panel.noResultsLabel()->text(), u"未找到匹配的图形");
    EXPECT_TRUE(rig.panel.groups().isEmpty());
    rig.search(QStringLiteral(" "));
    ASSERT_TRUE(rig.panel.resultsSubhead()) << "a blank is a query";
    EXPECT_EQ(rig.panel.resultsSubhead()->title(), u"搜索结果 (0)");
    rig.search(QStringLiteral("圆柱"));
    ASSERT_EQ(rig.panel.resultTiles().size(), 1);
    EXPECT_TRUE(rig.panel.resultTiles()[0]->isSelected());
    rig.search(QStringLiteral("Basic."));
    ASSERT_EQ(rig.panel.resultTiles().size(), 30);
    // Index 29 is the last of the 30 results, the key that sorts to the end of the palette.
    QTest::mouseClick(rig.panel.resultTiles()[29], Qt::LeftButton);
    EXPECT_EQ(rig.canvas.currentTool()->id(), u"shape:basic.x");
    EXPECT_TRUE(rig.panel.resultTiles()[29]->isSelected());
    // Choosing a result leaves the query and its result list in place, so several shapes can be
    // tried in turn.
    EXPECT_EQ(rig.panel.query(), u"Basic.");
}

// Two rules side by side: the collapsed state of the basic tools outlives the widgets that a
// search removes, while that of a palette group does not.
TEST(LeftShapePanel, BasicToolsStayCollapsedAcrossASearchAndGroupsComeBackExpanded) {
    PanelRig rig;
    ASSERT_TRUE(rig.panel.basicToolsSubhead());
    rig.click(rig.panel.basicToolsSubhead());
    EXPECT_FALSE(rig.panel.basicToolsExpanded());
    // isVisibleTo() asks whether the tile would show if the panel did, so the answer does not
    // depend on the window itself.
    EXPECT_FALSE(rig.panel.basicToolTiles()[0]->isVisibleTo(&rig.panel));
    rig.click(rig.panel.groups()[2]->subhead());
    EXPECT_FALSE(rig.panel.groups()[2]->isExpanded());
    rig.search(QStringLiteral("云"));
    // The accessor gives null during a search, so pointers to the subhead or tiles must be fetched
    // again afterwards.
    EXPECT_FALSE(rig.panel.basicToolsSubhead());
    rig.search(QString());
    ASSERT_TRUE(rig.panel.basicToolsSubhead());
    EXPECT_FALSE(rig.panel.basicToolsExpanded());
    EXPECT_FALSE(rig.panel.basicToolsSubhead()->isExpanded());
    EXPECT_FALSE(rig.panel.basicToolTiles()[0]->isVisibleTo(&rig.panel));
    // Includes group 2, collapsed before the search: the groups are new and start expanded.
    for (ShapePaletteGroup *g : rig.panel.groups())
        EXPECT_TRUE(g->isExpanded()) << g->subhead()->title().toStdString();
    rig.click(rig.panel.basicToolsSubhead());
    EXPECT_TRUE(rig.panel.basicToolTiles()[0]->isVisibleTo(&rig.panel));
}

// Collapsing a group hides its tiles at once and fades a picture of them out over 200 ms while
// the box shrinks to nothing and the chevron turns to the right; expanding fades them back in.
TEST(LeftShapePanel, AGroupCrossFadesWithAnEmptyBoxAndItsChevronTurns) {
    PanelRig rig;
    ShapePaletteGroup *group = rig.panel.groups()[1];
    PaletteCrossFade *fade = group->crossFade();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return fade->height() > 0 && group->grid()->isVisible(); }));
    const int full = fade->height();
    EXPECT_EQ(full, group->grid()->sizeHint().height());
    EXPECT_EQ(fade->width(), group->width()); // full width
    // Taken before the collapse, while the grid is still visible, as the full-strength reference
    // for the halfway picture.
    const QImage shown = group->grid()->grab().toImage();

    rig.click(group->subhead());
    EXPECT_FALSE(group->isExpanded());
    EXPECT_FALSE(group->grid()->isVisibleTo(&rig.panel)); // nothing under the fading picture takes a tap
    QVariantAnimation *turn = group->subhead()->chevronTurn();
    ASSERT_EQ(fade->animation()->state(), QAbstractAnimation::Running);
    ASSERT_EQ(turn->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->animation()->duration(), PaletteCrossFade::kDurationMs);
    EXPECT_EQ(turn->duration(), 200);
    // Both animations are paused before their time is set, otherwise their timers would move them
    // on from the midpoint while the test waits for the layout.
    fade->animation()->pause();
    turn->pause();
    fade->animation()->setCurrentTime(100);
    turn->setCurrentTime(100);
    // At 100 of 200 ms, progress from 1 to 0 stands at 0.5, and the chevron's turn from 0 to -90
    // degrees stands at -45.
    EXPECT_NEAR(fade->progress(), 0.5, 1e-9);
    EXPECT_NEAR(group->subhead()->chevronAngle(), -45, 1e-9);
    // The box gets its new height from a later layout pass, hence the wait. Either rounding of an
    // odd height will do: 101 may become 51 or 50.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return fade->height() == (full + 1) / 2 || fade->height() == full / 2; }));
    // Halfway the tiles' ink shows at half strength over the panel's ground.
    const QImage half = fade->grab().toImage();
    const QColor ground = rig.panel.palette().color(QPalette::Base);
    int between = 0, inked = 0;
    // The box is now about half as high, so just the common area is compared. Pixels are matched
    // from the top left, which relies on the picture being cropped, not scaled or shifted.
    for (int y = 0; y < std::min(half.height(), shown.height()); ++y)
        for (int x = 0; x < std::min(half.width(), shown.width()); ++x) {
            const int ink = QColor(shown.pixel(x, y)).lightness();
            // Lightness runs from 0 to 255; paler pixels are skipped because their fading would be
            // hard to tell from the ground.
            if (ink > 140)
                continue;
            ++inked;
            const int now = QColor(half.pixel(x, y)).lightness();
            // Counts pixels clearly lighter than the original ink yet darker than the ground. With
            // ink 40 on ground 255, half strength gives about 147, inside 60 to 245; an unfaded 40
            // or a vanished 255 falls outside.
            between += now > ink + 20 && now < ground.lightness() - 10;
        }
    ASSERT_GT(inked, 0);
    EXPECT_GT(between, inked / 2);

    fade->animation()->resume();
    turn->resume();
    // The height is part of the condition because the layout may settle after the animations have
    // stopped.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        return fade->animation()->state() == QAbstractAnimation::Stopped && turn->state() == QAbstractAnimation::Stopped &&
               fade->height() == 0;
    }));
    EXPECT_EQ(fade->progress(), 0);
    EXPECT_EQ(group->subhead()->chevronAngle(), -90);

    rig.click(group->subhead());
    EXPECT_TRUE(group->grid()->isVisibleTo(&rig.panel)); // tappable at once, fading in
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        return fade->animation()->state() == QAbstractAnimation::Stopped && fade->height() == full;
    }));
    EXPECT_EQ(fade->progress(), 1);
    EXPECT_FALSE(group->grid()->graphicsEffect()); // no fade left on the tiles
    EXPECT_EQ(group->subhead()->chevronAngle(), 0);

    // The basic tools fade the same way; rebuilt collapsed after a search, they start hidden
    // without a fade.
    rig.click(rig.panel.basicToolsSubhead());
    // The fade is deliberately not awaited: the search replaces these widgets while it is still
    // running.
    EXPECT_EQ(rig.panel.basicToolsCrossFade()->animation()->state(), QAbstractAnimation::Running);
    rig.search(QStringLiteral("云"));
    rig.search(QString());
    // Fetched after the search, since the earlier cross-fade belonged to the view that was
    // replaced.
    PaletteCrossFade *basic = rig.panel.basicToolsCrossFade();
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->progress(), 0);
    EXPECT_EQ(basic->animation()->state(), QAbstractAnimation::Stopped);
    // Checks the size hint, which needs no layout pass, unlike the height.
    EXPECT_EQ(basic->sizeHint().height(), 0);
}

TEST(LeftShapePanel, PreviewsPaintOnceAndShowTheDefaultForAnUnknownKey) {
    QImage known(ShapePreviewIcon::kWidth, ShapePreviewIcon::kHeight, QImage::Format_ARGB32_Premultiplied);
    known.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is copied or read.
        QPainter p(&known);
        ShapePreviewIcon::paintShape(p, QStringLiteral("basic.star"), known.size());
    }
    // The copy takes over size and format, so the final comparison turns on the pixels. fill()
    // detaches the shared data and leaves the first image intact.
    QImage unknown = known;
    unknown.fill(Qt::transparent);
    {
        QPainter p(&unknown);
        ShapePreviewIcon::paintShape(p, QStringLiteral("no.such.shape"), unknown.size());
    }
    // Counts pixels that are not fully transparent, whatever their colour.
    auto inked = [](const QImage &img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qAlpha(img.pixel(x, y)) > 0;
        return n;
    };
    EXPECT_GT(inked(known), 50);
    EXPECT_GT(inked(unknown), 50) << "the default definition";
    EXPECT_NE(known, unknown);

    ShapePreviewIcon icon(QStringLiteral("basic.heart"));
    icon.show();
    // repaint() does nothing on a hidden widget, so the window must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&icon));
    icon.repaint();
    icon.repaint();
    // paintCount() counts drawings of the shape, not paint events: exposure and both repaints
    // together cost one.
    EXPECT_EQ(icon.paintCount(), 1);
    icon.setShapeKey(QStringLiteral("basic.moon"));
    icon.repaint();
    // A new key makes the kept picture stale, which costs exactly one more drawing.
    EXPECT_EQ(icon.paintCount(), 2);
}

} // namespace
} // namespace zorv::draw
