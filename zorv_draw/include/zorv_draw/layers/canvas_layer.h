#pragma once
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>

namespace zorv::draw {

enum class LayerBlendMode { srcOver };

// One layer of the board; position 0 of the layer list is painted first.
struct CanvasLayer {
    QString id = QStringLiteral("default");
    QString name = QStringLiteral("Layer 1");
    bool isVisible = true;
    bool isLocked = false;
    double opacity = 1.0;
    LayerBlendMode blendMode = LayerBlendMode::srcOver; // always source-over

    // Keeps id, name and opacity; the blend mode stays source-over.
    CanvasLayer copyWith(std::optional<bool> visible, std::optional<bool> locked) const;
    // {"id", "name", "visible", "locked", "opacity", "blendMode": "srcOver"}
    Json toJson() const;
    bool operator==(const CanvasLayer &) const = default;
};

} // namespace zorv::draw
