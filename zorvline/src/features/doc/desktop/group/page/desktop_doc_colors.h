#pragma once
// Colours of the document views, from the desktop tokens of the current theme.
#include <QColor>

namespace zorv {

struct DesktopDocColors {
    // The neutral line colour (the note and task views use the same routine).
    static QColor line(double alpha = 0.12);
    static QColor accentSoft();
    static QColor surfaceMix();
};

} // namespace zorv
