// Run operations of a text element: copy a range, split, insert, merge, delete, links and spans.
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_text_element.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::editor;

namespace {

ZovTextElement plainRun(const QString &text) { return ZovTextElement(text); }

// The style is applied before calcLength() because it can change the length: once "x^2" becomes a
// formula it takes one position, not three.
ZovTextElement styledRun(const QString &text, void (*style)(ZovTextElement &)) {
    ZovTextElement e(text);
    style(e);
    e.calcLength();
    return e;
}

void makeBold(ZovTextElement &e) { e.bold = true; }
void makeItalic(ZovTextElement &e) { e.italic = true; }
// The item type is enough to make a run a leaf: one that counts as a single position and is kept,
// moved or removed whole, however long its source.
void makeFormula(ZovTextElement &e) { e.itemType = QStringLiteral("formula"); }

// Leaving "own" out gives a block with no text of its own, which is not the same as one with an
// empty text; describeRuns shows the difference.
ZovTextElement runsBlock(std::vector<ZovTextElement> children, std::optional<QString> own = std::nullopt) {
    return ZovTextElement(std::move(own), std::move(children));
}

// The runs as "text[b][i][f]@offset" for compact comparisons; own text first as "=text".
std::string describeRuns(const ZovTextElement &e) {
    std::string out;
    // An own text that is set but empty still prints "= ", while an unset one prints nothing, so
    // the expected strings tell the two apart.
    if (e.text)
        out += "=" + e.text->toStdString() + " ";
    for (const auto &c : e.children) {
        out += c.text.value_or(QString()).toStdString();
        // The style flags are optional, and comparing with true treats unset and false alike:
        // neither leaves a mark.
        if (c.bold == true)
            out += "[b]";
        if (c.italic == true)
            out += "[i]";
        if (c.isLeafItem())
            out += "[f]";
        // Prints the offset stored in the run instead of adding up lengths, so a method that
        // forgot to renumber the runs would show up here.
        out += "@" + std::to_string(c.offset) + " ";
    }
    out += "len" + std::to_string(e.length);
    return out;
}

} // namespace

// subElement copies a range out of a const element. The copy's runs are numbered from 0 again, and
// a block's copy has an own text even when it is empty, hence the leading "=" in each expected
// string.
TEST(TextElementRuns, SubElement) {
    struct Case {
        const char *name;
        ZovTextElement element;
        int start, end;
        std::string expected;
    };
    const ZovTextElement abcd = runsBlock({styledRun("ab", makeBold), styledRun("cd", makeItalic)});
    // For 1 to 3 over "ab" and "cd", the copy takes "b" from the first run and "c" from the
    // second. A formula is taken if its one position is in the range, so a range ending at its
    // offset leaves it out. In "a😀b" the emoji fills offsets 1 and 2; a start at 2 falls between
    // its halves and moves back to 1, which gives length 2.
    const Case cases[] = {
        {"inner range keeps each run's style", abcd, 1, 3, "= b[b]@0 c[i]@1 len2"},
        {"whole block", abcd, 0, 4, "= ab[b]@0 cd[i]@2 len4"},
        {"empty range", abcd, 2, 2, "= len0"},
        {"own text head and a child", runsBlock({plainRun("cd")}, QStringLiteral("ab")), 1, 3, "=b c@1 len2"},
        {"formula inside the range is whole", runsBlock({plainRun("ab"), styledRun("x^2", makeFormula), plainRun("c")}), 1, 4,
         "= b@0 x^2[f]@1 c@2 len3"},
        {"formula outside the range is left", runsBlock({plainRun("ab"), styledRun("x^2", makeFormula)}), 0, 2, "= ab@0 len2"},
        {"a cut inside an emoji takes the whole emoji", runsBlock({}, QStringLiteral("a😀b")), 2, 3, "=😀 len2"},
        {"CJK and emoji runs", runsBlock({plainRun("猫😀"), plainRun("狗")}), 1, 4, "= 😀@0 狗@2 len3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeRuns(c.element.subElement(c.start, c.end)), c.expected) << c.name;

    // Here the element itself is a leaf, not a block holding one. Range 0 to 1 covers its single
    // position and copies it whole; an empty range gives an element with neither text nor item
    // type, so no empty formula is made.
    const ZovTextElement leaf = styledRun("x^2", makeFormula);
    const ZovTextElement copied = leaf.subElement(0, 1);
    EXPECT_EQ(copied.text, QStringLiteral("x^2"));
    EXPECT_TRUE(copied.isLeafItem());
    const ZovTextElement none = leaf.subElement(1, 1);
    EXPECT_FALSE(none.text.has_value());
    EXPECT_FALSE(none.itemType.has_value());
    EXPECT_EQ(none.length, 0);
}

// splitText cuts the element in place, leaving the head, and returns the tail, whose offsets start
// at 0 again. Each case checks both parts, so text lost or doubled at the cut would be seen.
TEST(TextElementRuns, SplitText) {
    struct Case {
        const char *name;
        ZovTextElement element;
        int position;
        std::string head, tail;
    };
    const ZovTextElement abcd = runsBlock({plainRun("ab"), plainRun("cd")});
    // A formula at offset 2 goes to the tail when split at 2 and stays in the head when split at
    // 3, as it cannot be cut. A split within or at the end of the own text gives the tail an own
    // text, even an empty one ("= f[f]@0"); a later split gives it none. Position 1 in "😀x" lies
    // between surrogate halves and moves back to 0, so everything goes to the tail.
    const Case cases[] = {
        {"at 0 without own text: all to the tail", abcd, 0, "len0", "ab@0 cd@2 len4"},
        {"at 3 cuts the second run", abcd, 3, "ab@0 c@2 len3", "d@0 len1"},
        {"at 2 the empty tail copy is dropped", abcd, 2, "ab@0 len2", "cd@0 len2"},
        {"at the end", abcd, 4, "ab@0 cd@2 len4", "len0"},
        {"formula at 2, split at 2: to the tail", runsBlock({plainRun("ab"), styledRun("f", makeFormula), plainRun("c")}), 2, "ab@0 len2",
         "f[f]@0 c@1 len2"},
        {"formula at 2, split at 3: stays", runsBlock({plainRun("ab"), styledRun("f", makeFormula), plainRun("c")}), 3, "ab@0 f[f]@2 len3",
         "c@0 len1"},
        {"formula after own text, split at 2", runsBlock({styledRun("f", makeFormula)}, QStringLiteral("ab")), 2, "=ab len2",
         "= f[f]@0 len1"},
        {"formula after own text, split at 3", runsBlock({styledRun("f", makeFormula)}, QStringLiteral("ab")), 3,
         "=ab f[f]@2 len3", "len0"},
        {"inside own text", runsBlock({plainRun("cd")}, QStringLiteral("ab")), 1, "=a len1", "=b cd@1 len3"},
        {"never between surrogate halves", runsBlock({plainRun("😀x")}), 1, "len0", "😀x@0 len3"},
        {"CJK run", runsBlock({styledRun("中文字", makeBold)}), 1, "中[b]@0 len1", "文字[b]@0 len2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, since splitText changes the element it is called on and the cases are
        // const.
        ZovTextElement head = c.element;
        const ZovTextElement tail = head.splitText(c.position);
        EXPECT_EQ(describeRuns(head), c.head);
        EXPECT_EQ(describeRuns(tail), c.tail);
    }

    // The tail keeps type, indent and item type; its own text takes no style of the head.
    ZovTextElement item(QStringLiteral("hello"));
    item.type = QStringLiteral("quote");
    item.indent = 2;
    item.itemType = QStringLiteral("li");
    item.bold = true;
    item.url = QStringLiteral("u");
    item.level = 1;
    // "hello" cut at 2 leaves "he" in the item and puts "llo" in the tail.
    const ZovTextElement tail = item.splitText(2);
    EXPECT_EQ(tail.type, QStringLiteral("quote"));
    EXPECT_EQ(tail.indent, 2);
    EXPECT_EQ(tail.itemType, QStringLiteral("li"));
    EXPECT_EQ(tail.text, QStringLiteral("llo"));
    EXPECT_FALSE(tail.bold.has_value());
    EXPECT_FALSE(tail.url.has_value());
    // The level is not carried over like type and indent: the item has 1, the tail starts at 0.
    EXPECT_EQ(tail.level, 0);

    // A leaf element: at 1 the tail is empty; elsewhere the leaf moves to the tail.
    ZovTextElement leaf = styledRun("x", makeFormula);
    EXPECT_EQ(describeRuns(leaf.splitText(1)), "len0");
    // Splitting behind the leaf left it untouched, which lets the next step split the same element
    // again at 0.
    EXPECT_EQ(leaf.text, QStringLiteral("x"));
    const ZovTextElement moved = leaf.splitText(0);
    EXPECT_EQ(moved.text, QStringLiteral("x"));
    EXPECT_TRUE(moved.isLeafItem());
    // Once the leaf has moved to the tail, the head loses its item type along with its text and is
    // an ordinary empty element, not a formula without a source.
    EXPECT_FALSE(leaf.text.has_value());
    EXPECT_FALSE(leaf.itemType.has_value());
}

TEST(TextElementRuns, InsertAndMerge) {
    ZovTextElement element = runsBlock({styledRun("ab", makeBold)});
    ZovTextElement inserted(QStringLiteral("X"));
    inserted.italic = true;
    // Inserting at 1 cuts the bold "ab" in two. Both halves stay bold, "X" keeps its own italic,
    // and the runs behind it are renumbered.
    element.insertElement(1, inserted);
    EXPECT_EQ(describeRuns(element), "a[b]@0 X[i]@1 b[b]@2 len3");

    ZovTextElement merged = runsBlock({plainRun("a")});
    // The argument's own text is added as an ordinary run, followed by its children; the empty run
    // is dropped. So "b" lands at 1 and "c" at 2.
    merged.merge(runsBlock({plainRun(""), plainRun("c")}, QStringLiteral("b")));
    EXPECT_EQ(describeRuns(merged), "a@0 b@1 c@2 len3");

    ZovTextElement self = runsBlock({plainRun("😀")});
    // Source and target are the same object here, so the runs must not be read from a list that is
    // growing at the same time. The emoji is two UTF-16 units long, which puts the second copy at
    // 2.
    self.merge(self);
    EXPECT_EQ(describeRuns(self), "😀@0 😀@2 len4");

    ZovTextElement withFormula = runsBlock({plainRun("ab")});
    // An insert position equal to the length appends, and the formula arrives as a leaf of length
    // 1, not as its source text.
    withFormula.insertElement(2, runsBlock({styledRun("f", makeFormula)}));
    EXPECT_EQ(describeRuns(withFormula), "ab@0 f[f]@2 len3");
}

TEST(TextElementRuns, DeleteRange) {
    struct Case {
        const char *name;
        ZovTextElement element;
        int start, end;
        std::string expected;
    };
    // The end is exclusive: deleting 0 to 2 spares the formula at 2, which moves to 0. A range may
    // start in the own text and end in a child, so 1 to 3 takes "b" from one and "c" from the
    // other. A bound between surrogate halves widens the range to the whole emoji, and an end of
    // 99 stops at the block's length.
    const Case cases[] = {
        {"across two runs", runsBlock({plainRun("ab"), plainRun("cd")}), 1, 3, "a@0 d@1 len2"},
        {"a formula inside the range is removed", runsBlock({plainRun("a"), styledRun("f", makeFormula), plainRun("b")}), 1, 2, "a@0 b@1 len2"},
        {"a formula at the range end stays", runsBlock({plainRun("ab"), styledRun("f", makeFormula)}), 0, 2, "f[f]@0 len1"},
        {"own text and children", runsBlock({plainRun("cd")}, QStringLiteral("ab")), 1, 3, "=a d@1 len2"},
        {"a whole run goes", runsBlock({plainRun("ab"), plainRun("cd"), plainRun("ef")}), 2, 4, "ab@0 ef@2 len4"},
        {"half an emoji deletes the emoji", runsBlock({plainRun("a😀b")}), 2, 3, "ab@0 len2"},
        {"CJK", runsBlock({plainRun("你好世界")}), 1, 3, "你界@0 len2"},
        {"past the end", runsBlock({plainRun("ab")}), 1, 99, "a@0 len1"},
    };
    for (const auto &c : cases) {
        ZovTextElement e = c.element;
        e.deleteRange(c.start, c.end);
        EXPECT_EQ(describeRuns(e), c.expected) << c.name;
    }
}

// A position between two characters belongs to the one before it when upstream and to the one
// after it when downstream. getElement answers for links alone and gives null on other runs.
TEST(TextElementRuns, LinkAtAPosition) {
    ZovTextElement link(QStringLiteral("ab"));
    link.url = QStringLiteral("https://x.cn");
    const ZovTextElement element = runsBlock({link, plainRun("cd")});
    struct Case {
        int offset;
        TextAffinity affinity;
        bool found;
    };
    // The link covers offsets 0 to 2. At 0 upstream there is no character before; at 2 the
    // affinity decides, "b" of the link upstream or "c" of the plain run downstream.
    const Case cases[] = {
        {0, TextAffinity::downstream, true}, {0, TextAffinity::upstream, false}, {1, TextAffinity::upstream, true},
        {2, TextAffinity::upstream, true},   {2, TextAffinity::downstream, false}, {3, TextAffinity::upstream, false},
    };
    for (const auto &c : cases) {
        const ZovTextElement *found = element.getElement({c.offset, c.affinity});
        EXPECT_EQ(found != nullptr, c.found) << c.offset << (c.affinity == TextAffinity::upstream ? " upstream" : " downstream");
        // EXPECT does not stop the test, so a null result must be kept away from the dereference
        // below.
        if (found) {
            EXPECT_EQ(found->url, QStringLiteral("https://x.cn"));
        }
    }
}

TEST(TextElementRuns, PlainText) {
    const ZovTextElement element =
        runsBlock({plainRun("猫"), styledRun("x^2", makeFormula), plainRun(""), plainRun("😀")}, QStringLiteral("ab"));
    // A formula reads as a single space, so the plain text keeps one character for its one
    // position; the empty run adds nothing.
    EXPECT_EQ(element.getText(), QStringLiteral("ab猫 😀"));
    EXPECT_EQ(ZovTextElement().getText(), QString());
}

TEST(TextElementRuns, Spans) {
    ZovTextElement link(QStringLiteral("ab"));
    link.url = QStringLiteral("u");
    ZovTextElement coloured(QStringLiteral("cd"));
    coloured.color = 0xFF112233;
    coloured.background = 0xFF445566;
    coloured.bold = true;
    coloured.italic = true;
    coloured.lineThrough = true;
    coloured.fontSize = 20;
    // Positions used by the hover checks: the link has 0 to 2, the coloured run 2 to 4 and the
    // formula 4 to 5.
    const ZovTextElement element = runsBlock({link, coloured, styledRun("f", makeFormula)});

    // Without a position nothing is hovered. There is one span per run, in the same order, and
    // none for the unset own text.
    const ElementSpan plain = element.getSpan();
    ASSERT_EQ(plain.children.size(), 3u);
    const ElementSpan &linkSpan = plain.children[0];
    EXPECT_EQ(linkSpan.text, QStringLiteral("ab"));
    EXPECT_EQ(linkSpan.style.color, 0xFF03A9F4u) << "a link without a colour is light blue";
    EXPECT_EQ(linkSpan.style.decoration, unsigned(decorationNone));
    EXPECT_DOUBLE_EQ(linkSpan.style.lineHeight, 1.2);
    EXPECT_TRUE(linkSpan.defersMouseCursor);

    const ElementSpan &colourSpan = plain.children[1];
    EXPECT_EQ(colourSpan.style.color, 0xFF112233u);
    // Colours are ARGB. The opaque alpha 0xFF is 255, and 80 % of that is 204, or 0xCC; the other
    // three bytes stay as they were.
    EXPECT_EQ(colourSpan.style.backgroundColor, 0xCC445566u) << "background at 80 % opacity";
    EXPECT_EQ(colourSpan.style.fontWeight, 700);
    EXPECT_TRUE(colourSpan.style.italic);
    EXPECT_EQ(colourSpan.style.fontSize, 20.0);
    EXPECT_EQ(colourSpan.style.decoration, unsigned(decorationLineThrough));

    // The placeholder points at the run inside the element, not at a copy, so the element must
    // outlive the span and its runs must not be moved while the span is in use.
    EXPECT_EQ(plain.children[2].placeholder, &element.children[2]) << "a formula is a placeholder";

    // Hovering the link underlines it, though underline is unset; hovering elsewhere does not.
    EXPECT_EQ(element.getSpan({{1, TextAffinity::downstream}}).children[0].style.decoration, unsigned(decorationUnderline));
    EXPECT_EQ(element.getSpan({{3, TextAffinity::downstream}}).children[0].style.decoration, unsigned(decorationNone));
    EXPECT_EQ(element.getSpan({{3, TextAffinity::downstream}}).children[1].style.decoration, unsigned(decorationLineThrough))
        << "only links react to hover";
    // Asked of the link run directly. Its end follows the same affinity rule as a link lookup: 2
    // upstream still touches "b", while 2 downstream is already past the link.
    EXPECT_EQ(link.hoverCheck({2, TextAffinity::upstream}), unsigned(decorationUnderline));
    EXPECT_EQ(link.hoverCheck({2, TextAffinity::downstream}), unsigned(decorationNone));
}
