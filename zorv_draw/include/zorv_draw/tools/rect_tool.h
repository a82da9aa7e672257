#pragma once
// Rectangles dragged from corner to corner in the brush's stroke and fill.
#include "zorv_draw/tools/box_tool.h"

namespace zorv::draw {

class RectTool final : public BoxTool {
public:
    QString id() const override { return QStringLiteral("rect"); }
    QString name() const override { return QStringLiteral("Rectangle"); }

protected:
    ElementPtr buildPreview(const CanvasController &controller, QPointF start, QPointF current) const override;
    ElementPtr buildElement(const CanvasController &controller, const Rect &rect) const override;
};

} // namespace zorv::draw
