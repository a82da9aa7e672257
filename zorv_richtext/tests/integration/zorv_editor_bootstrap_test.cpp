/*
 * Checks how the editor bootstrap puts an editor together from its configuration: the block
 * renderers, the plug-ins, the optional controllers, callbacks, slash items and shortcuts, and how
 * it takes them down again. The fixture installs shared extensions before each test and clears
 * them afterwards, since creation picks up its default renderers and diagram plug-in from there.
 * Renderers here carry only a name, and a plug-in wraps the name it finds, so the result spells
 * out the order of installation. For example, "mermaid(default-code)" means the default came first
 * and the plug-in replaced it.
 */
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/toolbar_controller.h"
#include "zorv_richtext/controller/zorv_document_stats_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

struct NamedRenderer : BlockRenderer {
    explicit NamedRenderer(std::string name) : name(std::move(name)) {}
    std::string name;
};

BlockRendererPtr namedRenderer(const std::string &name) { return std::make_shared<NamedRenderer>(name); }

// Gives "none" both for a null pointer and for a renderer that is not a NamedRenderer, such as one
// supplied by the bootstrap itself.
std::string rendererName(const BlockRendererPtr &r) {
    auto named = std::dynamic_pointer_cast<const NamedRenderer>(r);
    return named ? named->name : "none";
}

// Registers a renderer for a block type, wrapping the one before it.
struct WrappingPlugin : ZorvRichTextPlugin {
    QString pluginId;
    BlockType type;
    std::string name;
    // Not owned and may be null; when set, it has to outlive each install() call.
    std::vector<std::string> *log;
    WrappingPlugin(QString id, BlockType type, std::string name, std::vector<std::string> *log = nullptr)
        : pluginId(std::move(id)), type(type), name(std::move(name)), log(log) {}
    QString id() const override { return pluginId; }
    void install(ZorvPluginContext &context) override {
        // Has to be looked up before registering, since the new renderer takes the place of the
        // old one. With "default-heading" present, the plug-in "first" registers
        // "first(default-heading)", and a second one wraps that in turn.
        const std::string wrapped = context.blockRenderers.has(type)
                                        ? rendererName(context.blockRenderers.resolve(type, nullptr))
                                        : std::string("nothing");
        context.blockRenderers.registerRenderer(type, namedRenderer(name + "(" + wrapped + ")"));
        if (log)
            log->push_back(pluginId.toStdString());
    }
};

// The editor view's defaults and the diagram plug-in, as the later libraries install them.
class BootstrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvEditorExtensions extensions;
        extensions.installDefaultRenderers = [](BlockRendererRegistry &registry) {
            // Table and divider get no default here, so a test that finds renderers for them knows
            // they did not come from this function.
            for (BlockType type : {BlockType::paragraph, BlockType::heading, BlockType::code, BlockType::embed})
                registry.registerRenderer(type, namedRenderer("default-" + name(type).toStdString()));
        };
        extensions.makeMermaidDiagramPlugin = [] {
            // Passes no log, so a test's log holds just the plug-ins it configured itself.
            return std::make_shared<WrappingPlugin>(kMermaidDiagramPluginId, BlockType::code, "mermaid");
        };
        setZorvEditorExtensions(extensions);
    }
    // The extensions are set outside any bootstrap, so without this reset they would stay in force
    // for later tests.
    void TearDown() override { setZorvEditorExtensions({}); }
};

// Turns on the four optional controllers and leaves the rest, the diagram plug-in included, at its
// default.
ZorvEditorConfiguration everySatellite() {
    ZorvEditorConfiguration c;
    c.enableFindReplace = c.enableOutline = c.enableDocumentStats = c.enableToolbar = true;
    return c;
}

// Returns the message so that a test can compare the whole text. A call that does not throw gives
// "no error", which shows up as a plain mismatch; other exception types pass through.
std::string stateErrorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const ZorvStateError &error) {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST_F(BootstrapTest, TheConfigurationWinsOverPluginsAndPluginsOverDefaults) {
    std::vector<std::string> log;
    ZorvEditorConfiguration config;
    config.enableMermaid = true;
    config.plugins = {std::make_shared<WrappingPlugin>("first", BlockType::heading, "first", &log),
                      std::make_shared<WrappingPlugin>("second", BlockType::heading, "second", &log)};
    config.blockRenderers.set(BlockType::paragraph, namedRenderer("configured-paragraph"));
    config.blockEmbedRenderers.set("chart", namedRenderer("configured-chart"));
    auto b = ZorvEditorBootstrap::create(config);
    const BlockRendererRegistry &registry = b->blockRenderers();
    EXPECT_EQ(log, std::vector<std::string>({"first", "second"}));
    // Read from the inside out: the default, then the plug-ins in the order of the list.
    EXPECT_EQ(rendererName(registry.resolve(BlockType::heading, nullptr)), "second(first(default-heading))");
    EXPECT_EQ(rendererName(registry.resolve(BlockType::code, nullptr)), "mermaid(default-code)");
    // The configured renderer is not wrapped and wraps nothing: it replaces the default outright.
    EXPECT_EQ(rendererName(registry.resolve(BlockType::paragraph, nullptr)), "configured-paragraph");
    // The view's own table and divider renderers; in a registry without them a kind takes the fallback.
    EXPECT_NE(rendererName(registry.resolve(BlockType::table, namedRenderer("fallback"))), "fallback");
    EXPECT_NE(rendererName(registry.resolve(BlockType::divider, namedRenderer("fallback"))), "fallback");
    EXPECT_EQ(rendererName(BlockRendererRegistry().resolve(BlockType::divider, namedRenderer("fallback"))), "fallback");
    // The spaces around the kind are ignored, so " chart " finds the renderer set for "chart". No
    // renderer is set for "map", which therefore falls back to the one for the embed block type.
    EXPECT_EQ(rendererName(registry.resolveForBlock(*BlockEmbedNode::create("e", " chart "), nullptr)), "configured-chart");
    EXPECT_EQ(rendererName(registry.resolveForBlock(*BlockEmbedNode::create("e", "map"), nullptr)), "default-embed");

    // A configured code namedRenderer replaces the diagram plug-in's.
    config.blockRenderers.set(BlockType::code, namedRenderer("configured-code"));
    EXPECT_EQ(rendererName(ZorvEditorBootstrap::create(config)->blockRenderers().resolve(BlockType::code, nullptr)),
              "configured-code");
}

TEST_F(BootstrapTest, TheDiagramPluginJoinsOnceWhenEnabled) {
    ZorvEditorConfiguration config;
    config.enableMermaid = true;
    EXPECT_EQ(rendererName(ZorvEditorBootstrap::create(config)->blockRenderers().resolve(BlockType::code, nullptr)),
              "mermaid(default-code)");
    // Already configured: not added again (which would be a duplicate id).
    config.plugins = {std::make_shared<WrappingPlugin>(kMermaidDiagramPluginId, BlockType::code, "own")};
    EXPECT_EQ(rendererName(ZorvEditorBootstrap::create(config)->blockRenderers().resolve(BlockType::code, nullptr)),
              "own(default-code)");
    config.enableMermaid = false;
    // Needed as well as the flag, because a plug-in in the list is installed whether or not
    // enableMermaid is set.
    config.plugins.clear();
    EXPECT_EQ(rendererName(ZorvEditorBootstrap::create(config)->blockRenderers().resolve(BlockType::code, nullptr)),
              "default-code");
}

TEST_F(BootstrapTest, ARepeatedPluginIdFailsTheCreation) {
    std::vector<std::string> log;
    ZorvEditorConfiguration config;
    config.plugins = {std::make_shared<WrappingPlugin>("a", BlockType::heading, "a", &log),
                      std::make_shared<WrappingPlugin>("dup", BlockType::heading, "b", &log),
                      std::make_shared<WrappingPlugin>("dup", BlockType::heading, "c", &log)};
    EXPECT_EQ(stateErrorOf([&] { ZorvEditorBootstrap::create(config); }), "Duplicate ZorvRichTextPlugin id: dup");
    // The log records ids, not names, so "dup" is the plug-in named "b". The second "dup" is
    // rejected before its install() runs and leaves no entry.
    EXPECT_EQ(log, std::vector<std::string>({"a", "dup"})) << "plug-ins before the repeat stay installed";
}

TEST_F(BootstrapTest, ControllersAreMadeOnlyWhenEnabled) {
    auto bare = ZorvEditorBootstrap::create({});
    EXPECT_FALSE(bare->toolbarController());
    EXPECT_FALSE(bare->findReplaceController());
    EXPECT_FALSE(bare->outlineController());
    EXPECT_FALSE(bare->statsController());
    // The number of built-in slash items. The test with one configured item expects 15, so both
    // numbers change together.
    EXPECT_EQ(bare->slashMenuController().registry().size(), 14);

    ZorvEditorConfiguration findOnly;
    findOnly.enableFindReplace = true;
    auto find = ZorvEditorBootstrap::create(findOnly);
    ASSERT_TRUE(find->findReplaceController());
    EXPECT_FALSE(find->outlineController());
    // It works without an outline: a match is selected.
    find->controller().replaceDocument(RichTextDocument::create(1, BlockVector({TextBlockNode::paragraph(
                                                                          "p", InlineList({TextRun::create("ab ab")}))})));
    find->findReplaceController()->setQuery("ab");
    EXPECT_EQ(find->controller().selection(), find->findReplaceController()->matches()[0].selection);

    auto full = ZorvEditorBootstrap::create(everySatellite());
    EXPECT_TRUE(full->toolbarController());
    EXPECT_TRUE(full->outlineController());
    EXPECT_TRUE(full->statsController());
}

TEST_F(BootstrapTest, ConfiguredCallbacksSlashItemsAndShortcutsArrive) {
    ZorvEditorConfiguration config;
    int changes = 0;
    config.onChanged = [&](const DocumentPtr &) { ++changes; };
    SlashMenuItem note;
    note.id = QStringLiteral("note");
    config.slashItems = {note};
    EditorShortcutBinding binding;
    binding.key.logicalKey = Qt::Key_B;
    binding.key.modifiers = {EditorShortcutModifier::primary};
    binding.intent = EditorShortcutIntent::toggleQuote;
    config.shortcutConfiguration.bindings = {binding};
    config.shortcutConfiguration.disabledIntents = {EditorShortcutIntent::undo};
    // Read permission makes canEdit() false, yet replacing the document from code still goes
    // through and reports one change.
    config.permission = ZorvEditorPermission::read;
    auto b = ZorvEditorBootstrap::create(config);
    EXPECT_FALSE(b->controller().canEdit());
    b->controller().replaceDocument(RichTextDocument::create());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(b->slashMenuRegistry().contains("note"));
    // The 14 built-in items plus the configured note: configured items are added, they do not
    // replace the list.
    EXPECT_EQ(b->slashMenuRegistry().size(), 15);
    const EditorShortcutConfiguration shortcuts = b->shortcutConfiguration();
    // The one configured binding comes back alone, with no defaults merged into the list.
    ASSERT_EQ(shortcuts.bindings.size(), 1u);
    EXPECT_TRUE(shortcuts.disabledIntents.contains(EditorShortcutIntent::undo));
}

TEST_F(BootstrapTest, TheDefaultToolbarsNeedTheToolbarController) {
    auto b = ZorvEditorBootstrap::create({});
    // The message names the builder for the kind asked for, desktop here and mobile below, and the
    // exact wording is part of the check.
    EXPECT_EQ(stateErrorOf([&] { b->requireToolbarController(ZorvDefaultToolbarKind::desktop); }),
              "ZorvEditorBootstrap.buildDefaultDesktopToolbar requires ZorvEditorConfiguration.enableToolbar=true. "
              "This bootstrap was created with enableToolbar=false, so no ToolbarController is available.");
    EXPECT_EQ(stateErrorOf([&] { b->requireToolbarController(ZorvDefaultToolbarKind::mobile); }),
              "ZorvEditorBootstrap.buildDefaultMobileToolbar requires ZorvEditorConfiguration.enableToolbar=true. "
              "This bootstrap was created with enableToolbar=false, so no ToolbarController is available.");
    auto withToolbar = ZorvEditorBootstrap::create(everySatellite());
    // Compares addresses: the call must hand out the bootstrap's own controller, not another one.
    EXPECT_EQ(&withToolbar->requireToolbarController(ZorvDefaultToolbarKind::mobile),
              withToolbar->toolbarController());
}

TEST_F(BootstrapTest, DisposeRunsOnceInItsOrder) {
    // The editor controller comes last, after the controllers that were built around it.
    EXPECT_EQ(ZorvEditorBootstrap::disposalOrder(),
              (std::array<ZorvEditorComponent, 6>{
                  ZorvEditorComponent::toolbarController, ZorvEditorComponent::statsController,
                  ZorvEditorComponent::findReplaceController, ZorvEditorComponent::outlineController,
                  ZorvEditorComponent::slashMenuController, ZorvEditorComponent::editorController}));
    auto b = ZorvEditorBootstrap::create(everySatellite());
    int heard = 0;
    b->controller().addListener([&] { ++heard; });
    b->dispose();
    EXPECT_TRUE(b->isDisposed());
    // The controllers remain reachable after dispose(): they are marked as disposed, not
    // destroyed, so these pointers can still be used.
    EXPECT_TRUE(b->toolbarController()->isDisposed());
    EXPECT_TRUE(b->statsController()->isDisposed());
    EXPECT_TRUE(b->findReplaceController()->isDisposed());
    EXPECT_TRUE(b->outlineController()->isDisposed());
    EXPECT_TRUE(b->slashMenuController().isDisposed());
    // Would normally notify the listener. The count of 0 also shows that dispose() itself notified
    // nobody.
    b->controller().setSelection(DocumentSelection::collapsed(DocumentPosition::text("x", 0, 0)));
    EXPECT_EQ(heard, 0) << "the editor controller dropped its listeners";
    b->dispose(); // harmless

    // Controllers that were not made are skipped.
    auto bare = ZorvEditorBootstrap::create({});
    // Most controllers are null here, so both calls have to pass over them and still reach the
    // slash menu controller.
    bare->dispose();
    bare->dispose();
    EXPECT_TRUE(bare->slashMenuController().isDisposed());
}

TEST_F(BootstrapTest, AFreshBootstrapHoldsTheEmptyDocument) {
    auto b = ZorvEditorBootstrap::create(everySatellite());
    const DocumentPtr document = b->document();
    EXPECT_EQ(document, b->controller().document());
    EXPECT_TRUE(document->isEmpty());
    EXPECT_EQ(b->toJson(), b->controller().toJson());
    // Ties the two toJson() calls to the codec, so neither can drift into a format of its own.
    EXPECT_EQ(b->toJson(), RichTextJsonCodec::encode(*document));
    const Json json = Json::parse(b->toJson().toStdString());
    // The default 0 turns a missing version into a failed comparison instead of an exception.
    EXPECT_EQ(json.value("version", 0), 1);
    EXPECT_EQ(json["blocks"].size(), size_t(document->blockCount()));
    EXPECT_EQ(b->statsController()->stats().wordCount, 0);
    EXPECT_TRUE(b->outlineController()->isEmpty());
    // Not set by the test, so these two checks pin the default label and highlight width.
    EXPECT_EQ(b->configuration().accessibility.label, QStringLiteral("Rich text editor"));
    EXPECT_DOUBLE_EQ(b->configuration().accessibility.focusHighlightWidth, 3.0);
}
