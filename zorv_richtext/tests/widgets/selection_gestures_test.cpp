// Pointer gestures of the editor view with real mouse and touch events: multi-clicks, Shift
// clicks, the secondary button, modifier clicks on links, taps below the content, inline
// video taps, drags at the edges, and touch drags before and after a long press.
#include "commands/command_fixtures.h"
#include "editor_fixtures.h"
#include "widgets/selection_gesture_overlay.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/widgets/editor_tokens.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Sends one event straight to the viewport, so its handlers have run by the time this returns and
// only work put off to a later frame is still waiting. For Qt, button is the one that changed and
// buttons are those still down after the event: a release passes NoButton as buttons, a drag move
// passes NoButton as button with LeftButton held.
void gestureMouse(EditorHarness &h, QEvent::Type type, const QPointF &at, Qt::MouseButton button,
                  Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
    QWidget *viewport = h.editor->viewport();
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(viewport, &event);
}

// Time does not move between press and release. A test that wants a double click, or wants to
// avoid one, must step h.clockMs itself before the next call. The pump after the release also runs
// work left for the next frame, so a test that looks at the state before that frame has to send
// the two events itself.
void gestureClick(EditorHarness &h, const QPointF &at, Qt::KeyboardModifiers modifiers = {},
                  Qt::MouseButton button = Qt::LeftButton) {
    gestureMouse(h, QEvent::MouseButtonPress, at, button, button, modifiers);
    gestureMouse(h, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
    h.pump();
}

// A point inside the first line of a built row's text, in viewport coordinates.
QPointF pointIn(EditorHarness &h, const QString &blockId, int offset) {
    // The block must exist in the document, as the index is read without a check.
    const int index = h.controller.document()->indexOfBlockId(blockId).value();
    // The registry answers in global coordinates, hence the mapping back to the viewport. A row
    // without geometry gives no rectangle: the expectation fails, the test runs on, and the point
    // comes from an empty rectangle.
    const auto rect = h.editor->geometryRegistry().caretRectForPosition(DocumentPosition::text(blockId, index, offset));
    EXPECT_TRUE(rect.has_value());
    return h.editor->viewport()->mapFromGlobal(rect.value_or(QRectF()).center());
}

// Needs a selection to be set, so tests call it after a click or an explicit setSelection.
DocumentSelection current(EditorHarness &h) { return h.controller.selection().value(); }

// The link starts after the three characters of "go " and covers offsets 3 to 12. The tests use
// offset 1 for plain text and offset 6 for a point on the link.
std::shared_ptr<const TextBlockNode> linked(const QString &id) {
    TextAttributes link;
    link.url = QStringLiteral("https://example.com/a");
    return TextBlockNode::paragraph(id, InlineList{TextRun::create(QStringLiteral("go ")),
                                                   TextRun::create(QStringLiteral("there now"), link)});
}

} // namespace

TEST(SelectionGestures, ThreeQuickPressesSelectTheParagraphAndALateOneStartsAgain) {
    EditorHarness h({para("p", QStringLiteral("alpha beta gamma")), para("q", QStringLiteral("next"))});
    h.focus();
    // Offset 7 falls inside "beta", which runs from 6 to 10 in a paragraph of 16 characters. These
    // are the bounds expected from the second and third press.
    const QPointF at = pointIn(h, "p", 7);
    gestureClick(h, at);
    EXPECT_TRUE(current(h).isCollapsed());
    // The editor's click timing follows this hand-set clock. Presses 120 ms apart continue the
    // run, and the second one may land 3 pixels away without breaking it.
    h.clockMs += 120;
    gestureClick(h, at + QPointF(3, 0));
    EXPECT_EQ(current(h).start().offset, 6);
    EXPECT_EQ(current(h).end().offset, 10);
    h.clockMs += 120;
    gestureClick(h, at);
    EXPECT_EQ(current(h).start().offset, 0);
    EXPECT_EQ(current(h).end().offset, 16);
    // A fourth quick press is still counted, but the selection stays at the whole paragraph and
    // does not fall back to a caret.
    h.clockMs += 120;
    gestureClick(h, at);
    EXPECT_EQ(h.editor->privateState().gestures->clickCount(), 4);
    EXPECT_EQ(current(h).end().offset, 16);
    // A gap of 300 ms ends the run: the count goes back to 1 and the press places a caret again.
    h.clockMs += 300;
    gestureClick(h, at);
    EXPECT_EQ(h.editor->privateState().gestures->clickCount(), 1);
    EXPECT_TRUE(current(h).isCollapsed());
    // Far apart: two single clicks.
    h.clockMs += 1000;
    // The long pause before this click makes it the first of a new run. The next comes only 50 ms
    // later, so just the 19 pixels between them can keep the count at 1.
    gestureClick(h, at);
    h.clockMs += 50;
    gestureClick(h, at + QPointF(0, 19));
    EXPECT_EQ(h.editor->privateState().gestures->clickCount(), 1);
}

TEST(SelectionGestures, ShiftPressExtendsFromTheBaseAndCountsOneClick) {
    EditorHarness h({para("p", QStringLiteral("alpha beta gamma")), para("q", QStringLiteral("next line"))});
    h.focus();
    gestureClick(h, pointIn(h, "p", 2));
    // Soon enough after the first click to pass for a double click by time, yet the Shift press
    // must extend the selection and not select a word.
    h.clockMs += 50;
    gestureClick(h, pointIn(h, "q", 4), Qt::ShiftModifier);
    // The base keeps the offset of the plain click, while the extent moves to the other block.
    EXPECT_EQ(current(h).base, DocumentPosition::text("p", 0, 2));
    EXPECT_EQ(current(h).extent.blockId, "q");
    EXPECT_EQ(h.editor->privateState().gestures->clickCount(), 1);
}

TEST(SelectionGestures, TheSecondaryButtonAsksForTheMenuAndItsReleaseSelectsNothing) {
    EditorHarness h({para("p", QStringLiteral("alpha beta"))});
    h.focus();
    gestureClick(h, pointIn(h, "p", 1));
    const DocumentSelection before = current(h);
    std::vector<SelectionContextMenuRequest> requests;
    // Replaces the editor's own handler with a recorder, so the test sees the request itself.
    h.editor->privateState().gestures->configuration().onContextMenuRequested =
        [&requests](const SelectionContextMenuRequest &request) { requests.push_back(request); };
    const QPointF at = pointIn(h, "p", 8);
    // Sends a right press and a right release. Exactly one request may come out of the pair.
    gestureClick(h, at, {}, Qt::RightButton);
    ASSERT_EQ(requests.size(), 1u);
    // The request carries the offset under the pointer, 8, although the caret is still at 1 from
    // the earlier left click.
    EXPECT_EQ(requests[0].position->offset, 8);
    EXPECT_EQ(current(h), before);
}

TEST(SelectionGestures, AControlClickOpensALinkOnReleaseOnlyWithAnOpener) {
    QStringList opened;
    // The callback adjusts the editor's settings for this harness. Without onOpenLink a Control
    // click is handled as an ordinary one, as the second half of the test shows.
    EditorHarness h({linked("p")}, QSize(800, 600), [&opened](EditorHarness &, ZorvRichTextEditorSettings &s) {
        s.onOpenLink = [&opened](const QString &url) { opened << url; };
    });
    h.focus();
    // Puts the caret outside the link first, so a Control click that moved it to offset 6 would
    // show up in the comparison with before.
    gestureClick(h, pointIn(h, "p", 1));
    const DocumentSelection before = current(h);
    const QPointF on = pointIn(h, "p", 6);
    // Press and release are sent apart to prove that the press alone opens nothing.
    gestureMouse(h, QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(opened.isEmpty());
    gestureMouse(h, QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/a")});
    EXPECT_EQ(current(h), before);

    // With no opener set, the same click on the link simply places the caret at offset 6.
    EditorHarness plain({linked("p")});
    plain.focus();
    gestureClick(plain, pointIn(plain, "p", 6), Qt::ControlModifier);
    EXPECT_TRUE(current(plain).isCollapsed());
    EXPECT_EQ(current(plain).extent.offset, 6);
}

TEST(SelectionGestures, ATapBelowANonTextLastBlockAppendsAParagraph) {
    EditorHarness h({para("p", QStringLiteral("text")), DividerBlockNode::create("d")});
    h.focus();
    // A point 20 above the viewport's lower edge, well under the two short rows.
    gestureClick(h, QPointF(200, h.viewportHeight() - 20));
    ASSERT_EQ(h.controller.document()->blockCount(), 3);
    const BlockPtr added = h.controller.document()->blockOrNull(2);
    EXPECT_EQ(added->type(), BlockType::paragraph);
    // The divider holds no text position, so the tap adds a paragraph at index 2 and puts the
    // caret at its start.
    EXPECT_EQ(current(h).extent, DocumentPosition::text(added->id(), 2, 0));

    // When the last block is text, the tap goes to that block and the document keeps its two
    // blocks.
    EditorHarness t({para("p", QStringLiteral("text")), para("last", QStringLiteral("end"))});
    t.focus();
    gestureClick(t, QPointF(200, t.viewportHeight() - 20));
    EXPECT_EQ(t.controller.document()->blockCount(), 2);
    EXPECT_EQ(current(t).extent.blockId, "last");
}

TEST(SelectionGestures, ATapOnARegisteredInlineVideoWaitsAFrameBeforeSelectingTheBlock) {
    EditorHarness h({para("p", QStringLiteral("text")), VideoBlockNode::create("v")});
    h.focus();
    ZorvRichTextEditor::Private &p = h.editor->privateState();
    const auto row = h.editor->builtRows();
    ASSERT_EQ(row.size(), 2u);
    // Row tops are measured in the content, so the scroll offset is taken off to get viewport
    // coordinates.
    const QRectF videoRow(0, row[1].top - h.editor->scrollOffset(), h.editor->viewport()->width(), row[1].height);
    const QPointF at = videoRow.center();
    const QPointF global = h.editor->viewport()->mapToGlobal(at);
    // The test only means something if the centre of the row resolves to the block as an object
    // and not to a text position.
    ASSERT_TRUE(h.editor->geometryRegistry().positionFromGlobalOffset(global)->path.isBlockObject());
    // Only the address of this variable matters: it identifies the registration, and the same
    // address is passed again to unregister.
    int key = 0;
    // The second callback accepts points less than 50 away from the row's centre. That is what the
    // two checks below rely on.
    p.videoTapRoutes.registerTarget(
        "v", &key, [](const QPointF &) { return false; }, [global](const QPointF &point) {
            return QLineF(point, global).length() < 50;
        });
    // Both calls pass the same block position. The centre is accepted, a point 90 to the right is
    // not, so the target's own answer decides and not just the block that was hit.
    EXPECT_TRUE(p.shouldDeferInlineVideoResolverTapSelection(DocumentPosition::object("v", 1, 0), global));
    EXPECT_FALSE(p.shouldDeferInlineVideoResolverTapSelection(DocumentPosition::object("v", 1, 0), global + QPointF(90, 0)));
    gestureClick(h, pointIn(h, "p", 1));
    // Keeps the tap on the video from being counted together with the click in the paragraph.
    h.clockMs += 1000;
    // Sent as two events because gestureClick would pump, and the state before the next frame
    // could then not be observed.
    gestureMouse(h, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    gestureMouse(h, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // Not yet: the video surface has a frame to take the tap.
    EXPECT_EQ(current(h).extent.blockId, "p");
    h.pump();
    // On a desktop the editor takes it then.
    EXPECT_EQ(current(h).base, DocumentPosition::object("v", 1, 0));
    // A selected block object spans offsets 0 to 1, so base and extent differ although both name
    // the same block.
    EXPECT_EQ(current(h).extent, DocumentPosition::object("v", 1, 1));
    p.videoTapRoutes.unregisterTarget("v", &key);
}

TEST(SelectionGestures, DragsJumpAtMostTwentyFourAtTheEdgeAndExtendOncePerFrame) {
    EditorHarness h(editorParagraphs(300));
    h.focus();
    ZorvRichTextEditor::Private &p = h.editor->privateState();
    int changes = 0;
    auto &configuration = p.gestures->configuration();
    // The original handler is kept and called after counting. Without it the editor would no
    // longer hear of the selection changes and the drag could not be checked at the end.
    const auto original = configuration.onSelectionChanged;
    configuration.onSelectionChanged = [&changes, original](const DocumentSelection &selection) {
        ++changes;
        original(selection);
    };
    const QPointF start = pointIn(h, "b2", 1);
    gestureMouse(h, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // The pointer is 30 past the lower edge, where a drag scrolls the content.
    const QPointF bottom(200, h.viewportHeight() + 30);
    gestureMouse(h, QEvent::MouseMove, bottom, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(p.gestures->isDragging());
    // The move itself scrolls at once, but by 24 at most, however far outside the pointer is.
    EXPECT_NEAR(h.editor->scrollOffset(), 24, 0.01);
    EXPECT_TRUE(p.gestures->isAutoScrolling());
    // 78 is the 30 past the edge plus 48, which gives a velocity of 39. The speed of the automatic
    // scroll may thus exceed the 24 that limits the single jump.
    EXPECT_NEAR(p.gestures->autoScrollVelocity(), (78.0 / 48) * 24, 0.01);
    const int afterMove = changes;
    // Ticks are driven by hand. Two of them before a frame must not report a selection change, and
    // the flush then reports one for both.
    p.gestures->autoScrollTick();
    p.gestures->autoScrollTick();
    EXPECT_EQ(changes, afterMove);
    h.editor->flushFrames();
    EXPECT_EQ(changes, afterMove + 1);
    // The release has to stop the scrolling, otherwise the content would go on moving with no
    // button held.
    gestureMouse(h, QEvent::MouseButtonRelease, bottom, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(p.gestures->isAutoScrolling());
    EXPECT_EQ(current(h).base.blockId, "b2");
    EXPECT_GT(current(h).extent.blockIndex, 2);
}

TEST(SelectionGestures, ATouchDragScrollsBeforeALongPressAndExtendsAfterIt) {
    // A process-wide switch, set before the harness is built and turned off again at the end so
    // that later tests get the desktop behaviour.
    EditorTokens::setTouchOperatingSystemForTesting(true);
    // One touch device serves both scopes. Each scope builds its own editor, so the second starts
    // unscrolled and with no gesture under way.
    std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    {
        EditorHarness h(editorParagraphs(100), QSize(400, 500));
        h.focus();
        ASSERT_TRUE(h.editor->privateState().useMobileSelectionUi());
        // There may be no selection after focusing. A known one is set explicitly so that the
        // comparison after the drag has something to hold on to.
        const DocumentSelection before = h.controller.selection().value_or(
            DocumentSelection::collapsed(DocumentPosition::text("b0", 0, 0)));
        h.controller.setSelection(before);
        QWidget *viewport = h.editor->viewport();
        const QPoint from = pointIn(h, "b8", 2).toPoint();
        // The temporary event sequence is sent when it is destroyed at the end of the statement,
        // so each line delivers one touch event. They follow each other without a wait, so the
        // long press has no time to begin.
        QTest::touchEvent(viewport, device.get()).press(0, from, viewport);
        QTest::touchEvent(viewport, device.get()).move(0, from - QPoint(0, 60), viewport);
        QTest::touchEvent(viewport, device.get()).move(0, from - QPoint(0, 120), viewport);
        QTest::touchEvent(viewport, device.get()).release(0, from - QPoint(0, 120), viewport);
        h.pump();
        // The content follows the finger.
        EXPECT_GT(h.editor->scrollOffset(), 60);
        EXPECT_EQ(current(h), before);
    }
    {
        EditorHarness h(editorParagraphs(100), QSize(400, 500));
        h.focus();
        QWidget *viewport = h.editor->viewport();
        const QPoint from = pointIn(h, "b3", 1).toPoint();
        QTest::touchEvent(viewport, device.get()).press(0, from, viewport);
        // A real wait and not a step of clockMs, with 150 ms to spare over the long press time.
        QTest::qWait(SelectionGestureOverlay::longPressMs + 150);
        EXPECT_TRUE(h.editor->privateState().gestures->longPressActive());
        // The long press selected the word under the finger.
        EXPECT_EQ(current(h).start(), DocumentPosition::text("b3", 3, 0));
        // The finger moves down 90, which stays inside the 500 high view. After a long press this
        // extends the selection over later blocks and leaves the scroll offset at 0.
        QTest::touchEvent(viewport, device.get()).move(0, from + QPoint(0, 90), viewport);
        QTest::touchEvent(viewport, device.get()).release(0, from + QPoint(0, 90), viewport);
        h.pump();
        EXPECT_EQ(h.editor->scrollOffset(), 0);
        // The base stays at the start of the word chosen by the long press, and only the extent
        // follows the finger.
        EXPECT_EQ(current(h).base, DocumentPosition::text("b3", 3, 0));
        EXPECT_GT(current(h).extent.blockIndex, 3);
    }
    EditorTokens::setTouchOperatingSystemForTesting(false);
}

TEST(SelectionGestures, PressesOnTheTopViewStartNoSelection) {
    auto *top = new QLabel(QStringLiteral("标题区域"));
    // The fixed height makes the point (100, 30) used below lie inside the label, halfway down.
    top->setFixedHeight(60);
    EditorHarness h({para("p", QStringLiteral("alpha"))}, QSize(800, 600),
                    [top](EditorHarness &, ZorvRichTextEditorSettings &s) { s.topWidget = top; });
    h.focus();
    gestureClick(h, pointIn(h, "p", 2));
    const DocumentSelection before = current(h);
    // The label and the viewport have different origins, so the point goes through global
    // coordinates.
    const QPointF onTop = h.editor->viewport()->mapFromGlobal(top->mapToGlobal(QPointF(100, 30)));
    // The event is sent to the viewport, not to the label. The editor itself has to see that the
    // point belongs to the top widget and leave the selection alone.
    gestureClick(h, onTop);
    EXPECT_EQ(current(h), before);
    EXPECT_EQ(h.editor->privateState().gestures->clickCount(), 1);
}
