/*
 * Tests automatic linking of typed URLs and the command that sets or clears a link on a selection.
 * Automatic linking scans the text block or cell at the caret, or just the selected range, and
 * puts the link on the matching text without changing its characters. Its step is meant to fold
 * into the typing before it, so the order in which the commands run matters in the undo checks.
 * The explicit command works within one text block and leaves the document alone for other
 * selections.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/link_commands.h"
#include "zorv_richtext/commands/markdown_shortcuts.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {
} // namespace

TEST(AutoLinkUrlsCommand, WhatGetsLinked) {
    struct Case {
        QString text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"see www.example.com. ", "see |www.example.com[@https://www.example.com]|. "},
        {"(https://a.com/x) ", "(|https://a.com/x[@https://a.com/x]|) "},
        {"https://a.com/f(b) ", "https://a.com/f(b)[@https://a.com/f(b)]| "},
        {"https://a.com， 下一句", "https://a.com[@https://a.com]|， 下一句"},
        {"https://a.com。", "https://a.com[@https://a.com]|。"},
        {"HTTPS://A.com ", "HTTPS://A.com[@HTTPS://A.com]| "},
        {"ftp://a.com ", "ftp://a.com "},
        {"https://a.com./path ", "https://a.com./path "},
        // Unicode spaces end a URL: the text after them is never part of the link.
        {"https://a.com\u3000下一句", "https://a.com[@https://a.com]|\u3000下一句"},
        {"https://a.com\u00a0next", "https://a.com[@https://a.com]|\u00a0next"},
        {"www.a.com\u2003x\u205fy", "www.a.com[@https://www.a.com]|\u2003x\u205fy"},
    };
    for (const Case &c : cases) {
        CommandEditor editor({para("p", c.text)});
        // The caret goes to the end, as after typing; the length is in UTF-16 units, like the
        // offsets.
        editor.select(at("p", 0, int(c.text.size())));
        editor.run<AutoLinkUrlsCommand>();
        EXPECT_EQ(describe(editor.document()->block(0)), c.expected) << c.text.toStdString();
        EXPECT_EQ(editor.document()->block(0)->plainText(), c.text) << "the text stays as typed";
    }
}

TEST(AutoLinkUrlsCommand, SkipsLinkedTextMergesWithTypingAndScansCells) {
    TextAttributes linked;
    linked.url = QStringLiteral("https://other");
    CommandEditor editor({textBlock("p", {run("https://a.com", linked), run(" and https://b.com")})});
    // The caret is inside the first URL, but the second one further on is linked too, so the scan
    // covers the whole block. The first keeps the link it had, although its text is a URL itself.
    editor.select(at("p", 0, 5));
    editor.run<AutoLinkUrlsCommand>();
    EXPECT_EQ(describe(editor.document()->block(0)), "https://a.com[@https://other]| and |https://b.com[@https://b.com]");

    CommandEditor typing({para("p", "www.a.com")});
    typing.select(at("p", 0, 9));
    // The typing has to run just before the linking, since that is the step the link folds into.
    typing.run<InsertTextCommand>(" ");
    typing.run<AutoLinkUrlsCommand>();
    EXPECT_EQ(typing.session.history().undoStack().size(), 1u) << "the link folds into the typing step";

    // Also into a Markdown shortcut step that ran right after the typing.
    CommandEditor shortcut({para("p", "www.a.com")});
    shortcut.select(at("p", 0, 0));
    shortcut.run<InsertTextCommand>("# ");
    shortcut.run<ApplyMarkdownShortcutCommand>();
    ASSERT_EQ(shortcut.document()->block(0)->type(), BlockType::heading);
    // Counted here rather than written as a number, so the check holds however many steps the
    // typing and the shortcut make.
    const size_t steps = shortcut.session.history().undoStack().size();
    shortcut.run<AutoLinkUrlsCommand>();
    EXPECT_EQ(describe(shortcut.document()->block(0)), "www.a.com[@https://www.a.com]");
    EXPECT_EQ(shortcut.session.history().undoStack().size(), steps);
    EXPECT_FALSE(AutoLinkUrlsCommand().canMergeWith(SetLinkCommand(QStringLiteral("https://x"))));

    CommandEditor cell({table("t", 1, 1)});
    cell.select(DocumentPosition::tableCell("t", 0, 0, 0, 4));
    cell.run<InsertTextCommand>(" www.x.org y");
    // The caret is moved to the cell's start, away from the URL, to show that a caret has the
    // whole cell text scanned.
    cell.select(DocumentPosition::tableCell("t", 0, 0, 0, 0));
    cell.run<AutoLinkUrlsCommand>();
    auto text = blockCast<TableBlockNode>(cell.document()->block(0))->table().cellAt(0, 0)->blocks()[0];
    EXPECT_EQ(describe(text), "r0c0 |www.x.org[@https://www.x.org]| y");

    CommandEditor range({table("t", 1, 1)});
    range.select(DocumentPosition::tableCell("t", 0, 0, 0, 4));
    range.run<InsertTextCommand>(" www.x.org");
    // The range 0 to 4 covers just "r0c0"; the URL starts at 5, after the blank, and must stay
    // unlinked.
    range.select(DocumentPosition::tableCell("t", 0, 0, 0, 0), DocumentPosition::tableCell("t", 0, 0, 0, 4));
    const DocumentPtr before = range.document();
    range.run<AutoLinkUrlsCommand>();
    EXPECT_EQ(range.document(), before) << "a range scans only the range";
}

TEST(SetLinkCommand, KeepsCommentIdsAndStaysInsideOneTextBlock) {
    TextAttributes commented;
    commented.commentIds = {"c1"};
    commented.revisionIds = {"r1"};
    CommandEditor editor({textBlock("p", {run("hello", commented)}), para("q", "x"),
                          CodeBlockNode::create("c", {"code", ""}), ImageBlockNode::create("i")});
    // Offsets 1 to 3 of "hello" are "el", so the run is cut in three, and the pieces keep the
    // comment and revision ids.
    editor.select(at("p", 0, 1), at("p", 0, 3));
    ChangeSet step = editor.run<SetLinkCommand>(QStringLiteral("https://l"));
    EXPECT_EQ(step.description, "setLink");
    EXPECT_EQ(describe(editor.document()->block(0)), "h[#c1%r1]|el[@https://l#c1%r1]|lo[#c1%r1]");

    // The range covers "h" and the linked "e". Without its link "e" has the same attributes as
    // "h", so the two join into "he", while the "l" outside the range keeps its link.
    editor.select(at("p", 0, 0), at("p", 0, 2));
    editor.run<SetLinkCommand>(std::nullopt);
    EXPECT_EQ(describe(editor.document()->block(0)), "he[#c1%r1]|l[@https://l#c1%r1]|lo[#c1%r1]");

    // Taken once for three refusals: a selection across two paragraphs, one in a code block and
    // one on an image.
    const DocumentPtr before = editor.document();
    editor.select(at("p", 0, 1), at("q", 1, 1));
    editor.run<SetLinkCommand>(QStringLiteral("https://l"));
    editor.select(DocumentPosition::code("c", 2, 0), DocumentPosition::code("c", 2, 2));
    editor.run<SetLinkCommand>(QStringLiteral("https://l"));
    editor.select(DocumentPosition::object("i", 3, 0), DocumentPosition::object("i", 3, 1));
    editor.run<SetLinkCommand>(QStringLiteral("https://l"));
    EXPECT_EQ(editor.document(), before);
}
