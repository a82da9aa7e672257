#pragma once
// Orthogonal routes for polyline connectors between the elements their ends are bound to:
// gathers the bound shapes, their ports and the obstacles from the board and hands the
// geometry to OrthogonalRouteEngine.
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/elements/snap_binding.h"
#include "zorv_draw/routing/connector_port_resolver.h"
#include "zorv_draw/routing/connector_routing_options.h"
#include "zorv_draw/utils/function_ref.h"

#include <QList>
#include <QStringList>

namespace zorv::draw {

class CanvasBoard;

struct RoutingObstacle {
    QString elementId;
    Rect rect; // the element's bounds
};

struct ConnectorRouteResult {
    QList<QPointF> points; // from the start to the end
};

// Stateless: one may be made per request.
class ConnectorRoutingService {
public:
    using LayerPredicate = FunctionRef<bool(const QString &)>;

    explicit ConnectorRoutingService(ConnectorRoutingOptions options = {}) : _options(options) {}
    const ConnectorRoutingOptions &options() const { return _options; }

    // The elements in document order; the predicates answer for a layer id. An empty
    // previous route means none. Never fails.
    ConnectorRouteResult route(const QString &connectorId, const QList<ElementPtr> &elements, QPointF start, QPointF end,
                               const std::optional<SnapBinding> &startBinding,
                               const std::optional<SnapBinding> &endBinding, LayerPredicate isLayerVisible,
                               LayerPredicate isLayerLocked, const QList<QPointF> &previousRoute = {}) const;
    // The board's layers, and its elements unless an override list is given.
    ConnectorRouteResult route(const CanvasBoard &board, const QString &connectorId, QPointF start, QPointF end,
                               const std::optional<SnapBinding> &startBinding,
                               const std::optional<SnapBinding> &endBinding, const QList<QPointF> &previousRoute = {},
                               const QList<ElementPtr> *elementsOverride = nullptr) const;

    // Visits, in element order until the visitor returns false, the elements a route must
    // avoid: visible boxes, curves and strokes on visible layers (locked ones too) whose
    // bounds have area and overlap the search rectangle. Lines, polylines and arrows never
    // block.
    static void routingObstacles(const QList<ElementPtr> &elements, const QStringList &excludedIds,
                                 LayerPredicate isLayerVisible, const Rect &searchRect,
                                 FunctionRef<bool(const RoutingObstacle &)> visit);

private:
    ConnectorRoutingOptions _options;
    ConnectorPortResolver _portResolver;
};

} // namespace zorv::draw
