#include "zorv_richtext/input/editor_shortcut_manager.h"

#include <QKeyEvent>

namespace zorv::richtext {

namespace {

using Intent = EditorShortcutIntent;
using Modifier = EditorShortcutModifier;

EditorShortcutBinding shortcutDefault(int key, QSet<Modifier> modifiers, Intent intent) {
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
    if (event.type() == QEvent::KeyRelease)
        result.kind = EditorKeyEventKind::keyUp;
    else
        result.kind = event.isAutoRepeat() ? EditorKeyEventKind::keyRepeat : EditorKeyEventKind::keyDown;
    return result;
}

bool EditorShortcutKey::matches(const EditorShortcutModifierState &state, int key,
                                EditorShortcutPlatform platform) const {
    if (key != logicalKey)
        return false;
    if (!platforms.contains(EditorShortcutPlatform::all) && !platforms.contains(platform))
        return false;
    QSet<Modifier> pressed;
    if (state.shift)
        pressed.insert(Modifier::shift);
    if (state.control)
        pressed.insert(Modifier::control);
    if (state.alt)
        pressed.insert(Modifier::alt);
    if (state.meta)
        pressed.insert(Modifier::meta);
    QSet<Modifier> required = modifiers;
    if (required.remove(Modifier::primary)) {
        if (!state.primary())
            return false;
        pressed.remove(Modifier::control);
        pressed.remove(Modifier::meta);
    }
    return pressed == required;
}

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
    static const std::vector<EditorShortcutBinding> bindings{
        shortcutDefault(Qt::Key_1, {Modifier::control}, Intent::toggleHeading1),
        shortcutDefault(Qt::Key_2, {Modifier::control}, Intent::toggleHeading2),
        shortcutDefault(Qt::Key_3, {Modifier::control}, Intent::toggleHeading3),
        shortcutDefault(Qt::Key_4, {Modifier::control}, Intent::toggleHeading4),
        shortcutDefault(Qt::Key_5, {Modifier::control}, Intent::toggleHeading5),
        shortcutDefault(Qt::Key_6, {Modifier::control}, Intent::toggleHeading6),
        shortcutDefault(Qt::Key_8, {Modifier::control}, Intent::toggleQuote),
        shortcutDefault(Qt::Key_9, {Modifier::control}, Intent::insertFormula),
        shortcutDefault(Qt::Key_K, {Modifier::control, Modifier::alt}, Intent::toggleCodeBlock),
        shortcutDefault(Qt::Key_T, {Modifier::control}, Intent::toggleTodo),
        shortcutDefault(Qt::Key_I, {Modifier::control}, Intent::cycleList),
        shortcutDefault(Qt::Key_T, {Modifier::control, Modifier::shift}, Intent::insertTable),
        shortcutDefault(Qt::Key_L, {Modifier::control, Modifier::shift}, Intent::insertLink),
        shortcutDefault(Qt::Key_Return, {Modifier::control}, Intent::insertTextBlockBelow),
        shortcutDefault(Qt::Key_Enter, {Modifier::control}, Intent::insertTextBlockBelow),
        shortcutDefault(Qt::Key_Return, {Modifier::control, Modifier::shift}, Intent::insertTextBlockAbove),
        shortcutDefault(Qt::Key_Enter, {Modifier::control, Modifier::shift}, Intent::insertTextBlockAbove),
    };
    return bindings;
}

bool EditorShortcutManager::isRefusedWhenReadOnly(EditorShortcutIntent intent) {
    switch (intent) {
    case Intent::undo:
    case Intent::redo:
    case Intent::cut:
    case Intent::paste:
    case Intent::replace:
    case Intent::toggleHeading1:
    case Intent::toggleHeading2:
    case Intent::toggleHeading3:
    case Intent::toggleHeading4:
    case Intent::toggleHeading5:
    case Intent::toggleHeading6:
    case Intent::toggleQuote:
    case Intent::insertFormula:
    case Intent::toggleCodeBlock:
    case Intent::toggleTodo:
    case Intent::cycleList:
    case Intent::insertTable:
    case Intent::insertLink:
    case Intent::insertTextBlockAbove:
    case Intent::insertTextBlockBelow:
    case Intent::moveTableCellBackward:
    case Intent::moveTableCellForward:
    case Intent::deleteBackward:
    case Intent::deleteForward:
    case Intent::enter:
    case Intent::insertCharacter:
    case Intent::indent:
    case Intent::outdent:
        return true;
    default:
        return false;
    }
}

EditorShortcutResolution EditorShortcutManager::applyDisabledIntent(const EditorShortcutResolution &resolution) const {
    if (resolution.intent && _configuration.disabledIntents.contains(*resolution.intent))
        return EditorShortcutResolution::ignored();
    return resolution;
}

EditorShortcutResolution EditorShortcutManager::applyReadOnlyGuard(const EditorShortcutResolution &resolution,
                                                                   bool readOnly) {
    if (readOnly && resolution.disposition == EditorShortcutDisposition::handled && resolution.intent &&
        isRefusedWhenReadOnly(*resolution.intent))
        return EditorShortcutResolution::ignored();
    return resolution;
}

std::optional<EditorShortcutResolution>
EditorShortcutManager::resolveConfiguredShortcut(const EditorKeyEvent &event,
                                                 const EditorShortcutModifierState &modifiers, bool readOnly) const {
    const auto &bindings = _configuration.bindings;
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
        if (!it->key.matches(modifiers, event.logicalKey, _platform))
            continue;
        // Text arrives through the platform text input, never through a binding.
        if (it->intent == Intent::insertCharacter)
            return EditorShortcutResolution::ignored();
        return applyReadOnlyGuard(applyDisabledIntent(it->resolution()), readOnly);
    }
    return std::nullopt;
}

std::optional<EditorShortcutResolution>
EditorShortcutManager::resolveDefaultShortcut(const EditorKeyEvent &event, const EditorShortcutModifierState &modifiers,
                                              bool readOnly) const {
    for (const EditorShortcutBinding &binding : defaultBindings())
        if (binding.key.matches(modifiers, event.logicalKey, _platform))
            return applyReadOnlyGuard(applyDisabledIntent(binding.resolution()), readOnly);
    return std::nullopt;
}

EditorShortcutResolution EditorShortcutManager::resolvePrimaryShortcut(int key,
                                                                       const EditorShortcutModifierState &modifiers,
                                                                       const EditorShortcutEditorState &editor) {
    using R = EditorShortcutResolution;
    const bool shift = modifiers.shift;
    switch (key) {
    case Qt::Key_A:
        return R::handled(Intent::selectAll);
    case Qt::Key_Z:
        return editor.readOnly ? R::ignored() : R::handled(shift ? Intent::redo : Intent::undo);
    case Qt::Key_Y:
        return editor.readOnly ? R::ignored() : R::handled(Intent::redo);
    case Qt::Key_Left:
        return R::handled(Intent::moveCaretByWordBackward, shift);
    case Qt::Key_Right:
        return R::handled(Intent::moveCaretByWordForward, shift);
    case Qt::Key_Home:
        return R::handled(Intent::moveCaretToDocumentStart, shift);
    case Qt::Key_End:
        return R::handled(Intent::moveCaretToDocumentEnd, shift);
    case Qt::Key_C:
        return R::handled(Intent::copy);
    case Qt::Key_X:
        return editor.readOnly ? R::ignored() : R::handled(Intent::cut);
    case Qt::Key_V:
        return editor.readOnly ? R::ignored() : R::handled(Intent::paste);
    case Qt::Key_F:
        return editor.findAvailable ? R::handled(Intent::find) : R::passThrough();
    case Qt::Key_H:
        return editor.replaceAvailable && !editor.readOnly ? R::handled(Intent::replace) : R::passThrough();
    default:
        return R::passThrough();
    }
}

EditorShortcutResolution EditorShortcutManager::resolvePlainKey(int key, const EditorShortcutModifierState &modifiers) {
    using R = EditorShortcutResolution;
    const bool shift = modifiers.shift;
    switch (key) {
    case Qt::Key_Tab:
        return R::handled(Intent::indent);
    case Qt::Key_Backtab: // Shift+Tab as Qt reports it
        return R::handled(Intent::outdent);
    case Qt::Key_Left:
        return R::handled(Intent::moveCaretBackward, shift);
    case Qt::Key_Right:
        return R::handled(Intent::moveCaretForward, shift);
    case Qt::Key_Up:
        return R::handled(Intent::moveCaretUp, shift);
    case Qt::Key_Down:
        return R::handled(Intent::moveCaretDown, shift);
    case Qt::Key_Home:
        return R::handled(Intent::moveCaretToBlockStart, shift);
    case Qt::Key_End:
        return R::handled(Intent::moveCaretToBlockEnd, shift);
    case Qt::Key_PageUp:
        return R::handled(Intent::pageUp, shift);
    case Qt::Key_PageDown:
        return R::handled(Intent::pageDown, shift);
    case Qt::Key_Backspace:
        return R::handled(Intent::deleteBackward);
    case Qt::Key_Delete:
        return R::handled(Intent::deleteForward);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return R::handled(Intent::enter);
    default:
        return R::ignored();
    }
}

EditorShortcutResolution EditorShortcutManager::resolve(const EditorKeyEvent &event,
                                                        const EditorShortcutModifierState &modifiers,
                                                        const EditorShortcutEditorState &editor) const {
    if (event.kind == EditorKeyEventKind::keyUp)
        return EditorShortcutResolution::ignored();
    if (auto configured = resolveConfiguredShortcut(event, modifiers, editor.readOnly))
        return *configured;
    if (auto byDefault = resolveDefaultShortcut(event, modifiers, editor.readOnly))
        return *byDefault;
    if (modifiers.primary())
        return applyDisabledIntent(resolvePrimaryShortcut(event.logicalKey, modifiers, editor));
    if (editor.readOnly)
        return EditorShortcutResolution::ignored();
    EditorShortcutResolution plain = resolvePlainKey(event.logicalKey, modifiers);
    // Tab with Shift outdents, whichever key code the platform reports for it.
    if (plain.intent == Intent::indent && modifiers.shift)
        plain = EditorShortcutResolution::handled(Intent::outdent);
    return applyDisabledIntent(plain);
}

} // namespace zorv::richtext
