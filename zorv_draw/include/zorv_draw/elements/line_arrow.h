#pragma once
// Arrow heads of connectors: the style stored with a connector and the head geometry
// that painting, hit testing and bounds share.
#include "zorv_draw/canvas/paint_style.h"
#include "zorv_draw/utils/geometry.h"
#include "zorvline_shared/json.h"

#include <QList>
#include <QPainterPath>

#include <optional>
#include <span>

class QPainter;

namespace zorv::draw {

enum class LineArrowType { none, normal };
enum class LineArrowEndpoint { start, end };
enum class LineArrowMode { none, single, both };

QString nameOf(LineArrowType type); // "none", "normal"
QString toString(LineArrowType type);
QString toString(LineArrowEndpoint endpoint);
QString toString(LineArrowMode mode);

// Reads an arrow type leniently: a type name, a boolean, a number (0 is none) or a
// loose text ("noarrow", "Standard", "no-arrow" ...). Absent, null, objects, arrays and
// unknown texts give the fallback.
LineArrowType lineArrowTypeFromJson(const Json *value, LineArrowType fallback = LineArrowType::none);

struct LineArrowStyle {
    static constexpr double kDefaultHeadSize = 14;

    LineArrowType start = LineArrowType::none;
    LineArrowType end = LineArrowType::none;
    double headSize = kDefaultHeadSize;

    // Not finite: 14; zero or less: 0.
    static double normalizeHeadSize(double size);
    double effectiveHeadSize() const { return normalizeHeadSize(headSize); }
    bool hasStartArrow() const { return start != LineArrowType::none; }
    bool hasEndArrow() const { return end != LineArrowType::none; }
    bool hasAnyArrow() const { return hasStartArrow() || hasEndArrow(); }
    LineArrowMode mode() const;
    LineArrowStyle withMode(LineArrowMode mode) const;
    LineArrowType typeAt(LineArrowEndpoint endpoint) const { return endpoint == LineArrowEndpoint::start ? start : end; }
    // Head size = normalised head size × |factor|.
    LineArrowStyle scale(double factor) const;
    LineArrowStyle copyWith(std::optional<LineArrowType> start, std::optional<LineArrowType> end,
                            std::optional<double> headSize) const;
    // The same style with its head size normalised, as connectors store it.
    LineArrowStyle normalized() const { return {start, end, effectiveHeadSize()}; }

    // {"startArrowStyle", "endArrowStyle", "headSize": normalised}
    Json toJson() const;
    // Never throws: a source that is not an object gives none, none, 14.
    static LineArrowStyle fromJson(const Json &source);
    static LineArrowStyle fromFields(const Json *startValue, const Json *endValue, const Json *olderEndFlag,
                                     const Json *headSizeValue);
    // A number, or a text read as a decimal number; anything else 14; then normalised.
    static double readHeadSize(const Json *value);

    bool operator==(const LineArrowStyle &other) const;
    QString toString() const;
};

size_t qHash(const LineArrowStyle &style, size_t seed = 0);

// One head: two wing strokes meeting at the tip.
struct LineArrowGeometry {
    LineArrowType type = LineArrowType::normal;
    QPointF tip;
    QPointF wing1;
    QPointF wing2;

    // Within the tolerance of either wing stroke.
    bool hitTest(QPointF point, double tolerance) const;
    // Move to the tip, line to wing 1, move to the tip, line to wing 2.
    QPainterPath toPath() const;
};

namespace LineArrowGeometryUtils {
// The outward direction of the path at an end: from the first other point at least 0.1
// away, scanning inwards. None for fewer than two points or when every point is that near.
std::optional<QPointF> terminalDirection(std::span<const QPointF> points, LineArrowEndpoint endpoint);
std::optional<LineArrowGeometry> geometryForDirection(std::optional<QPointF> direction, QPointF tip, LineArrowType type,
                                                      double headSize);
std::optional<LineArrowGeometry> geometryForPoints(LineArrowEndpoint endpoint, std::span<const QPointF> points,
                                                   const LineArrowStyle &style);
bool hitTestArrow(std::optional<QPointF> direction, QPointF tip, LineArrowType type, QPointF point, double headSize,
                  double tolerance);
bool hitTestAnyArrowForPoints(std::span<const QPointF> points, const LineArrowStyle &style, QPointF point,
                              double tolerance);
// The larger of half the stroke width and, when there is a head at either end, the head size.
double boundsInflate(const LineArrowStyle &style, double strokeWidth);
Rect expandBounds(const Rect &rect, const LineArrowStyle &style, double strokeWidth);
// Draws the heads of a connector with its stroke paint.
void drawArrowsForPoints(QPainter &painter, const Paint &paint, std::span<const QPointF> points,
                         const LineArrowStyle &style);
} // namespace LineArrowGeometryUtils

} // namespace zorv::draw
