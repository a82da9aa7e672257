#pragma once
// The screenshot mode's whiteboard editor panels, "/debug/whiteboard/panels[-<kind>][-<brightness>]":
// the left shape panel and the right inspector beside a sample board. Kinds: none (nothing
// selected), "inspector" (a labelled stencil shape selected), "search" (a search typed into
// the shape panel), "picker" (the colour picker open), "text" (a CJK text edited in place
// with its toolbar). Two scenes for journeys of the real program: "pickwindow" (the shape
// selected; the page says where its fill button is and waits for the colour picker that a
// click opens as its own window) and "link" (a mind-map root selected; the same for the link
// dialog of its "插入" button); each says where the dialog is and, once it has closed, what
// it did, and holds the capture until then.
#include <QString>

class QWidget;

namespace zorv {

class WhiteboardPanelsDebugPage {
public:
    // The scene after "panels": "", "-dark", "-inspector-light", ...
    static QWidget *makePage(const QString &scene);
};

} // namespace zorv
