// The right inspector on real widgets over a real controller: what it shows for nothing, one
// or several elements of each kind, the layers, the fields, and the history its edits make.
#include "canvas_fixtures.h"

#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/ui/inspector_fields.h"
#include "zorv_draw/ui/inspector_utils.h"
#include "zorv_draw/ui/layer_row.h"
#include "zorv_draw/ui/panel_section.h"
#include "zorv_draw/ui/right_inspector_panel.h"

#include "testsupport/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <numbers>

namespace zorv::draw {
namespace {

using namespace test;

// The controller is declared before the panel, so it exists when the panel takes its address and
// is destroyed only after the panel. Swapping the two members would break both.
struct InspectorRig {
    CanvasController canvas;
    RightInspectorPanel panel{&canvas};
    InspectorRig() {
        // Mouse clicks and the layer drag need widgets with real geometry, so the panel gets a
        // size and is shown before a test starts.
        panel.resize(RightInspectorPanel::kWidth, 1400);
        panel.show();
    }
    // Both lookups go by the visible label as UTF-8. The result here is dereferenced unchecked, so
    // a label that is renamed in the panel has to be renamed in these tests too.
    QString text(const char *readout) { return panel.readout(QString::fromUtf8(readout))->text(); }
    SliderField *slider(const char *label) { return panel.slider(QString::fromUtf8(label)); }
};

// The rectangle is given as left, top, right, bottom. One opacity goes to both stroke and fill,
// and the radius of 4 is what the corner slider is later expected to show.
std::shared_ptr<const RectElement> filledRect(const QString &id, const Rect &r, double width = 3, double opacity = 1) {
    RectElement::Fields f;
    f.rect = r;
    f.strokeStyle = PaintStyle{0xFF112233, width, opacity, StrokeJoin::round, PaintingStyle::stroke};
    f.fillStyle = PaintStyle{0xFFDDEEFF, 0, opacity, StrokeJoin::round, PaintingStyle::fill};
    f.borderRadius = 4;
    return RectElement::create(id, f);
}

TEST(RightInspector, NothingSelectedEditsTheBrush) {
    InspectorRig rig;
    // The brush is set after the panel was built, so the checks below also prove that the panel
    // follows the controller instead of reading it once.
    rig.canvas.updateBrushSettings(BrushSettings{0xFF445566, 2, 0.8, 0xFFABCDEF});
    for (const char *r : {"X", "Y", "宽", "高"})
        EXPECT_EQ(rig.text(r), u"-") << r;
    EXPECT_FALSE(rig.panel.fillButton()->isEnabled());
    EXPECT_EQ(rig.panel.fillButton()->color(), 0xFFABCDEFu);
    EXPECT_EQ(rig.panel.strokeButton()->color(), 0xFF445566u);
    // The width slider shows the brush's width but stays disabled: with nothing selected, colour
    // and opacity can be edited here, width cannot.
    EXPECT_FALSE(rig.slider("描边宽度")->isEnabled());
    EXPECT_EQ(rig.slider("描边宽度")->readout(), u"2");
    EXPECT_FALSE(rig.panel.content()->field()->isEnabled());
    EXPECT_EQ(rig.panel.content()->field()->placeholderText(), u"未选择对象");
    // 14, 0 and 7 are the values shown when there is no element to read; none of them is among the
    // brush settings above.
    EXPECT_EQ(rig.slider("字号")->readout(), u"14");
    EXPECT_FALSE(rig.slider("字号")->isEnabled());
    EXPECT_EQ(rig.slider("角度")->readout(), u"0");
    EXPECT_FALSE(rig.slider("角度")->isEnabled());
    EXPECT_EQ(rig.slider("圆角")->readout(), u"7");
    EXPECT_FALSE(rig.slider("圆角")->isEnabled());
    // isVisibleTo asks whether the section is hidden relative to the panel, so the answer does not
    // depend on the window really being on screen.
    EXPECT_FALSE(rig.panel.mindmapSection()->isVisibleTo(&rig.panel));
    EXPECT_FALSE(rig.panel.arrowSection()->isVisibleTo(&rig.panel));
    // The swatches and the opacity edit the brush.
    QTest::mouseClick(rig.panel.strokeSwatches()[5], Qt::LeftButton);
    EXPECT_EQ(rig.canvas.brushSettings().color, 0xFF263442u);
    QTest::mouseClick(rig.panel.textSwatches()[1], Qt::LeftButton);
    // The text swatches write the same brush colour as the stroke swatches, so this click replaces
    // the colour set just before.
    EXPECT_EQ(rig.canvas.brushSettings().color, 0xFFE6F1FBu);
    rig.slider("透明度")->slider()->setValue(500);
    EXPECT_DOUBLE_EQ(rig.canvas.brushSettings().opacity, 0.5);
    EXPECT_EQ(rig.slider("透明度")->readout(), u"0.50");
    // Brush edits leave no history. This has to be checked before the layer button is clicked, so
    // that it speaks of the brush edits alone.
    EXPECT_FALSE(rig.canvas.canUndo());
    // The layers work.
    QTest::mouseClick(rig.panel.layersSection()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(rig.canvas.layers().size(), 2);
}

TEST(RightInspector, KindsTable) {
    InspectorRig rig;
    DrawioShapeElement::Fields stencil;
    stencil.shapeKey = QStringLiteral("basic.star");
    stencil.rect = {10, 20, 110, 80};
    stencil.label.labelStyle.fontSize = 20;
    TextElement::Fields text;
    text.position = {0, 300};
    text.text = QStringLiteral("文字");
    // An unset size must still show a number: the slider is expected to fall back to 14.
    text.style.fontSize.reset();
    text.textAlign = TextAlign::justify;
    // 3π/2 is 270 degrees. Angles are shown from -180 up to but not including 180, so it reads 270
    // - 360 = -90.
    text.rotation = 3 * std::numbers::pi / 2;
    LineElement::Fields line;
    line.start = {0, 500};
    line.end = {100, 500};
    line.label.label = QStringLiteral("连线");
    ArrowElement::Fields arrow;
    arrow.start = {0, 600};
    arrow.end = {100, 600};
    // List order matters, as it decides which of several selected elements is inspected. The
    // rectangle's stroke is 30 wide and reaches 15 beyond its edge, so its left bound is 12.5 - 15
    // = -2.5.
    rig.canvas.replaceElements({filledRect("rect", {12.5, 40, 62.5, 100}, 30), DrawioShapeElement::create("stencil", stencil),
                                TextElement::create("text", text), LineElement::create("line", line),
                                ArrowElement::create("arrow", arrow)});
    rig.canvas.updateBrushSettings(BrushSettings{0xFF445566, 2, 1, std::nullopt});

    // Several selected: only the first in element order.
    rig.canvas.setSelection({"stencil", "rect"});
    EXPECT_EQ(rig.panel.inspected()->id(), u"rect");
    EXPECT_EQ(rig.text("X"), u"-3") << "the bounds take in the stroke: -2.5, halves away from zero";
    EXPECT_EQ(rig.slider("描边宽度")->readout(), u"30");
    EXPECT_EQ(rig.slider("描边宽度")->slider()->value(), SliderField::kSteps) << "the thumb at the end";
    EXPECT_EQ(rig.slider("圆角")->readout(), u"4");
    EXPECT_TRUE(rig.slider("圆角")->isEnabled());

    rig.canvas.select(QStringLiteral("stencil"));
    EXPECT_EQ(rig.slider("字号")->readout(), u"20");
    EXPECT_FALSE(rig.slider("圆角")->isEnabled());
    EXPECT_TRUE(rig.panel.fillButton()->isEnabled());

    rig.canvas.select(QStringLiteral("text"));
    EXPECT_EQ(rig.slider("字号")->readout(), u"14");
    EXPECT_EQ(rig.slider("角度")->readout(), u"-90");
    for (QToolButton *s : rig.panel.alignment()->segments())
        EXPECT_FALSE(s->isChecked()) << "a justified text selects no segment";
    EXPECT_EQ(rig.panel.fontWeight()->currentText(), u"半粗");
    EXPECT_EQ(rig.panel.content()->field()->toPlainText(), u"文字");

    rig.canvas.select(QStringLiteral("line"));
    EXPECT_TRUE(rig.panel.arrowSection()->isVisibleTo(&rig.panel));
    EXPECT_TRUE(rig.panel.arrowMode()->options()[0]->isChecked());
    EXPECT_FALSE(rig.panel.fillButton()->isEnabled());
    EXPECT_EQ(rig.panel.strokeButton()->color(), 0xFF445566u);
    EXPECT_FALSE(rig.slider("角度")->isEnabled());
    EXPECT_TRUE(rig.panel.alignment()->segments()[1]->isChecked());
    EXPECT_EQ(rig.panel.content()->field()->toPlainText(), u"连线");
    QTest::mouseClick(rig.panel.arrowMode()->options()[2], Qt::LeftButton);
    // The line is fetched again by id because elements are immutable: an edit puts a new object in
    // place of the old one.
    EXPECT_EQ(lineArrowStyleOf(rig.canvas.elementById("line"))->mode(), LineArrowMode::both);
    // The opacity with a line edits the brush and leaves the line.
    const ElementPtr lineBefore = rig.canvas.elementById("line");
    rig.slider("透明度")->slider()->setValue(250);
    EXPECT_DOUBLE_EQ(rig.canvas.brushSettings().opacity, 0.25);
    // This compares pointers, so even a replacement by an identical copy would fail.
    EXPECT_EQ(rig.canvas.elementById("line"), lineBefore);

    rig.canvas.select(QStringLiteral("arrow"));
    EXPECT_FALSE(rig.panel.arrowSection()->isVisibleTo(&rig.panel)) << "an arrow has no arrow section";
}

TEST(RightInspector, LayersTable) {
    InspectorRig rig;
    ASSERT_EQ(rig.panel.layerRows().size(), 1);
    EXPECT_FALSE(rig.panel.layerRows()[0]->deleteButton()->isEnabled());
    EXPECT_EQ(rig.panel.layerRows()[0]->deleteButton()->toolTip(), u"至少保留一个图层");
    EXPECT_TRUE(rig.panel.layerRows()[0]->isActive());
    rig.canvas.addLayer();
    ASSERT_EQ(rig.panel.layerRows().size(), 2);
    for (LayerRow *r : rig.panel.layerRows()) {
        EXPECT_TRUE(r->deleteButton()->isEnabled());
        EXPECT_EQ(r->deleteButton()->toolTip(), u"删除图层");
    }
    // Visibility and activation through the rows.
    const QString first = rig.canvas.layers()[0].id;
    // Row i stands for layers()[i], so the first row must act on the first id. The rows are asked
    // for anew after each change instead of being kept.
    QTest::mouseClick(rig.panel.layerRows()[0]->visibilityButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.canvas.isLayerVisible(first));
    EXPECT_EQ(rig.panel.layerRows()[0]->visibilityButton()->toolTip(), u"显示");
    QTest::mouseClick(rig.panel.layerRows()[0]->nameLabel(), Qt::LeftButton);
    EXPECT_EQ(rig.canvas.activeLayerId(), first);

    // Drops: the first of four below the third (slot 3), the fourth to the top (slot 0).
    EXPECT_EQ(RightInspectorPanel::reorderForDrop(0, 3), (std::pair<qsizetype, qsizetype>(0, 2)));
    // A slot is a gap counted with the dragged row still in place. Moving down, taking the row out
    // shifts the gap by one, so row 0 to slot 3 lands at index 2. Moving up shifts nothing, so row
    // 3 to slot 0 lands at 0.
    EXPECT_EQ(RightInspectorPanel::reorderForDrop(3, 0), (std::pair<qsizetype, qsizetype>(3, 0)));
    rig.canvas.addLayer();
    rig.canvas.addLayer();
    QStringList ids;
    for (const CanvasLayer &l : rig.canvas.layers())
        ids << l.id;
    ASSERT_EQ(rig.panel.layerRows().size(), 4);
    // A real drag of the first row's handle to below the third row.
    LayerRow *row0 = rig.panel.layerRows()[0];
    LayerRow *row2 = rig.panel.layerRows()[2];
    QWidget *handle = row0->handle();
    // The drop point is computed from row geometry, so the new rows must be laid out first; before
    // that they could still overlap.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return row2->geometry().top() > row0->geometry().bottom(); }));
    // Two pixels above the bottom of the third row means the gap below it, slot 3, not the one
    // above. The point is mapped to the handle because QTest takes positions relative to the
    // widget that receives the event.
    const QPoint target = handle->mapFromGlobal(row2->mapToGlobal(QPoint(row2->width() / 2, row2->height() - 2)));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(handle, target);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return rig.canvas.layers()[2].id == ids[0]; }));
    QStringList after;
    for (const CanvasLayer &l : rig.canvas.layers())
        after << l.id;
    // The same move as reorderForDrop(0, 3): the first layer ends at index 2, the two it passed
    // move up and the fourth stays.
    EXPECT_EQ(after, QStringList({ids[1], ids[2], ids[0], ids[3]}));
    // Deleting through the row.
    QTest::mouseClick(rig.panel.layerRows()[3]->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return rig.canvas.layers().size() == 3; }));
}

TEST(RightInspector, FieldValuesTable) {
    // Halves round away from zero, and -0.4 must lose its sign: "0", not "-0". A missing value
    // shows a dash.
    const struct {
        std::optional<double> value;
        const char *shown;
    } readouts[] = {{12.5, "13"}, {-0.4, "0"}, {-12.5, "-13"}, {std::nullopt, "-"}, {7, "7"}};
    for (const auto &k : readouts)
        EXPECT_EQ(ReadoutField::format(k.value), QString::fromLatin1(k.shown));
    EXPECT_EQ(ColorSwatch::tooltipFor(0xFFFFFFFF), u"#ffffffff");
    EXPECT_EQ(ColorSwatch::tooltipFor(0xFF263442), u"#ff263442");
    EXPECT_EQ(ColorSwatch::tooltipFor(0x0000000A), u"#0000000a");
    // 800 lies midway between 700 and 900 and takes the lower one; 50 is below the lightest weight
    // shown and is raised to 100.
    const struct {
        std::optional<int> weight;
        int shown;
    } weights[] = {{std::nullopt, 600}, {200, 100}, {800, 700}, {900, 900}, {50, 100}, {400, 400}};
    for (const auto &k : weights)
        EXPECT_EQ(FontWeightDropdown::shownWeight(k.weight), k.shown);
    SliderField width(QStringLiteral("描边宽度"), 1, 20, 0);
    width.setValue(2.6);
    EXPECT_EQ(width.readout(), u"3");
    width.setValue(30);
    EXPECT_EQ(width.readout(), u"30");
    // Only the thumb is held to the range 1 to 20. The value keeps its 30, so an element with a
    // wide stroke is shown truthfully.
    EXPECT_EQ(width.thumbValue(), 20);
    EXPECT_DOUBLE_EQ(rotationDegreesOf(nullptr), 0);
    RectElement::Fields r;
    r.rotation = std::numbers::pi;
    // Half a turn falls on the closed end of the range, so it reads -180 and not 180.
    EXPECT_DOUBLE_EQ(rotationDegreesOf(RectElement::create("r", r)), -180);

    // Choosing "粗体" reports 700.
    FontWeightDropdown weight;
    int chosen = 0;
    QObject::connect(&weight, &FontWeightDropdown::chosen, [&](int w) { chosen = w; });
    weight.setElement(RectElement::create("r", r));
    // The signal is emitted by hand because QComboBox sends activated for a user's choice, not
    // when code changes the index.
    weight.combo()->activated(weight.combo()->findText(QStringLiteral("粗体")));
    EXPECT_EQ(chosen, 700);
}

// Faults mended: a slider drag wrote one history step per tick (past 100 it pushed every
// earlier step out); typed content could not be undone.
TEST(RightInspector, ADragIsOneStepAndTypedContentIsOneStep) {
    InspectorRig rig;
    rig.canvas.replaceElements({filledRect("a", {0, 0, 100, 100}, 3)});
    // Adding "b" makes a step older than the drags, which has to survive them.
    rig.canvas.addElement(filledRect("b", {200, 0, 300, 100}));
    rig.canvas.select(QStringLiteral("a"));
    const qsizetype before = rig.canvas.history().undoList().size();
    const struct {
        const char *slider;
        int from;
        int to;
    } drags[] = {{"描边宽度", 200, 900}, {"字号", 100, 800}, {"角度", 500, 750}, {"圆角", 0, 600}, {"透明度", 1000, 300}};
    qsizetype steps = before;
    for (const auto &k : drags) {
        SCOPED_TRACE(k.slider);
        QSlider *s = rig.slider(k.slider)->slider();
        const ElementPtr start = rig.canvas.elementById("a");
        // setSliderDown emits sliderPressed and later sliderReleased, which bracket a drag without
        // any mouse positions.
        s->setSliderDown(true);
        const int step = k.from < k.to ? 5 : -5;
        // Both ends are included: 200 to 900 by 5 gives 141 changes, well over 100 in one drag.
        // The opacity runs downwards, hence the signed step.
        for (int v = k.from; step > 0 ? v <= k.to : v >= k.to; v += step)
            s->setValue(v);
        EXPECT_EQ(rig.canvas.history().undoList().size(), steps) << "nothing recorded during the drag";
        EXPECT_NE(rig.canvas.elementById("a"), start) << "applied live";
        s->setSliderDown(false);
        ++steps;
        ASSERT_EQ(rig.canvas.history().undoList().size(), steps);
        EXPECT_EQ(rig.canvas.history().undoList().back()->description(), u"Update element");
        rig.canvas.undo();
        // The JSON is compared, not the pointer, since what counts is the restored content and not
        // which object holds it.
        EXPECT_EQ(rig.canvas.elementById("a")->toJson(), start->toJson()) << "undo goes back to before the drag";
        // Redo puts the step back on the undo list; without it the count for the next drag would
        // be one short.
        rig.canvas.redo();
    }
    EXPECT_TRUE(rig.canvas.elementById("b")) << "earlier steps stay";

    // Typed content: live, then one step from the text before the first change.
    rig.canvas.select(QStringLiteral("a"));
    QPlainTextEdit *field = rig.panel.content()->field();
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(textOf(rig.canvas.elementById("a")), u"abc");
    EXPECT_EQ(field->toPlainText(), u"abc") << "its own echo does not overwrite the field";
    // Setting the field's text again would send the caret back to 0, so position 3 shows that it
    // was left alone.
    EXPECT_EQ(field->textCursor().position(), 3);
    const qsizetype typedFrom = rig.canvas.history().undoList().size();
    int commits = 0;
    // Connected after the typing, so the count covers only what the focus loss causes.
    QObject::connect(rig.panel.content(), &TextReadout::committed, [&] { ++commits; });
    // The focus leaving the field (sent as the window sends it: tests share one display).
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // sendEvent delivers at once, so the commit can be checked on the next line without waiting.
    QApplication::sendEvent(field, &out);
    EXPECT_EQ(commits, 1) << "focus loss commits once";
    ASSERT_EQ(rig.canvas.history().undoList().size(), typedFrom + 1);
    EXPECT_EQ(rig.canvas.history().undoList().back()->description(), u"Update element");
    rig.canvas.undo();
    // One undo takes back all three letters, not just the last.
    EXPECT_EQ(textOf(rig.canvas.elementById("a")), u"");
    rig.canvas.redo();
    EXPECT_EQ(textOf(rig.canvas.elementById("a")), u"abc");
    // Another element replaces the text, caret at its end.
    rig.canvas.updateTextContent(QStringLiteral("b"), QStringLiteral("乙方"));
    rig.canvas.select(QStringLiteral("b"));
    EXPECT_EQ(field->toPlainText(), u"乙方");
    EXPECT_EQ(field->textCursor().position(), 2);
}

} // namespace
} // namespace zorv::draw
