// The Markdown writer's output read by cmark-gfm gives the blocks and marks of the
// source document.
#include "zorv_richtext/codec/markdown_codec.h"

#include "zorv_richtext/block_node.h"

#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    QString url;
    bool sameMarks(const Run &o) const {
        return bold == o.bold && italic == o.italic && strike == o.strike && url == o.url;
    }
};

// One line per leaf block: its kind, then its runs as text{marks}.
QString describe(const QString &kind, const std::vector<Run> &runs) {
    std::vector<Run> merged;
    for (const Run &r : runs) {
        if (r.text.isEmpty())
            continue;
        if (!merged.empty() && merged.back().sameMarks(r))
            merged.back().text += r.text;
        else
            merged.push_back(r);
    }
    QString out = kind + u':';
    for (const Run &r : merged) {
        out += u'[' + r.text + u'{';
        if (r.bold)
            out += u'b';
        if (r.italic)
            out += u'i';
        if (r.strike)
            out += u's';
        if (!r.url.isEmpty())
            out += QStringLiteral("->") + r.url;
        out += QStringLiteral("}]");
    }
    return out;
}

QStringList describeDocument(const RichTextDocument &document) {
    QStringList lines;
    document.forEachBlock([&](int, const BlockPtr &block) {
        if (auto code = blockCast<CodeBlockNode>(block)) {
            lines << QStringLiteral("code(%1):").arg(code->language) + code->code;
            return;
        }
        auto text = blockCast<TextBlockNode>(block);
        if (!text)
            return;
        std::vector<Run> runs;
        for (const InlinePtr &node : text->content()) {
            if (const TextRun *run = node->asTextRun()) {
                const TextAttributes &a = run->attributes();
                runs.push_back({run->text(), a.bold.value_or(false), a.italic.value_or(false),
                                a.lineThrough.value_or(false), a.url.value_or(QString())});
            }
        }
        QString kind = text->type() == BlockType::heading
                           ? QStringLiteral("h%1").arg(text->attributes().level.value_or(1))
                       : text->type() == BlockType::listItem ? QStringLiteral("item")
                                                             : QStringLiteral("p");
        lines << describe(kind, runs);
    });
    return lines;
}

QStringList describeCmarkXml(const QString &xml) {
    QStringList lines;
    QXmlStreamReader reader(xml);
    std::vector<Run> runs;
    Run marks;
    std::vector<Run> stack;
    QString kind;
    bool inItem = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const QString name = reader.name().toString();
        if (reader.isStartElement()) {
            if (name == QLatin1String("item"))
                inItem = true;
            if (name == QLatin1String("paragraph") || name == QLatin1String("heading")) {
                kind = name == QLatin1String("heading")
                           ? QStringLiteral("h") + reader.attributes().value(QStringLiteral("level")).toString()
                           : (inItem ? QStringLiteral("item") : QStringLiteral("p"));
                runs.clear();
                marks = Run();
            } else if (name == QLatin1String("code_block")) {
                const QString info = reader.attributes().value(QStringLiteral("info")).toString();
                QString code = reader.readElementText();
                if (code.endsWith(u'\n'))
                    code.chop(1);
                lines << QStringLiteral("code(%1):").arg(info) + code;
            } else if (name == QLatin1String("strong") || name == QLatin1String("emph") ||
                       name == QLatin1String("strikethrough") || name == QLatin1String("link")) {
                stack.push_back(marks);
                if (name == QLatin1String("strong"))
                    marks.bold = true;
                else if (name == QLatin1String("emph"))
                    marks.italic = true;
                else if (name == QLatin1String("strikethrough"))
                    marks.strike = true;
                else
                    marks.url = reader.attributes().value(QStringLiteral("destination")).toString();
            } else if (name == QLatin1String("text")) {
                Run r = marks;
                r.text = reader.readElementText();
                runs.push_back(r);
            }
        } else if (reader.isEndElement()) {
            if (name == QLatin1String("item"))
                inItem = false;
            if (name == QLatin1String("paragraph") || name == QLatin1String("heading")) {
                lines << describe(kind, runs);
            } else if (name == QLatin1String("strong") || name == QLatin1String("emph") ||
                       name == QLatin1String("strikethrough") || name == QLatin1String("link")) {
                marks = stack.back();
                stack.pop_back();
            }
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return lines;
}

TextAttributes attrs(bool bold, bool italic, std::optional<QString> url = {}, bool strike = false) {
    TextAttributes a;
    if (bold)
        a.bold = true;
    if (italic)
        a.italic = true;
    if (strike)
        a.lineThrough = true;
    a.url = std::move(url);
    return a;
}

} // namespace

TEST(MarkdownCmark, WriterOutputHasTheSourceStructure) {
    const QString cmark = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
    if (cmark.isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (see deps/apt.txt)";

    BlockAttributes h2;
    h2.level = 2;
    BlockAttributes bullet;
    const DocumentPtr document = RichTextDocument::create(
        1, BlockVector{
               TextBlockNode::create("h", BlockType::heading, InlineList{TextRun::create("Title *1*")}, h2),
               TextBlockNode::paragraph(
                   "p", InlineList{TextRun::create("plain "), TextRun::create("both", attrs(true, true)),
                                   TextRun::create(" 2*3 = 6 [x] a_b\\c ", attrs(false, false)),
                                   TextRun::create("bold *star*", attrs(true, false)),
                                   TextRun::create(" "),
                                   TextRun::create("link", attrs(false, false, "https://x.test/a b_(c)")),
                                   TextRun::create(" "),
                                   TextRun::create("plain link", attrs(false, false, "https://x.test/p?q=1")),
                                   TextRun::create(" "), TextRun::create("gone", attrs(false, false, {}, true))}),
               TextBlockNode::create("l", BlockType::listItem, InlineList{TextRun::create("item *one*")}, bullet),
               CodeBlockNode::create("c", {"```js\nconsole.log(1)\n```\n````", "js"}),
               TextBlockNode::paragraph("q", InlineList{TextRun::create("after")}),
               TextBlockNode::paragraph("e1", InlineList{TextRun::create("# not a heading")}),
               TextBlockNode::paragraph("e2", InlineList{TextRun::create("1. not a list")}),
               TextBlockNode::paragraph("e3", InlineList{TextRun::create("- nor this")}),
               TextBlockNode::paragraph("e4", InlineList{TextRun::create("> nor a quote")}),
               TextBlockNode::paragraph("e5", InlineList{TextRun::create("+ plus")}),
               TextBlockNode::paragraph("t1", InlineList{TextRun::create("~~x~~ and ~y~")}),
               TextBlockNode::paragraph("t2", InlineList{TextRun::create("<u>x</u> a < b <b>c</b> <https://x.test>")}),
           });
    const QString markdown = MarkdownCodec::encode(*document);

    QProcess process;
    process.start(cmark, {QStringLiteral("-e"), QStringLiteral("strikethrough"), QStringLiteral("-e"),
                          QStringLiteral("table"), QStringLiteral("-t"), QStringLiteral("xml")});
    ASSERT_TRUE(process.waitForStarted());
    process.write(markdown.toUtf8());
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(5000));
    const QString xml = QString::fromUtf8(process.readAllStandardOutput());

    EXPECT_EQ(describeCmarkXml(xml), describeDocument(*document)) << markdown.toStdString();
    // Our own reader agrees as well.
    EXPECT_EQ(describeDocument(*MarkdownCodec::decode(markdown)), describeDocument(*document))
        << markdown.toStdString();
}
