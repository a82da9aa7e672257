/*
 * Builds small block lists in memory, encodes them to HTML and compares the resulting string with
 * hand-written markup. The first half runs a table of cases through one loop, which picks exact or
 * partial comparison from the shape of the expected string. The second half encodes objects such
 * as images, tables and embeds one group at a time and checks the parts of the output around the
 * metadata attributes. The helpers supply paragraphs and the expected metadata text, so a change
 * to the metadata format or its escaping has to be made in them as well.
 */
#include "zorv_richtext/codec/html_codec.h"

#include "zorv_richtext/block_node.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

QString html(std::vector<BlockPtr> blocks) { return HtmlCodec::encodeBlocks(blocks); }

// Each paragraph built here gets the id "p", also when a case holds two of them. The expected
// metadata carries content and attributes but no id, so the repeat does not show.
BlockPtr htmlPara(InlineList content, BlockAttributes attrs = {}) {
    return TextBlockNode::paragraph(QStringLiteral("p"), std::move(content), std::move(attrs));
}

// The leading space lets the string follow a tag name directly. The JSON sits inside a
// double-quoted attribute, so its own quotes appear as &quot;.
const QString pMeta = QStringLiteral(
    R"( data-zorv-format="zorv-richtext:v1:paragraph" data-zorv-content="{&quot;content&quot;:[]}" data-zorv-attrs="{}")");

// Nothing is escaped here: text and attrs must arrive as they stand in the attribute, escaped
// first for JSON and then for HTML. A double quote in the run thus becomes a backslash followed by
// &quot;.
QString textMeta(const char *type, const char *text, const char *attrs = "{}") {
    return QStringLiteral(R"( data-zorv-format="zorv-richtext:v1:%1" data-zorv-content="{&quot;content&quot;:[{&quot;type&quot;:&quot;text&quot;,&quot;text&quot;:&quot;%2&quot;}]}" data-zorv-attrs="%3")")
        .arg(QLatin1String(type), QLatin1String(text), QLatin1String(attrs));
}

} // namespace

TEST(HtmlWriter, Blocks) {
    // Setting all marks on one run fixes the nesting order: colour span outside, then the link,
    // then em, with strong innermost.
    TextAttributes all;
    all.bold = true;
    all.italic = true;
    all.url = QStringLiteral("https://x/?a=1&b=2");
    // Colours are ARGB. Alpha FF gives the short form #FF0000, while the two values below, with a
    // lower alpha, give rgba().
    all.color = 0xFFFF0000LL;
    TextAttributes transparent;
    transparent.color = 0x00000000LL;
    TextAttributes half;
    // Alpha 0x80 is 128, and 128 / 255 gives 0.502 with three decimals; 33, 66 and 99 hex become
    // 51, 102 and 153.
    half.color = 0x80336699LL;
    BlockAttributes level9;
    // Beyond the HTML heading range: the tag is capped at h6 while the metadata keeps 9, so the
    // stored level is not lost.
    level9.level = 9;
    BlockAttributes quoted;
    quoted.quoted = true;
    // Without a listType, checked brings no checkbox, though the metadata still records it. With
    // listType ordered a set value brings one, even false; with task it appears although checked
    // is unset.
    BlockAttributes bulletChecked;
    bulletChecked.checked = true;
    BlockAttributes orderedUnchecked;
    orderedUnchecked.listType = QStringLiteral("ordered");
    orderedUnchecked.checked = false;
    BlockAttributes task;
    task.listType = QStringLiteral("task");
    BlockAttributes center;
    // The capital and the trailing space must be gone in the output, which expects "text-align:
    // center".
    center.alignment = QStringLiteral("Center ");
    BlockAttributes justify;
    // Gives no style, so the image stays a bare img; the centred one needs a figure to carry its
    // text-align.
    justify.alignment = QStringLiteral("justify");

    ImageBlockFields captioned;
    captioned.assetId = QStringLiteral("a.png");
    // With no altText set, the caption doubles as alt. The image below has neither and falls back
    // to its file name.
    captioned.caption = QStringLiteral("Cap");
    captioned.showWidth = 120.0;
    ImageBlockFields sized;
    sized.file = QStringLiteral("f.png");
    sized.width = 640;
    // showWidth becomes the width attribute, while width goes to data-width. 120.5 keeps its
    // fraction, whereas 120.0 above is written as 120.
    sized.showWidth = 120.5;

    TableCellNode::Fields wide;
    // The cell's paragraph gives only its text, without a p element, and the divider after it adds
    // nothing. The covered cell beside it writes no td, since the colspan of 2 already takes its
    // column.
    wide.columnSpan = 2;
    wide.blocks = BlockVector{TextBlockNode::paragraph("c", InlineList{TextRun::create("a")}),
                              DividerBlockNode::create("d")};
    TableCellNode::Fields covered;
    covered.covered = true;
    TableCellNode::Fields header;
    header.isHeader = true;
    header.alignment = QStringLiteral("right");
    TableModel table;
    table.rows = SharedList<TableRow>{TableRow{TableCellNode::create(wide), TableCellNode::create(covered)},
                                      TableRow{TableCellNode::create(header)}};

    VideoBlockFields video;
    video.assetId = QStringLiteral("v1");
    // The expected tag closes right after data-asset-id, so a ratio of zero must not add an
    // attribute there.
    video.aspectRatio = 0.0;

    struct Case {
        const char *name;
        std::vector<BlockPtr> blocks;
        QString expected;
    };
    // A quote block carries its metadata on the blockquote, but a quoted heading carries it on the
    // h1 inside a bare blockquote. CR LF counts as one break and gives a single br.
    const std::vector<Case> cases = {
        {"empty", {}, ""},
        {"empty paragraphs", {htmlPara({}), htmlPara({})}, "<p" + pMeta + "></p>\n<p" + pMeta + "></p>"},
        {"heading levels",
         {TextBlockNode::create("h", BlockType::heading, InlineList{TextRun::create("T")}, level9)},
         "<h6" + textMeta("heading", "T", "{&quot;level&quot;:9}") + ">T</h6>"},
        {"line breaks and escaping", {htmlPara(InlineList{TextRun::create("a\r\nb<&\"'")})},
         "<p" + textMeta("paragraph", "a\\r\\nb&lt;&amp;\\&quot;'") + ">a<br>b&lt;&amp;&quot;'</p>"},
        {"nested marks", {htmlPara(InlineList{TextRun::create("x", all)})},
         QStringLiteral("<span style=\"color: #FF0000\"><a href=\"https://x/?a=1&amp;b=2\"><em><strong>x</strong></em></a></span>")},
        {"colours", {htmlPara(InlineList{TextRun::create("t", transparent), TextRun::create("h", half)})},
         QStringLiteral("<span style=\"color: rgba(0, 0, 0, 0.000)\">t</span><span style=\"color: rgba(51, 102, 153, 0.502)\">h</span>")},
        {"bullet ignores checked",
         {TextBlockNode::create("l", BlockType::listItem, InlineList{TextRun::create("i")}, bulletChecked)},
         "<ul><li" + textMeta("listItem", "i", "{&quot;checked&quot;:true}") + ">i</li></ul>"},
        {"ordered unchecked",
         {TextBlockNode::create("l", BlockType::listItem, InlineList{TextRun::create("i")}, orderedUnchecked)},
         "<ol><li" + textMeta("listItem", "i", "{&quot;listType&quot;:&quot;ordered&quot;,&quot;checked&quot;:false}") +
             "><input type=\"checkbox\" disabled> i</li></ol>"},
        {"task", {TextBlockNode::create("l", BlockType::listItem, InlineList{TextRun::create("i")}, task)},
         "<ul><li" + textMeta("listItem", "i", "{&quot;listType&quot;:&quot;task&quot;}") +
             "><input type=\"checkbox\" disabled> i</li></ul>"},
        {"quote block", {TextBlockNode::create("q", BlockType::quote, InlineList{TextRun::create("q")})},
         "<blockquote" + textMeta("quote", "q") + "><p>q</p></blockquote>"},
        {"quoted heading", {TextBlockNode::create("h", BlockType::heading, InlineList{TextRun::create("T")}, quoted)},
         "<blockquote><h1" + textMeta("heading", "T", "{&quot;quoted&quot;:true}") + ">T</h1></blockquote>"},
        {"divider", {DividerBlockNode::create("d")},
         R"(<hr data-zorv-format="zorv-richtext:v1:divider" data-zorv-content="{}" data-zorv-attrs="{}">)"},
    };
    // Expectations without metadata are the inline part of the output.
    for (const Case &c : cases) {
        const QString out = html(c.blocks);
        // Nested marks and colours expect only inline markup that lies inside a p with metadata,
        // so they are searched for as a fragment. A new case whose expected string starts with a
        // tag and lacks data-zorv-format gets the same looser check. The empty case goes to the
        // exact comparison.
        if (c.expected.startsWith(u'<') && !c.expected.contains(QStringLiteral("data-zorv-format")) && !c.blocks.empty())
            EXPECT_TRUE(out.contains(c.expected)) << c.name << ": " << out.toStdString();
        else
            EXPECT_EQ(out, c.expected) << c.name;
    }

    // Objects: check the parts after the metadata.
    const QString images = html({ImageBlockNode::create("i", captioned), ImageBlockNode::create("j", sized, center),
                                 ImageBlockNode::create("k", sized, justify)});
    const QStringList lines = images.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<figure><img data-zorv-format=\"zorv-richtext:v1:image\"")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" src=\"a.png\" alt=\"Cap\" width=\"120\"><figcaption>Cap</figcaption></figure>")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("<figure style=\"text-align: center\"><img ")));
    EXPECT_TRUE(lines[1].endsWith(
        QStringLiteral(" src=\"f.png\" alt=\"f.png\" width=\"120.5\" data-width=\"640\"></figure>")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("<img ")));

    const QString tableHtml = html({TableBlockNode::create("t", table)});
    EXPECT_TRUE(tableHtml.endsWith(QStringLiteral(
        "><tr><td colspan=\"2\">a</td></tr><tr><th style=\"text-align: right\"></th></tr></table>")))
        << tableHtml.toStdString();

    const QString videoHtml = html({VideoBlockNode::create("v", video)});
    EXPECT_TRUE(videoHtml.endsWith(QStringLiteral(" src=\"v1\" data-zorv-block=\"video\" data-asset-id=\"v1\"></video>")))
        << videoHtml.toStdString();

    // A label that is present but empty gives @mention; a missing label gives the id, @u1. The
    // formula and other embeds together add one U+FFFC. For the image, id becomes src, text
    // becomes alt, and the caption is written twice, as title and data-caption.
    const QString inlineHtml = html({htmlPara(InlineList{
        InlineEmbed::create("mention", Json{{"label", ""}, {"id", "u1"}}), InlineEmbed::create("mention", Json{{"id", "u1"}}),
        InlineEmbed::create(" formula "), InlineEmbed::create("other"),
        InlineEmbed::create("image", Json{{"id", "i"}, {"text", "t"}, {"width", "12"}, {"caption", "c"}})})});
    EXPECT_TRUE(inlineHtml.endsWith(QStringLiteral("\">@mention@u1\uFFFC<img src=\"i\" alt=\"t\" width=\"12\" title=\"c\" "
                                                   "data-caption=\"c\"></p>")))
        << inlineHtml.toStdString();

    const QString embedHtml = html({BlockEmbedNode::create("e", "formula", Json::object(), "x<y")});
    EXPECT_TRUE(embedHtml.endsWith(QStringLiteral(" data-zorv-block=\"embed\" data-embed-type=\"formula\">x&lt;y</div>")))
        << embedHtml.toStdString();

    // No title or icon is passed; the expected output still has both, with Danger as the title.
    const QString callout = html({CalloutBlockNode::create("k", InlineList{TextRun::create("b")}, "danger")});
    EXPECT_TRUE(callout.endsWith(QStringLiteral(
        " class=\"zorv-callout\" data-zorv-block=\"callout\" data-callout-variant=\"danger\" data-callout-icon=\"\u26D4\">"
        "<div data-callout-title>Danger</div><div data-callout-body>b</div></aside>")))
        << callout.toStdString();

    FileBlockFields file;
    file.name = QStringLiteral("a&b.pdf");
    file.file = QStringLiteral("/tmp/a.pdf");
    file.size = 10;
    file.uploadStatus = FileUploadStatus::pending;
    const QString fileHtml = html({FileBlockNode::create("f", file)});
    EXPECT_TRUE(fileHtml.endsWith(QStringLiteral(
        " href=\"/tmp/a.pdf\" data-zorv-block=\"file\" data-size=\"10\" data-file=\"/tmp/a.pdf\" "
        "data-upload-status=\"pending\">a&amp;b.pdf</a>")))
        << fileHtml.toStdString();
}
