/*
 * Gives tests an in-memory board and short builders for elements with zero-width strokes, so that
 * expected coordinates can be written as plain numbers. A test fills the board's list directly,
 * and the board answers visibility and lock questions from its own layer manager. Elements meet
 * layers through their common data, which carries a layer id, so a layer has to be added under the
 * same id as the one given to onLayer. Point lists are compared with a small tolerance, and a
 * mismatch prints both lists.
 */
#pragma once
// A board for snapping and routing tests, and element builders whose bounds are their
// rectangles (no stroke).
#include "zorv_draw/canvas/canvas_board.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/layers/layer_manager.h"

#include <QPointF>
#include <gtest/gtest.h>

namespace zorv::draw::test {

class TestBoard : public CanvasBoard {
public:
    // Tests assign this directly, and elements() hands out its current content, so a change shows
    // at the next call without any notification.
    QList<ElementPtr> list;
    LayerManager layers;

    QList<ElementPtr> elements() const override { return list; }
    bool isLayerVisible(const QString &id) const override { return layers.isLayerVisible(id); }
    bool isLayerLocked(const QString &id) const override { return layers.isLayerLocked(id); }

    void addLayer(const QString &id, bool visible, bool locked) {
        CanvasLayer layer;
        layer.id = id;
        layer.name = id;
        layer.isVisible = visible;
        layer.isLocked = locked;
        // The index is the current number of layers, which puts the new one after those already
        // there.
        layers.insertLayer(layer, layers.layers().size());
    }
};

inline PaintStyle noStroke() {
    PaintStyle s;
    s.strokeWidth = 0;
    return s;
}

inline ElementCommon onLayer(const QString &layerId, bool visible = true) {
    ElementCommon c;
    c.layerId = layerId;
    c.visible = visible;
    return c;
}

inline ElementPtr rectElement(const QString &id, const Rect &r, ElementCommon common = {}) {
    RectElement::Fields f;
    f.rect = r;
    f.strokeStyle = noStroke();
    // The common data is taken by value and moved on, so a caller can pass onLayer(...) straight
    // in.
    return RectElement::create(id, f, std::move(common));
}

inline ElementPtr shapeElement(const QString &id, const QString &key, const Rect &r, const Json &properties = Json::object(),
                               double rotation = 0, ElementCommon common = {}) {
    DrawioShapeElement::Fields f;
    f.shapeKey = key;
    f.rect = r;
    f.strokeStyle = noStroke();
    f.properties = std::make_shared<const Json>(properties);
    f.rotation = rotation;
    return DrawioShapeElement::create(id, f, std::move(common));
}

inline ElementPtr polylineElement(const QString &id, const QList<QPointF> &points, ElementCommon common = {}) {
    PolylineElement::Fields f;
    f.points = points;
    f.style = noStroke();
    return PolylineElement::create(id, f, std::move(common));
}

inline ElementPtr lineElement(const QString &id, QPointF a, QPointF b) {
    LineElement::Fields f;
    f.start = a;
    f.end = b;
    f.style = noStroke();
    return LineElement::create(id, f);
}

inline ElementPtr arrowElement(const QString &id, QPointF a, QPointF b) {
    ArrowElement::Fields f;
    f.start = a;
    f.end = b;
    f.style = noStroke();
    // A head without size, like the stroke without width, adds nothing around the two ends.
    f.headSize = 0;
    return ArrowElement::create(id, f);
}

inline ElementPtr curveElement(const QString &id, QPointF a, QPointF control, QPointF b) {
    CurveElement::Fields f;
    f.start = a;
    f.control = control;
    f.end = b;
    f.style = noStroke();
    return CurveElement::create(id, f);
}

// std::to_string prints six decimals, so two points that differ by less than that can fail
// samePoints and still look alike in the message.
inline std::string pointsText(const QList<QPointF> &points) {
    std::string out;
    for (const QPointF &p : points)
        out += "(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ") ";
    return out;
}

// Exact equality of point lists (QPointF's own == is fuzzy).
inline ::testing::AssertionResult samePoints(const QList<QPointF> &actual, const QList<QPointF> &expected) {
    // Comparing the sizes first keeps the loop from reading past the end of the shorter list. Each
    // coordinate may then differ by less than 1e-9, so rounding noise passes while an offset of
    // 0.00005 does not.
    bool same = actual.size() == expected.size();
    for (qsizetype i = 0; same && i < actual.size(); ++i)
        same = std::abs(actual[i].x() - expected[i].x()) < 1e-9 && std::abs(actual[i].y() - expected[i].y()) < 1e-9;
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << pointsText(actual) << "expected " << pointsText(expected);
}

} // namespace zorv::draw::test
