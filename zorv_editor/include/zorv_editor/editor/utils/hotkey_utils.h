#pragma once
// The block editor's key map: keys matched by physical position (HID usage from the
// native scan code), Backspace and Enter also by meaning.
class QKeyEvent;

namespace zorv::editor {

class YsEditController;

enum class KeyResult { handled, ignored, skip };

struct HotKeyUtils {
    static KeyResult onKeyEvent(QKeyEvent &event, YsEditController &controller);
    // The HID keyboard usage (page 7) of the key: from the X keycode when the event has
    // one, else from the Qt key as on a US layout; 0 when unknown.
    static int physicalUsage(const QKeyEvent &event);
    static bool isEditorKey(int qtKey);
};

// Tells whether a Control key is held (the editor view stops scrolling while it is).
class ControlButtonListener {
public:
    bool controlHeld = false;
    // Always false: the event goes on to every other handler.
    bool handleKey(const QKeyEvent &event);
};

} // namespace zorv::editor
