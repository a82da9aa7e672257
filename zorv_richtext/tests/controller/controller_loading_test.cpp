/*
 * Checks how JSON and Markdown enter the controller and how a document leaves it again.
 * tryLoadJsonAuto() decides between the legacy and the current format, decodes the text and
 * replaces the document; its result holds either the format or an error. A successful load leaves
 * nothing to undo, while a failed one keeps the old document in place. Export snapshots are
 * compared with the direct toJson(), toMarkdown() and toPlainText() calls.
 */
#include "zorv_richtext/codec/document_decode_exception.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"

#include "controller/controller_fixtures.h"
#include "controller/legacy_json_root.h"
#include "testsupport/run_task.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

TEST(ControllerLoading, LegacyRootTest) {
    // A bare array is legacy, and so is an object with at least one legacy-looking block; entries
    // that are not objects are skipped, as in the row with 7 and "text". Type names match after
    // trimming and without regard to case, so " TEXT " counts. For keys such as height or
    // children, presence is enough, even with null as the value. Newer fields turn the verdict
    // round: an image with only a width is legacy, but with an assetId it is current.
    const struct {
        const char *json;
        bool legacy;
    } cases[] = {
        {R"([])", true},
        {R"({"blocks":[]})", false},
        {R"({"blocks":[{"type":" TEXT "}]})", true},
        {R"({"blocks":[{"type":"paragraph","id":"a"}]})", false},
        {R"({"blocks":[{"type":"image","assetId":"x","width":3}]})", false},
        {R"({"blocks":[{"type":"image","width":3}]})", true},
        {R"({"blocks":[{"type":"video","height":null}]})", true},
        {R"({"blocks":[{"type":"code","code":"x"}]})", true},
        {R"({"blocks":[{"type":"code","code":"x","id":"c"}]})", false},
        {R"({"blocks":[{"type":"table","rows":[],"table":{}}]})", false},
        {R"({"blocks":[{"type":"table","rows":[]}]})", true},
        {R"({"blocks":[{"type":"quote","content":[]}]})", false},
        {R"({"blocks":[{"type":"quote"}]})", true},
        {R"({"blocks":[{"type":"paragraph","children":null}]})", true},
        {R"({"blocks":[{"type":"paragraph","itemType":1}]})", true},
        {R"({"blocks":[{"type":"paragraph","text":"a"}]})", true},
        {R"({"blocks":[{"type":"paragraph","text":"a","content":[]}]})", false},
        {R"({"blocks":[{"type":"line"}]})", true},
        {R"({"blocks":[{"type":5,"title":1}]})", false},
        {R"({"blocks":[7,"text",{"type":"paragraph"},{"type":"title"}]})", true},
        {R"({"blocks":{}})", false},
        {R"("text")", false},
        {R"(42)", false},
        {R"(null)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detail::isLegacyZovJsonRoot(Json::parse(c.json)), c.legacy) << c.json;
}

TEST(ControllerLoading, TryLoadJsonAutoChoosesTheReader) {
    ControllerProbe p({para("keep", "kept")});
    const TryLoadJsonAutoResult legacy = p.controller.tryLoadJsonAuto(QStringLiteral("[]"));
    ASSERT_TRUE(legacy.succeeded());
    EXPECT_EQ(legacy.format(), JsonLoadFormat::legacy);
    EXPECT_EQ(toString(*legacy.format()), QStringLiteral("JsonLoadFormat.legacy"));

    const TryLoadJsonAutoResult current = p.controller.tryLoadJsonAuto(QStringLiteral(R"({"blocks":[]})"));
    ASSERT_TRUE(current.succeeded());
    EXPECT_EQ(current.format(), JsonLoadFormat::current);

    const TryLoadJsonAutoResult old = p.controller.tryLoadJsonAuto(
        QStringLiteral(R"([{"type":"title","text":"Heading"},{"type":"text","text":"Body \u4e2d"}])"));
    ASSERT_TRUE(old.succeeded()) << old.errorMessage().toStdString();
    EXPECT_EQ(old.format(), JsonLoadFormat::legacy);
    EXPECT_EQ(p.document()->blockCount(), 2);
    // In the raw string above, the escape reaches the JSON reader as six characters and is decoded
    // there; here it is a C++ escape for the same character.
    EXPECT_EQ(p.document()->block(1)->plainText(), QStringLiteral("Body \u4e2d"));

    const QString stored = RichTextJsonCodec::encode(*RichTextDocument::create(1, BlockVector({para("s", "stored")})));
    ASSERT_TRUE(p.controller.tryLoadJsonAuto(stored).succeeded());
    EXPECT_EQ(p.document()->block(0)->id(), QStringLiteral("s"));
    // A load replaces the document: it cannot be undone.
    EXPECT_FALSE(p.controller.undo());
    EXPECT_FALSE(p.controller.canUndo());
}

TEST(ControllerLoading, FailuresKeepTheDocument) {
    ControllerProbe p({para("keep", "kept")});
    const DocumentPtr before = p.document();
    // The rows share one controller, and the document is compared after each. The 3000 opening
    // brackets are unclosed JSON as well, but the depth message must win. The last row is valid
    // JSON whose numeric id makes the decoding step fail.
    const struct {
        const char *name;
        QString json;
        const char *message;
    } cases[] = {
        {"empty text", QString(), "Source is not valid JSON."},
        {"not JSON", QStringLiteral("{oops"), "Source is not valid JSON."},
        {"nested too deeply", QString(3000, u'['), "Source is nested too deeply."},
        {"a strict field of the wrong type", QStringLiteral(R"({"blocks":[{"id":5,"type":"paragraph"}]})"),
         "Failed to inflate document from JSON."},
    };
    for (const auto &c : cases) {
        const TryLoadJsonAutoResult result = p.controller.tryLoadJsonAuto(c.json);
        EXPECT_FALSE(result.succeeded()) << c.name;
        EXPECT_EQ(result.format(), std::nullopt);
        EXPECT_EQ(result.errorMessage(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_THROW(std::rethrow_exception(result.error()), DocumentDecodeException);
        EXPECT_EQ(p.document(), before) << c.name;
    }
}

TEST(ControllerLoading, MarkdownAndPlainText) {
    ControllerProbe p({para("a")});
    p.controller.loadMarkdown(QStringLiteral("# Title\n\n- one\n- two\n"));
    // One heading and one block for each list item: 1 + 2 = 3.
    EXPECT_EQ(p.document()->blockCount(), 3);
    EXPECT_EQ(p.document()->block(0)->type(), BlockType::heading);
    EXPECT_FALSE(p.controller.canUndo());
    EXPECT_TRUE(p.controller.toMarkdown().startsWith(QStringLiteral("# Title\n"))) << p.controller.toMarkdown().toStdString();
    EXPECT_TRUE(p.controller.toMarkdown().contains(QStringLiteral("- two")));
    EXPECT_TRUE(p.controller.toPlainText().contains(QStringLiteral("Title")));
}

TEST(ControllerLoading, ExportSnapshots) {
    std::vector<BlockPtr> blocks = paragraphs(600);
    blocks.push_back(table("t", 2, 2));
    ControllerProbe p(std::move(blocks));

    QCoro::Task<DocumentExportSnapshot> inline_ = p.controller.exportSnapshot(false);
    // With false the work is done before the call returns, so the task is ready without waiting.
    EXPECT_TRUE(inline_.isReady());
    const DocumentExportSnapshot expected = zorv::test::run(std::move(inline_));
    EXPECT_EQ(expected.json, p.controller.toJson());
    EXPECT_EQ(expected.markdown, p.controller.toMarkdown());
    EXPECT_EQ(expected.plainText, p.controller.toPlainText());

    // In the background: the version at the call, whatever is typed meanwhile.
    QCoro::Task<DocumentExportSnapshot> background = p.controller.exportSnapshot(true);
    p.select(DocumentPosition::text("b0", 0, 0));
    for (int i = 0; i < 50; ++i)
        p.controller.insertText(QStringLiteral("edited "));
    // The task is awaited only after the 50 insertions, and equality with the inline result shows
    // that none of them reached it.
    const DocumentExportSnapshot snapshot = zorv::test::run(std::move(background));
    EXPECT_EQ(snapshot, expected);
    // Confirms that the insertions did change the JSON; otherwise the equality above would hold
    // even if nothing had been typed.
    EXPECT_NE(p.controller.toJson(), expected.json);
}
