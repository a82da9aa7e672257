// Pointer input through the real view under real X input: clicks and their series, word
// selection, Shift-click, drags and their auto-scroll, hover, the block below a trailing
// table, the long press and the scroll bar's strip. The editor's clock is the test's.
#include "xinput/editor_x_input.h"

#include "zorv_ui/popup_overlay.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace editortest {
namespace {

using X = EditorXInput;

// GTEST_SKIP returns from the function it stands in, so this has to be expanded in the test body
// itself; inside a helper it would leave only the helper and the test would go on. It comes before
// the fixture is built, so no window is made when there is no X input.
#define SKIP_WITHOUT_X_INPUT()                                                                                          \
    if (!EditorXInput::available())                                                                                     \
    GTEST_SKIP() << "needs an X display and xdotool"

// Offsets the tests count on: in the first block "hello" covers 0 to 5, "world" 6 to 11 and
// "again" 12 to 17; the third block ends at offset 5.
const char *const kPointerNote = R"([{"type":"text","level":0,"text":"hello world again"},{"type":"text","level":0,"text":"第二段 second"},)"
                                 R"({"type":"text","level":0,"text":"short"}])";

// Two kinds of time meet here. X events arrive in real time and are waited for with waitUntil,
// while the editor's click, long press and scroll timing follows `f.clock`, which the tests move
// by ms(). A slow machine therefore does not turn a short click into a long press.
struct PointerFixture {
    WidgetFixture f;
    explicit PointerFixture(const std::string &note = kPointerNote, EditOptions options = {}, QSize size = QSize(700, 500))
        : f(note, std::move(options), size) {}

    QPoint global(QPoint viewPoint) const { return f.view->viewport()->mapToGlobal(viewPoint); }
    QPoint at(int index, int offset) { return global(f.pointAt(index, offset)); }
    MouseKeyboardState &state() { return f.c().mouseKeyboardState; }
    // Timers that fall due run inside the advance: the long press and auto-scroll tests check
    // their effect right after it, without handling events in between.
    void ms(long long delta) { f.clock.advance(delta); }
    // A press, waited for; then a release after `held` of the editor's clock.
    void press(QPoint where) {
        X::moveTo(where);
        // Counted before the button goes down, so that a larger count can only come from a later
        // press. The wait takes either sign, the held state or the new event.
        const int downs = int(state().downEvents.size());
        X::down();
        ASSERT_TRUE(X::waitUntil([&] { return state().isMouseDown || int(state().downEvents.size()) > downs; }));
    }
    // The wait comes before the pump, so the editor's pass already sees the button as up.
    void release() {
        X::up();
        ASSERT_TRUE(X::waitUntil([&] { return !state().isMouseDown; }));
        f.pump();
    }
    // `held` passes between press and release and so counts towards the gap between two clicks'
    // releases. The default of 50 stays well below the 300 ms from which a press is no click.
    void click(QPoint where, long long held = 50) {
        press(where);
        ms(held);
        release();
    }
    // Gives block index and offset, or (-1, -1) without a caret or its block. The index is looked
    // up from the block itself, so it is the block's present place in the document.
    std::pair<int, int> caret() {
        const auto &p = f.c().cursorState.cursorPosition();
        if (!p || !p->block)
            return {-1, -1};
        return {f.c().blockManager.indexOfBlockByBlock(*p->block), p->offset()};
    }
    // Offsets only, without block indexes: a selection from block 0 offset 1 to block 1 offset 5
    // would read (1, 5). Tests that cross blocks check realStart() and realEnd() themselves.
    std::optional<std::pair<int, int>> selection() {
        if (!f.c().selectState.hasSelect())
            return std::nullopt;
        const auto s = f.c().selectState.realStart();
        const auto e = f.c().selectState.realEnd();
        return std::make_pair(s->offset(), e->offset());
    }
};

TEST(EditorPointer, AClickPlacesTheCaretAtThePressAndClearsTheSelection) {
    SKIP_WITHOUT_X_INPUT();
    PointerFixture p;
    showForXInput(p.f);
    p.f.c().setSelection(p.f.position(0, 0), p.f.position(0, 5));
    // Below the format toolbar, which sits under a selection in the first line.
    p.press(p.at(2, 3));
    // The caret jumps there on the press.
    EXPECT_EQ(p.caret(), std::make_pair(2, 3));
    // Held for less than 300 ms, so the release still counts as a click.
    p.ms(100);
    p.release();
    EXPECT_EQ(p.state().clickCount, 1);
    EXPECT_FALSE(p.f.c().selectState.hasSelect());
    EXPECT_TRUE(p.f.view->hasFocus());
    EXPECT_EQ(p.f.tree().cursor->getBlockIndex(), 2);
}

TEST(EditorPointer, ADoubleClickSelectsTheWordWithTheCaretAtItsEndAThirdStartsAgain) {
    SKIP_WITHOUT_X_INPUT();
    PointerFixture p;
    showForXInput(p.f);
    // Offset 8 is two characters into the word, which starts at 6.
    const QPoint word = p.at(0, 8); // inside "world"
    p.click(word);
    // With the 50 ms hold of the next click, its release comes 150 ms after the first one, inside
    // the series' limit.
    p.ms(100);
    p.click(word);
    EXPECT_EQ(p.state().clickCount, 2);
    EXPECT_EQ(p.selection(), std::make_optional(std::make_pair(6, 11)));
    EXPECT_EQ(p.caret(), std::make_pair(0, 11));
    // A third click in the series: its press places the caret and drops the word selection.
    p.ms(100);
    p.press(word);
    EXPECT_FALSE(p.f.c().selectState.hasSelect());
    EXPECT_EQ(p.caret(), std::make_pair(0, 8));
    p.ms(50);
    p.release();
    EXPECT_EQ(p.state().clickCount, 3);
    EXPECT_FALSE(p.f.c().selectState.hasSelect());
}

TEST(EditorPointer, ClicksTooLateOrTooFarApartStartANewSeries) {
    SKIP_WITHOUT_X_INPUT();
    PointerFixture p;
    showForXInput(p.f);
    const QPoint word = p.at(0, 8);
    p.click(word);
    // The click below adds its own 50 ms hold: 251 + 50 = 301 ms from release to release, one more
    // than the series allows.
    p.ms(301 - 50);
    p.click(word);
    EXPECT_EQ(p.state().clickCount, 1) << "301 ms after the first click's release";
    EXPECT_FALSE(p.f.c().selectState.hasSelect());
    p.ms(100);
    // Only 150 ms after the last release, so it is the distance alone that breaks the series.
    p.click(word + QPoint(10, 0));
    EXPECT_EQ(p.state().clickCount, 1) << "10 pixels away";
    EXPECT_FALSE(p.f.c().selectState.hasSelect());
    p.ms(100);
    p.click(word + QPoint(9, 0));
    EXPECT_EQ(p.state().clickCount, 2) << "9 pixels away, within 300 ms";
    EXPECT_TRUE(p.f.c().selectState.hasSelect());
}

TEST(EditorPointer, APressHeld300MsIsNoClick) {
    SKIP_WITHOUT_X_INPUT();
    PointerFixture p;
    showForXInput(p.f);
    p.click(p.at(0, 2));
    // Kept because the count cannot tell the cases apart: a click 1000 ms later would start a new
    // series and also leave it at 1. An unchanged time shows that the release was not handled as a
    // click.
    const auto lastClick = p.state().lastClickTime;
    p.ms(1000);
    p.press(p.at(1, 4));
    EXPECT_EQ(p.caret(), std::make_pair(1, 4));
    p.ms(300);
    p.release();
    EXPECT_EQ(p.caret(), std::make_pair(1, 4));
    EXPECT_EQ(p.state().clickCount, 1);
    EXPECT_EQ(p.state().lastClickTime, lastClick) << "no click handling";
}

TEST(EditorPointer, ALongPressSelectsTheWordUnderIt) {
    SKIP_WITHOUT_X_INPUT();
    PointerFixture p;
    showForXInput(p.f);
    p.press(p.at(0, 2));
    // The limit is tried from both sides: nothing at 499 ms, the word "hello" (0 to 5) at 500 ms
    // with the button still down.
    p.ms(499);
    EXPECT_FALSE(p.f.c().selectState.hasSelect());
    p.ms(1);
    EXPECT_EQ(p.selection(), std::make_optional(std::make_pair(0, 5)));
    p.release();
}

TEST(EditorPointer, ADragStartsAfterTwoPixelsAndSelectsFromThePress) {
    SKIP_WITHOUT_X_INPUT();
    PointerFixture p;
    showForXInput(p.f);
    const QPoint start = p.at(0, 1);
    p.press(start);
    // Two pixels from the press is still no drag; the third one starts it.
    X::moveTo(start + QPoint(2, 0));
    X::waitUntil([&] { return p.state().moveEvents.size() >= 1; }, 1000);
    EXPECT_FALSE(p.state().isDragging);
    X::moveTo(start + QPoint(3, 0));
    ASSERT_TRUE(X::waitUntil([&] { return p.state().isDragging; }));
    X::moveTo(p.at(1, 5));
    ASSERT_TRUE(X::waitUntil([&] { return p.f.c().selectState.hasSelect(); }));
    const auto s = p.f.c().selectState.realStart();
    const auto e = p.f.c().selectState.realEnd();
    EXPECT_EQ(s->blockIndex, 0);
    // The selection begins at the pressed offset, not where the pointer stood when the drag was
    // recognised.
    EXPECT_EQ(s->offset(), 1);
    EXPECT_EQ(e->blockIndex, 1);
    EXPECT_EQ(e->offset(), 5);
    p.release();
    EXPECT_TRUE(p.f.c().selectState.hasSelect());
    EXPECT_FALSE(p.state().isDragging);
}

TEST(EditorPointer, ShiftClickExtendsFromTheCaret) {
    SKIP_WITHOUT_X_INPUT();
    PointerFixture p;
    showForXInput(p.f);
    p.click(p.at(0, 2));
    // Longer than the series limit, so the next click counts as a first one and cannot select a
    // word as a double click would.
    p.ms(1000);
    X::keyDown(QStringLiteral("shift"));
    p.click(p.at(1, 3));
    ASSERT_TRUE(p.f.c().selectState.hasSelect());
    EXPECT_EQ(p.f.c().selectState.realStart()->blockIndex, 0);
    EXPECT_EQ(p.f.c().selectState.realStart()->offset(), 2);
    EXPECT_EQ(p.f.c().selectState.realEnd()->offset(), 3);
    p.ms(1000);
    // Shift is still down from before the first extension. The start stays at block 0, offset 2,
    // and only the end moves, from block 1 to block 2.
    p.click(p.at(2, 4));
    X::keyUp(QStringLiteral("shift"));
    EXPECT_EQ(p.f.c().selectState.realStart()->blockIndex, 0);
    EXPECT_EQ(p.f.c().selectState.realStart()->offset(), 2);
    EXPECT_EQ(p.f.c().selectState.realEnd()->blockIndex, 2);
    EXPECT_EQ(p.f.c().selectState.realEnd()->offset(), 4);
}

TEST(EditorPointer, AClickBelowATrailingTableAppendsAParagraphUnlessReadOnly) {
    SKIP_WITHOUT_X_INPUT();
    const std::string note = R"([{"type":"text","level":0,"text":"top"},{"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"a"}]]}])";
    {
        PointerFixture p(note);
        showForXInput(p.f);
        // A reference into the block list, which the click below appends to; it is read before
        // that click and not used afterwards.
        const auto &table = p.f.c().blockManager.blocks[1];
        const QPoint below = p.global(QPoint(100, int(table->top + table->height + 20 + 40)));
        p.click(below);
        ASSERT_EQ(p.f.count(), 3);
        EXPECT_EQ(p.f.tree().blockMap(2)->get(QStringLiteral("type")).toString(), QStringLiteral("text"));
        EXPECT_EQ(p.caret().first, 2);
        // Below a trailing paragraph nothing more is added.
        p.ms(1000);
        const QPoint further = p.global(QPoint(100, p.f.view->viewport()->height() - 10));
        p.click(further);
        EXPECT_EQ(p.f.count(), 3);
    }
    {
        // The same click 60 below the table, now on a read-only editor: the note keeps its two
        // blocks.
        EditOptions readOnly;
        readOnly.editable = false;
        PointerFixture p(note, readOnly);
        showForXInput(p.f);
        const auto &table = p.f.c().blockManager.blocks[1];
        p.click(p.global(QPoint(100, int(table->top + table->height + 60))));
        EXPECT_EQ(p.f.count(), 2);
    }
}

TEST(EditorPointer, HoverOnlyOverGlyphs) {
    SKIP_WITHOUT_X_INPUT();
    PointerFixture p;
    showForXInput(p.f);
    X::moveTo(p.at(2, 2) + QPoint(2, 0));
    // The pointer may have stood over another block when the window came up under it.
    ASSERT_TRUE(X::waitUntil([&] {
        const auto &hover = p.f.c().cursorState.hoverPosition;
        return hover && hover->blockIndex == 2;
    }));
    // Past the end of the short line: no hover position.
    X::moveTo(p.at(2, 5) + QPoint(200, 0));
    ASSERT_TRUE(X::waitUntil([&] { return !p.f.c().cursorState.hoverPosition.has_value(); }));
}

TEST(EditorPointer, ADragBelowTheViewScrollsFivePixelsEveryTenMillisecondsUntilTheRelease) {
    SKIP_WITHOUT_X_INPUT();
    std::string note = "[";
    // Enough lines to be far taller than the 400 pixel view, so there is room to scroll.
    for (int i = 0; i < 120; ++i)
        note += (i ? "," : "") + std::string(R"({"type":"text","level":0,"text":"行 )") + std::to_string(i) + R"("})";
    note += "]";
    PointerFixture p(note, {}, QSize(600, 400));
    showForXInput(p.f);
    const QPoint start = p.at(1, 1);
    p.press(start);
    X::moveTo(start + QPoint(5, 0));
    ASSERT_TRUE(X::waitUntil([&] { return p.state().isDragging; }));
    // 50 below the view in content coordinates (the top padding taken off the viewport's).
    const int top = int(p.f.c().padding().top());
    const int below = int(p.f.c().viewHeight) + 50;
    X::moveTo(p.global(QPoint(100, top + below)));
    ASSERT_TRUE(X::waitUntil([&] { return p.state().scrollSpeedY > 0; }));
    EXPECT_DOUBLE_EQ(p.state().scrollSpeedY, 5.0);
    ASSERT_TRUE(p.state().scrollTimer);
    const double speed = p.state().scrollSpeedY;
    // Waiting for events does not move the editor's clock, so the offset read here holds until the
    // next ms().
    const double before = p.f.c().scrollOffset();
    p.ms(10);
    EXPECT_DOUBLE_EQ(p.f.c().scrollOffset(), before + speed);
    p.ms(10);
    EXPECT_DOUBLE_EQ(p.f.c().scrollOffset(), before + 2 * speed);
    // The selection's end follows the content under the still pointer.
    const int endBefore = *p.f.c().selectState.realEnd()->blockIndex;
    // 40 steps of 5 pixels, 200 in all, which brings later blocks under the pointer.
    p.ms(400);
    EXPECT_GT(*p.f.c().selectState.realEnd()->blockIndex, endBefore);
    p.release();
    EXPECT_FALSE(p.state().scrollTimer);
    const double stopped = p.f.c().scrollOffset();
    // A timer still running would scroll ten steps, 50 pixels, in this time.
    p.ms(100);
    EXPECT_EQ(p.f.c().scrollOffset(), stopped);
}

TEST(EditorPointer, AMoveWithoutAPressInTheContentDoesNotDrag) {
    SKIP_WITHOUT_X_INPUT();
    PointerFixture p;
    showForXInput(p.f);
    // The press lands on the scroll bar's corner of the window, outside the content.
    auto *outside = new QWidget(p.f.window.get());
    outside->setGeometry(0, p.f.window->height() - 20, 60, 20);
    outside->show();
    p.f.pump();
    X::moveTo(outside->mapToGlobal(QPoint(10, 10)));
    // Not press(), which waits for the editor to see the button go down; here the other widget
    // takes it.
    X::down();
    X::moveTo(p.at(0, 3));
    X::moveTo(p.at(1, 3));
    // The result is not checked: Qt sends moves with a button held to the widget that was pressed,
    // so the view may get none. The wait only gives them up to a second to arrive.
    X::waitUntil([&] { return !p.state().moveEvents.empty(); }, 1000);
    X::up();
    p.f.pump();
    EXPECT_FALSE(p.state().isDragging);
    EXPECT_FALSE(p.f.c().selectState.hasSelect());
}

TEST(EditorPointer, TheRightStripBelongsToTheScrollBarOnlyWhileTheDocumentScrolls) {
    SKIP_WITHOUT_X_INPUT();
    for (const bool scrolls : {false, true}) {
        SCOPED_TRACE(scrolls ? "scrolling" : "short");
        std::string note = "[";
        for (int i = 0; i < (scrolls ? 100 : 2); ++i)
            note += (i ? "," : "") + std::string(R"({"type":"text","level":0,"text":"x"})");
        note += "]";
        PointerFixture p(note, {}, QSize(600, 400));
        showForXInput(p.f);
        X::moveTo(p.global(QPoint(600 - 7, 200)));
        X::down(3);
        X::up(3);
        // Where no menu is expected the wait runs its full length, hence the shorter limit; where
        // one is expected it ends as soon as the menu opens.
        const bool opened = X::waitUntil([&] { return p.f.c().isShowContextMenu; }, scrolls ? 800 : 5000);
        EXPECT_EQ(opened, !scrolls);
        // The menu opened in the short case is closed before the fixture goes away at the end of
        // the round.
        if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(p.f.view))
            for (auto *popup : overlay->popups())
                popup->close();
        p.f.pump();
    }
}

} // namespace
} // namespace editortest
