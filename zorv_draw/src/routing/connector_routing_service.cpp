/*
 * Prepares a request for the orthogonal route engine and returns the engine's route. The overload
 * for a board supplies elements and layer tests and forwards to the main one, which walks the
 * elements once, resolves both ends to ports and copies the limits from the options.
 * routingObstacles offers the same obstacle test to callers that want the obstacles themselves.
 */
#include "zorv_draw/routing/connector_routing_service.h"

#include "zorv_draw/canvas/canvas_board.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/utils/orthogonal_route_engine.h"

#include <cmath>
#include <typeinfo>

namespace zorv::draw {

namespace {

// An end bound to an element that is absent, hidden, or on a hidden or locked layer gets no
// rectangle, so its port is worked out from the stored point alone.
std::optional<Rect> boundsForBinding(const CanvasElement *element, ConnectorRoutingService::LayerPredicate isLayerVisible,
                                     ConnectorRoutingService::LayerPredicate isLayerLocked) {
    if (!element || !element->visible() || !isLayerVisible(element->layerId()) || isLayerLocked(element->layerId()))
        return std::nullopt;
    if (const auto *shape = element->as<DrawioShapeElement>())
        return shape->rect(); // unrotated, without the stroke
    return element->bounds();
}

// The fallback name matters: the port resolver compares it with "rectangle" when it treats a
// centre anchor.
QString shapeTypeForBinding(const CanvasElement *element) {
    if (const auto *shape = element ? element->as<DrawioShapeElement>() : nullptr)
        return shape->shapeKey();
    return QStringLiteral("rectangle");
}

// East is used when the shape has no direction property, and for every element that is not a
// DrawioShapeElement.
QString shapeDirectionForBinding(const CanvasElement *element) {
    if (const auto *shape = element ? element->as<DrawioShapeElement>() : nullptr) {
        if (auto direction = shape->stringProperty("direction"))
            return *direction;
    }
    return QStringLiteral("east");
}

// By the type key first: dynamic_cast compares type names here, and a board may hold
// 100,000 elements. An unknown element that carries such a key is not a connector.
bool isStraightConnector(const CanvasElement &e) {
    const QString type = e.type();
    // typeid asks for the exact class, so a subclass that reports the same key does not count as a
    // straight connector here.
    if (type == u"polyline")
        return typeid(e) == typeid(PolylineElement);
    if (type == u"line")
        return typeid(e) == typeid(LineElement);
    if (type == u"arrow")
        return typeid(e) == typeid(ArrowElement);
    return false;
}

// Besides empty rectangles this turns away infinite and NaN edges, which would spoil the port
// calculation.
bool boundRectHasArea(const std::optional<Rect> &r) {
    return r && !r->isEmpty() && std::isfinite(r->left) && std::isfinite(r->top) && std::isfinite(r->right) &&
           std::isfinite(r->bottom);
}

// An element's bounds when a route must avoid it. The cheap tests come first: a board may
// hold 100,000 elements, most of them far away.
std::optional<Rect> obstacleRect(const CanvasElement &e, const QStringList &excludedIds,
                                 ConnectorRoutingService::LayerPredicate isLayerVisible, const Rect &searchRect) {
    if (!e.visible() || isStraightConnector(e))
        return std::nullopt;
    const Rect b = e.bounds();
    if (b.width() <= 0 || b.height() <= 0 || !b.overlaps(searchRect))
        return std::nullopt;
    // The layer test and the search through the id list run only for the few elements near the
    // route. Only visibility is asked, so an element on a locked layer is still an obstacle.
    if (!isLayerVisible(e.layerId()) || excludedIds.contains(e.id()))
        return std::nullopt;
    return b;
}

} // namespace

// Visits obstacles in list order and stops as soon as the visitor returns false. No obstacle limit
// is applied here.
void ConnectorRoutingService::routingObstacles(const QList<ElementPtr> &elements, const QStringList &excludedIds,
                                               LayerPredicate isLayerVisible, const Rect &searchRect,
                                               FunctionRef<bool(const RoutingObstacle &)> visit) {
    for (const ElementPtr &e : elements) {
        if (const auto b = obstacleRect(*e, excludedIds, isLayerVisible, searchRect)) {
            if (!visit(RoutingObstacle{e->id(), *b}))
                return;
        }
    }
}

// The order matters in two places: the excluded ids must be complete before the walk, and both
// rectangles must be checked for area before the ports are resolved.
ConnectorRouteResult ConnectorRoutingService::route(const QString &connectorId, const QList<ElementPtr> &elements,
                                                    QPointF start, QPointF end,
                                                    const std::optional<SnapBinding> &startBinding,
                                                    const std::optional<SnapBinding> &endBinding,
                                                    LayerPredicate isLayerVisible, LayerPredicate isLayerLocked,
                                                    const QList<QPointF> &previousRoute) const {
    // One walk finds the bound elements (the last with each id, as an index by id would
    // hold it) and the obstacles, which do not depend on the ports.
    const Rect searchRect = normalizedRectFromPoints(start, end).inflate(_options.searchMargin);
    // The connector must not block itself, and the two bound elements must not block a route that
    // has to touch them.
    QStringList excluded{connectorId};
    if (startBinding)
        excluded.append(startBinding->elementId);
    if (endBinding)
        excluded.append(endBinding->elementId);
    OrthogonalRouteRequest request;
    const CanvasElement *startElement = nullptr;
    const CanvasElement *endElement = nullptr;
    // There is no early exit, since a later element with the same id replaces an earlier one and
    // obstacles may stand anywhere in the list.
    for (const ElementPtr &e : elements) {
        if (startBinding && e->id() == startBinding->elementId)
            startElement = e.get();
        if (endBinding && e->id() == endBinding->elementId)
            endElement = e.get();
        if (const auto b = obstacleRect(*e, excluded, isLayerVisible, searchRect))
            request.obstacles.append(*b);
    }
    // A bound element that yields no rectangle, say because its layer is locked, is still left out
    // of the obstacles by its id.
    std::optional<Rect> startRect = boundsForBinding(startElement, isLayerVisible, isLayerLocked);
    std::optional<Rect> endRect = boundsForBinding(endElement, isLayerVisible, isLayerLocked);
    // A rectangle without area has no outline for a port: the end keeps its stored point.
    if (!boundRectHasArea(startRect))
        startRect.reset();
    if (!boundRectHasArea(endRect))
        endRect.reset();
    // Each port looks towards the other end's stored point, not its resolved port, so neither
    // result depends on which is computed first.
    const ConnectorPort startPort = _portResolver.resolve(startBinding, startRect, shapeDirectionForBinding(startElement),
                                                          start, shapeTypeForBinding(startElement), end);
    const ConnectorPort endPort = _portResolver.resolve(endBinding, endRect, shapeDirectionForBinding(endElement), end,
                                                        shapeTypeForBinding(endElement), start);
    request.start = startPort.point;
    request.end = endPort.point;
    request.startRect = startRect;
    request.endRect = endRect;
    // Only a bound end passes on its normal. For a free end the direction stays as the request was
    // created, though the resolver worked out a normal for it.
    if (startPort.isBound)
        request.startDirection = startPort.normal;
    if (endPort.isBound)
        request.endDirection = endPort.normal;
    request.preferredStartPoint = startPort.point;
    request.preferredEndPoint = endPort.point;
    request.previousRoute = previousRoute;
    // The same margin bounded the obstacle search above; if the two differed, the engine would
    // search an area whose obstacles were not collected.
    request.searchMargin = _options.searchMargin;
    request.maxObstacles = _options.maxObstacles;
    request.maxLanesPerAxis = _options.maxLanesPerAxis;
    return {OrthogonalRouteEngine::route(request)};
}

ConnectorRouteResult ConnectorRoutingService::route(const CanvasBoard &board, const QString &connectorId, QPointF start,
                                                    QPointF end, const std::optional<SnapBinding> &startBinding,
                                                    const std::optional<SnapBinding> &endBinding,
                                                    const QList<QPointF> &previousRoute,
                                                    const QList<ElementPtr> *elementsOverride) const {
    // An override replaces only the elements. Whether a layer is visible or locked is still asked
    // of the board.
    const QList<ElementPtr> elements = elementsOverride ? *elementsOverride : board.elements();
    // The lambdas hold the board by reference and last until this call returns, so they must not
    // be kept beyond it.
    return route(
        connectorId, elements, start, end, startBinding, endBinding,
        [&board](const QString &id) { return board.isLayerVisible(id); },
        [&board](const QString &id) { return board.isLayerLocked(id); }, previousRoute);
}

} // namespace zorv::draw
