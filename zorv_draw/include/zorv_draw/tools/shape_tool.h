#pragma once
// Draws a stencil shape by dragging its box from one corner to the other.
#include "zorv_draw/tools/box_tool.h"

namespace zorv::draw {

class DrawioShapeElement;

class ShapeTool : public BoxTool {
public:
    // "shape:" followed by the key.
    static QString idFor(const QString &shapeKey) { return QStringLiteral("shape:") + shapeKey; }

    ShapeTool(QString shapeKey, QString name, Json properties = Json::object());

    QString id() const override { return idFor(_shapeKey); }
    QString name() const override { return _name; }
    const QString &shapeKey() const { return _shapeKey; }
    const Json &properties() const { return *_properties; }

    // The shape between two corners; a preview strokes at 0.72 of the brush opacity.
    std::shared_ptr<const DrawioShapeElement> buildElement(const CanvasController &controller, const QString &id,
                                                           QPointF start, QPointF end, bool preview = false) const;

protected:
    ElementPtr buildPreview(const CanvasController &controller, QPointF start, QPointF current) const override;
    ElementPtr buildElement(const CanvasController &controller, const Rect &rect) const override;

private:
    QString _shapeKey;
    QString _name;
    std::shared_ptr<const Json> _properties;
};

} // namespace zorv::draw
