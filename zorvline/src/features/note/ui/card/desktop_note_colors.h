#pragma once
// Colours of the note views, from the desktop tokens of the current theme.
#include <QColor>

class QWidget;

namespace zorv::mindmap {
struct MindCanvasTheme;
}

namespace zorv {

struct DesktopNoteColors {
    static QColor line(double alpha = 0.12);
    static QColor surfaceMix(double surfaceWeight = 0.96);
};

// A read-only mind map's canvas colours from the colour scheme of the view it is shown in.
mindmap::MindCanvasTheme noteMindCanvasTheme(const QWidget *context);

} // namespace zorv
