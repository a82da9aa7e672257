// Generated documents of every block kind and mark through the Markdown writer: the
// written text reads back through our reader and writes again byte for byte, and
// cmark-gfm sees the document's structure in it.
#include "markdown_structure.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/markdown_codec.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <random>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Draws documents at random from one seeded engine, writes them with MarkdownCodec, reads the text
// back and compares text and structure, then sets the structure against cmark-gfm's reading. In
// the generator, document() asks block() for blocks, and block() picks a kind and fills it through
// inlineContent(), whose text comes from words(), word() and token(). The draws share _random, so
// adding, dropping or reordering one changes the documents that follow. _lastIndent carries the
// list depth from one block() call to the next.
class DocumentGenerator {
public:
    explicit DocumentGenerator(unsigned seed) : _random(seed) {}

    DocumentPtr document() {
        std::vector<BlockPtr> blocks;
        const int count = between(1, 8);
        // Reset for each document, so a list item in first place gets depth 0: between(0, -1 + 1)
        // leaves no other value.
        _lastIndent = -1;
        for (int i = 0; i < count; ++i)
            blocks.push_back(block());
        return RichTextDocument::create(1, BlockVector(std::move(blocks)));
    }

private:
    std::mt19937 _random;
    int _lastIndent = -1; // of the list item just before, -1 after any other block
    // Runs on from one document to the next, so no two blocks of a generator share an id.
    int _ids = 0;

    // Both ends are included, and low must not exceed high. The C++ standard fixes the numbers of
    // mt19937 but not how this distribution uses them, so the same seed may give other documents
    // with another standard library.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <typename T>
    const T &pick(const std::vector<T> &items) {
        // An empty list would ask for between(0, -1), which the distribution does not allow. The
        // result refers into the list; callers here pass static ones, so the reference stays
        // valid.
        return items[size_t(between(0, int(items.size()) - 1))];
    }
    QString id() { return QStringLiteral("g%1").arg(_ids++); }

    // Words begin and end every marked run, so that marks start and end where every
    // CommonMark reader sees them (not against punctuation inside a word).
    QString word() {
        static const std::vector<QString> words = {
            "alpha", "beta", "gamma", "Zorv", "x1", "数据", "表格", QStringLiteral("ém\u00F6ji\U0001F600"), "Delta",
        };
        return pick(words);
    }
    QString token() {
        // Pieces that mean something to Markdown unless the writer escapes them. Some count only
        // where a line starts ("#", "1.", "-", "---", "> q"); they get there as the first piece of
        // an unmarked run or after a line feed from words().
        static const std::vector<QString> tokens = {
            "*", "**", "_", "__", "`", "``", "[", "]", "[x]", "](", "~", "~~", "<", ">", "<b>", "</u>", "<u>",
            "&", "&amp;", "&#35;", "#", "##", "|", "\\", "C:\\Users\\me", "!", "![", "1.", "2)", "-", "+", "=",
            ":", "(", ")", "a_b", "2*3", "npm get <field>", "a <b> c", "https://example.org/a_b",
            "www.example.com/x_y", "https://x.org/p?a=1&b=2", "mail@example.com", "\"quoted\"", "'", "…",
            "<https://example.org/a_b>", "\\*", "x\\", "---", ":-:", "> q", "```", "~~~", "%",
        };
        return chance(55) ? word() : pick(tokens);
    }

    // With marked set, the first and last pieces are plain words, so only the middle one of three
    // can be a token. With one piece, that piece is both first and last.
    QString words(bool marked, bool lineFeeds) {
        QStringList parts;
        const int n = between(1, 3);
        for (int i = 0; i < n; ++i)
            parts << (marked && (i == 0 || i == n - 1) ? word() : token());
        QString text;
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0)
                text += lineFeeds && chance(15) ? QStringLiteral("\n") : QStringLiteral(" ");
            text += parts[i];
        }
        return text;
    }

    InlineList inlineContent(bool lineFeeds, bool embeds = true) {
        static const std::vector<QString> urls = {
            "https://x.org/p", "u", "https://x.org/a b", "https://x.org/(c)", "https://x.org/*s*~t",
            "mailto:a@b.c", "https://x.org/a_b", "docs/a&amp;b",
        };
        std::vector<InlinePtr> nodes;
        const int n = between(1, 5);
        for (int i = 0; i < n; ++i) {
            if (embeds && chance(12)) {
                if (i > 0) // runs and embeds meet at a blank
                    nodes.push_back(TextRun::create(QStringLiteral(" ")));
                const int kind = between(0, 3);
                if (kind == 0) {
                    Json data{{"assetId", chance(50) ? "i.png" : "img/a_b.png"}, {"altText", word().toStdString()}};
                    if (chance(50))
                        data["caption"] = (word() + QStringLiteral(" \"c\" *d*")).toStdString();
                    nodes.push_back(InlineEmbed::create("image", std::move(data)));
                } else if (kind == 1) {
                    nodes.push_back(InlineEmbed::create("mention", Json{{"label", "ann_b"}}));
                } else if (kind == 2) {
                    nodes.push_back(InlineEmbed::create("formula", Json{{"text", "x^2"}}));
                } else {
                    nodes.push_back(InlineEmbed::create("emoji", Json{{"emoji", "\xF0\x9F\x8E\x89"}}));
                }
                continue;
            }
            // The marks are drawn independently, so one run can be bold, struck and a link at
            // once.
            TextAttributes a;
            if (chance(25))
                a.bold = true;
            if (chance(25))
                a.italic = true;
            if (chance(15))
                a.lineThrough = true;
            if (chance(15))
                a.underline = true;
            if (chance(20))
                a.url = pick(urls);
            // Underline and links do not count here: the reader takes them from <u> tags and
            // brackets, which pair whatever stands beside them, while "*" and "~" runs depend on
            // the neighbouring characters.
            const bool marked = a.bold || a.italic || a.lineThrough;
            QString text = words(marked, lineFeeds);
            if (a.url && chance(15)) { // a link whose text is its target
                // This replaces the text from words(), line feeds included. It begins and ends
                // with a letter, so a marked run still does too.
                a.url = QStringLiteral("https://example.org/a_b");
                text = *a.url;
            }
            // Runs meet at a blank.
            if (i > 0)
                text.prepend(u' ');
            // The blank put before the text belongs to the run and carries its marks: a bold
            // second run may hold " alpha". CommonMark opens no "**" in front of a blank, so the
            // mark has to be written after it for the structures to agree.
            nodes.push_back(TextRun::create(text, a));
        }
        return InlineList(std::move(nodes));
    }

    BlockAttributes quotedSometimes() {
        BlockAttributes a;
        if (chance(20))
            a.quoted = true;
        return a;
    }

    TableCellPtr cell() {
        TableCellNode::Fields f;
        // Cell text may hold line feeds although a GFM table row is a single line, so the writer
        // has to express the break in some other way. About one cell in seven is empty.
        f.blocks = BlockVector{TextBlockNode::paragraph(id(), chance(15) ? InlineList{} : inlineContent(true))};
        f.covered = chance(5);
        return TableCellNode::create(std::move(f));
    }

    // Of the 16 equally likely kinds, 0 to 3 are list items and 4 to 6 paragraphs; the others have
    // one number each, and 15 falls to the default. Items get the larger share because nesting
    // shows only when several follow one another.
    BlockPtr block() {
        const int kind = between(0, 15);
        if (kind <= 3 && _lastIndent >= -1) {
            // List items: each at most one deeper than the item before.
            BlockAttributes a = chance(90) ? BlockAttributes() : quotedSometimes();
            // Type 0 leaves listType unset. A task item gets its checked state in any case, an
            // ordered one in 30 of 100, which gives numbered items with a box.
            const int type = between(0, 2);
            if (type == 1)
                a.listType = QStringLiteral("ordered");
            else if (type == 2)
                a.listType = QStringLiteral("task");
            if (type == 2 || (type == 1 && chance(30)))
                a.checked = chance(50);
            // After an item at depth 1 this draws 0, 1 or 2; after any other block only 0. A
            // quoted item stays at 0 and leaves -1 behind, so the next item cannot nest under it.
            const int indent = a.quoted ? 0 : between(0, _lastIndent + 1);
            a.indent = indent;
            _lastIndent = a.quoted ? -1 : indent;
            return TextBlockNode::create(id(), BlockType::listItem, inlineContent(true), a);
        }
        _lastIndent = -1;
        switch (kind) {
        case 4:
        case 5:
        case 6:
            return TextBlockNode::paragraph(id(), inlineContent(true), quotedSometimes());
        case 7: {
            BlockAttributes a = quotedSometimes();
            a.level = between(1, 6);
            // A "#" heading ends with its line, so line feeds in its text are allowed in only one
            // heading out of five.
            return TextBlockNode::create(id(), BlockType::heading, inlineContent(chance(20)), a);
        }
        case 8:
            return TextBlockNode::create(id(), BlockType::quote, inlineContent(true));
        case 9: {
            static const std::vector<QString> languages = {"", "js", "Mermaid", "js title", "a`b"};
            // A "```" line inside the code would close a fence of three backticks early, so the
            // fence has to differ from what it holds. The language "a`b" adds to this: CommonMark
            // allows no backtick in the info string of a backtick fence.
            static const std::vector<QString> lines = {"int x = 1;", "```", "~~~", "", "  indented", "*x* <b>",
                                                       "````js"};
            QStringList code;
            const int n = between(0, 4);
            for (int i = 0; i < n; ++i)
                code << pick(lines);
            return CodeBlockNode::create(id(), {code.join(u'\n'), pick(languages)});
        }
        case 10: {
            ImageBlockFields f;
            f.assetId = chance(50) ? QStringLiteral("c.png") : QStringLiteral("img/a_b.png");
            // Brackets here and double quotes in the caption are the characters that end an
            // image's text and its title in Markdown.
            f.altText = word() + QStringLiteral(" [1] *x*");
            if (chance(50))
                f.caption = QStringLiteral("say \"hi\" ~now~");
            return ImageBlockNode::create(id(), std::move(f));
        }
        case 11: {
            TableModel table;
            const int columns = between(1, 3);
            const int rows = between(1, 3);
            std::vector<TableRow> tableRows;
            for (int r = 0; r < rows; ++r) {
                std::vector<TableCellPtr> cells;
                // Rows after the first may be short, for example 1 cell under 3 columns. The first
                // row stays full because a GFM table takes its column count from the header.
                const int n = r > 0 && chance(20) ? between(1, columns) : columns;
                for (int c = 0; c < n; ++c)
                    cells.push_back(cell());
                tableRows.emplace_back(std::move(cells));
            }
            table.rows = SharedList<TableRow>(std::move(tableRows));
            static const std::vector<QString> alignments = {"", "left", "center", "right"};
            // Only columns with an alignment get an entry; the empty string stands for a column
            // without one.
            for (int c = 0; c < columns; ++c)
                if (const QString a = pick(alignments); !a.isEmpty())
                    table.columnAlignments[c] = a;
            return TableBlockNode::create(id(), std::move(table));
        }
        case 12:
            return DividerBlockNode::create(id());
        case 13: {
            VideoBlockFields f;
            f.assetId = QStringLiteral("v-1");
            if (chance(50))
                f.playbackUrl = QStringLiteral("https://x.org/v.mp4");
            // The title holds ";", "=" and double quotes, the characters that structure a video's
            // extra fields in text such as "zorv-video; coverUrl=c.png".
            if (chance(50))
                f.title = QStringLiteral("a;b=c \"d\" *e*");
            if (chance(30))
                f.aspectRatio = 16.0 / 9.0;
            return VideoBlockNode::create(id(), std::move(f));
        }
        case 14: {
            static const std::vector<QString> variants = {"info", "warning", "success", "danger"};
            return CalloutBlockNode::create(id(), chance(20) ? InlineList{} : inlineContent(true), pick(variants),
                                            chance(50) ? word() : QString());
        }
        default: {
            if (chance(50)) {
                FileBlockFields f;
                f.name = word() + QStringLiteral("_v1 *draft*.pdf");
                // The second path holds a blank, at which a link target without angle brackets
                // would end.
                f.file = chance(50) ? QStringLiteral("/tmp/a.pdf") : QStringLiteral("/tmp/my file.pdf");
                return FileBlockNode::create(id(), std::move(f));
            }
            return BlockEmbedNode::create(id(), QStringLiteral("board"), Json{{"title", "Plan [v2] *x*"}});
        }
        }
    }
};

} // namespace

TEST(MarkdownProperty, GeneratedDocumentsReadBackAndReadAsWritten) {
    // The seed is fixed, so a failing document comes back under the same number. It depends on the
    // draws of those before it, so reaching document i means generating the earlier ones first.
    DocumentGenerator generator(51);
    constexpr int documents = 3000;
    QStringList markdowns;
    std::vector<QStringList> expected;
    int failures = 0;
    for (int i = 0; i < documents; ++i) {
        const DocumentPtr document = generator.document();
        const QString markdown = MarkdownCodec::encode(*document);
        const DocumentPtr back = MarkdownCodec::decode(markdown);
        const QString again = MarkdownCodec::encode(*back);
        const QStringList structure = documentStructure(*document);
        const QStringList backStructure = documentStructure(*back);
        // Both comparisons are needed: a mark lost in the first writing would still give the same
        // text the second time, and only the structure would show the loss.
        if (again != markdown || backStructure != structure) {
            if (++failures <= 5) {
                ADD_FAILURE() << "document " << i << " written:\n"
                              << markdown.toStdString() << "\nwritten again:\n"
                              << again.toStdString() << "\nstructure:\n"
                              << structure.join(u'\n').toStdString() << "\nread back:\n"
                              << backStructure.join(u'\n').toStdString();
            }
        }
        // Kept for failing documents too, so that index i means the same document in both lists
        // and in cmark-gfm's answers.
        markdowns << markdown;
        expected.push_back(structure);
    }
    EXPECT_EQ(failures, 0) << "documents whose Markdown did not read back or write again the same";

    // Skipping only here keeps the round trip above checked on machines without cmark-gfm.
    if (cmarkExecutable().isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";
    const std::vector<QStringList> seen = cmarkStructures(markdowns);
    // The loop below indexes seen by document number, so a short answer has to stop the test.
    ASSERT_EQ(seen.size(), size_t(documents));
    int differ = 0;
    for (int i = 0; i < documents; ++i) {
        QStringList cmark = seen[size_t(i)];
        const QStringList &want = expected[size_t(i)];
        for (qsizetype k = 0; k < cmark.size(); ++k) {
            QString &line = cmark[k];
            // Videos are image references to other readers.
            if (line.startsWith(QLatin1String("p:[![video](")))
                line = QStringLiteral("video");
            // cmark-gfm takes no task item inside a quote: "> - [x] a" is a bullet item
            // whose text begins "[x] " there.
            static const QRegularExpression quotedTask(QStringLiteral("^>item\\d+[-1]\\[[ x]\\]:"));
            static const QRegularExpression boxText(QStringLiteral("^>(item\\d+[-1]):\\[\\[([ x])\\] "));
            // Rewritten only where the document itself has a quoted task on that line:
            // ">item0-:[[x] alpha{}]" becomes ">item0-[x]:[alpha{}]". A quoted bullet whose own
            // text starts with "[x] " is left as it is. The check on k covers a reading with more
            // lines than the document.
            if (k < want.size() && quotedTask.match(want[k]).hasMatch()) {
                line.replace(boxText, QStringLiteral(">\\1[\\2]:["));
                line.replace(QStringLiteral("]:[{}]"), QStringLiteral("]:")); // the text was only the box
            }
        }
        // The count rises for each differing document, while only the first five are printed.
        if (cmark != expected[size_t(i)] && ++differ <= 5)
            ADD_FAILURE() << "document " << i << ":\n"
                          << markdowns[i].toStdString() << "\ncmark-gfm:\n"
                          << cmark.join(u'\n').toStdString() << "\ndocument:\n"
                          << expected[size_t(i)].join(u'\n').toStdString();
    }
    EXPECT_EQ(differ, 0) << "documents that cmark-gfm reads otherwise";
}
