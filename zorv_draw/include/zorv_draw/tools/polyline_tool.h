#pragma once
// Orthogonal connectors routed around shapes as they are drawn, optionally with an end head.
#include "zorv_draw/tools/connector_tool.h"

namespace zorv::draw {

// Takes the drag, snapping and bindings from the connector base and adds a route, so the result is
// a list of points rather than one segment. The head is a constructor flag, which lets one class
// serve both the plain and the arrow tool.
class PolylineTool : public ConnectorTool {
public:
    // The id is both the tool manager's key and part of previewId, so each variant needs its own:
    // "polyline" gives "__preview_polyline__" and "polyline_arrow" gives
    // "__preview_polyline_arrow__".
    explicit PolylineTool(bool endArrow = false, QString id = QStringLiteral("polyline"),
                          QString name = QStringLiteral("Polyline"))
        : _endArrow(endArrow), _id(std::move(id)), _name(std::move(name)) {}

    QString id() const override { return _id; }
    QString name() const override { return _name; }
    bool endArrow() const { return _endArrow; }
    // "__preview_" + id + "__"; also the connector id the final route is computed under.
    QString previewId() const { return QStringLiteral("__preview_") + _id + QStringLiteral("__"); }

protected:
    QList<QPointF> route(CanvasController &controller, QPointF start, QPointF end,
                         const std::optional<SnapBinding> &startBinding, const std::optional<SnapBinding> &endBinding) const;
    ElementPtr buildPreview(CanvasController &controller) const override;
    ElementPtr buildElement(CanvasController &controller, QPointF start, QPointF end,
                            const std::optional<SnapBinding> &startBinding,
                            const std::optional<SnapBinding> &endBinding) const override;

private:
    ElementPtr make(const QString &id, QList<QPointF> points, const PaintStyle &style,
                    const std::optional<SnapBinding> &startBinding, const std::optional<SnapBinding> &endBinding) const;

    bool _endArrow;
    QString _id;
    QString _name;
};

} // namespace zorv::draw
