// The HTML reader on HTML that other programs write: cmark-gfm's output for a GFM
// corpus, and a page as a browser saves it.
#include "zorv_richtext/codec/html_codec.h"

#include "zorv_richtext/block_node.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

// EXPECT rather than ASSERT, because ASSERT leaves through a plain return and cannot be used in a
// function with a result. A file that fails to open is therefore reported and the test goes on
// with an empty string. ZORV_TEST_DATA_DIR has to be a string literal, as it is joined to the path
// at compile time.
QString fixture(const char *name) {
    QFile file(QStringLiteral(ZORV_TEST_DATA_DIR "/codec/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// Puts each run in its own brackets, so the expectations also fix where the reader splits text,
// not just the joined text. Marks follow in braces in a set order: b, i, s, colour, link. A bold
// run x reads [x{b}].
QString describeRuns(const InlineList &content) {
    QString out;
    for (const InlinePtr &node : content) {
        if (const InlineEmbed *embed = node->asEmbed()) {
            // A missing assetId leaves nothing after the colon.
            out += QStringLiteral("[") + embed->embedType() + u':' +
                   QString::fromStdString(embed->data().value("assetId", std::string())) + u']';
            // The code below reads the node as a text run, so embeds must not reach it.
            continue;
        }
        const TextAttributes &a = node->attributes();
        QString marks;
        // Unset and false print alike, so the expectations cannot tell them apart.
        if (a.bold.value_or(false))
            marks += u'b';
        if (a.italic.value_or(false))
            marks += u'i';
        if (a.lineThrough.value_or(false))
            marks += u's';
        // The cast keeps the low 32 bits, printed as eight hex digits with leading zeros, so alpha
        // shows too: opaque C0392B appears as #ffc0392b.
        if (a.color)
            marks += QStringLiteral("#%1").arg(quint32(*a.color), 8, 16, QLatin1Char('0'));
        if (a.url)
            marks += QStringLiteral("->") + *a.url;
        out += u'[' + node->asTextRun()->text() + (marks.isEmpty() ? QString() : u'{' + marks + u'}') + u']';
    }
    return out;
}

// One line per block (and per table row): id, type, the attributes that matter, content.
QStringList describeDocument(const RichTextDocument &document) {
    QStringList lines;
    document.forEachBlock([&](int, const BlockPtr &block) {
        // The order of the parts appended from here on is the format in which both tests write
        // their expected lines, so a change here means changing those lists.
        QString line = block->id() + u' ' + name(block->type());
        const BlockAttributes &a = block->attributes();
        if (a.level)
            line += QStringLiteral(" level%1").arg(*a.level);
        if (a.listType)
            line += u' ' + *a.listType;
        // Three states: unset prints nothing, which keeps a plain list item distinct from an
        // unchecked task.
        if (a.checked)
            line += *a.checked ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
        if (a.quoted.value_or(false))
            line += QStringLiteral(" quoted");
        if (a.alignment)
            line += QStringLiteral(" align=") + *a.alignment;
        // A failed blockCast is null and falls through to the next type. Blocks that match none of
        // them, such as dividers, keep only id, type and attributes.
        if (auto text = blockCast<TextBlockNode>(block)) {
            line += QStringLiteral(": ") + describeRuns(text->content());
        } else if (auto code = blockCast<CodeBlockNode>(block)) {
            line += QStringLiteral("(%1): ").arg(code->language) + code->code;
        } else if (auto image = blockCast<ImageBlockNode>(block)) {
            // An unset display size prints as 0, so show=0x0 in an expectation means that the
            // reader found no size.
            line += QStringLiteral(": %1 alt=%2 caption=%3 show=%4x%5")
                        .arg(image->assetId, image->altText, image->caption)
                        .arg(image->showWidth.value_or(0))
                        .arg(image->showHeight.value_or(0));
        }
        // Added before the table branch so that a table's own line stands above its rows.
        lines << line;
        if (auto table = blockCast<TableBlockNode>(block)) {
            for (const TableRow &row : table->table().rows) {
                QStringList cells;
                for (const TableCellPtr &cell : row) {
                    // A tilde marks a grid slot hidden by a neighbour's span. In the saved page,
                    // Morning (2x1) covers two rows, so the row below it starts with ~.
                    QString c = cell->covered() ? QStringLiteral("~") : cell->plainText();
                    if (cell->isHeader())
                        c += QStringLiteral(" (h)");
                    // Rows come first, then columns: 1x2 is one row high and two columns wide.
                    if (cell->rowSpan() > 1 || cell->columnSpan() > 1)
                        c += QStringLiteral(" (%1x%2)").arg(cell->rowSpan()).arg(cell->columnSpan());
                    if (cell->alignment())
                        c += QStringLiteral(" (") + *cell->alignment() + u')';
                    cells << c;
                }
                lines << QStringLiteral("  | ") + cells.join(QStringLiteral(" | "));
            }
        }
    });
    return lines;
}

void expectLines(const QStringList &actual, const std::vector<const char *> &expectedUtf8) {
    QStringList expected;
    for (const char *line : expectedUtf8)
        expected << QString::fromUtf8(line);
    // Not fatal, so a wrong count still leads on to the comparison that shows which lines differ.
    EXPECT_EQ(actual.size(), expected.size());
    // Runs to the end of the longer list; value(i) gives an empty string past the end, so a
    // missing or extra line is compared with an empty one. An extra block shifts the lines after
    // it, so the first index reported is the one to start from.
    for (qsizetype i = 0; i < qMax(actual.size(), expected.size()); ++i)
        EXPECT_EQ(actual.value(i).toStdString(), expected.value(i).toStdString()) << "line " << i;
}

} // namespace

TEST(HtmlReaderForeign, CmarkGfmOutput) {
    const QString cmark = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
    // A missing tool skips the test, since its absence says nothing about the reader.
    if (cmark.isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";
    QProcess process;
    // The expectations depend on these extensions: without them the table, the struck-out text,
    // the bare links and the task items would not reach the reader as such.
    process.start(cmark, {QStringLiteral("-e"), QStringLiteral("table"), QStringLiteral("-e"),
                          QStringLiteral("strikethrough"), QStringLiteral("-e"), QStringLiteral("autolink"),
                          QStringLiteral("-e"), QStringLiteral("tasklist")});
    ASSERT_TRUE(process.waitForStarted());
    process.write(fixture("gfm_corpus.md").toUtf8());
    // The program reads standard input to its end. Without this call it would wait for more, and
    // the ten-second limit below would run out.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(10000));
    // Fatal like the checks above, because output from a failed run would only produce a long list
    // of misleading differences.
    ASSERT_EQ(process.exitCode(), 0);
    const QString html = QString::fromUtf8(process.readAllStandardOutput());

    // The number in an id counts blocks, not table rows, and the suffix depends on the kind. The
    // nested list is flattened: the outer item keeps the line breaks around it as two runs, [plain
    // item\n][\n], and the nested item follows as its own block. An image inside a paragraph stays
    // there as an embed.
    expectLines(describeDocument(*HtmlCodec::decode(html)),
                {
                    "html-0-h heading level1: [Release notes]",
                    "html-1-p paragraph: [Some ][emphasis{i}][, ][strong{b}][, ][gone{s}][ and code with a ]"
                    "[link{->https://example.org/a_(b)}][.\nA second line with an autolink ]"
                    "[www.example.com{->http://www.example.com}][ and ][https://x.org{->https://x.org}][.]",
                    "html-2-p paragraph quoted: [Quoted ][text{i}][\nover two lines]",
                    "html-3-task listItem task unchecked: [ open task]",
                    "html-4-task listItem task checked: [ done task]",
                    "html-5-li listItem: [plain item\n][\n]",
                    "html-6-oli listItem ordered: [nested ordered]",
                    "html-7-oli listItem ordered: [first]",
                    "html-8-oli listItem ordered: [second]",
                    "html-9-code code(js): const a = \"<b>\";\n",
                    "html-10-table table",
                    "  | Name (h) (left) | Amount (h) (right)",
                    "  | tea (left) | 1.50 (right)",
                    "  | cake (left) | 3 (right)",
                    "html-11-hr divider",
                    "html-12-p paragraph: [image:https://example.org/logo.png]",
                });
}

TEST(HtmlReaderForeign, SavedWebPage) {
    const QStringList lines = describeDocument(*HtmlCodec::decode(fixture("saved_page.html")));
    // Runs before the full comparison so that leaked script or style text is reported by its
    // cause, not only as a differing line. The words are matched literally, so they have to be
    // kept in step with the fixture.
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("dataLayer")) || line.contains(QStringLiteral("font-family")) ||
                     line.contains(QStringLiteral("written by a script")) || line.contains(QStringLiteral("console")) ||
                     line.contains(QStringLiteral("trackSection")))
            << "script or style text read as content: " << line.toStdString();
    }
    // The title is unwrapped into a paragraph like any other element the reader does
    // not handle; the tracking pixel inside noscript is an image like any other.
    expectLines(lines,
                {
                    "html-0-p paragraph: [Trail guide \u2013 Northern Ridge]",
                    "html-1-li listItem: [Home{->/}]",
                    "html-2-li listItem: [Guides{->/guides/}]",
                    "html-3-h heading level1: [Northern Ridge & Lakes]",
                    "html-4-p paragraph: [A ][full-day{b}][ hike\u00a0\u2014 about 18\u00a0km with ][steep{#ffc0392b}]"
                    "[ parts. See the ][map\u00a0(PDF){->/maps/ridge.pdf}][.]",
                    "html-5-image image align=center: /img/ridge.jpg alt=Ridge at dawn caption= show=800x450",
                    "html-6-h heading level2: [Stages]",
                    "html-7-table table",
                    "  | Stage (h) | From (h) | To (h) | km (h) (right)",
                    "  | Morning (2x1) | Car park | Hut | 6.5 (right)",
                    "  | ~ | Hut | Summit | 4 (right)",
                    "  | Afternoon | Summit to the lakes, then back (1x2) | ~ | 7.5 (right)",
                    "html-8-p paragraph quoted: [Start ][before{i}][ seven.]",
                    "html-9-image image: /img/lake.jpg alt=Upper lake caption=The upper lake \u00a9 A. Walker show=0x0",
                    "html-10-code code(text): GPX: 47.1234, 11.5678\nelevation > 2000 m",
                    "html-11-li listItem: [Water ][(2\u00a0l)]",
                    "html-12-li listItem: [Rain jacket]",
                    "html-13-image image: /pixel.gif alt= caption= show=0x0",
                    "html-14-p paragraph: [\u00a9 2026 Trail Club \u00b7 ][Imprint{->/imprint}]",
                });
}
