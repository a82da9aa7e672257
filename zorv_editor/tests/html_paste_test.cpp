// Pasted HTML into block elements, through gumbo and the styled tree: the editor's
// own copies, foreign HTML, pictures and deep pages.
#include "copy_sample_fixtures.h"
#include "editor_asset_fixtures.h"
#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/test_support.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/html_paste.h"
#include "zorv_html/replaced_element.h"
#include "zorv_html/styled_element.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::editor;
using namespace zorv::editor::fixtures;

namespace {

// A run as "text{flags}"; flags: b bold, i italic, u underline, s line-through,
// url=..., color=#hex, bg=..., indent=n, item=...
QString pasteRun(const ZovTextElement &run) {
    // The order of these checks fixes the order of the flags in the output, so an expected string
    // has to follow it: bold, strike, colour, indent and item print as
    // {b,s,color=...,indent=2,item=li}.
    QStringList flags;
    // Bold and italic have three states. Unset prints nothing, true prints "b" and an explicit
    // false prints "!b", which lets a test see that a normal weight inside a bold paragraph was
    // recorded and not just left out.
    if (run.bold)
        flags << (*run.bold ? QStringLiteral("b") : QStringLiteral("!b"));
    if (run.italic)
        flags << (*run.italic ? QStringLiteral("i") : QStringLiteral("!i"));
    // Unlike bold, a false underline or line-through prints nothing, the same as an unset one.
    if (run.underline && *run.underline)
        flags << QStringLiteral("u");
    if (run.lineThrough && *run.lineThrough)
        flags << QStringLiteral("s");
    if (run.url)
        flags << QStringLiteral("url=") + *run.url;
    // The number is printed as eight hex digits, padded with zeros, with the alpha byte first:
    // 4294901760 comes out as ffff0000.
    if (run.color)
        flags << QStringLiteral("color=%1").arg(quint32(*run.color), 8, 16, QLatin1Char('0'));
    if (run.background)
        flags << QStringLiteral("bg=%1").arg(*run.background);
    if (run.indent)
        flags << QStringLiteral("indent=%1").arg(*run.indent);
    if (run.itemType)
        flags << QStringLiteral("item=") + *run.itemType;
    return run.text.value_or(QString()) + (flags.isEmpty() ? QString() : u'{' + flags.join(u',') + u'}');
}

// One line per block: its kind and its runs.
QString pasteBlock(const ZovElement &element) {
    switch (element.kind()) {
    case ElementKind::text: {
        const auto &t = static_cast<const ZovTextElement &>(element);
        QStringList runs;
        // A text element can carry its own text, child runs or both. Its own run goes first, so a
        // block holding "x" itself and one holding a single child "x" print alike, as text[x].
        if (t.text)
            runs << pasteRun(t);
        for (const ZovTextElement &child : t.children)
            runs << pasteRun(child);
        QString head = t.type;
        // Level 0 adds no digit: a heading of level 2 prints as title2, a plain paragraph as text.
        if (t.level)
            head += QString::number(t.level);
        return head + u'[' + runs.join(u'|') + u']';
    }
    case ElementKind::image: {
        const auto &i = static_cast<const ZovImageElement &>(element);
        return QStringLiteral("image %1x%2").arg(i.width).arg(i.height);
    }
    case ElementKind::code: {
        const auto &c = static_cast<const ZovCodeElement &>(element);
        return QStringLiteral("code[") + c.language + QStringLiteral("] ") + c.code;
    }
    default:
        return element.type;
    }
}

QStringList pasteBlocks(const ElementList &elements) {
    QStringList out;
    for (const auto &element : elements)
        out << pasteBlock(*element);
    return out;
}

// Gives each test its own temporary folder, with the copy cache and the assets in separate
// subfolders of it, and a local server for the pictures that count as coming from the web.
class HtmlPasteTest : public ::testing::Test {
protected:
    // Has to stay the first member: the manager and the copy service build their paths from it
    // during initialization, and as members are destroyed in reverse order, the folder outlives
    // both.
    QTemporaryDir dir;
    TestAssetsManager manager{dir.path() + QStringLiteral("/space")};
    CopyService copies{dir.path() + QStringLiteral("/documents")};
    test::FakeMakerServer server{false};

    QString serve(const QString &path, const QByteArray &bytes) {
        // The bytes are captured by value because the reply is made later, when a request comes in
        // and the caller's array may be gone.
        server.route("GET", path, [bytes](const test::FakeRequest &) { return test::FakeReply::raw(bytes, 200, "image/png"); });
        return server.baseUrl() + path;
    }
    QStringList paste(const QString &html) { return pasteBlocks(test::run(parseHtmlBlock(copies, &manager, html))); }
};

// Runs the work on a thread with a 256 KB stack.
void onSmallPasteStack(const std::function<void()> &work) {
    QThread *thread = QThread::create(work);
    // The size has to be set before start(), as it has no effect on a thread that already runs.
    thread->setStackSize(256 * 1024);
    thread->start();
    // Waits up to five minutes. On a timeout the assertion returns before the delete, which
    // matters because destroying a QThread that is still running ends the program.
    ASSERT_TRUE(thread->wait(300000));
    delete thread;
}

} // namespace

TEST(HtmlPasteTags, TheStyledTreeGetsTheEightySixTags) {
    const QStringList &tags = htmlPasteTags();
    // The size counts entries, not distinct names. As "rt" is in the list twice, removing
    // duplicates would change the 86.
    EXPECT_EQ(tags.size(), 86);
    EXPECT_EQ(tags.count(QStringLiteral("rt")), 2);
    for (const char *tag : {"abbr", "h6", "a", "img", "svg", "math", "details", "thead", "th", "td", "col", "colgroup"})
        EXPECT_TRUE(tags.contains(QString::fromLatin1(tag))) << tag;
    // A tag outside the list loses its whole content on paste, as the "custom" case in
    // ForeignHtmlBecomesStyledBlocks shows, so adding one of these would change what a paste
    // keeps.
    for (const char *tag : {"input", "label", "textarea", "script", "style", "custom"})
        EXPECT_FALSE(tags.contains(QString::fromLatin1(tag))) << tag;
}

TEST_F(HtmlPasteTest, TheEditorsOwnCopyPastesAsExactCopiesEvenAfterARestart) {
    {
        // A second service writes the cache to the same folder and is gone before the paste. The
        // fixture's own service saved nothing itself, so it can find the elements only through
        // that folder.
        CopyService before(copies.folder());
        test::run(before.saveCopyCache(copySampleElements(), QStringLiteral("11111111-3b2d-11ef-9a4c-0242ac120002")));
    }
    const QString html = CopyService::copyHtml(QStringLiteral("11111111-3b2d-11ef-9a4c-0242ac120002"),
                                               copySampleElements(), CopyHtmlEnding::document);
    const ElementList blocks = test::run(parseHtmlBlock(copies, &manager, html));
    // One block per copied element, dividers, tables and unknown kinds included.
    EXPECT_EQ(elementsToJson(blocks), elementsToJson(copySampleElements()));
    EXPECT_TRUE(manager.infoRequests.isEmpty());
}

TEST_F(HtmlPasteTest, HtmlWithACopyIdThatMatchesNothingIsReadAsHtml) {
    // The cache holds an entry under a different id, so the lookup below misses on the id and not
    // because the cache is empty.
    test::run(copies.saveCopyCache(copySampleElements(), QStringLiteral("the-cached-id")));
    EXPECT_EQ(paste(QStringLiteral("<html><body copyid='another-id'><p>from elsewhere</p></body></html>")),
              QStringList{"text[from elsewhere]"});
}

TEST_F(HtmlPasteTest, ForeignHtmlBecomesStyledBlocks) {
    // Each case compares the printed form of the complete paste, so a wrong split, a lost run and
    // an extra flag all fail. Inline tags make runs within a block, while "br" and a new paragraph
    // start another block. Bare text before a "div" shares a block with the div's text, as two
    // runs.
    struct Case {
        const char *html;
        QStringList blocks;
    } cases[] = {
        {"<p>plain <b>bold</b></p><p>second</p>", {"text[plain |bold{b}]", "text[second]"}},
        {"<h2>Head <i>it</i></h2><p>after</p>", {"title2[Head |it{i}]", "text[after]"}},
        {"<p style=\"font-weight:700\">heavy <span style=\"font-weight:400\">light</span></p>",
         {"text[heavy {b}|light{!b}]"}},
        {"<pre lang=\"python\">x = 1\n  y &lt; 2</pre><pre>plain</pre>", {"code[python] x = 1\n  y < 2", "code[text] plain"}},
        // A link with text is a run of that text and the link only.
        {"<p><b>a <a href=\"https://x.example/?q=1\">link</a> b</b></p>",
         {"text[a {b}|link{url=https://x.example/?q=1}| b{b}]"}},
        {"<p><a href=\"u\"></a>empty link</p>", {"text[empty link]"}},
        {"<p>one<br>two</p>", {"text[one]", "text[two]"}},
        {"<p>a<custom>dropped <b>too</b></custom>b</p>", {"text[a|b]"}},
        {"<video src=\"v.mp4\">video text</video><svg><text>svg text</text></svg><p>kept</p>", {"text[kept]"}},
        {"<p><span style=\"color:#ff0000;text-decoration:underline line-through\">css</span></p>",
         {"text[css{u,s,color=ffff0000}]"}},
        // Decorations come from a text's own (inline) style only, not from the
        // default style of "u" around it.
        {"<p><em>it</em> <strong>strong</strong> <u>under</u></p>", {"text[it{i}| |strong{b}| |under]"}},
        // The attributes the editor's own HTML writes.
        {"<p itemType=\"li\" indent=\"2\"><font color=\"4294901760\" background=\"oops\" lineThrough=\"true\" "
         "bold=\"true\">item</font></p>",
         {"text[item{b,s,color=ffff0000,indent=2,item=li}]"}},
        // An indent past the int range is skipped, not narrowed to another one.
        {"<p indent=\"-2147483649\">a</p><p indent=\"2147483648\">b</p><p indent=\"-2147483648\">c</p>"
         "<p indent=\" 2147483647 \">d</p>",
         {"text[a]", "text[b]", "text[c{indent=-2147483648}]", "text[d{indent=2147483647}]"}},
        {"中文 😀<div>块</div>", {"text[中文 😀|块]"}},
        {"<table><tr><td>c1</td><td>c2</td></tr></table>", {"text[c1]", "text[c2]"}},
    };
    for (const Case &c : cases) {
        // The cases share one expectation line, so the trace names the HTML that failed.
        SCOPED_TRACE(c.html);
        EXPECT_EQ(paste(QString::fromUtf8(c.html)), c.blocks);
    }
}

TEST_F(HtmlPasteTest, ElementsKeepTheRecordOfTheirOwnSubtreeOnly) {
    // This is the step before grouping: a flat list of runs, in which newLine marks the run that
    // ends a line. parseHtmlBlock hands out finished blocks instead.
    const ElementList elements = test::run(parseHtmlToBlockElement(
        QStringLiteral("<div><b>bold<i>both</i></b>plain</div><p>p</p>"), &manager));
    QStringList runs;
    for (const auto &element : elements)
        runs << pasteRun(static_cast<const ZovTextElement &>(*element)) + (element->newLine ? QStringLiteral("⏎") : QString());
    // "both" sits inside "b" and "i" and carries both flags, while "plain" comes after the closing
    // "b" and is free of them. It also ends the div's line, hence its mark.
    EXPECT_EQ(runs, (QStringList{"bold{b}", "both{b,i}", "plain⏎", "p⏎"}));
    // An unparsable colour is skipped with a console line.
    test::LogCapture log;
    test::run(parseHtmlToBlockElement(QStringLiteral("<font color='red'>x</font>"), &manager));
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid number (color): red")));
}

TEST_F(HtmlPasteTest, PicturesComeFromKnownAssetsOrWebSourcesOnly) {
    const QString uuid = QStringLiteral("6f1c0a52-3b2d-11ef-9a4c-0242ac120002");
    const QString known = dir.path() + QStringLiteral("/known.png");
    // The pictures differ in size, 9 x 4 for the known asset and 5 x 7 for the web one, so a
    // printed block tells which source it came from.
    ASSERT_TRUE(writeFileBytes(known, pictureBytes("PNG", QSize(9, 4))));
    manager.addKnown(uuid, known);
    const QString web = serve(QStringLiteral("web.png"), pictureBytes("PNG", QSize(5, 7)));
    const QString local = dir.path() + QStringLiteral("/local.png");
    ASSERT_TRUE(writeFileBytes(local, pictureBytes("PNG")));
    server.route("GET", QStringLiteral("stall.png"), [](const test::FakeRequest &) { return test::FakeReply::stalled(); });
    // Without a short limit the paste would wait on the stalled reply. After 300 ms the picture is
    // given up and the rest of the page still arrives.
    manager.setStallTimeoutMs(300);

    // Seven pictures go in and two come out. The first has both a known id and a web source, and
    // its 9 x 4 result shows that the id wins. The multi-argument arg() replaces all markers in
    // one pass, so a percent sign inside a path or address is not taken for another marker.
    const ElementList blocks = test::run(parseHtmlBlock(
        copies, &manager,
        QStringLiteral("<p>text<img id=\"%1\" src=\"%2\"></p><img src=\"%2\"><img src=\"%3\"><img src=\"file://%3\">"
                       "<img src=\"%4\"><img><h1>title<img src=\"%2\"></h1><p>end</p>")
            .arg(uuid, web, local, server.baseUrl() + QStringLiteral("stall.png"))));
    // A picture inside a paragraph becomes a block of its own after the paragraph's text, while
    // one inside a heading is dropped and the title stays.
    EXPECT_EQ(pasteBlocks(blocks), (QStringList{"text[text]", "image 9x4", "image 5x7", "title1[title]", "text[end]"}));
    const auto &first = static_cast<const ZovImageElement &>(*blocks.at(1));
    EXPECT_EQ(first.id, uuid);
    EXPECT_EQ(first.file, known);
    const auto &fetched = static_cast<const ZovImageElement &>(*blocks.at(2));
    // The fetched picture had no id in the HTML, so it gets a new one, which also names its folder
    // under the assets.
    EXPECT_TRUE(FileUtils::isUuidText(fetched.id));
    EXPECT_TRUE(fetched.file.startsWith(dir.path() + QStringLiteral("/space/assets/") + fetched.id + u'/'));
    // Only the web picture became a new asset: not the local file, not the heading's picture.
    EXPECT_EQ(manager.uploads.size(), 1);
    // Shows that the stalled source was really requested, so its missing block comes from the time
    // limit and not from skipping the address.
    EXPECT_EQ(server.stalledCount(), 1);
    // A source that was refused or timed out leaves no empty asset folder behind.
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/space/assets")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST(HtmlPasteDepth, DeepPagesWalkOnASmallStack) {
    // Through gumbo (which bounds the nesting) and the styled tree.
    QByteArray html;
    // The tags are never closed, so each one opens a level inside the one before.
    for (int i = 0; i < 20000; ++i)
        html += (i % 3 == 0) ? "<div>" : (i % 3 == 1) ? "<span>" : "<b>";
    html += "deep 文本";
    QStringList viaParser;
    // A styled tree nested 20,000 levels without any bound.
    QStringList unbounded;
    // Building, walking and destroying the trees all happen in here on the small stack. 256 KB
    // over 20,000 levels leaves about 13 bytes a level, so code that recursed once per level of
    // the unbounded tree would overflow, a destructor included.
    onSmallPasteStack([&] {
        HtmlPasteTree tree = buildHtmlPasteTree(QString::fromUtf8(html));
        viaParser = pasteBlocks(groupPastedElements(htmlTreeToElements(*tree.body, PastedImages())));

        auto node = std::unique_ptr<html::StyledElement>(
            new html::TextContentElement(QStringLiteral("bottom"), html::SharedStyle(), html::DomElement()));
        // Builds from the innermost text outwards: each turn moves the tree so far into a child
        // list and wraps it in a new parent, so the construction itself needs no recursion.
        for (int i = 0; i < 20000; ++i) {
            html::StyledElementList children;
            children.push_back(std::move(node));
            node = std::make_unique<html::StyledElement>(i % 2 ? QStringLiteral("div") : QStringLiteral("span"),
                                                         html::noElementId(), QStringList(), std::move(children),
                                                         html::SharedStyle(), html::DomElement());
        }
        html::StyledElementList top;
        top.push_back(std::move(node));
        const html::StyledElement body(QStringLiteral("body"), html::noElementId(), QStringList(), std::move(top),
                                       html::SharedStyle(), html::DomElement());
        EXPECT_TRUE(pastedImageNodes(body).empty());
        EXPECT_EQ(htmlElementText(body), QStringLiteral("bottom"));
        unbounded = pasteBlocks(groupPastedElements(htmlTreeToElements(body, PastedImages())));
    });
    // The levels hold nothing but the next level, so they add no empty blocks. The "b" tags among
    // them make the one run bold.
    EXPECT_EQ(viaParser, QStringList{"text[deep 文本{b}]"});
    EXPECT_EQ(unbounded, QStringList{"text[bottom]"});
}
