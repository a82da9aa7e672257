/*
 * Puts a Markdown prefix between the start of a text block and the caret, runs the shortcut
 * command and checks the converted block, the caret, the history and the anchors of comments and
 * revisions. matchMarkdownShortcut judges the whole prefix against the kind of block it stands in;
 * the command then removes the prefix and converts the block. Some tests type key by key, because
 * an early key can already convert the block and change what later keys mean, while others run the
 * command once on prepared text.
 */
#include "command_fixtures.h"

#include "zorv_richtext/commands/markdown_shortcuts.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {



// Types the text key by key as the editor does: each key is inserted, and a key that
// may complete a shortcut is followed by the shortcut command.
void type(CommandEditor &editor, const QString &text) {
    for (const QChar ch : text) {
        const ChangeSet inserted = editor.run<InsertTextCommand>(QString(ch));
        // An insert that changed nothing must not fire the shortcut, or it would act on a prefix
        // that was there before the key.
        if (inserted.summary.hasChanges && ApplyMarkdownShortcutCommand::isTrigger(QString(ch)))
            editor.run<ApplyMarkdownShortcutCommand>();
    }
}

// Block attributes worth comparing, e.g. "level=2 list=task checked=0 indent=2 quoted".
std::string describeAttributes(const BlockAttributes &a) {
    QStringList parts;
    if (a.level)
        parts << QStringLiteral("level=%1").arg(*a.level);
    if (a.listType)
        parts << "list=" + *a.listType;
    // Both states are printed, since checked=0 marks an open task while a missing value means the
    // item has no task state at all.
    if (a.checked)
        parts << QStringLiteral("checked=%1").arg(int(*a.checked));
    // An indent of zero counts as none, so expected strings need not tell it from an unset one.
    if (a.indent && *a.indent != 0)
        parts << QStringLiteral("indent=%1").arg(*a.indent);
    if (a.quoted == true)
        parts << "quoted";
    return parts.join(" ").toStdString();
}

} // namespace

TEST(ApplyMarkdownShortcutCommand, TypedPrefixes) {
    const auto quotedIndented = attrs([](BlockAttributes &a) {
        a.indent = 2;
        a.quoted = true;
    });
    struct Case {
        const char *name;
        BlockPtr block;
        int caret;
        QString typed;
        std::vector<std::string> blocks;
        std::string attributes; // of the caret's block
        int caretOffset;
    };
    // Several cases convert twice. In "- [ ] " the first space already makes a bullet and removes
    // "- ", so the remaining "[ ] " is matched inside a list item and turns it into a task; after
    // "1. " the same step adds the checked state but keeps the ordered type. A prefix that does
    // not match stays as text with the caret behind it, as with seven hashes and a space, offset
    // 8. An item that already is a task keeps its state and takes "[ ] " as text.
    const std::vector<Case> cases = {
        {"# makes a heading", para("p"), 0, "# ", {"p:heading:"}, "level=1", 0},
        {"###### is level 6", para("p"), 0, "###### ", {"p:heading:"}, "level=6", 0},
        {"####### is no heading", para("p"), 0, "####### ", {"p:paragraph:####### "}, "", 8},
        {"# before existing text", para("p", "#Title"), 1, " ", {"p:heading:Title"}, "level=1", 0},
        {"- keeps indent and quote", para("p", "", quotedIndented), 0, "- ", {"p:listItem:"}, "indent=2 quoted", 0},
        {"* makes a bullet", para("p", "x"), 0, "* ", {"p:listItem:x"}, "", 0},
        {"12. makes a numbered item", para("p"), 0, "12. ", {"p:listItem:"}, "list=ordered", 0},
        {"1) is nothing", para("p"), 0, "1) ", {"p:paragraph:1) "}, "", 3},
        {"- [ ] by keys ends as a task", para("p"), 0, "- [ ] ", {"p:listItem:"}, "list=task checked=0", 0},
        {"- [x] by keys ends checked", para("p"), 0, "- [x] ", {"p:listItem:"}, "list=task checked=1", 0},
        {"1. [X] by keys keeps the number", para("p"), 0, "1. [X] ", {"p:listItem:"}, "list=ordered checked=1", 0},
        {"> quotes the paragraph", para("p", "q"), 0, "> ", {"p:paragraph:q"}, "quoted", 0},
        {"--- makes a divider", para("p1", "after"), 0, "---", {"p1:divider:divider", "p1-after:paragraph:after"}, "",
         0},
        {"backticks make a code block", para("p", "let x"), 0, "```", {"p:code:code:let x"}, "", 0},
        {"# in the middle of text", para("p", "ab"), 1, "# ", {"p:paragraph:a# b"}, "", 3},
        {"[ ] in a task item", textBlock("p", {}, BlockType::listItem, attrs([](BlockAttributes &a) {
                                             a.listType = "task";
                                             a.checked = true;
                                         })),
         0, "[ ] ", {"p:listItem:[ ] "}, "list=task checked=1", 4},
        {"[ ] in a heading", textBlock("p", {}, BlockType::heading), 0, "[ ] ", {"p:heading:[ ] "}, "level=1", 4},
        {"# in a heading", textBlock("p", {}, BlockType::heading), 0, "# ", {"p:heading:# "}, "level=1", 2},
        {"- in a list item", textBlock("p", {}, BlockType::listItem), 0, "- ", {"p:listItem:- "}, "", 2},
    };
    for (const Case &c : cases) {
        CommandEditor editor({c.block});
        editor.select(at(c.block->id(), 0, c.caret));
        type(editor, c.typed);
        EXPECT_EQ(editor.blocks(), c.blocks) << c.name;
        // The attributes are read from the block the caret ends in, which is not always block 0:
        // the divider case moves it to the new paragraph at index 1.
        const DocumentPosition caret = editor.caret();
        EXPECT_EQ(caret.offset, c.caretOffset) << c.name;
        const BlockPtr &block = editor.document()->block(caret.blockIndex);
        EXPECT_EQ(caret.blockId, block->id()) << c.name;
        EXPECT_EQ(describeAttributes(block->attributes()), c.attributes) << c.name;
    }
}

TEST(ApplyMarkdownShortcutCommand, ConvertedBlocksAndTheirCarets) {
    CommandEditor code({para("p", "let x")});
    code.select(at("p", 0, 0));
    type(code, "```");
    auto block = blockCast<CodeBlockNode>(code.document()->block(0));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->language, "");
    EXPECT_EQ(code.caret(), DocumentPosition::code("p", 0, 0));

    // A code block holds plain text, so each embed behind the backticks shrinks to one character:
    // the formula to a blank, the mention to the object replacement character.
    CommandEditor embeds({textBlock("p", InlineList({run("```"), formula(), run("a"), mention()}))});
    embeds.select(at("p", 0, 3));
    embeds.run<ApplyMarkdownShortcutCommand>();
    EXPECT_EQ(embeds.document()->block(0)->plainText(), QStringLiteral(" a\uFFFC")) << "a formula reads as a blank";

    // The prefix is a run of its own, so its removal must leave the bold run and the tail as two
    // runs with their formatting.
    CommandEditor heading({textBlock("p", InlineList({run("## "), bold("Bold"), run(" tail")}))});
    heading.select(at("p", 0, 3));
    const ChangeSet change = heading.run<ApplyMarkdownShortcutCommand>();
    EXPECT_EQ(change.description, "applyMarkdownShortcut");
    EXPECT_EQ(heading.blocks(), (std::vector<std::string>{"p:heading:Bold[b]| tail"}));
    EXPECT_EQ(heading.caret(), at("p", 0, 0));
}

TEST(ApplyMarkdownShortcutCommand, DividerParagraphIdsAreUnique) {
    struct Case {
        std::vector<QString> taken;
        std::string expected;
    };
    // The new paragraph's id is the divider's id plus "-after"; if that is taken, a number
    // counting up from 1 is appended until the id is free.
    const std::vector<Case> cases = {
        {{}, "p1-after"}, {{"p1-after"}, "p1-after-1"}, {{"p1-after", "p1-after-1"}, "p1-after-2"}};
    for (const Case &c : cases) {
        std::vector<BlockPtr> blocks{para("p1", "---rest")};
        for (const QString &id : c.taken)
            blocks.push_back(para(id, "x"));
        CommandEditor editor(blocks);
        // The caret sits between the dashes and "rest", so what follows it has to move to the new
        // paragraph, as a divider holds no text.
        editor.select(at("p1", 0, 3));
        editor.run<ApplyMarkdownShortcutCommand>();
        EXPECT_EQ(editor.document()->block(0)->type(), BlockType::divider);
        EXPECT_EQ(editor.document()->block(1)->id().toStdString(), c.expected);
        EXPECT_EQ(editor.document()->block(1)->plainText(), "rest");
        EXPECT_EQ(editor.caret(), at(QString::fromStdString(c.expected), 1, 0));
        EXPECT_EQ(editor.session.history().undoStack().size(), 1u);
    }
}

TEST(ApplyMarkdownShortcutCommand, NothingOutsideACollapsedCaretInText) {
    // Paragraph and code block both begin with "# ", so it is the selection, not missing prefix
    // text, that keeps the command from acting.
    CommandEditor editor({para("p", "# x"), CodeBlockNode::create("c", {"# ", ""}), table("t", 1, 1)});
    const DocumentPtr before = editor.document();
    // In order: a range, a caret in code, a caret in a table cell, a text position that names the
    // code block, and a block index beyond the three blocks. The last two show that a position is
    // checked against the document before it is used.
    const std::vector<DocumentSelection> selections = {
        {at("p", 0, 0), at("p", 0, 2)},
        DocumentSelection::collapsed(DocumentPosition::code("c", 1, 2)),
        DocumentSelection::collapsed(DocumentPosition::tableCell("t", 2, 0, 0, 0)),
        DocumentSelection::collapsed(at("c", 1, 2)),
        DocumentSelection::collapsed(at("p", 5, 2)),
    };
    for (const DocumentSelection &selection : selections) {
        editor.session.setSelection(selection);
        EXPECT_FALSE(editor.run<ApplyMarkdownShortcutCommand>().summary.hasChanges);
    }
    editor.session.setSelection(std::nullopt);
    EXPECT_FALSE(editor.run<ApplyMarkdownShortcutCommand>().summary.hasChanges);
    EXPECT_EQ(editor.document(), before);
}

TEST(ApplyMarkdownShortcutCommand, CommentsAndRevisionsStay) {
    CommentThread thread;
    thread.id = "c1";
    thread.anchor = {"z", 1, PositionPath::blockText("z"), 0, 1};
    RevisionChange revision;
    revision.id = "r1";
    revision.range = {"z", 1, PositionPath::blockText("z"), 0, 1};
    // "# " keeps the number of blocks, while "---" adds one ahead of z, so both an unmoved and a
    // shifted anchor are covered.
    for (const QString &typed : {QStringLiteral("# "), QStringLiteral("---")}) {
        DocumentSession session;
        session.replaceDocument(
            RichTextDocument::create(1, BlockVector({para("p"), para("z", "z")}), {thread}, {revision}));
        CommandExecutor executor(session);
        session.setSelection(DocumentSelection::collapsed(at("p", 0, 0)));
        for (const QChar ch : typed) {
            executor.execute(std::make_shared<InsertTextCommand>(QString(ch)));
            // Runs after every key without asking isTrigger; an unfinished prefix such as "#" or
            // "--" matches nothing and leaves the block alone.
            executor.execute(std::make_shared<ApplyMarkdownShortcutCommand>());
        }
        const auto &document = *session.document();
        ASSERT_EQ(document.comments().size(), 1);
        ASSERT_EQ(document.revisions().size(), 1);
        // The dashes turn p into a divider and put a new paragraph behind it, which pushes z from
        // index 1 to 2.
        const int zIndex = typed == "---" ? 2 : 1;
        EXPECT_EQ(document.block(zIndex)->id(), "z");
        EXPECT_EQ(document.comments()[0].anchor.blockIndex, zIndex) << "the anchor follows its block";
        EXPECT_EQ(document.revisions()[0].range.blockIndex, zIndex);
        EXPECT_EQ(document.comments()[0].id, "c1");
        EXPECT_EQ(document.revisions()[0].id, "r1");
    }
}

TEST(MatchMarkdownShortcut, WholePrefixRules) {
    // These pointers own the blocks and must outlive the cases, which hold raw pointers to them.
    auto paragraph = para("p");
    auto quoteBlock = textBlock("q", {}, BlockType::quote);
    auto ordered = textBlock("o", {}, BlockType::listItem, attrs([](BlockAttributes &a) { a.listType = "ordered"; }));
    auto bullet = textBlock("b", {}, BlockType::listItem);
    using Kind = MarkdownShortcut::Kind;
    // The defaults are also the expected values wherever a case leaves a field out, so level stays
    // 1 for kinds that have none.
    struct Case {
        const TextBlockNode *block;
        QString prefix;
        std::optional<Kind> kind;
        int level = 1;
        bool checked = false;
        std::optional<QString> listType = std::nullopt;
        bool hasTodoState = false;
    };
    // The prefix has to match from the first to the last character: a leading blank, a second
    // blank or a fourth dash already rules it out. "- [X] " is a task list in its own right,
    // whereas "7. [X] " stays an ordered list and reports its box through hasTodoState. A box
    // typed in an existing item passes on that item's list type, here "ordered", so the conversion
    // can keep it.
    const std::vector<Case> cases = {
        {paragraph.get(), "### ", Kind::heading, 3},
        {paragraph.get(), " # ", std::nullopt},
        {paragraph.get(), "#  ", std::nullopt},
        {paragraph.get(), "7. [X] ", Kind::orderedList, 1, true, std::nullopt, true},
        {paragraph.get(), "7. [ ] ", Kind::orderedList, 1, false, std::nullopt, true},
        {paragraph.get(), "7. [y] ", std::nullopt},
        {paragraph.get(), QStringLiteral("\u0663. "), std::nullopt}, // only ASCII digits
        {paragraph.get(), "- [X] ", Kind::taskList, 1, true},
        {paragraph.get(), "----", std::nullopt},
        {paragraph.get(), "``", std::nullopt},
        {quoteBlock.get(), "> ", std::nullopt},
        {quoteBlock.get(), "[ ] ", std::nullopt},
        {ordered.get(), "[ ] ", Kind::taskList, 1, false, QString("ordered"), true},
        {bullet.get(), "[x] ", Kind::taskList, 1, true, std::nullopt, true},
        {bullet.get(), "# ", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto shortcut = matchMarkdownShortcut(*c.block, c.prefix);
        // Has to stop the test on a mismatch, because the checks below dereference both optionals.
        ASSERT_EQ(shortcut.has_value(), c.kind.has_value()) << c.prefix.toStdString();
        if (!shortcut)
            continue;
        EXPECT_EQ(shortcut->kind, *c.kind) << c.prefix.toStdString();
        EXPECT_EQ(shortcut->level, c.level) << c.prefix.toStdString();
        EXPECT_EQ(shortcut->checked, c.checked) << c.prefix.toStdString();
        EXPECT_EQ(shortcut->listType, c.listType) << c.prefix.toStdString();
        EXPECT_EQ(shortcut->hasTodoState, c.hasTodoState) << c.prefix.toStdString();
    }
    EXPECT_TRUE(ApplyMarkdownShortcutCommand::isTrigger("`"));
    // A trigger is a single key that can end a prefix; two blanks at once are none, and a hash is
    // always followed by more.
    EXPECT_FALSE(ApplyMarkdownShortcutCommand::isTrigger("  "));
    EXPECT_FALSE(ApplyMarkdownShortcutCommand::isTrigger("#"));
}

TEST(ApplyMarkdownShortcutCommand, UndoRestoresTheTypedPrefix) {
    CommandEditor editor({para("p", "Title")});
    editor.select(at("p", 0, 0));
    type(editor, "## ");
    EXPECT_EQ(editor.blocks(), (std::vector<std::string>{"p:heading:Title"}));
    // One undo takes back just the conversion, since the shortcut is a step apart from the typing.
    // The last blank was inserted before the command ran, so it comes back with the hashes.
    ASSERT_TRUE(editor.session.undo());
    EXPECT_EQ(editor.blocks(), (std::vector<std::string>{"p:paragraph:## Title"}));
}
