/*
 * Checks how a key, its modifiers and the editor's state resolve to an editing intent. Most of the
 * work is one table: each row gives a press, a state, an optional configuration and the expected
 * resolution, and a fresh manager is asked for its answer. A resolution is one of three outcomes:
 * handled with an intent, ignored, or passed through. The remaining tests cover joining
 * configurations and reading Qt key events into the types that the manager takes.
 */
#include "zorv_richtext/input/editor_shortcut_manager.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

using namespace zorv::richtext;

namespace {

using I = EditorShortcutIntent;
using M = EditorShortcutModifier;
using R = EditorShortcutResolution;

// Builds a configured binding from a key, its modifier set and an intent, leaving other fields at
// their defaults.
EditorShortcutBinding shortcutBinding(int key, QSet<M> modifiers, I intent) {
    EditorShortcutBinding b;
    b.key.logicalKey = key;
    b.key.modifiers = std::move(modifiers);
    b.intent = intent;
    return b;
}

// The keyboard side of a row. Leaving out the kind means an ordinary key-down, so only the key-up
// and repeat rows spell it out.
struct ShortcutPress {
    int key;
    QString modifiers; // any of "s" shift, "c" control, "a" alt, "m" meta (Command)
    EditorKeyEventKind kind = EditorKeyEventKind::keyDown;
};

// Turns the letters into flags by position: shift, control, alt, meta. The order of the contains
// calls must follow the fields of the state, as swapped flags would still compile. The order of
// letters in the string does not matter, so "cs" equals "sc".
EditorShortcutModifierState shortcutModifiers(const QString &m) {
    return {m.contains(u's'), m.contains(u'c'), m.contains(u'a'), m.contains(u'm')};
}

// One row of the resolution table; the name is printed when the row fails.
struct ShortcutCase {
    const char *name;
    ShortcutPress press;
    EditorShortcutEditorState editor;
    R expected;
    // Left empty in most rows, which then test the built-in shortcuts alone.
    EditorShortcutConfiguration configuration = {};
};

} // namespace

TEST(EditorShortcutManager, Resolution) {
    // The first flag makes the editor read-only; the other two say whether find and replace are
    // available. With those off, Command+F and Command+H pass through instead of being handled.
    const EditorShortcutEditorState edit{false, true, true};
    const EditorShortcutEditorState readOnly{true, true, true};
    const EditorShortcutEditorState noFind{false, false, false};
    // Binds the same press twice, so the rows can show that the later binding wins and insertLink
    // is the result. Primary is met by Control, by Command or by both, but an extra Shift breaks
    // the match.
    EditorShortcutConfiguration twoForB;
    twoForB.bindings = {shortcutBinding(Qt::Key_B, {M::primary}, I::toggleQuote),
                        shortcutBinding(Qt::Key_B, {M::primary}, I::insertLink)};
    // Collides with the built-in Control+1 for heading 1, to show that configured bindings are
    // looked at before the defaults.
    EditorShortcutConfiguration overHeading;
    overHeading.bindings = {shortcutBinding(Qt::Key_1, {M::control}, I::insertTable)};
    // insertCharacter is not accepted as the target of a shortcut: the press comes back as
    // ignored, although an unbound Control combination would pass through.
    EditorShortcutConfiguration character;
    character.bindings = {shortcutBinding(Qt::Key_Q, {M::control}, I::insertCharacter)};
    // Used with both an editable and a read-only state, so the same binding is seen to work in one
    // and be ignored in the other.
    EditorShortcutConfiguration tableCells;
    tableCells.bindings = {shortcutBinding(Qt::Key_Tab, {M::alt}, I::moveTableCellForward)};
    EditorShortcutConfiguration noBackspace;
    // Disabling an intent turns its key into an ignored one, even for Command+A, and does not let
    // it pass through.
    noBackspace.disabledIntents = {I::deleteBackward, I::selectAll};

    // Presses that match nothing are ignored when plain, like the letter A, but pass through with
    // Command or Control, like Command+P and Control+7. Read-only editors still handle select all,
    // copy and find, and ignore undo, cut and paste. The second argument of handled is true where
    // Shift extends the selection, as in Shift+Left. Exactness varies between defaults:
    // Command+Alt+Z is still undo, yet Control+Shift+1 is not a heading. Qt reports Return and
    // keypad Enter as separate keys, and Shift+Tab may arrive as Backtab, so these need rows of
    // their own.
    const std::vector<ShortcutCase> cases{
        {"key-up is ignored", {Qt::Key_1, "c", EditorKeyEventKind::keyUp}, edit, R::ignored()},
        {"key-repeat resolves", {Qt::Key_Left, "", EditorKeyEventKind::keyRepeat}, edit, R::handled(I::moveCaretBackward)},
        {"later configured shortcutBinding wins", {Qt::Key_B, "m"}, edit, R::handled(I::insertLink), twoForB},
        {"primary met by Control", {Qt::Key_B, "c"}, edit, R::handled(I::insertLink), twoForB},
        {"primary met by both", {Qt::Key_B, "cm"}, edit, R::handled(I::insertLink), twoForB},
        {"primary with Shift does not match", {Qt::Key_B, "ms"}, edit, R::passThrough(), twoForB},
        {"configured wins over default", {Qt::Key_1, "c"}, edit, R::handled(I::insertTable), overHeading},
        {"insertCharacter shortcutBinding is ignored", {Qt::Key_Q, "c"}, edit, R::ignored(), character},
        {"configured read-only guard", {Qt::Key_Tab, "a"}, readOnly, R::ignored(), tableCells},
        {"configured table move", {Qt::Key_Tab, "a"}, edit, R::handled(I::moveTableCellForward), tableCells},
        {"Control+1", {Qt::Key_1, "c"}, edit, R::handled(I::toggleHeading1)},
        {"Control+6", {Qt::Key_6, "c"}, edit, R::handled(I::toggleHeading6)},
        {"Control+8", {Qt::Key_8, "c"}, edit, R::handled(I::toggleQuote)},
        {"Control+9", {Qt::Key_9, "c"}, edit, R::handled(I::insertFormula)},
        {"Control+Shift+1", {Qt::Key_1, "cs"}, edit, R::passThrough()},
        {"Command+1", {Qt::Key_1, "m"}, edit, R::passThrough()},
        {"Control+7", {Qt::Key_7, "c"}, edit, R::passThrough()},
        {"read-only Control+1", {Qt::Key_1, "c"}, readOnly, R::ignored()},
        {"read-only Command+A", {Qt::Key_A, "m"}, readOnly, R::handled(I::selectAll)},
        {"read-only Command+C", {Qt::Key_C, "m"}, readOnly, R::handled(I::copy)},
        {"read-only Command+V", {Qt::Key_V, "m"}, readOnly, R::ignored()},
        {"read-only Command+X", {Qt::Key_X, "m"}, readOnly, R::ignored()},
        {"read-only Command+Z", {Qt::Key_Z, "m"}, readOnly, R::ignored()},
        {"read-only Command+H", {Qt::Key_H, "m"}, readOnly, R::passThrough()},
        {"read-only Command+F", {Qt::Key_F, "m"}, readOnly, R::handled(I::find)},
        {"read-only Tab", {Qt::Key_Tab, ""}, readOnly, R::ignored()},
        {"read-only arrow", {Qt::Key_Left, ""}, readOnly, R::ignored()},
        {"Command+Z", {Qt::Key_Z, "m"}, edit, R::handled(I::undo)},
        {"Command+Shift+Z", {Qt::Key_Z, "ms"}, edit, R::handled(I::redo)},
        {"Command+Alt+Z", {Qt::Key_Z, "ma"}, edit, R::handled(I::undo)},
        {"Command+Y", {Qt::Key_Y, "m"}, edit, R::handled(I::redo)},
        {"Command+H", {Qt::Key_H, "m"}, edit, R::handled(I::replace)},
        {"Control+Alt+K", {Qt::Key_K, "ca"}, edit, R::handled(I::toggleCodeBlock)},
        {"Control+K", {Qt::Key_K, "c"}, edit, R::passThrough()},
        {"Control+T", {Qt::Key_T, "c"}, edit, R::handled(I::toggleTodo)},
        {"Control+Shift+T", {Qt::Key_T, "cs"}, edit, R::handled(I::insertTable)},
        {"Control+I", {Qt::Key_I, "c"}, edit, R::handled(I::cycleList)},
        {"Control+Shift+L", {Qt::Key_L, "cs"}, edit, R::handled(I::insertLink)},
        {"Control+Enter", {Qt::Key_Return, "c"}, edit, R::handled(I::insertTextBlockBelow)},
        {"Control+keypad Enter", {Qt::Key_Enter, "c"}, edit, R::handled(I::insertTextBlockBelow)},
        {"Control+Shift+Enter", {Qt::Key_Return, "cs"}, edit, R::handled(I::insertTextBlockAbove)},
        {"Command+Enter", {Qt::Key_Return, "m"}, edit, R::passThrough()},
        {"Enter", {Qt::Key_Return, ""}, edit, R::handled(I::enter)},
        {"keypad Enter", {Qt::Key_Enter, ""}, edit, R::handled(I::enter)},
        {"Command+F without find", {Qt::Key_F, "m"}, noFind, R::passThrough()},
        {"Command+H without replace", {Qt::Key_H, "m"}, noFind, R::passThrough()},
        {"Command+Shift+Left", {Qt::Key_Left, "ms"}, edit, R::handled(I::moveCaretByWordBackward, true)},
        {"Control+End", {Qt::Key_End, "c"}, edit, R::handled(I::moveCaretToDocumentEnd)},
        {"Shift+Left", {Qt::Key_Left, "s"}, edit, R::handled(I::moveCaretBackward, true)},
        {"Alt+Left", {Qt::Key_Left, "a"}, edit, R::handled(I::moveCaretBackward)},
        {"Shift+Down", {Qt::Key_Down, "s"}, edit, R::handled(I::moveCaretDown, true)},
        {"Home", {Qt::Key_Home, ""}, edit, R::handled(I::moveCaretToBlockStart)},
        {"Page Down", {Qt::Key_PageDown, ""}, edit, R::handled(I::pageDown)},
        {"Shift+Tab", {Qt::Key_Tab, "s"}, edit, R::handled(I::outdent)},
        {"Shift+Tab as Backtab", {Qt::Key_Backtab, "s"}, edit, R::handled(I::outdent)},
        {"Tab", {Qt::Key_Tab, ""}, edit, R::handled(I::indent)},
        {"Delete", {Qt::Key_Delete, ""}, edit, R::handled(I::deleteForward)},
        {"a printable key", {Qt::Key_A, ""}, edit, R::ignored()},
        {"Command+other", {Qt::Key_P, "m"}, edit, R::passThrough()},
        {"disabled Backspace", {Qt::Key_Backspace, ""}, edit, R::ignored(), noBackspace},
        {"disabled Command+A", {Qt::Key_A, "m"}, edit, R::ignored(), noBackspace},
        {"Backspace", {Qt::Key_Backspace, ""}, edit, R::handled(I::deleteBackward)},
    };
    for (const ShortcutCase &c : cases) {
        // A new manager for each row keeps one row's configuration from affecting the next.
        const EditorShortcutManager manager(c.configuration);
        const R got = manager.resolve({c.press.kind, c.press.key}, shortcutModifiers(c.press.modifiers), c.editor);
        // EXPECT lets the loop go on, so one run lists each row that fails.
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Bindings are joined in the order of the arguments. As the later binding wins on the same press,
// a configuration further back in the list overrides those before it: here Primary+B means
// insertLink.
TEST(EditorShortcutManager, MergeConcatenatesBindingsAndUnitesDisabledIntents) {
    EditorShortcutConfiguration a;
    a.bindings = {shortcutBinding(Qt::Key_B, {M::primary}, I::toggleQuote)};
    a.disabledIntents = {I::undo};
    EditorShortcutConfiguration b;
    b.bindings = {shortcutBinding(Qt::Key_B, {M::primary}, I::insertLink)};
    b.disabledIntents = {I::undo, I::redo};
    const EditorShortcutConfiguration merged = EditorShortcutConfiguration::merge({a, b});
    ASSERT_EQ(merged.bindings.size(), 2u);
    EXPECT_EQ(merged.bindings[1].intent, I::insertLink);
    // undo is disabled in both inputs and appears once in the union.
    EXPECT_EQ(merged.disabledIntents, (QSet<I>{I::undo, I::redo}));
    // Pins the number of built-in bindings, so adding or removing a default means updating this
    // count.
    EXPECT_EQ(EditorShortcutManager::defaultBindings().size(), 17u);
}

// Qt has no event type of its own for a repeat: it sends KeyPress with the auto-repeat flag, the
// last argument of the second event, so the conversion has to read that flag as well as the type.
TEST(EditorShortcutManager, ReadsQtKeyEvents) {
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier);
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QString(), true);
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier);
    EXPECT_EQ(EditorKeyEvent::fromQt(press).kind, EditorKeyEventKind::keyDown);
    EXPECT_EQ(EditorKeyEvent::fromQt(repeat).kind, EditorKeyEventKind::keyRepeat);
    EXPECT_EQ(EditorKeyEvent::fromQt(release).kind, EditorKeyEventKind::keyUp);
    EXPECT_EQ(EditorKeyEvent::fromQt(press).logicalKey, Qt::Key_Z);
    // On macOS Qt reports the Command key as ControlModifier by default. Primary is met by either
    // key, so the check holds on each platform whichever flag the modifier ends up in.
    const EditorShortcutModifierState state = EditorShortcutModifierState::fromQt(Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(state.shift);
    EXPECT_TRUE(state.primary());
}
