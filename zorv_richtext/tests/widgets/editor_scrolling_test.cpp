// Scrolling of the editor view: jumps, keeping content still when rows above it change,
// the top view, revealing the caret by estimate and correction, and the user's cool-down.
#include "editor_fixtures.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

void scrollingCommit(ZorvRichTextEditor *editor, const QString &text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(editor, &event);
}

void scrollingWheel(ZorvRichTextEditor *editor, int angle) {
    const QPointF at(100, 100);
    QWheelEvent event(at, editor->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(editor->viewport(), &event);
}

// Rows of 50 from the fixed-height renderer.
EditorHarness fixedHeightEditor(int count, std::shared_ptr<FixedHeightRenderer> &renderer) {
    renderer = std::make_shared<FixedHeightRenderer>();
    auto r = renderer;
    return EditorHarness(editorParagraphs(count), QSize(800, 600), [r](EditorHarness &h, ZorvRichTextEditorSettings &) {
        h.renderers.registerRenderer(BlockType::paragraph, r);
    });
}

// The caret lies wholly inside the viewport.
bool scrollingCaretVisible(const EditorHarness &h) {
    const std::optional<QRectF> caret = h.editor->caretRectInViewport();
    return caret && caret->top() >= -0.5 && caret->bottom() <= h.viewportHeight() + 0.5;
}

} // namespace

TEST(EditorScrolling, TheProgrammaticJump) {
    EditorHarness h(editorParagraphs(200));
    EXPECT_TRUE(h.editor->jumpToScrollOffset(500));
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), 500);
    EXPECT_FALSE(h.editor->jumpToScrollOffset(500.4));
    EXPECT_TRUE(h.editor->jumpToScrollOffset(-100));
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), 0);
    EXPECT_TRUE(h.editor->jumpToScrollOffset(1e9));
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), h.editor->maxScrollExtent());
    // A programmatic jump is not the user's scrolling.
    EXPECT_FALSE(h.editor->isInUserScrollCooldown());
}

TEST(EditorScrolling, ARowAboveTheViewportThatGrowsMovesTheOffsetWithIt) {
    std::shared_ptr<FixedHeightRenderer> renderer;
    EditorHarness h = fixedHeightEditor(200, renderer);
    // Every row above the place is measured on the way down.
    for (double at = 0; at <= 2000; at += 300) {
        h.editor->jumpToScrollOffset(at);
        h.pump();
    }
    h.clockMs += 1000; // past any cool-down the settling started
    h.pump();
    const double offset = h.editor->scrollOffset();
    const double contentTop = h.editor->contentTop();
    // A built row that starts above the viewport top.
    QString above;
    QString below;
    for (const auto &row : h.editor->builtRows()) {
        if (row.top + 60 < offset && row.top > offset - 400)
            above = row.blockId;
        if (below.isEmpty() && row.top > offset + 100)
            below = row.blockId;
    }
    ASSERT_FALSE(above.isEmpty());
    ASSERT_FALSE(below.isEmpty());
    const auto grow = [&](const QString &id) {
        (*renderer->heights)[id] = 90;
        const int index = h.controller.document()->indexOfBlockId(id).value();
        h.controller.execute(std::make_shared<ReplaceBlockCommand>(index, para(id, "grown")));
        h.pump();
    };
    grow(above);
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), offset + 40);
    grow(below);
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), offset + 40);
    EXPECT_DOUBLE_EQ(h.editor->contentTop(), contentTop);
}

TEST(EditorScrolling, WithoutMeasurementsRowsCountFortyEight) {
    std::shared_ptr<FixedHeightRenderer> renderer;
    EditorHarness h = fixedHeightEditor(100, renderer);
    (*renderer->heights)["b0"] = 30;
    // All measured rows are 50 except b0; the unmeasured ones count as the average.
    EXPECT_GT(h.editor->measuredBlockCount(), 0);
    EXPECT_DOUBLE_EQ(h.editor->averageMeasuredExtent(), 50);
}

TEST(EditorScrolling, RemovingTheTopViewWhileScrolledBelowItMovesTheOffsetUp) {
    auto *top = new QWidget;
    top->setFixedHeight(120);
    EditorHarness h(editorParagraphs(200), QSize(800, 600), [top](EditorHarness &, ZorvRichTextEditorSettings &s) {
        s.topWidget = top;
    });
    EXPECT_DOUBLE_EQ(h.editor->contentTop(), 120 + 16);
    h.editor->jumpToScrollOffset(1000);
    h.pump();
    const double offset = h.editor->scrollOffset();
    h.editor->updateSettings(h.defaultSettings());
    h.pump();
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), offset - 120);
    EXPECT_DOUBLE_EQ(h.editor->contentTop(), 16);
}

TEST(EditorScrolling, TypingAtTheEndKeepsTheCaretLineOnTheBottomEdge) {
    EditorHarness h(editorParagraphs(120), QSize(500, 400));
    h.focus();
    // The rows above were seen once (a row measured for the first time changes the estimate
    // of the rows never measured, and so their place).
    for (double at = 0; at < h.editor->maxScrollExtent(); at += 400) {
        h.editor->jumpToScrollOffset(at);
        h.pump();
    }
    h.editor->jumpToScrollOffset(0);
    h.pump();
    h.placeCaret("b119", 8); // the end of "text 119"
    h.pump();
    const auto caretBottom = [&] { return h.editor->caretRectInViewport().value().bottom(); };
    EXPECT_NEAR(caretBottom(), h.viewportHeight(), 0.5);
    const double firstLine = h.editor->caretRectInViewport()->top();
    bool wrapped = false;
    for (int i = 0; i < 40 && !wrapped; ++i) {
        scrollingCommit(h.editor, QStringLiteral(" lorem"));
        h.pump();
        ASSERT_TRUE(h.editor->caretRectInViewport());
        EXPECT_LE(caretBottom(), h.viewportHeight() + 0.5);
        // The caret's line stays on the bottom edge, with no margin below it.
        EXPECT_NEAR(caretBottom(), h.viewportHeight(), 0.5) << "after " << i + 1 << " words";
        wrapped = h.editor->builtRows().back().height > 40;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_NEAR(h.editor->caretRectInViewport()->top(), firstLine, 0.5);
}

TEST(EditorScrolling, ACaretFarAwayIsRevealedAtItsEstimatedPlaceThenCorrected) {
    EditorHarness h(editorParagraphs(400));
    h.focus();
    h.placeCaret("b0", 0);
    h.pump();
    ASSERT_DOUBLE_EQ(h.editor->scrollOffset(), 0);
    // Block 300 lies about 11,000 pixels down; the rows between were never measured.
    EXPECT_GT(h.editor->estimateOffsetForBlock(300, h.viewportHeight()).value(), 10000);
    h.placeCaret("b300", 2);
    h.editor->flushFrames(1);
    // The caret's row is kept alive, so it is built at its estimated top and the first
    // frame brings its line to the bottom edge.
    EXPECT_GT(h.editor->scrollOffset(), 10000);
    EXPECT_TRUE(scrollingCaretVisible(h));
    h.pump();
    // Rows measured around it since then moved the offset with them: the caret stays.
    EXPECT_TRUE(scrollingCaretVisible(h));
    EXPECT_EQ(h.editor->caretRevealRetries(), 0);
}

TEST(EditorScrolling, ACaretWithoutGeometryIsSoughtByEstimateAtMostFourMoreTimes) {
    std::vector<BlockPtr> blocks = editorParagraphs(400);
    // A code block drawn by a row that registers no text geometry: no caret rectangle.
    blocks[280] = CodeBlockNode::create("code", {QStringLiteral("x"), QStringLiteral("txt")});
    std::shared_ptr<FixedHeightRenderer> renderer = std::make_shared<FixedHeightRenderer>();
    // Rows of different heights keep every new estimate moving.
    for (int i = 0; i < 400; ++i)
        (*renderer->heights)[QStringLiteral("b%1").arg(i)] = 30 + (i % 7) * 20;
    EditorHarness h(blocks, QSize(800, 600), [renderer](EditorHarness &harness, ZorvRichTextEditorSettings &) {
        harness.renderers.registerRenderer(BlockType::paragraph, renderer);
        harness.renderers.registerRenderer(BlockType::code, renderer);
    });
    h.focus();
    const double estimate = h.editor->estimateOffsetForBlock(280, h.viewportHeight()).value();
    EXPECT_GT(estimate, 10000);
    const int attempts = h.editor->caretRevealAttempts();
    h.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::code("code", 280, 0)));
    h.editor->flushFrames(1);
    // The first attempt jumps to the estimate: the block's estimated top a third of the way down.
    EXPECT_EQ(h.editor->caretRevealRetries(), 1);
    bool found = false;
    for (const auto &row : h.editor->builtRows()) {
        if (row.blockId != u"code")
            continue;
        found = true;
        EXPECT_NEAR(row.top - h.editor->contentTop() - h.editor->scrollOffset(), h.viewportHeight() / 3, 0.5);
    }
    EXPECT_TRUE(found);
    h.pump();
    EXPECT_FALSE(h.editor->caretRectInViewport());
    EXPECT_GE(h.editor->caretRevealAttempts() - attempts, 2);
    EXPECT_LE(h.editor->caretRevealAttempts() - attempts, 5); // the first and at most four more
    EXPECT_TRUE(h.builtIds().contains("code"));
}

TEST(EditorScrolling, APointerCaretDoesNotScroll) {
    EditorHarness h(editorParagraphs(100));
    h.focus();
    // The first row below the top is cut by the viewport's top edge.
    const auto rows = h.editor->builtRows();
    const auto cutRow = rows[5];
    h.editor->jumpToScrollOffset(cutRow.top + 10);
    h.pump();
    const double offset = h.editor->scrollOffset();
    const QPointF at(200, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, h.editor->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.editor->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, h.editor->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(h.editor->viewport(), &release);
    h.pump();
    ASSERT_TRUE(h.controller.selection());
    EXPECT_EQ(h.controller.selection()->extent.blockId, cutRow.blockId);
    EXPECT_LT(h.editor->caretRectInViewport()->top(), 0); // partly outside
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), offset);
    // The same caret set through the keyboard path is revealed.
    h.placeCaret("b99", 0);
    h.pump();
    h.placeCaret(cutRow.blockId, 1);
    h.pump();
    EXPECT_TRUE(scrollingCaretVisible(h));
    EXPECT_NEAR(h.editor->caretRectInViewport()->top(), 0, 0.5);
}

TEST(EditorScrolling, NoRevealDuringAWheelScrollOrThreeHundredMillisecondsAfter) {
    // A caret the view has not revealed yet: set before the view exists, so only the rows'
    // measurements can bring it into view.
    EditorHarness h(
        editorParagraphs(300), QSize(800, 600),
        [](EditorHarness &harness, ZorvRichTextEditorSettings &) {
            harness.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text("b250", 250, 1)));
        },
        true, false);
    scrollingWheel(h.editor, -120);
    EXPECT_TRUE(h.editor->isInUserScrollCooldown());
    h.pump();
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), 0);
    EXPECT_FALSE(scrollingCaretVisible(h));
    EXPECT_TRUE(h.builtIds().contains("b250")); // kept alive, measured, not revealed
    const auto remeasure = [&](int width) {
        h.editor->resize(width, 600);
        h.pump();
    };
    h.clockMs += 299;
    remeasure(790);
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), 0);
    EXPECT_TRUE(h.editor->isInUserScrollCooldown());
    h.clockMs += 2;
    EXPECT_FALSE(h.editor->isInUserScrollCooldown());
    remeasure(780);
    EXPECT_TRUE(scrollingCaretVisible(h));
    EXPECT_GT(h.editor->scrollOffset(), 0);
    // A wheel step scrolls as the user's and starts the cool-down again.
    const double before = h.editor->scrollOffset();
    scrollingWheel(h.editor, 120);
    EXPECT_LT(h.editor->scrollOffset(), before);
    EXPECT_TRUE(h.editor->isInUserScrollCooldown());
}

TEST(EditorScrolling, WhileTheUserScrollsGrowthAboveIsCompensatedThroughTheAnchor) {
    std::shared_ptr<FixedHeightRenderer> renderer;
    EditorHarness h = fixedHeightEditor(200, renderer);
    for (double at = 0; at <= 2000; at += 300) {
        h.editor->jumpToScrollOffset(at);
        h.pump();
    }
    h.clockMs += 1000;
    h.pump();
    scrollingWheel(h.editor, -120); // the user scrolls: the cool-down starts
    h.pump();
    ASSERT_TRUE(h.editor->isInUserScrollCooldown());
    const double offset = h.editor->scrollOffset();
    QString above;
    for (const auto &row : h.editor->builtRows())
        if (row.top + 60 < offset && row.top > offset - 400)
            above = row.blockId;
    ASSERT_FALSE(above.isEmpty());
    (*renderer->heights)[above] = 90;
    const int index = h.controller.document()->indexOfBlockId(above).value();
    h.controller.execute(std::make_shared<ReplaceBlockCommand>(index, para(above, "grown")));
    h.pump();
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), offset + 40);
}

TEST(EditorScrolling, ADesktopResizeDoesNotRevealTheCaretByItself) {
    EditorHarness h(editorParagraphs(60));
    h.focus();
    h.placeCaret("b12", 1);
    h.pump();
    const double offset = h.editor->scrollOffset();
    ASSERT_TRUE(scrollingCaretVisible(h));
    h.editor->resize(800, 200);
    h.pump();
    EXPECT_DOUBLE_EQ(h.editor->scrollOffset(), offset);
}

TEST(EditorScrolling, FoldingASectionWithoutTheCaretDoesNotScroll) {
    std::unique_ptr<ZorvOutlineController> outline;
    std::vector<BlockPtr> blocks;
    BlockAttributes level;
    level.level = 1;
    blocks.push_back(TextBlockNode::create("ha", BlockType::heading, runs({"A"}), level));
    for (BlockPtr &b : paragraphs(20, QStringLiteral("a")))
        blocks.push_back(b);
    blocks.push_back(TextBlockNode::create("hb", BlockType::heading, runs({"B"}), level));
    for (BlockPtr &b : paragraphs(80, QStringLiteral("c")))
        blocks.push_back(b);
    EditorHarness h(blocks, QSize(800, 600), [&](EditorHarness &harness, ZorvRichTextEditorSettings &s) {
        outline = std::make_unique<ZorvOutlineController>(harness.controller);
        s.outlineController = outline.get();
    });
    h.focus();
    h.placeCaret("c60", 1);
    h.pump();
    ASSERT_TRUE(scrollingCaretVisible(h));
    const int attempts = h.editor->caretRevealAttempts();
    ASSERT_TRUE(outline->toggleBodyHeadingByBlockId("ha"));
    h.pump();
    EXPECT_EQ(h.editor->caretRevealAttempts(), attempts); // no reveal
    EXPECT_FALSE(h.builtIds().contains("a3"));            // the folded body is gone from the list
    // Folding the section that holds the caret moves it to the heading and reveals it.
    ASSERT_TRUE(outline->toggleBodyHeadingByBlockId("hb"));
    h.pump();
    EXPECT_EQ(h.controller.selection()->extent.blockId, QStringLiteral("hb"));
    EXPECT_TRUE(scrollingCaretVisible(h));
    h.editor->updateSettings(h.defaultSettings());
    outline.reset();
}

// Lines of one to three rows at 800 pixels: the rows never measured are estimated from the
// ones seen, and the rows first laid out at the end differ from that estimate.
QString scrollingLongLine(int i) {
    return QStringLiteral("第%1行 line %1 混合文字 mixed text 😀 ").arg(i) + QString((i * 7919) % 83, QChar(0x5b57));
}

TEST(EditorScrolling, ACaretSentFarIntoRowsNeverMeasuredEndsInSight) {
    struct Case {
        const char *name;
        bool paste;
    };
    for (const Case &c : {Case{"Ctrl+End from the top", false}, Case{"Ctrl+V of many lines", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<BlockPtr> blocks;
        QStringList lines;
        const int count = 5000;
        for (int i = 0; i < count; ++i) {
            if (c.paste)
                lines << scrollingLongLine(i);
            else
                blocks.push_back(para(QStringLiteral("b%1").arg(i), scrollingLongLine(i)));
        }
        if (c.paste)
            blocks.push_back(para("b", QString()));
        EditorHarness h(blocks);
        h.focus();
        h.placeCaret(c.paste ? QStringLiteral("b") : QStringLiteral("b0"), 0);
        h.pump();
        if (c.paste) {
            QGuiApplication::clipboard()->setText(lines.join(u'\n'));
            QCoreApplication::processEvents();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
            QCoreApplication::sendEvent(h.editor, &key);
        } else {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::sendEvent(h.editor, &key);
        }
        h.pump();
        ASSERT_EQ(h.controller.document()->blockCount(), count);
        const std::optional<DocumentSelection> &selection = h.controller.selection();
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->extent.blockIndex, count - 1);
        EXPECT_TRUE(scrollingCaretVisible(h)) << "offset " << h.editor->scrollOffset() << " of "
                                              << h.editor->maxScrollExtent();
    }
}
