// The diagram plug-in: the language test, wrapping the code block renderer registered
// before it, and its id among the editor's plug-ins.
#include "mermaid_fixtures.h"

#include "plugins/mermaid_diagram_plugin.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/integration/mermaid_diagram_plugin.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/integration/zorv_state_error.h"

namespace zorv::richtext::mermaid {
namespace {

// The ordinary code block view stand-in: remembers whether it got the preview scope.
class PluginSourceView final : public MermaidComponent {
public:
    // The flag records whether the builder was handed source controls, so a test can tell a source
    // view built inside a diagram block from a plain one.
    explicit PluginSourceView(bool scoped) : scoped(scoped) {}
    // Ignores the constraints and stores a fixed 300 by 40, so no test depends on how real code
    // text would measure.
    QSizeF layout(const MermaidConstraints &) override {
        setSize(QSizeF(300, 40));
        return size();
    }
    void paint(QPainter &) const override {}
    bool scoped;
};

// Overrides nothing: the tests only compare its address with what the plug-in wrapped or what the
// registry resolves.
class OrdinaryCodeRenderer final : public BlockRenderer {};

// Each block gets the same id, and by default a one-node flowchart, so a test that is only about
// the language need not give any code.
std::shared_ptr<const BlockNode> pluginCodeBlock(const QString &language, const QString &code = QStringLiteral("graph TD\nA")) {
    return CodeBlockNode::create(QStringLiteral("c1"), CodeBlockFields{code, language});
}

TEST(MermaidDiagramPlugin, LanguageTest) {
    struct Case {
        const char *language;
        bool diagram;
    };
    // Case and outer blanks do not matter, braces, a leading dot and a "language-" prefix are
    // dropped, and only the first word counts. So "mermaid title=flow" passes on "mermaid", while
    // "mer maid" fails because its first word is "mer", and "language-" fails because nothing is
    // left after the prefix.
    const Case cases[] = {
        {"mermaid", true},           {"Mermaid", true},          {"MERMAID", true},
        {"  mermaid  ", true},       {"{.mermaid}", true},       {"{{mermaid}}", true},
        {".mermaid", true},          {"language-mermaid", true}, {"mermaid title=flow", true},
        {"mermaid\textra", true},    {"mermaidjs", false},       {"", false},
        {"   ", false},              {"mer maid", false},        {"graph", false},
        {"language-", false},        {"图表", false},
    };
    // The language is streamed into the message because a failed EXPECT goes on with the next row,
    // and the two booleans alone would not say which row was wrong.
    for (const Case &c : cases)
        EXPECT_EQ(MermaidDiagramPlugin::isMermaidCodeLanguage(QString::fromUtf8(c.language)), c.diagram) << c.language;
}

TEST(MermaidDiagramPlugin, WrapsTheCodeBlockRendererRegisteredBefore) {
    BlockRendererRegistry registry;
    const auto ordinary = std::make_shared<OrdinaryCodeRenderer>();
    // This has to come before install(): the plug-in wraps the code renderer it finds in the
    // registry at that moment, and one registered later would not become previous().
    registry.registerRenderer(BlockType::code, ordinary);
    ZorvPluginContext context{registry};
    MermaidDiagramPlugin plugin;
    EXPECT_EQ(plugin.id(), QStringLiteral("zorv.richtext.mermaid"));
    EXPECT_EQ(plugin.config().renderDebounce, std::chrono::milliseconds(300));
    EXPECT_EQ(plugin.config().theme, QStringLiteral("default"));
    plugin.install(context);
    // The registry hands out the base type, so the cast is what shows that the plug-in's renderer
    // took the place of the ordinary one.
    const auto renderer = std::dynamic_pointer_cast<const MermaidCodeBlockRenderer>(
        registry.resolve(BlockType::code, nullptr));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->previous().get(), ordinary.get());

    MermaidPreviousRendererView previousView = [](const MermaidCodeBlockSourceControls *scope) {
        return std::make_unique<PluginSourceView>(scope != nullptr);
    };
    // A diagram block: the diagram code block, whose source view is the ordinary one
    // inside the preview scope.
    auto diagram = renderer->buildComponent(pluginCodeBlock(QStringLiteral("{.Mermaid}")), previousView,
                                            MermaidViewTheme::light(), {});
    // The pointer is borrowed from the component above, which has to stay alive while the block is
    // used. The fence "{.Mermaid}" also shows that build decisions go through the same lenient
    // language test.
    auto *block = dynamic_cast<MermaidCodeBlockWidget *>(diagram.get());
    ASSERT_NE(block, nullptr);
    // The plug-in's own settings reach each block it builds through the block's configuration.
    EXPECT_EQ(block->configuration().config.theme, QStringLiteral("default"));
    block->layout(MermaidConstraints{600});
    // Nothing has been rendered, and a previous view was supplied, so the block shows that view.
    // Without one it would show its own numbered source, as the next test checks.
    ASSERT_EQ(block->content(), MermaidCodeBlockWidget::Content::editorSource);
    const auto *source = dynamic_cast<const PluginSourceView *>(block->sourceView());
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->scoped);

    // Any other code block (or another block) is shown as before.
    auto other = renderer->buildComponent(pluginCodeBlock(QStringLiteral("cpp")), previousView, MermaidViewTheme::light(), {});
    const auto *plain = dynamic_cast<PluginSourceView *>(other.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->scoped);
    auto paragraph = renderer->buildComponent(TextBlockNode::paragraph(QStringLiteral("p"), InlineList{}), previousView,
                                              MermaidViewTheme::light(), {});
    // The renderer looks at the kind of block as well as the language, so a paragraph goes
    // straight to the previous view.
    EXPECT_NE(dynamic_cast<PluginSourceView *>(paragraph.get()), nullptr);
}

TEST(MermaidDiagramPlugin, WithoutAPreviousRendererDiagramsStillShowAndOthersAreEmptyBoxes) {
    BlockRendererRegistry registry;
    ZorvPluginContext context{registry};
    // The shared instance is used with a registry of this test's own. What counts as the previous
    // renderer comes from that registry, which is empty here.
    MermaidDiagramPlugin::shared()->install(context);
    const auto renderer =
        std::dynamic_pointer_cast<const MermaidCodeBlockRenderer>(registry.resolve(BlockType::code, nullptr));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->previous(), nullptr);
    auto diagram = renderer->buildComponent(pluginCodeBlock(QStringLiteral("mermaid")), nullptr, MermaidViewTheme::light(), {});
    auto *block = dynamic_cast<MermaidCodeBlockWidget *>(diagram.get());
    ASSERT_NE(block, nullptr);
    // A null view builder leaves the source builder empty, and that is what makes the block fall
    // back to numbered source.
    EXPECT_FALSE(bool(block->configuration().sourceBuilder));
    block->layout(MermaidConstraints{600});
    EXPECT_EQ(block->content(), MermaidCodeBlockWidget::Content::numberedSource);
    auto other = renderer->buildComponent(pluginCodeBlock(QStringLiteral("python")), nullptr, MermaidViewTheme::light(), {});
    EXPECT_EQ(dynamic_cast<MermaidCodeBlockWidget *>(other.get()), nullptr);
    // The result is an object even with nothing to show, so a caller can lay it out without a null
    // check; it takes no room whatever the width.
    EXPECT_EQ(other->layout(MermaidConstraints{600}), QSizeF(0, 0));
    // A previous renderer that builds nothing also gives the empty box.
    auto nothing = renderer->buildComponent(pluginCodeBlock(QStringLiteral("python")),
                                            [](const MermaidCodeBlockSourceControls *) { return nullptr; },
                                            MermaidViewTheme::light(), {});
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->layout(MermaidConstraints{600}), QSizeF(0, 0));
}

TEST(MermaidDiagramPlugin, InstallingItTwiceFailsWithTheDuplicateIdMessage) {
    BlockRendererRegistry registry;
    ZorvPluginContext context{registry};
    try {
        // Two different objects with one id: duplicates are found by id and not by address, so a
        // second instance is refused too.
        installZorvRichTextPlugins(context, {MermaidDiagramPlugin::shared(), std::make_shared<MermaidDiagramPlugin>()});
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "no error";
    } catch (const ZorvStateError &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Duplicate ZorvRichTextPlugin id: zorv.richtext.mermaid"));
    }
    // The first stayed installed.
    EXPECT_EQ(mermaidDiagramPlugin().get(), MermaidDiagramPlugin::shared().get());
    // The error does not undo what was installed before it: the registry still resolves to the
    // plug-in's renderer.
    EXPECT_NE(std::dynamic_pointer_cast<const MermaidCodeBlockRenderer>(registry.resolve(BlockType::code, nullptr)), nullptr);
}

TEST(MermaidDiagramPlugin, TheBootstrapInstallsItAfterTheDefaultRenderersWhenDiagramsAreOn) {
    const auto ordinary = std::make_shared<OrdinaryCodeRenderer>();
    ZorvEditorExtensions extensions;
    // The renderer is captured by value, so the callback shares ownership of it for as long as the
    // extensions are kept.
    extensions.installDefaultRenderers = [ordinary](BlockRendererRegistry &registry) {
        registry.registerRenderer(BlockType::code, ordinary);
    };
    extensions.makeMermaidDiagramPlugin = [] { return mermaidDiagramPlugin(); };
    // The extensions are shared by the whole process and create() picks them up by itself, so they
    // must be set before the first editor is made.
    setZorvEditorExtensions(extensions);
    ZorvEditorConfiguration on;
    on.enableMermaid = true;
    const auto editor = ZorvEditorBootstrap::create(on);
    const auto renderer = std::dynamic_pointer_cast<const MermaidCodeBlockRenderer>(
        editor->blockRenderers().resolve(BlockType::code, nullptr));
    ASSERT_NE(renderer, nullptr);
    // A non-null previous renderer proves the order: had the plug-in gone in before the default
    // renderers, it would have found nothing to wrap.
    EXPECT_EQ(renderer->previous().get(), ordinary.get());
    // A configured instance is not installed twice.
    ZorvEditorConfiguration configured = on;
    // The instance is now asked for twice, by the flag and by the list. Installing both would
    // raise the duplicate id error of the test above.
    configured.plugins = {mermaidDiagramPlugin()};
    EXPECT_NO_THROW(ZorvEditorBootstrap::create(configured));
    ZorvEditorConfiguration off;
    const auto plain = ZorvEditorBootstrap::create(off);
    // Diagrams are off in a default configuration, so the ordinary renderer is resolved directly,
    // with no wrapper around it.
    EXPECT_EQ(plain->blockRenderers().resolve(BlockType::code, nullptr).get(), ordinary.get());
    // Puts the shared extensions back to empty, so tests that run later in this process do not get
    // this renderer.
    setZorvEditorExtensions({});
}

} // namespace
} // namespace zorv::richtext::mermaid
