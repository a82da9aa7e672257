/*
 * Checks that a position in a document is classified by its path, and that positions and
 * selections order and compare as expected. A position joins a block index, a path of text and
 * number segments and an offset, and compareTo weighs them in that order. Selections use that
 * order to tell their start from their end, whichever end they were made from. Equality is
 * stricter than the order, so the two are checked apart.
 */
#include "zorv_richtext/document_position.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;

TEST(PositionPath, KindComesFromTheShape) {
    using K = PositionPath::Kind;
    struct Case {
        PositionPath path;
        K kind;
    };
    // The first two segments do not decide the kind: x/y/text is still blockText, while block/b
    // and block/b/caption are unknown.
    const std::vector<Case> cases = {
        {PositionPath::blockText("b"), K::blockText},
        {PositionPath::blockCode("b"), K::blockCode},
        {PositionPath::blockObject("b"), K::blockObject},
        {PositionPath::tableCellText("b", 1, 2), K::tableCellText},
        {PositionPath({QStringLiteral("block"), QStringLiteral("b")}), K::unknown},
        {PositionPath({QStringLiteral("block"), QStringLiteral("b"), QStringLiteral("caption")}), K::unknown},
        {PositionPath({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("text")}), K::blockText},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.path.kind(), c.kind) << c.path.toString().toStdString();

    EXPECT_EQ(PositionPath::tableCellText("b", 1, 2).tableRowIndex(), 1);
    EXPECT_EQ(PositionPath::tableCellText("b", 1, 2).tableColumnIndex(), 2);
    EXPECT_FALSE(PositionPath({QStringLiteral("block"), QStringLiteral("b"), QStringLiteral("caption")}).tableRowIndex());
    // The row here is the string "1", not a number. The path still has the shape of a table cell,
    // but no row index can be read from it.
    PositionPath textual({QStringLiteral("block"), QStringLiteral("b"), QStringLiteral("row"), QStringLiteral("1"),
                          QStringLiteral("cell"), qint64(0)});
    EXPECT_TRUE(textual.isTableCellText());
    EXPECT_FALSE(textual.tableRowIndex());
    EXPECT_EQ(PositionPath::blockText("b1").toString(), "block/b1/text");
    EXPECT_EQ(PositionPath::tableCellText("b1", 0, 2).toString(), "block/b1/row/0/cell/2");
}

TEST(DocumentPosition, OrdersByIndexThenPathThenOffset) {
    struct Case {
        const char *name;
        DocumentPosition a;
        DocumentPosition b; // a comes first
    };
    // Several pairs set the later keys against the expected order: "z" at index 1, offset 9 comes
    // before "a" at index 2, offset 0. Rows 2 and 10 would swap if compared as text. Text comes
    // before code even for ids z and a, so the kind outranks the id.
    const std::vector<Case> cases = {
        {"index decides", DocumentPosition::text("z", 1, 9), DocumentPosition::text("a", 2, 0)},
        {"rows order numerically", DocumentPosition::tableCell("t", 0, 2, 0, 5), DocumentPosition::tableCell("t", 0, 10, 0, 0)},
        {"columns order numerically", DocumentPosition::tableCell("t", 0, 1, 3, 0), DocumentPosition::tableCell("t", 0, 1, 12, 0)},
        {"ids order as text", DocumentPosition::text("a", 0, 4), DocumentPosition::text("b", 0, 4)},
        {"text before code", DocumentPosition::text("z", 0, 9), DocumentPosition::code("a", 0, 0)},
        {"object before table", DocumentPosition::object("z", 0, 1), DocumentPosition::tableCell("a", 0, 0, 0, 0)},
        {"offset last", DocumentPosition::text("a", 0, 1), DocumentPosition::text("a", 0, 2)},
        {"shorter path first",
         DocumentPosition{"a", 0, PositionPath({QStringLiteral("block")}), 9},
         DocumentPosition{"a", 0, PositionPath({QStringLiteral("block"), QStringLiteral("a")}), 0}},
        {"text segment against number",
         DocumentPosition{"a", 0, PositionPath({QStringLiteral("1")}), 0},
         DocumentPosition{"a", 0, PositionPath({qint64(2)}), 0}},
    };
    for (const Case &c : cases) {
        EXPECT_LT(c.a.compareTo(c.b), 0) << c.name;
        EXPECT_GT(c.b.compareTo(c.a), 0) << c.name;
        EXPECT_EQ(c.a.compareTo(c.a), 0) << c.name;
    }
    // The blockId field takes no part in the order, but equality sees it.
    DocumentPosition p = DocumentPosition::text("a", 0, 1);
    DocumentPosition q = p;
    q.blockId = "other";
    EXPECT_EQ(p.compareTo(q), 0);
    EXPECT_NE(p, q);
    EXPECT_EQ(DocumentPosition::object("o", 3).offset, 0);
    EXPECT_EQ(p.copyWith(5).offset, 5);
    EXPECT_EQ(p.copyWith(5).path, p.path);
    // Equal positions must hash alike, or a QHash or QSet would miss a key it holds.
    EXPECT_EQ(qHash(p), qHash(DocumentPosition::text("a", 0, 1)));
}

TEST(DocumentSelection, StartEndAndCollapsed) {
    const DocumentPosition early = DocumentPosition::text("a", 0, 1);
    const DocumentPosition late = DocumentPosition::text("b", 1, 0);
    // Made with the later position first, so start() and end() have to sort the two.
    const DocumentSelection backwards{late, early};
    EXPECT_EQ(backwards.start(), early);
    EXPECT_EQ(backwards.end(), late);
    EXPECT_FALSE(backwards.isCollapsed());
    const DocumentSelection forwards{early, late};
    EXPECT_EQ(forwards.start(), early);
    // The same range made in the other direction is a different selection.
    EXPECT_NE(forwards, backwards);
    EXPECT_TRUE(DocumentSelection::collapsed(early).isCollapsed());
}
