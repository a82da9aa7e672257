// The diagram plug-in in the editor view: diagram blocks are drawn as diagram code blocks
// in their rows, keep their render across row rebuilds, and other code blocks stay readable.
#include "mermaid_fixtures.h"
#include "widgets/editor_fixtures.h"

#include "plugins/mermaid_diagram_plugin.h"
#include "widgets/mermaid/mermaid_code_block_render_node.h"
#include "zorv_richtext/widgets/block_render_context.h"

namespace zorv::richtext::mermaid {
namespace {

class RecordingNodeHost final : public RenderNodeHost {
public:
    void repaintBox(const RenderBox &, const QRectF &) override { ++repaints; }
    void addPostFrameCallback(std::function<void()> callback) override { callbacks.push_back(std::move(callback)); }
    int repaints = 0;
    std::vector<std::function<void()>> callbacks;
};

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
    node->mount(host, nullptr);
    EXPECT_GT(node->layout(640), 100);
    EXPECT_EQ(node->box()->size().width(), 640);
    EXPECT_EQ(diagramNode->widget().configuration().metrics.codeBlockHorizontalPadding, 20.0);
    // No code block renderer before the plug-in: other code is left to the editor's fallback.
    const auto python = CodeBlockNode::create(QStringLiteral("p1"), CodeBlockFields{QStringLiteral("print(1)"), QStringLiteral("python")});
    EXPECT_EQ(renderer->build(view, editorContextFor(python)), nullptr);

    // A rebuilt row hands its code block over: the render and mode live on, the new text
    // schedules a render.
    diagramNode->widget().showPreview();
    const int requests = diagramNode->widget().requestId();
    const auto edited = CodeBlockNode::create(QStringLiteral("m1"), CodeBlockFields{QStringLiteral("graph TD\nA --> C"), QStringLiteral("mermaid")});
    std::unique_ptr<BlockRenderNode> next = renderer->build(view, editorContextFor(edited));
    next->mount(host, node.get());
    node->unmount();
    auto &kept = dynamic_cast<MermaidCodeBlockRenderNode &>(*next).widget();
    EXPECT_FALSE(kept.isSourceMode());
    EXPECT_GT(kept.requestId(), requests);
    EXPECT_TRUE(kept.isQueued());
    EXPECT_EQ(kept.configuration().block->code, QStringLiteral("graph TD\nA --> C"));
    next->unmount();
}

TEST(MermaidInTheEditor, DiagramBlocksShowInTheEditorView) {
    std::vector<BlockPtr> blocks{
        richtext::test::para(QStringLiteral("intro"), QStringLiteral("Before the diagram")),
        CodeBlockNode::create(QStringLiteral("m1"), CodeBlockFields{test::sampleFlowchartCode(), QStringLiteral("Mermaid")}),
        richtext::test::para(QStringLiteral("outro"), QStringLiteral("After the diagram")),
    };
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
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            panelPixels += shot.pixel(x, y) == 0xFF1E1E2Eu;
    EXPECT_GT(panelPixels, 2000);
}

} // namespace
} // namespace zorv::richtext::mermaid
