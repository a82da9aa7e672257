#pragma once
// The settings of one canvas view, made by its host.
#include "zorv_draw/elements/element_values.h"

namespace zorv::draw {

enum class GridType { lines, dots };

struct InfiniteCanvasConfig {
    bool showGrid = true;
    GridType gridType = GridType::dots;
    Argb backgroundColor = 0xFFFBFCFD;
    Argb gridColor = 0x0F182639;      // ordinary dots or lines
    Argb majorGridColor = 0x14182639; // every fourth
    // The ink of strokes and texts without a colour of their own: the theme's foreground.
    Argb foregroundColor = kBlack;
    // Zoom exponent per scroll pixel.
    double wheelZoomSensitivity = 0.0015;
    // Grid spacing in world units at scale 1.
    double gridSize = 22;
    // Below this view scale image elements are drawn without their pictures.
    double minImageScale = 0;
    bool enablePinchZoom = true;
    bool enableWheelZoom = true;
    bool enableKeyboardShortcuts = true;
    bool enableDoubleTapZoom = false;
    // Pixels per move event a pan must reach at release to glide on.
    double minFlingVelocity = 2;
    bool enableFling = true;
    // Share of the glide's speed lost per frame (used clamped to 0..0.99).
    double flingFriction = 0.005;

    // The desktop drawboard editor's: grid lines of the neutral hairline colour (white when
    // dark, black when light) at 6 % and 8 %, and the ink of unset colours white when dark.
    static InfiniteCanvasConfig desktopEditor(Argb backgroundColor, bool dark);
    static InfiniteCanvasConfig phoneEditor(Argb backgroundColor, bool dark);
    // The read-only preview's: no input besides panning, no glide.
    static InfiniteCanvasConfig preview(bool showGrid, std::optional<Argb> backgroundColor = std::nullopt);

    bool operator==(const InfiniteCanvasConfig &) const = default;
};

} // namespace zorv::draw
