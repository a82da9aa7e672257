// The text surface of one path: its registered geometry, the caret's blink, and what it
// paints for a selection whose ends clamp together; then the blink inside a real editor.
#include "editor_fixtures.h"
#include "widgets/inline_text_layout.h"
#include "widgets/text_selection_surface.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// A host that runs its after-frame callbacks when asked and counts repaints.
struct SurfaceHost : RenderNodeHost {
    std::vector<std::function<void()>> callbacks;
    int repaints = 0;
    void repaintBox(const RenderBox &, const QRectF &) override { ++repaints; }
    void addPostFrameCallback(std::function<void()> callback) override { callbacks.push_back(std::move(callback)); }
    void runFrameCallbacks() {
        std::vector<std::function<void()>> now;
        now.swap(callbacks);
        for (auto &c : now)
            c();
    }
};

struct SurfaceRig {
    EditorTheme theme = EditorTheme::light();
    BlockGeometryRegistry registry;
    SurfaceHost host;
    std::shared_ptr<RenderBox> parent = std::make_shared<RenderBox>();

    SurfaceRig() {
        parent->setRootTransform([] { return QTransform::fromTranslate(100, 200); });
        parent->setSize(QSizeF(400, 100));
    }
    EditorViewContext view() {
        EditorViewContext v;
        v.theme = &theme;
        return v;
    }
    TextSelectionSurfaceConfig config(const QString &text, std::optional<DocumentSelection> selection = {}) {
        TextSelectionSurfaceConfig c;
        c.blockId = "p";
        c.path = PositionPath::blockText("p");
        c.textLength = int(text.size());
        TextStyleSpec style;
        style.fontSize = 16;
        style.height = 1.75;
        c.text = InlineSpan::text(text, style);
        c.mapper = std::make_shared<InlineOffsetMapper>(InlineOffsetMapper::identity(c.textLength));
        c.minHeight = 16 * 1.35;
        c.selection = selection;
        c.showCaret = true;
        c.registry = &registry;
        return c;
    }
};

DocumentSelection surfaceCaret(int offset) { return DocumentSelection::collapsed(DocumentPosition::text("p", 0, offset)); }

} // namespace

TEST(TextSelectionSurface, RegistersItsGeometry) {
    SurfaceRig rig;
    TextSelectionSurface surface(rig.view(), rig.config(QStringLiteral("hello world")));
    surface.mount(rig.host, rig.parent, nullptr);
    const QSizeF size = surface.layout(300, QPointF(10, 5));
    EXPECT_EQ(size.width(), 300);
    EXPECT_GE(size.height(), 16 * 1.75 - 0.01);
    ASSERT_EQ(rig.registry.entries().size(), 1u);
    const BlockEntryPtr entry = rig.registry.entries().front();
    EXPECT_EQ(entry->textKey, surface.textKey());
    // The caret rectangle: 1.5 wide, moved to global coordinates with the box.
    const QRectF local = surface.localCaretRectAt(5);
    EXPECT_EQ(local.width(), 1.5);
    EXPECT_EQ(rig.registry.caretRectForPosition(DocumentPosition::text("p", 0, 5)),
              QRectF(local.topLeft() + QPointF(110, 205), local.size()));
    // Beyond the end: the end.
    EXPECT_EQ(surface.localCaretRectAt(99), surface.localCaretRectAt(11));
    EXPECT_EQ(rig.registry.wordRangeAt("p", 2, PositionPath::blockText("p")), (TextOffsetRange{0, 5}));
    // A hit on the text gives the offset there.
    const QPointF at = QPointF(110, 205) + surface.localCaretRectAt(6).center() + QPointF(0.5, 0);
    EXPECT_EQ(rig.registry.positionFromGlobalOffset(at)->offset, 6);
    // A composing range that maps to no boxes gives the caret rectangle at its start.
    EXPECT_EQ(surface.localComposingRectForRange(3, 3), surface.localCaretRectAt(3));
    EXPECT_EQ(surface.localComposingRectForRange(40, 50), surface.localCaretRectAt(11));
    EXPECT_GT(surface.localComposingRectForRange(0, 5).width(), 20);
    EXPECT_FALSE(surface.verticalMoveAt(3, true, std::nullopt).offset); // one line: nowhere to go
    surface.unmount();
    EXPECT_TRUE(rig.registry.entries().empty());
}

TEST(TextSelectionSurface, AnEmptyPathHasOneLineAndHitsGiveZero) {
    SurfaceRig rig;
    TextSelectionSurface surface(rig.view(), rig.config(QString()));
    surface.mount(rig.host, rig.parent, nullptr);
    const QSizeF size = surface.layout(300, QPointF());
    EXPECT_NEAR(size.height(), std::max(16 * 1.75, 16 * 1.35), 0.5);
    EXPECT_EQ(surface.offsetForLocalPosition(QPointF(250, 10)), 0);
    EXPECT_EQ(rig.registry.positionFromGlobalOffset(QPointF(350, 210))->offset, 0);
}

TEST(TextSelectionSurface, BlinksEvery530Milliseconds) {
    SurfaceRig rig;
    TextSelectionSurface surface(rig.view(), rig.config(QStringLiteral("abc"), surfaceCaret(1)));
    surface.mount(rig.host, rig.parent, nullptr);
    surface.layout(300, QPointF());
    EXPECT_FALSE(surface.isBlinking());
    rig.host.runFrameCallbacks(); // the blink starts after the frame
    EXPECT_TRUE(surface.isBlinking());
    EXPECT_TRUE(surface.hasBlinkTimer());
    EXPECT_EQ(surface.caretOpacity(), 1);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (surface.caretOpacity() == 0 || clock.elapsed() > 3000)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    EXPECT_EQ(surface.caretOpacity(), 0);
    // Visible for 530 ms first (a coarse timer may fire up to 5 % early).
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_GT(rig.host.repaints, 0);
    surface.blinkTick();
    EXPECT_EQ(surface.caretOpacity(), 1);

    // A new caret in the same path: the state carries over, visible at once, period restarted.
    surface.blinkTick();
    EXPECT_EQ(surface.caretOpacity(), 0);
    TextSelectionSurface moved(rig.view(), rig.config(QStringLiteral("abc"), surfaceCaret(2)));
    moved.mount(rig.host, rig.parent, &surface);
    surface.unmount(); // the old view goes; the state lives on in the new one
    EXPECT_TRUE(moved.isBlinking());
    EXPECT_EQ(moved.caretOpacity(), 1);
    EXPECT_EQ(rig.registry.entries().size(), 1u);
    EXPECT_EQ(rig.registry.entries().front()->textKey, moved.textKey());

    // A caret in another path: no caret here, and the blink stops after the frame.
    TextSelectionSurface elsewhere(rig.view(), rig.config(QStringLiteral("abc"),
                                                          DocumentSelection::collapsed(DocumentPosition::text("q", 1, 0))));
    moved.layout(300, QPointF());
    elsewhere.mount(rig.host, rig.parent, &moved);
    elsewhere.layout(300, QPointF());
    EXPECT_FALSE(elsewhere.caretOffset());
    EXPECT_TRUE(elsewhere.isBlinking());
    rig.host.runFrameCallbacks();
    EXPECT_FALSE(elsewhere.isBlinking());
    EXPECT_FALSE(elsewhere.hasBlinkTimer());
}

TEST(TextSelectionSurface, EndsThatClampTogetherPaintNoHighlight) {
    SurfaceRig rig;
    const DocumentSelection beyond{DocumentPosition::text("p", 0, 10), DocumentPosition::text("p", 0, 20)};
    TextSelectionSurface clamped(rig.view(), rig.config(QStringLiteral("abc"), beyond));
    EXPECT_FALSE(clamped.selectionRange());
    const DocumentSelection some{DocumentPosition::text("p", 0, 0), DocumentPosition::text("p", 0, 2)};
    TextSelectionSurface selected(rig.view(), rig.config(QStringLiteral("abc"), some));
    EXPECT_EQ(selected.selectionRange(), (LocalSelectionRange{0, 2}));
    // The highlight is painted behind the text in the primary colour at alpha 54.
    selected.mount(rig.host, rig.parent, nullptr);
    selected.layout(200, QPointF());
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        selected.paint(painter);
    }
    const QRect box = selected.localComposingRectForRange(0, 2).toAlignedRect();
    int tinted = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(std::clamp(x, 0, 199), std::clamp(y, 0, 39)));
            tinted += c.blue() > c.green() + 8 && c.red() < 240;
        }
    EXPECT_GT(tinted, box.width() * box.height() / 2);
}

TEST(TextSelectionSurface, PaintedWithAClipALongTextShowsThereWhatItShowsWhole) {
    // Many lines in pieces, a selection over thousands of them and find matches all along:
    // painted with a clip, only what lies near it is drawn, and inside it nothing differs.
    SurfaceRig rig;
    QString text = QStringLiteral("word ").repeated(4000);
    for (int at = 2500; at < text.size(); at += 2500)
        text.replace(at, 4, QStringLiteral("中文字符"));
    const DocumentSelection selection{DocumentPosition::text("p", 0, 9000), DocumentPosition::text("p", 0, 1200)};
    TextSelectionSurfaceConfig config = rig.config(text, selection);
    auto matches = std::make_shared<std::vector<FindHighlightRange>>();
    for (int at = 3; at + 4 < text.size(); at += 37)
        matches->push_back({at, at + 4, at == 4000});
    config.findRanges = matches;
    TextSelectionSurface surface(rig.view(), config);
    surface.mount(rig.host, rig.parent, nullptr);
    const QSizeF size = surface.layout(380, QPointF());
    ASSERT_GT(size.height(), 3000);
    const auto picture = [&](const QRectF &clip) {
        QImage image(400, 1400, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(0, -900); // the lines from 900 down, as a scrolled view shows them
        surface.paint(painter, clip);
        return image;
    };
    const QImage whole = picture(QRectF());
    int tinted = 0; // the selection's highlight shows where the first clip lies
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 380; ++x) {
            const QColor c = QColor::fromRgba(whole.pixel(x, y));
            tinted += c.blue() > c.green() + 8 && c.red() < 240;
        }
    EXPECT_GT(tinted, 300 * 380 / 4);
    for (const QRectF &clip : {QRectF(0, 900, 400, 300), QRectF(0, 1310.5, 400, 41), QRectF(0, 2100, 400, 200)}) {
        const QImage clipped = picture(clip);
        const QRect inside = clip.translated(0, -900).toAlignedRect().intersected(whole.rect());
        EXPECT_TRUE(clipped.copy(inside) == whole.copy(inside)) << clip.top();
        // Far from the clip nothing is drawn.
        const QRect far = QRect(0, 0, 400, 20).translated(0, inside.top() > 600 ? 0 : 1300);
        QImage blank(far.size(), QImage::Format_ARGB32);
        blank.fill(Qt::white);
        EXPECT_TRUE(clipped.copy(far) == blank) << clip.top();
        EXPECT_FALSE(whole.copy(far) == blank) << clip.top();
    }
}

TEST(TextSelectionSurface, TheEditorsCaretBlinksAndRestartsWhenItMoves) {
    EditorHarness h(editorParagraphs(5));
    h.focus();
    h.placeCaret("b1", 2);
    h.pump();
    auto probe = h.editor->surfaceProbe("b1").value();
    EXPECT_TRUE(probe.hasCaret);
    EXPECT_TRUE(probe.blinking);
    EXPECT_TRUE(probe.hasTimer);
    h.editor->blinkCaretForTesting();
    EXPECT_EQ(h.editor->surfaceProbe("b1")->caretOpacity, 0);
    h.placeCaret("b1", 3);
    h.pump();
    probe = h.editor->surfaceProbe("b1").value();
    EXPECT_EQ(probe.caretOpacity, 1);
    EXPECT_TRUE(probe.blinking);
    // Moving to another block stops the old row's blink.
    h.placeCaret("b3", 0);
    h.pump();
    EXPECT_FALSE(h.editor->surfaceProbe("b1")->blinking);
    EXPECT_FALSE(h.editor->surfaceProbe("b1")->hasTimer);
    EXPECT_TRUE(h.editor->surfaceProbe("b3")->blinking);
}

TEST(TextSelectionSurface, WithBlinkingOffACaretStaysDrawnWithoutATimer) {
    ZorvRichTextEditor::setCaretBlinkEnabled(false);
    {
        EditorHarness h(editorParagraphs(3));
        h.focus();
        h.placeCaret("b1", 2);
        h.pump();
        const auto probe = h.editor->surfaceProbe("b1").value();
        EXPECT_TRUE(probe.hasCaret);
        EXPECT_EQ(probe.caretOpacity, 1);
        EXPECT_FALSE(probe.hasTimer);
        h.placeCaret("b2", 0);
        h.pump();
        EXPECT_EQ(h.editor->surfaceProbe("b2")->caretOpacity, 1);
        EXPECT_FALSE(h.editor->surfaceProbe("b2")->hasTimer);
    }
    ZorvRichTextEditor::setCaretBlinkEnabled(true);
}
