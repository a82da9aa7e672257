/*
 * Turns a key event, the pressed modifiers and a few facts about the editor into a resolution: an
 * intent to handle, ignored, or passed through. EditorShortcutManager::resolve tries four layers
 * in order: configured bindings, built-in bindings, keys with the primary modifier, then plain
 * keys. The first layer that answers decides, so an earlier layer shadows a later one even when
 * its answer is ignored. Bindings are compared through EditorShortcutKey::matches, while the last
 * two layers are plain switches on the Qt key code. Disabled intents are filtered on the way out
 * of each layer.
 */
#include "zorv_richtext/input/editor_shortcut_manager.h"

#include <QKeyEvent>

namespace zorv::richtext {

namespace {

using ShortcutIntentValue = EditorShortcutIntent;
using ShortcutModifierValue = EditorShortcutModifier;

// Sets key, modifiers and intent; the other fields, such as the platform set that matches() reads,
// keep the values their types give them.
EditorShortcutBinding shortcutDefault(int key, QSet<ShortcutModifierValue> modifiers, ShortcutIntentValue intent) {
    EditorShortcutBinding binding;
    binding.key.logicalKey = key;
    binding.key.modifiers = std::move(modifiers);
    binding.intent = intent;
    return binding;
}

} // namespace

EditorShortcutModifierState EditorShortcutModifierState::fromQt(Qt::KeyboardModifiers modifiers) {
    EditorShortcutModifierState state;
    state.shift = modifiers.testFlag(Qt::ShiftModifier);
    state.alt = modifiers.testFlag(Qt::AltModifier);
#ifdef Q_OS_MACOS
    // On macOS Qt by default reports the Command key as ControlModifier and the Control key as
    // MetaModifier. The swap is undone here, so that control means the physical Control key in all
    // later matching.
    state.meta = modifiers.testFlag(Qt::ControlModifier);
    state.control = modifiers.testFlag(Qt::MetaModifier);
#else
    state.control = modifiers.testFlag(Qt::ControlModifier);
    state.meta = modifiers.testFlag(Qt::MetaModifier);
#endif
    return state;
}

EditorKeyEvent EditorKeyEvent::fromQt(const QKeyEvent &event) {
    EditorKeyEvent result;
    result.logicalKey = event.key();
    // The release test comes first, so a release that Qt marks as auto-repeat still counts as
    // keyUp and is not taken for a repeated press.
    if (event.type() == QEvent::KeyRelease)
        result.kind = EditorKeyEventKind::keyUp;
    else
        result.kind = event.isAutoRepeat() ? EditorKeyEventKind::keyRepeat : EditorKeyEventKind::keyDown;
    return result;
}

// A binding fits when the key code is equal, the platform is listed (or the set holds all), and
// the pressed modifiers are exactly the required ones.
bool EditorShortcutKey::matches(const EditorShortcutModifierState &state, int key,
                                EditorShortcutPlatform platform) const {
    if (key != logicalKey)
        return false;
    if (!platforms.contains(EditorShortcutPlatform::all) && !platforms.contains(platform))
        return false;
    QSet<ShortcutModifierValue> pressed;
    if (state.shift)
        pressed.insert(ShortcutModifierValue::shift);
    if (state.control)
        pressed.insert(ShortcutModifierValue::control);
    if (state.alt)
        pressed.insert(ShortcutModifierValue::alt);
    if (state.meta)
        pressed.insert(ShortcutModifierValue::meta);
    QSet<ShortcutModifierValue> required = modifiers;
    // The abstract primary modifier is settled by state.primary(), then control and meta both
    // leave the pressed set. Required {primary, shift} with control and shift down becomes {shift}
    // against {shift} and matches, provided primary() accepts control.
    if (required.remove(ShortcutModifierValue::primary)) {
        if (!state.primary())
            return false;
        pressed.remove(ShortcutModifierValue::control);
        pressed.remove(ShortcutModifierValue::meta);
    }
    // Equality, not a subset test: with control and shift down, T must reach insertTable and not
    // also fit the toggleTodo binding, which asks for control alone.
    return pressed == required;
}

// Order matters for bindings: they are appended, and resolveConfiguredShortcut searches from the
// back, so a later configuration overrides an earlier one for the same key. Disabled intents are a
// union, so a later configuration cannot enable again what an earlier one disabled.
EditorShortcutConfiguration
EditorShortcutConfiguration::merge(const std::vector<EditorShortcutConfiguration> &configurations) {
    EditorShortcutConfiguration merged;
    for (const EditorShortcutConfiguration &configuration : configurations) {
        merged.bindings.insert(merged.bindings.end(), configuration.bindings.begin(), configuration.bindings.end());
        merged.disabledIntents.unite(configuration.disabledIntents);
    }
    return merged;
}

const std::vector<EditorShortcutBinding> &EditorShortcutManager::defaultBindings() {
    // Built once, on the first call, and shared by all managers. The entries ask for control
    // rather than primary, so with a state from fromQt they sit on the physical Control key on
    // macOS too. Return and Enter are separate Qt key codes, the second being the keypad key,
    // hence the paired entries.
    static const std::vector<EditorShortcutBinding> bindings{
        shortcutDefault(Qt::Key_1, {ShortcutModifierValue::control}, ShortcutIntentValue::toggleHeading1),
        shortcutDefault(Qt::Key_2, {ShortcutModifierValue::control}, ShortcutIntentValue::toggleHeading2),
        shortcutDefault(Qt::Key_3, {ShortcutModifierValue::control}, ShortcutIntentValue::toggleHeading3),
        shortcutDefault(Qt::Key_4, {ShortcutModifierValue::control}, ShortcutIntentValue::toggleHeading4),
        shortcutDefault(Qt::Key_5, {ShortcutModifierValue::control}, ShortcutIntentValue::toggleHeading5),
        shortcutDefault(Qt::Key_6, {ShortcutModifierValue::control}, ShortcutIntentValue::toggleHeading6),
        shortcutDefault(Qt::Key_8, {ShortcutModifierValue::control}, ShortcutIntentValue::toggleQuote),
        shortcutDefault(Qt::Key_9, {ShortcutModifierValue::control}, ShortcutIntentValue::insertFormula),
        shortcutDefault(Qt::Key_K, {ShortcutModifierValue::control, ShortcutModifierValue::alt}, ShortcutIntentValue::toggleCodeBlock),
        shortcutDefault(Qt::Key_T, {ShortcutModifierValue::control}, ShortcutIntentValue::toggleTodo),
        shortcutDefault(Qt::Key_I, {ShortcutModifierValue::control}, ShortcutIntentValue::cycleList),
        shortcutDefault(Qt::Key_T, {ShortcutModifierValue::control, ShortcutModifierValue::shift}, ShortcutIntentValue::insertTable),
        shortcutDefault(Qt::Key_L, {ShortcutModifierValue::control, ShortcutModifierValue::shift}, ShortcutIntentValue::insertLink),
        shortcutDefault(Qt::Key_Return, {ShortcutModifierValue::control}, ShortcutIntentValue::insertTextBlockBelow),
        shortcutDefault(Qt::Key_Enter, {ShortcutModifierValue::control}, ShortcutIntentValue::insertTextBlockBelow),
        shortcutDefault(Qt::Key_Return, {ShortcutModifierValue::control, ShortcutModifierValue::shift}, ShortcutIntentValue::insertTextBlockAbove),
        shortcutDefault(Qt::Key_Enter, {ShortcutModifierValue::control, ShortcutModifierValue::shift}, ShortcutIntentValue::insertTextBlockAbove),
    };
    return bindings;
}

// Lists the intents a read-only editor turns down. An intent that is missing here falls to the
// default and stays allowed, so a new intent that edits the document has to be added. Moving
// between table cells is refused as well, while copy, find, selectAll and the caret moves are not.
bool EditorShortcutManager::isRefusedWhenReadOnly(EditorShortcutIntent intent) {
    switch (intent) {
    case ShortcutIntentValue::undo:
    case ShortcutIntentValue::redo:
    case ShortcutIntentValue::cut:
    case ShortcutIntentValue::paste:
    case ShortcutIntentValue::replace:
    case ShortcutIntentValue::toggleHeading1:
    case ShortcutIntentValue::toggleHeading2:
    case ShortcutIntentValue::toggleHeading3:
    case ShortcutIntentValue::toggleHeading4:
    case ShortcutIntentValue::toggleHeading5:
    case ShortcutIntentValue::toggleHeading6:
    case ShortcutIntentValue::toggleQuote:
    case ShortcutIntentValue::insertFormula:
    case ShortcutIntentValue::toggleCodeBlock:
    case ShortcutIntentValue::toggleTodo:
    case ShortcutIntentValue::cycleList:
    case ShortcutIntentValue::insertTable:
    case ShortcutIntentValue::insertLink:
    case ShortcutIntentValue::insertTextBlockAbove:
    case ShortcutIntentValue::insertTextBlockBelow:
    case ShortcutIntentValue::moveTableCellBackward:
    case ShortcutIntentValue::moveTableCellForward:
    case ShortcutIntentValue::deleteBackward:
    case ShortcutIntentValue::deleteForward:
    case ShortcutIntentValue::enter:
    case ShortcutIntentValue::insertCharacter:
    case ShortcutIntentValue::indent:
    case ShortcutIntentValue::outdent:
        return true;
    default:
        return false;
    }
}

EditorShortcutResolution EditorShortcutManager::applyDisabledIntent(const EditorShortcutResolution &resolution) const {
    // A resolution without an intent has nothing to look up and goes through unchanged. A disabled
    // intent becomes ignored, not an absent result, so the search does not go on to a later layer.
    if (resolution.intent && _configuration.disabledIntents.contains(*resolution.intent))
        return EditorShortcutResolution::ignored();
    return resolution;
}

EditorShortcutResolution EditorShortcutManager::applyReadOnlyGuard(const EditorShortcutResolution &resolution,
                                                                   bool readOnly) {
    // Touches handled resolutions alone; one that already is ignored or passed through keeps its
    // disposition.
    if (readOnly && resolution.disposition == EditorShortcutDisposition::handled && resolution.intent &&
        isRefusedWhenReadOnly(*resolution.intent))
        return EditorShortcutResolution::ignored();
    return resolution;
}

std::optional<EditorShortcutResolution>
EditorShortcutManager::resolveConfiguredShortcut(const EditorKeyEvent &event,
                                                 const EditorShortcutModifierState &modifiers, bool readOnly) const {
    const auto &bindings = _configuration.bindings;
    // Walks backwards so that the binding added last wins. The first match settles the key: if its
    // intent is disabled or refused, the caller gets ignored and the built-in binding for the same
    // key is not tried.
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
        if (!it->key.matches(modifiers, event.logicalKey, _platform))
            continue;
        // Text arrives through the platform text input, never through a binding.
        if (it->intent == ShortcutIntentValue::insertCharacter)
            return EditorShortcutResolution::ignored();
        return applyReadOnlyGuard(applyDisabledIntent(it->resolution()), readOnly);
    }
    // An empty optional means that no binding fits, which lets resolve() go on; an ignored
    // resolution would end the search.
    return std::nullopt;
}

std::optional<EditorShortcutResolution>
EditorShortcutManager::resolveDefaultShortcut(const EditorKeyEvent &event, const EditorShortcutModifierState &modifiers,
                                              bool readOnly) const {
    // Walks forwards, unlike the configured bindings. With toggleTodo disabled, control and T give
    // ignored here and never reach the primary or plain switches.
    for (const EditorShortcutBinding &binding : defaultBindings())
        if (binding.key.matches(modifiers, event.logicalKey, _platform))
            return applyReadOnlyGuard(applyDisabledIntent(binding.resolution()), readOnly);
    return std::nullopt;
}

// Handles keys pressed with the primary modifier. Shift is the one other modifier it looks at: it
// turns undo into redo and is handed on with the caret moves. The result does not pass
// applyReadOnlyGuard, so the cases that edit must check readOnly themselves.
EditorShortcutResolution EditorShortcutManager::resolvePrimaryShortcut(int key,
                                                                       const EditorShortcutModifierState &modifiers,
                                                                       const EditorShortcutEditorState &editor) {
    using R = EditorShortcutResolution;
    const bool shift = modifiers.shift;
    switch (key) {
    case Qt::Key_A:
        return R::handled(ShortcutIntentValue::selectAll);
    case Qt::Key_Z:
        return editor.readOnly ? R::ignored() : R::handled(shift ? ShortcutIntentValue::redo : ShortcutIntentValue::undo);
    case Qt::Key_Y:
        return editor.readOnly ? R::ignored() : R::handled(ShortcutIntentValue::redo);
    case Qt::Key_Left:
        return R::handled(ShortcutIntentValue::moveCaretByWordBackward, shift);
    case Qt::Key_Right:
        return R::handled(ShortcutIntentValue::moveCaretByWordForward, shift);
    case Qt::Key_Home:
        return R::handled(ShortcutIntentValue::moveCaretToDocumentStart, shift);
    case Qt::Key_End:
        return R::handled(ShortcutIntentValue::moveCaretToDocumentEnd, shift);
    case Qt::Key_C:
        return R::handled(ShortcutIntentValue::copy);
    case Qt::Key_X:
        return editor.readOnly ? R::ignored() : R::handled(ShortcutIntentValue::cut);
    case Qt::Key_V:
        return editor.readOnly ? R::ignored() : R::handled(ShortcutIntentValue::paste);
    case Qt::Key_F:
        // When no find is available the key is passed through rather than ignored, as unknown keys
        // are in the default case. Replace does the same, and also in a read-only editor, where
        // cut and paste answer ignored.
        return editor.findAvailable ? R::handled(ShortcutIntentValue::find) : R::passThrough();
    case Qt::Key_H:
        return editor.replaceAvailable && !editor.readOnly ? R::handled(ShortcutIntentValue::replace) : R::passThrough();
    default:
        return R::passThrough();
    }
}

// Handles keys without the primary modifier. It has no read-only check of its own because
// resolve() returns before calling it for a read-only editor.
EditorShortcutResolution EditorShortcutManager::resolvePlainKey(int key, const EditorShortcutModifierState &modifiers) {
    using R = EditorShortcutResolution;
    const bool shift = modifiers.shift;
    switch (key) {
    case Qt::Key_Tab:
        return R::handled(ShortcutIntentValue::indent);
    case Qt::Key_Backtab: // Shift+Tab as Qt reports it
        return R::handled(ShortcutIntentValue::outdent);
    case Qt::Key_Left:
        return R::handled(ShortcutIntentValue::moveCaretBackward, shift);
    case Qt::Key_Right:
        return R::handled(ShortcutIntentValue::moveCaretForward, shift);
    case Qt::Key_Up:
        return R::handled(ShortcutIntentValue::moveCaretUp, shift);
    case Qt::Key_Down:
        return R::handled(ShortcutIntentValue::moveCaretDown, shift);
    case Qt::Key_Home:
        return R::handled(ShortcutIntentValue::moveCaretToBlockStart, shift);
    case Qt::Key_End:
        return R::handled(ShortcutIntentValue::moveCaretToBlockEnd, shift);
    case Qt::Key_PageUp:
        return R::handled(ShortcutIntentValue::pageUp, shift);
    case Qt::Key_PageDown:
        return R::handled(ShortcutIntentValue::pageDown, shift);
    case Qt::Key_Backspace:
        return R::handled(ShortcutIntentValue::deleteBackward);
    case Qt::Key_Delete:
        return R::handled(ShortcutIntentValue::deleteForward);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return R::handled(ShortcutIntentValue::enter);
    default:
        // Character keys end here. They are ignored as shortcuts, since their text comes in
        // through the text input.
        return R::ignored();
    }
}

EditorShortcutResolution EditorShortcutManager::resolve(const EditorKeyEvent &event,
                                                        const EditorShortcutModifierState &modifiers,
                                                        const EditorShortcutEditorState &editor) const {
    // Releases are dropped before any lookup, so a shortcut runs on the press and on its repeats,
    // not a second time on the release.
    if (event.kind == EditorKeyEventKind::keyUp)
        return EditorShortcutResolution::ignored();
    if (auto configured = resolveConfiguredShortcut(event, modifiers, editor.readOnly))
        return *configured;
    if (auto byDefault = resolveDefaultShortcut(event, modifiers, editor.readOnly))
        return *byDefault;
    // This branch returns for any key, so a key that the primary switch does not know, such as
    // Backspace, is passed through and does not fall back to its plain meaning.
    if (modifiers.primary())
        return applyDisabledIntent(resolvePrimaryShortcut(event.logicalKey, modifiers, editor));
    // Covers the whole plain layer: without the primary modifier, even arrows and paging resolve
    // to ignored in a read-only editor.
    if (editor.readOnly)
        return EditorShortcutResolution::ignored();
    EditorShortcutResolution plain = resolvePlainKey(event.logicalKey, modifiers);
    // Tab with Shift outdents, whichever key code the platform reports for it.
    if (plain.intent == ShortcutIntentValue::indent && modifiers.shift)
        plain = EditorShortcutResolution::handled(ShortcutIntentValue::outdent);
    // The filter has to come after the change from indent to outdent. Shift with Tab is then
    // judged as outdent: disabling indent leaves it working, and disabling outdent stops it.
    return applyDisabledIntent(plain);
}

} // namespace zorv::richtext
