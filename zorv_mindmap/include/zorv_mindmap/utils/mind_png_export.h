#pragma once
// A whole mind map as one PNG image, independent of what the editor shows: a copy
// of the map with every branch expanded, laid out at zoom 1 and drawn with the
// canvas's node views and connectors on a 32-pixel margin.
#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QSizeF>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zorv::editor {
class ZorvAssetsFileManager;
}

namespace zorv::mindmap {

class MindMapController;

// What the export takes from the screen and the host.
struct MindExportContext {
    double devicePixelRatio = 1.0;
    // The application theme's surface colour: the image's background.
    QColor surfaceColor = Qt::white;
    // Image nodes read their pictures here; none shows their empty boxes.
    editor::ZorvAssetsFileManager *assets = nullptr;
};

// The map cannot be drawn into one image (too large even at a quarter of a pixel per point).
class MindExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using MindPngCallback = std::function<QCoro::Task<>(QByteArray png)>;

// Renders the controller's map and hands the PNG bytes to the callback, then waits
// for it. Nothing reaches the callback when rendering fails (MindExportError).
QCoro::Task<> exportMindPng(MindExportContext context, MindMapController &controller, MindPngCallback callback);

// The pixel ratio an image of the logical size is drawn at: the wanted one, lowered so
// that the image stays within kMaxSide pixels a side and kMaxPixels pixels; none below 0.25.
std::optional<double> mindExportPixelRatio(QSizeF logicalSize, double wanted);

inline constexpr double kMindExportMaxSide = 16384;
inline constexpr double kMindExportMaxPixels = double(1 << 28);
inline constexpr double kMindExportMinRatio = 0.25;

} // namespace zorv::mindmap
