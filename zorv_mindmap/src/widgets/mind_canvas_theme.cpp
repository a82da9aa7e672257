/*
 * Derives the canvas colours and the body font from the application palette.
 */
#include "zorv_mindmap/widgets/mind_canvas_theme.h"

#include "zorv_mindmap/style/mind_style.h"

#include <QGuiApplication>
#include <QPalette>

namespace zorv::mindmap {

MindCanvasTheme MindCanvasTheme::fromPalette() {
    const QPalette palette = QGuiApplication::palette();
    MindCanvasTheme theme;
    theme.surface = palette.color(QPalette::Base);
    theme.surfaceContainerHighest = palette.color(QPalette::AlternateBase);
    // Some palettes use one colour for both roles; Window is then taken, as the two surfaces
    // should differ.
    if (theme.surfaceContainerHighest == theme.surface)
        theme.surfaceContainerHighest = palette.color(QPalette::Window);
    theme.primary = palette.color(QPalette::Highlight);
    theme.bodyMedium = MindStyle::plainFont(14);
    return theme;
}

} // namespace zorv::mindmap
