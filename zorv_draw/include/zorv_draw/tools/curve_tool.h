#pragma once
// Quadratic curves bowed by 0.3 of their chord, bound at snapped ends.
#include "zorv_draw/tools/connector_tool.h"

namespace zorv::draw {

class CurveTool final : public ConnectorTool {
public:
    QString id() const override { return QStringLiteral("curve"); }
    QString name() const override { return QStringLiteral("Curve"); }

    // The midpoint moved by 0.3 of the chord along its normal (-d.y, d.x); the midpoint for
    // a chord shorter than 0.001.
    static QPointF computeControlPoint(QPointF start, QPointF end);

protected:
    ElementPtr buildPreview(CanvasController &controller) const override;
    ElementPtr buildElement(CanvasController &controller, QPointF start, QPointF end,
                            const std::optional<SnapBinding> &startBinding,
                            const std::optional<SnapBinding> &endBinding) const override;
};

} // namespace zorv::draw
