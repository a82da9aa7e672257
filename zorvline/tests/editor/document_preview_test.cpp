/*
 * Checks the read-only preview of rich text documents from three sides: what its controller says
 * about the content, how tall it expects the content to be, and which widget the view shows for
 * it. Content goes in as JSON, and the controller turns it into an editor instance or a load
 * error. The view then shows the empty widget, the error widget or the editor. The later tests
 * follow ownership: who disposes a controller, when an instance is replaced, and what is left
 * after dispose.
 */
#include "media_fixtures.h"

#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QLabel>

using namespace zorv;
using namespace zorv::richtext;

namespace {

// Encodes through the real codec, so the cases use the stored format and do not depend on
// hand-written JSON.
QString previewDocumentJson(BlockVector blocks) {
    return RichTextJsonCodec::encode(*RichTextDocument::create(1, std::move(blocks)));
}

BlockPtr previewParagraph(const QString &id, const QString &text) {
    return TextBlockNode::paragraph(id, InlineList({TextRun::create(text)}));
}

class DocumentPreviewTest : public ServiceTest {};

TEST_F(DocumentPreviewTest, EmptyRenderableAndExportableContent) {
    struct Case {
        const char *what;
        std::optional<QString> content;
        // In these cases content can be exported exactly when it renders and is not empty.
        // Unreadable content is not empty: it fails to render, so the view can tell an error from
        // a blank document.
        bool empty, renderable, exportable;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, true, true, false},
        {"empty", QString(), true, true, false},
        {"blank", QStringLiteral("  \n "), true, true, false},
        {"blank paragraph and code",
         previewDocumentJson({previewParagraph("p", "   "), CodeBlockNode::create("c", {QStringLiteral(" \n"), {}})}),
         true, true, false},
        {"a formula only",
         previewDocumentJson({TextBlockNode::paragraph(
             "f", InlineList({InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", "x^2"}})}))}),
         false, true, true},
        {"a divider only", previewDocumentJson({DividerBlockNode::create("d")}), false, true, true},
        {"text", previewDocumentJson({previewParagraph("p", "你好")}), false, true, true},
        {"not JSON", QStringLiteral("{oops"), false, false, false},
    };
    for (const Case &c : cases) {
        ZorvRichTextDocumentPreviewController controller(c.content, spaceId);
        EXPECT_EQ(controller.isEmpty(), c.empty) << c.what;
        EXPECT_EQ(controller.canRender(), c.renderable) << c.what;
        EXPECT_EQ(controller.canExport(), c.exportable) << c.what;
        // The instance exists even when its content was unreadable, and it is read-only.
        ASSERT_TRUE(controller.bootstrap()) << c.what;
        EXPECT_EQ(controller.bootstrap()->configuration().permission, ZorvEditorPermission::read);
        // An error is present exactly when the content cannot be rendered.
        EXPECT_EQ(controller.loadError().has_value(), !c.renderable) << c.what;
    }
    ZorvRichTextDocumentPreviewController blank(QString(), spaceId);
    // An empty string is replaced by an empty JSON list, so content() still gives valid JSON.
    EXPECT_EQ(blank.content(), QStringLiteral("[]"));
    EXPECT_EQ(blank.spaceId(), spaceId);
}

TEST(DocumentPreviewEstimate, HeightsFromCharactersAndBlockKinds) {
    using Controller = ZorvRichTextDocumentPreviewController;
    // No blocks: 72 up to a padding of 32, padding + 40 beyond.
    EXPECT_DOUBLE_EQ(Controller::estimateContentHeight({}, 14, 32, 1000), 72);
    // The padding wins once padding + 40 passes 72: 50 + 40 = 90, while 32 + 40 is just 72.
    EXPECT_DOUBLE_EQ(Controller::estimateContentHeight({}, 14, 50, 1000), 90);
    struct Case {
        const char *what;
        BlockPtr block;
        double expected; // with font size 14, width 1000, no padding
    };
    // Without a ratio the video is taken as 16:9, so a width of 1000 gives 562.5 before the upper
    // limit. A ratio of 4 gives 1000 / 4 = 250, which is under the limit and stays.
    VideoBlockFields noRatio;
    VideoBlockFields wide;
    wide.aspectRatio = 4;
    ImageBlockFields captioned;
    // Below the least image height, so 50 is raised to 96 before the caption adds its 24.
    captioned.showHeight = 50;
    captioned.caption = QStringLiteral("图注");
    TableRow row({TableCellNode::create({QStringLiteral("c"), BlockVector{}})});
    const std::vector<Case> cases = {
        {"300 characters: 3 lines of 22.4", previewParagraph("p", QString(300, u'x')), 22.4 * 3 + 12 + 24},
        {"two short lines", previewParagraph("p", QStringLiteral("a\nb")), 22.4 * 2 + 12 + 24},
        {"video without a ratio: 562.5 clamped to 420", VideoBlockNode::create("v", noRatio), 420 + 12 + 24},
        {"a wide video: 250", VideoBlockNode::create("w", wide), 250 + 12 + 24},
        {"a table of one row: raised to 120", TableBlockNode::create("t", TableModel{SharedList<TableRow>({row})}),
         120 + 12 + 24},
        {"an image shown at 50 with a caption: 96 + 24", ImageBlockNode::create("i", captioned), 96 + 24 + 12 + 24},
        {"a file", FileBlockNode::create("f"), 76 + 12 + 24},
        {"a divider", DividerBlockNode::create("d"), 64 + 12 + 24},
        {"a code line", CodeBlockNode::create("c", {QStringLiteral("int x;"), QStringLiteral("cpp")}),
         14 * 1.55 + 28 + 12 + 24},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(Controller::estimateContentHeight({c.block}, 14, 0, 1000), c.expected, 1e-9) << c.what;
    // A narrow width is raised to 120: 12 characters a line at least.
    EXPECT_NEAR(Controller::estimateContentHeight({previewParagraph("p", QString(24, u'x'))}, 14, 0, 10),
                22.4 * 2 + 12 + 24, 1e-9);
}

TEST_F(DocumentPreviewTest, ViewShowsEmptyErrorOrEditorAndFollowsItsConfiguration) {
    auto emptyBuilder = [] { return new QLabel(QStringLiteral("空文档")); };
    auto errorBuilder = [](const QString &error) { return new QLabel(QStringLiteral("错误: ") + error); };
    ZorvRichTextDocumentPreviewConfig config;
    config.spaceId = spaceId;
    config.emptyBuilder = emptyBuilder;
    config.errorBuilder = errorBuilder;
    ZorvRichTextDocumentPreview view(config);
    view.resize(600, 400);
    // No content has been set yet, which counts as empty and not as an error.
    auto *label = qobject_cast<QLabel *>(view.content());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("空文档"));

    config.content = QStringLiteral("{oops");
    view.setConfig(config);
    // The content widget is fetched again after each setConfig, because the view replaces it when
    // the state changes.
    label = qobject_cast<QLabel *>(view.content());
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("错误: ")));

    config.content = previewDocumentJson({previewParagraph("p", QStringLiteral("正文"))});
    view.setConfig(config);
    EXPECT_TRUE(qobject_cast<ZorvRichTextEditor *>(view.content()));
    // Both pointers are kept to compare identities: an unchanged configuration must keep the same
    // controller and the same instance, and so the editor that is shown.
    ZorvRichTextDocumentPreviewController *owned = view.ownedController();
    ZorvEditorBootstrap *instance = owned->bootstrap();

    // The same content and space: no reload.
    view.setConfig(config);
    EXPECT_EQ(view.ownedController(), owned);
    EXPECT_EQ(owned->bootstrap(), instance);

    // A load straight on the controller replaces the instance under the shown editor: the
    // view drops that editor before the old instance goes, then shows the new one.
    owned->load(previewDocumentJson({previewParagraph("q", QStringLiteral("新的"))}), spaceId);
    EXPECT_NE(owned->bootstrap(), instance);
    // The view shows the new editor only after events have run, so the check waits for them.
    zorv::test::pump();
    EXPECT_TRUE(qobject_cast<ZorvRichTextEditor *>(view.content()));

    // A host's controller replaces the owned one, which is disposed; switching back makes a new one.
    ZorvRichTextDocumentPreviewController external(QString(), spaceId);
    config.controller = &external;
    view.setConfig(config);
    EXPECT_EQ(view.ownedController(), nullptr);
    EXPECT_EQ(view.controller(), &external);
    // The external controller's empty content decides what is shown, although config.content still
    // holds the text.
    EXPECT_EQ(qobject_cast<QLabel *>(view.content())->text(), QStringLiteral("空文档"));
    // The new owned controller loads config.content again, which is why it can export. The
    // external one belongs to the caller and must not be disposed by the view. It is also declared
    // after the view and so destroyed first, which means the view has to let go of it before the
    // test ends.
    config.controller = nullptr;
    view.setConfig(config);
    ASSERT_TRUE(view.ownedController());
    EXPECT_TRUE(view.ownedController()->canExport());
    EXPECT_FALSE(external.isDisposed());
}

TEST_F(DocumentPreviewTest, SizedToContentAndDisposedInOrder) {
    ZorvRichTextDocumentPreviewConfig config;
    config.spaceId = spaceId;
    config.sizeToContent = true;
    // Left and right take 20 from the width, top and bottom add 32 to the height.
    config.padding = QMarginsF(10, 16, 10, 16);
    config.content = previewDocumentJson({previewParagraph("p", QString(300, u'x')), FileBlockNode::create("f")});
    ZorvRichTextDocumentPreview view(config);
    EXPECT_TRUE(view.hasHeightForWidth());
    // 1020 offered, 1000 after padding: 3 lines + 12, a file + 12, 32 of padding, 24.
    EXPECT_EQ(view.heightForWidth(1020), int(std::ceil(32 + 22.4 * 3 + 12 + 76 + 12 + 24)));
    view.resize(1020, 300);
    view.show();
    zorv::test::pump();
    ASSERT_TRUE(view.content());
    EXPECT_EQ(view.content()->height(), view.heightForWidth(1020));

    ZorvRichTextDocumentPreviewController controller(config.content, spaceId);
    ZorvLineRichTextAssetAdapter *adapter = controller.assetAdapter();
    ASSERT_TRUE(adapter);
    // Held as a shared pointer, so its state can still be read once the adapter that gave it has
    // been replaced.
    std::shared_ptr<ZorvLineRichTextMediaResolver> resolver = adapter->mediaResolver();
    controller.load(QString(), spaceId);
    EXPECT_TRUE(resolver->isDisposed()); // the replaced adapter went after the new one came
    EXPECT_FALSE(controller.assetAdapter()->isDisposed());
    controller.dispose();
    // A second dispose must do nothing.
    controller.dispose();
    EXPECT_FALSE(controller.bootstrap());
    // A load after dispose is ignored and creates no instance. The controller then reports neither
    // renderable nor empty, although "[]" would count as empty on a live one.
    controller.load(QStringLiteral("[]"), spaceId);
    EXPECT_FALSE(controller.bootstrap());
    EXPECT_FALSE(controller.canRender());
    EXPECT_FALSE(controller.isEmpty());
}

} // namespace
