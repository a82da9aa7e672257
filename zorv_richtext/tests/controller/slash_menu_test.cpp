/*
 * Drives a slash menu through a real editor controller and checks both what the menu shows and
 * what choosing an item does to the document. Text typed into the controller, or a caret move,
 * makes the menu recompute its trigger, which is the slash plus the query up to the caret; the
 * query then narrows the item list. Activation takes an item, removes the trigger text and edits
 * the block that held it. The trigger and the open state are separate, so a trigger can exist
 * while the menu is closed. Most tests therefore type first, assert on the menu, then activate and
 * inspect block, selection or undo.
 */
#include "zorv_richtext/commands/table_cell_editing.h"
#include "zorv_richtext/controller/slash_menu_controller.h"

#include "controller/satellite_fixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// The controller lives in the base class, so it exists before the menu binds to it and outlives
// the menu on destruction. Moving the controller into a member declared after the menu would break
// that order.
struct SlashProbe : ControllerProbe {
    SlashMenuController menu;
    explicit SlashProbe(std::vector<BlockPtr> blocks)
        : ControllerProbe(std::move(blocks)),
          menu(controller, std::make_shared<SlashMenuRegistry>(SlashMenuRegistry::defaults())) {}

    // Types the text at the end of the block's text, as a user would.
    void typeAtEnd(int index, const QString &text) {
        // The index is the block's position in the current document, so callers must use the new
        // index once an earlier activation has inserted or removed blocks.
        const BlockPtr &block = document()->block(index);
        controller.setSelection(caretAt(block->id(), index, int(block->plainText().size())));
        // Markdown shortcuts and link detection are switched off so that the block holds exactly
        // the typed text and a change of type or content can come from the menu alone.
        controller.insertText(text, {.applyMarkdownShortcuts = false, .applyAutoLinkUrls = false});
    }
    QStringList itemIds() const {
        QStringList ids;
        for (const SlashMenuItem &item : menu.items())
            ids << item.id;
        return ids;
    }
    // The lookup gives an empty optional for an unknown id. Tests dereference the result directly,
    // so they must pass an id that the default registry contains.
    std::optional<SlashMenuItem> item(const QString &id) const { return menu.registry()[id]; }
};

} // namespace

TEST(SlashMenu, FindsTheTriggerBeforeTheCaret) {
    // The expected value is the offset of the slash in the text, or nothing when the text before
    // the caret holds no trigger.
    struct Case {
        QString text;
        std::optional<int> slash;
    };
    // A slash counts at the start of the text or after whitespace, with no whitespace between it
    // and the caret. In "hello /h" the space at 5 makes the slash at 6 valid, while "hello/h" has
    // a letter there. "a //b" fails although its first slash follows a space. The no-break space
    // and the ideographic space count as whitespace, but U+FEFF does not.
    const std::vector<Case> cases{
        {"/", 0},          {"hello /h", 6},          {"hello/h", std::nullopt}, {"a //b", std::nullopt},
        {"/h x", std::nullopt}, {"a\u00a0/x", 2},    {"a\u3000/x", 2},           {"a\ufeff/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SlashMenuController::slashStartBeforeCaret(c.text, int(c.text.size())), c.slash)
            << c.text.toStdString();
}

TEST(SlashMenu, OpensOnTypingAndFiltersByTheQuery) {
    SlashProbe p({para("p")});
    p.typeAtEnd(0, "/");
    EXPECT_TRUE(p.menu.isOpen());
    EXPECT_EQ(p.menu.items().size(), 14u);
    EXPECT_EQ(p.menu.trigger()->query, QString());

    // The block now reads "/H2". Matching ignores case, since the item found is "h2", yet the
    // trigger keeps the query as typed.
    p.typeAtEnd(0, "H2");
    EXPECT_EQ(p.itemIds(), QStringList({"h2"}));
    EXPECT_EQ(p.menu.trigger()->query, QStringLiteral("H2"));

    const std::vector<SlashMenuItem> &all = p.menu.registry().filter(QString());
    auto idsFor = [&](const QString &query) {
        QStringList ids;
        for (const SlashMenuItem &item : p.menu.registry().filter(query))
            ids << item.id;
        return ids;
    };
    EXPECT_EQ(all.size(), 14u);
    // The first-level heading has the id "heading" rather than "h1", so code that looks items up
    // by level must treat it separately. The Chinese query also shows that ids are not the sole
    // text searched.
    EXPECT_EQ(idsFor("标题"), QStringList({"heading", "h2", "h3", "h4", "h5", "h6"}));
    EXPECT_EQ(idsFor("media"), QStringList({"image", "video"}));
    EXPECT_EQ(idsFor("zzz"), QStringList());

    // No match: still open, nothing highlighted.
    p.typeAtEnd(0, "zzz");
    EXPECT_TRUE(p.menu.isOpen());
    EXPECT_TRUE(p.menu.items().empty());
    EXPECT_FALSE(p.menu.highlightedItem());
    EXPECT_FALSE(p.menu.activateHighlighted());
}

TEST(SlashMenu, HighlightWrapsAndFollowsTheNarrowedList) {
    SlashProbe p({para("p")});
    p.typeAtEnd(0, "/");
    // With 14 items, one step back from index 0 lands on 13, and one step forward from 13 returns
    // to 0.
    p.menu.moveHighlight(-1);
    EXPECT_EQ(p.menu.highlightedIndex(), 13);
    p.menu.moveHighlight(1);
    EXPECT_EQ(p.menu.highlightedIndex(), 0);
    p.menu.selectIndex(5);
    // Narrowing keeps the highlight where it can: index 5 does not exist in a list of two, so it
    // becomes 1, the last valid index. It is not reset to 0.
    p.typeAtEnd(0, "media");
    EXPECT_EQ(p.menu.items().size(), 2u);
    EXPECT_EQ(p.menu.highlightedIndex(), 1);
    // An index past the end must not escape the list either; 99 leaves the highlight on the last
    // item.
    p.menu.selectIndex(99);
    EXPECT_EQ(p.menu.highlightedIndex(), 1);
}

TEST(SlashMenu, ClosedMenusReopenOnTypingButNotOnCaretMoves) {
    SlashProbe p({para("p", "x /ab"), para("q", "y /cd")});
    // The text becomes "x /abc", which already holds a trigger, so this insertion is what opens
    // the menu.
    p.typeAtEnd(0, "c");
    ASSERT_TRUE(p.menu.isOpen());
    p.menu.close();
    EXPECT_FALSE(p.menu.isOpen());
    p.typeAtEnd(0, "d");
    EXPECT_TRUE(p.menu.isOpen()) << "typing one more character reopens it";

    p.menu.close();
    // Offset 5 is the end of "y /cd", so the trigger is found with the query "cd". The menu stays
    // closed because the text did not change.
    p.controller.setSelection(caretAt("q", 1, 5)); // onto another trigger with the pointer
    ASSERT_TRUE(p.menu.trigger());
    EXPECT_EQ(p.menu.trigger()->query, QStringLiteral("cd"));
    EXPECT_FALSE(p.menu.isOpen());
}

TEST(SlashMenu, NothingChangesWhileAnInputMethodComposes) {
    SlashProbe p({para("p", "a ")});
    p.typeAtEnd(0, "/");
    ASSERT_TRUE(p.menu.isOpen());
    // The counter is attached after the menu has opened, so the notifications from typing the
    // slash are not in its total.
    NotificationCounter counter(p.menu);
    p.controller.runWithInputUpdate([&] {
        p.controller.runWithComposingTextInput([&] {
            p.controller.insertText("h");
            // The text is "a /h" at this point, and the composing range 3 to 4 covers just the
            // "h". Until the composition ends, the menu must keep the query it had before.
            p.controller.setCompositionState(CompositionState{"p", 0, PositionPath::blockText("p"), 3, 4});
        });
    });
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(p.menu.trigger()->query, QString());
    // Ending the composition is enough to refresh the trigger; no further typing or caret move is
    // needed.
    p.controller.setCompositionState(std::nullopt);
    EXPECT_EQ(p.menu.trigger()->query, QStringLiteral("h"));
}

TEST(SlashMenu, ReadOnlyEditorsNeverOpenIt) {
    // The block and caret would form a valid trigger in an editable editor, so the read permission
    // is the one thing that suppresses it. The base probe is used because SlashProbe takes no
    // permission.
    ControllerProbe p({para("p", "/")}, ZorvEditorPermission::read);
    SlashMenuController menu(p.controller, std::make_shared<SlashMenuRegistry>(SlashMenuRegistry::defaults()));
    p.controller.setSelection(caretAt("p", 0, 1));
    EXPECT_FALSE(menu.trigger());
}

TEST(SlashMenu, HeadingItemKeepsTheTextBeforeTheTrigger) {
    // Alignment and indent are set beforehand to show that turning the paragraph into a heading
    // drops both, while the text and the id survive.
    BlockAttributes attributes;
    attributes.alignment = QStringLiteral("center");
    attributes.indent = 2;
    SlashProbe p({para("p", "intro ", attributes)});
    p.typeAtEnd(0, "/h2");
    // Clearing the counts here leaves the typing out, so the single callback expected below
    // belongs to the activation.
    p.resetCounts();
    ASSERT_TRUE(p.menu.activate(*p.item("h2")));
    const auto block = blockCast<TextBlockNode>(p.document()->block(0));
    EXPECT_EQ(block->id(), QStringLiteral("p"));
    EXPECT_EQ(block->type(), BlockType::heading);
    EXPECT_EQ(block->plainText(), QStringLiteral("intro "));
    EXPECT_EQ(block->attributes().level, 2);
    EXPECT_FALSE(block->attributes().alignment);
    // An unset indent and an indent of 0 both pass this check.
    EXPECT_FALSE(block->attributes().indent.value_or(0));
    EXPECT_EQ(p.controller.selection(), caretAt("p", 0, 6));
    EXPECT_FALSE(p.menu.trigger());
    EXPECT_EQ(p.documentCallbacks, 1) << "one change";
    // Removing the trigger and changing the type form one undo step. Undo brings back "intro /h2",
    // with the typed trigger still in place, rather than "intro ".
    ASSERT_TRUE(p.controller.undo());
    EXPECT_EQ(describe(p.document()->block(0)), "intro /h2");
}

TEST(SlashMenu, QuoteItemKeepsTheBlockType) {
    // The two blocks cover two paths: a heading keeps its type and level and gains the quoted
    // flag, while a block of the quote type ends up as a quoted paragraph.
    SlashProbe p({heading("h", "Title ", 2), textBlock("q", runs({"old "}), BlockType::quote)});
    p.typeAtEnd(0, "/quote");
    ASSERT_TRUE(p.menu.activate(*p.item("quote")));
    auto first = blockCast<TextBlockNode>(p.document()->block(0));
    EXPECT_EQ(first->type(), BlockType::heading);
    EXPECT_EQ(first->attributes().quoted, true);
    EXPECT_EQ(first->attributes().level, 2);
    // A bare slash is enough, because activation is given the item directly and needs a trigger,
    // not a query that matches.
    p.typeAtEnd(1, "/");
    ASSERT_TRUE(p.menu.activate(*p.item("quote")));
    auto second = blockCast<TextBlockNode>(p.document()->block(1));
    EXPECT_EQ(second->type(), BlockType::paragraph);
    EXPECT_EQ(second->attributes().quoted, true);
}

TEST(SlashMenu, CodeAndDiagramItems) {
    SlashProbe p({para("p", "let x "), para("m", "gone ")});
    p.typeAtEnd(0, "/code");
    ASSERT_TRUE(p.menu.activate(*p.item("code")));
    auto code = blockCast<CodeBlockNode>(p.document()->block(0));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->code, QStringLiteral("let x "));
    EXPECT_EQ(code->language, QString());
    // The code keeps "let x " with its trailing space, six characters, so the caret sits at offset
    // 6, the end.
    EXPECT_EQ(p.controller.selection()->extent, DocumentPosition::code("p", 0, 6));

    p.typeAtEnd(1, "/mer");
    ASSERT_TRUE(p.menu.activate(*p.item("mermaid")));
    auto diagram = blockCast<CodeBlockNode>(p.document()->block(1));
    EXPECT_EQ(diagram->language, QStringLiteral("mermaid"));
    EXPECT_EQ(diagram->code, QStringLiteral("flowchart TD\n  A[开始] --> B[结束]"));
    EXPECT_EQ(p.controller.selection()->extent, DocumentPosition::code("m", 1, 30));
}

TEST(SlashMenu, TableItemSplitsTheParagraphAroundTheTrigger) {
    SlashProbe p({para("p", "ab /table cd")});
    // The slash is at offset 3 and the caret at 9, so the trigger covers 3 to 9. That leaves "ab "
    // before it and " cd" after it.
    p.controller.setSelection(caretAt("p", 0, 9)); // right after "table"
    ASSERT_TRUE(p.menu.trigger());
    ASSERT_TRUE(p.menu.activate(*p.item("table")));
    ASSERT_EQ(p.document()->blockCount(), 3);
    EXPECT_EQ(describe(p.document()->block(0)), "ab ");
    // The part before the trigger keeps the original id; the part after it needs a new one,
    // derived from "p", so that ids stay unique.
    EXPECT_EQ(p.document()->block(0)->id(), QStringLiteral("p"));
    const auto table = blockCast<TableBlockNode>(p.document()->block(1));
    ASSERT_TRUE(table);
    EXPECT_TRUE(QRegularExpression("^table-\\d+-1$").match(table->id()).hasMatch()) << table->id().toStdString();
    EXPECT_EQ(table->table().rows.size(), 3);
    EXPECT_EQ(table->table().cellAt(2, 2)->blocks().size(), 1);
    EXPECT_TRUE(table->table().cellAt(0, 1)->id().startsWith(table->id() + "-cell-0-1-"));
    EXPECT_EQ(describe(p.document()->block(2)), " cd");
    EXPECT_TRUE(QRegularExpression("^p-after-\\d+-\\d+$").match(p.document()->block(2)->id()).hasMatch())
        << p.document()->block(2)->id().toStdString();
    EXPECT_EQ(p.controller.selection(), cellSelection(table->id(), 1, 0, 0, 0));
}

TEST(SlashMenu, MediaItemsTakeTheBlockOrANewId) {
    SlashProbe p({para("p"), para("q", "see ")});
    // Nothing is left of this paragraph once the trigger is gone, so the image replaces it and
    // takes over its id. The block count does not change, and "q" is still at index 1.
    p.typeAtEnd(0, "/image");
    ASSERT_TRUE(p.menu.activate(*p.item("image")));
    const auto image = blockCast<ImageBlockNode>(p.document()->block(0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->id(), QStringLiteral("p"));
    EXPECT_TRUE(image->assetId.startsWith("image-"));
    EXPECT_EQ(p.controller.selection(),
              (DocumentSelection{DocumentPosition::object("p", 0, 0), DocumentPosition::object("p", 0, 1)}));

    // Here "see " remains, so the text block stays and the video goes in after it under a
    // generated id, which raises the count from two to three.
    p.typeAtEnd(1, "/video");
    ASSERT_TRUE(p.menu.activate(*p.item("video")));
    ASSERT_EQ(p.document()->blockCount(), 3);
    EXPECT_EQ(describe(p.document()->block(1)), "see ");
    const auto video = blockCast<VideoBlockNode>(p.document()->block(2));
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->id().startsWith("block-"));
    EXPECT_EQ(video->title, QStringLiteral("视频"));
    EXPECT_DOUBLE_EQ(*video->aspectRatio, 16.0 / 9.0);
    EXPECT_EQ(p.controller.selection()->extent, DocumentPosition::object(video->id(), 2, 1));
}

TEST(SlashMenu, ActivationWithoutATriggerChangesNothing) {
    SlashProbe p({para("p", "/h")});
    p.controller.setSelection(caretAt("p", 0, 2));
    const SlashMenuItem item = *p.item("h2");
    // Moving the caret in front of the slash removes the trigger while the item is still held.
    // Activation must then report false and leave the same document object in place.
    p.controller.setSelection(caretAt("p", 0, 0));
    const DocumentPtr before = p.document();
    EXPECT_FALSE(p.menu.activate(item));
    EXPECT_EQ(p.document(), before);
    EXPECT_TRUE(p.menu.items().empty());
}

TEST(SlashMenu, ConfiguredItemsGoAfterTheDefaultsOrReplaceInPlace) {
    SlashMenuRegistry registry = SlashMenuRegistry::defaults();
    SlashMenuItem note;
    note.id = QStringLiteral("note");
    note.title = QStringLiteral("Note");
    SlashMenuItem code;
    code.id = QStringLiteral("code");
    code.title = QStringLiteral("My code");
    // Items are matched by id. "note" is new and is appended, giving 15; "code" already exists, so
    // the new item takes over its slot at index 9 and the count does not grow for it.
    registry.registerAll({note, code});
    const std::vector<SlashMenuItem> all = registry.filter(QString());
    ASSERT_EQ(all.size(), 15u);
    EXPECT_EQ(all.back().id, QStringLiteral("note"));
    EXPECT_EQ(all[9].id, QStringLiteral("code"));
    EXPECT_EQ(all[9].title, QStringLiteral("My code"));
}
