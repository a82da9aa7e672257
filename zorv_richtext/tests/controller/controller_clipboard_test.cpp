/*
 * Drives pastes, copies and cuts through a controller and checks what they do to the document, the
 * caret, the undo history and the number of notifications. pasteText takes plain lines as well as
 * payloads made by copySelectionPayload; runs, Markdown, HTML and external images have calls of
 * their own. Each paste works at the current selection unless one is passed in, so the tests
 * select first. A ControllerProbe's counts add up over its test, and the expected numbers include
 * earlier steps.
 */
#include "controller/controller_fixtures.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Caption and alternative text stay empty, so a caption seen in a test comes from the file name.
ExternalImageBlockDescription imageAt(const QString &path) { return {path, {}, {}, 10, 20}; }

} // namespace

TEST(ControllerClipboard, PlainLinesAreTypedWithEnters) {
    ControllerProbe p({para("p", "start")});
    p.select(DocumentPosition::text("p", 0, 5));
    // The first line joins the paragraph at the caret and each line feed opens a new block. The
    // one at the end counts too, so two lines give three blocks and the caret lands in the empty
    // last one.
    p.controller.pasteText(QStringLiteral("a\nb\n"));
    const DocumentPtr &d = p.document();
    ASSERT_EQ(d->blockCount(), 3);
    EXPECT_EQ(describe(d->block(0)), "starta");
    EXPECT_EQ(describe(d->block(1)), "b");
    EXPECT_EQ(describe(d->block(2)), "");
    EXPECT_EQ(d->block(0)->id(), QStringLiteral("p"));
    EXPECT_TRUE(d->block(1)->id().startsWith(QStringLiteral("paste-")));
    EXPECT_TRUE(d->block(2)->id().startsWith(QStringLiteral("paste-")));
    EXPECT_NE(d->block(1)->id(), d->block(2)->id());
    EXPECT_EQ(p.caret(), DocumentPosition::text(d->block(2)->id(), 2, 0));

    // Markdown shortcuts never fire; a carriage return stays in its line; addresses link.
    ControllerProbe q({para("p")});
    q.select(DocumentPosition::text("p", 0, 0));
    // Lines are split at "\n" only, which leaves the "\r" at the end of the first. The address
    // becomes a linked run of its own between the text before and after it.
    q.controller.pasteText(QStringLiteral("- item\r\n# title\n--- \ngo https://a.io now"));
    EXPECT_EQ(q.blocks()[0], "p:paragraph:- item\r");
    // Compares the exact node class, so a subclass of TextBlockNode would fail here too.
    EXPECT_EQ(typeid(*q.document()->block(1)), typeid(TextBlockNode));
    EXPECT_EQ(describe(q.document()->block(1)), "# title");
    EXPECT_EQ(describe(q.document()->block(2)), "--- ");
    EXPECT_EQ(describe(q.document()->block(3)), "go |https://a.io[@https://a.io]| now");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(q.document()->block(i)->type(), BlockType::paragraph);
}

// A paste used to make one history entry per line and one notification per command,
// so that one undo took back only its last line.
TEST(ControllerClipboard, APasteIsOneUndoStepAndOneNotification) {
    BlockAttributes list;
    list.listType = QStringLiteral("ordered");
    ControllerProbe p({para("a", "before"), textBlock("li", runs({"item"}), BlockType::listItem, list), para("z", "after")});
    p.select(DocumentPosition::text("li", 1, 2));
    const DocumentPtr before = p.document();
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1 \u4e2d\U0001F600").arg(i);
    p.controller.pasteText(lines.join(u'\n'));
    EXPECT_EQ(p.notifications, 1);
    EXPECT_EQ(p.documentCallbacks, 1);
    EXPECT_EQ(p.document()->blockCount(), 3 + 199);
    // Enter in a list item continues the list.
    EXPECT_EQ(p.document()->block(100)->type(), BlockType::listItem);
    EXPECT_EQ(describe(p.document()->block(1)), "itline 0 \u4e2d\U0001F600");
    EXPECT_EQ(describe(p.document()->block(200)), "line 199 \u4e2d\U0001F600em");
    EXPECT_EQ(p.caret(), DocumentPosition::text(p.document()->block(200)->id(), 200, 12));
    EXPECT_EQ(p.lastChanged().size(), 200);

    EXPECT_TRUE(p.controller.undo());
    EXPECT_EQ(p.document(), before);
    EXPECT_FALSE(p.controller.canUndo());
    EXPECT_TRUE(p.controller.redo());
    EXPECT_EQ(p.document()->blockCount(), 202);

    // Typing after a paste starts a new step.
    p.controller.insertText(QStringLiteral("x"));
    EXPECT_TRUE(p.controller.undo());
    EXPECT_EQ(p.document()->blockCount(), 202);
    EXPECT_TRUE(p.controller.undo());
    EXPECT_EQ(p.document(), before);
}

TEST(ControllerClipboard, PastingOverASelectionAndIntoCode) {
    ControllerProbe p({para("a", "hello world"), para("b", "tail")});
    // Removes "world", the block boundary and "ta". "hello " takes the first pasted line and "il"
    // follows the last. Removal and paste form one undo step.
    p.select(DocumentPosition::text("a", 0, 6), DocumentPosition::text("b", 1, 2));
    p.controller.pasteText(QStringLiteral("one\ntwo"));
    EXPECT_EQ(p.blocks().size(), 2u);
    EXPECT_EQ(describe(p.document()->block(0)), "hello one");
    EXPECT_EQ(describe(p.document()->block(1)), "twoil");
    EXPECT_TRUE(p.controller.undo());
    EXPECT_EQ(describe(p.document()->block(0)), "hello world");

    // Into a code block: the whole text goes into the code, no Enter.
    ControllerProbe code({CodeBlockNode::create("k", {"fn()", "js"}), para("z")});
    code.select(DocumentPosition::code("k", 0, 3));
    code.controller.insertText(QStringLiteral("x"));
    // The caret moved to 4 with the typed "x", so the text lands before the ")". Its line feeds
    // stay inside the code and the address is not linked.
    code.controller.pasteText(QStringLiteral("a\nb https://x.io\n"));
    EXPECT_EQ(code.document()->blockCount(), 2);
    EXPECT_EQ(describe(code.document()->block(0)), "code:fn(xa\nb https://x.io\n)");
    EXPECT_EQ(code.notifications, 2);
    EXPECT_TRUE(code.controller.undo()); // the paste alone
    EXPECT_EQ(describe(code.document()->block(0)), "code:fn(x)");

    // HTML and Markdown pastes take no code fast path.
    ControllerProbe md({CodeBlockNode::create("k", {"", ""})});
    md.select(DocumentPosition::code("k", 0, 0));
    md.controller.pasteMarkdown(QStringLiteral("# T"));
    EXPECT_GE(md.document()->blockCount(), 1);
    EXPECT_NE(describe(md.document()->block(0)), "code:# T");
}

TEST(ControllerClipboard, CopyAndPasteBackThePayload) {
    ControllerProbe p({textBlock("a", InlineList({run("plain "), bold("bold")})), para("b", "second"), para("c")});
    p.select(DocumentPosition::text("a", 0, 3), DocumentPosition::text("a", 0, 10));
    const auto inlineCopy = p.controller.copySelectionPayload();
    ASSERT_TRUE(inlineCopy);
    EXPECT_EQ(inlineCopy->plainText, QStringLiteral("in bold"));
    p.select(DocumentPosition::text("c", 2, 0));
    p.controller.pasteText(inlineCopy->zorvRichText);
    EXPECT_EQ(describe(p.document()->block(2)), "in |bold[b]");
    EXPECT_EQ(p.notifications, 1);

    // The selection is passed in, so what is copied does not depend on the current one, which is
    // still in "c".
    const auto blocksCopy = p.controller.copySelectionPayload(
        DocumentSelection{DocumentPosition::text("a", 0, 0), DocumentPosition::text("b", 1, 3)});
    ASSERT_TRUE(blocksCopy);
    p.select(DocumentPosition::text("c", 2, 0));
    p.controller.pasteText(blocksCopy->zorvRichText);
    const std::vector<std::string> blocks = p.blocks();
    ASSERT_EQ(blocks.size(), 4u);
    // Block "c" held "in bold" from the paste before, with the caret now at its start. The first
    // pasted block fills "c", which keeps its id, and the old text moves behind "sec" in the last
    // one.
    EXPECT_EQ(describe(p.document()->block(2)), "plain |bold[b]");
    EXPECT_TRUE(p.document()->block(3)->id().startsWith(QStringLiteral("paste-")));
    EXPECT_EQ(describe(p.document()->block(3)), "secin |bold[b]");

    // Inline runs keep their formatting; embeds come along; a linked run is not re-linked.
    ControllerProbe q({para("p")});
    q.select(DocumentPosition::text("p", 0, 0));
    TextAttributes linked;
    linked.url = QStringLiteral("https://kept");
    q.controller.pasteParsedClipboard(ClipboardPaste::inlinePaste(
        {run("www.x.io ", linked), formula(), run(" and www.y.io "), bold("")}));
    EXPECT_EQ(describe(q.document()->block(0)),
              "www.x.io [@https://kept]|{formula}| and |www.y.io[@https://www.y.io]| ");
    EXPECT_EQ(q.notifications, 1);
    EXPECT_TRUE(q.controller.undo());
    EXPECT_EQ(describe(q.document()->block(0)), "");
}

TEST(ControllerClipboard, CutAndPasteUnderRead) {
    ControllerProbe p({para("a", "hello")}, ZorvEditorPermission::read);
    p.select(DocumentPosition::text("a", 0, 1), DocumentPosition::text("a", 0, 4));
    // Without the right to edit, a cut still returns its payload, as a copy would, but deletes
    // nothing.
    const auto payload = p.controller.cutSelectionPayload();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->plainText, QStringLiteral("ell"));
    EXPECT_EQ(describe(p.document()->block(0)), "hello");
    p.controller.pasteText(QStringLiteral("x\ny"));
    p.controller.pasteHtml(QStringLiteral("<p>x</p>"));
    EXPECT_EQ(describe(p.document()->block(0)), "hello");
    EXPECT_EQ(p.notifications, 0);

    // The refused calls left the selection at 1 to 4, so this cut takes "ell" out without a new
    // select.
    p.controller.setPermission(ZorvEditorPermission::edit);
    EXPECT_TRUE(p.controller.cutSelectionPayload());
    EXPECT_EQ(describe(p.document()->block(0)), "ho");
    EXPECT_FALSE(p.controller.cutSelectionPayload()); // collapsed now
}

TEST(ControllerClipboard, ExternalImages) {
    ControllerProbe p({para("a", "text"), table("t", 2, 2), para("z", "end")});
    // An empty list and a list with blank paths only have different statuses, and the second makes
    // no change at all.
    EXPECT_EQ(p.controller.pasteExternalImages({}).status, ExternalImagePasteStatus::emptyInput);
    EXPECT_EQ(p.controller.pasteExternalImages({imageAt("  ")}).status, ExternalImagePasteStatus::noInsertableImages);
    EXPECT_EQ(p.controller.pasteExternalImages({imageAt("  ")}).change, std::nullopt);

    // With the caret in a table cell the images go after the table, the last selected.
    p.select(DocumentPosition::tableCell("t", 1, 1, 0, 2));
    const ExternalImagePasteResult inCell =
        p.controller.pasteExternalImages({imageAt("/p/one.png"), imageAt("/p/two.jpg")});
    EXPECT_EQ(inCell.status, ExternalImagePasteStatus::inserted);
    ASSERT_EQ(p.document()->blockCount(), 5);
    auto second = blockCast<ImageBlockNode>(p.document()->block(3));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->id().startsWith(QStringLiteral("external-image-")));
    EXPECT_EQ(second->caption, QStringLiteral("two"));
    EXPECT_EQ(second->width, 10);
    EXPECT_EQ(describe(p.document()->block(2)), "image");
    EXPECT_EQ(*p.controller.selection(), (DocumentSelection{DocumentPosition::object(second->id(), 3, 0),
                                                            DocumentPosition::object(second->id(), 3, 1)}));
    EXPECT_EQ(p.notifications, 1);

    // In the middle of a paragraph they are pasted at the caret, splitting it.
    p.select(DocumentPosition::text("a", 0, 2));
    EXPECT_EQ(p.controller.pasteExternalImages({imageAt("/p/three.gif")}).status, ExternalImagePasteStatus::inserted);
    EXPECT_EQ(describe(p.document()->block(0)), "te");
    EXPECT_EQ(p.document()->block(1)->type(), BlockType::image);
    EXPECT_EQ(describe(p.document()->block(2)), "xt");

    // A given selection elsewhere (after the second image) is where the image goes, and
    // the new image is selected.
    const int at = *p.document()->indexOfBlockId(second->id());
    const DocumentSelection afterSecond = DocumentSelection::collapsed(DocumentPosition::object(second->id(), at, 1));
    const int count = p.document()->blockCount();
    EXPECT_EQ(p.controller.pasteExternalImages({imageAt("/p/four.webp")}, afterSecond).status,
              ExternalImagePasteStatus::inserted);
    EXPECT_EQ(p.document()->blockCount(), count + 1);
    auto four = blockCast<ImageBlockNode>(p.document()->block(at + 1));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->caption, QStringLiteral("four"));
    EXPECT_EQ(p.controller.selection()->extent, DocumentPosition::object(four->id(), at + 1, 1));
    // A stale given selection falls back to the current one.
    const int z = *p.document()->indexOfBlockId(QStringLiteral("z"));
    // Offset 1 is the side behind the image, so the fallback puts the new one at index 6 and moves
    // "z" from 7 to 8.
    p.select(DocumentPosition::object(second->id(), at, 1));
    const DocumentSelection stale = DocumentSelection::collapsed(DocumentPosition::object(QStringLiteral("gone"), 1, 1));
    EXPECT_EQ(p.controller.pasteExternalImages({imageAt("/p/six.png")}, stale).status,
              ExternalImagePasteStatus::inserted);
    EXPECT_EQ(blockCast<ImageBlockNode>(p.document()->block(at + 1))->caption, QStringLiteral("six"));
    EXPECT_EQ(p.document()->indexOfBlockId(QStringLiteral("z")), z + 1);

    p.controller.setPermission(ZorvEditorPermission::read);
    const ExternalImagePasteResult refused = p.controller.pasteExternalImages({imageAt("/p/five.png")});
    // A refusal comes with a change, unlike the case without insertable images, and its
    // description names the blocked command.
    EXPECT_EQ(refused.status, ExternalImagePasteStatus::permissionDenied);
    ASSERT_TRUE(refused.change);
    // The new image is selected (not collapsed): the paste goes to the selection.
    EXPECT_EQ(refused.change->description, QStringLiteral("permission:blocked:pasteBlocks"));
    EXPECT_EQ(p.document()->indexOfBlockId(QStringLiteral("z")), z + 1);
}
