// Object blocks as one selectable position: the caret before or after the object by the half
// that was hit, activation by a double click, and the accessibility labels of block rows.
#include "commands/command_fixtures.h"
#include "widgets/editor_fixtures.h"
#include "widgets/row/block_object_selection_surface.h"
#include "widgets/row/block_semantics.h"
#include "widgets/row/editor_accessibility.h"

#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

using ImmediateHost = test::PostFrameHost;

// Tests the selection surface around an object, first alone with hand-made pointer events, then
// inside an editor with Qt mouse events, and last through the accessibility tree. BoxNode is a
// child of fixed size that paints nothing, so the expected geometry can be worked out by hand.
// SurfaceFixture mounts a surface around it, and its click sends down, move and up and then runs a
// frame, because an activation waits for the host's next frame. Event times are passed in or taken
// from the harness clock, so double clicks do not depend on how fast the test runs.
class BoxNode final : public BlockRenderNode {
public:
    explicit BoxNode(QSizeF size) : _size(size) {}
    // The offered width is ignored: the fixture lays out with 600, and the box stays 400 wide.
    double layout(double) override {
        box()->setSize(_size);
        return _size.height();
    }
    void paint(QPainter &, const QRectF &) const override {}

private:
    QSizeF _size;
};

// The surface holds a pointer to the registry and a callback that captures this, so a fixture must
// stay where it was built. The registry and the host are declared before the surface and are
// therefore destroyed after it.
struct SurfaceFixture {
    BlockGeometryRegistry registry;
    ImmediateHost host;
    int activations = 0;
    std::unique_ptr<BlockObjectSelectionSurface> surface;

    explicit SurfaceFixture(Qt::LayoutDirection direction = Qt::LeftToRight, bool activatable = true) {
        BlockObjectSelectionSurface::Settings settings;
        settings.blockId = QStringLiteral("img");
        settings.blockIndex = 2;
        settings.path = PositionPath::blockObject(QStringLiteral("img"));
        settings.geometryRegistry = &registry;
        settings.direction = direction;
        if (activatable)
            settings.onActivate = [this] { ++activations; };
        surface = std::make_unique<BlockObjectSelectionSurface>(settings, std::make_unique<BoxNode>(QSizeF(400, 120)));
        // Places the box at (30, 500) in global coordinates. The event helper adds the same offset
        // to its local points, so the two have to change together.
        surface->box()->setRootTransform([] { return std::optional<QTransform>(QTransform::fromTranslate(30, 500)); });
        // Mounting registers the entry and the layout then gives it a size; an entry without a
        // layout has no caret, as the first test shows.
        surface->mount(host, nullptr);
        surface->layout(600);
    }
    ~SurfaceFixture() { surface->unmount(); }

    RowPointerEvent event(RowPointerEvent::Kind kind, QPointF local, qint64 time, Qt::MouseButtons buttons = Qt::LeftButton) {
        RowPointerEvent e;
        e.kind = kind;
        e.pointer = ++pointerCounter / 2 + 1;
        // At a release no button is held any more, so the buttons argument matters for down and
        // move events.
        e.buttons = kind == RowPointerEvent::Kind::up ? Qt::NoButton : buttons;
        e.localPosition = local;
        e.globalPosition = local + QPointF(30, 500);
        e.timeMs = time;
        return e;
    }
    // A click: down at the time, up at the time plus 50, moved to the end point on the way.
    void click(QPointF at, qint64 time, QPointF upAt = {-1, -1}, Qt::MouseButtons buttons = Qt::LeftButton) {
        // The three events of a click share one pointer number, which replaces the one the event
        // helper gave them, so that they form one gesture.
        const int pointer = ++clicks;
        RowPointerEvent down = event(RowPointerEvent::Kind::down, at, time, buttons);
        down.pointer = pointer;
        surface->pointerEvent(down);
        const QPointF end = upAt.x() < 0 ? at : upAt;
        RowPointerEvent move = event(RowPointerEvent::Kind::move, end, time + 20, buttons);
        move.pointer = pointer;
        surface->pointerEvent(move);
        RowPointerEvent up = event(RowPointerEvent::Kind::up, end, time + 50, buttons);
        up.pointer = pointer;
        surface->pointerEvent(up);
        // Runs the posted activation, so a test can check the counter right after a click.
        host.runFrame();
    }
    int pointerCounter = 0;
    int clicks = 0;
};

TEST(ObjectSelectionSurface, TheHitHalfPlacesTheCaretBeforeOrAfterTheObject) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SurfaceFixture f(direction);
        const BlockEntryPtr entry = f.registry.entryFor(QStringLiteral("img"), PositionPath::blockObject(QStringLiteral("img")));
        ASSERT_NE(entry, nullptr);
        // An object counts as a text of length 1: offset 0 is before it and offset 1 after it.
        EXPECT_EQ(entry->textLength, 1);
        const bool ltr = direction == Qt::LeftToRight;
        // The middle of the 400 wide box is 200, and that point already belongs to the right half.
        // From left to right, x = 50 gives 0 and x = 200 gives 1; from right to left the offsets
        // swap.
        EXPECT_EQ(entry->offsetForLocalPosition(QPointF(50, 10)), ltr ? 0 : 1);
        EXPECT_EQ(entry->offsetForLocalPosition(QPointF(200, 10)), ltr ? 1 : 0);
        EXPECT_EQ(entry->offsetForLocalPosition(QPointF(399, 10)), ltr ? 1 : 0);
        // Through the registry, from a global point.
        const auto position = f.registry.positionFromGlobalOffset(QPointF(30 + 300, 500 + 60));
        ASSERT_TRUE(position.has_value());
        EXPECT_EQ(position->offset, ltr ? 1 : 0);
        EXPECT_EQ(position->path, PositionPath::blockObject(QStringLiteral("img")));
        // The caret beside the object is 1.5 wide and as tall as it, at either edge.
        EXPECT_EQ(*entry->localCaretRectAt(0), QRectF(0, 0, 1.5, 120));
        EXPECT_EQ(*entry->localCaretRectAt(1), QRectF(400, 0, 1.5, 120));
        EXPECT_EQ(*entry->caretRectAt(1), QRectF(430, 500, 1.5, 120));
        // A range in order covers the whole object. With the start after the end, the result
        // shrinks to the caret rectangle at the start.
        EXPECT_EQ(*entry->localComposingRectForRange(0, 1), QRectF(0, 0, 400, 120));
        EXPECT_EQ(*entry->localComposingRectForRange(1, 0), QRectF(400, 0, 1.5, 120));
        EXPECT_EQ(entry->wordRangeAt(0), (TextOffsetRange{0, 1}));
        // No offset means that the object has no further line inside it for the caret to move to.
        EXPECT_FALSE(entry->verticalMoveAt(0, true, std::nullopt).offset.has_value());
    }
    // Not laid out: no caret, offset 0.
    BlockGeometryRegistry registry;
    BlockObjectSelectionSurface::Settings settings;
    settings.blockId = QStringLiteral("v");
    settings.path = PositionPath::blockObject(QStringLiteral("v"));
    settings.geometryRegistry = &registry;
    ImmediateHost host;
    BlockObjectSelectionSurface unlaid(settings, std::make_unique<BoxNode>(QSizeF(100, 50)));
    unlaid.mount(host, nullptr);
    const BlockEntryPtr entry = registry.entryFor(QStringLiteral("v"), settings.path);
    EXPECT_FALSE(entry->localCaretRectAt(0).has_value());
    // After a layout, x = 90 would lie in the right half of the 100 wide box and give 1. Without a
    // size the answer falls back to 0.
    EXPECT_EQ(entry->offsetForLocalPosition(QPointF(90, 10)), 0);
    unlaid.unmount();
    // Unmounting takes the entry out of the registry, even though the local pointer above still
    // holds it.
    EXPECT_EQ(registry.entryFor(QStringLiteral("v"), settings.path), nullptr);
}

TEST(ObjectSelectionSurface, ADoubleClickActivates) {
    struct Case {
        const char *name;
        qint64 secondAt;    // the second down; releases come 50 after each down
        QPointF secondAt_p; // where the second click happens
        bool firstDrags;
        Qt::MouseButtons buttons;
        int activations;
    };
    const QPointF p(100, 60);
    // The first press is at 1000, so 1250 means 250 ms from press to press and 1350 means 350. The
    // cases put the time limit between those two and the distance limit between 10 and 20. After
    // the drag, the second click lands exactly where the first was released, so it is the drag
    // that prevents the activation, not the distance.
    const Case cases[] = {
        {"250 ms and 10 apart", 1250, p + QPointF(10, 0), false, Qt::LeftButton, 1},
        {"350 ms apart", 1350, p, false, Qt::LeftButton, 0},
        {"20 apart", 1250, p + QPointF(20, 0), false, Qt::LeftButton, 0},
        {"after a drag", 1250, p + QPointF(30, 0), true, Qt::LeftButton, 0},
        {"right button", 1250, p, false, Qt::RightButton, 0},
        {"both buttons", 1250, p, false, Qt::LeftButton | Qt::RightButton, 0},
    };
    for (const Case &c : cases) {
        // A new fixture for each case, so that no remembered tap passes from one case to the next.
        SurfaceFixture f;
        f.click(p, 1000, c.firstDrags ? p + QPointF(30, 0) : QPointF(-1, -1), c.buttons);
        f.click(c.secondAt_p, c.secondAt, QPointF(-1, -1), c.buttons);
        EXPECT_EQ(f.activations, c.activations) << c.name;
    }
    // A right click between two left clicks clears the history.
    SurfaceFixture f;
    f.click(p, 1000);
    EXPECT_TRUE(f.surface->hasLastTap());
    f.click(p, 1100, QPointF(-1, -1), Qt::RightButton);
    EXPECT_FALSE(f.surface->hasLastTap());
    // This click comes 200 ms after the first left click at the same place, which would be close
    // enough to activate. It counts as a new first click because the right click cleared the
    // history; the click at 1300 then completes the pair.
    f.click(p, 1200);
    EXPECT_EQ(f.activations, 0);
    f.click(p, 1300);
    EXPECT_EQ(f.activations, 1);
    f.activations = 0;
    // The activation waits for the frame; a surface unmounted before it does not activate.
    f.click(p, 5000);
    // The second click is sent by hand because the click helper would run the frame at once. Both
    // events get the number 99, since the event helper advances its counter on every call.
    RowPointerEvent down = f.event(RowPointerEvent::Kind::down, p, 5100);
    down.pointer = 99;
    RowPointerEvent up = f.event(RowPointerEvent::Kind::up, p, 5150);
    up.pointer = 99;
    f.surface->pointerEvent(down);
    f.surface->pointerEvent(up);
    // The activation is queued but has not run yet.
    EXPECT_EQ(f.host.callbacks.size(), 1u);
    // The fixture's destructor unmounts once more, so a second unmount has to be harmless.
    f.surface->unmount();
    f.host.runFrame();
    EXPECT_EQ(f.activations, 0);
}

TEST(ObjectSelectionSurface, PressesInExclusionAreasAndWithoutOnActivateDoNotCount) {
    SurfaceFixture f;
    // A control of 40 by 40 in the box's top left corner, registered as an area where presses do
    // not belong to the object. Both clicks fall inside it, 200 ms and 2 apart, which would
    // otherwise make a double click.
    auto control = std::make_shared<RenderBox>();
    control->setParent(f.surface->box());
    control->setOffset(QPointF(0, 0));
    control->setSize(QSizeF(40, 40));
    f.registry.registerSelectionExclusion(control);
    f.click(QPointF(10, 10), 1000);
    f.click(QPointF(12, 10), 1200);
    EXPECT_EQ(f.activations, 0);
    // Presses on the control leave no tap behind, so one of them cannot pair with a later click
    // outside the control.
    EXPECT_FALSE(f.surface->hasLastTap());
    // Without an activation handler there is nothing to wait for, so the surface does not remember
    // taps.
    SurfaceFixture plain(Qt::LeftToRight, false);
    plain.click(QPointF(100, 60), 1000);
    EXPECT_FALSE(plain.surface->hasLastTap());
}

TEST(BlockSemantics, LabelsOfEveryBlockKind) {
    FileBlockFields file;
    file.name = QStringLiteral("report.pdf");
    file.size = 1536;
    file.mimeType = QStringLiteral("application/pdf");
    file.uploadStatus = FileUploadStatus::failed;
    file.uploadError = QStringLiteral(" timeout ");
    ImageBlockFields image;
    // Caption and file name are both set, so the expected label shows that the caption goes first.
    image.caption = QStringLiteral("A cat");
    image.file = QStringLiteral("cat.png");
    VideoBlockFields video;
    // With just the asset id set, the video label falls back to it; a video with no fields reads
    // unknown.
    video.assetId = QStringLiteral("asset-9");
    // The checks after the loop use entries 0 (heading) and 12 (image with a caption) by index, so
    // new cases belong at the end. The file label joins size, MIME type and status with middle
    // dots and trims the error; the callout's variant is normalised as well.
    const struct {
        BlockPtr block;
        const char *label;
    } cases[] = {
        {TextBlockNode::create("h", BlockType::heading, {}, test::attrs([](BlockAttributes &a) { a.level = 3; })), "Heading block level 3"},
        {TextBlockNode::create("q", BlockType::quote), "Quote block"},
        {TextBlockNode::create("l", BlockType::listItem), "List item block"},
        {test::para("p", "x"), "Paragraph block"},
        {FileBlockNode::create("f", file), "File block report.pdf, 1.5 KB · application/pdf · Upload failed · timeout"},
        {FileBlockNode::create("f2"), "File block untitled file"},
        {CalloutBlockNode::create("c", {}, QStringLiteral(" Warning "), QStringLiteral("Careful")), "Callout block warning: Careful"},
        {BlockEmbedNode::create("e", QStringLiteral("  "), Json::object(), QStringLiteral("Fallback")), "Embed block custom: Fallback"},
        {VideoBlockNode::create("v", video), "Video block asset-9"},
        {VideoBlockNode::create("v2"), "Video block unknown"},
        {DividerBlockNode::create("d"), "Divider block"},
        {test::table("t", 2, 3), "Table block, 2 rows, 3 columns"},
        {ImageBlockNode::create("i", image), "Image block A cat"},
        {ImageBlockNode::create("i2"), "Image block unknown"},
        {CodeBlockNode::create("k"), "Code block"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(blockSemanticsLabel(*c.block), QString::fromUtf8(c.label)) << c.label;
    const BlockSemantics heading = withBlockSemantics(*cases[0].block, true);
    EXPECT_EQ(heading.label, QStringLiteral("Heading block level 3, selected"));
    EXPECT_EQ(heading.headingLevel, 3);
    EXPECT_TRUE(withBlockSemantics(*cases[12].block).isImage);
    // Heading levels are capped at 6 in the semantics, although the block itself carries 9.
    EXPECT_EQ(withBlockSemantics(*TextBlockNode::create("h9", BlockType::heading, {}, test::attrs([](BlockAttributes &a) { a.level = 9; }))).headingLevel, 6);
    EXPECT_EQ(assetLabel({}, {}), QStringLiteral("unknown"));
    EXPECT_EQ(formatFileSize(10240), QStringLiteral("10 KB"));
    EXPECT_EQ(formatFileSize(1048575), QStringLiteral("1024 KB"));
    EXPECT_EQ(formatFileSize(1023), QStringLiteral("1023 B"));
}

// Object rows in the editor: the standard wrapping of a box of 400 by 120.
class ObjectRowRenderer final : public BlockRenderer {
public:
    // The counter is shared because build is const and its activation callback copies the pointer,
    // not this. The callback can then outlive the renderer, and the test reads the count through
    // its own pointer to the renderer.
    std::shared_ptr<int> activations = std::make_shared<int>(0);
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view, const BlockRenderContext &context) const override {
        auto counter = activations;
        return withSelectableObjectBlock(*context.block, context, view, std::make_unique<BoxNode>(QSizeF(400, 120)), true,
                                         [counter] { ++*counter; });
    }
};

// Searches the editor's direct children and returns the first one whose name starts with the given
// text. A prefix is enough because the name grows by ", selected" while the row is selected. The
// result is nullptr if the editor has no interface or no row matches. Qt owns the interface; the
// caller must not delete it.
QAccessibleInterface *rowInterface(ZorvRichTextEditor *editor, const QString &labelStart) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(editor);
    if (!iface)
        return nullptr;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface *child = iface->child(i); child && child->text(QAccessible::Name).startsWith(labelStart))
            return child;
    return nullptr;
}

TEST(ObjectSelectionSurface, InTheEditorAClickPlacesTheCaretAndADoubleClickActivates) {
    auto renderer = std::make_shared<ObjectRowRenderer>();
    test::EditorHarness harness({test::para("p0", "Text"), DividerBlockNode::create("obj"), test::para("p1", "More")},
                                QSize(800, 500), [&](test::EditorHarness &h, ZorvRichTextEditorSettings &) {
                                    // Takes over the divider type in the harness's renderers, so
                                    // the block obj shows the 400 by 120 box instead of a line.
                                    h.renderers.registerRenderer(BlockType::divider, renderer);
                                });
    ZorvRichTextEditor &editor = *harness.editor;
    const auto rows = editor.builtRows();
    // The iterator points into the local rows, read once before the clicks, so its top stays right
    // as long as the rows above keep their height.
    const auto obj = std::find_if(rows.begin(), rows.end(), [](const auto &r) { return r.blockId == "obj"; });
    ASSERT_NE(obj, rows.end());
    auto clickAt = [&](QPointF local) {
        // Turns a point in the object into a viewport point: the row's content starts 24 from the
        // left, and the row's top is a document position from which the scroll offset is taken.
        const QPoint at = QPointF(24 + local.x(), obj->top - editor.scrollOffset() + local.y()).toPoint();
        QMouseEvent press(QEvent::MouseButtonPress, at, editor.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(editor.viewport(), &press);
        // The harness clock gives the press and the release their times, so a click lasts 40 ms
        // here.
        harness.clockMs += 40;
        QMouseEvent release(QEvent::MouseButtonRelease, at, editor.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(editor.viewport(), &release);
        harness.pump();
    };
    clickAt(QPointF(300, 60));
    ASSERT_TRUE(harness.controller.selection().has_value());
    // A click on an object selects the whole object.
    EXPECT_EQ(harness.controller.selection()->base, DocumentPosition::object(QStringLiteral("obj"), 1, 0));
    EXPECT_EQ(harness.controller.selection()->extent, DocumentPosition::object(QStringLiteral("obj"), 1, 1));
    // The selected object shows in the accessibility tree.
    QAccessibleInterface *row = rowInterface(&editor, QStringLiteral("Divider block"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Divider block, selected"));
    EXPECT_TRUE(row->state().selected);
    // One click selects the object but does not activate it.
    EXPECT_EQ(*renderer->activations, 0);
    // A double click: the object stays selected, and one activation.
    harness.clockMs += 1000;
    clickAt(QPointF(60, 60));
    EXPECT_EQ(*renderer->activations, 0);
    // With the 40 ms of the click itself, the second press comes 240 ms after the first and 6 to
    // the right, within both double click limits.
    harness.clockMs += 200;
    clickAt(QPointF(66, 60));
    EXPECT_EQ(harness.controller.selection()->base, DocumentPosition::object(QStringLiteral("obj"), 1, 0));
    EXPECT_EQ(*renderer->activations, 1);
}

TEST(BlockSemantics, RowsReadThroughTheViewsAccessibilityTree) {
    test::EditorHarness harness({TextBlockNode::create("h", BlockType::heading, test::runs({"Title"}),
                                                       test::attrs([](BlockAttributes &a) { a.level = 3; })),
                                 test::table("t", 2, 3), test::para("p", "Body")},
                                QSize(800, 500));
    // Selects three of the five letters of the title. A part of the text is enough for the heading
    // row to count as selected, while the table row stays unselected.
    harness.controller.setSelection(DocumentSelection{DocumentPosition::text("h", 0, 1), DocumentPosition::text("h", 0, 4)});
    harness.pump();
    QAccessibleInterface *table = rowInterface(harness.editor, QStringLiteral("Table block"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Table block, 2 rows, 3 columns"));
    EXPECT_FALSE(table->state().selected);
    QAccessibleInterface *heading = rowInterface(harness.editor, QStringLiteral("Heading block"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Heading block level 3, selected"));
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Description), QStringLiteral("level 3"));
    EXPECT_TRUE(heading->state().selected);
    // Compares pointers: the row's parent has to be the very interface that Qt returns for the
    // editor, not another one for the same widget.
    EXPECT_EQ(heading->parent(), QAccessible::queryAccessibleInterface(harness.editor));
    EXPECT_FALSE(heading->rect().isEmpty());
    // A collapsed caret selects no text block.
    harness.placeCaret("p", 1);
    harness.pump();
    // The interface fetched before the change is asked again, so it has to stay valid across the
    // pump and read its label from the current selection.
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Heading block level 3"));
}

} // namespace
} // namespace zorv::richtext
