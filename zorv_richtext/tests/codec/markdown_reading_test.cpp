// Markdown read as CommonMark tools read it: the faults real files showed, each read as
// cmark-gfm reads it (checked against the program itself), the program's own additions
// kept, and real files (our samples and the Markdown that Debian ships in /usr/share/doc)
// read as cmark-gfm reads them, written back with their structure and written again the
// same.
#include "markdown_model_reading.h"

#include "codec/markdown_reader.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/text_attributes.h"
#include "zorvline_shared/json.h"

#include "testsupport/cmark_gfm.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>


using namespace zorv::richtext;
namespace mdreading = zorv::richtext::test;

namespace {

// Checks how Markdown is read into the document model, against expectations written out by hand
// and against cmark-gfm. The first tests run tables of cases, comparing either one line of text
// per block or the blocks' JSON; the formula test starts from built documents and writes them
// first. Later tests read the same text in pieces and on several threads, and the last runs real
// files through the whole circle of reading, writing and reading again. Line lists are joined into
// one string here, so that a failure shows whole readings side by side.
QString readingJoined(const QStringList &lines) { return lines.join(u'\n'); }

// Blocks without their ids, as JSON.
std::string readingJson(const DocumentPtr &document) {
    zorv::Json blocks = zorv::Json::array();
    document->forEachBlock([&](int, const BlockPtr &b) {
        zorv::Json j = toJson(*b);
        // Only the block's own "id" key goes, from the copy in j; the document stays as it was.
        j.erase("id");
        blocks.push_back(j);
    });
    // The dump is compared as text, so an expected string must list its keys in the same order,
    // "type" before "content", and without blanks between them.
    return blocks.dump();
}

} // namespace

// Each fault the line reader had on real files, as the model holds cmark-gfm's reading.
TEST(MarkdownReading, ReadsWhatCommonMarkToolsRead) {
    struct Case {
        const char *name;
        QString markdown;
        QStringList expected; // the model's reading, one line per block
    };
    // An expected line names the block, then gives its runs in brackets: "[strong{b}]" is bold
    // text, "{}" means no marks, and "->" leads to a link's target. In "item0-" the digit is the
    // depth and "-" a bullet; "item01" is a numbered item at depth 0. Nothing after the colon
    // means an empty block. A plain line break inside a paragraph is read as a blank, hence "first
    // line second line", and a lazy line without indent still belongs to its item.
    const std::vector<Case> cases = {
        {"a list item's text wrapped over lines", "- first line\n  second line\n- next\nlazy line\n\n1. one\n   more",
         {"item0-:[first line second line{}]", "item0-:[next lazy line{}]", "item01:[one more{}]"}},
        {"reference links, their definitions no text",
         "See [the guide][g], [g][] and [g].\n\n[g]: https://example.org/guide \"Guide\"\n[unused]: /x",
         {"p:[See {}][the guide{->https://example.org/guide}][, {}][g{->https://example.org/guide}][ and {}]"
          "[g{->https://example.org/guide}][.{}]"}},
        {"reference images", "![logo][l] and ![Logo]\n\n[l]: img/logo.png\n[logo]: img/big.png 'Big'",
         {"p:[![logo](img/logo.png \"\"){}][ and {}][![Logo](img/big.png \"Big\"){}]"}},
        {"underscore emphasis", "an _emphasised_ word, __strong__ ones and snake_case_names",
         {"p:[an {}][emphasised{i}][ word, {}][strong{b}][ ones and snake_case_names{}]"}},
        {"pictures inside links (badges)",
         "[![build](https://ci.example/b.svg)](https://ci.example/job) [![docs][d]][docs]\n\n"
         "[d]: https://docs.example/b.svg\n[docs]: https://docs.example",
         {"p:[![build](https://ci.example/b.svg \"\")->https://ci.example/job{}][ {}]"
          "[![docs](https://docs.example/b.svg \"\")->https://docs.example{}]"}},
        {"indented code", "Run:\n\n    make\n      make install\n\nafter",
         {"p:[Run:{}]", "code():make\n  make install", "p:[after{}]"}},
        {"links with brackets in their text or parentheses in their target",
         "[a [b] c](https://example.org/x) and [wiki](https://en.example.org/wiki/Foo_(bar)) and [s](<a b>)",
         {"p:[a [b] c{->https://example.org/x}][ and {}][wiki{->https://en.example.org/wiki/Foo_(bar)}]"
          "[ and {}][s{->a b}]"}},
        {"entities", "&lt;b&gt; &amp; &copy; &#35; &#x41; &nbsp;x &bogus;",
         {QStringLiteral("p:[<b> & \u00A9 # A \u00A0x &bogus;{}]")}},
        {"empty list items and headings", "-\n- b\n\n#\n\n## \n\n1.\n2. c",
         {"item0-:", "item0-:[b{}]", "h1:", "h2:", "item01:", "item01:[c{}]"}},
    };
    // Without the program the model is still held to the expected lines; only the second
    // comparison drops out.
    const bool cmark = !mdreading::cmarkExecutable().isEmpty();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readingJoined(mdreading::modelReading(*MarkdownCodec::decode(c.markdown))).toStdString(),
                  readingJoined(c.expected).toStdString());
        // The expectation is cmark-gfm's reading.
        if (cmark) {
            // Both readings are held to the same lines, so an expectation that merely repeats the
            // model's own mistake fails here.
            EXPECT_EQ(readingJoined(mdreading::cmarkModelReading(zorv::test::cmarkGfm(c.markdown))).toStdString(),
                      readingJoined(c.expected).toStdString());
        }
    }
}

// What the model keeps beyond CommonMark, and what it holds of what it cannot hold.
TEST(MarkdownReading, KeepsTheProgramsOwnAdditions) {
    struct Case {
        const char *name;
        QString markdown;
        std::string expected; // blocks without ids, as JSON
    };
    // No comparison with cmark-gfm here, since these readings differ from its own on purpose. A
    // formula's source is stored under four keys, so a change to one shows up. "{.Mermaid} title"
    // becomes "mermaid", while " js" keeps its leading blank. In the quoted list "[x] done" turns
    // into a checked task, but the escaped "\[x\] text" stays a bullet with that text. The last
    // case needs the R"x( form because its text contains a parenthesis followed by a quote, which
    // would end a plain raw string.
    const std::vector<Case> cases = {
        {"formulas", "a $x^2$ b $$\\int f$$",
         R"([{"type":"paragraph","content":[{"type":"text","text":"a "},)"
         R"({"type":"embed","embedType":"formula","data":{"text":"x^2","latex":"x^2","value":"x^2","formula":"x^2"}},)"
         R"({"type":"text","text":" b "},)"
         R"({"type":"embed","embedType":"formula","data":{"text":"\\int f","latex":"\\int f","value":"\\int f","formula":"\\int f"}}]}])"},
        {"dollars that pair with nothing stay", "costs $5 and $6, \\$x\\$",
         R"([{"type":"paragraph","content":[{"type":"text","text":"costs $5 and $6, $x$"}]}])"},
        {"mermaid code by its first word", "```{.Mermaid} title\ngraph TD\n```\n\n``` js\nx\n```",
         R"([{"type":"code","code":"graph TD","language":"mermaid"},{"type":"code","code":"x","language":" js"}])"},
        {"underline tags that pair", "<u>under</u> <u>open and </b>",
         R"([{"type":"paragraph","content":[{"type":"text","text":"under","attrs":{"underline":true}},)"
         R"({"type":"text","text":" <u>open and </b>"}]}])"},
        {"a video reference", "![video: Trip](https://v.example/t.mp4 \"zorv-video; coverUrl=c.png\")",
         R"([{"type":"video","assetId":"https://v.example/t.mp4","coverUrl":"c.png","title":"Trip"}])"},
        {"task boxes in a quote, which cmark-gfm leaves as text", "> - [x] done\n> - [ ] open\n> - \\[x\\] text",
         R"([{"type":"listItem","attrs":{"indent":0,"listType":"task","checked":true,"quoted":true},"content":[{"type":"text","text":"done"}]},)"
         R"({"type":"listItem","attrs":{"indent":0,"listType":"task","checked":false,"quoted":true},"content":[{"type":"text","text":"open"}]},)"
         R"({"type":"listItem","attrs":{"indent":0,"quoted":true},"content":[{"type":"text","text":"[x] text"}]}])"},
        {"raw HTML as text, its lines kept", "<div align=\"center\">\n  <b>x</b>\n</div>\n\na <br> b",
         R"([{"type":"paragraph","content":[{"type":"text","text":"<div align=\"center\">\n  <b>x</b>\n</div>"}]},)"
         R"({"type":"paragraph","content":[{"type":"text","text":"a <br> b"}]}])"},
        {"code spans as their text, hard breaks as line feeds", "`a*b` and ``c ` d``\\\nnext  \nlast",
         R"([{"type":"paragraph","content":[{"type":"text","text":"a*b and c ` d\nnext\nlast"}]}])"},
        {"further blocks of an item indented below it", "- item\n\n  more\n\n  ```sh\n  make\n  ```\n- next",
         R"([{"type":"listItem","attrs":{"indent":0},"content":[{"type":"text","text":"item"}]},)"
         R"({"type":"paragraph","attrs":{"indent":1},"content":[{"type":"text","text":"more"}]},)"
         R"({"type":"code","attrs":{"indent":1},"code":"make","language":"sh"},)"
         R"({"type":"listItem","attrs":{"indent":0},"content":[{"type":"text","text":"next"}]}])"},
        {"an item that starts with a list is an empty item", "- - inner\n- after",
         R"([{"type":"listItem","attrs":{"indent":0},"content":[]},)"
         R"({"type":"listItem","attrs":{"indent":1},"content":[{"type":"text","text":"inner"}]},)"
         R"({"type":"listItem","attrs":{"indent":0},"content":[{"type":"text","text":"after"}]}])"},
        {"a picture without a source is its text", "![nothing]()",
         R"x([{"type":"paragraph","content":[{"type":"text","text":"![nothing]()"}]}])x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readingJson(MarkdownCodec::decode(c.markdown)), c.expected) << c.name;
}

namespace {

// The sources of the document's formulas, in order.
QStringList readingFormulas(const DocumentPtr &document) {
    QStringList sources;
    document->forEachBlock([&](int, const BlockPtr &b) {
        // Blocks that are not a TextBlockNode are passed over. A formula without a "text" key
        // gives an empty source instead of an exception, so it still counts in the comparison.
        if (const auto *text = b->as<TextBlockNode>())
            for (const InlinePtr &node : text->content())
                if (const InlineEmbed *embed = node->asEmbed(); embed && embed->isFormula())
                    sources << QString::fromStdString(embed->data().value("text", std::string()));
    });
    return sources;
}

// Sets only "text", although the reader fills in "latex", "value" and "formula" as well, so the
// writer has to manage with this one key. Without a url the formula carries no link.
InlinePtr readingFormula(const char *source, std::optional<QString> url = std::nullopt) {
    TextAttributes a;
    a.url = std::move(url);
    return InlineEmbed::create(QStringLiteral("formula"), zorv::Json{{"text", source}}, a);
}

} // namespace

// Formulas are written between "$"s, so that what is written reads back with its formulas
// and their sources as they were; where "$" cannot open or close (against a word on one
// side and punctuation on the other) a formula is written as its source, which reads back
// as that text.
TEST(MarkdownReading, FormulasAreWrittenAsTheyAreRead) {
    struct Case {
        const char *name;
        std::vector<BlockPtr> blocks;
        QString written;
        QStringList formulas; // read back from what was written
    };
    // Blocks made here share the id "b". That does no harm, as the checks below look at written
    // text and formula sources only.
    auto para = [](InlineList content, BlockType type = BlockType::paragraph, BlockAttributes a = {}) -> BlockPtr {
        return TextBlockNode::create(QStringLiteral("b"), type, std::move(content), std::move(a));
    };
    BlockAttributes item;
    item.listType = QStringLiteral("bullet");
    BlockAttributes quoted;
    quoted.quoted = true;
    // A backslash is doubled only where Markdown would take it as an escape: "\{x\}" is written
    // "\\{x\\}", but "\frac" stays, since a backslash before a letter is plain text. The source
    // "end\" needs it too, or its backslash would escape the closing "$". In "x_1 * y_{2}" the
    // first underscore stands inside a word and stays bare, while the second is escaped. Of two
    // formulas side by side, "a$b$" keeps only the second. A line feed in a source comes back as a
    // blank, and a heading without a level is written with one "#".
    const std::vector<Case> cases = {
        {"in text, an item, a quote and a heading",
         {para({TextRun::create("a "), readingFormula("x^2"), TextRun::create(" b")}),
          para({TextRun::create("item "), readingFormula("a+b")}, BlockType::listItem, item),
          para({readingFormula("c")}, BlockType::paragraph, quoted),
          para({TextRun::create("标题 "), readingFormula("E=mc^2")}, BlockType::heading)},
         "a $x^2$ b\n\n- item $a+b$\n\n> $c$\n\n# 标题 $E=mc^2$",
         {"x^2", "a+b", "c", "E=mc^2"}},
        {"LaTeX's marks and escapes",
         {para({readingFormula("\\frac{a}{b} + x_1 * y_{2}"), TextRun::create(" "), readingFormula("\\{x\\} \\\\ y"),
                TextRun::create(" "), readingFormula("[0,1) `c` ~a~ a<b <b> &amp; |x|"), TextRun::create(" "),
                readingFormula("5\\$ 6$"), TextRun::create(" "), readingFormula("end\\")})},
         "$\\frac{a}{b} + x_1 \\* y\\_{2}$ $\\\\{x\\\\} \\\\\\ y$ "
         "$\\[0,1) \\`c\\` \\~a\\~ a\\<b \\<b> \\&amp; \\|x\\|$ $5\\\\\\$ 6\\$$ $end\\\\$",
         {"\\frac{a}{b} + x_1 * y_{2}", "\\{x\\} \\\\ y", "[0,1) `c` ~a~ a<b <b> &amp; |x|", "5\\$ 6$", "end\\"}},
        {"in a link, with text dollars beside",
         {para({TextRun::create("costs $5 "), readingFormula("x", QStringLiteral("https://example.org/f"))})},
         "costs \\$5 [$x$](https://example.org/f)",
         {"x"}},
        {"two side by side: the first as its text",
         {para({readingFormula("a"), readingFormula("b")})},
         "a$b$",
         {"b"}},
        {"after a word, opening on punctuation: its text",
         {para({TextRun::create("面积"), readingFormula("\\pi r^2"), TextRun::create("，约 "), readingFormula("3")})},
         "面积\\\\pi r^2，约 $3$",
         {"3"}},
        {"one of several lines", {para({readingFormula("a\nb")})}, "$a b$", {"a b"}},
    };
    for (const Case &c : cases) {
        const DocumentPtr document = RichTextDocument::create(1, BlockVector(c.blocks));
        const QString written = MarkdownCodec::encode(*document);
        // Three checks: the exact text, the formulas found in it, and that writing what was read
        // gives the same text. The last holds even where a formula became plain text, because by
        // then it is read as text and written as such.
        EXPECT_EQ(written.toStdString(), c.written.toStdString()) << c.name;
        const DocumentPtr read = MarkdownCodec::decode(written);
        EXPECT_EQ(readingFormulas(read), c.formulas) << c.name;
        EXPECT_EQ(MarkdownCodec::encode(*read).toStdString(), written.toStdString()) << c.name;
    }
    // Read from a file, written again: the formulas stay formulas.
    const QString file = QStringLiteral("a $x^2$ b $$\\int f$$\n\n- $\\alpha_i$ and [$y$](https://e.org)");
    const DocumentPtr read = MarkdownCodec::decode(file);
    const QString written = MarkdownCodec::encode(*read);
    EXPECT_EQ(written.toStdString(), "a $x^2$ b $\\int f$\n\n- $\\alpha_i$ and [$y$](https://e.org)");
    EXPECT_EQ(readingFormulas(MarkdownCodec::decode(written)), readingFormulas(read));
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ(readingFormulas(read), (QStringList{"x^2", "\\int f", "\\alpha_i", "y"}));
}

// A text read a piece at a time gives the document of the whole text, ids included.
TEST(MarkdownReading, PiecesOfALongTextGiveTheDocumentOfTheWholeText) {
    // Each text has blank lines where a cut would do harm. Fenced code, "<pre>" and "<!--" run on
    // across them, while a "<div>" block ends there; the last fence is never closed. List items
    // apart by a blank line still form one list, so "1. x" and "1. y" belong together. In "a [x]"
    // the link is used before its definition, which stands two paragraphs later.
    const char *texts[] = {
        "# Title\n\ntext **bold** *it* `code` [a](https://a.example) $x$\n\n***\n\n___\n\nend",
        "```\ncode\n\nfoo\n\nbar\n```\n\nafter\n\n~~~\na\n\nb\n~~~~\n\nc\n\n```\nnever closed\n\nd\n\ne\n",
        "<pre>\nx\n\nfoo\n\n</pre>\n\nz\n\n<!--\n\nfoo\n\n-->\n\nbar\n\n<div>\n\nfoo\n\n</div>\n\nz\n",
        "- a\n\n- b\n\nc\n\n1. x\n\n1. y\n\nq\n\n- ```\n  x\n\ny\n\n> q\n\n> r\n\ns\n",
        "para\n\n    code\n\nx\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\nnext\n",
        "a [x]\n\nb\n\n[x]: /u\n\nc\n",
        "> - [x] t\n\n> - [ ] u\n\nv\n\n> q\n\n![i](p.png)\n\n![video](v.mp4)\n",
    };
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        const QString text = QString::fromUtf8(t);
        // The piece size of 1 << 30 is far above the length of these texts, so this is the reading
        // in one go that the others are measured against.
        const std::string whole = RichTextJsonCodec::encodeUtf8(*detail::decodeMarkdown(text, 1 << 30));
        // Sizes 1, 7 and 40 are smaller than the texts, so they put the cuts in different places;
        // 4096 is larger than any of them and should change nothing. The JSON includes the ids, so
        // these may not depend on where a piece begins.
        for (const qsizetype pieceBytes : {1, 7, 40, 4096})
            EXPECT_EQ(RichTextJsonCodec::encodeUtf8(*detail::decodeMarkdown(text, pieceBytes)), whole) << pieceBytes;
    }
}

// The parser keeps process-wide state while it reads inlines: reads on several threads at
// once (a paste on the window's thread while an import runs on a worker) each see every
// mark.
TEST(MarkdownReading, ReadsOnSeveralThreadsAtOnce) {
    // One paragraph with one struck run and one formula, repeated 40 times, so a complete reading
    // finds exactly 40 of each.
    const QString text = QStringLiteral("Some ~~struck~~ text and a $x^2$ formula, *emphasis* too.\n\n").repeated(40);
    // The workers only count, and the check runs once after they have joined; 4 threads with 150
    // reads each make 600 readings.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 150; ++i) {
                const DocumentPtr document = MarkdownCodec::decode(text);
                int struck = 0, formulas = 0;
                document->forEachBlock([&](int, const BlockPtr &block) {
                    if (const auto paragraph = blockCast<TextBlockNode>(block))
                        for (const InlinePtr &node : paragraph->content()) {
                            // Adds 1 for a node with the mark and 0 otherwise, an unset attribute
                            // counting as not struck.
                            struck += node->attributes().lineThrough.value_or(false);
                            formulas += node->asEmbed() && node->asEmbed()->isFormula();
                        }
                });
                // Totals are enough to notice a loss: a single "~~" left as text in one paragraph
                // gives 39.
                if (struck != 40 || formulas != 40)
                    ++wrong;
            }
        });
    // Joining comes before the result is read and before text and wrong go out of scope, since the
    // threads hold references to them. A thread destroyed while still joinable would end the
    // program.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0) << "reads that missed a mark";
}

namespace {

struct RealFile {
    QString name;
    QString markdown;
};

// Unpacks through the gzip program, which writes to its standard output with "-dc" and leaves the
// file alone. A missing program, more than 60 seconds or a non-zero exit code gives an empty
// string, which the caller drops like an empty file.
QString gunzipped(const QString &path) {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    if (!gzip.waitForFinished(60000) || gzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(gzip.readAllStandardOutput());
}

// Our samples, and the Markdown files that Debian's packages ship (plain or gzipped).
std::vector<RealFile> realMarkdownFiles() {
    std::vector<RealFile> files;
    QDirIterator samples(QStringLiteral(ZORV_TEST_DATA_DIR "/codec/markdown"), {QStringLiteral("*.md")}, QDir::Files);
    QStringList paths;
    while (samples.hasNext())
        paths << samples.next();
    paths << QStringLiteral(ZORV_TEST_DATA_DIR "/codec/gfm_corpus.md");
    // What is found depends on the packages installed, so the number of files differs between
    // machines. A missing directory just yields nothing.
    QDirIterator shipped(QStringLiteral("/usr/share/doc"),
                         {QStringLiteral("*.md"), QStringLiteral("*.markdown"), QStringLiteral("*.md.gz"),
                          QStringLiteral("*.markdown.gz")},
                         QDir::Files, QDirIterator::Subdirectories);
    QStringList debian;
    while (shipped.hasNext())
        debian << shipped.next();
    // The iterator promises no order; sorting keeps the lists of names in failure messages
    // comparable between runs.
    debian.sort();
    paths << debian;
    for (const QString &path : paths) {
        QString text;
        if (path.endsWith(QLatin1String(".gz"))) {
            text = gunzipped(path);
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(file.readAll());
        }
        // Files that are blank, could not be opened or did not unpack are left out here, so they
        // do not count towards the percentages.
        if (!text.trimmed().isEmpty())
            files.push_back({path, text});
    }
    return files;
}

} // namespace

// Real files: the model reads what cmark-gfm reads in at least 95 of 100 (what the model can
// hold of it), the Markdown written from it keeps that structure in at least 90 of 100, and
// that Markdown read and written again is the same text in every one. Our samples read as
// cmark-gfm reads them, every one.
TEST(MarkdownReading, RealFilesReadAsCmarkGfmReadsThem) {
    // Unlike the table of cases above, nothing here can be judged without cmark-gfm's reading, so
    // the whole test is skipped.
    if (mdreading::cmarkExecutable().isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";
    const std::vector<RealFile> files = realMarkdownFiles();
    ASSERT_FALSE(files.empty());
    // Each file on its own: read on every core (the codec keeps no state).
    std::vector<mdreading::FileReading> readings(files.size());
    // Each nextFile++ hands out an index once, so no two workers write to the same element of
    // readings. The vector already has its full size and does not move, which is why no lock is
    // needed. Taking files one by one also keeps a worker with a long file from holding up the
    // rest.
    std::atomic<size_t> nextFile{0};
    std::vector<std::thread> workers;
    // hardware_concurrency() may return 0 when the number is unknown; the max keeps one worker
    // even then.
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back([&] {
            for (size_t i = nextFile++; i < files.size(); i = nextFile++)
                readings[i] = mdreading::readFile(files[i].markdown);
        });
    // The results are read only after the join, when the workers have finished writing them.
    for (std::thread &worker : workers)
        worker.join();
    int reads = 0, keeps = 0;
    QStringList readOtherwise, structureChanged, writtenOtherwise;
    for (size_t i = 0; i < files.size(); ++i) {
        const RealFile &file = files[i];
        const mdreading::FileReading &r = readings[i];
        reads += r.readsAsCmark;
        keeps += r.keepsStructure;
        if (!r.readsAsCmark)
            readOtherwise << file.name;
        if (!r.keepsStructure)
            structureChanged << file.name;
        if (!r.writesAgainTheSame)
            writtenOtherwise << file.name;
        // Our own samples are told apart by their path and must match cmark-gfm exactly, with both
        // readings printed on a difference. Files from the system count only towards the shares
        // below and the list of texts written otherwise.
        if (file.name.startsWith(QLatin1String(ZORV_TEST_DATA_DIR))) {
            EXPECT_EQ(readingJoined(r.model).toStdString(), readingJoined(r.cmark).toStdString()) << file.name.toStdString();
            EXPECT_TRUE(r.writesAgainTheSame) << file.name.toStdString();
        }
    }
    const int n = int(files.size());
    // Multiplied out instead of divided, so no rounding comes in. With 30 files, 29 pass (2900
    // against 2850) and 28 do not (2800).
    EXPECT_GE(100 * reads, 95 * n) << reads << " of " << n << "; read otherwise: "
                                   << readOtherwise.join(QStringLiteral(", ")).toStdString();
    // The same sum with the lower bound: of 30 files, 27 just pass (2700 against 2700) and 26
    // fail.
    EXPECT_GE(100 * keeps, 90 * n) << keeps << " of " << n << "; structure changed: "
                                   << structureChanged.join(QStringLiteral(", ")).toStdString();
    // No share is allowed here: one file whose second writing differs from the first fails the
    // test, wherever it comes from.
    EXPECT_TRUE(writtenOtherwise.isEmpty()) << "written again otherwise: "
                                            << writtenOtherwise.join(QStringLiteral(", ")).toStdString();
    // Puts the counts into the test report, so that a drop which stays above the bounds can still
    // be seen.
    RecordProperty("files", n);
    RecordProperty("readAsCmark", reads);
    RecordProperty("structureKept", keeps);
}
