// The key map with real key events, caret navigation and blinking, and the input method
// against the real clipboard.
#include "editor_fixture.h"

#include "zorv_editor/editor/utils/hotkey_utils.h"


#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// Four plain blocks of 3, 3, 5 and 4 characters. Carets in these tests are pairs of block index
// and offset, so (2, 5) is the end of "three" and (3, 4) the end of the document.
const std::string kLines = R"([{"type":"text","level":0,"text":"one"},{"type":"text","level":0,"text":"two"},)"
                           R"({"type":"text","level":0,"text":"three"},{"type":"text","level":0,"text":"four"}])";

// X keycodes of a US keyboard: the input event code + 8.
constexpr quint32 kXKeyY = 21 + 8;
constexpr quint32 kXKeyZ = 44 + 8;

// Sends one key straight to the key map, without a widget in between, and returns the map's
// answer. The scan code defaults to 0, so the map has just the key value to go by unless a test
// names a physical key.
KeyResult press(EditorFixture &f, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 scanCode = 0,
                QEvent::Type type = QEvent::KeyPress, bool repeat = false) {
    // The event carries an empty text, so whatever changes in the document comes from the key map
    // and not from typed characters.
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0, QString(), repeat);
    const KeyResult result = HotKeyUtils::onKeyEvent(event, f.c());
    // The frame runs before the answer is returned, so callers can check the caret and the
    // document straight away.
    f.runFrame();
    return result;
}

} // namespace

TEST(EditorKeys, ReleasesRepeatsComposingAndFocus) {
    EditorFixture f(kLines);
    f.caret(0, 0);
    // The release of a mapped key is claimed but must do nothing: the caret is still in block 0
    // when it is checked below. The release of an unmapped key is left alone.
    EXPECT_EQ(press(f, Qt::Key_Down, {}, 0, QEvent::KeyRelease), KeyResult::handled);
    EXPECT_EQ(press(f, Qt::Key_A, {}, 0, QEvent::KeyRelease), KeyResult::ignored);
    EXPECT_EQ(press(f, Qt::Key_Right), KeyResult::handled);
    // An auto-repeat counts as a further press: the press moves the caret from 0 to 1 and the
    // repeat from 1 to 2.
    EXPECT_EQ(press(f, Qt::Key_Right, {}, 0, QEvent::KeyPress, true), KeyResult::handled);
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 2));
    EXPECT_EQ(press(f, Qt::Key_B), KeyResult::ignored);
    // While the input method composes, every key is its own.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    f.c().inputManager.inputMethodEvent(preedit);
    // The answer is skip, distinct from both handled and ignored, and the count of 4 shows that
    // Return did not split the block.
    EXPECT_EQ(press(f, Qt::Key_Return), KeyResult::skip);
    EXPECT_EQ(f.count(), 4);
    // A default event has neither preedit nor commit text, so it ends the composition without
    // inserting anything. The text "one" at the end of the test confirms that "ni" left no trace.
    QInputMethodEvent cancel;
    f.c().inputManager.inputMethodEvent(cancel);
    EXPECT_FALSE(f.c().inputManager.hasComposing());
    // The caret stands at offset 2, where a Backspace that got through would turn "one" into "oe".
    // Without focus the key is ignored and the text stays whole.
    f.c().onFocusChanged(false);
    EXPECT_EQ(press(f, Qt::Key_Backspace), KeyResult::ignored);
    EXPECT_EQ(f.text(0), QStringLiteral("one"));
}

// Every case presses one key with the caret at (1, 1), between the "t" and the "w" of "two", and
// then looks at the outcome. A new shortcut needs just one more row.
TEST(EditorKeys, TheTable) {
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // Returns a bool instead of asserting itself, so the loop below can report a failure under
        // the name of the case.
        std::function<bool(EditorFixture &)> check;
    };
    // The expected values follow from the caret at (1, 1): Backspace takes the "t" and leaves
    // "wo", Delete takes the "w" and leaves "to", and Enter leaves "t" in block 1 and moves "wo"
    // to block 2. With Control held, Enter leaves "two" whole and puts the caret into the new
    // empty block, at 2 below or at 1 above. Shift Tab starts from a block without indent, so it
    // shows that the indent stays at 0.
    const Case cases[] = {
        {"Backspace", Qt::Key_Backspace, {}, [](EditorFixture &f) { return f.text(1) == QStringLiteral("wo"); }},
        {"Delete", Qt::Key_Delete, {}, [](EditorFixture &f) { return f.text(1) == QStringLiteral("to"); }},
        {"Enter", Qt::Key_Return, {}, [](EditorFixture &f) { return f.count() == 5 && f.text(2) == QStringLiteral("wo"); }},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, [](EditorFixture &f) { return f.count() == 5; }},
        {"mod Enter adds below without splitting", Qt::Key_Return, Qt::ControlModifier,
         [](EditorFixture &f) { return f.count() == 5 && f.text(1) == QStringLiteral("two") && f.viewCaret() == std::make_pair(2, 0); }},
        {"mod Shift Enter adds above", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier,
         [](EditorFixture &f) { return f.count() == 5 && f.text(1).isEmpty() && f.viewCaret() == std::make_pair(1, 0); }},
        {"mod 3 heading", Qt::Key_3, Qt::ControlModifier, [](EditorFixture &f) { return f.blockJson(1)["level"] == 3; }},
        {"Meta 2 heading", Qt::Key_2, Qt::MetaModifier, [](EditorFixture &f) { return f.blockJson(1)["level"] == 2; }},
        {"mod Shift 4 still a heading", Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier,
         [](EditorFixture &f) { return f.blockJson(1)["level"] == 4; }},
        {"mod 8 quote", Qt::Key_8, Qt::ControlModifier, [](EditorFixture &f) { return f.kind(1) == QStringLiteral("quote"); }},
        {"mod I bullets", Qt::Key_I, Qt::ControlModifier, [](EditorFixture &f) { return f.blockJson(1)["itemType"] == "li"; }},
        {"mod T check list", Qt::Key_T, Qt::ControlModifier, [](EditorFixture &f) { return f.blockJson(1)["itemType"] == "check"; }},
        {"mod Alt K code", Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, [](EditorFixture &f) { return f.kind(1) == QStringLiteral("code"); }},
        {"Tab indents", Qt::Key_Tab, {}, [](EditorFixture &f) { return f.blockJson(1)["indent"] == 1; }},
        {"Shift Tab outdents", Qt::Key_Backtab, Qt::ShiftModifier, [](EditorFixture &f) { return f.blockJson(1)["indent"] == 0; }},
        {"Home", Qt::Key_Home, {}, [](EditorFixture &f) { return f.viewCaret() == std::make_pair(1, 0); }},
        {"End", Qt::Key_End, {}, [](EditorFixture &f) { return f.viewCaret() == std::make_pair(1, 3); }},
        {"Up", Qt::Key_Up, {}, [](EditorFixture &f) { return f.viewCaret().first == 0; }},
        {"Down", Qt::Key_Down, {}, [](EditorFixture &f) { return f.viewCaret().first == 2; }},
        {"mod A selects all", Qt::Key_A, Qt::ControlModifier, [](EditorFixture &f) { return f.c().selectState.hasSelectRange(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case keeps the edits of one row, such as a split block, from
        // shifting the block indexes that the next row checks.
        EditorFixture f(kLines);
        f.caret(1, 1);
        EXPECT_EQ(press(f, c.key, c.modifiers), KeyResult::handled);
        EXPECT_TRUE(c.check(f));
    }
}

// With a scan code, the position of the key decides between undo and redo, whatever its label
// says. Without one, as in the first press, the key value decides.
TEST(EditorKeys, UndoAndRedoByPhysicalKey) {
    EditorFixture f(kLines);
    f.caret(0, 3);
    // The typed character makes "one!", the one edit that the presses below take back, restore and
    // take back again.
    f.type(QStringLiteral("!"));
    // Shift does not turn this into a redo: Control, Shift and Z undo, and the text goes from
    // "one!" back to "one".
    EXPECT_EQ(press(f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), KeyResult::handled);
    EXPECT_EQ(f.text(0), QStringLiteral("one"));
    // Under a German layout the key labelled Z sits where Y is on a US keyboard: redo.
    EXPECT_EQ(press(f, Qt::Key_Z, Qt::ControlModifier, kXKeyY), KeyResult::handled);
    EXPECT_EQ(f.text(0), QStringLiteral("one!"));
    // And the key labelled Y (US Z) undoes.
    press(f, Qt::Key_Y, Qt::ControlModifier, kXKeyZ);
    EXPECT_EQ(f.text(0), QStringLiteral("one"));
}

// Here the meaning of the key wins over its position, the reverse of the rule for undo and redo.
// Otherwise a remapped Backspace or Enter would be lost.
TEST(EditorKeys, BackspaceAndEnterAlsoByMeaning) {
    EditorFixture f(kLines);
    f.caret(1, 2);
    // A key event whose scan code names another key but whose meaning is Backspace.
    EXPECT_EQ(press(f, Qt::Key_Backspace, {}, 38 + 8), KeyResult::handled);
    // Backspace at offset 2 of "two" removes the "w". The caret is then at offset 1 of "to", so
    // the Enter that follows splits that block and makes five.
    EXPECT_EQ(f.text(1), QStringLiteral("to"));
    EXPECT_EQ(press(f, Qt::Key_Return, {}, 38 + 8), KeyResult::handled);
    EXPECT_EQ(f.count(), 5);
}

// The option stops the plain Enter without passing the key on: the answer is handled although the
// count stays at 4. Control with Enter is not covered by it and still adds a block.
TEST(EditorKeys, EnterRejectStillAnswersHandled) {
    EditOptions options;
    options.enterReject = true;
    EditorFixture f(kLines, options);
    f.caret(1, 1);
    EXPECT_EQ(press(f, Qt::Key_Return), KeyResult::handled);
    EXPECT_EQ(f.count(), 4);
    press(f, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(f.count(), 5);
}

TEST(EditorKeys, AReadOnlyEditorNavigatesSelectsAndCopiesOnly) {
    EditOptions options;
    options.editable = false;
    EditorFixture f(kLines, options);
    // Set directly, since an editor without focus answers ignored, while the loop below expects
    // handled for every key.
    f.c().focusNodeHasFocus = true;
    f.caret(1, 1);
    const std::string before = f.stored();
    const std::pair<int, Qt::KeyboardModifiers> editing[] = {
        {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}}, {Qt::Key_Return, {}}, {Qt::Key_Return, Qt::ControlModifier},
        {Qt::Key_Tab, {}}, {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_V, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_2, Qt::ControlModifier}, {Qt::Key_8, Qt::ControlModifier}, {Qt::Key_I, Qt::ControlModifier},
        {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Y, Qt::ControlModifier}, {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier}};
    // A selection across two blocks gives Backspace, Delete and cut something to remove. It has to
    // survive the whole loop, because the copy after it uses the same selection.
    f.select(1, 0, 2, 2);
    // The document is compared after each key, so a failure names the key that changed it. Handled
    // is expected even though nothing happens.
    for (const auto &[key, modifiers] : editing) {
        EXPECT_EQ(press(f, key, modifiers), KeyResult::handled) << key;
        EXPECT_EQ(f.stored(), before) << key;
    }
    // The loop included Control with X, so an empty copy cache shows that a refused cut does not
    // copy either.
    EXPECT_FALSE(f.copies->copyId());
    press(f, Qt::Key_C, Qt::ControlModifier);
    // Copying works: the copy cache holds the selection.
    EXPECT_TRUE(f.copies->copyId());
    // A plain arrow key still collapses the selection, and Control with A then builds a new one,
    // all without touching the stored document.
    press(f, Qt::Key_Right);
    EXPECT_FALSE(f.c().selectState.hasSelect());
    press(f, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(f.c().selectState.hasSelectRange());
    EXPECT_EQ(f.stored(), before);
}

// The listener just records whether Control is down. It returns false for the press and the
// release alike, so both events stay available to other handlers.
TEST(EditorKeys, ControlListenerNeverConsumes) {
    ControlButtonListener listener;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(listener.handleKey(down));
    EXPECT_TRUE(listener.controlHeld);
    EXPECT_FALSE(listener.handleKey(up));
    EXPECT_FALSE(listener.controlHeld);
}

// Navigation.

TEST(EditorNavigation, AcrossBlocksAndEdges) {
    EditorFixture f(kLines);
    f.caret(3, 0);
    // Left from the start of block 3 goes to the end of block 2, which is offset 5 after "three".
    // The caret is kept both in the view and in the document, and the two must agree.
    f.c().toLeft();
    EXPECT_EQ(f.viewCaret(), std::make_pair(2, 5));
    EXPECT_EQ(f.docCaret(), std::make_pair(2, 5));
    f.caret(3, 4);
    // At the very end of the document there is nothing to the right, so the caret stays. The same
    // holds for left and up at (0, 0).
    f.c().toRight();
    EXPECT_EQ(f.viewCaret(), std::make_pair(3, 4));
    f.caret(0, 0);
    f.c().toLeft();
    f.c().toUp();
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 0));
    f.c().toDown();
    EXPECT_EQ(f.viewCaret().first, 1);
}

TEST(EditorNavigation, ShiftExtendsAndAPlainMoveCollapses) {
    EditorFixture f(kLines);
    f.caret(2, 2);
    // The move methods take no event and read the modifiers from this shared state, so it has to
    // be set before the moves and reset after them.
    f.c().mouseKeyboardState.modifiers = Qt::ShiftModifier;
    f.c().toRight();
    f.c().toRight();
    auto &s = f.c().selectState;
    EXPECT_EQ(s.start()->offset(), 2);
    EXPECT_EQ(s.end()->offset(), 4);
    // The selection in the document tree has to follow the one in the view: two steps from offset
    // 2 put both ends at 4.
    EXPECT_EQ(f.tree().selection->end->getTextOffset(), 4);
    f.c().mouseKeyboardState.modifiers = Qt::NoModifier;
    // A plain Left with a selection goes to its start, offset 2. It does not step one back from
    // the moving end, which would give 3.
    f.c().toLeft();
    EXPECT_EQ(f.viewCaret(), std::make_pair(2, 2));
    EXPECT_FALSE(s.hasSelect());
}

// Offsets count UTF-16 units, and the emoji takes two of them: "a" ends at 1, the emoji at 3. A
// caret at 2 would split the pair, so one step goes from 1 to 3 and back.
TEST(EditorNavigation, SurrogatePairsAreOneStep) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"a😀b"}])");
    f.caret(0, 1);
    f.c().toRight();
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 3));
    f.c().toLeft();
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 1));
}

TEST(EditorNavigation, VerticalMovesKeepTheColumnAndWrappedLines) {
    const std::string longText(400, 'x');
    Json stored = Json::array({{{"type", "text"}, {"level", 0}, {"text", longText}}, {{"type", "text"}, {"level", 0}, {"text", "ab"}}});
    EditorFixture f(stored.dump(), {}, 300, 800);
    auto *block = dynamic_cast<TextBlock *>(f.c().blockManager.blocks[0].get());
    ASSERT_TRUE(block);
    // The test needs several visual lines in one block. 400 characters at a width of 300 must wrap
    // into more than two, otherwise the moves below would leave the block.
    ASSERT_GT(block->lineCount(), 2);
    f.caret(0, 3);
    f.c().toRight(); // records the column
    // One step right of offset 3, so 4. Moving down and up again has to come back to exactly this
    // offset.
    const int column = f.viewCaret().second;
    f.c().toDown();
    // The visual line that the caret reached. A start above 0 shows that Down went to a wrapped
    // line of the same block. The boundaries are used again below, as a second Down from the same
    // column reaches the same line.
    const auto line = block->getLineBoundary(TextPosition{f.viewCaret().second});
    EXPECT_GT(line->start, 0);
    f.c().toUp();
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, column));
    // Home and End stay on the visual line.
    f.c().toDown();
    f.c().toEnd();
    EXPECT_EQ(f.viewCaret().second, line->end);
    f.c().toHome();
    EXPECT_EQ(f.viewCaret().second, line->start);
}

TEST(EditorNavigation, AnOpenSlashMenuTakesUpAndDown) {
    EditorFixture f(kLines);
    bool open = true;
    int ups = 0;
    int downs = 0;
    // The callbacks read the local variables by reference, so setting open to false later closes
    // the menu for the editor without installing new callbacks.
    f.c().popupTool.isOpen = [&] { return open; };
    f.c().popupTool.toUp = [&] { ++ups; };
    f.c().popupTool.toDown = [&] { ++downs; };
    f.caret(1, 1);
    f.c().toUp();
    f.c().toDown();
    f.c().toDown();
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(downs, 2);
    // While the menu is open the three moves go to its callbacks, one up and two down, and the
    // caret must not move as well.
    EXPECT_EQ(f.viewCaret(), std::make_pair(1, 1));
    open = false;
    f.c().toDown();
    EXPECT_EQ(f.viewCaret().first, 2);
    EXPECT_EQ(downs, 2);
}

TEST(EditorNavigation, PageDownMovesTheContentByAViewportAndKeepsTheCaretsHeight) {
    Json stored = Json::array();
    for (int i = 0; i < 200; ++i)
        stored.push_back({{"type", "text"}, {"level", 0}, {"text", "line " + std::to_string(i)}});
    EditorFixture f(stored.dump(), {}, 600, 400);
    // The view's layout pass lays out the blocks in the viewport after each scroll.
    auto paint = [&] {
        f.c().blockManager.layout(QSizeF(600, 400), 0, 0, f.c().scrollOffset());
        f.runFrame();
    };
    f.caret(3, 2);
    // Records the height of the caret in the window. Page down uses it to place the caret after
    // the scroll, so it has to happen before the page moves.
    f.c().updateWindowCursorRecordPosition();
    paint();
    const auto before = f.c().cursorState.cursorPosition();
    ASSERT_TRUE(before && before->block);
    // The distance from the top of the viewport to the caret's block, taken before the scroll as
    // the value to compare with.
    const double windowY = before->block->top - f.c().scrollOffset();
    f.c().toPageDown();
    paint();
    EXPECT_DOUBLE_EQ(f.c().scrollOffset(), 400);
    const auto after = f.c().cursorState.cursorPosition();
    ASSERT_TRUE(after && after->block);
    EXPECT_GT(f.viewCaret().first, 3);
    // The caret lands on a whole block near the old height, so the difference may be up to one
    // block height plus 10.
    EXPECT_NEAR(after->block->top - f.c().scrollOffset(), windowY, after->block->height + 10);
}

TEST(EditorNavigation, ShiftEndThenShiftDownExtendsFromTheSameStart) {
    const std::string longText(400, 'x');
    Json stored = Json::array({{{"type", "text"}, {"level", 0}, {"text", longText}}});
    EditorFixture f(stored.dump(), {}, 300, 800);
    f.caret(0, 3);
    f.c().mouseKeyboardState.modifiers = Qt::ShiftModifier;
    f.c().toEnd();
    auto &s = f.c().selectState;
    ASSERT_TRUE(s.hasSelectRange());
    EXPECT_EQ(s.start()->offset(), 3);
    const int lineEnd = s.end()->offset();
    // Shift with End stops at the end of the visual line, between 3 and 400, and not at the end of
    // the block.
    EXPECT_GT(lineEnd, 3);
    EXPECT_LT(lineEnd, 400);
    f.c().toDown();
    // The start stays at 3, where the selection began. Had Down started again from the caret, the
    // start would now be the end of the first line.
    EXPECT_EQ(s.start()->offset(), 3);
    EXPECT_GT(s.end()->offset(), lineEnd);
    EXPECT_EQ(f.tree().selection->start->getTextOffset(), 3);
}

TEST(EditorNavigation, FocusPlacesTheFirstCaret) {
    EditorFixture f(R"([{"type":"text","level":0,"text":""}])");
    f.c().onFocusChanged(false);
    // Clears any caret left from the setup, so the one found after the focus returns was placed by
    // the focus change.
    f.c().cursorState.setCursorPosition(std::nullopt);
    f.c().onFocusChanged(true);
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 0));
    EXPECT_TRUE(f.c().cursorState.cursorTimer);
}

// Blinking.

TEST(EditorBlink, NineHundredMillisecondsOnAndOffRestartedByEachPlacement) {
    EditorFixture f(kLines);
    ManualClock clock;
    // The clock is installed before the caret is placed, because each placement starts a timer
    // from this factory.
    f.c().cursorState.timerFactory = clock.factory();
    f.caret(0, 1);
    auto &state = f.c().cursorState;
    EXPECT_FALSE(state.cursorHidden);
    clock.advance(899);
    EXPECT_FALSE(state.cursorHidden);
    clock.advance(1);
    EXPECT_TRUE(state.cursorHidden);
    clock.advance(900);
    EXPECT_FALSE(state.cursorHidden);
    // Two placements 300 ms apart: visible for 900 ms after the second.
    f.caret(0, 2);
    clock.advance(300);
    f.caret(0, 3);
    // This is 1199 ms after the first placement and 899 ms after the second. A timer left over
    // from the first would have hidden the caret by now.
    clock.advance(899);
    EXPECT_FALSE(state.cursorHidden);
    clock.advance(1);
    EXPECT_TRUE(state.cursorHidden);
    // Losing focus stops it, with the caret not hidden.
    f.c().onFocusChanged(false);
    // The caret was hidden just before the focus went, so this shows that the loss of focus resets
    // the flag as well as dropping the timer.
    EXPECT_FALSE(state.cursorHidden);
    EXPECT_FALSE(state.cursorTimer);
    clock.advance(5000);
    EXPECT_FALSE(state.cursorHidden);
}

// The input method against the clipboard.

TEST(EditorInputClipboard, ALineFeedCommitPastesOnlyWhenItIsTheClipboardText) {
    EDITOR_TEST_ON_X_DISPLAY();
    EditorFixture f(R"([{"type":"text","level":0,"text":"ab"}])");
    // The same text is committed below, and that match is what makes the editor treat the commit
    // as a paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
    f.caret(0, 1);
    // The clipboard's text is pasted: one block per line.
    QInputMethodEvent same;
    same.setCommitString(QStringLiteral("x\ny"));
    f.c().inputManager.inputMethodEvent(same);
    ASSERT_EQ(f.count(), 2);
    EXPECT_EQ(f.text(0), QStringLiteral("ax"));
    EXPECT_EQ(f.text(1), QStringLiteral("yb"));
    // Any other text with a line feed is typed as it is.
    QInputMethodEvent other;
    other.setCommitString(QStringLiteral("p\nq"));
    f.c().inputManager.inputMethodEvent(other);
    EXPECT_EQ(f.count(), 2);
    // The paste left the caret after the "y" of "yb", so the second commit goes in there and its
    // line feed stays inside the block.
    EXPECT_EQ(f.text(1), QStringLiteral("yp\nqb"));
}
