#pragma once
// The screenshot mode's whiteboard editor panels, "/debug/whiteboard/panels[-<kind>][-<brightness>]":
// the left shape panel and the right inspector beside a sample board. Kinds: none (nothing
// selected), "inspector" (a labelled stencil shape selected), "search" (a search typed into
// the shape panel), "picker" (the colour picker open), "text" (a CJK text edited in place
// with its toolbar).
#include <QString>

class QWidget;

namespace zorv {

class WhiteboardPanelsDebugPage {
public:
    // The scene after "panels": "", "-dark", "-inspector-light", ...
    static QWidget *makePage(const QString &scene);
};

} // namespace zorv
