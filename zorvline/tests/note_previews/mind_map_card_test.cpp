// Mind-map note cards: the tolerant readers of stored nodes, the bounded preview
// tree, its two-sided layout with painted pixels, the card controller's choice of
// content and stale-data guard, and the stored view state of mind-map editors.
#include "../desktop_kit/kit_test_window.h"

#include "core/config/config_service.h"
#include "parts/note_previews/mind_map_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "parts/note_previews/mind_map_preview_data.h"
#include "parts/note_previews/mind_map_preview_layout.h"
#include "parts/note_previews/mind_map_preview_renderer.h"
#include "parts/note_previews/structured_preview_parse_cache.h"
#include "parts/editor/mindmap/stored_mind_map_state_holder.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorvline_shared/json.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zorv;
using namespace std::chrono_literals;
namespace mindreaders = zorv::mind_map_preview_readers;

namespace {

Json mindJ(const char *text) { return Json::parse(text); }

// A stored map: a root "r" and children given as (id, parent, extra keys).
QString mindMapDoc(const QStringList &nodes, const QString &extra = {}) {
    // The extra keys stand before nodes and must end in a comma, as "primaryRootId":"r", does.
    // Both markers are filled in one call, so a percent sign in a node is left alone.
    return QStringLiteral(R"({"docId":"d",%1"nodes":[%2]})").arg(extra, nodes.join(u','));
}
// Unlike the map helper, this one adds the comma before the extra keys itself. Callers pass them
// without one.
QString mindNode(const QString &id, const QString &parent, const QString &content, const QString &extra = {}) {
    QString out = QStringLiteral(R"({"uuid":"%1","content":"%2")").arg(id, content);
    // An empty parent leaves the key out altogether, which makes the node a root.
    if (!parent.isEmpty())
        out += QStringLiteral(R"(,"parentId":"%1")").arg(parent);
    if (!extra.isEmpty())
        out += u',' + extra;
    return out + u'}';
}

// The second argument is the note's title, which the tree falls back on when the JSON gives none.
MindMapPreviewData mindPreview(const QString &json, const QString &title = QStringLiteral("笔记")) {
    return MindMapPreviewData::fromDecoded(Json::parse(json.toStdString()), title);
}

class MindMapCardTest : public ::testing::Test {
protected:
    // Cleared before and after, because the parse cache lives as long as the process and content
    // parsed by one test could otherwise answer another.
    void SetUp() override { StructuredPreviewParseCache::instance().clear(); }
    void TearDown() override { StructuredPreviewParseCache::instance().clear(); }
};

// The reader takes a pointer, so the parsed value is held in a local that lives until the reader
// returns. An absent result means the value cannot be read, which is different from zero.
std::optional<qint64> mindInt(const char *json) {
    const Json j = Json::parse(json);
    return mindreaders::readInt(&j);
}
std::optional<double> mindDouble(const char *json) {
    const Json j = Json::parse(json);
    return mindreaders::readDouble(&j);
}
std::optional<bool> mindBool(const char *json) {
    const Json j = Json::parse(json);
    return mindreaders::readBool(&j);
}

// Stored maps may write the same value as a number or as text. The readers accept both, and give
// an absent result instead of a default when the value makes no sense.
TEST_F(MindMapCardTest, ScalarReadersAreTolerantAndBounded) {
    constexpr qint64 maxInt = std::numeric_limits<qint64>::max();
    struct IntCase {
        const char *json;
        std::optional<qint64> value;
    };
    // Fractions are cut towards zero, so -3.9 gives -3. Prefixed hex is read as a number, which
    // makes -0x10 equal -16, but exactly six digits are taken as a colour and get FF in front.
    // Values outside the signed 64-bit range stop at its ends; 18446744073709551615 is 2 to the
    // 64th minus 1 and becomes the maximum. A boolean is not read as 1.
    const IntCase ints[] = {
        {"12", 12},
        {"-3.9", -3},
        {"\" 42 \"", 42},
        {"\"-0x10\"", -16},
        {"\"0XfF\"", 255},
        {"\"#FFEE00\"", 0xFFFFEE00LL},     // six digits: opaque
        {"\"0x80FFEE00\"", 0x80FFEE00LL},  // eight digits keep their alpha
        {"\"#80FFEE00\"", 0x80FFEE00LL},
        {"\"7.8\"", 7},
        {"\"1e300\"", maxInt}, // saturates instead of overflowing
        {"\"-1e300\"", std::numeric_limits<qint64>::min()},
        {"1e300", maxInt},
        {"18446744073709551615", maxInt},
        {"\"NaN\"", std::nullopt},
        {"\"blue\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const IntCase &c : ints)
        EXPECT_EQ(mindInt(c.json), c.value) << c.json;
    // Text is parsed like a number here as well, while a list is not searched for one.
    EXPECT_EQ(mindDouble("\"2.5\""), 2.5);
    EXPECT_EQ(mindDouble("3"), 3.0);
    EXPECT_EQ(mindDouble("\"NaN\""), std::nullopt); // non-finite sizes are absent
    EXPECT_EQ(mindDouble("\"Infinity\""), std::nullopt);
    EXPECT_EQ(mindDouble("\"wide\""), std::nullopt);
    EXPECT_EQ(mindDouble("[1]"), std::nullopt);
    struct BoolCase {
        const char *json;
        std::optional<bool> value;
    };
    // Any number other than 0 is true. Words are matched after trimming and without regard to
    // case. "maybe" gives no answer instead of false, so callers can still apply their own
    // default.
    const BoolCase bools[] = {{"false", false}, {"\"false\"", false}, {"0", false},  {"\" No \"", false},
                              {"\"n\"", false}, {"\"yes\"", true},    {"2", true},   {"\"Y\"", true},
                              {"\"maybe\"", std::nullopt},            {"null", std::nullopt}};
    for (const BoolCase &c : bools)
        EXPECT_EQ(mindBool(c.json), c.value) << c.json;

    // Colours keep their low 32 bits.
    EXPECT_EQ(MindMapPreviewPainter::colorFromInt(0x1FF00FF00LL).rgba(), 0xFF00FF00u);
    EXPECT_EQ(MindMapPreviewNodeStyle::fromJson(mindJ(R"({"width":"NaN","height":"1e400","fontSize":"12"})")).width,
              std::nullopt);
}

TEST_F(MindMapCardTest, NodeTitlesSidesAndPositions) {
    // A list of pieces is joined with single blanks. Pieces may be objects with insert or text, or
    // bare values; the blank string adds nothing, not even a second separator.
    EXPECT_EQ(mindreaders::readNodeTitle(mindJ(R"({"content":[{"insert":"甲"},"  ",{"text":"乙"},7]})")), QStringLiteral("甲 乙 7"));
    // Keys holding blank text are passed over, so the label is reached after content and title.
    EXPECT_EQ(mindreaders::readNodeTitle(mindJ(R"({"content":"","title":"  ","label":"标签"})")), QStringLiteral("标签"));
    // With no text at all the kind of node gives the title. The type is trimmed and compared
    // without regard to case, and the keys image, formula and isTodo do the same job below.
    EXPECT_EQ(mindreaders::readNodeTitle(mindJ(R"({"nodeType":" IMAGE "})")), QStringLiteral("图片"));
    EXPECT_EQ(mindreaders::readNodeTitle(mindJ(R"({"image":"a.png"})")), QStringLiteral("图片"));
    EXPECT_EQ(mindreaders::readNodeTitle(mindJ(R"({"formula":"x^2"})")), QStringLiteral("公式"));
    EXPECT_EQ(mindreaders::readNodeTitle(mindJ(R"({"isTodo":"yes"})")), QStringLiteral("待办"));
    // Nothing usable gives no title instead of a placeholder, which leaves the choice of one to
    // the caller.
    EXPECT_EQ(mindreaders::readNodeTitle(mindJ(R"({"uuid":"x"})")), std::nullopt);

    // isLeft goes before side, and x plays no part in the explicit side, or the 500 would speak
    // for the right.
    EXPECT_EQ(mindreaders::readExplicitSide(mindJ(R"({"isLeft":"yes","side":"right","x":500})")), MindMapPreviewSide::left);
    EXPECT_EQ(mindreaders::readExplicitSide(mindJ(R"({"direction":"WEST"})")), MindMapPreviewSide::left);
    EXPECT_EQ(mindreaders::readExplicitSide(mindJ(R"({"placement":"右侧"})")), MindMapPreviewSide::right);
    // For a numeric side the sign counts: -2 is left, and 0 leaves the side open.
    EXPECT_EQ(mindreaders::readExplicitSide(mindJ(R"({"side":0})")), std::nullopt);
    EXPECT_EQ(mindreaders::readExplicitSide(mindJ(R"({"side":-2})")), MindMapPreviewSide::left);

    EXPECT_EQ(mindreaders::readNodeX(mindJ(R"({"x":"12.5"})")), 12.5);
    // An unreadable x does not end the search; the nested position is tried next.
    EXPECT_EQ(mindreaders::readNodeX(mindJ(R"({"x":"far","position":{"left":-4}})")), -4.0);
    // The offset object has no horizontal key, so it is passed over and the point's dx is used.
    EXPECT_EQ(mindreaders::readNodeX(mindJ(R"({"offset":{"y":1},"point":{"dx":3}})")), 3.0);
    EXPECT_EQ(mindreaders::readNodeX(mindJ(R"({"y":1})")), std::nullopt);
}

TEST_F(MindMapCardTest, PreviewTreeFromStoredNodes) {
    // "primaryRootId" names a node that is not the first: it is the root and its title wins.
    MindMapPreviewData d = mindPreview(mindMapDoc({mindNode(QStringLiteral("a"), {}, QStringLiteral("别的根")),
                                                   mindNode(QStringLiteral("r"), {}, QStringLiteral("中心主题")),
                                                   mindNode(QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("子"))},
                                                  QStringLiteral(R"("primaryRootId":"r",)")));
    // The note title 笔记 was passed in, but the root's own text goes before it.
    EXPECT_EQ(d.title, QStringLiteral("中心主题"));
    EXPECT_EQ(d.rootId, QStringLiteral("r"));
    ASSERT_EQ(d.children.size(), 1u);
    // The root and its one child. Node a is a second root in the stored list and stays out of the
    // tree.
    EXPECT_EQ(d.nodeCount(), 2);

    // A collapsed root shows its title only, however "false" is written.
    for (const char *expand : {"false", "\"false\"", "0", "\"no\""}) {
        // The value is spliced in as written, so the loop covers a JSON boolean, quoted words and
        // a number.
        d = mindPreview(mindMapDoc({mindNode(QStringLiteral("r"), {}, QStringLiteral("根"),
                                             QStringLiteral("\"expand\":%1").arg(QLatin1String(expand))),
                                    mindNode(QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("子"))}));
        EXPECT_TRUE(d.children.empty()) << expand;
    }

    // Sides of the root's children without side keys, by x.
    d = mindPreview(mindMapDoc({mindNode(QStringLiteral("r"), {}, QStringLiteral("根"), QStringLiteral("\"x\":200")),
                                mindNode(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("左"), QStringLiteral("\"x\":100")),
                                mindNode(QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("右"), QStringLiteral("\"x\":300")),
                                mindNode(QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("无x"))}));
    // The root is at 200, so 100 falls to the left and 300 to the right. The child without an x
    // goes right by default.
    ASSERT_EQ(d.children.size(), 3u);
    EXPECT_EQ(d.children[0].side, MindMapPreviewSide::left);
    EXPECT_EQ(d.children[1].side, MindMapPreviewSide::right);
    EXPECT_EQ(d.children[2].side, MindMapPreviewSide::right);
    d = mindPreview(mindMapDoc({mindNode(QStringLiteral("r"), {}, QStringLiteral("根"), QStringLiteral("\"x\":0")),
                                mindNode(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("同x"), QStringLiteral("\"x\":0")),
                                mindNode(QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("负"), QStringLiteral("\"x\":-5,\"y\":1")),
                                mindNode(QStringLiteral("g"), QStringLiteral("b"), QStringLiteral("孙"))}));
    // An x equal to the root's counts as right; being left takes a strictly smaller value such as
    // -5.
    EXPECT_EQ(d.children[0].side, MindMapPreviewSide::right);
    EXPECT_EQ(d.children[1].side, MindMapPreviewSide::left);
    EXPECT_EQ(d.children[1].children.at(0).side, MindMapPreviewSide::left); // inherited

    // 40 children: the first 31 appear.
    QStringList many{mindNode(QStringLiteral("r"), {}, QStringLiteral("根"))};
    // The loop makes c0 to c39. The last one kept is number 30, which shows that stored order
    // decides and the later nodes are dropped.
    for (int i = 0; i < 40; ++i)
        many << mindNode(QStringLiteral("c%1").arg(i), QStringLiteral("r"), QStringLiteral("子%1").arg(i));
    d = mindPreview(mindMapDoc(many));
    EXPECT_EQ(d.children.size(), 31u);
    EXPECT_EQ(d.children.back().title, QStringLiteral("子30"));
    // The 31 children and the root.
    EXPECT_EQ(d.nodeCount(), 32);

    // A chain of six shows three levels below the root.
    QStringList chain{mindNode(QStringLiteral("n0"), {}, QStringLiteral("根"))};
    // Builds n0 to n5, where each node hangs under the one before it.
    for (int i = 1; i < 6; ++i)
        chain << mindNode(QStringLiteral("n%1").arg(i), QStringLiteral("n%1").arg(i - 1), QStringLiteral("层%1").arg(i));
    d = mindPreview(mindMapDoc(chain));
    // The root and depths 1 to 3. The nodes n4 and n5 are stored but not taken in.
    EXPECT_EQ(d.nodeCount(), 4);
    EXPECT_EQ(d.children.at(0).children.at(0).children.at(0).depth, 3);
    // The node at depth 3 has a stored child, n4, yet its list is empty because the depth limit
    // cuts there.
    EXPECT_TRUE(d.children.at(0).children.at(0).children.at(0).children.empty());

    // A cycle yields no repeated node; a blank child title reads "思维导图".
    d = mindPreview(mindMapDoc({mindNode(QStringLiteral("r"), {}, QStringLiteral("根")),
                                mindNode(QStringLiteral("a"), QStringLiteral("r"), QString()),
                                mindNode(QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("乙")),
                                mindNode(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("回到甲"))}));
    // The root, a and b. The second entry for a hangs under b and would close the loop, so it is
    // not added again.
    EXPECT_EQ(d.nodeCount(), 3);
    // The first entry's blank title is replaced by the default. The text 回到甲 from the repeated
    // entry does not fill in for it.
    EXPECT_EQ(d.children.at(0).title, QStringLiteral("思维导图"));

    // Colours as "#" and six digits, or "0x" and eight.
    d = mindPreview(mindMapDoc({mindNode(QStringLiteral("r"), {}, QStringLiteral("根"),
                                         QStringLiteral(R"("backgroundColor":"#FFEE00","fontColor":"0x80112233")"))}));
    // Six digits become opaque and eight keep their alpha, just as in the integer reader.
    EXPECT_EQ(d.rootStyle.backgroundColor, 0xFFFFEE00LL);
    EXPECT_EQ(d.rootStyle.fontColor, 0x80112233LL);

    // Not a map: the fallback with the note title, or "思维导图".
    EXPECT_EQ(MindMapPreviewData::fromDecoded(mindJ("[1,2]"), QStringLiteral(" 题 ")).title, QStringLiteral("题"));
    // An object with an empty root does not qualify as a map either, and a blank note title counts
    // as none.
    EXPECT_EQ(MindMapPreviewData::fromDecoded(mindJ(R"({"root":{}})"), QStringLiteral("  ")).title, QStringLiteral("思维导图"));
    EXPECT_EQ(MindMapPreviewData::fallback(std::nullopt).nodeCount(), 1);
    // The fingerprint follows the content.
    EXPECT_EQ(mindPreview(mindMapDoc(chain)).fingerprint, mindPreview(mindMapDoc(chain)).fingerprint);
    // The equal pair above was parsed twice from scratch, so the fingerprint depends on content
    // and not on the object. Other nodes give another one.
    EXPECT_NE(mindPreview(mindMapDoc(chain)).fingerprint, mindPreview(mindMapDoc(many)).fingerprint);
    // As many characters as a SHA-256 digest written in hex.
    EXPECT_EQ(mindPreview(mindMapDoc(chain)).fingerprint.size(), 64);
}

// The check separates maps from other JSON that a note may store, such as rich text, so a lone key
// with a common name is not enough.
TEST_F(MindMapCardTest, RecognitionOfMindMapJson) {
    struct Case {
        const char *json;
        bool mindMap;
    };
    // A nodes list counts when a node carries an id, and a bare x does not do. An empty list needs
    // a key of its own beside it, and noteId is enough even with a null value. A root needs a
    // title, and children need a rootTitle. The rich-text document and the plain list are turned
    // down.
    const Case cases[] = {{R"({"nodes":[{"uuid":"a"}]})", true},
                          {R"({"nodes":[{"x":1}]})", false},
                          {R"({"nodes":[],"primaryRootId":"r"})", true},
                          {R"({"nodes":[],"noteId":null})", true},
                          {R"({"nodes":[]})", false},
                          {R"({"root":{"title":"t"}})", true},
                          {R"({"rootNode":{"x":1}})", false},
                          {R"({"children":[],"rootTitle":"t"})", true},
                          {R"({"children":[]})", false},
                          {R"({"type":"doc","content":[{"type":"paragraph"}]})", false},
                          {R"([1])", false}};
    for (const Case &c : cases)
        EXPECT_EQ(MindMapPreviewData::looksLikeMindMapJson(mindJ(c.json)), c.mindMap) << c.json;
}

TEST_F(MindMapCardTest, LayoutNumbers) {
    // Only a root: 126 by 38, centred, at scale 1.
    auto layout = MindMapPreviewLayoutEngine::layout(QSizeF(280, 120), MindMapPreviewData::fallback(QStringLiteral("根")));
    EXPECT_EQ(layout->scale, 1.0);
    ASSERT_EQ(layout->nodes.size(), 1u);
    // Centred in 280 by 120: (280 - 126) / 2 is 77 and (120 - 38) / 2 is 41.
    EXPECT_EQ(layout->nodes[0].rect, QRectF(77, 41, 126, 38));

    // A style width of 1000 on a depth-1 node: 1.45 × 108; 0 keeps 108.
    EXPECT_NEAR(MindMapPreviewLayoutEngine::nodeSize(1, MindMapPreviewNodeStyle{.width = 1000}).width(), 156.6, 1e-9);
    // A width of 0 is treated as not set, not as a very small one, so it is not raised to the
    // lower bound.
    EXPECT_EQ(MindMapPreviewLayoutEngine::nodeSize(1, MindMapPreviewNodeStyle{.width = 0}).width(), 108);
    // A height of 1 is raised to 0.72 of the base: 24 × 0.72 is 17.28. Sizes from a note can thus
    // shrink or stretch a node within bounds but not make it vanish.
    EXPECT_EQ(MindMapPreviewLayoutEngine::nodeSize(2, MindMapPreviewNodeStyle{.height = 1}).height(), 24 * 0.72);

    // Three right children: all to the right of the root; the picture is centred on the bounds.
    QStringList three{mindNode(QStringLiteral("r"), {}, QStringLiteral("根"))};
    for (int i = 0; i < 3; ++i)
        three << mindNode(QStringLiteral("c%1").arg(i), QStringLiteral("r"), QStringLiteral("子"));
    layout = MindMapPreviewLayoutEngine::layout(QSizeF(400, 200), mindPreview(mindMapDoc(three)));
    ASSERT_EQ(layout->nodes.size(), 4u);
    QRectF bounds;
    for (const auto &n : layout->nodes) {
        // Collects the box around the nodes, starting with the first rectangle.
        bounds = bounds.isNull() ? n.rect : bounds.united(n.rect);
        if (!n.isRoot) {
            // The first node in the list is the root, so its right edge is the one to clear.
            EXPECT_GT(n.rect.left(), layout->nodes[0].rect.right());
        }
    }
    // It is the whole picture that is centred, not the root, which sits left of the middle here.
    EXPECT_NEAR(bounds.center().x(), 200, 1e-6);
    EXPECT_NEAR(bounds.center().y(), 100, 1e-6);
    // One line for each node other than the root.
    EXPECT_EQ(layout->connectors.size(), 3u);

    // Seven children on each side: the seventh takes the first's palette; both sides start at 0.
    QStringList seven{mindNode(QStringLiteral("r"), {}, QStringLiteral("根"))};
    for (int i = 0; i < 7; ++i) {
        // Left and right children alternate in the stored list, yet the layout lists the root,
        // then the seven left ones at 1 to 7, then the right ones from 8.
        seven << mindNode(QStringLiteral("l%1").arg(i), QStringLiteral("r"), QStringLiteral("左"), QStringLiteral("\"isLeft\":true"));
        seven << mindNode(QStringLiteral("g%1").arg(i), QStringLiteral("r"), QStringLiteral("右"));
    }
    layout = MindMapPreviewLayoutEngine::layout(QSizeF(280, 120), mindPreview(mindMapDoc(seven)));
    // The root and twice seven children.
    ASSERT_EQ(layout->nodes.size(), 15u);
    EXPECT_EQ(layout->nodes[1].branchIndex, 0);
    EXPECT_EQ(layout->nodes[7].branchIndex, 6);
    EXPECT_EQ(layout->nodes[8].branchIndex, 0); // the right side counts from 0 again
    // Branch 6 has the same fill as branch 0, so the palette starts over after six colours.
    EXPECT_EQ(MindMapPreviewPainter::nodeFill(1, 6, false, {}), MindMapPreviewPainter::nodeFill(1, 0, false, {}));
    EXPECT_EQ(MindMapPreviewPainter::nodeFill(1, 0, false, {}).rgba(), 0xFFF10505u);
    // A large tree in a small card stops at 0.42.
    EXPECT_EQ(layout->scale, 0.42);
    // The cache answers the same object for the same content and size.
    EXPECT_EQ(MindMapPreviewLayoutEngine::layout(QSizeF(280, 120), mindPreview(mindMapDoc(seven))), layout);
    EXPECT_NE(MindMapPreviewLayoutEngine::layout(QSizeF(281, 120), mindPreview(mindMapDoc(seven))), layout);
    // Several sizes and trees have been laid out by now; the cache must stay within its capacity.
    EXPECT_LE(MindMapPreviewLayoutEngine::cacheSize(), MindMapPreviewLayoutEngine::cacheCapacity);

    // Unbounded areas lay out for 280 by 120.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(MindMapPreviewRenderer::resolveArea(QSizeF(inf, std::nan(""))), QSizeF(280, 120));
    // Each side is judged on its own: the negative width is replaced while the usable height of 90
    // stays.
    EXPECT_EQ(MindMapPreviewRenderer::resolveArea(QSizeF(-1, 90)), QSizeF(280, 90));
}

TEST_F(MindMapCardTest, ColoursAndPaintedPixels) {
    // A pale fill without a font colour gets black at 87%; a dark fill white.
    EXPECT_EQ(MindMapPreviewPainter::nodeTextColor(1, 0, false, MindMapPreviewNodeStyle{.backgroundColor = 0xFFFFF59DLL}).rgba(),
              0xDD000000u);
    EXPECT_EQ(MindMapPreviewPainter::nodeTextColor(1, 0, false, MindMapPreviewNodeStyle{.backgroundColor = 0xFF202020LL}).rgba(),
              0xFFFFFFFFu);
    EXPECT_EQ(MindMapPreviewPainter::nodeTextColor(2, 7, false, {}).rgba(), 0xFF4E3728u);
    // The tolerance leaves room for an alpha rounded to 8 bits: 224 / 255 is about 0.8784.
    EXPECT_NEAR(MindMapPreviewPainter::connectorColor(2, {}).alphaF(), 0.88, 0.002);

    const MindMapPreviewData data = mindPreview(mindMapDoc(
        {mindNode(QStringLiteral("r"), {}, QStringLiteral("根")),
         mindNode(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("甲")),
         mindNode(QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("乙"),
                  QStringLiteral(R"("backgroundColor":"#00AA00","borderColor":"#0000FF")"))}));
    // The layout has the same size as the image, so its rectangles can be used as pixel positions
    // directly.
    auto layout = MindMapPreviewLayoutEngine::layout(QSizeF(300, 140), data);
    QImage image(300, 140, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    MindMapPreviewPainter(layout, QColor(255, 0, 0)).paint(p);
    // Painting has to end before the pixels are read.
    p.end();
    const QRectF root = layout->nodes[0].rect;
    // A point a few pixels in from the left edge and at half height lies on the fill, clear of the
    // outline.
    EXPECT_EQ(image.pixel(int(root.left() + 6), int(root.center().y())), 0xFF111111u);
    const QRectF first = layout->nodes[1].rect;
    EXPECT_EQ(image.pixel(int(first.left() + 4), int(first.center().y())), 0xFFF10505u);
    const QRectF second = layout->nodes[2].rect;
    // The stored colour replaces the one that the palette would give this branch.
    EXPECT_EQ(image.pixel(int(second.left() + 4), int(second.center().y())), 0xFF00AA00u);
    // Its border colour outlines it with a stroke as wide as the scale.
    const QColor edge = image.pixelColor(int(second.center().x()), int(std::floor(second.top())));
    EXPECT_GT(edge.blue(), edge.red()) << edge.name().toStdString();
    // Between the root and the first child runs its connector.
    const QPointF mid = (layout->connectors[0].start + layout->connectors[0].end) / 2;
    // Any colour but the white background will do, which keeps the check independent of how the
    // line's edge is blended.
    EXPECT_NE(image.pixel(mid.toPoint()), 0xFFFFFFFFu);
}

TEST_F(MindMapCardTest, ControllerChoosesContentAndGuardsAgainstStaleData) {
    // The count includes the root, so mapOf(10) has nine children and mapOf(1) would be a root
    // alone.
    auto mapOf = [](int nodes) {
        QStringList list{mindNode(QStringLiteral("r"), {}, QStringLiteral("根"))};
        for (int i = 1; i < nodes; ++i)
            list << mindNode(QStringLiteral("c%1").arg(i), QStringLiteral("r"), QStringLiteral("子"));
        return mindMapDoc(list);
    };
    const auto t = Moment::fromMicrosecondsSinceEpoch(1000);
    // Both candidates are valid maps, and the fuller one is taken: 12 nodes against 10.
    EXPECT_EQ(MindMapCardController::resolvePreviewContent(QStringLiteral("题"), mapOf(10), QStringLiteral("n"),
                                                           mapOf(12), QString(), t),
              mapOf(12));
    // The two texts differ only in the blanks around them, and the result carries none.
    EXPECT_EQ(MindMapCardController::resolvePreviewContent(QStringLiteral("题"), QStringLiteral("  ") + mapOf(10),
                                                           QStringLiteral("n"), mapOf(10) + QStringLiteral("  "), QString(), t),
              mapOf(10));
    // Plain text is not JSON and the rich-text document is not a map, so no candidate is left and
    // the result is empty.
    EXPECT_EQ(MindMapCardController::resolvePreviewContent(QStringLiteral("题"), QStringLiteral("不是 JSON"),
                                                           QStringLiteral("n"),
                                                           QStringLiteral(R"({"type":"doc","content":[]})"), QString(), t),
              QString());

    // Starts with 20 nodes at time 1000, the state that the following updates are measured
    // against.
    MindMapCardController controller(mapOf(20), QStringLiteral("题"), t, QStringLiteral("n"));
    EXPECT_EQ(controller.previewData().nodeCount(), 20);
    // Older and poorer: ignored entirely.
    controller.updateContent(mapOf(3), QStringLiteral("新题"), std::nullopt, QString(), Moment::fromMicrosecondsSinceEpoch(900));
    EXPECT_EQ(controller.previewData().nodeCount(), 20);
    // The title is checked too: an update turned down as stale must not get through in part and
    // pair a new title with the old map.
    EXPECT_EQ(controller.title(), QStringLiteral("题"));
    // The same update at a newer time is applied; without a time whatever the count.
    controller.updateContent(mapOf(3), QStringLiteral("新题"), std::nullopt, QString(), Moment::fromMicrosecondsSinceEpoch(1100));
    // Three nodes against 20 are accepted this time, because 1100 is later than 1000. A smaller
    // map alone is no reason to refuse.
    EXPECT_EQ(controller.previewData().nodeCount(), 3);
    // The update brought no id, so the one from the constructor stays.
    EXPECT_EQ(controller.noteId(), QStringLiteral("n"));
    controller.updateContent(mapOf(2), QStringLiteral("新题"), std::nullopt, QString(), std::nullopt);
    // Without a time there is nothing to compare, so the update is taken although it has fewer
    // nodes.
    EXPECT_EQ(controller.previewData().nodeCount(), 2);

    // Hand-over: the new controller starts from what the old card showed.
    MindMapCardController old(mapOf(20), QStringLiteral("题"), Moment::fromMicrosecondsSinceEpoch(2000), QStringLiteral("n"));
    MindMapCardController fresh(mapOf(3), QStringLiteral("题"), Moment::fromMicrosecondsSinceEpoch(1500), QStringLiteral("n"));
    // The new controller is both older, 1500 against 2000, and poorer, 3 nodes against 20. Keeping
    // its own data would make the card step back to an outdated map.
    fresh.onDidUpdateWidget(nullptr, &old);
    EXPECT_EQ(fresh.previewData().nodeCount(), 20);
}

TEST_F(MindMapCardTest, CardHeightsAndRendererKey) {
    kit_test::KitWindow win{QSize(400, 400)};
    MindMapCardController controller(QStringLiteral("{"), QStringLiteral("题"), std::nullopt);
    // Content that cannot be parsed does not leave the card without data: the result is a lone
    // root with the note's title.
    EXPECT_EQ(controller.previewData().title, QStringLiteral("题"));
    // Absent and 0 both give the default of 120, 150 is taken as it is, and 400 is capped at 180.
    for (auto [given, expected] : {std::pair<std::optional<double>, int>{std::nullopt, 120}, {0.0, 120}, {150.0, 150},
                                   {400.0, 180}}) {
        // The card is gone at the end of each round while the controller serves the next one.
        MindMapCard card(&controller, given, &win.window);
        EXPECT_EQ(card.height(), expected);
    }
    auto *card = new MindMapCard(&controller, 180.0, &win.window);
    card->setGeometry(0, 0, 300, 180);
    card->show();
    test::pump(80ms);
    ASSERT_TRUE(card->renderer());
    // The pointer turns null when the renderer is deleted, so the replacement can be seen without
    // touching a freed object.
    const QPointer<MindMapPreviewRenderer> first = card->renderer();
    // Neither the controller nor the update has a time, so the stale-data guard does not hold the
    // change back.
    controller.updateContent(QStringLiteral(R"({"nodes":[{"uuid":"r","content":"新根"}]})"), QStringLiteral("题"),
                             std::nullopt, QString(), std::nullopt);
    // The card swaps its renderer after the call, once events run, so the check has to wait.
    test::pump(80ms);
    EXPECT_TRUE(first.isNull()); // a new renderer for the changed note
    EXPECT_EQ(card->renderer()->data().title, QStringLiteral("新根"));
    // Deleted here because the controller is on the stack and must outlive the card.
    delete card;
}

TEST_F(MindMapCardTest, ViewStateIsStoredPerDocumentAndNote) {
    QTemporaryDir dir;
    // Drops whatever configuration an earlier test left, then starts the service in a directory of
    // its own, so the test neither reads nor writes real settings.
    configService().resetForTests();
    test::run(configService().init(dir.path()));
    auto holder = StoredMindMapStateHolder::instance();
    // The document has no document id, just the note id abc. The key writes the missing one as
    // null, which gives mindmap.state.null.abc.
    auto doc = std::make_shared<mindmap::MindDocument>(std::nullopt, QStringLiteral("abc"));
    doc->xScrollOffset = 12.5;
    doc->yScrollOffset = std::nullopt;
    test::run(holder->writeState(doc));
    EXPECT_EQ(configService().readConfig<double>(QStringLiteral("mindmap.state.null.abc.xOffset")), 12.5);
    // An absent offset leaves no value under its key; it is not stored as 0, which would read back
    // as a real position.
    EXPECT_EQ(configService().readConfig<double>(QStringLiteral("mindmap.state.null.abc.yOffset")), std::nullopt);

    auto again = std::make_shared<mindmap::MindDocument>(std::nullopt, QStringLiteral("abc"));
    // Set beforehand to show that reading leaves a field alone when the store has no value for it.
    again->yScrollOffset = 7;
    test::run(holder->readState(again));
    EXPECT_EQ(again->xScrollOffset, 12.5);
    EXPECT_EQ(again->yScrollOffset, 7); // nothing stored: unchanged

    // The same note under another document id gives another key, so the offset stored above does
    // not carry over.
    auto other = std::make_shared<mindmap::MindDocument>(QStringLiteral("d1"), QStringLiteral("abc"));
    test::run(holder->readState(other));
    EXPECT_EQ(other->xScrollOffset, std::nullopt);
    EXPECT_EQ(StoredMindMapStateHolder::stateKey(QStringLiteral("d1"), std::nullopt, QStringLiteral("yOffset")),
              QStringLiteral("mindmap.state.d1.null.yOffset"));
    // Resets the service while the temporary directory still exists; the directory is removed when
    // the test function ends.
    configService().resetForTests();
}

} // namespace
