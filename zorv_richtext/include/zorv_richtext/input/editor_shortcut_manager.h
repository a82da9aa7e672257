#pragma once
// What a key press means to the rich-text editor: handled with an intent the view then
// performs, ignored, or passed through to the platform. Built from the host's extra
// bindings and disabled intents; holds no state of its own.
#include <Qt>
#include <QSet>

#include <optional>
#include <vector>

class QKeyEvent;

namespace zorv::richtext {

enum class EditorShortcutIntent {
    selectAll,
    undo,
    redo,
    copy,
    cut,
    paste,
    find,
    replace,
    toggleHeading1,
    toggleHeading2,
    toggleHeading3,
    toggleHeading4,
    toggleHeading5,
    toggleHeading6,
    toggleQuote,
    insertFormula,
    toggleCodeBlock,
    toggleTodo,
    cycleList,
    insertTable,
    insertLink,
    insertTextBlockAbove,
    insertTextBlockBelow,
    moveTableCellBackward,
    moveTableCellForward,
    moveCaretBackward,
    moveCaretForward,
    moveCaretUp,
    moveCaretDown,
    moveCaretToBlockStart,
    moveCaretToBlockEnd,
    moveCaretByWordBackward,
    moveCaretByWordForward,
    moveCaretToDocumentStart,
    moveCaretToDocumentEnd,
    pageUp,
    pageDown,
    deleteBackward,
    deleteForward,
    enter,
    insertCharacter,
    indent,
    outdent,
};

inline size_t qHash(EditorShortcutIntent intent, size_t seed = 0) { return ::qHash(int(intent), seed); }

enum class EditorShortcutDisposition { handled, ignored, passThrough };
// primary: Control or Command, either satisfies it.
enum class EditorShortcutModifier { shift, control, alt, meta, primary };
enum class EditorShortcutPlatform { all, macOS };

inline size_t qHash(EditorShortcutModifier value, size_t seed = 0) { return ::qHash(int(value), seed); }
inline size_t qHash(EditorShortcutPlatform value, size_t seed = 0) { return ::qHash(int(value), seed); }

// The modifier keys that are down. control is the Control key and meta the Command key.
struct EditorShortcutModifierState {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
    // Control or Command is down.
    bool primary() const { return control || meta; }

    // Qt reports the Command key of macOS as ControlModifier and the Control key as
    // MetaModifier; elsewhere Control is ControlModifier and the logo key MetaModifier.
    static EditorShortcutModifierState fromQt(Qt::KeyboardModifiers modifiers);
};

// A logical key (Qt::Key; Key_Return is Enter, Key_Enter the keypad's Enter).
struct EditorShortcutKey {
    int logicalKey = 0;
    QSet<EditorShortcutModifier> modifiers;
    QSet<EditorShortcutPlatform> platforms{EditorShortcutPlatform::all};

    // The same key, the platform applies, and exactly the required modifiers are down
    // (a required primary is met by Control or Command).
    bool matches(const EditorShortcutModifierState &state, int logicalKey,
                 EditorShortcutPlatform platform = EditorShortcutPlatform::macOS) const;
};

struct EditorShortcutResolution {
    EditorShortcutDisposition disposition = EditorShortcutDisposition::ignored;
    std::optional<EditorShortcutIntent> intent;
    bool expandSelection = false;

    static EditorShortcutResolution ignored() { return {}; }
    static EditorShortcutResolution passThrough() { return {EditorShortcutDisposition::passThrough, {}, false}; }
    static EditorShortcutResolution handled(EditorShortcutIntent intent, bool expandSelection = false) {
        return {EditorShortcutDisposition::handled, intent, expandSelection};
    }
    friend bool operator==(const EditorShortcutResolution &, const EditorShortcutResolution &) = default;
};

struct EditorShortcutBinding {
    EditorShortcutKey key;
    EditorShortcutDisposition disposition = EditorShortcutDisposition::handled;
    EditorShortcutIntent intent = EditorShortcutIntent::selectAll;

    // A matching binding always answers handled with its intent.
    EditorShortcutResolution resolution() const { return EditorShortcutResolution::handled(intent); }
};

struct EditorShortcutConfiguration {
    std::vector<EditorShortcutBinding> bindings;
    QSet<EditorShortcutIntent> disabledIntents;

    // The bindings of all, in list order, and the union of their disabled intents.
    static EditorShortcutConfiguration merge(const std::vector<EditorShortcutConfiguration> &configurations);
};

enum class EditorKeyEventKind { keyDown, keyRepeat, keyUp };

struct EditorKeyEvent {
    EditorKeyEventKind kind = EditorKeyEventKind::keyDown;
    int logicalKey = 0;

    // Press, auto-repeated press or release.
    static EditorKeyEvent fromQt(const QKeyEvent &event);
};

// What the editor knows besides the modifiers.
struct EditorShortcutEditorState {
    bool readOnly = false;
    bool findAvailable = false;    // a find controller or a find callback
    bool replaceAvailable = false; // a find controller
};

class EditorShortcutManager {
public:
    explicit EditorShortcutManager(EditorShortcutConfiguration configuration = {},
                                   EditorShortcutPlatform platform = EditorShortcutPlatform::macOS)
        : _configuration(std::move(configuration)), _platform(platform) {}

    EditorShortcutResolution resolve(const EditorKeyEvent &event, const EditorShortcutModifierState &modifiers,
                                     const EditorShortcutEditorState &editor) const;

    const EditorShortcutConfiguration &configuration() const { return _configuration; }
    EditorShortcutPlatform platform() const { return _platform; }

    // The seventeen bindings every editor has, tried in this order.
    static const std::vector<EditorShortcutBinding> &defaultBindings();
    // Intents a read-only editor refuses.
    static bool isRefusedWhenReadOnly(EditorShortcutIntent intent);

private:
    EditorShortcutResolution applyDisabledIntent(const EditorShortcutResolution &resolution) const;
    static EditorShortcutResolution applyReadOnlyGuard(const EditorShortcutResolution &resolution, bool readOnly);
    std::optional<EditorShortcutResolution> resolveConfiguredShortcut(const EditorKeyEvent &event,
                                                                      const EditorShortcutModifierState &modifiers,
                                                                      bool readOnly) const;
    std::optional<EditorShortcutResolution> resolveDefaultShortcut(const EditorKeyEvent &event,
                                                                   const EditorShortcutModifierState &modifiers,
                                                                   bool readOnly) const;
    static EditorShortcutResolution resolvePrimaryShortcut(int key, const EditorShortcutModifierState &modifiers,
                                                           const EditorShortcutEditorState &editor);
    static EditorShortcutResolution resolvePlainKey(int key, const EditorShortcutModifierState &modifiers);

    EditorShortcutConfiguration _configuration;
    EditorShortcutPlatform _platform;
};

} // namespace zorv::richtext
