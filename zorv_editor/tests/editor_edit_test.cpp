// Typing, Enter, insertion and deletion on real documents: each command is one undo step.
#include "editor_fixture.h"

#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/utils/text_utils.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include <QInputMethodEvent>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// Three plain paragraphs of 5, 4 and 5 characters, shared by the tests that need text before and
// after the edited place.
const std::string kParagraphs = R"([{"type":"text","level":0,"text":"alpha"},{"type":"text","level":0,"text":"beta"},{"type":"text","level":0,"text":"gamma"}])";

// The blocks' entries, compared without their order.
nlohmann::json texts(EditorFixture &f) {
    Json out = Json::array();
    for (int i = 0; i < f.count(); ++i)
        out.push_back(f.map(i)->toJson());
    // Parsing into nlohmann::json sorts the keys of each object, which is what makes the
    // comparison independent of their order.
    return nlohmann::json::parse(out.dump());
}

} // namespace

// Input method.

TEST(EditorInput, ComposingNeverReachesTheDocumentAndOneUndoRemovesTheCommit) {
    // The caret sits between the two characters, so the composed text has to show up in the middle
    // of the block, and text on both sides can reveal a wrong position.
    EditorFixture f(R"([{"type":"text","level":0,"text":"前后"}])");
    f.caret(0, 1);
    auto &input = f.c().inputManager;
    // The second preedit replaces the first one and isn't added to it: after "abcde" the block
    // shows five composed characters, not seven.
    for (const char *preedit : {"ab", "abcde"}) {
        QInputMethodEvent event(QString::fromLatin1(preedit), {});
        input.inputMethodEvent(event);
        EXPECT_EQ(f.text(0), QStringLiteral("前后"));
        EXPECT_TRUE(input.hasComposing());
        // The block shows it, underlined, and the view caret is after it.
        EXPECT_EQ(f.c().blockManager.blocks[0]->positionText(), QStringLiteral("前") + QString::fromLatin1(preedit) + QStringLiteral("后"));
        // The view caret is 1 + 2 = 3 for the first preedit and 1 + 5 = 6 for the second. The
        // document caret stays at 1, since the composed text exists in the view alone.
        EXPECT_EQ(f.viewCaret().second, 1 + int(strlen(preedit)));
        EXPECT_EQ(f.docCaret(), std::make_pair(0, 1));
    }
    // An event with a commit string and no preedit ends the composition and inserts its text at
    // the document caret.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中文"));
    input.inputMethodEvent(commit);
    // The view's text and caret are compared after a frame has run. The caret then stands at 1 + 2
    // = 3, behind the two committed characters.
    f.runFrame();
    EXPECT_FALSE(input.hasComposing());
    EXPECT_EQ(f.text(0), QStringLiteral("前中文后"));
    EXPECT_EQ(f.c().blockManager.blocks[0]->positionText(), QStringLiteral("前中文后"));
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 3));
    // One undo leads straight back to the text before composing. A preedit that had been recorded
    // as an edit would need further steps.
    f.c().undo();
    EXPECT_EQ(f.text(0), QStringLiteral("前后"));
}

TEST(EditorInput, AnEmptyCommitChangesNothing) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"ab"}])");
    f.caret(0, 1);
    const std::string before = f.stored();
    // The counter is read after the caret was placed, so only changes caused by the event itself
    // are compared.
    const int changed = f.contentChanged;
    // An event with neither preedit nor commit text must not touch the document, move the caret,
    // record an undo step or report a change.
    QInputMethodEvent empty;
    f.c().inputManager.inputMethodEvent(empty);
    EXPECT_EQ(f.stored(), before);
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 1));
    EXPECT_FALSE(f.c().canUndo());
    EXPECT_EQ(f.contentChanged, changed);
}

TEST(EditorInput, ACommitWithAReplacementRangeReplacesIt) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"hello world"}])");
    f.caret(0, 5);
    QInputMethodEvent event;
    // The replacement start is relative to the caret and the second number is a length. From caret
    // 5, a start of -1 and a length of 1 cover the "o" at 4, so "hell", "p!" and " world" make up
    // the result.
    event.setCommitString(QStringLiteral("p!"), -1, 1);
    f.c().inputManager.inputMethodEvent(event);
    EXPECT_EQ(f.text(0), QStringLiteral("hellp! world"));
    f.c().undo();
    EXPECT_EQ(f.text(0), QStringLiteral("hello world"));
}

TEST(EditorInput, TypingOverASelectionIsOneStep) {
    EditorFixture f(kParagraphs);
    // The range runs from behind the "a" of "alpha" to behind the "be" of "beta". Typing removes
    // it, joins the two blocks and inserts the letter: "a", "Z" and "ta" give "aZta".
    f.select(0, 1, 1, 2);
    f.type(QStringLiteral("Z"));
    EXPECT_EQ(f.count(), 2);
    EXPECT_EQ(f.text(0), QStringLiteral("aZta"));
    // The deletion, the join and the typed letter must come back together. Were they separate
    // steps, this undo would leave the blocks joined.
    f.c().undo();
    EXPECT_EQ(f.count(), 3);
    EXPECT_EQ(f.text(0), QStringLiteral("alpha"));
    EXPECT_EQ(f.text(1), QStringLiteral("beta"));
}

TEST(EditorInput, ReadOnlyEditorsTakeNoText) {
    EditOptions options;
    options.editable = false;
    EditorFixture f(kParagraphs, options);
    f.caret(0, 0);
    // Both ways in are tried, direct typing and the input method. The shown text is checked as
    // well as the document, because a preedit would appear in the block without changing the
    // stored text.
    f.type(QStringLiteral("x"));
    QInputMethodEvent event(QStringLiteral("ab"), {});
    f.c().inputManager.inputMethodEvent(event);
    EXPECT_EQ(f.text(0), QStringLiteral("alpha"));
    EXPECT_EQ(f.c().blockManager.blocks[0]->positionText(), QStringLiteral("alpha"));
}

TEST(EditorInput, TextIsTypedIntoCodeAndNotOntoImages) {
    EditorFixture f(corpusNote("media"));
    // The cursor is placed on the tree at offset 2 of the code block, which is right behind "fn",
    // so the typed slashes land before the space.
    f.tree().cursor = YsCursor::createCodeCursor(f.tree(), 4, 2);
    f.type(QStringLiteral("//"));
    EXPECT_TRUE(f.code(4).startsWith(QStringLiteral("fn// main")));
    // This snapshot is taken after the code was edited, so the comparison below covers just the
    // typing at the image.
    const std::string before = f.stored();
    f.caret(1, 1);
    f.type(QStringLiteral("x"));
    EXPECT_EQ(f.stored(), before);
}

// Enter.

TEST(EditorEnter, SplitsAndContinues) {
    // One press of Enter: the stored blocks, the caret and what is expected after it. The document
    // caret and the view caret must both end at the given place.
    struct Case {
        const char *name;
        const char *stored;
        int block;
        int offset;
        const char *expected;
        std::pair<int, int> caret;
    };
    // Within a block, Enter splits the text and both halves carry its keys, as with the checked
    // item. At the end of a list item the new block takes over the kind and the indentation, but
    // after a heading it is plain text. At the start, the new block goes above and the caret stays
    // with its text, now one index further down.
    const Case cases[] = {
        {"end of a bullet continues the list", R"([{"type":"text","level":0,"itemType":"li","indent":1,"text":"ab"}])", 0, 2,
         R"([{"type":"text","level":0,"itemType":"li","indent":1,"text":"ab"},{"level":0,"type":"text","text":"","indent":1,"itemType":"li"}])",
         {1, 0}},
        {"empty bullet ends the list", R"([{"type":"text","level":0,"itemType":"li","indent":1,"text":""}])", 0, 0,
         R"([{"type":"text","level":0,"indent":1,"text":""}])", {0, 0}},
        {"end of a heading gives body text", R"([{"type":"text","level":2,"text":"ab"}])", 0, 2,
         R"([{"type":"text","level":2,"text":"ab"},{"level":0,"type":"text","text":""}])", {1, 0}},
        {"middle of a heading gives two headings", R"([{"type":"text","level":2,"text":"ab"}])", 0, 1,
         R"([{"type":"text","level":2,"text":"a"},{"type":"text","level":2,"text":"b"}])", {1, 0}},
        {"middle of a check item carries checked", R"([{"type":"text","level":0,"itemType":"check","checked":true,"text":"ab"}])", 0, 1,
         R"([{"type":"text","level":0,"itemType":"check","checked":true,"text":"a"},{"type":"text","level":0,"itemType":"check","checked":true,"text":"b"}])",
         {1, 0}},
        {"start of a paragraph inserts above", R"([{"type":"text","level":0,"text":"ab"}])", 0, 0,
         R"([{"level":0,"type":"text","text":""},{"type":"text","level":0,"text":"ab"}])", {1, 0}},
        {"empty quote before a quote inserts a quote above",
         R"([{"type":"quote","level":0,"text":""},{"type":"quote","level":0,"text":"q"}])", 0, 0,
         R"([{"level":0,"type":"quote","text":""},{"type":"quote","level":0,"text":""},{"type":"quote","level":0,"text":"q"}])", {1, 0}},
        {"last empty quote turns into text", R"([{"type":"quote","level":0,"text":"q"},{"type":"quote","level":0,"text":""}])", 1, 0,
         R"([{"type":"quote","level":0,"text":"q"},{"type":"text","level":0,"text":""}])", {1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(c.stored);
        f.caret(c.block, c.offset);
        f.c().enter();
        // The blocks are compared here without regard to the order of their keys, because newly
        // made blocks store their level before their type.
        EXPECT_EQ(texts(f), nlohmann::json::parse(c.expected));
        EXPECT_EQ(f.docCaret(), c.caret);
        EXPECT_EQ(f.viewCaret(), c.caret);
        f.c().undo();
        // After the undo the comparison is stricter: the stored text must match exactly, key order
        // included. The expected text also goes through a document, so both sides are written in
        // the same way.
        EXPECT_EQ(f.stored(), yDocToJsonUtf8(*jsonToYDoc(std::string(c.stored))));
    }
}

TEST(EditorEnter, OnAnImage) {
    EditorFixture f(corpusNote("media"));
    const int n = f.count();
    // Offset 1 is the place behind the image and offset 0 the place before it. Enter behind the
    // image puts an empty paragraph after it and moves the caret there.
    f.caret(1, 1);
    f.c().enter();
    EXPECT_EQ(f.count(), n + 1);
    EXPECT_EQ(f.blockJson(2), Json::parse(R"({"level":0,"type":"text","text":""})"));
    EXPECT_EQ(f.viewCaret(), std::make_pair(2, 0));
    // Here the paragraph goes above, so the image moves from index 1 to 2. The caret stays before
    // the image and not in the new paragraph, just as at the start of a text.
    f.caret(1, 0);
    f.c().enter();
    EXPECT_EQ(f.blockJson(1), Json::parse(R"({"level":0,"type":"text","text":""})"));
    EXPECT_EQ(f.viewCaret(), std::make_pair(2, 0));
    EXPECT_EQ(f.c().blockManager.blocks[2]->blockType(), BlockType::image);
}

// Insertion.

TEST(EditorInsert, ParseTextAndPreparation) {
    EditorFixture f(kParagraphs);
    // Each pair of carriage return and line feed counts as one break. Three breaks make four
    // lines: "a", two empty ones and "b".
    auto blocks = f.c().parseTextToBlock(QStringLiteral("a\r\n\r\n\r\nb"));
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[1]->element().getText(), QString());
    f.caret(0, 5);
    // The preparation leaves three blocks with "b" last, so the two empty lines in a row have
    // become one.
    const auto prepared = TextUtils::preDealInsertBlocks(f.c(), blocks);
    ASSERT_EQ(prepared.size(), 3u);
    EXPECT_EQ(prepared[2]->element().getText(), QStringLiteral("b"));
}

// What inserted blocks take from the caret's block: indentation shifted to it, its list
// kind or quote; a one-line code block goes in as plain text.
TEST(EditorInsert, InsertedBlocksFollowTheCaretsBlock) {
    // Builds a text block that belongs to the given controller. Without an indent argument the
    // element carries none, which differs from a stored indent of 0.
    auto text = [](YsEditController &c, const char *t, std::optional<int> indent = std::nullopt) {
        ZovTextElement e{QString::fromUtf8(t)};
        e.indent = indent;
        return std::shared_ptr<ZorvBlock>(std::make_shared<TextBlock>(&c, e));
    };
    struct Case {
        const char *name;
        const char *stored;
        // A function and not a ready list, since blocks need a controller and that exists once the
        // case's editor is built. It also lets both loops below make fresh blocks.
        std::function<BlockList(YsEditController &)> make;
        // The inserted blocks' "indent", "itemType" and "type" (null when missing).
        const char *expected;
    };
    // The inserted blocks move by one common amount, so that the first lands on the caret's
    // indentation and the others keep their distance. At indent 1, the values 2 and 3 shift by -1
    // to 1 and 2. An indent that comes out as 0 is left out of the block, which is why null is
    // expected there.
    const Case cases[] = {
        {"indents 2 and 3 at indent 1 give 1 and 2", R"([{"type":"text","level":0,"indent":1,"text":"ab"}])",
         [&](YsEditController &c) { return BlockList{text(c, "x", 2), text(c, "y", 3)}; },
         R"([[1,null,"text"],[2,null,"text"]])"},
        {"indents 0 and 1 at no indent store none for the first", R"([{"type":"text","level":0,"text":"ab"}])",
         [&](YsEditController &c) { return BlockList{text(c, "x", 0), text(c, "y", 1)}; },
         R"([[null,null,"text"],[1,null,"text"]])"},
        {"in a check item every text block is a check item", R"([{"type":"text","level":0,"itemType":"check","text":"ab"}])",
         [&](YsEditController &c) { return BlockList{text(c, "x"), text(c, "y")}; },
         R"([[null,"check","text"],[null,"check","text"]])"},
        {"in a quote every text block is a quote", R"([{"type":"quote","level":0,"text":"ab"}])",
         [&](YsEditController &c) { return BlockList{text(c, "x"), text(c, "y")}; },
         R"([[null,null,"quote"],[null,null,"quote"]])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(c.stored);
        // At the end of the block: the inserted blocks follow it, the first joins its text.
        f.caret(0, 2);
        f.c().insertContent(c.make(f.c()));
        ASSERT_EQ(f.count(), 2);
        Json got = Json::array();
        for (int i : {0, 1}) {
            const auto map = f.map(i);
            // A key that is missing from the stored map becomes a JSON null, so it can be compared
            // with the null in the expected entries.
            auto entry = [&](const char *key) {
                const auto v = map->get(QString::fromLatin1(key));
                return v.isNull() ? Json() : v.toJson();
            };
            got.push_back(Json::array({entry("indent"), entry("itemType"), entry("type")}));
        }
        // The first inserted block's text joined the caret's block, which keeps its own keys.
        EXPECT_EQ(got[1], Json::parse(c.expected)[1]);
        // The "x" is appended to the existing "ab" and the "y" becomes a block of its own, which
        // is why two inserted blocks add just one to the count.
        EXPECT_EQ(f.text(0), QStringLiteral("abx"));
        EXPECT_EQ(f.text(1), QStringLiteral("y"));
    }
    // Before insertion, each block carries what the caret's block gives it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(c.stored);
        f.caret(0, 2);
        // Runs the preparation step on its own, with nothing inserted. This makes the first
        // block's new keys visible too, which are lost above when its text joins the caret's
        // block.
        const BlockList prepared = TextUtils::dealInsertBlocks(f.c(), c.make(f.c()));
        Json got = Json::array();
        for (const auto &block : prepared) {
            // The cast is valid because the cases create text blocks; a quote is the same element
            // with another type value.
            const auto &e = static_cast<const ZovTextElement &>(block->element());
            got.push_back(Json::array({e.indent ? Json(*e.indent) : Json(), e.itemType ? Json(e.itemType->toStdString()) : Json(),
                                       e.type.toStdString()}));
        }
        EXPECT_EQ(got, Json::parse(c.expected));
    }
    // A code block of one line goes in as plain text.
    EditorFixture f(R"([{"type":"text","level":0,"text":"ab"}])");
    f.caret(0, 1);
    // The code's text joins the paragraph at offset 1, between "a" and "b", and its language is
    // dropped along with the code block. The count stays at 1, so the paragraph isn't split.
    f.c().insertContent({createZorvBlock(&f.c(), std::make_unique<ZovCodeElement>(QStringLiteral("int x;"), QStringLiteral("c")))});
    ASSERT_EQ(f.count(), 1);
    EXPECT_EQ(f.text(0), QStringLiteral("aint x;b"));
}

TEST(EditorInsert, AtTheCaret) {
    // Makes a new element on each call, because a block takes over ownership of the one it is
    // given and the cases need several.
    auto image = [] { return std::make_unique<ZovImageElement>(QStringLiteral("img"), QStringLiteral("img"), 4, 3); };
    struct Case {
        const char *name;
        const char *stored;
        int block;
        int offset;
        // Called once the editor exists, so that the blocks are tied to the controller they are
        // inserted into.
        std::function<BlockList(YsEditController &)> make;
        const char *expectedText; // the blocks' texts, "|" between blocks, "[img]" for an image
        std::pair<int, int> caret;
    };
    // The bold flag lets a case insert text whose style differs from its surroundings. The
    // element's field stays unset when the flag is false.
    auto textBlock = [](YsEditController &c, const char *text, bool bold = false) {
        ZovTextElement e{QString::fromUtf8(text)};
        if (bold)
            e.bold = true;
        return std::shared_ptr<ZorvBlock>(std::make_shared<TextBlock>(&c, e));
    };
    // In the middle of a text, the first inserted text joins the part before the caret and the
    // last one takes the part after it: "1", "2", "3" at 3 in "abcdef" give "abc1", "2" and
    // "3def", with the caret behind the "3". An image can't join text, so it stands between "abc"
    // and "def" with the caret behind it. Blocks that end in an image and go in at offset 0 leave
    // the caret at the start of the old paragraph.
    const Case cases[] = {
        {"one text block in the middle adds no block", R"([{"type":"text","level":0,"text":"abcdef"}])", 0, 3,
         [&](YsEditController &c) { return BlockList{textBlock(c, "XY", true)}; }, "abcXYdef", {0, 5}},
        {"an image in the middle splits the paragraph", R"([{"type":"text","level":2,"itemType":"li","indent":1,"text":"abcdef"}])", 0, 3,
         [&](YsEditController &c) { return BlockList{createZorvBlock(&c, image())}; }, "abc|[img]|def", {1, 1}},
        {"into an empty block replaces it", R"([{"type":"text","level":0,"text":""},{"type":"text","level":0,"text":"z"}])", 0, 0,
         [&](YsEditController &c) { return BlockList{textBlock(c, "x"), textBlock(c, "y")}; }, "x|y|z", {1, 1}},
        {"an image at offset 0 goes before the paragraph, whose start keeps the caret", R"([{"type":"text","level":0,"text":"abc"}])", 0, 0,
         [&](YsEditController &c) { return BlockList{createZorvBlock(&c, image())}; }, "[img]|abc", {1, 0}},
        {"text then an image at offset 0 go before the paragraph", R"([{"type":"text","level":0,"text":"abc"}])", 0, 0,
         [&](YsEditController &c) { return BlockList{textBlock(c, "x"), createZorvBlock(&c, image())}; }, "x|[img]|abc", {2, 0}},
        {"several text blocks in the middle", R"([{"type":"text","level":0,"text":"abcdef"}])", 0, 3,
         [&](YsEditController &c) { return BlockList{textBlock(c, "1"), textBlock(c, "2"), textBlock(c, "3")}; }, "abc1|2|3def", {2, 1}},
        {"text blocks at the end", R"([{"type":"text","level":0,"text":"ab"}])", 0, 2,
         [&](YsEditController &c) { return BlockList{textBlock(c, "1"), textBlock(c, "2")}; }, "ab1|2", {1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(c.stored);
        f.caret(c.block, c.offset);
        f.c().insertContent(c.make(f.c()));
        // Turns the document into one readable line, so a wrong split, a wrong order or an extra
        // block appears directly in the message of a failed case.
        QStringList parts;
        for (int i = 0; i < f.count(); ++i)
            parts << (f.kind(i) == QLatin1String("image") ? QStringLiteral("[img]") : f.text(i));
        EXPECT_EQ(parts.join(u'|'), QString::fromUtf8(c.expectedText));
        // An offset of 1 on an image block means behind it, while on a text block it counts
        // characters.
        EXPECT_EQ(f.viewCaret(), c.caret);
        // However many blocks went in and whether or not the paragraph was split, one undo must
        // restore the stored document, here compared exactly with its key order.
        f.c().undo();
        EXPECT_EQ(f.stored(), yDocToJsonUtf8(*jsonToYDoc(std::string(c.stored))));
    }
}
