#pragma once
// Straight arrows with one head of 14 at the end, bound at snapped ends.
#include "zorv_draw/tools/connector_tool.h"

namespace zorv::draw {

class ArrowTool final : public ConnectorTool {
public:
    QString id() const override { return QStringLiteral("arrow"); }
    QString name() const override { return QStringLiteral("Arrow"); }

protected:
    ElementPtr buildPreview(CanvasController &controller) const override;
    ElementPtr buildElement(CanvasController &controller, QPointF start, QPointF end,
                            const std::optional<SnapBinding> &startBinding,
                            const std::optional<SnapBinding> &endBinding) const override;
};

} // namespace zorv::draw
