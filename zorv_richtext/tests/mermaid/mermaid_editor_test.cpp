// The diagram plug-in in the editor view: diagram blocks are drawn as diagram code blocks
// in their rows, keep their render across row rebuilds, and other code blocks stay readable.
#include "mermaid_fixtures.h"
#include "widgets/editor_fixtures.h"

#include "mermaid/painter/flowchart_painter.h"
#include "plugins/mermaid_diagram_plugin.h"
#include "widgets/mermaid/mermaid_code_block_render_node.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QTest>

namespace zorv::richtext::mermaid {
namespace {

// Stands in for the editor that a row is mounted on. After-frame callbacks are kept and not run,
// so work that a row puts off until after a frame does not happen in the tests that use it.
class RecordingNodeHost final : public RenderNodeHost {
public:
    void repaintBox(const RenderBox &, const QRectF &) override { ++repaints; }
    void addPostFrameCallback(std::function<void()> callback) override { callbacks.push_back(std::move(callback)); }
    int repaints = 0;
    std::vector<std::function<void()>> callbacks;
};

// The ordinary code row of a test: it remembers the code it was built for.
class CodeRowNode final : public richtext::test::FixedHeightNode {
public:
    // The height map is shared with the renderer, and the row's height is looked up in it by block
    // id.
    CodeRowNode(QString id, QString code, std::shared_ptr<QHash<QString, double>> heights)
        : FixedHeightNode(std::move(id), std::move(heights)), code(std::move(code)) {}
    // Constant, so a row can show new text only by being built again. The tests rely on this to
    // tell a fresh source row from a reused one.
    const QString code;
};

class CodeRowRenderer final : public richtext::test::FixedHeightRenderer {
public:
    // Each row gets the renderer's own height map, so a test can set heights before any row
    // exists. A block that is not code gives a row with empty code.
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &, const BlockRenderContext &context) const override {
        const auto *block = dynamic_cast<const CodeBlockNode *>(context.block.get());
        return std::make_unique<CodeRowNode>(context.block->id(), block ? block->code : QString(), heights);
    }
};

// Only the block is filled in; the rest of the context keeps its defaults.
BlockRenderContext editorContextFor(BlockPtr block) {
    BlockRenderContext context;
    context.block = std::move(block);
    return context;
}

TEST(MermaidInTheEditor, TheRendererBuildsDiagramRowsAndLeavesOtherCodeToTheEditor) {
    BlockRendererRegistry registry;
    ZorvPluginContext pluginContext{registry};
    MermaidDiagramPlugin::shared()->install(pluginContext);
    const BlockRendererPtr renderer = registry.resolve(BlockType::code, nullptr);
    ASSERT_NE(renderer, nullptr);
    EditorViewContext view;
    const auto diagram = CodeBlockNode::create(QStringLiteral("m1"), CodeBlockFields{QStringLiteral("graph TD\nA --> B"), QStringLiteral("mermaid")});
    std::unique_ptr<BlockRenderNode> node = renderer->build(view, editorContextFor(diagram));
    auto *diagramNode = dynamic_cast<MermaidCodeBlockRenderNode *>(node.get());
    ASSERT_NE(diagramNode, nullptr);
    RecordingNodeHost host;
    // The second argument is the row being replaced; null means a first mount with nothing to take
    // over. Mounting comes before the first layout.
    node->mount(host, nullptr);
    EXPECT_GT(node->layout(640), 100);
    EXPECT_EQ(node->box()->size().width(), 640);
    EXPECT_EQ(diagramNode->widget().configuration().metrics.codeBlockHorizontalPadding, 20.0);
    // No code block renderer before the plug-in: other code is left to the editor's fallback.
    const auto python = CodeBlockNode::create(QStringLiteral("p1"), CodeBlockFields{QStringLiteral("print(1)"), QStringLiteral("python")});
    // Null leaves the choice to the caller, unlike buildComponent(), which returns an empty box
    // when there is no previous view.
    EXPECT_EQ(renderer->build(view, editorContextFor(python)), nullptr);

    // A rebuilt row hands its code block over: the render and mode live on, the new text
    // schedules a render.
    diagramNode->widget().showPreview();
    // Read after the switch to preview, so a request made by the switch itself is not mistaken for
    // one caused by the edit.
    const int requests = diagramNode->widget().requestId();
    // The same id with other text: "A --> C" instead of "A --> B" is what an edit of this block
    // looks like to the renderer.
    const auto edited = CodeBlockNode::create(QStringLiteral("m1"), CodeBlockFields{QStringLiteral("graph TD\nA --> C"), QStringLiteral("mermaid")});
    std::unique_ptr<BlockRenderNode> next = renderer->build(view, editorContextFor(edited));
    // The old row must still be alive and mounted here, since the new one takes the code block
    // from it; it is unmounted only afterwards. From now on the code block is reached through the
    // new row.
    next->mount(host, node.get());
    node->unmount();
    auto &kept = dynamic_cast<MermaidCodeBlockRenderNode &>(*next).widget();
    // Preview mode was chosen on the old row, so finding it here shows that the code block was
    // handed over and not made anew.
    EXPECT_FALSE(kept.isSourceMode());
    EXPECT_GT(kept.requestId(), requests);
    // The edit has only scheduled a render: no event loop runs in this test, so the request is
    // still waiting.
    EXPECT_TRUE(kept.isQueued());
    EXPECT_EQ(kept.configuration().block->code, QStringLiteral("graph TD\nA --> C"));
    next->unmount();
}

TEST(MermaidInTheEditor, TheEditorsCodeRowIsTheSourceViewOfADiagramRow) {
    BlockRendererRegistry registry;
    auto ordinary = std::make_shared<CodeRowRenderer>();
    // 77 is an arbitrary height that marks the ordinary row: wherever a layout gives 77, that row
    // alone decides the height.
    ordinary->heights->insert(QStringLiteral("m1"), 77);
    registry.registerRenderer(BlockType::code, ordinary);
    ZorvPluginContext pluginContext{registry};
    MermaidDiagramPlugin::shared()->install(pluginContext);
    const BlockRendererPtr renderer = registry.resolve(BlockType::code, nullptr);
    EditorViewContext view;
    // Other code: the ordinary row itself.
    const auto python = CodeBlockNode::create(QStringLiteral("p1"), CodeBlockFields{QStringLiteral("print(1)"), QStringLiteral("python")});
    // The row is a temporary that is destroyed at the end of this statement, so the pointer may
    // only be compared here and not kept.
    EXPECT_NE(dynamic_cast<richtext::test::FixedHeightNode *>(renderer->build(view, editorContextFor(python)).get()), nullptr);

    // A diagram row in source mode is the ordinary row alone, hung below the diagram row's box.
    const auto diagram = CodeBlockNode::create(QStringLiteral("m1"), CodeBlockFields{QStringLiteral("graph TD\nA --> B"), QStringLiteral("mermaid")});
    std::unique_ptr<BlockRenderNode> node = renderer->build(view, editorContextFor(diagram));
    // A cast to a reference throws when the type is wrong, so the test stops here instead of going
    // on with a null pointer.
    auto &row = dynamic_cast<MermaidCodeBlockRenderNode &>(*node);
    RecordingNodeHost host;
    node->mount(host, nullptr);
    // Exactly the ordinary row's height: in source mode the diagram row adds no padding or frame
    // of its own.
    EXPECT_EQ(node->layout(500), 77);
    EXPECT_EQ(row.widget().content(), MermaidCodeBlockWidget::Content::editorSource);
    // The editor's row is not a diagram component itself; an adapter wraps it, and node() gives
    // the row inside.
    const auto *source = dynamic_cast<const MermaidRenderNodeComponent *>(row.widget().sourceView());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(dynamic_cast<const CodeRowNode &>(source->node()).code, QStringLiteral("graph TD\nA --> B"));
    // Only the outer row is given a position. The source row's box can reach y = 300 only if it
    // hangs below the outer box with no vertical offset.
    node->box()->setRootTransform([] { return std::optional<QTransform>(QTransform::fromTranslate(0, 300)); });
    const auto sourceGeometry = source->node().box()->renderBox();
    ASSERT_TRUE(sourceGeometry.has_value());
    EXPECT_EQ(sourceGeometry->globalOrigin().y(), 300);

    // An edit rebuilds the row: the code block is handed over and its source view is the
    // ordinary row of the new text.
    const auto edited = CodeBlockNode::create(QStringLiteral("m1"), CodeBlockFields{QStringLiteral("graph TD\nA --> C"), QStringLiteral("mermaid")});
    std::unique_ptr<BlockRenderNode> next = renderer->build(view, editorContextFor(edited));
    next->mount(host, node.get());
    node->unmount();
    // Destroying the old row shows that the new one does not lean on it. The references taken from
    // it above must not be used after this.
    node.reset();
    auto &nextRow = dynamic_cast<MermaidCodeBlockRenderNode &>(*next);
    // The edited block still has the id "m1", so its ordinary row is again 77 high.
    EXPECT_EQ(next->layout(500), 77);
    const auto *nextSource = dynamic_cast<const MermaidRenderNodeComponent *>(nextRow.widget().sourceView());
    ASSERT_NE(nextSource, nullptr);
    // The code block was carried over, but its source view was built again: a row's code is
    // constant, so "A --> C" can only come from a new row.
    EXPECT_EQ(dynamic_cast<const CodeRowNode &>(nextSource->node()).code, QStringLiteral("graph TD\nA --> C"));
    next->box()->setRootTransform([] { return std::optional<QTransform>(QTransform::fromTranslate(0, 120)); });
    ASSERT_TRUE(nextSource->node().box()->renderBox().has_value());
    // 120 and not 300: the new source row follows the box of the new row and has kept nothing of
    // the old position.
    EXPECT_EQ(nextSource->node().box()->renderBox()->globalOrigin().y(), 120);

    // The preview is the panel, taller than the source row.
    nextRow.widget().showPreview();
    EXPECT_GT(next->layout(500), 77);
    // No render has finished, so the preview has only its progress state to show.
    EXPECT_EQ(nextRow.widget().content(), MermaidCodeBlockWidget::Content::progress);
    next->unmount();
}

TEST(MermaidInTheEditor, DiagramBlocksShowInTheEditorView) {
    std::vector<BlockPtr> blocks{
        richtext::test::para(QStringLiteral("intro"), QStringLiteral("Before the diagram")),
        CodeBlockNode::create(QStringLiteral("m1"), CodeBlockFields{test::sampleFlowchartCode(), QStringLiteral("Mermaid")}),
        richtext::test::para(QStringLiteral("outro"), QStringLiteral("After the diagram")),
    };
    // The plug-in goes into the harness's own renderers through the constructor's callback, so it
    // is in place before the pump below.
    richtext::test::EditorHarness harness(std::move(blocks), QSize(900, 900), [](richtext::test::EditorHarness &h, ZorvRichTextEditorSettings &) {
        ZorvPluginContext context{h.renderers};
        MermaidDiagramPlugin::shared()->install(context);
    });
    harness.pump();
    EXPECT_TRUE(harness.builtIds().contains(QStringLiteral("m1")));
    const QImage shot = harness.editor->viewport()->grab().toImage();
    test::saveCapture(shot, QStringLiteral("zorv_richtext_mermaid_in_editor.png"));
    // The dark panel of a light application theme is there.
    int panelPixels = 0;
    // Every third pixel both ways is one in nine, so 2000 hits stand for about 18000 pixels of
    // panel, far more than text or borders of that colour would give.
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            panelPixels += shot.pixel(x, y) == 0xFF1E1E2Eu;
    EXPECT_GT(panelPixels, 2000);
}

TEST(MermaidInTheEditor, EveryKindRendersInADiagramCodeBlockWithItsOwnPainter) {
    std::vector<BlockPtr> blocks;
    const auto samples = test::diagramKindSamples();
    // The sample's name becomes the block id, which is how the checks below find its row again.
    for (std::size_t i = 0; i < samples.size(); ++i)
        blocks.push_back(CodeBlockNode::create(samples[i].first, CodeBlockFields{samples[i].second, QStringLiteral("mermaid")}));
    // One unreadable block shows the front's failure text.
    blocks.push_back(CodeBlockNode::create(QStringLiteral("broken"), CodeBlockFields{QStringLiteral("kanban\n    t[No column]"), QStringLiteral("mermaid")}));
    // The view is made very tall because the wait below needs the rows of all samples built at the
    // same time.
    richtext::test::EditorHarness harness(std::move(blocks), QSize(1000, 8000), [](richtext::test::EditorHarness &h, ZorvRichTextEditorSettings &) {
        ZorvPluginContext context{h.renderers};
        MermaidDiagramPlugin::shared()->install(context);
    });
    // Looked up again on each call, since a row may be rebuilt between pumps and an old pointer
    // would then dangle. Gives null when the row is not built or is not a diagram row.
    const auto widgetOf = [&](const QString &id) -> MermaidCodeBlockWidget * {
        auto *node = dynamic_cast<MermaidCodeBlockRenderNode *>(harness.editor->builtRowNode(id));
        return node ? &node->widget() : nullptr;
    };
    const auto settled = [&] {
        harness.pump();
        for (const auto &[name, code] : samples) {
            MermaidCodeBlockWidget *w = widgetOf(name);
            // An error also counts as settled, so a sample that fails ends the wait at once and is
            // reported below with its text, instead of using up the whole timeout.
            if (!w || !(w->hasCurrentPreview() || w->hasCurrentError()))
                return false;
        }
        // The broken block counts as settled only with an error; a preview of it would let the
        // wait run out and fail the test.
        MermaidCodeBlockWidget *broken = widgetOf(QStringLiteral("broken"));
        return broken && broken->hasCurrentError();
    };
    // Waiting this way keeps the event loop running between checks, which the delayed renders
    // need. The limit is 20 seconds for all blocks together.
    ASSERT_TRUE(QTest::qWaitFor(settled, 20000));
    for (const auto &[name, code] : samples) {
        MermaidCodeBlockWidget *w = widgetOf(name);
        // The error text goes into the message, so a sample without a diagram says why it has
        // none.
        ASSERT_TRUE(w->previewData() && w->previewData()->diagram) << name.toStdString() << w->errorText().value_or(QString()).toStdString();
        const MermaidPainter *painter = w->previewData()->diagram->painter.get();
        // The flowchart sample is left out because it may use this painter; any other kind drawn
        // by it has been mistaken for a flowchart.
        if (name != QLatin1String("flowchart")) {
            EXPECT_EQ(dynamic_cast<const FlowchartPainter *>(painter), nullptr) << name.toStdString();
        }
        // A painter alone is not enough: a drawing with no width would show nothing.
        EXPECT_GT(w->previewData()->contentSize.width(), 0) << name.toStdString();
    }
    EXPECT_EQ(widgetOf(QStringLiteral("broken"))->errorText().value_or(QString()),
              QStringLiteral("Unable to parse Mermaid kanban diagram."));
}

} // namespace
} // namespace zorv::richtext::mermaid
