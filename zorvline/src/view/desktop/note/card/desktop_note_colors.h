#pragma once
// Colours of the note views, from the desktop tokens of the current theme.
#include <QColor>

namespace zorv {

struct DesktopNoteColors {
    static QColor line(double alpha = 0.12);
    static QColor surfaceMix(double surfaceWeight = 0.96);
};

} // namespace zorv
