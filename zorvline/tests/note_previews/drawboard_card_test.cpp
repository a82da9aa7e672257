// Drawboard note cards: the shared parse cache (fingerprint bytes, recency and
// eviction), what a board's stored texts resolve to (renderable elements, size
// limits, text summaries), and the lazy canvas preview of the card controller
// through attach, dispose, hand-over and release, with the card view's fallback.
#include "../desktop_kit/kit_test_window.h"

#include "parts/note_previews/drawboard_card.h"
#include "parts/note_previews/drawboard_card_controller.h"
#include "parts/note_previews/drawboard_preview_document.h"
#include "parts/note_previews/structured_preview_parse_cache.h"
#include "parts/editor/drawboard/zorv_draw_note_card_data.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"
#include "kit/theme/desktop_theme_context.h"
#include "zorvline_shared/json.h"

#include <QImage>
#include <QPainter>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace zorv;
using namespace std::chrono_literals;
namespace dbpreview = zorv::drawboard_preview;

namespace {

// The elements go in exactly as given, so callers join several with commas themselves. Text stored
// in an element lands in the JSON unescaped, which means test strings must not hold a bare quote
// or backslash.
QString drawboardDoc(const QString &elements) {
    return QStringLiteral(R"({"schemaVersion":"2.0","layers":[{"id":"default","name":"Layer 1","visible":true,"locked":false,"opacity":1.0,"blendMode":"srcOver"}],"elements":[%1]})")
        .arg(elements);
}

// The chained arg calls fill the lowest marker still left, so an id must not contain something
// like "%2". The extra keys are spliced in after the style object and have to bring their own
// leading comma, as in ,"visible":false. Such an extra repeats a key that is already written as
// true, and the preview controller test relies on the later one counting.
QString drawboardRect(const QString &id, double left = 0, double top = 0, double right = 100, double bottom = 60,
                      const QString &extra = {}) {
    return QStringLiteral(R"({"id":"%1","type":"rect","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,)"
                          R"("rect":{"left":%2,"top":%3,"right":%4,"bottom":%5},)"
                          R"("style":{"color":4280391411,"strokeWidth":2.0,"opacity":1.0,"paintingStyle":"stroke"}%6})")
        .arg(id)
        .arg(left)
        .arg(top)
        .arg(right)
        .arg(bottom)
        .arg(extra);
}

// Both values are filled in by one two-argument arg call, so a percent sign in the text is not
// taken for a marker. The element has no visible, opacity or layerId key; the summary tests still
// expect its text, so absent keys count as shown.
QString drawboardText(const QString &id, const QString &text) {
    return QStringLiteral(R"({"id":"%1","type":"text","text":"%2","position":{"dx":10,"dy":20},"fontSize":24})").arg(id, text);
}

// Judges a bare element with no board, layer or id around it, so a table case depends on nothing
// but the keys written in it.
bool drawboardRenderable(const char *json) { return dbpreview::isRenderableElement(Json::parse(json)); }

class DrawboardCardTest : public ::testing::Test {
protected:
    // The cache is one instance shared by the whole process. Without clearing it here, entries
    // left by another test would upset the exact counts below and could answer a lookup that is
    // meant to build.
    void SetUp() override { StructuredPreviewParseCache::instance().clear(); }
    void TearDown() override { StructuredPreviewParseCache::instance().clear(); }
    // Gives scheduled work time to run before a check. Preview loads are scheduled rather than
    // done inside the call, so a test that looks at once would see no preview controller. Tests
    // that also show a card wait 120 ms.
    static void settle(std::chrono::milliseconds d = 60ms) { test::pump(d); }
};

// The length in front of a part counts UTF-8 bytes and not characters: 中 is one character but
// three bytes, hence 3. An absent part still writes its zero length, colon and zero byte.
TEST_F(DrawboardCardTest, FingerprintHashesLengthColonBytesAndZeroPerPart) {
    // 2:ab\0 0:\0 3:中\0, hashed by hand with SHA-256.
    EXPECT_EQ(StructuredPreviewParseCache::fingerprint({QStringLiteral("ab"), std::nullopt, QStringLiteral("中")}),
              QStringLiteral("a0395408985fd07d7e50e236ef29f3e4cbd3ae19084d8511c26f1a38b8f1c440"));
    // With no parts nothing is fed to the hash, so this differs from the case of one absent part,
    // which does contribute bytes.
    EXPECT_EQ(StructuredPreviewParseCache::fingerprint({}),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // Parts never run together: "a","bc" and "ab","c" differ; none and "" are alike.
    EXPECT_NE(StructuredPreviewParseCache::fingerprint({QStringLiteral("a"), QStringLiteral("bc")}),
              StructuredPreviewParseCache::fingerprint({QStringLiteral("ab"), QStringLiteral("c")}));
    // A consequence for callers is that a note field which changes from absent to empty keeps its
    // fingerprint, so the two cannot be told apart by key.
    EXPECT_EQ(StructuredPreviewParseCache::fingerprint({std::nullopt}),
              StructuredPreviewParseCache::fingerprint({QString()}));
}

// The order of use decides what goes. After the loop it runs from 0, the oldest, to 95; reading 0
// moves it to the end, which leaves 1 in front when the 97th key arrives.
TEST_F(DrawboardCardTest, CacheKeepsNinetySixEntriesAndEvictsTheLeastRecentlyUsed) {
    StructuredPreviewParseCache &cache = StructuredPreviewParseCache::instance();
    // Counts how often a builder runs, which is what tells a hit from a rebuild.
    int built = 0;
    // Keys are made afresh for every lookup, so a hit shows that keys compare by value. The number
    // goes into both the parts and the third argument, which makes different numbers give
    // different keys under the same kind.
    auto keyOf = [](int i) {
        return StructuredPreviewParseCache::key({QString::number(i)}, QStringLiteral("drawboard"), QString::number(i),
                                                std::nullopt, std::nullopt);
    };
    // The comma expression counts the build and then yields i as the cached value.
    for (int i = 0; i < 96; ++i)
        cache.getOrCreate<int>(keyOf(i), [&] { return ++built, i; });
    EXPECT_EQ(cache.size(), 96);
    // Using the first entry makes the second the least recently used.
    EXPECT_EQ(*cache.getOrCreate<int>(keyOf(0), [&] { return ++built, -1; }), 0);
    // Still 96: the lookup of key 0 was a hit, so the builder that would have returned -1 did not
    // run.
    EXPECT_EQ(built, 96);
    // At capacity one entry has to leave for the new one, so the size stays at 96 instead of
    // reaching 97.
    cache.getOrCreate<int>(keyOf(96), [&] { return ++built, 96; });
    EXPECT_EQ(cache.size(), 96);
    // These two checks come before key 1 is asked for again, because that lookup puts it back.
    EXPECT_TRUE(cache.contains(keyOf(0)));
    EXPECT_FALSE(cache.contains(keyOf(1)));
    // Key 1 is a miss now and is inserted as new. That pushes out key 2, by then the oldest, so
    // the size is again 96.
    EXPECT_EQ(*cache.getOrCreate<int>(keyOf(1), [&] { return ++built, 1; }), 1);
    // 96 builds in the loop, one for key 96 and one for the return of key 1.
    EXPECT_EQ(built, 98); // the evicted entry was worked out again
    // A value of another type under an equal key is replaced.
    EXPECT_EQ(*cache.getOrCreate<QString>(keyOf(1), [] { return QStringLiteral("text"); }), QStringLiteral("text"));
    EXPECT_EQ(cache.size(), 96);
}

// An element must have a known type, be visible and have usable geometry or text. A good rectangle
// does not help when the type is unknown or missing, as the sticker and the typeless case show.
TEST_F(DrawboardCardTest, RenderabilityByElementKind) {
    // The JSON text doubles as the failure message, so a failing row can be found without
    // counting.
    struct Case {
        const char *json;
        bool renderable;
    };
    // Edges or width and height both describe a box, and each extent must be above zero: left 10
    // and right 10 give width 0. In the row with left "0" the quoted edge is not taken as a
    // number, or 10 by 5 would render; the width of 0 decides instead. A path needs one complete
    // point, a polyline two, and {"x":1} without y is not complete. Lines accept nested points and
    // flat endX keys, even mixed. The string "false" does not hide an element, unlike the boolean.
    const Case cases[] = {
        {R"({"type":"rect","rect":{"left":0,"top":0,"right":10,"bottom":5}})", true},
        {R"({"type":"rect","rect":{"left":10,"top":0,"right":10,"bottom":5}})", false},
        {R"({"type":"rect","rect":{"left":0,"top":0,"width":4,"height":3}})", true},
        {R"({"type":"rect","rect":{"left":"0","top":0,"right":10,"bottom":5,"width":0,"height":3}})", false},
        {R"({"type":"ellipse","rect":{"width":4,"height":3}})", true},
        {R"({"type":"drawio_shape","rect":{"left":0,"top":0,"right":1,"bottom":1}})", true},
        {R"({"type":"image","rect":{"left":0,"top":0,"right":0,"bottom":1}})", false},
        {R"({"type":"text","text":"  板  "})", true},
        {R"({"type":"text","text":"   "})", false},
        {R"({"type":"text","text":42})", true},
        {R"({"type":"path","points":[{"x":1,"y":2}]})", true},
        {R"({"type":"path","points":[{"x":1},"junk"]})", false},
        {R"({"type":"polyline","points":[{"x":1,"y":2}]})", false},
        {R"({"type":"polyline","points":[{"x":1,"y":2},{"dx":3,"dy":4}]})", true},
        {R"({"type":"line","start":{"x":0,"y":0},"endX":5,"endY":5})", true},
        {R"({"type":"arrow","startX":0,"startY":0})", false},
        {R"({"type":"curve","start":{"x":0,"y":0},"end":{"dx":1,"dy":1}})", true},
        {R"({"type":"widget","worldRect":{"left":0,"top":0,"right":320,"bottom":188}})", true},
        {R"({"type":"widget","rect":{"width":3,"height":3}})", true},
        {R"({"type":"widget","worldRect":{"left":0,"top":0,"right":0,"bottom":0}})", false},
        {R"({"type":"sticker","rect":{"width":3,"height":3}})", false},
        {R"({"rect":{"width":3,"height":3}})", false},
        // Invisible elements never render.
        {R"({"type":"rect","visible":false,"rect":{"width":3,"height":3}})", false},
        {R"({"type":"rect","opacity":0,"rect":{"width":3,"height":3}})", false},
        {R"({"type":"rect","visible":"false","opacity":0.5,"rect":{"width":3,"height":3}})", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(drawboardRenderable(c.json), c.renderable) << c.json;
}

// The input is filled by position: first the note content, third the preview content, fifth the
// text content and sixth the title. Empty braces leave a field absent, so moving a value by one
// place changes its meaning without a compile error.
TEST_F(DrawboardCardTest, DerivationPicksTheRenderableDocumentAndATextSummary) {
    const QString board = drawboardDoc(drawboardRect(QStringLiteral("r1")) + u',' + drawboardText(QStringLiteral("t1"), QStringLiteral("会议纪要")));
    const QString other = drawboardDoc(drawboardRect(QStringLiteral("r2")));
    // noteContent wins over a previewContent that is JSON too.
    dbpreview::DerivedState s = dbpreview::derive({QStringLiteral("  ") + board, QStringLiteral("n"), other, std::nullopt,
                                     std::nullopt, QStringLiteral("标题"), std::nullopt});
    // The input began with two blanks and the result does not: the chosen candidate is trimmed
    // before it is kept.
    EXPECT_EQ(s.document.previewContent, board);
    EXPECT_FALSE(s.document.previewUnavailable);
    EXPECT_FALSE(s.document.hasSafePreviewFallback);
    // The summary comes from the board's text element although a title was given. The title is
    // used when neither the text content nor the board yields a text.
    EXPECT_EQ(s.plainText, QStringLiteral("会议纪要"));

    // A plain textContent is preferred, trimmed; a JSON textContent is mined for texts.
    s = dbpreview::derive({board, {}, {}, {}, QStringLiteral("  摘要文字 \n"), QStringLiteral("标题"), {}});
    // The board still holds 会议纪要, but a plain text content goes before what could be mined from
    // the elements.
    EXPECT_EQ(s.plainText, QStringLiteral("摘要文字"));
    // Here the JSON arrives as text content alone. It then serves twice, as the document to draw
    // and as the source of the summary, and is not shown raw.
    s = dbpreview::derive({{}, {}, {}, {}, board, QStringLiteral("标题"), {}});
    EXPECT_EQ(s.document.previewContent, board); // the third candidate
    EXPECT_EQ(s.plainText, QStringLiteral("会议纪要"));

    // Only invisible elements: nothing to render and no texts.
    const QString hidden = drawboardDoc(QStringLiteral(R"({"type":"text","text":"隐藏","visible":false},{"type":"text","text":"透明","opacity":0})"));
    s = dbpreview::derive({hidden, {}, {}, {}, {}, QStringLiteral(" 标题 "), {}});
    EXPECT_EQ(s.document.previewContent, QString());
    // The JSON did decode, so it is not reported as unavailable. The flag separates unreadable
    // content from a readable board that has nothing to show.
    EXPECT_FALSE(s.document.previewUnavailable);
    // The hidden texts 隐藏 and 透明 must not leak into the summary, so the trimmed title remains.
    EXPECT_EQ(s.plainText, QStringLiteral("标题"));
}

TEST_F(DrawboardCardTest, LargeBoardsAndUnreadableContentFallBackToText) {
    // 300 element objects render; 301 do not and give no text.
    QStringList elements;
    // This rectangle is the one renderable element in the list. The fillers have empty texts, so
    // without it the board of 300 would have nothing to draw and the check below could not hold.
    elements << drawboardRect(QStringLiteral("r"));
    // Starts at 1 because the rectangle already counts: 1 + 299 makes 300.
    for (int i = 1; i < 300; ++i)
        elements << QStringLiteral(R"({"type":"text","text":"","id":"e%1"})").arg(i);
    const QString three = drawboardDoc(elements.join(u','));
    dbpreview::DerivedState s = dbpreview::derive({three, {}, {}, {}, {}, QStringLiteral("标题"), {}});
    EXPECT_EQ(s.document.previewContent, three);
    // The 301st object crosses the limit although just two of the 301 would draw. The limit is on
    // element objects, not on renderable ones.
    elements << QStringLiteral(R"({"type":"text","text":"第301个"})");
    const QString threeOne = drawboardDoc(elements.join(u','));
    s = dbpreview::derive({threeOne, {}, {}, {}, QStringLiteral("正文摘要"), QStringLiteral("标题"), {}});
    EXPECT_EQ(s.document.previewContent, QString());
    // This flag marks a board that is passed over for its size, while previewUnavailable marks one
    // that could not be read. The card's fallback words the two differently.
    EXPECT_TRUE(s.document.hasSafePreviewFallback);
    EXPECT_FALSE(s.document.previewUnavailable);
    EXPECT_EQ(s.plainText, QStringLiteral("正文摘要"));
    // Without a text content the title is used. The text 第301个 is in the board but is not mined,
    // since an oversized board is not searched for texts.
    s = dbpreview::derive({threeOne, {}, {}, {}, {}, QStringLiteral("标题"), {}});
    EXPECT_EQ(s.plainText, QStringLiteral("标题"));

    // "{" alone cannot be decoded.
    s = dbpreview::derive({QStringLiteral("{"), {}, QString(), {}, QString(), QStringLiteral("我的画板"), {}});
    // The reverse of the size limit: unreadable content sets this flag and leaves the other one
    // false. Empty strings in the remaining fields count as nothing, so the title is the summary.
    EXPECT_TRUE(s.document.previewUnavailable);
    EXPECT_FALSE(s.document.hasSafePreviewFallback);
    EXPECT_EQ(s.plainText, QStringLiteral("我的画板"));

    // Over 512 Ki characters: never decoded, a summary instead.
    const QString pad = QString(dbpreview::maxCandidateLength, u' ');
    // Two elements are far below the element limit, so it is the length alone that rules this
    // board out. The long run sits in a key that is not a text to show.
    const QString huge = drawboardDoc(drawboardRect(QStringLiteral("r")) + QStringLiteral(R"(,{"type":"text","text":"x","pad":")") +
                                      QString(dbpreview::maxCandidateLength, u'a') + QStringLiteral("\"}"));
    s = dbpreview::derive({huge, {}, {}, {}, {}, QStringLiteral("标题"), {}});
    EXPECT_TRUE(s.document.hasSafePreviewFallback);
    EXPECT_FALSE(s.document.previewUnavailable);
    // Exactly the limit still decodes (blanks around it are trimmed first).
    QString edge = drawboardDoc(drawboardRect(QStringLiteral("r")));
    // Opens a pad string just before the closing brace. The run of letters is as long as the limit
    // itself, so the cut in the next step falls inside the run and not in the board's own keys.
    edge.insert(edge.size() - 1, QStringLiteral(R"(,"pad":")") + QString(dbpreview::maxCandidateLength, u'a'));
    // Leaves room for the two characters added next, the closing quote and brace, which bring the
    // length to exactly the limit.
    edge.truncate(dbpreview::maxCandidateLength - 2);
    edge += QStringLiteral("\"}");
    // Stops the test if the construction is off, since the next check says something about the
    // limit at this exact length only.
    ASSERT_EQ(edge.size(), dbpreview::maxCandidateLength);
    s = dbpreview::derive({pad + edge + pad, {}, {}, {}, {}, QStringLiteral("标题"), {}});
    EXPECT_EQ(s.document.previewContent, edge);
}

// Texts are collected in element order, joined by line breaks, and without regard to whether an
// element could be drawn: the rectangle has no geometry, yet its label is included.
TEST_F(DrawboardCardTest, TextSummaryOfEmbeddedNoteCardsAndOtherElements) {
    // The note card gives its label and preview, while its content and summary are left out. The
    // mindmap_node widget gives title, label, text and summary, with the number 7 turned into "7".
    // The blank text, the bare string and the widget whose data is not an object are skipped
    // without spoiling the rest.
    const QString doc = drawboardDoc(QStringLiteral(
        R"({"type":"widget","widgetType":"zorvline_note_card","worldRect":{"left":0,"top":0,"right":320,"bottom":188},)"
        R"("widgetData":{"noteId":" n1 ","label":"周报","preview":"本周完成","content":"不应出现","summary":"也不应出现"}},)"
        R"({"type":"widget","widgetType":"mindmap_node","widgetData":{"title":"中心","label":"标签","text":7,"summary":"概要"}},)"
        R"({"type":"rect","label":"方框标签"},)"
        R"({"type":"text","text":"  "},)"
        R"("not an object",)"
        R"({"type":"widget","widgetData":"bad"})"));
    const std::optional<QString> text = dbpreview::extractPlainText(Json::parse(doc.toStdString()));
    // Stops here on an absent result, because the next line dereferences it.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral("周报\n本周完成\n中心\n标签\n7\n概要\n方框标签"));

    // The keys are read leniently: the blanks around the id go, label serves as the title, and the
    // status is matched without regard to case.
    const ZorvDrawNoteCardData card = ZorvDrawNoteCardData::fromWidgetData(
        Json::parse(R"({"noteId":" u1 ","label":"题","status":"Not_Found","updateTime":"1700000000"})"));
    EXPECT_EQ(card.noteUuid, QStringLiteral("u1"));
    EXPECT_EQ(card.title, QStringLiteral("题"));
    EXPECT_EQ(card.status, ZorvDrawNoteCardStatus::missing);
    ASSERT_TRUE(card.updateTime);
    // The stored time is a string of seconds: 1700000000 times 1000000 gives the expected
    // microseconds.
    EXPECT_EQ(card.updateTime->microsecondsSinceEpoch(), 1700000000000000LL);
    // Both states are set here, and loading goes before deleted. The id may also come under the
    // key uuid.
    EXPECT_EQ(ZorvDrawNoteCardData::fromWidgetData(Json::parse(R"({"uuid":"x","loading":true,"deleted":1})")).status,
              ZorvDrawNoteCardStatus::loading);
}

// Loading happens in the constructor, so the outcome can be read at once without running the event
// loop.
TEST_F(DrawboardCardTest, PreviewControllerLoadsOrFailsWithItsMessage) {
    struct Case {
        std::optional<QString> content;
        QString message;
    };
    // The message tells the stages apart. Absent or blank content is empty, valid JSON that is not
    // an object has the wrong format, and both broken JSON and an elements value that is not a
    // list count as a parsing failure.
    const Case cases[] = {{std::nullopt, QStringLiteral("画板内容为空")},
                          {QStringLiteral("  "), QStringLiteral("画板内容为空")},
                          {QStringLiteral("[1]"), QStringLiteral("画板内容格式无效")},
                          {QStringLiteral("{"), QStringLiteral("画板内容解析失败")},
                          {QStringLiteral(R"({"elements":5})"), QStringLiteral("画板内容解析失败")}};
    for (const Case &c : cases) {
        ZorvLineDrawboardPreviewController controller(c.content);
        EXPECT_TRUE(controller.failed());
        EXPECT_EQ(controller.errorMessage().value_or(QString()), c.message);
        EXPECT_EQ(controller.renderableElementCount(), 0);
    }
    // The second rectangle is hidden. If it counted, the content would reach to x 400 and the
    // count below would be 2.
    ZorvLineDrawboardPreviewController ok(drawboardDoc(drawboardRect(QStringLiteral("a"), 0, 0, 200, 100) + u',' +
                                                       drawboardRect(QStringLiteral("b"), 300, 0, 400, 100, QStringLiteral(R"(,"visible":false)"))));
    EXPECT_FALSE(ok.failed());
    EXPECT_EQ(ok.renderableElementCount(), 1);
    // The view made next shares this controller through a pointer with an empty deleter, because
    // the controller lives on the stack. It is declared before the view and so outlives it.
    ASSERT_TRUE(ok.contentBounds());
    // The painted board: the stroke of the one visible rectangle, fitted with a margin of 18.
    ZorvLineDrawboardPreview view(std::shared_ptr<ZorvLineDrawboardPreviewController>(
                                      &ok, [](ZorvLineDrawboardPreviewController *) {}),
                                  {QColor(Qt::white), false, false, 18});
    QImage image(300, 120, QImage::Format_ARGB32);
    // Starting from transparent means that a white pixel found later was painted by the preview
    // and is not left from the image.
    image.fill(Qt::transparent);
    QPainter p(&image);
    view.paintPreview(p, QSizeF(300, 120));
    // Ends painting before pixels are read from the image.
    p.end();
    // Asked for the same size that was painted, so the transform maps board points to the pixels
    // just drawn.
    const QTransform t = view.worldTransform(QSizeF(300, 120));
    EXPECT_NEAR(t.m11(), (120 - 36) / 102.0, 0.02); // the stroke widens the bounds to 102 high
    // The middle of the rectangle's left edge, which has to lie on the stroke. Height decides the
    // scale: 84 / 102 is about 0.82, while the width would allow 264 / 202, about 1.31.
    const QPoint corner = t.map(QPointF(0, 50)).toPoint();
    EXPECT_NE(image.pixelColor(corner), QColor(Qt::white)) << corner.x() << "," << corner.y();
    EXPECT_EQ(image.pixelColor(150, 60), QColor(Qt::white)); // inside the outline
    // Called twice to show that a repeated dispose is tolerated and leaves the controller
    // disposed.
    ok.dispose();
    ok.dispose();
    EXPECT_TRUE(ok.isDisposed());
}

TEST_F(DrawboardCardTest, CanvasPreviewLoadsAfterTheFirstFrameOfAnAttachedCard) {
    const QString board = drawboardDoc(drawboardRect(QStringLiteral("r")));
    kit_test::KitWindow win{QSize(400, 300)};
    // The test owns the controller, not the card. It has to outlive both cards made here, so it is
    // deleted last.
    auto *controller = new DrawboardCardController(board, QStringLiteral("n1"), {}, QStringLiteral("s"), {},
                                                   QStringLiteral("板"), Moment::fromMicrosecondsSinceEpoch(5));
    // This answers from the content, so it is true before any view exists. Loading itself needs an
    // attached view as well, which the next check shows.
    EXPECT_TRUE(controller->canLoadCanvasPreview());
    // Not attached: nothing loads.
    EXPECT_FALSE(controller->loadCanvasPreview());
    EXPECT_FALSE(controller->previewController());
    // The counter is shared by every controller in the process, so the test compares against its
    // value now instead of expecting a fixed number.
    const int before = DrawboardCardController::previewControllersMade();
    auto *card = new DrawboardCard(controller, true, 500.0, &win.window);
    // The requested 500 is capped at 180. The second card below asks for no height and gets 120.
    EXPECT_EQ(card->height(), 180);
    card->setGeometry(0, 0, 300, 180);
    card->show();
    settle(120ms);
    EXPECT_TRUE(controller->viewAttached());
    ASSERT_TRUE(controller->previewController());
    EXPECT_EQ(DrawboardCardController::previewControllersMade(), before + 1);
    settle();
    // The card shows either the canvas or the fallback, so once the preview is there the fallback
    // must be gone.
    EXPECT_TRUE(card->canvasPreview());
    EXPECT_FALSE(card->fallback());
    // The view goes: the controller only detaches and keeps its preview for the next view.
    delete card;
    EXPECT_FALSE(controller->viewAttached());
    EXPECT_FALSE(controller->isReleased());
    EXPECT_TRUE(controller->previewController());
    card = new DrawboardCard(controller, true, std::nullopt, &win.window);
    EXPECT_EQ(card->height(), 120);
    card->show();
    settle(120ms);
    // The second card took over the kept preview. A further count would mean that the board had
    // been loaded again for nothing.
    EXPECT_EQ(DrawboardCardController::previewControllersMade(), before + 1);
    EXPECT_TRUE(card->canvasPreview());
    // The note changes: the old preview goes and a new one is made.
    controller->updateContent(drawboardDoc(drawboardRect(QStringLiteral("r"), 0, 0, 50, 50)), QStringLiteral("n1"), {},
                              QStringLiteral("s"), {}, QStringLiteral("板"), Moment::fromMicrosecondsSinceEpoch(6));
    settle(120ms);
    EXPECT_EQ(DrawboardCardController::previewControllersMade(), before + 2);
    // Releasing goes further than detaching. The card is still attached and the content could be
    // drawn, yet later loads are refused.
    controller->releasePreviewResources();
    EXPECT_TRUE(controller->isReleased());
    EXPECT_FALSE(controller->previewController());
    EXPECT_FALSE(controller->loadCanvasPreview());
    // The card goes first, since its destruction reports back to the controller, as the detach
    // above showed.
    delete card;
    delete controller;
}

// Plays the card's calls by hand, without a window, so the dispose can fall exactly between
// scheduling and the frame.
TEST_F(DrawboardCardTest, ADisposeBeforeTheFrameDropsTheLoad) {
    const QString board = drawboardDoc(drawboardRect(QStringLiteral("r")));
    DrawboardCardController controller(board, QStringLiteral("n1"), {}, {}, {}, QStringLiteral("板"), {});
    controller.attachView();
    controller.schedulePreviewLoad();
    EXPECT_TRUE(controller.previewLoadScheduled());
    controller.onDispose(); // the view went before its first frame
    EXPECT_FALSE(controller.viewAttached());
    EXPECT_FALSE(controller.previewLoadScheduled());
    // Waits past the point where the load would have run. A callback still pending would have made
    // a preview by now.
    settle();
    EXPECT_FALSE(controller.previewController());
    EXPECT_FALSE(controller.isReleased());
    // The next build schedules a new load.
    controller.attachView();
    controller.schedulePreviewLoad();
    settle();
    EXPECT_TRUE(controller.previewController());
    // Disposed with no view attached: the preview resources are released.
    controller.onDispose();
    // The call before this one detaches the view and keeps the preview. This one finds no view
    // attached and releases, so the meaning of a dispose depends on the state it meets.
    controller.onDispose();
    EXPECT_TRUE(controller.isReleased());
    EXPECT_FALSE(controller.previewController());
}

TEST_F(DrawboardCardTest, HandOverKeepsThePreviewOnlyForAnUnchangedNote) {
    const QString board = drawboardDoc(drawboardRect(QStringLiteral("r")));
    const auto time = Moment::fromMicrosecondsSinceEpoch(10);
    DrawboardCardController old(board, QStringLiteral("n1"), {}, {}, {}, QStringLiteral("板"), time);
    old.attachView();
    // Loads directly because a view is attached; no frame has to pass.
    ASSERT_TRUE(old.loadCanvasPreview());
    // Kept so the checks below can ask the preview itself whether it was disposed after a
    // controller has given it up.
    const auto preview = old.previewController();
    ASSERT_TRUE(preview);

    DrawboardCardController same(board, QStringLiteral("n1"), {}, {}, {}, QStringLiteral("板"), time);
    // The new controller takes from the old one. Id, content and time are equal, so the same
    // preview object moves across, and the old controller ends up released without disposing of
    // it.
    same.onDidUpdateWidget(nullptr, &old);
    EXPECT_EQ(same.previewController(), preview);
    EXPECT_FALSE(preview->isDisposed());
    EXPECT_TRUE(old.isReleased());
    EXPECT_FALSE(old.previewController());

    // Content and time differ while the id stays, so an equal id is not enough to keep a preview.
    DrawboardCardController changed(drawboardDoc(drawboardRect(QStringLiteral("r2"))), QStringLiteral("n1"), {}, {}, {},
                                    QStringLiteral("板"), Moment::fromMicrosecondsSinceEpoch(11));
    changed.onDidUpdateWidget(nullptr, &same);
    EXPECT_FALSE(changed.previewController());
    // The outdated preview is disposed during the hand-over itself. The new controller starts
    // empty but may load its own board later.
    EXPECT_TRUE(preview->isDisposed());
    EXPECT_TRUE(changed.canLoadCanvasPreview());
}

TEST_F(DrawboardCardTest, FallbackTextsByState) {
    // The first field names the case in failure messages. The last two are the lines that the
    // fallback shows.
    struct Case {
        const char *what;
        std::optional<QString> noteContent;
        std::optional<QString> textContent;
        QString title;
        QString headline;
        QString second;
    };
    QStringList many;
    many << drawboardRect(QStringLiteral("r"));
    // The rectangle and 300 texts make 301 objects, one over the limit, which brings up the case
    // of a board that is too large.
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral(R"({"type":"text","text":"t"})");
    // A large board leads with its text content even though it has a title, and the second line
    // gives the reason. With a blank title the reason moves up to the headline and the second line
    // stays empty, so the same words do not appear twice.
    const Case cases[] = {
        {"large", drawboardDoc(many.join(u',')), QStringLiteral("纯文本"), QStringLiteral("板"),
         QStringLiteral("纯文本"), QStringLiteral("白板内容较大，已使用文本摘要")},
        {"undecodable", QStringLiteral("{"), {}, QStringLiteral("我的画板"), QStringLiteral("我的画板"),
         QStringLiteral("白板内容暂时无法预览")},
        {"undecodable, blank title", QStringLiteral("{"), {}, QStringLiteral("  "),
         QStringLiteral("白板内容暂时无法预览"), QString()},
        {"empty", {}, {}, QStringLiteral("空板"), QStringLiteral("空板"), QStringLiteral("暂无白板内容")},
    };
    for (const Case &c : cases) {
        DrawboardCardController controller(c.noteContent, QStringLiteral("n"), {}, {}, c.textContent, c.title, {});
        // Needs a controller but no window, and its lines can be read without showing it. It is
        // declared after the controller and therefore destroyed before it.
        DrawboardCardFallback fallback(controller);
        EXPECT_EQ(fallback.headline(), c.headline) << c.what;
        EXPECT_EQ(fallback.secondLine(), c.second) << c.what;
    }
}

} // namespace

// A card's board draws strokes without a colour of their own in the theme's ink, as the board's
// canvas does (light on the dark theme, where black was nearly invisible), and a stored black as
// stored, in both brightnesses.
TEST_F(DrawboardCardTest, UnsetStrokesAreDrawnInTheThemesInkAndAStoredBlackAsStored) {
    const DesktopTheme before = DesktopThemeContext::instance().theme();
    // The theme belongs to the whole process. The guard puts it back even when an ASSERT leaves
    // the test early.
    const auto restore = qScopeGuard([before] { DesktopThemeContext::instance().setTheme(before); });
    // Has a stroke style without a colour. The helper for rectangles writes a colour, so this one
    // is spelled out.
    const QString unset = QStringLiteral(R"({"id":"u","type":"rect","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,)"
                                         R"("rect":{"left":0,"top":0,"right":100,"bottom":60},)"
                                         R"("strokeStyle":{"strokeWidth":6.0,"opacity":1.0,"paintingStyle":"stroke"}})");
    // Starts at x 200, well clear of the first rectangle's right side at 100, so that the samples
    // of the two strokes cannot mix.
    const QString black = QStringLiteral(R"({"id":"k","type":"rect","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,)"
                                         R"("rect":{"left":200,"top":0,"right":300,"bottom":60},)"
                                         R"("strokeStyle":{"color":4278190080,"strokeWidth":6.0,"opacity":1.0,"paintingStyle":"stroke"}})");
    kit_test::KitWindow win{QSize(500, 300)};
    auto *controller = new DrawboardCardController(drawboardDoc(unset + u',' + black), QStringLiteral("n1"), {}, QStringLiteral("s"),
                                                   {}, QStringLiteral("板"), Moment::fromMicrosecondsSinceEpoch(5));
    auto *card = new DrawboardCard(controller, true, 500.0, &win.window);
    card->setGeometry(0, 0, 400, 180);
    card->show();
    // Waits for the preview to appear instead of a fixed time, since loading follows the first
    // frame.
    ASSERT_TRUE(test::waitUntil([&] {
        settle(20ms);
        return card->canvasPreview() != nullptr;
    }));
    // The cast gives null for any other kind of widget, and the ASSERT then stops before the board
    // is used.
    auto *board = qobject_cast<ZorvLineDrawboardPreview *>(card->canvasPreview());
    ASSERT_TRUE(board);
    struct Case {
        Brightness brightness;
        bool inkIsLight;
    };
    for (const Case c : {Case{Brightness::dark, true}, Case{Brightness::light, false}}) {
        SCOPED_TRACE(c.inkIsLight ? "dark" : "light");
        // The theme changes while the same board stays on screen, so the ink has to be looked up
        // again when painting and not fixed at load time.
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(c.brightness));
        settle();
        const QImage image = board->grab().toImage();
        // Taken from the board's current size, the same size that the grabbed image shows.
        const QTransform t = board->worldTransform(QSizeF(board->size()));
        // The middle of each rectangle's left side, and the canvas inside it.
        const int unsetStroke = image.pixelColor(t.map(QPointF(0, 30)).toPoint()).lightness();
        const int blackStroke = image.pixelColor(t.map(QPointF(200, 30)).toPoint()).lightness();
        // The middle of the first rectangle, which is outlined and not filled, so this is the
        // plain canvas.
        const int canvas = image.pixelColor(t.map(QPointF(50, 30)).toPoint()).lightness();
        // On the dark canvas the theme's ink must be lighter by more than 100 of the 255 steps.
        // The stored black is just required to be darker than the canvas, because a dark canvas
        // leaves little room below it.
        if (c.inkIsLight) {
            EXPECT_GT(unsetStroke, canvas + 100) << unsetStroke << " on " << canvas;
            EXPECT_LT(blackStroke, canvas) << blackStroke << " on " << canvas;
        } else {
            // On the light canvas both strokes are dark, so the stored black is held to a fixed
            // bound instead of to the canvas.
            EXPECT_LT(unsetStroke, canvas - 100) << unsetStroke << " on " << canvas;
            EXPECT_LT(blackStroke, 60);
        }
    }
    delete card;
    delete controller;
}
