// Markdown imported into a note and exported from it again, both texts read by cmark-gfm:
// what the note can hold (marks, quotes, heading levels, list nesting and numbers) reads
// back the same, and everything else reads back as the same text.
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/markdown/markdown.h"

#include "crdt/utils/y_doc.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include "testsupport/cmark_gfm.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace zorv;
using namespace zorv::editor;

namespace {

// What the note import stores for a Markdown file (pictures that are not stored left out,
// as the import leaves out those it cannot store), and the Markdown the note's export
// writes of it.
QString noteMarkdownAfterImport(const QString &markdown) {
    ElementList elements = markdownElements(markdown, MarkdownImageSources::userFile);
    std::erase_if(elements, [](const std::unique_ptr<ZovElement> &e) { return e->kind() == ElementKind::image; });
    const std::shared_ptr<crdt::YDoc> doc = elementsToYDoc(elements);
    const QString json = QString::fromStdString(elementsToJson(yDocToZovElements(*doc)));
    richtext::ZorvRichTextController controller(richtext::ZorvEditorPermission::read);
    QString out;
    if (controller.tryLoadJsonAuto(json).succeeded())
        out = controller.toMarkdown();
    controller.dispose();
    return out;
}

// What cmark-gfm sees in a text: an outline of its nodes, the counts of the constructs,
// the numbers its ordered items show, and its text (blanks collapsed, pictures left out).
struct CmarkView {
    QString outline;
    std::map<QString, int> counts;
    QList<qint64> orderedNumbers;
    QString text;
};

CmarkView readCmarkView(const QString &xml) {
    CmarkView view;
    QXmlStreamReader reader(xml);
    struct Open {
        QString name;
        qint64 number = 0; // the next item's number in an ordered list
        bool ordered = false;
        bool wrote = false; // children written to the outline
    };
    std::vector<Open> open;
    QString pendingText; // adjacent texts and soft breaks, written as one
    const auto flushText = [&] {
        if (pendingText.isEmpty())
            return;
        view.outline += (open.empty() || !open.back().wrote ? QString() : QStringLiteral(" ")) + u'"' + pendingText + u'"';
        if (!open.empty())
            open.back().wrote = true;
        pendingText.clear();
    };
    const auto inside = [&](const char *name) {
        for (const Open &o : open)
            if (o.name == QLatin1String(name))
                return true;
        return false;
    };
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
            if (name == QLatin1String("document")) {
                open.push_back({name});
                continue;
            }
            if (imageDepth > 0 || name == QLatin1String("image")) {
                ++imageDepth;
                reader.skipCurrentElement();
                --imageDepth;
                continue;
            }
            if (name == QLatin1String("text") || name == QLatin1String("softbreak") ||
                name == QLatin1String("linebreak")) {
                const bool isText = name == QLatin1String("text");
                const QString text = isText ? reader.readElementText() : QStringLiteral(" ");
                if (!isText)
                    reader.skipCurrentElement();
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
                const QString info = attributes.value(QStringLiteral("info")).toString();
                const QString literal = reader.readElementText();
                const QString label = name == QLatin1String("code")          ? QStringLiteral("`")
                                      : name == QLatin1String("html_inline") ? QStringLiteral("html")
                                      : name == QLatin1String("code_block")  ? QStringLiteral("code") + info
                                                                             : QStringLiteral("htmlblock");
                startNode(label + u'"' + literal + u'"');
                const bool block = name == QLatin1String("code_block") || name == QLatin1String("html_block");
                view.text += block ? u' ' + literal + u' ' : literal;
                ++view.counts[name];
                continue;
            }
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
            // Counted: headings by level, lists by kind and nesting, items by their numbers.
            if (name == QLatin1String("heading"))
                ++view.counts[QStringLiteral("heading ") + label];
            else if (name == QLatin1String("block_quote") && inside("block_quote"))
                ++view.counts[QStringLiteral("block_quote nested")];
            if (name == QLatin1String("list")) {
                const bool ordered = attributes.value(QStringLiteral("type")) == QLatin1String("ordered");
                ++view.counts[ordered ? QStringLiteral("list ordered") : QStringLiteral("list bullet")];
                if (inside("item") || inside("tasklist"))
                    ++view.counts[QStringLiteral("list nested")];
                if (ordered && attributes.value(QStringLiteral("start")) != QLatin1String("1"))
                    ++view.counts[QStringLiteral("list ordered, start other than 1")];
            }
            if ((name == QLatin1String("item") || name == QLatin1String("tasklist")) && !open.empty() &&
                open.back().ordered) {
                view.orderedNumbers << open.back().number;
                if (open.back().number != 1)
                    ++view.counts[QStringLiteral("item ordered, number other than 1")];
                ++open.back().number;
            }
            if (name == QLatin1String("tasklist"))
                ++view.counts[QStringLiteral("item")];
            ++view.counts[name];
            startNode(label + u'(');
            Open entry{name};
            if (name == QLatin1String("list") && attributes.value(QStringLiteral("type")) == QLatin1String("ordered")) {
                entry.ordered = true;
                entry.number = attributes.value(QStringLiteral("start")).toLongLong();
            }
            open.push_back(entry);
        } else if (token == QXmlStreamReader::EndElement) {
            if (open.empty())
                continue;
            flushText();
            if (open.back().name != QLatin1String("document"))
                view.outline += u')';
            static const QStringList inlines = {"emph", "strong", "strikethrough", "link"};
            if (!inlines.contains(open.back().name))
                view.text += u' ';
            open.pop_back();
            if (!open.empty())
                open.back().wrote = true;
        }
    }
    view.text = view.text.simplified();
    return view;
}

CmarkView cmarkView(const QString &markdown) { return readCmarkView(test::cmarkGfm(markdown)); }

} // namespace

// The real-file measure: every ".md" file of the folder in ZORV_MARKDOWN_CORPUS imported
// and exported, the constructs cmark-gfm sees in each counted before and after.
TEST(NoteMarkdownRoundTrip, CountsOfAFolderOfRealFiles) {
    const QString folder = qEnvironmentVariable("ZORV_MARKDOWN_CORPUS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set ZORV_MARKDOWN_CORPUS to a folder of Markdown files to measure them";
    if (test::cmarkGfmExecutable().isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";
    // The exported texts go to ZORV_MARKDOWN_EXPORTED when it is set, to be looked at.
    const QString exportFolder = qEnvironmentVariable("ZORV_MARKDOWN_EXPORTED");
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    std::map<QString, std::pair<int, int>> totals;
    int sameText = 0;
    int sameNumbers = 0;
    QStringList changed;
    for (const QString &name : names) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString markdown = QString::fromUtf8(file.readAll());
        const CmarkView before = cmarkView(markdown);
        const QString exported = noteMarkdownAfterImport(markdown);
        if (!exportFolder.isEmpty()) {
            QFile out(exportFolder + u'/' + name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << name.toStdString();
            out.write(exported.toUtf8());
        }
        const CmarkView after = cmarkView(exported);
        for (const auto &[key, count] : before.counts)
            totals[key].first += count;
        for (const auto &[key, count] : after.counts)
            totals[key].second += count;
        if (before.text == after.text)
            ++sameText;
        else
            changed << name;
        if (before.orderedNumbers == after.orderedNumbers)
            ++sameNumbers;
    }
    QString table = QStringLiteral("%1 files\n").arg(names.size());
    for (const auto &[key, counts] : totals)
        table += QStringLiteral("%1 %2 -> %3\n").arg(key, -36).arg(counts.first, 7).arg(counts.second, 7);
    table += QStringLiteral("files whose text reads back the same: %1 of %2\n").arg(sameText).arg(names.size());
    table += QStringLiteral("files whose ordered items show the same numbers: %1 of %2\n")
                 .arg(sameNumbers)
                 .arg(names.size());
    if (!changed.isEmpty())
        table += QStringLiteral("text changed in: ") + changed.join(QStringLiteral(", ")) + u'\n';
    std::cout << table.toStdString();
}

// Each construct imported and exported, as cmark-gfm reads the text before and after:
// what the note holds reads back as it was written (no outline given), what it cannot
// hold as the outline given; the text is always the same.
TEST(NoteMarkdownRoundTrip, ConstructsReadBackAsWritten) {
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
        const QString exported = noteMarkdownAfterImport(markdown);
        const CmarkView before = cmarkView(markdown);
        const CmarkView after = cmarkView(exported);
        EXPECT_EQ(after.outline.toStdString(), c.outline ? std::string(c.outline) : before.outline.toStdString())
            << exported.toStdString();
        EXPECT_EQ(after.text.toStdString(), before.text.toStdString()) << exported.toStdString();
    }
}
