#pragma once
// Straight connectors without heads, bound at snapped ends.
#include "zorv_draw/tools/connector_tool.h"

namespace zorv::draw {

// Leaves the drag and its snapping to the connector base and supplies just the two elements it
// needs, one to preview and one to keep.
class LineTool final : public ConnectorTool {
public:
    QString id() const override { return QStringLiteral("line"); }
    QString name() const override { return QStringLiteral("Line"); }

protected:
    ElementPtr buildPreview(CanvasController &controller) const override;
    // An empty binding leaves that end unattached.
    ElementPtr buildElement(CanvasController &controller, QPointF start, QPointF end,
                            const std::optional<SnapBinding> &startBinding,
                            const std::optional<SnapBinding> &endBinding) const override;
};

} // namespace zorv::draw
