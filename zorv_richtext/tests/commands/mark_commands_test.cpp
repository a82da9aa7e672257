/*
 * Runs the mark, format and clear-style commands on a selection and reads each block back as a
 * string, where a bar separates runs and brackets hold a run's attributes. In it b, i, c and g
 * stand for bold, italic, colour and background, a leading ! for a value set to false, and @, #
 * and % introduce link, comment ids and revision ids. The last two tests check the attribute
 * helpers without an editor.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/mark_commands.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {
using Lines = std::vector<std::string>;

// Combines colour, bold, a link, a comment id and a revision id, so a test that removes one part
// can show that the others survive.
TextAttributes linkedCommented() {
    TextAttributes a;
    a.color = 0xFFFF0000;
    a.bold = true;
    a.url = QStringLiteral("https://x");
    a.commentIds = {"c1"};
    a.revisionIds = {"r1"};
    return a;
}
} // namespace

TEST(ToggleMarkCommand, Cases) {
    TextAttributes italic;
    italic.italic = true;
    struct Case {
        const char *name;
        InlineList content;
        TextMark mark;
        int start;
        int end;
        std::string expected;
    };
    // One bold run in the range is enough to make the toggle a clear: with ab plain and cd bold, 0
    // to 4 loses its bold and the now equal neighbours join. Otherwise the mark is set, and 2 to 4
    // of abcdef splits one run into three.
    const std::vector<Case> cases = {
        {"any bold run turns bold off everywhere", {run("ab"), bold("cd")}, TextMark::bold, 0, 4, "abcd"},
        {"italic set on exactly the range", {run("abcdef")}, TextMark::italic, 2, 4, "ab|cd[i]|ef"},
        {"clearing keeps comment and revision ids", {run("abc", linkedCommented())}, TextMark::bold, 0, 3,
         "abc[c@https://x#c1%r1]"},
        {"collapsed leaves the text", {run("ab", italic)}, TextMark::bold, 1, 1, "ab[i]"},
    };
    for (const Case &c : cases) {
        CommandEditor editor({textBlock("p", c.content)});
        editor.select(at("p", 0, c.start), at("p", 0, c.end));
        editor.run<ToggleMarkCommand>(c.mark);
        EXPECT_EQ(describe(editor.document()->block(0)), c.expected) << c.name;
        EXPECT_EQ(*editor.session.selection(), (DocumentSelection{at("p", 0, c.start), at("p", 0, c.end)})) << c.name;
    }
    EXPECT_EQ(ToggleMarkCommand(TextMark::bold).description(), "toggleMark:bold");
}

TEST(ToggleMarkCommand, NeverAcrossBlocksWhileFormatTextIs) {
    CommandEditor editor({para("a", "first"), para("b", "second")});
    editor.select(at("a", 0, 2), at("b", 1, 3));
    const DocumentPtr before = editor.document();
    editor.run<ToggleMarkCommand>(TextMark::bold);
    EXPECT_EQ(editor.document(), before);
    editor.run<FormatTextCommand>(boldAttrs());
    EXPECT_EQ(editor.blocks(), (Lines{"a:paragraph:fi|rst[b]", "b:paragraph:sec[b]|ond"}));
    EXPECT_EQ(editor.session.history().undoStack().size(), 1u);
}

TEST(FormatTextCommand, ExplicitFalseEmbedsAndCells) {
    TextAttributes notBold;
    // An explicit false is stored and differs from an unset value, hence ab[!b] and not plain ab.
    notBold.bold = false;
    CommandEditor editor({textBlock("p", {bold("ab"), mention(), run("c")}), table("t", 1, 1)});
    editor.select(at("p", 0, 0), at("p", 0, 2));
    editor.run<FormatTextCommand>(notBold);
    EXPECT_EQ(describe(editor.document()->block(0)), "ab[!b]|{mention}|c");
    // An embed takes up one offset: ab covers 0 to 2, the mention 2 to 3 and c 3 to 4.
    editor.select(at("p", 0, 2), at("p", 0, 3));
    const auto embedBefore = editor.document()->block(0)->as<TextBlockNode>()->content()[1]->asEmbed()->sharedData();
    editor.run<FormatTextCommand>(boldAttrs());
    const InlineEmbed *embed = editor.document()->block(0)->as<TextBlockNode>()->content()[1]->asEmbed();
    EXPECT_TRUE(embed->attributes().bold == true);
    EXPECT_EQ(embed->sharedData(), embedBefore) << "the embed keeps the same data map";

    // The range runs backwards and 9 lies beyond the four characters of r0c0, so it is clamped and
    // reordered to 1 to 4.
    editor.select(DocumentPosition::tableCell("t", 1, 0, 0, 9), DocumentPosition::tableCell("t", 1, 0, 0, 1));
    editor.run<FormatTextCommand>(boldAttrs());
    EXPECT_EQ(*editor.session.selection(), (DocumentSelection{DocumentPosition::tableCell("t", 1, 0, 0, 1),
                                                              DocumentPosition::tableCell("t", 1, 0, 0, 4)}))
        << "the clamped range, start first";
    // Just 0c0 is bold by now, which is enough for the toggle over 0 to 4 to clear the cell.
    editor.select(DocumentPosition::tableCell("t", 1, 0, 0, 0), DocumentPosition::tableCell("t", 1, 0, 0, 4));
    editor.run<ToggleMarkCommand>(TextMark::bold);
    auto cell = blockCast<TableBlockNode>(editor.document()->block(1))->table().cellAt(0, 0);
    EXPECT_EQ(describe(blockCast<TextBlockNode>(cell->blocks()[0])->content()), "r0c0");
}

TEST(ClearStyleCommands, WhatEachOneRemoves) {
    struct Case {
        EditorCommandPtr command;
        std::string expected;
    };
    // ClearStyleCommand drops the link and both id lists along with the styling. The background
    // case has no background to remove, so its run stays as it was.
    const std::vector<Case> cases = {
        {std::make_shared<ClearStyleCommand>(), "abc"},
        {std::make_shared<ClearTextColorCommand>(), "abc[b@https://x#c1%r1]"},
        {std::make_shared<ClearTextBackgroundCommand>(), "abc[bc@https://x#c1%r1]"},
    };
    for (const Case &c : cases) {
        CommandEditor editor({textBlock("p", {run("abc", linkedCommented())})});
        editor.select(at("p", 0, 0), at("p", 0, 3));
        editor.run(c.command);
        EXPECT_EQ(describe(editor.document()->block(0)), c.expected) << c.command->description().toStdString();
    }
}

TEST(InlineAttributes, MergeRules) {
    TextAttributes x;
    x.bold = true;
    x.commentIds = {"c"};
    TextAttributes y;
    y.bold = false;
    y.italic = true;
    // Values of the second argument win and its unset ones come from the first: y's false beats
    // x's true here, while x's comment id stays.
    EXPECT_EQ(describe(mergeAttributes(x, y)), "!bi#c");
    EXPECT_EQ(describe(mergeAttributes(y, x)), "bi#c");
    EXPECT_EQ(describe(withoutMark(linkedCommented(), TextMark::bold)), "c@https://x#c1%r1");
    // For a collapsed range the character after the offset decides: offset 1 has a bold one after
    // it, offset 3 is the end of the run.
    EXPECT_TRUE(anyRunHasMark(InlineList{bold("abc")}, 1, 1, TextMark::bold));
    EXPECT_FALSE(anyRunHasMark(InlineList{bold("abc")}, 3, 3, TextMark::bold));
}

TEST(InlineAttributes, InheritFromIsMergeMirroredAndCopyWithOnlySets) {
    TextAttributes full = linkedCommented();
    full.fontSize = 14;
    full.fontFamily = QStringLiteral("Serif");
    TextAttributes partial;
    partial.bold = false;
    partial.background = 0xFF00FF00;
    partial.revisionIds = {"r2"};
    const TextAttributes empty;
    const std::vector<TextAttributes> samples{empty, full, partial, boldAttrs()};
    for (const TextAttributes &x : samples)
        for (const TextAttributes &y : samples) {
            EXPECT_EQ(x.inheritFrom(y), y.mergeWith(x)) << describe(x).toStdString() << " / " << describe(y).toStdString();
            EXPECT_EQ(x.mergeWith(y), mergeAttributes(x, y));
        }
    // The receiver's own values win: bold false, the background and r2 stay, while colour, link
    // and c1 fill the gaps. Id lists are replaced as a whole, so r1 does not join r2.
    EXPECT_EQ(describe(partial.inheritFrom(full)).toStdString(), "!bcg@https://x#c1%r2");

    EXPECT_EQ(full.copyWith(), full);
    const TextAttributes changed = full.copyWith(false, true, true, true, QStringLiteral("https://y"));
    EXPECT_EQ(describe(changed).toStdString(), "!biusc@https://y#c1%r1");
    EXPECT_EQ(changed.fontSize, 14);
    EXPECT_EQ(changed.fontFamily, QStringLiteral("Serif"));
    EXPECT_EQ(empty.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, QString()).url, QString());
}
