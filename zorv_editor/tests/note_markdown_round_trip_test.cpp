// Markdown imported into a note and exported from it again, both texts read by cmark-gfm:
// what the note can hold (marks, quotes, heading levels, list nesting and numbers) reads
// back the same, and everything else reads back as the same text.
#include "note_markdown_export.h"

#include "testsupport/cmark_gfm.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::editor;

namespace {

// What cmark-gfm sees in a text: an outline of its nodes and its text (blanks collapsed,
// pictures left out).
struct CmarkView {
    // A node is its label with its children in parentheses, siblings are parted by one blank and
    // text stands in quotes: "- a" reads as ul(li(p("a"))).
    QString outline;
    // Carries no labels, list numbers or marks, so it stays equal when only the structure changes.
    QString text;
};

// Walks the XML once with a stack of the open nodes. Containers are pushed at their start tag and
// closed by the end branch; texts, breaks, literals and pictures are read up to their own end tag
// on the spot, so they never reach the stack.
CmarkView readCmarkView(const QString &xml) {
    CmarkView view;
    QXmlStreamReader reader(xml);
    struct Open {
        QString name;
        // Decides the separator: the first child follows the parenthesis directly, each later one
        // gets a blank before it.
        bool wrote = false; // children written to the outline
    };
    std::vector<Open> open;
    // An escaped character can split one run of words into several text nodes. Joined here, "a",
    // "_" and "b" give "a_b" however the source spelled them.
    QString pendingText; // adjacent texts and soft breaks, written as one
    const auto flushText = [&] {
        if (pendingText.isEmpty())
            return;
        view.outline += (open.empty() || !open.back().wrote ? QString() : QStringLiteral(" ")) + u'"' + pendingText + u'"';
        if (!open.empty())
            open.back().wrote = true;
        pendingText.clear();
    };
    // Pending text is written first, or it would land behind the node that follows it. The caller
    // pushes the node only afterwards, so the top of the stack is still the parent here.
    const auto startNode = [&](const QString &label) {
        flushText();
        view.outline += (open.empty() || !open.back().wrote ? QString() : QStringLiteral(" ")) + label;
        if (!open.empty())
            open.back().wrote = true;
    };
    int imageDepth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            const QXmlStreamAttributes attributes = reader.attributes();
            // The root gets no label and, in the end branch, no closing parenthesis, so an outline
            // begins with the first block.
            if (name == QLatin1String("document")) {
                open.push_back({name});
                continue;
            }
            if (imageDepth > 0 || name == QLatin1String("image")) {
                ++imageDepth;
                // Consumes the picture with its description and its end tag. Left unread, that end
                // tag would pop the node around the picture.
                reader.skipCurrentElement();
                --imageDepth;
                continue;
            }
            if (name == QLatin1String("text") || name == QLatin1String("softbreak") ||
                name == QLatin1String("linebreak")) {
                // A soft break counts as a blank inside the pending text, so a paragraph wrapped
                // in the source equals the same words on one line.
                const bool isText = name == QLatin1String("text");
                const QString text = isText ? reader.readElementText() : QStringLiteral(" ");
                // The break's end tag must be consumed here, since nothing was pushed for it to
                // close. For a text, readElementText has already done so.
                if (!isText)
                    reader.skipCurrentElement();
                // A hard break is a node of its own in the outline but only a blank in the text:
                // "a" and "lazy" with a break between give "a" br "lazy" and the text "a lazy".
                if (name == QLatin1String("linebreak")) {
                    startNode(QStringLiteral("br"));
                    view.text += u' ';
                } else {
                    pendingText += text;
                    view.text += text;
                }
                continue;
            }
            if (name == QLatin1String("code") || name == QLatin1String("html_inline") ||
                name == QLatin1String("code_block") || name == QLatin1String("html_block")) {
                // Taken before the literal is read. Only a fenced block with a language fills it,
                // so a block marked sh is labelled codesh.
                const QString info = attributes.value(QStringLiteral("info")).toString();
                const QString literal = reader.readElementText();
                const QString label = name == QLatin1String("code")          ? QStringLiteral("`")
                                      : name == QLatin1String("html_inline") ? QStringLiteral("html")
                                      : name == QLatin1String("code_block")  ? QStringLiteral("code") + info
                                                                             : QStringLiteral("htmlblock");
                startNode(label + u'"' + literal + u'"');
                const bool block = name == QLatin1String("code_block") || name == QLatin1String("html_block");
                // Blocks are set off by blanks so that their words do not join the neighbours.
                // Inline literals are added bare, so a code span that comes back as plain text
                // leaves the text unchanged.
                view.text += block ? u' ' + literal + u' ' : literal;
                continue;
            }
            // Names without a case below, such as strong, serve as their own label. An ordered
            // list carries its start number, ol3 for a list from 3, and the ordered test has to
            // come before the plain one for lists.
            QString label = name;
            if (name == QLatin1String("paragraph"))
                label = QStringLiteral("p");
            else if (name == QLatin1String("heading"))
                label = u'h' + attributes.value(QStringLiteral("level")).toString();
            else if (name == QLatin1String("block_quote"))
                label = QStringLiteral(">");
            else if (name == QLatin1String("list") && attributes.value(QStringLiteral("type")) == QLatin1String("ordered"))
                label = QStringLiteral("ol") + attributes.value(QStringLiteral("start")).toString();
            else if (name == QLatin1String("list"))
                label = QStringLiteral("ul");
            else if (name == QLatin1String("item"))
                label = QStringLiteral("li");
            else if (name == QLatin1String("tasklist"))
                label = attributes.value(QStringLiteral("completed")) == QLatin1String("true") ? QStringLiteral("[x]")
                                                                                               : QStringLiteral("[ ]");
            else if (name == QLatin1String("emph"))
                label = QStringLiteral("em");
            else if (name == QLatin1String("strikethrough"))
                label = QStringLiteral("del");
            else if (name == QLatin1String("link"))
                label = QStringLiteral("a[") + attributes.value(QStringLiteral("destination")).toString() + u']';
            else if (name == QLatin1String("thematic_break"))
                label = QStringLiteral("hr");
            // The stack keeps the XML name and not the label, because the end branch compares it
            // with "document" and the inline names.
            startNode(label + u'(');
            open.push_back({name});
        } else if (token == QXmlStreamReader::EndElement) {
            if (open.empty())
                continue;
            // Text at the end of a node belongs inside it and has to be written before the
            // parenthesis closes.
            flushText();
            if (open.back().name != QLatin1String("document"))
                view.outline += u')';
            // Closing a block adds a blank to the text and closing an inline node does not: two
            // paragraphs stay two words, while x**y**z stays "xyz".
            static const QStringList inlines = {"emph", "strong", "strikethrough", "link"};
            if (!inlines.contains(open.back().name))
                view.text += u' ';
            open.pop_back();
            if (!open.empty())
                open.back().wrote = true;
        }
    }
    // Reduces the blanks added above, and line ends inside literals, to single ones, so the block
    // "<div>\nblock\n</div>" equals the same lines joined by hard breaks.
    view.text = view.text.simplified();
    return view;
}

CmarkView cmarkView(const QString &markdown) { return readCmarkView(test::cmarkGfm(markdown)); }

} // namespace

// Each construct imported and exported, as cmark-gfm reads the text before and after:
// what the note holds reads back as it was written (no outline given), what it cannot
// hold as the outline given; the text is always the same.
TEST(NoteMarkdownRoundTrip, ConstructsReadBackAsWritten) {
    // Both sides of each comparison need the program, so without it the test is skipped and does
    // not fail.
    if (test::cmarkGfmExecutable().isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";
    struct Case {
        const char *name;
        const char *markdown;
        const char *outline = nullptr; // of the export, when it is not that of the source
    } cases[] = {
        {"headings", "# One\n\nTwo\n===\n\nThree\n---\n\n###### Six #\n\n## *marked* `code`",
         "h1(\"One\") h1(\"Two\") h2(\"Three\") h6(\"Six\") h2(em(\"marked\") \" code\")"},
        {"nested lists", "- a\n  - b\n    - c\n  - d\n- e\n- [ ] open\n- [x] done\n  1. in"},
        {"ordered numbers and blocks inside items",
         "1. a\n2. b\n\n   more of b\n\n   ```sh\n   make\n   ```\n   - x\n   - y\n3. c\n   1. c1\n   2. c2"},
        {"a start number the note does not hold", "3. three\n4. four",
         "ol1(li(p(\"three\")) li(p(\"four\")))"},
        {"an empty item and one that begins with a list", "-\n- - inner\n- after"},
        // Each character keeps its marks; emphasis around strong is written as three spans.
        {"emphasis and strong", "*a* _b_ **c** __d__ ***e*** ~~f~~ x**y**z *in **both** ways*",
         "p(em(\"a\") \" \" em(\"b\") \" \" strong(\"c\") \" \" strong(\"d\") \" \" em(strong(\"e\")) \" \" "
         "del(\"f\") \" x\" strong(\"y\") \"z \" em(\"in\") \" \" em(strong(\"both\")) \" \" em(\"ways\"))"},
        // The bold after the comma would be one run of stars with the close before it.
        {"strong around emphasis before punctuation", "**Note: *x*, y**",
         "p(strong(\"Note:\") \" \" em(strong(\"x\")) \", y\")"},
        {"code spans, backticks inside", "`a` and ``b ` c`` and `<x>` and ` `` `",
         "p(\"a and b ` c and <x> and ``\")"},
        {"quotes, nested and lazy", "> a\nlazy\n\n> b\n>\n> > c\n\n> - q1\n>   - q2",
         ">(p(\"a\" br \"lazy\")) >(p(\"b\")) >(p(\"c\")) >(ul(li(p(\"q1\") ul(li(p(\"q2\"))))))"},
        {"literal text escaped",
         "2\\*3\\*4 a\\_b\\_c \\\\ \\`x\\` \\[l\\](u) \\<commandname> !\\[i](s) 1\\. \\# \\+ \\- \\> &amp;copy;\n\n"
         "\\# not a heading\n\n1986\\. a year\n\n\\+ not an item\n\n\\- nor this\n\n\\> nor a quote\n\n\\=\\=\\="},
        {"HTML-like text", "a <b>bold</b> <kbd>C</kbd> <!-- c --> git help <commandname>\n\n<div>\nblock\n</div>",
         "p(\"a <b>bold</b> <kbd>C</kbd> <!-- c --> git help <commandname>\") p(\"<div>\" br \"block\" br \"</div>\")"},
        {"CJK and emoji", "中文**粗体**，*斜体*😀。\n\n> 引用 🎉\n\n1. 第一\n2. 第二\n   - 子项 ✅"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString markdown = QString::fromUtf8(c.markdown);
        // Only the Markdown passes through the note. cmark-gfm then reads source and export alike,
        // so differences of spelling, such as _b_ for *b*, do not count.
        const QString exported = fixtures::noteMarkdownAfterImport(markdown);
        const CmarkView before = cmarkView(markdown);
        const CmarkView after = cmarkView(exported);
        // A null outline means that the source's own outline is expected. For "3. three" the one
        // given has ol1 where the source reads ol3.
        EXPECT_EQ(after.outline.toStdString(), c.outline ? std::string(c.outline) : before.outline.toStdString())
            << exported.toStdString();
        // Compared with the source even where an outline is given: whatever structure the note
        // drops, no word may be lost, added or moved.
        EXPECT_EQ(after.text.toStdString(), before.text.toStdString()) << exported.toStdString();
    }
}
