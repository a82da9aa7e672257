#pragma once
// The colours and text style the mind-map views take from the application theme.
// The App passes its theme's values; without them the application palette is used.
#include <QColor>
#include <QFont>

namespace zorv::mindmap {

struct MindCanvasTheme {
    QColor surface;
    QColor surfaceContainerHighest;
    QColor primary;
    // The theme's medium body text style (node text takes its family).
    QFont bodyMedium;

    // From the application palette and the CJK sans font.
    static MindCanvasTheme fromPalette();
};

} // namespace zorv::mindmap
