// Backspace, Delete, range deletion and cut on real documents.
#include "editor_fixture.h"


#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// Dumps the blocks and parses them again as nlohmann::json, whose objects sort their keys. Two
// documents then compare equal when their entries match, whatever order the entries were stored
// in.
nlohmann::json blocksOf(EditorFixture &f) {
    Json out = Json::array();
    for (int i = 0; i < f.count(); ++i)
        out.push_back(f.map(i)->toJson());
    return nlohmann::json::parse(out.dump());
}

// Loads the stored text through a fixture of its own, so both sides of a comparison have gone
// through the same reading and writing.
nlohmann::json blocksOf(const char *stored) {
    EditorFixture f(stored);
    return blocksOf(f);
}

// One press of a key: the document, the caret as block and offset, the direction and what is
// expected afterwards. A null expected means that the document must stay as stored.
struct KeyCase {
    const char *name;
    const char *stored;
    int block;
    int offset;
    // True stands for Backspace and false for Delete.
    bool toLeft;
    const char *expected;
    std::pair<int, int> caret;
};

// Runs each case on a fresh editor, compares the document and the caret, then undoes. One undo
// must bring back the stored document, so a key press that took two undo steps would fail here.
void runKeyCases(const std::vector<KeyCase> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(c.stored);
        f.caret(c.block, c.offset);
        f.c().deleteKey(c.toLeft);
        EXPECT_EQ(blocksOf(f), c.expected ? nlohmann::json::parse(c.expected) : blocksOf(c.stored));
        EXPECT_EQ(f.viewCaret(), c.caret);
        // Cases that change nothing leave no undo step, so the undo check is skipped for them;
        // their unchanged content was compared above.
        if (f.c().canUndo()) {
            f.c().undo();
            EXPECT_EQ(blocksOf(f), blocksOf(c.stored));
        }
    }
}

// The keys with null values are written out in full, as entries with null values count in the
// comparison of the blocks.
const char *kImage = R"({"type":"image","level":0,"id":"i","file":"","width":4,"height":3,"showWidth":null,"showHeight":null})";

std::string with(const char *a, const char *b) { return std::string("[") + a + "," + b + "]"; }

} // namespace

TEST(EditorDelete, Backspace) {
    // A case keeps a bare pointer to its JSON, so the string built here needs a name and has to
    // outlive the call.
    const std::string afterImage = with(kImage, R"({"type":"text","level":0,"text":"ab"})");
    // A join puts the caret at the old end of the first block: "ab" and "cd" give "abcd" with the
    // caret at 2. The emoji takes two UTF-16 units, so offset 3 in "a😀b" is just behind it and
    // deleting it whole moves the caret to 1; removing one unit would leave half a surrogate pair.
    runKeyCases({
        {"inside text", R"([{"type":"text","level":0,"text":"abc"}])", 0, 2, true, R"([{"type":"text","level":0,"text":"ac"}])", {0, 1}},
        {"join keeps the first block's attributes",
         R"([{"type":"text","level":2,"text":"ab"},{"type":"quote","level":0,"itemType":"li","text":"cd"}])", 1, 0, true,
         R"([{"type":"text","level":2,"text":"abcd"}])", {0, 2}},
        {"an empty block before a heading goes",
         R"([{"type":"text","level":0,"text":""},{"type":"text","level":3,"text":"H"}])", 1, 0, true,
         R"([{"type":"text","level":3,"text":"H"}])", {0, 0}},
        {"an empty bullet loses its kind first",
         R"([{"type":"text","level":0,"text":"a"},{"type":"text","level":0,"itemType":"li","indent":1,"text":""}])", 1, 0, true,
         R"([{"type":"text","level":0,"text":"a"},{"type":"text","level":0,"indent":1,"text":""}])", {1, 0}},
        {"an empty plain block goes, caret at the previous end",
         R"([{"type":"text","level":0,"text":"ab"},{"type":"text","level":0,"text":""}])", 1, 0, true,
         R"([{"type":"text","level":0,"text":"ab"}])", {0, 2}},
        {"an empty quote after a quote goes",
         R"([{"type":"quote","level":0,"text":"q"},{"type":"quote","level":0,"text":""}])", 1, 0, true,
         R"([{"type":"quote","level":0,"text":"q"}])", {0, 1}},
        {"the first empty quote becomes text", R"([{"type":"quote","level":0,"text":""}])", 0, 0, true,
         R"([{"type":"text","level":0,"text":""}])", {0, 0}},
        {"after an image only moves the caret", afterImage.c_str(), 1, 0, true, nullptr, {0, 1}},
        {"on an image replaces it by a paragraph", afterImage.c_str(), 0, 1, true,
         R"([{"level":0,"type":"text","text":""},{"type":"text","level":0,"text":"ab"}])", {0, 0}},
        {"an emoji goes whole", R"([{"type":"text","level":0,"text":"a😀b"}])", 0, 3, true, R"([{"type":"text","level":0,"text":"ab"}])",
         {0, 1}},
    });
}

// Two presses in a row. The first moves the caret from the start of the paragraph to behind the
// image and leaves the stored text identical; the second, now on the image, turns that block into
// a text block.
TEST(EditorDelete, BackspaceAfterAnImageChangesNothing) {
    EditorFixture f(with(kImage, R"({"type":"text","level":0,"text":"ab"})"));
    const std::string before = f.stored();
    f.caret(1, 0);
    f.c().deleteKey(true);
    EXPECT_EQ(f.stored(), before);
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 1));
    f.c().deleteKey(true);
    EXPECT_EQ(f.kind(0), QStringLiteral("text"));
}

TEST(EditorDelete, DeleteKey) {
    // Delete removes what follows the caret, so the caret stays where it was in each of these
    // cases. The document built inline with the helper is a temporary that lives until the end of
    // this whole call, so its pointer is still valid while the cases run.
    runKeyCases({
        {"inside text", R"([{"type":"text","level":0,"text":"abc"}])", 0, 1, false, R"([{"type":"text","level":0,"text":"ac"}])", {0, 1}},
        {"at the end of the last block nothing", R"([{"type":"text","level":0,"text":"abc"}])", 0, 3, false,
         R"([{"type":"text","level":0,"text":"abc"}])", {0, 3}},
        {"join keeps this block's attributes, also when empty",
         R"([{"type":"text","level":0,"itemType":"check","text":""},{"type":"text","level":1,"text":"cd"}])", 0, 0, false,
         R"([{"type":"text","level":0,"itemType":"check","text":"cd"}])", {0, 0}},
        {"an empty first block before an image stays", with(R"({"type":"text","level":0,"text":""})", kImage).c_str(), 0, 0, false,
         nullptr, {0, 0}},
        {"an emoji goes whole", R"([{"type":"text","level":0,"text":"a😀b"}])", 0, 1, false, R"([{"type":"text","level":0,"text":"ab"}])",
         {0, 1}},
    });
}

// Deletes a selection from block b1, offset o1 to block b2, offset o2. What is left of the last
// block joins the first: "al" from "alpha" and "ma" from "gamma" give "alma", with the caret at
// the join. The first block's keys survive, as the heading that ends up as "heil" shows.
TEST(EditorDelete, Ranges) {
    struct Case {
        const char *name;
        std::string stored;
        int b1, o1, b2, o2;
        const char *expected;
        std::pair<int, int> caret;
    };
    const Case cases[] = {
        {"middle of one to middle of the third",
         R"([{"type":"text","level":0,"text":"alpha"},{"type":"text","level":0,"text":"beta"},{"type":"text","level":0,"text":"gamma"}])", 0, 2,
         2, 3, R"([{"type":"text","level":0,"text":"alma"}])", {0, 2}},
        {"a heading's middle into a later block keeps the heading and its keys",
         R"([{"type":"text","level":2,"itemType":"li","childNote":"n1","remark":true,"text":"head"},{"type":"text","level":0,"text":"tail"}])",
         0, 2, 1, 2, R"([{"type":"text","level":2,"itemType":"li","childNote":"n1","remark":true,"text":"heil"}])", {0, 2}},
        {"start of one to end of the next gives one empty paragraph",
         R"([{"type":"text","level":0,"text":"ab"},{"type":"text","level":0,"text":"cd"},{"type":"text","level":0,"text":"z"}])", 0, 0, 1, 2,
         R"([{"level":0,"type":"text","text":""},{"type":"text","level":0,"text":"z"}])", {0, 0}},
        {"after an image into the next paragraph keeps the image", with(kImage, R"({"type":"text","level":0,"text":"abcd"})"), 0, 1, 1, 2,
         nullptr, {0, 1}},
        {"inside one block", R"([{"type":"text","level":0,"text":"abcdef"}])", 0, 1, 0, 4, R"([{"type":"text","level":0,"text":"aef"}])",
         {0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(c.stored);
        f.select(c.b1, c.o1, c.b2, c.o2);
        f.c().deleteKey(true);
        // The case after an image has no expected document, so just its caret, its cleared
        // selection and its undo are checked here. Its resulting blocks are looked at in the test
        // that follows this one.
        if (c.expected) {
            EXPECT_EQ(blocksOf(f), nlohmann::json::parse(c.expected));
        }
        EXPECT_EQ(f.viewCaret(), c.caret);
        EXPECT_FALSE(f.c().selectState.hasSelect());
        // Needs no check for an available step, unlike the key cases: each of these ranges removes
        // something. A single undo has to restore all blocks the range touched.
        f.c().undo();
        EXPECT_EQ(blocksOf(f), blocksOf(c.stored.c_str()));
    }
}

// Offset 1 of the image is the place behind it, so the image isn't part of the range. Two
// characters go from "abcd" and the blocks stay separate, since text can't be joined to an image.
TEST(EditorDelete, AfterAnImageIntoAParagraphRemovesItsStart) {
    EditorFixture f(with(kImage, R"({"type":"text","level":0,"text":"abcd"})"));
    f.select(0, 1, 1, 2);
    f.c().deleteKey(true);
    EXPECT_EQ(f.kind(0), QStringLiteral("image"));
    EXPECT_EQ(f.text(1), QStringLiteral("cd"));
}

TEST(EditorDelete, JoinsKeepFormulasAndRuns) {
    EditorFixture f(corpusNote("formulas"));
    // Both deltas are taken before the join, because afterwards the second block's content is part
    // of the first.
    const Json first = f.delta(0);
    const Json second = f.delta(1);
    f.caret(1, 0);
    f.c().deleteKey(true);
    // In a delta, text is inserted as a string and an embedded item as an object. The joined block
    // is counted by formula and the two sources by object, so the numbers agree only if no embed
    // was lost and each one is still a formula.
    Json joined = f.delta(0);
    int embeds = 0;
    for (const auto &op : joined)
        if (op["insert"].is_object() && op["insert"]["itemType"] == "formula")
            ++embeds;
    int expected = 0;
    for (const Json *d : {&first, &second})
        for (const auto &op : *d)
            if (op["insert"].is_object())
                ++expected;
    EXPECT_EQ(embeds, expected);
    // A range join keeps them too.
    EditorFixture g(corpusNote("formulas"));
    // Removes the rest of the first block after its first position and joins the second block
    // whole, so embeds of the second block must come through the move.
    g.select(0, 1, 1, 0);
    g.c().deleteKey(true);
    int kept = 0;
    for (const auto &op : g.delta(0))
        if (op["insert"].is_object())
            ++kept;
    EXPECT_GE(kept, 1);
}

// The joined block must keep two separate inserts. If the plain run took over the attributes of
// the text before it, the delta would be a single bold "Bp".
TEST(EditorDelete, APlainRunJoinedAfterABoldOneStaysPlain) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"B","bold":true},{"type":"text","level":0,"text":"p"}])");
    f.caret(1, 0);
    f.c().deleteKey(true);
    EXPECT_EQ(f.delta(0), Json::parse(R"([{"insert":"B","attributes":{"bold":true}},{"insert":"p"}])"));
}

TEST(EditorDelete, ASelectionFromATableCellClearsTheRestOfTheTable) {
    EditorFixture f(R"([{"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"a1"},{"type":"text","level":0,"text":"b1"}],)"
                    R"([{"type":"text","level":0,"text":"a2"},{"type":"text","level":0,"text":"b2"}]]},{"type":"text","level":0,"text":"after"}])");
    YsTree &tree = f.tree();
    // The selection is set on the tree itself, from offset 1 in the first cell of the table to
    // offset 2 in the paragraph after it.
    tree.selection = YsSelection{YsCursor::createTableCursor(tree, 0, 0, 0, 1), YsCursor::createTextCursor(tree, 1, 2)};
    tree.deleteSelectRange();
    const Json rows = f.map(0)->toJson()["rows"];
    // The first cell keeps the text before the cursor, and the three cells after it are emptied
    // while the rows and cells remain in place. The paragraph loses its first two characters and
    // stays a block of its own.
    EXPECT_EQ(rows[0][0]["text"], "a");
    EXPECT_EQ(rows[0][1]["text"], "");
    EXPECT_EQ(rows[1][0]["text"], "");
    EXPECT_EQ(rows[1][1]["text"], "");
    EXPECT_EQ(f.text(1), QStringLiteral("ter"));
}

TEST(EditorDelete, CutWithoutARangeCopiesAndDeletesNothing) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"abc"}])");
    f.caret(0, 1);
    // Both ends are at offset 1 and differ only in affinity. The state counts this as a selection
    // although no character lies in it, so the cut must look at the range itself and not just ask
    // whether there is a selection.
    f.c().setSelection(f.position(0, 1, TextAffinity::upstream), f.position(0, 1));
    ASSERT_TRUE(f.c().selectState.hasSelect());
    f.c().cut();
    // No copy id means that nothing was copied; an empty cut would otherwise replace what was
    // copied before.
    EXPECT_FALSE(f.copies->copyId());
    EXPECT_EQ(f.text(0), QStringLiteral("abc"));
    // The same editor then cuts a real range, "ab" out of "abc". The result is read from the
    // copied elements and not from the clipboard, so this test runs without the display check that
    // the clipboard tests begin with.
    f.select(0, 0, 0, 2);
    f.c().cut();
    // The copy cache holds the cut piece.
    ASSERT_TRUE(f.copies->copyId());
    ASSERT_TRUE(f.copies->copiedElements());
    ASSERT_EQ(f.copies->copiedElements()->size(), 1u);
    EXPECT_EQ(f.copies->copiedElements()->front()->getText(), QStringLiteral("ab"));
    EXPECT_EQ(f.text(0), QStringLiteral("c"));
}

TEST(EditorDelete, CutPutsTheRangeOnTheClipboard) {
    EDITOR_TEST_ON_X_DISPLAY();
    EditorFixture f(R"([{"type":"text","level":0,"text":"alpha"},{"type":"text","level":0,"text":"beta"}])");
    // The range gives "pha" and "be" on the clipboard, and the remains "al" and "ta" join into one
    // block, "alta".
    f.select(0, 2, 1, 2);
    f.c().cut();
    // The clipboard is written once the copy cache is.
    EXPECT_TRUE(test::waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("pha\nbe"); }));
    EXPECT_EQ(f.count(), 1);
    EXPECT_EQ(f.text(0), QStringLiteral("alta"));
}
