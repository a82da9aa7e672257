// Markdown into block elements: the parser's tree, the visitors, and the pictures
// stored as assets of a temporary space, served by a real HTTP server on 127.0.0.1.
#include "editor_asset_fixtures.h"
#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/cmark_gfm.h"
#include "testsupport/child_mode_run.h"
#include "testsupport/test_support.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/markdown/markdown.h"
#include "zorv_editor/markdown/markdown_pieces.h"
#include "zorv_editor/markdown/markdown_tree.h"
#include "zorv_editor/markdown/markdown_visitors.h"
#include "zorvline_shared/lazy_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

using namespace zorv;
using namespace zorv::editor;
using namespace zorv::editor::fixtures;

namespace {

// The tree as nested text: (type[attr=value ...] children...) and 'texts'.
QString mdTreeText(const MarkdownNode &node) {
    // A text node ends the recursion. Quote marks inside the text are not escaped, so a sample
    // with such marks would be hard to read in the expected tree.
    if (node.isText())
        return u'\'' + node.text() + u'\'';
    QString out = u'(' + node.type();
    const auto attributes = [&] {
        QStringList list;
        // A fixed order, whatever order the node keeps, so the expected trees stay stable. An
        // attribute that is not set is left out instead of being printed empty.
        for (const char *name : {"level", "number", "taskListItem", "language", "textAlign", "destination"})
            if (const auto value = node.attribute(QString::fromLatin1(name)))
                list << QString::fromLatin1(name) + u'=' + *value;
        return list;
    }();
    if (!attributes.isEmpty())
        out += u'[' + attributes.join(u' ') + u']';
    // One call deeper for each level of the tree, which suits short samples; the test with 20000
    // levels compares mdSummaries and does not come through here.
    for (int i = 0; i < node.childCount(); ++i)
        out += u' ' + mdTreeText(node.child(i));
    return out + u')';
}

QString mdTree(const QString &markdown) {
    // Kept in a variable because the nodes are read from it in the loop below.
    const MarkdownTree tree = parseMarkdownTree(markdown);
    QStringList top;
    // The root itself is not printed: its children are joined by spaces, so an empty text gives an
    // empty string.
    for (int i = 0; i < tree.root().childCount(); ++i)
        top << mdTreeText(tree.root().child(i));
    return top.join(u' ');
}

// One line per element: kind, level, item type, checked state and text.
QString mdSummary(const ZovElement &element) {
    // The kind decides which class the element is cast to, so the casts below hold only as long as
    // each case matches its class.
    switch (element.kind()) {
    case ElementKind::text: {
        const auto &t = static_cast<const ZovTextElement &>(element);
        // Quotes come through here as well: they are of the text kind and differ by their type,
        // which gives "quote: ..." instead of "text: ...".
        QString s = t.type;
        if (t.level)
            s += QStringLiteral(" L%1").arg(t.level);
        // The field is optional: an unset indent prints nothing, while one set to 0 would print "
        // >0" and so show up as a difference.
        if (t.indent)
            s += QStringLiteral(" >%1").arg(*t.indent);
        if (t.itemType)
            s += u' ' + *t.itemType;
        // Three states: unset prints nothing, so a plain item cannot pass for an unticked task.
        if (t.checked)
            s += *t.checked ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
        return s + QStringLiteral(": ") + t.getText();
    }
    case ElementKind::image: {
        const auto &i = static_cast<const ZovImageElement &>(element);
        // Just the size. 0x0 is a picture that was parsed but not stored; the file and the id are
        // checked by the tests that care for them.
        return QStringLiteral("image %1x%2").arg(i.width).arg(i.height);
    }
    case ElementKind::code: {
        const auto &c = static_cast<const ZovCodeElement &>(element);
        // The brackets stay when there is no language, so "code[]" shows that none was given.
        return QStringLiteral("code[") + c.language + QStringLiteral("]") +
               (c.indent ? QStringLiteral(" >%1").arg(*c.indent) : QString()) + u' ' + c.code;
    }
    case ElementKind::line:
        return QStringLiteral("line");
    case ElementKind::table: {
        const auto &t = static_cast<const ZovTableElement &>(element);
        QStringList rows;
        // Cells go through mdSummary themselves, so a picture or an empty text in a cell can be
        // told apart. The head row is printed like the others.
        for (const TableRow &row : *t.rows) {
            QStringList cells;
            for (const auto &cell : row)
                cells << mdSummary(*cell);
            rows << cells.join(QStringLiteral(" | "));
        }
        return QStringLiteral("table {") + rows.join(QStringLiteral(" / ")) + u'}';
    }
    default:
        return element.type;
    }
}

QStringList mdSummaries(const ElementList &elements) {
    QStringList out;
    for (const auto &element : elements)
        out << mdSummary(*element);
    return out;
}

// The elements of a text without pictures being stored.
ElementList mdElements(const QString &markdown) { return getElements(parseMarkdownTree(markdown)); }

// Members are made in this order: the space lies inside `dir`, so the folder must exist before the
// manager and is removed after it.
class MarkdownImportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TestAssetsManager manager{dir.path() + QStringLiteral("/space")};
    test::FakeMakerServer server{false};

    QString serve(const QString &path, const QByteArray &bytes, const QByteArray &type = "image/png") {
        // The bytes and the type are captured by value, because the route answers later, when the
        // caller's arguments are gone. `path` has no leading slash, since it is appended to the
        // base URL as it is.
        server.route("GET", path, [bytes, type](const test::FakeRequest &) { return test::FakeReply::raw(bytes, 200, type); });
        return server.baseUrl() + path;
    }
    // Runs the asynchronous import to its end, pictures included, so the result can be checked at
    // once. Unless a test says otherwise, local files are not among the sources.
    ElementList import(const QString &markdown, const QString &base = QString(),
                       MarkdownImageSources sources = MarkdownImageSources::webAndAssets) {
        return test::run(parseMarkdown(manager, markdown, base, sources));
    }
    QString assets() const { return dir.path() + QStringLiteral("/space/assets"); }
    // A PNG of that size stored as the space's asset `uuid` and known to the manager; empty
    // when it cannot be written.
    QString addKnownAsset(const QString &uuid, QSize size) {
        // The layout the import itself uses, <uuid>/<uuid>.png under the assets folder. The
        // manager is told last, so a file that could not be written never becomes a known asset.
        const QString path = assets() + u'/' + uuid + u'/' + uuid + QStringLiteral(".png");
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !writeFileBytes(path, pictureBytes("PNG", size)))
            return QString();
        manager.addKnown(uuid, path);
        return path;
    }
};

// In a process of its own (cmark-gfm, once had, stays): cmark-gfm is not mapped before the
// first parse; without either of its libraries the text is read as plain paragraphs, and with
// them back it is Markdown again.
const char *const kMarkdownWithoutCmark = "markdown-without-cmark";
const zorv::test::ChildMode markdownWithoutCmark(kMarkdownWithoutCmark, [] {
    QTextStream out(stdout);
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Must come before the first mdTree call, which loads the library. /proc/self/maps lists the
    // files mapped into this process.
    out << "mapped before " << (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcmark-gfm")) << Qt::endl;
    // A carriage return and blank lines at the end, so the plain reading is also checked to leave
    // neither in its paragraphs.
    const QString markdown = QStringLiteral("# Title\r\n\n- [ ] *item*\n\n\n");
    for (const char *soname : {"libcmark-gfm.so.0.29.0.gfm.6", "libcmark-gfm-extensions.so.0.29.0.gfm.6"}) {
        // One library at a time, and put back before the next: the lack of either one alone must
        // lead to the plain reading.
        LazyLibrary::setMissingForTests(soname, true);
        out << "missing " << soname << ": " << mdTree(markdown) << Qt::endl;
        LazyLibrary::setMissingForTests(soname, false);
    }
    // With nothing missing any more the same text must parse as Markdown, so an earlier failure to
    // load is not remembered for good.
    out << "back: " << mdTree(markdown) << Qt::endl;
    return 0;
});

} // namespace

TEST(MarkdownTree, WithoutCmarkGfmTheTextIsReadAsPlainParagraphs) {
    const std::optional<QString> output = zorv::test::childModeOutput(kMarkdownWithoutCmark);
    ASSERT_TRUE(output);
    const QString &said = *output;
    // Each line is searched for in the whole output, so other output of the child does no harm.
    // The last one is just the beginning of the tree, enough to show a heading and a list.
    for (const char *line : {"mapped before 0",
                             "missing libcmark-gfm.so.0.29.0.gfm.6: (paragraph '# Title') (paragraph '- [ ] *item*')",
                             "missing libcmark-gfm-extensions.so.0.29.0.gfm.6: (paragraph '# Title') (paragraph '- [ ] "
                             "*item*')",
                             "back: (atxHeading[level=1] 'Title') (bulletList (listItem[taskListItem="})
        EXPECT_TRUE(said.contains(QString::fromUtf8(line))) << line << " not in:\n" << said.toStdString();
}

TEST(MarkdownTree, NodesAsTheVisitorsReadThem) {
    // Two rules are easy to miss in the rows below. A list counts on from its first number, so
    // items written 7 and 1 become 7 and 8. A table row is fitted to the head: a single cell under
    // three heads gets two empty ones, and a fourth cell is dropped.
    struct Case {
        const char *markdown;
        const char *tree;
    } cases[] = {
        {"# H1\n\n   ### three\n\nSetext\n===\n\n#x\n===", // hash marks tell the headings apart
         "(atxHeading[level=1] 'H1') (atxHeading[level=3] 'three') (setextHeading[level=1] 'Setext') "
         "(setextHeading[level=1] '#x')"},
        {"> ## quoted\n\n- ### in item",
         "(blockquote (atxHeading[level=2] 'quoted')) (bulletList (listItem (atxHeading[level=3] 'in item')))"},
        {"3. x\n4. y", "(orderedList (listItem[number=3] (paragraph 'x')) (listItem[number=4] (paragraph 'y')))"},
        // Numbers and columns count siblings of the same parent only, nested lists included.
        {"0. a\n1. b\n\n   7. in\n   1. in2\n\n   tail\n2. c",
         "(orderedList (listItem[number=0] (paragraph 'a')) (listItem[number=1] (paragraph 'b') (orderedList "
         "(listItem[number=7] (paragraph 'in')) (listItem[number=8] (paragraph 'in2'))) (paragraph 'tail')) "
         "(listItem[number=2] (paragraph 'c')))"},
        {"999999999. a\n1. b", "(orderedList (listItem[number=999999999] (paragraph 'a')) (listItem[number=1000000000] "
                                "(paragraph 'b')))"},
        {"| *a* | `b` | c |\n|---|--:|:-:|\n| x |\n| 1 | 2 | 3 | 4 |",
         "(table (tableRow (tableHeadCell (emphasis 'a')) (tableHeadCell[textAlign=right] (inlineCode 'b')) "
         "(tableHeadCell[textAlign=center] 'c')) (tableRow (tableBodyCell 'x') (tableBodyCell[textAlign=right]) "
         "(tableBodyCell[textAlign=center])) (tableRow (tableBodyCell '1') (tableBodyCell[textAlign=right] '2') "
         "(tableBodyCell[textAlign=center] '3')))"},
        {"- [ ] open\n- [x] done\n- plain",
         "(bulletList (listItem[taskListItem=unchecked] (paragraph 'open')) (listItem[taskListItem=checked] "
         "(paragraph 'done')) (listItem (paragraph 'plain')))"},
        {"| a | b | c |\n|:--|---|:-:|\n| 1 | **2** | 3 |",
         "(table (tableRow (tableHeadCell[textAlign=left] 'a') (tableHeadCell 'b') (tableHeadCell[textAlign=center] 'c')) "
         "(tableRow (tableBodyCell[textAlign=left] '1') (tableBodyCell (strongEmphasis '2')) "
         "(tableBodyCell[textAlign=center] '3')))"},
        {"```py title=x\nprint(1)\n\n```\n\n    indented\n\n~~~\n~~~",
         "(fencedCodeBlock[language=py] 'print(1)\n') (indentedCodeBlock 'indented') (fencedCodeBlock '')"},
        {"<div>\nblock\n</div>\n\ntext <b>bold</b> `code` *em* ~~gone~~",
         "(htmlBlock '<div>\nblock\n</div>') (paragraph 'text ' '<b>' 'bold' '</b>' ' ' (inlineCode 'code') ' ' "
         "(emphasis 'em') ' ' (strikethrough 'gone'))"},
        {"a $x$ b$$y$$c", "(paragraph 'a ' (formula-inline 'x') ' b' (formula-block 'y') 'c')"},
        {"$5 and $6, $$x$ \\$y\\$", "(paragraph '$5 and $6, $$x$ $y$')"}, // no pair: the signs stay
        {"line one\nline two  \nthree", "(paragraph 'line one' '\n' 'line two' '\n' 'three')"},
        // No bare address becomes a link; an angle-bracket one does.
        {"see https://example.com and <https://x.y/z>",
         "(paragraph 'see https://example.com and ' (link[destination=https://x.y/z] 'https://x.y/z'))"},
        {"![alt **t**](<图/a b.png>) [l](</p q>)",
         "(paragraph (image[destination=图/a b.png] 'alt ' (strongEmphasis 't')) ' ' (link[destination=/p q] 'l'))"},
        {"***", "(thematicBreak)"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(mdTree(QString::fromUtf8(c.markdown)).toStdString(), std::string(c.tree));
    }
}

TEST(MarkdownElements, BlocksListsAndInlineTextOfTheEdgeCases) {
    // These elements come from the parse alone, so pictures are 0x0. An ordered item with a tick
    // box stays an ordered item: "1. [x]" gives "oli" without a checked state.
    struct Case {
        const char *markdown;
        QStringList summaries;
    } cases[] = {
        {"", {}},
        {"## Heading\n\nbody", {"text L2: Heading", "text: body"}},
        {"- one\n- two", {"text li: one", "text li: two"}},
        {"1. one\n2. two", {"text oli: one", "text oli: two"}},
        {"- [ ] open\n- [x] done", {"text check [ ]: open", "text check [x]: done"}},
        {"1. [x] numbered task", {"text oli: numbered task"}},
        {"- outer\n  - inner", {"text li: outer", "text >1 li: inner"}},
        {"```\nplain code\n```", {"code[] plain code"}},
        {"```rust\nfn main() {}\n```", {"code[rust] fn main() {}"}},
        {"a\n\n---\n\nb", {"text: a", "line", "text: b"}},
        {"Euler: $e^{i\\pi}+1=0$ and a$x$b", {"text: Euler: e^{i\\pi}+1=0 and axb"}},
        {"$$\\int_0^1 x$$", {"text: \\int_0^1 x"}},
        {"costs $5 and $6", {"text: costs $5 and $6"}},
        {"<img src=\"a.png\">", {"image 0x0"}},
        {"<img alt='x' src = 'b.png' >", {"image 0x0"}},
        {"<img alt=\"no source\">", {}},
        {"<img alt=\"a\">\nsrc=\"unterminated", {}},
        {"<img src=\"not a block>", {"text: <img src=\"not a block>"}},
        {"</img>", {}},
        {"<div>kept as text</div>", {"text: <div>kept as text</div>"}},
        {"Setext\n---", {"text L2: Setext"}},
        {"# Title\n> quote", {"text L1: Title", "quote: quote"}},
        // The level is the heading's only.
        {"> # Title\n> quote in the same node", {"quote L1: Title", "quote: quote in the same node"}},
        // Paragraphs inside a quote or an item stay apart; an item's further blocks are
        // one step deeper and no items.
        {"> one\n>\n> two\n\n- a\n\n  b", {"quote: one", "quote: two", "text li: a", "text >1: b"}},
        {"中文 😀 ![图](x.png) 尾", {"text: 中文 😀 ", "image 0x0", "text:  尾"}},
        {"    indented code", {"code[] indented code"}},
        {"<div>x</div>\n\nafter", {"text: <div>x</div>", "text: after"}},
        // Nesting: items by their depth, an item's further blocks one step below it.
        {"- a\n  - b\n    - c\n- d", {"text li: a", "text >1 li: b", "text >2 li: c", "text li: d"}},
        {"1. a\n\n   more\n2. b", {"text oli: a", "text >1: more", "text oli: b"}},
        {"1. a\n   ```sh\n   run\n   ```\n   | t |\n   |---|\n2. b",
         {"text oli: a", "code[sh] >1 run", "table {text: t}", "text oli: b"}},
        // An item whose first block is no paragraph is an empty item.
        {"- - a", {"text li: ", "text >1 li: a"}},
        {"-\n- b", {"text li: ", "text li: b"}},
        {"- ```\n  x\n  ```", {"text li: ", "code[] >1 x"}},
        {"- > q", {"text li: ", "quote >1: q"}},
        // Quotes: lists in them, quotes in quotes (one level), lazy lines.
        {"> - a\n>   - b", {"quote li: a", "quote >1 li: b"}},
        {"> > nested\nlazy", {"quote: nested\nlazy"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(mdSummaries(mdElements(QString::fromUtf8(c.markdown))), c.summaries);
    }
    // Sources as written.
    const ElementList images = mdElements(QStringLiteral("<img src='a b.png'>\n\n![t](<c d.png>)"));
    ASSERT_EQ(images.size(), 2u);
    // The quotes or angle brackets around a source are taken off, and the space in it stays a
    // space.
    EXPECT_EQ(static_cast<const ZovImageElement &>(*images[0]).file, QStringLiteral("a b.png"));
    EXPECT_EQ(static_cast<const ZovImageElement &>(*images[1]).file, QStringLiteral("c d.png"));
    // The id is that of a stored asset, and nothing has been stored here.
    EXPECT_TRUE(static_cast<const ZovImageElement &>(*images[1]).id.isEmpty());
}

TEST(MarkdownElements, EmphasisAndStrikeThroughMarkTheirRuns) {
    // Writes a run as its style letters, in the order b, i, s, then a colon and its text. An unset
    // style and one set to false read the same here.
    const auto runs = [](const ZovTextElement &paragraph) {
        QStringList out;
        for (const ZovTextElement &run : paragraph.children)
            out << (run.bold.value_or(false) ? QStringLiteral("b") : QString()) +
                       (run.italic.value_or(false) ? QStringLiteral("i") : QString()) +
                       (run.lineThrough.value_or(false) ? QStringLiteral("s") : QString()) + u':' +
                       run.text.value_or(QString());
        return out;
    };
    const ElementList elements =
        mdElements(QStringLiteral("*a* **b** ~~c~~ ***d*** _e `f`_\n\n| *x* | ~~y~~ |\n|---|---|"));
    ASSERT_EQ(elements.size(), 2u);
    // Nested styles add up: three stars give "bi". The code inside the emphasis is a run of its
    // own and keeps the italics, hence "i:e " and "i:f".
    EXPECT_EQ(runs(static_cast<const ZovTextElement &>(*elements[0])),
              QStringList({"i:a", ": ", "b:b", ": ", "s:c", ": ", "bi:d", ": ", "i:e ", "i:f"}));
    const auto &table = static_cast<const ZovTableElement &>(*elements[1]);
    // The divider line is no row, so a table with nothing below it has just its head.
    ASSERT_EQ(table.rows->size(), 1u);
    EXPECT_EQ(runs(static_cast<const ZovTextElement &>(*(*table.rows)[0][0])), QStringList({"i:x"}));
    EXPECT_EQ(runs(static_cast<const ZovTextElement &>(*(*table.rows)[0][1])), QStringList({"s:y"}));
}

TEST(MarkdownElements, APlainLineTakenWithoutAParseIsWhatTheParseGives) {
    // The lines before the inner comment have nothing in them that Markdown reads, so they may
    // skip the parser. The others must be recognised as needing it. A character wrongly taken as
    // harmless would show as a difference between the two results.
    const char *const lines[] = {
        "第12段，继续输出内容 ",
        "plain words, digits 42; a question? yes.",
        "trailing blanks   ",
        "emoji 😀 and ideographic space　",
        "quotes 'single' \"double\" a/b @name 50% time: 10.5",
        "x",
        // Lines the rules read: these go through the parse.
        "1. a list item",
        "2) another",
        " leading blank",
        "    indented",
        "**bold** and _em_",
        "a [link](http://x) here",
        "costs $5 and $6",
        "a\\b",
        "&amp; entity",
        "<b>html</b>",
        "# heading",
        "- item",
        "+ item",
        "> quote",
        "a | b",
        "~~gone~~",
        "two\nlines",
        "tab\there",
        "",
        "   ",
    };
    // Compares the elements as they are stored, so a difference in any field that is written out
    // counts, not just one in the text.
    auto json = [](const ElementList &elements) {
        std::string out;
        for (const auto &element : elements) {
            element->appendJson(out);
            out += '\n';
        }
        return out;
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        const QString text = QString::fromUtf8(line);
        for (const MarkdownImageSources sources : {MarkdownImageSources::webAndAssets, MarkdownImageSources::spaceAssetsOnly})
            EXPECT_EQ(json(markdownElements(text, sources)), json(getElements(parseMarkdownTree(text), sources)));
    }
    // A lone surrogate is not read as it is.
    const QString lone = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
    EXPECT_EQ(json(markdownElements(lone)), json(getElements(parseMarkdownTree(lone))));
}

TEST(MarkdownElements, PiecesOfALongTextGiveTheElementsOfTheWholeText) {
    // Cuts fall after blank lines: blocks that go on past one (code and HTML blocks, lists
    // numbered alike, reference definitions, which serve every block) are not cut apart.
    const char *texts[] = {
        "# Title\n\ntext **bold** *it* `code` [a](https://a.example) $x$\n\n***\n\n___\n\nend",
        "```\ncode\n\nfoo\n\nbar\n```\n\nafter\n\n~~~\na\n\nb\n~~~~\n\nc\n\n```\nnever closed\n\nd\n\ne\n",
        "<pre>\nx\n\nfoo\n\n</pre>\n\nz\n\n<!--\n\nfoo\n\n-->\n\nbar\n\n<div>\n\nfoo\n\n</div>\n\nz\n",
        "- a\n\n- b\n\nc\n\n1. x\n\n1. y\n\nq\n\n- ```\n  x\n\ny\n\n> q\n\n> r\n\ns\n",
        "para\n\n    code\n\nx\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\nnext\n",
        "x\r\n\r\ny\r\n\r\n```\r\n\r\nz\r\n\r\nw\r\rv\r\ru",
        "\xEF\xBB\xBF" "bom\n\n\xEF\xBB\xBF" "mid\n\nz\n",
        "a [x]\n\nb\n\n[x]: /u\n\nc\n",
        "a [x]\r\n\r\nb\r\n\r\n> - [x\r\n> y]: /u\r\n\r\nc\r\n",
        "- [ ] t\n\n- [x] u\n\nv [w]\n\n1. [w]:\n   /z\n\nq\n",
    };
    // Takes the list by value, so the collected elements can be moved in below.
    auto json = [](ElementList elements) { return elementsToJson(elements); };
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        const QString text = QString::fromUtf8(t);
        const std::string whole = json(markdownElements(text));
        // A size of 1 asks for a cut wherever one is allowed, 4096 is longer than any of the texts
        // and leaves them whole, and 7 and 40 lie between. The size must not show in the result.
        for (const qsizetype pieceBytes : {1, 7, 40, 4096}) {
            MarkdownPieces pieces(text, MarkdownImageSources::webAndAssets, pieceBytes);
            ElementList all;
            // The elements are moved out of each piece in order, so `all` is the document as a
            // caller would build it up piece by piece.
            while (!pieces.atEnd())
                for (auto &element : pieces.next())
                    all.push_back(std::move(element));
            EXPECT_EQ(json(std::move(all)), whole) << pieceBytes;
            // The position counts UTF-8 bytes, not QChars. At the end it equals the length of the
            // text, so nothing was left unread.
            EXPECT_EQ(pieces.position(), text.toUtf8().size());
        }
    }
}

TEST(MarkdownElements, RunsKeepTheirOwnStyleAndTheParagraphOnlyBlockFields) {
    // A paragraph that begins with bold or linked text is not bold or linked as a
    // whole: its later runs, which have no style of their own, stay plain.
    const ElementList elements = mdElements(QStringLiteral("**Bold** rest [site](https://a.example) tail\n\n- [x] **done** item"));
    ASSERT_EQ(elements.size(), 2u);
    const auto &paragraph = static_cast<const ZovTextElement &>(*elements[0]);
    // The paragraph's own text stays unset because its content is in the runs below it.
    EXPECT_EQ(paragraph.text, std::nullopt);
    EXPECT_EQ(paragraph.bold, std::nullopt);
    EXPECT_EQ(paragraph.url, std::nullopt);
    // "Bold", " rest ", "site" and " tail": a new run begins wherever the style or the link
    // changes.
    ASSERT_EQ(paragraph.children.size(), 4u);
    EXPECT_EQ(paragraph.children[0].bold, true);
    // Unset and not false: the run says nothing about bold, so it would take over a style set on
    // the paragraph. That is why the paragraph must not have one.
    EXPECT_EQ(paragraph.children[1].bold, std::nullopt);
    EXPECT_EQ(paragraph.children[2].url, QStringLiteral("https://a.example"));
    EXPECT_EQ(paragraph.children[3].url, std::nullopt);
    // The length covers the text of the four runs together, without the Markdown signs: 4 + 6 + 4
    // + 5 = 19.
    EXPECT_EQ(paragraph.length, QStringLiteral("Bold rest site tail").size());
    const auto &item = static_cast<const ZovTextElement &>(*elements[1]);
    EXPECT_EQ(item.itemType, QStringLiteral("check"));
    EXPECT_EQ(item.checked, true);
    EXPECT_EQ(item.bold, std::nullopt);
    ASSERT_EQ(item.children.size(), 2u);
    EXPECT_EQ(item.children[0].bold, true);
    EXPECT_EQ(item.children[1].bold, std::nullopt);
    // Through the stored JSON the second run stays unbolded.
    EXPECT_EQ(elementsToJson(elements).find("\"bold\":true,\"children\""), std::string::npos);
}

TEST(MarkdownElements, TablesTakeAlignmentsFromHeadCellsAndOneElementPerCell) {
    const ElementList elements = mdElements(QStringLiteral(
        "| a | b | c |\n|:-:|---|--:|\n| **bold** plain | ![p](x.png) | [l](u) |\n| x |\n"));
    ASSERT_EQ(elements.size(), 1u);
    const auto &table = static_cast<const ZovTableElement &>(*elements[0]);
    ASSERT_TRUE(table.alignments);
    // Keyed by column number. The middle column names no alignment and has no entry, so three
    // columns give two entries.
    EXPECT_EQ(table.alignments->size(), 2u);
    EXPECT_EQ(table.alignments->value(0), QStringLiteral("center"));
    EXPECT_FALSE(table.alignments->contains(1));
    EXPECT_EQ(table.alignments->value(2), QStringLiteral("right"));
    // The head counts as a row, so there are three. The last one was written with a single cell
    // and is filled up with two empty text cells.
    ASSERT_EQ(table.rows->size(), 3u);
    EXPECT_EQ(mdSummary(table), QStringLiteral("table {text: a | text: b | text: c / text: bold plain | image 0x0 | "
                                               "text: l / text: x | text:  | text: }"));
    const auto &cell = static_cast<const ZovTextElement &>(*(*table.rows)[1][0]);
    EXPECT_EQ(cell.bold, std::nullopt);
    ASSERT_EQ(cell.children.size(), 2u);
    EXPECT_EQ(cell.children[0].bold, true);
    EXPECT_EQ(cell.children[1].bold, std::nullopt);
    const auto &image = static_cast<const ZovImageElement &>(*(*table.rows)[1][1]);
    EXPECT_EQ(image.file, QStringLiteral("x.png"));
    // The size stays 0 until the picture is stored; the parse does not open the file.
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(static_cast<const ZovTextElement &>(*(*table.rows)[1][2]).children.at(0).url, QStringLiteral("u"));

    // Cells before any row are dropped; a cell without content is an empty text cell.
    MarkdownTree tree;
    // Built by hand, because the parser does not put cells outside a row. addElement takes the
    // parent's number and returns the new node's; 0 is the root.
    const int t = tree.addElement(0, QStringLiteral("table"));
    tree.addText(tree.addElement(t, QStringLiteral("tableHeadCell"), {{QStringLiteral("textAlign"), QStringLiteral("left")}}),
                 QStringLiteral("orphan"));
    const int row = tree.addElement(t, QStringLiteral("tableRow"));
    tree.addElement(row, QStringLiteral("tableBodyCell"));
    // Begins with a rule and has text after it. What comes first decides, so "after rule" must not
    // appear in the cell.
    const int divided = tree.addElement(row, QStringLiteral("tableBodyCell"));
    tree.addElement(divided, QStringLiteral("thematicBreak"));
    tree.addText(divided, QStringLiteral("after rule"));
    TableVisitor visitor;
    // The visitor collects the table while the tree is walked; the result is in `visitor.table`
    // once the walk has returned.
    walkMarkdown(tree.node(t), visitor);
    ASSERT_EQ(visitor.table.rows->size(), 1u);
    // A cell whose first content is no text or picture is an empty text cell.
    EXPECT_EQ(mdSummary(visitor.table), QStringLiteral("table {text:  | text: }"));
    EXPECT_EQ(visitor.table.alignments->value(0), QStringLiteral("left")); // the head cell still counts its column
}

TEST(MarkdownElements, DeepNestingParsesOnASmallStack) {
    QString quotes;
    // At 20000 levels even 16 bytes of stack for each would be 320000 bytes, more than the 262144
    // the thread below has. A parse or a visit that calls itself once per level could not get
    // through.
    for (int i = 0; i < 20000; ++i)
        quotes += QStringLiteral("> ");
    quotes += QStringLiteral("deep **text**");
    QString emphasis;
    // None of these stars is ever closed, so the parser has to keep a great many possible openings
    // and in the end leave them as text.
    for (int i = 0; i < 20000; ++i)
        emphasis += QStringLiteral("*a **b ");
    QStringList results;
    // A thread of its own, because its stack can be made small without touching that of the test.
    // `results` is written there and is read here once the thread has finished.
    QThread *thread = QThread::create([&] {
        for (const QString &text : {quotes, emphasis})
            results << mdSummaries(mdElements(text)).join(u'|').left(40);
    });
    // Has an effect only when set before the thread starts.
    thread->setStackSize(256 * 1024);
    thread->start();
    // Up to five minutes, so a slow machine does not fail; a parse whose time grows too fast with
    // the depth would.
    ASSERT_TRUE(thread->wait(300000));
    delete thread;
    ASSERT_EQ(results.size(), 2);
    // Quotes inside quotes become one level, so the 20000 marks give a single quote element.
    EXPECT_EQ(results[0], QStringLiteral("quote: deep text"));
    EXPECT_TRUE(results[1].startsWith(QStringLiteral("text: *a **b *a **b"))) << results[1].toStdString();
}

TEST(MarkdownImport, AbsolutePathRule) {
    struct Case {
        // Absolute are a leading slash and a single ASCII letter with a colon, even with nothing
        // after it, as in "c:". A digit, two letters or an accented letter before the colon do not
        // count. The rule looks at the text alone and gives the same answer on each platform.
        const char *path;
        bool absolute;
    } cases[] = {{"/a/b.png", true}, {"C:\\x.png", true}, {"c:", true},  {"z:/p", true}, {"1:/x", false},
                 {"a", false},       {"", false},         {"ab:", false}, {"./a", false}, {"é:x", false}};
    for (const Case &c : cases)
        EXPECT_EQ(isAbsolutePath(QString::fromUtf8(c.path)), c.absolute) << c.path;
}

TEST_F(MarkdownImportTest, EmptyTextGivesNoElements) {
    EXPECT_TRUE(import(QString()).empty());
    // The manager is not asked about any asset when there is no text.
    EXPECT_TRUE(manager.infoRequests.isEmpty());
}

TEST_F(MarkdownImportTest, AnInlineWebPictureSplitsItsParagraphAndBecomesAnAsset) {
    const QString url = serve(QStringLiteral("pics/cat.png"), pictureBytes("PNG", QSize(8, 6)));
    // Has to exist before the import, since it can catch only what is logged during its life.
    test::LogCapture log;
    const ElementList elements = import(QStringLiteral("before ![cat *alt*](%1) after").arg(url));
    // One paragraph becomes three elements, as a picture is a block of its own. The blanks beside
    // the picture stay with the texts, and 8x6 is read from the fetched file.
    EXPECT_EQ(mdSummaries(elements), (QStringList{"text: before ", "image 8x6", "text:  after"}));
    const auto &image = static_cast<const ZovImageElement &>(*elements.at(1));
    EXPECT_TRUE(FileUtils::isUuidText(image.id));
    // The file is named after its new id and lies in a folder of that name; nothing of "cat.png"
    // is left but the ending.
    EXPECT_EQ(image.file, assets() + u'/' + image.id + u'/' + image.id + QStringLiteral(".png"));
    EXPECT_TRUE(QFileInfo(image.file).isFile());
    ASSERT_EQ(manager.uploads.size(), 1);
    // The upload is announced with the same id and path as the element has, so the two refer to
    // one stored file.
    EXPECT_EQ(manager.uploads.first(), std::make_pair(image.id, image.file));
    EXPECT_TRUE(log.contains(QStringLiteral("[Markdown] 检测到网络图片: ") + url));
    EXPECT_TRUE(log.contains(QStringLiteral("[Markdown] 图片处理成功:  -> ID: ") + image.id + QStringLiteral(", 尺寸: 8x6")));
}

TEST_F(MarkdownImportTest, PicturesThatCannotBeStoredLeaveTheirAltTextOrAddressAndSoDoTheirTableCells) {
    const QString good = serve(QStringLiteral("good.jpg"), pictureBytes("JPG", QSize(5, 5)));
    // Served as image/png with bytes that are no picture: what the file holds decides, not the
    // type the server gives.
    const QString text = serve(QStringLiteral("text.png"), "not a picture", "image/png");
    // No route is set for this one, so the server has nothing to give.
    const QString missing = server.baseUrl() + QStringLiteral("missing.png");
    test::LogCapture log;
    const ElementList elements = import(QStringLiteral("![a](%1)\n\n![b](%2)\n\n<img src=\"%3\">\n\n"
                                                       "| x | y | z |\n|---|---|---|\n| ![](%2) | ![](%1) | t |\n")
                                            .arg(good, missing, text));
    // The picture with an alt text leaves that, and the two without one leave their address. In
    // the table a failed picture becomes a text cell, so the columns stay where they were.
    ASSERT_EQ(mdSummaries(elements), (QStringList{"image 5x5", "text: b", "text: " + text,
                                                  "table {text: x | text: y | text: z / text: " + missing +
                                                      " | image 5x5 | text: t}"}));
    // Each stands for its picture as a link to it.
    EXPECT_EQ(static_cast<const ZovTextElement &>(*elements.at(1)).children.at(0).url, std::optional(missing));
    EXPECT_EQ(static_cast<const ZovTextElement &>(*elements.at(2)).children.at(0).url, std::optional(text));
    EXPECT_TRUE(log.contains(QStringLiteral("[Markdown] 图片处理失败，已跳过: ") + missing));
    EXPECT_TRUE(log.contains(QStringLiteral("[Markdown] 图片处理失败，已跳过: ") + text));
    // The good picture is used twice and stored twice, once for each place; the failed ones add
    // nothing.
    EXPECT_EQ(manager.uploads.size(), 2);
}

TEST_F(MarkdownImportTest, AChosenFileReadsPicturesBesideItAndAbsolutePaths) {
    // Letters outside ASCII and a blank in the path, both of which have to survive the way from
    // the Markdown to the file system.
    const QString folder = dir.path() + QStringLiteral("/笔记 folder");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/pics")));
    ASSERT_TRUE(writeFileBytes(folder + QStringLiteral("/pics/图 1.png"), pictureBytes("PNG", QSize(4, 3))));
    const QString absolute = dir.path() + QStringLiteral("/elsewhere.gif");
    ASSERT_TRUE(writeFileBytes(absolute, gifBytes()));
    // A picture by its name only. It is found and read, and then refused for its content.
    ASSERT_TRUE(writeFileBytes(folder + QStringLiteral("/notes.png"), "not a picture"));
    test::LogCapture log;
    const ElementList elements =
        import(QStringLiteral("![](<pics/图 1.png>)\n\n![](%1)\n\n![](missing.png)\n\n![](notes.png)").arg(absolute), folder,
               MarkdownImageSources::userFile);
    // The missing file and the one that is no picture leave their names.
    EXPECT_EQ(mdSummaries(elements), (QStringList{"image 4x3", "image 1x1", "text: missing.png", "text: notes.png"}));
    EXPECT_TRUE(log.contains(QStringLiteral("[Markdown] 检测到相对路径图片: pics/图 1.png，完整路径: ") + folder +
                             QStringLiteral("/pics/图 1.png")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Markdown] 检测到本地绝对路径图片: ") + absolute));
    for (const auto &element : elements) {
        if (element->kind() != ElementKind::image)
            continue;
        const auto &image = static_cast<const ZovImageElement &>(*element);
        // The elements point to the copies in the space, so the note does not depend on the user's
        // own files being kept.
        EXPECT_TRUE(image.file.startsWith(assets() + u'/' + image.id + u'/')) << image.file.toStdString();
    }
    EXPECT_EQ(manager.uploads.size(), 2); // the text file named .png is no picture

    // Without a base path a relative source is looked up in the working directory.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    const ElementList relative =
        import(QStringLiteral("![](pics/%E5%9B%BE.png)\n\n![](<pics/图 1.png>)"), QString(), MarkdownImageSources::userFile);
    QDir::setCurrent(previous);
    // The address that cannot be found is left as it was written, with its percent signs.
    EXPECT_EQ(mdSummaries(relative), (QStringList{"text: pics/%E5%9B%BE.png", "image 4x3"}));
}

TEST_F(MarkdownImportTest, OtherTextsNameNoLocalFilesButMayUseTheSpacesAssets) {
    // Text from models, chats and the clipboard: a local picture, even one that
    // exists, is not copied into the space; the space's own assets are used as they are.
    const QString secret = dir.path() + QStringLiteral("/private.png");
    ASSERT_TRUE(writeFileBytes(secret, pictureBytes("PNG")));
    const QString uuid = QStringLiteral("6f1c0a52-3b2d-11ef-9a4c-0242ac120002");
    const QString known = addKnownAsset(uuid, QSize(11, 7));
    ASSERT_FALSE(known.isEmpty());
    // Has the form of an asset's id, but no such asset exists, so the manager is asked and finds
    // nothing.
    const QString unknown = QStringLiteral("7f1c0a52-3b2d-11ef-9a4c-0242ac120002");
    test::LogCapture log;
    // Three ways to name an asset are accepted: "assets/" with the id, the id alone, and a path
    // that ends in assets/<id>/<id>.png. Another file below the asset's folder, as in the last
    // line, is not.
    const ElementList elements = import(QStringLiteral("![](%1)\n\n![](file://%1)\n\n![](../private.png)\n\n"
                                                       "![](assets/%2)\n\n![](%2)\n\n![](/x/assets/%2/%2.png)\n\n"
                                                       "![](assets/%3)\n\n![](assets/%2/a/b.png)")
                                            .arg(secret, uuid, unknown),
                                        dir.path());
    // The pictures not taken in leave their address as text (no link: none is a web address).
    ASSERT_EQ(mdSummaries(elements),
              (QStringList{"text: " + secret, "text: file://" + secret, "text: ../private.png", "image 11x7", "image 11x7",
                           "image 11x7", "text: assets/" + unknown, "text: assets/" + uuid + "/a/b.png"}));
    for (const auto &element : elements) {
        if (element->kind() != ElementKind::image) {
            // The address is there to read but cannot be clicked: just a text without a link may
            // stand for a local path here.
            EXPECT_EQ(static_cast<const ZovTextElement &>(*element).children.at(0).url, std::nullopt);
            continue;
        }
        const auto &image = static_cast<const ZovImageElement &>(*element);
        EXPECT_EQ(image.id, uuid);
        EXPECT_EQ(image.file, known);
    }
    // A known asset is used where it is, so nothing is copied and nothing new is announced.
    EXPECT_TRUE(manager.uploads.isEmpty());
    // One question for each address that names an asset: three for the known id and one for the
    // unknown. The local paths and the odd path below the asset's folder are turned down without
    // asking.
    EXPECT_EQ(manager.infoRequests, (QStringList{uuid, uuid, uuid, unknown}));
    EXPECT_TRUE(log.contains(QStringLiteral("[Markdown] 未导入本地文件的图片，已跳过: ") + secret));
    // The folder still holds the one asset that was put there by hand, so no copy was started
    // either.
    EXPECT_EQ(QDir(assets()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{uuid});
}

TEST_F(MarkdownImportTest, AStalledServerFailsOnlyItsOwnPicture) {
    server.route("GET", QStringLiteral("stalls.png"), [](const test::FakeRequest &) { return test::FakeReply::stalled(); });
    const QString good = serve(QStringLiteral("fine.png"), pictureBytes("PNG", QSize(3, 3)));
    // Short, so that the stalled fetch is given up soon instead of holding up the test for the
    // usual time.
    manager.setStallTimeoutMs(300);
    test::LogCapture log;
    const QString stalls = server.baseUrl() + QStringLiteral("stalls.png");
    const ElementList elements = import(QStringLiteral("a ![](%1) b ![](%2) c").arg(stalls, good));
    // The failed picture does not split the paragraph: its address joins the text around it, "a "
    // before and " b " after. The good one still stands between two texts.
    EXPECT_EQ(mdSummaries(elements), (QStringList{"text: a " + stalls + " b ", "image 3x3", "text:  c"}));
    EXPECT_TRUE(log.contains(QStringLiteral("[Markdown] 处理图片时发生异常: fetch stalled")));
    // Asked for once: a stalled picture is not tried again.
    EXPECT_EQ(server.stalledCount(), 1);
}

TEST_F(MarkdownImportTest, ShownTextFetchesAndStoresNothingAndForeignPicturesBecomeLinks) {
    // A chat reply is converted as it streams: an address could carry text out in its
    // query and a local path would read the user's files. Only the space's own assets show.
    int fetched = 0;
    // Counts the requests. The route would serve a proper picture, so the count stays 0 only if
    // nobody asks, not because the fetch fails.
    server.route("GET", QStringLiteral("leak.png"), [&fetched](const test::FakeRequest &) {
        ++fetched;
        return test::FakeReply::raw(pictureBytes("PNG"), 200, "image/png");
    });
    // The query stands for text that would leave with the request itself, whatever the server
    // answers.
    const QString leak = server.baseUrl() + QStringLiteral("leak.png?q=%E5%AF%86%E7%A0%81");
    const QString secret = dir.path() + QStringLiteral("/private.png");
    ASSERT_TRUE(writeFileBytes(secret, pictureBytes("PNG")));
    const QString uuid = QStringLiteral("6f1c0a52-3b2d-11ef-9a4c-0242ac120002");
    const QString known = addKnownAsset(uuid, QSize(11, 7));
    ASSERT_FALSE(known.isEmpty());

    // The values go in with a single arg() call, which fills the marks in one pass, so the percent
    // signs inside the address are left alone.
    const ElementList elements = import(QStringLiteral("看图 ![密码图](%1) 完\n\n![](%2)\n\n![](assets/%3)\n\n"
                                                       "<img src=\"%1\">\n\n| a |\n|---|\n| ![](%1) |\n")
                                            .arg(leak, secret, uuid),
                                        dir.path(), MarkdownImageSources::spaceAssetsOnly);
    ASSERT_EQ(mdSummaries(elements), (QStringList{"text: 看图 密码图 完", "text: " + secret, "image 11x7", "text: " + leak,
                                                  "table {text: a / text: " + leak + "}"}));
    // The alt text (or the address) is a link to the address.
    const auto &first = static_cast<const ZovTextElement &>(*elements.at(0));
    // The text before, the alt text and the text after: the paragraph stays whole and the middle
    // run has the link.
    ASSERT_EQ(first.children.size(), 3u);
    EXPECT_EQ(first.children.at(1).url, std::optional(leak));
    // In this mode a local path gets a link as well, unlike in an import with web pictures and
    // assets, where it stays plain text.
    EXPECT_EQ(static_cast<const ZovTextElement &>(*elements.at(1)).children.at(0).url, std::optional(secret));
    EXPECT_EQ(fetched, 0);
    EXPECT_TRUE(manager.uploads.isEmpty());
    // The space's own asset is the one address looked up; the others are turned into links without
    // any question.
    EXPECT_EQ(manager.infoRequests, QStringList{uuid});
    EXPECT_EQ(QDir(assets()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{uuid});
}

// What stands for a picture out of reach, by where the picture stood. "%1" is the address of
// a server that is down (nothing listens on its port), "%2" one that answers and then stalls.
TEST_F(MarkdownImportTest, APictureOutOfReachLeavesItsAltTextAsALinkWhereItStood) {
    QTcpServer closed;
    // Port 0 lets the system choose a free one. The number is read while the server still listens,
    // because a closed one no longer reports it.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString down = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close(); // refused from now on, as when offline
    server.route("GET", QStringLiteral("slow.svg"), [](const test::FakeRequest &) { return test::FakeReply::stalled(); });
    // Shares its server with the good picture below, so a stall must not keep the others on the
    // same host from being fetched.
    const QString stalls = server.baseUrl() + QStringLiteral("slow.svg");
    const QString good = serve(QStringLiteral("fine.png"), pictureBytes("PNG", QSize(3, 3)));
    manager.setStallTimeoutMs(300);

    // One run of a paragraph, with its text and the address it links to, if it has one.
    struct Run {
        QString text;
        std::optional<QString> url;
    };
    struct Case {
        const char *markdown;
        QStringList summaries;
        // Left empty where the summaries say enough. The first row shows why runs are compared at
        // all: "Build Status" must link to the badge's page, as written, and not to the picture's
        // address.
        QList<Run> runs; // of the first element
    } cases[] = {
        // A badge: its link keeps the alt text, and the paragraph goes on.
        {"[![Build Status](%1b.svg)](https://ci.example/x) text after",
         {"text: Build Status text after"},
         {{"Build Status", "https://ci.example/x"}, {" text after", {}}}},
        // Without a link around it, a link to the picture.
        {"before ![a cat](%1cat.png) after",
         {"text: before a cat after"},
         {{"before ", {}}, {"a cat", down + "cat.png"}, {" after", {}}}},
        // No alt text: the address.
        {"![](%1logo.png)", {"text: " + down + "logo.png"}, {{down + "logo.png", down + "logo.png"}}},
        // A row of badges and two pictures in a row stay one paragraph.
        {"[![ci](%1a.svg)](https://a.example) [![docs](%2)](https://b.example)",
         {"text: ci docs"},
         {{"ci", "https://a.example"}, {" ", {}}, {"docs", "https://b.example"}}},
        {"x ![a](%1a.png)![b](%1b.png) y", {"text: x ab y"}, {}},
        // One that is stored stays a picture between the parts around it.
        {"x ![a](%1a.png) ![ok](%3) y", {"text: x a ", "image 3x3", "text:  y"}, {}},
        // Emphasis around it stays on it.
        {"**![bold](%1b.png)**", {"text: bold"}, {}},
        // An item, a quote, a heading and a table cell keep what they are.
        {"- ![icon](%1i.png) Feature\n- next", {"text li: icon Feature", "text li: next"}, {}},
        {"> ![quoted](%1q.png)", {"quote: quoted"}, {}},
        {"# Title ![v](%1v.svg)", {"text L1: Title v"}, {}},
        {"| a |\n|---|\n| ![cell](%1c.png) |", {"table {text: a / text: cell}"}, {}},
        {"<img src=\"%1h.png\">", {"text: " + down + "h.png"}, {}},
    };
    for (const Case &c : cases) {
        QString markdown = QString::fromUtf8(c.markdown);
        // Replaced by hand because most rows use just some of the marks, and arg() warns about a
        // mark that is not there.
        markdown.replace(QStringLiteral("%1"), down).replace(QStringLiteral("%2"), stalls).replace(QStringLiteral("%3"), good);
        const ElementList elements = import(markdown);
        EXPECT_EQ(mdSummaries(elements), c.summaries) << c.markdown;
        // Nothing more to compare for a row that has failed already, has no runs listed or begins
        // with something other than text; the cast below needs a text element.
        if (mdSummaries(elements) != c.summaries || c.runs.isEmpty() || elements.empty() || elements.front()->kind() != ElementKind::text)
            continue;
        const auto &paragraph = static_cast<const ZovTextElement &>(*elements.front());
        // The count is asserted first, since the loop reads the paragraph's runs by the indexes of
        // the expected ones.
        ASSERT_EQ(paragraph.children.size(), std::size_t(c.runs.size())) << c.markdown;
        for (qsizetype i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(paragraph.children.at(std::size_t(i)).text, std::optional(c.runs.at(i).text)) << c.markdown;
            EXPECT_EQ(paragraph.children.at(std::size_t(i)).url, c.runs.at(i).url) << c.markdown;
        }
    }
    // Makes sure that the stalling address was really requested, so its row did not pass for
    // another reason. How often is left open.
    EXPECT_GE(server.stalledCount(), 1);
}

TEST_F(MarkdownImportTest, AMissingLocalPictureLeavesItsAltText) {
    const ElementList elements = import(QStringLiteral("See ![the diagram](pics/none.png).\n\n![](gone.png)"), dir.path(),
                                        MarkdownImageSources::userFile);
    // The alt text takes the picture's place inside the sentence, so the full stop still follows
    // it. Without one the path as written remains.
    ASSERT_EQ(mdSummaries(elements), (QStringList{"text: See the diagram.", "text: gone.png"}));
    // A local path is no link.
    EXPECT_EQ(static_cast<const ZovTextElement &>(*elements.at(0)).children.at(1).url, std::nullopt);
}

namespace {

// Words (letters and digits) of a text, with their counts.
std::map<QString, int> mdWords(const QString &text) {
    // Runs of letters and digits of any script. Punctuation, layout and, through toLower, capitals
    // are left out, as they may differ between the two readings.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    std::map<QString, int> words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        ++words[it.next().captured(0).toLower()];
    return words;
}

// The text the elements hold: paragraphs, table cells and code.
QString mdElementText(const ElementList &elements) {
    QStringList out;
    for (const auto &element : elements) {
        // Tables and code keep their content in other places than a paragraph does, so they are
        // read cell by cell and from the code field.
        if (element->kind() == ElementKind::table) {
            const auto &table = static_cast<const ZovTableElement &>(*element);
            for (const TableRow &row : *table.rows)
                for (const auto &cell : row)
                    out << cell->getText();
        } else if (element->kind() == ElementKind::code) {
            out << static_cast<const ZovCodeElement &>(*element).code;
        } else {
            out << element->getText();
        }
    }
    // Joined by line breaks, so the last word of one element and the first of the next are not
    // read as one.
    return out.join(u'\n');
}

// The share of the words cmark-gfm reads in the text (pictures as their alt text) that the
// imported elements hold.
double mdWordRecall(const QString &markdown, const ElementList &elements) {
    // The yardstick is the plain text another Markdown reader makes of the same source, so the
    // import is not measured against itself.
    const std::map<QString, int> expected = mdWords(test::cmarkGfm(markdown, QStringLiteral("plaintext")));
    const std::map<QString, int> got = mdWords(mdElementText(elements));
    int total = 0;
    int found = 0;
    for (const auto &[w, n] : expected) {
        total += n;
        const auto it = got.find(w);
        // Counts matter: a word expected three times and held twice adds 3 to the total and 2 to
        // the found ones. Words the import has in addition, such as addresses, do not lower the
        // result.
        found += std::min(n, it == got.end() ? 0 : it->second);
    }
    // A text without words has lost none, and the division by zero is avoided.
    return total == 0 ? 1.0 : double(found) / total;
}

} // namespace

// A README whose pictures are all out of reach keeps every word a Markdown tool shows of
// it, offline (nothing listens) and with a picture server that answers and then stalls.
TEST_F(MarkdownImportTest, AReadmeWithPicturesOutOfReachKeepsItsWords) {
    // Without the tool there is nothing to compare with, so the test is skipped and does not count
    // as failed.
    if (test::cmarkGfmExecutable().isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";
    QFile file(QStringLiteral(ZORV_TEST_DATA_DIR "/markdown/readme_with_remote_pictures.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(file.readAll());
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Closed again below, so the connections are refused at once, while the other address answers
    // and then sends nothing more.
    const QString down = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    server.route("GET", QStringLiteral("stall"), [](const test::FakeRequest &) { return test::FakeReply::stalled(); });
    // Each picture with the stalling address may take this long, and a README has several, so the
    // limit is lower than in the other tests.
    manager.setStallTimeoutMs(200);
    // The second address ends in a query, so whatever the README writes after the mark becomes
    // part of that query and the single route answers for all its pictures.
    for (const QString &base : {down, server.baseUrl() + QStringLiteral("stall?p=")}) {
        // A fresh copy each time, because the marks are gone once an address has been put in.
        QString markdown = readme;
        markdown.replace(QStringLiteral("PICTURES"), base);
        const ElementList elements = import(markdown, dir.path(), MarkdownImageSources::userFile);
        // Exactly 1: a single lost word fails. Both sides read the text with the address already
        // in it, and the summaries are printed to show where a word went missing.
        EXPECT_DOUBLE_EQ(mdWordRecall(markdown, elements), 1.0) << base.toStdString() << "\n"
                                                                 << mdSummaries(elements).join(u'\n').toStdString();
    }
}
