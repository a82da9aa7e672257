/*
 * Maps Qt key events to editor commands. A key is first reduced to a HID usage by its physical
 * position, with the Qt key as a fallback, and onKeyEvent then compares that usage and the held
 * modifiers with the shortcuts in a fixed order, where the first match wins. Editing commands pass
 * through one helper that checks whether the editor is editable, while movement, select all and
 * copy bypass it. A separate listener tracks whether Control is held and consumes nothing.
 */
#include "zorv_editor/editor/utils/hotkey_utils.h"

#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include <QKeyEvent>

#include <array>

namespace zorv::editor {
namespace {

// HID keyboard usages (page 7).
enum Usage : int {
    // Code below does arithmetic on these values, so the runs must stay contiguous: letters count
    // up from kA, digits 1 to 9 from kDigit1 and keypad 1 to 9 from kKeypad1. Zero comes after
    // nine in HID order, which is why it has its own constant in both groups.
    kA = 0x04, kC = 0x06, kI = 0x0C, kK = 0x0E, kL = 0x0F, kT = 0x17, kV = 0x19, kX = 0x1B, kY = 0x1C, kZ = 0x1D,
    kDigit1 = 0x1E, kDigit0 = 0x27, kEnter = 0x28, kBackspace = 0x2A, kTab = 0x2B, kHome = 0x4A, kPageUp = 0x4B,
    kDelete = 0x4C, kEnd = 0x4D, kPageDown = 0x4E, kRight = 0x4F, kLeft = 0x50, kDown = 0x51, kUp = 0x52,
    kKeypadEnter = 0x58, kKeypad1 = 0x59, kKeypad0 = 0x62
};

// Linux input event codes (X keycode − 8) to HID usages.
int usageFromEvdev(int code) {
    // Built once on first use; unset entries stay 0, which means no usage. Each letter row is a
    // consecutive run of codes: code 30 is the first of the second row and gives kA, while code 16
    // is Q and gives kA + 16 = 0x14.
    static const std::array<int, 128> table = [] {
        std::array<int, 128> t{};
        const char *row1 = "QWERTYUIOP";
        for (int i = 0; row1[i]; ++i)
            t[std::size_t(16 + i)] = kA + (row1[i] - 'A');
        const char *row2 = "ASDFGHJKL";
        for (int i = 0; row2[i]; ++i)
            t[std::size_t(30 + i)] = kA + (row2[i] - 'A');
        const char *row3 = "ZXCVBNM";
        for (int i = 0; row3[i]; ++i)
            t[std::size_t(44 + i)] = kA + (row3[i] - 'A');
        for (int i = 0; i < 9; ++i)
            t[std::size_t(2 + i)] = kDigit1 + i; // 1..9
        t[11] = kDigit0;
        t[14] = kBackspace;
        t[15] = kTab;
        t[28] = kEnter;
        t[96] = kKeypadEnter;
        // The keypad codes run row by row from 7-8-9 down, so they are listed by digit: index 6
        // holds 71, which becomes kKeypad1 + 6 for keypad 7.
        const int keypad[] = {79, 80, 81, 75, 76, 77, 71, 72, 73}; // keypad 1..9
        for (int i = 0; i < 9; ++i)
            t[std::size_t(keypad[i])] = kKeypad1 + i;
        t[82] = kKeypad0;
        t[102] = kHome;
        t[103] = kUp;
        t[104] = kPageUp;
        t[105] = kLeft;
        t[106] = kRight;
        t[107] = kEnd;
        t[108] = kDown;
        t[109] = kPageDown;
        t[111] = kDelete;
        return t;
    }();
    return code >= 0 && code < int(table.size()) ? table[std::size_t(code)] : 0;
}

// A key without a scan code (synthetic) as on a US layout.
int usageFromQtKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return kA + (key - Qt::Key_A);
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return (keypad ? kKeypad1 : kDigit1) + (key - Qt::Key_1);
    switch (key) {
    case Qt::Key_0:
        return keypad ? kKeypad0 : kDigit0;
    case Qt::Key_Return:
        return kEnter;
    case Qt::Key_Enter:
        return kKeypadEnter;
    case Qt::Key_Backspace:
        return kBackspace;
    // Qt reports Shift+Tab as Key_Backtab; mapping both to kTab lets onKeyEvent choose between
    // indent and unindent by the Shift modifier.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return kTab;
    case Qt::Key_Home:
        return kHome;
    case Qt::Key_PageUp:
        return kPageUp;
    case Qt::Key_Delete:
        return kDelete;
    case Qt::Key_End:
        return kEnd;
    case Qt::Key_PageDown:
        return kPageDown;
    case Qt::Key_Right:
        return kRight;
    case Qt::Key_Left:
        return kLeft;
    case Qt::Key_Down:
        return kDown;
    case Qt::Key_Up:
        return kUp;
    default:
        return 0;
    }
}

} // namespace

// Shortcuts follow key position rather than the printed letter. Scan code 38 less 8 is 30, which
// the table gives as kA whatever the layout types there. Scan codes up to 8 would give no valid
// code after the subtraction, and codes without a table entry return 0; both cases fall back to
// the Qt key.
int HotKeyUtils::physicalUsage(const QKeyEvent &event) {
    const quint32 scanCode = event.nativeScanCode();
    if (scanCode > 8)
        if (const int usage = usageFromEvdev(int(scanCode) - 8))
            return usage;
    return usageFromQtKey(event.key(), event.modifiers());
}

bool HotKeyUtils::isEditorKey(int key) {
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

KeyResult HotKeyUtils::onKeyEvent(QKeyEvent &event, YsEditController &controller) {
    const Qt::KeyboardModifiers held = event.modifiers();
    const bool mod = held.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = held.testFlag(Qt::ShiftModifier);
    const bool alt = held.testFlag(Qt::AltModifier);
    // During input method composition the keys belong to the input method, so this comes before
    // the event is recorded or matched.
    if (controller.inputManager.hasComposing())
        return KeyResult::skip;
    if (!controller.focusNodeHasFocus)
        return KeyResult::ignored;
    // Recorded before the release branch returns, so the state object sees both presses and
    // releases.
    controller.mouseKeyboardState.onKeyEvent(EditKeyRecord{event.key(), held, event.type() == QEvent::KeyPress});
    if (event.type() == QEvent::KeyRelease)
        return isEditorKey(event.key()) ? KeyResult::handled : KeyResult::ignored;
    if (event.type() != QEvent::KeyPress)
        return KeyResult::ignored;

    const int usage = physicalUsage(event);
    const int key = event.key();
    const bool editable = controller.editable;
    // A read-only editor claims its editing keys and does nothing with them.
    auto edit = [&](auto &&action) {
        if (editable)
            action();
        return KeyResult::handled;
    };
    // Valid for n from 1 to 9, on either the main row or the keypad: digit(3) matches 0x20 and
    // 0x5B. With n = 0 it would match kZ and kKeypadEnter, so zero is compared by its own
    // constants.
    auto digit = [&](int n) {
        return usage == kDigit1 + n - 1 || usage == kKeypad1 + n - 1;
    };

    if (usage == kTab)
        return edit([&] { shift ? controller.removeIndent() : controller.addIndent(); });
    if (usage == kA && mod) {
        controller.selectAll();
        return KeyResult::handled;
    }
    // Movement skips the edit helper and so works in a read-only editor too.
    switch (usage) {
    case kPageDown:
        controller.toPageDown();
        return KeyResult::handled;
    case kPageUp:
        controller.toPageUp();
        return KeyResult::handled;
    case kHome:
        controller.toHome();
        return KeyResult::handled;
    case kEnd:
        controller.toEnd();
        return KeyResult::handled;
    case kLeft:
        controller.toLeft();
        return KeyResult::handled;
    case kRight:
        controller.toRight();
        return KeyResult::handled;
    case kUp:
        controller.toUp();
        return KeyResult::handled;
    case kDown:
        controller.toDown();
        return KeyResult::handled;
    default:
        break;
    }
    if (usage == kBackspace || usage == kDelete) {
        return edit([&] {
            controller.deleteKey(usage == kBackspace);
            controller.record();
        });
    }
    // Reached when the position maps to some other key but the layout produces Backspace there, so
    // the Qt key decides.
    if (key == Qt::Key_Backspace) {
        return edit([&] {
            controller.deleteKey(true);
            controller.record();
        });
    }
    if (usage == kEnter || usage == kKeypadEnter || key == Qt::Key_Return || key == Qt::Key_Enter) {
        return edit([&] {
            // Control or Meta inserts a block after or, with Shift, before; otherwise Enter goes
            // to enter() unless enterReject is set. The cursor refresh is put off to a post-frame
            // callback.
            if (!mod) {
                if (!controller.enterReject)
                    controller.enter();
            } else if (shift) {
                controller.addTextBlockBefore();
            } else {
                controller.addTextBlock();
            }
            controller.record();
            controller.addPostFrameCallback([c = &controller] { c->refreshCursorPosition(); });
        });
    }
    if (mod) {
        if (usage == kC) {
            controller.copySelect();
            return KeyResult::handled;
        }
        if (usage == kX)
            return edit([&] { controller.cut(); });
        if (usage == kV)
            return edit([&] { controller.paste(); });
        // Levels 1 to 6 are set as they are, and 7 sets level 0. Capturing n by reference holds
        // because edit runs the action before it returns.
        for (int n = 1; n <= 6; ++n)
            if (digit(n))
                return edit([&] {
                    controller.setTextLevel(n);
                    controller.record();
                });
        if (digit(7))
            return edit([&] {
                controller.setTextLevel(0);
                controller.record();
            });
        if (digit(8))
            return edit([&] {
                controller.changeTextToQuote();
                controller.record();
            });
        if (digit(9))
            return edit([&] { controller.addFormula(); });
        // Must stay ahead of the plain kT test below, which does not look at Shift and would
        // otherwise take this combination.
        if ((usage == kT || usage == kKeypad0) && shift)
            return edit([&] { controller.showAddTableDialog(); });
        if (usage == kZ)
            return edit([&] { controller.undo(); });
        if (usage == kY)
            return edit([&] { controller.redo(); });
        if (usage == kK && alt)
            return edit([&] { controller.toggleCode(QString()); });
        if (usage == kL && shift)
            return edit([&] { controller.addLink(); });
        if (usage == kI)
            return edit([&] { controller.setItemType(QStringLiteral("li")); });
        if (usage == kT)
            return edit([&] { controller.setItemType(QStringLiteral("check")); });
    }
    // Editing and movement keys are claimed even when nothing above matched; other unmatched keys
    // are reported as ignored.
    return isEditorKey(key) ? KeyResult::handled : KeyResult::ignored;
}

bool ControlButtonListener::handleKey(const QKeyEvent &event) {
    if (event.key() == Qt::Key_Control) {
        // Auto-repeat can send release and press pairs while the key stays down; counting them
        // would make controlHeld flicker.
        if (event.type() == QEvent::KeyPress && !event.isAutoRepeat())
            controlHeld = true;
        else if (event.type() == QEvent::KeyRelease && !event.isAutoRepeat())
            controlHeld = false;
    }
    return false;
}

} // namespace zorv::editor
