// Rows of the editor view taking real X input: the pointer, the wheel and keys reach the row
// under the pointer first, the selection handling sees every press outside exclusion areas, a
// claimed wheel step does not scroll, and a diagram row switches modes, zooms and pans.
#include "mermaid/mermaid_fixtures.h"
#include "widgets/editor_fixtures.h"
#include "widgets/code/code_block_renderer.h"
#include "xinput/x_input.h"

#include "plugins/mermaid_diagram_plugin.h"
#include "widgets/mermaid/mermaid_code_block_render_node.h"
#include "widgets/mermaid/mermaid_preview_viewport.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QPointer>
#include <QWindow>

namespace zorv::richtext {
namespace {

using test::XInput;

struct RowLog {
    QStringList events;
    int wheelClaims = 0;
    QPointF lastDownLocal, lastLocal; // of the last event, in the row's coordinates
};

// A row 120 high that takes presses in its left half, claims wheel steps in its right half,
// keeps the keys after a press and has a 40 by 40 control at its top right that selects no text.
class RecordingNode final : public BlockRenderNode {
public:
    RecordingNode(QString id, std::shared_ptr<RowLog> log, BlockGeometryRegistry *registry)
        : _id(std::move(id)), _log(std::move(log)), _registry(registry) {}
    void mount(RenderNodeHost &host, BlockRenderNode *previous) override {
        BlockRenderNode::mount(host, previous);
        _control = std::make_shared<RenderBox>();
        _control->setParent(box());
        if (_registry)
            _registry->registerSelectionExclusion(_control);
    }
    void unmount() override {
        if (_registry && _control)
            _registry->unregisterSelectionExclusion(_control);
        BlockRenderNode::unmount();
    }
    double layout(double width) override {
        box()->setSize(QSizeF(width, 120));
        _control->setOffset(QPointF(width - 40, 0));
        _control->setSize(QSizeF(40, 40));
        return 120;
    }
    void paint(QPainter &, const QRectF &) const override {}
    bool pointerEvent(const RowPointerEvent &event) override {
        static const char *kinds[] = {"down", "move", "up", "cancel"};
        if (event.kind != RowPointerEvent::Kind::move || _log->events.isEmpty() ||
            !_log->events.last().endsWith(QLatin1String(" move")))
            _log->events << _id + QLatin1Char(' ') + QLatin1String(kinds[int(event.kind)]);
        if (event.kind == RowPointerEvent::Kind::down) {
            _log->lastDownLocal = event.localPosition;
            if (host())
                host()->requestKeyFocus(*this);
            return event.localPosition.x() < box()->size().width() / 2;
        }
        _log->lastLocal = event.localPosition;
        return true;
    }
    void wheelEvent(const RowWheelEvent &event) override {
        if (event.localPosition.x() >= box()->size().width() / 2 && event.resolver)
            event.resolver->registerHandler([log = _log] { ++log->wheelClaims; });
    }
    RowHover hover() const override { return RowHover{Qt::PointingHandCursor, QStringLiteral("row ") + _id}; }
    bool keyEvent(const RowKeyEvent &event) override {
        _log->events << _id + QStringLiteral(" key ") + event.text;
        return true;
    }

private:
    QString _id;
    std::shared_ptr<RowLog> _log;
    BlockGeometryRegistry *_registry;
    std::shared_ptr<RenderBox> _control;
};

class RecordingRenderer final : public BlockRenderer {
public:
    std::shared_ptr<RowLog> log = std::make_shared<RowLog>();
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &, const BlockRenderContext &context) const override {
        return std::make_unique<RecordingNode>(context.block->id(), log, context.geometryRegistry);
    }
};

std::optional<ZorvRichTextEditor::BuiltRow> builtRow(const ZorvRichTextEditor &editor, const QString &id) {
    for (const auto &row : editor.builtRows())
        if (row.blockId == id)
            return row;
    return std::nullopt;
}

// A point of a built row, in screen coordinates.
QPoint screenPoint(const ZorvRichTextEditor &editor, const QString &id, QPointF local) {
    const auto row = builtRow(editor, id);
    EXPECT_TRUE(row.has_value()) << id.toStdString();
    if (!row)
        return {};
    // The row's content box: the row chrome's column stands before it.
    const BlockRenderNode *node = editor.builtRowNode(id);
    const std::optional<RenderBoxGeometry> geometry = node ? node->box()->renderBox() : std::nullopt;
    EXPECT_TRUE(geometry.has_value()) << id.toStdString();
    return geometry ? geometry->localToGlobal(local).toPoint() : QPoint();
}

// Calls back before every paint of the widget.
class PaintProbe final : public QObject {
public:
    PaintProbe(QWidget *widget, std::function<void()> onPaint) : _widget(widget), _onPaint(std::move(onPaint)) {
        widget->installEventFilter(this);
    }
    ~PaintProbe() override {
        if (_widget)
            _widget->removeEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            _onPaint();
        return false;
    }

private:
    QPointer<QWidget> _widget;
    std::function<void()> _onPaint;
};

class RowEventsOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XInput::available())
            GTEST_SKIP() << "needs an X display and xdotool";
    }
};

TEST_F(RowEventsOnX, TheRowUnderThePointerGetsEventsFirstAndKeepsAPressItTakes) {
    auto recorder = std::make_shared<RecordingRenderer>();
    std::vector<BlockPtr> blocks{test::para(QStringLiteral("p0"), QStringLiteral("Some text before the rows")),
                                 DividerBlockNode::create(QStringLiteral("r1")),
                                 DividerBlockNode::create(QStringLiteral("r2"))};
    for (int i = 0; i < 30; ++i)
        blocks.push_back(test::para(QStringLiteral("t%1").arg(i), QStringLiteral("Filler paragraph %1").arg(i)));
    test::EditorHarness harness(std::move(blocks), QSize(800, 500), [&](test::EditorHarness &h, ZorvRichTextEditorSettings &) {
        h.renderers.registerRenderer(BlockType::divider, recorder);
    });
    test::showEditorForInput(harness);
    ZorvRichTextEditor &editor = *harness.editor;
    RowLog &log = *recorder->log;
    // The row's own width: the row chrome's column stands before it.
    const BlockRenderNode *r1 = editor.builtRowNode(QStringLiteral("r1"));
    const double width = r1 ? r1->box()->size().width() : 0;

    // A press taken in r1's left half: its moves and its release come to r1, even over r2.
    XInput::moveTo(screenPoint(editor, QStringLiteral("r1"), QPointF(100, 60)));
    XInput::down();
    ASSERT_TRUE(XInput::waitUntil([&] { return log.events.contains(QStringLiteral("r1 down")); }));
    XInput::moveTo(screenPoint(editor, QStringLiteral("r2"), QPointF(100, 60)));
    XInput::up();
    ASSERT_TRUE(XInput::waitUntil([&] { return log.events.contains(QStringLiteral("r1 up")); }))
        << log.events.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("r1 down"), QStringLiteral("r1 move"), QStringLiteral("r1 up")}));
    // Moves and the release are in r1's own coordinates: r2 lies a row and a gap below.
    EXPECT_NEAR(log.lastDownLocal.y(), 60, 1);
    EXPECT_NEAR(log.lastLocal.y(), 60 + 120 + 8.8, 1);

    // The key goes to the row whose control holds key focus, not into the text.
    const DocumentPtr before = harness.controller.document();
    XInput::key(QStringLiteral("x"));
    ASSERT_TRUE(XInput::waitUntil([&] { return log.events.contains(QStringLiteral("r1 key x")); }));
    EXPECT_EQ(harness.controller.document(), before);

    // A press in r2's right half is not taken: r2 sees the down only, the selection moves.
    log.events.clear();
    harness.placeCaret(QStringLiteral("p0"), 0);
    harness.pump();
    XInput::moveTo(screenPoint(editor, QStringLiteral("r2"), QPointF(width * 0.75, 90)));
    XInput::click();
    ASSERT_TRUE(XInput::waitUntil([&] { return log.events.contains(QStringLiteral("r2 down")); }));
    XInput::settle();
    EXPECT_EQ(log.events, QStringList{QStringLiteral("r2 down")});
    ASSERT_TRUE(harness.controller.selection().has_value());
    EXPECT_NE(harness.controller.selection()->base.blockId, QStringLiteral("p0"));

    // A press on the control in r2's exclusion area: the row sees it, the selection does not.
    harness.placeCaret(QStringLiteral("p0"), 2);
    harness.pump();
    const std::optional<DocumentSelection> kept = harness.controller.selection();
    log.events.clear();
    XInput::moveTo(screenPoint(editor, QStringLiteral("r2"), QPointF(width - 20, 20)));
    XInput::click();
    ASSERT_TRUE(XInput::waitUntil([&] { return log.events.contains(QStringLiteral("r2 down")); }));
    XInput::settle();
    EXPECT_EQ(harness.controller.selection(), kept);
    // The press elsewhere took the keys back from r1: typing goes into the text again.
    EXPECT_EQ(editor.viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(editor.viewport()->toolTip(), QStringLiteral("row r2"));

    // A press on p0's text puts the caret there.
    XInput::moveTo(screenPoint(editor, QStringLiteral("p0"), QPointF(2, 10)));
    XInput::click();
    ASSERT_TRUE(XInput::waitUntil([&] {
        return harness.controller.selection() && harness.controller.selection()->base.blockId == QStringLiteral("p0") &&
               harness.controller.selection()->base.offset == 0;
    }));
    EXPECT_EQ(editor.viewport()->cursor().shape(), Qt::IBeamCursor);

    // A wheel step claimed by r1's right half does not scroll; one over its left half does.
    XInput::moveTo(screenPoint(editor, QStringLiteral("r1"), QPointF(width * 0.75, 60)));
    XInput::wheelDown();
    ASSERT_TRUE(XInput::waitUntil([&] { return log.wheelClaims == 1; }));
    XInput::settle();
    EXPECT_EQ(editor.scrollOffset(), 0);
    XInput::moveTo(screenPoint(editor, QStringLiteral("r1"), QPointF(100, 60)));
    XInput::wheelDown();
    ASSERT_TRUE(XInput::waitUntil([&] { return editor.scrollOffset() > 0; }));
    EXPECT_EQ(log.wheelClaims, 1);
}

TEST_F(RowEventsOnX, ADiagramRowSwitchesModesZoomsAndPansUnderRealInput) {
    std::vector<BlockPtr> blocks{test::para(QStringLiteral("intro"), QStringLiteral("Before the diagram")),
                                 CodeBlockNode::create(QStringLiteral("m1"), CodeBlockFields{mermaid::test::sampleFlowchartCode(), QStringLiteral("mermaid")}),
                                 test::para(QStringLiteral("outro"), QStringLiteral("After the diagram"))};
    for (int i = 0; i < 20; ++i)
        blocks.push_back(test::para(QStringLiteral("t%1").arg(i), QStringLiteral("Filler paragraph %1").arg(i)));
    test::EditorHarness harness(std::move(blocks), QSize(900, 700), [](test::EditorHarness &h, ZorvRichTextEditorSettings &) {
        ZorvPluginContext context{h.renderers};
        mermaid::MermaidDiagramPlugin::shared()->install(context);
    });
    test::showEditorForInput(harness);
    ZorvRichTextEditor &editor = *harness.editor;
    harness.placeCaret(QStringLiteral("intro"), 3);
    harness.pump();
    const std::optional<DocumentSelection> caret = harness.controller.selection();

    auto *node = dynamic_cast<mermaid::MermaidCodeBlockRenderNode *>(editor.builtRowNode(QStringLiteral("m1")));
    ASSERT_NE(node, nullptr);
    // Rebuilt rows hand the code block over: the widget stays the same.
    mermaid::MermaidCodeBlockWidget *widget = &node->widget();
    // Every painted frame shows the row after the diagram right below it.
    int paints = 0, inconsistentPaints = 0;
    PaintProbe probe(editor.viewport(), [&] {
        const auto m1 = builtRow(editor, QStringLiteral("m1"));
        const auto outro = builtRow(editor, QStringLiteral("outro"));
        ++paints;
        if (m1 && outro && std::abs(outro->top - (m1->top + m1->height + 8.8)) > 0.01)
            ++inconsistentPaints;
    });
    ASSERT_TRUE(widget->isSourceMode());

    // The source view is the editor's code block, whose toolbar offers the preview: it switches
    // to the preview; the taller row pushes the next one down in the frame that lays it out, and
    // the viewport stays where it was.
    const auto *source = dynamic_cast<const mermaid::MermaidRenderNodeComponent *>(widget->sourceView());
    ASSERT_NE(source, nullptr);
    const std::optional<CodeBlockRowProbe> code = codeBlockRowProbe(source->node());
    ASSERT_TRUE(code && code->previewButton);
    const double sourceHeight = builtRow(editor, QStringLiteral("m1"))->height;
    XInput::moveTo(source->node().box()->renderBox()->localToGlobal(code->previewButton->center()).toPoint());
    XInput::click();
    ASSERT_TRUE(XInput::waitUntil([&] { return !widget->isSourceMode(); }));
    ASSERT_TRUE(XInput::waitUntil([&] { return widget->content() == mermaid::MermaidCodeBlockWidget::Content::preview; }, 15000));
    editor.flushFrames();
    const auto diagramRow = builtRow(editor, QStringLiteral("m1"));
    const auto outroRow = builtRow(editor, QStringLiteral("outro"));
    ASSERT_TRUE(diagramRow && outroRow);
    EXPECT_NE(diagramRow->height, sourceHeight);
    EXPECT_NEAR(outroRow->top, diagramRow->top + diagramRow->height + 8.8, 0.01);
    EXPECT_EQ(editor.scrollOffset(), 0);
    EXPECT_EQ(harness.controller.selection(), caret);
    EXPECT_GT(paints, 0);
    EXPECT_EQ(inconsistentPaints, 0);

    // The wheel over the preview zooms it and does not scroll the editor.
    const mermaid::MermaidPreviewViewport *viewport = widget->viewport();
    ASSERT_NE(viewport, nullptr);
    const QRectF panel = *widget->viewKeyRect(mermaid::kMermaidBlockKeyPrefix + QStringLiteral("m1"));
    const double scaleBefore = mermaid::MermaidPreviewViewport::maxScaleOnAxis(viewport->transformation());
    XInput::moveTo(screenPoint(editor, QStringLiteral("m1"), panel.center()));
    XInput::wheelDown();
    ASSERT_TRUE(XInput::waitUntil([&] {
        return mermaid::MermaidPreviewViewport::maxScaleOnAxis(viewport->transformation()) != scaleBefore;
    }));
    XInput::settle();
    EXPECT_EQ(editor.scrollOffset(), 0);

    // A drag pans the preview and selects no text.
    const QTransform beforePan = viewport->transformation();
    XInput::down();
    XInput::moveTo(screenPoint(editor, QStringLiteral("m1"), panel.center() + QPointF(60, 30)));
    XInput::moveTo(screenPoint(editor, QStringLiteral("m1"), panel.center() + QPointF(120, 40)));
    XInput::up();
    ASSERT_TRUE(XInput::waitUntil([&] { return viewport->transformation().dx() != beforePan.dx(); }));
    XInput::settle();
    EXPECT_NEAR(viewport->transformation().dx() - beforePan.dx(), 120, 1.5);
    EXPECT_NEAR(viewport->transformation().dy() - beforePan.dy(), 40, 1.5);
    EXPECT_EQ(harness.controller.selection(), caret);
    EXPECT_EQ(editor.scrollOffset(), 0);

    // The mode button brings the source back, with the rows after it moved up again.
    const auto toggleAgain = widget->viewKeyRect(QString::fromLatin1(mermaid::kMermaidToggleKey));
    XInput::moveTo(screenPoint(editor, QStringLiteral("m1"), toggleAgain->center()));
    XInput::click();
    ASSERT_TRUE(XInput::waitUntil([&] { return widget->isSourceMode(); }));
    editor.flushFrames();
    EXPECT_NEAR(builtRow(editor, QStringLiteral("m1"))->height, sourceHeight, 0.01);
    EXPECT_NEAR(builtRow(editor, QStringLiteral("outro"))->top,
                builtRow(editor, QStringLiteral("m1"))->top + sourceHeight + 8.8, 0.01);
    EXPECT_EQ(harness.controller.selection(), caret);
    EXPECT_EQ(inconsistentPaints, 0);
}

} // namespace
} // namespace zorv::richtext
