#pragma once
// The node editor's text value, sent up to the canvas on every change: the canvas
// learns from its composing range whether an input method is composing.
#include <QString>

namespace zorv::mindmap {

struct InputNotification {
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;
    // The text an input method is composing; -1 when none.
    int composingStart = -1;
    int composingEnd = -1;

    bool isComposing() const { return composingStart >= 0 && composingEnd >= 0; }
};

} // namespace zorv::mindmap
