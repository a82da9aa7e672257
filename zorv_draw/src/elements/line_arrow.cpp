/*
 * Models the arrowheads at the two ends of a line: their style, JSON form, geometry, hit testing
 * and drawing. A LineArrowStyle holds a type for each end and one head size shared by both.
 * geometryForPoints takes the tip and outward direction from the line's points, and
 * geometryForDirection turns them into two wing points, or into nothing when no head is to show.
 * Hit tests and drawing use that same geometry, so a head can be hit where it is drawn.
 */
#include "zorv_draw/elements/line_arrow.h"

#include "../utils/json_access.h"

#include <QHash>
#include <QLocale>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace zorv::draw {

QString nameOf(LineArrowType type) { return type == LineArrowType::normal ? QStringLiteral("normal") : QStringLiteral("none"); }
QString toString(LineArrowType type) { return QStringLiteral("LineArrowType.") + nameOf(type); }
QString toString(LineArrowEndpoint e) {
    return e == LineArrowEndpoint::start ? QStringLiteral("LineArrowEndpoint.start") : QStringLiteral("LineArrowEndpoint.end");
}
QString toString(LineArrowMode m) {
    switch (m) {
    case LineArrowMode::none: return QStringLiteral("LineArrowMode.none");
    case LineArrowMode::single: return QStringLiteral("LineArrowMode.single");
    case LineArrowMode::both: break;
    }
    return QStringLiteral("LineArrowMode.both");
}

// Accepts booleans, numbers and loosely written names. The fallback answers for absent or null
// values, for arrays and objects, and for names in neither list.
LineArrowType lineArrowTypeFromJson(const Json *value, LineArrowType fallback) {
    if (!value || value->is_null())
        return fallback;
    if (value->is_boolean())
        return value->get<bool>() ? LineArrowType::normal : LineArrowType::none;
    // A number other than 0 means an arrow, negative ones included. Text is stricter: the number 2
    // gives normal, but the string "2" gives the fallback.
    if (value->is_number())
        return value->get<double>() == 0 ? LineArrowType::none : LineArrowType::normal;
    if (!value->is_string())
        return fallback;
    // Dropping case, spaces, underscores and hyphens lets "No Arrow", "no-arrow" and "NO_ARROW"
    // all match "noarrow". New entries in the lists below must therefore be lowercase and free of
    // those characters.
    QString loose;
    for (const QChar c : json::qstring(*value).toLower()) {
        if (!c.isSpace() && c != u'_' && c != u'-')
            loose.append(c);
    }
    static const QStringList noneNames = {QString(), QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("none"),
                                          QStringLiteral("noarrow"), QStringLiteral("null")};
    static const QStringList normalNames = {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("arrow"),
                                            QStringLiteral("normal"), QStringLiteral("standard")};
    if (noneNames.contains(loose))
        return LineArrowType::none;
    if (normalNames.contains(loose))
        return LineArrowType::normal;
    return fallback;
}

// Infinite and NaN sizes become the default, while zero and negative ones become 0, which
// geometryForDirection takes as no arrowhead. So -3 hides the head rather than flipping it.
double LineArrowStyle::normalizeHeadSize(double size) {
    if (!std::isfinite(size))
        return kDefaultHeadSize;
    return size <= 0 ? 0.0 : size;
}

LineArrowMode LineArrowStyle::mode() const {
    if (hasStartArrow() && hasEndArrow())
        return LineArrowMode::both;
    if (!hasStartArrow() && !hasEndArrow())
        return LineArrowMode::none;
    return LineArrowMode::single;
}

// Single mode puts the arrow at the end. A style with an arrow only at its start also reports
// single, so passing its own mode back in moves the arrow to the other end.
LineArrowStyle LineArrowStyle::withMode(LineArrowMode m) const {
    switch (m) {
    case LineArrowMode::both: return {LineArrowType::normal, LineArrowType::normal, headSize};
    case LineArrowMode::single: return {LineArrowType::none, LineArrowType::normal, headSize};
    case LineArrowMode::none: break;
    }
    return {LineArrowType::none, LineArrowType::none, headSize};
}

// The absolute value keeps the head visible when a line is mirrored: a size of 10 scaled by -2
// becomes 20, where a negative size would be normalised to 0.
LineArrowStyle LineArrowStyle::scale(double factor) const { return {start, end, effectiveHeadSize() * std::abs(factor)}; }

LineArrowStyle LineArrowStyle::copyWith(std::optional<LineArrowType> s, std::optional<LineArrowType> e,
                                        std::optional<double> h) const {
    return {s.value_or(start), e.value_or(end), h.value_or(headSize)};
}

Json LineArrowStyle::toJson() const {
    Json j = json::objectWithRoom(3);
    json::put(j, "startArrowStyle", nameOf(start).toStdString());
    json::put(j, "endArrowStyle", nameOf(end).toStdString());
    json::put(j, "headSize", json::real(effectiveHeadSize()));
    return j;
}

// Numbers and numeric text are both read, so " 12 " gives 12. Anything else keeps the default, and
// the result is normalised, so "-4" gives 0.
double LineArrowStyle::readHeadSize(const Json *value) {
    double size = kDefaultHeadSize;
    if (value && value->is_number()) {
        size = value->get<double>();
    } else if (value && value->is_string()) {
        bool ok = false;
        const double parsed = json::qstring(*value).trimmed().toDouble(&ok);
        if (ok)
            size = parsed;
    }
    return normalizeHeadSize(size);
}

// The older flag counts only where the end value is missing or not understood. With the flag true,
// a missing end value gives an arrow, but an explicit "none" still wins.
LineArrowStyle LineArrowStyle::fromFields(const Json *startValue, const Json *endValue, const Json *olderEndFlag,
                                          const Json *headSizeValue) {
    const LineArrowType olderEnd = lineArrowTypeFromJson(olderEndFlag, LineArrowType::none);
    return {lineArrowTypeFromJson(startValue, LineArrowType::none), lineArrowTypeFromJson(endValue, olderEnd),
            readHeadSize(headSizeValue)};
}

LineArrowStyle LineArrowStyle::fromJson(const Json &source) {
    if (!source.is_object())
        return {};
    // The older key is consulted only when the lookup of the newer one yields nothing, so the
    // newer key wins if both are there.
    const auto pick = [&](const char *key, const char *older) {
        const Json *v = json::member(source, key);
        return v ? v : json::member(source, older);
    };
    return fromFields(pick("startArrowStyle", "start"), pick("endArrowStyle", "end"), json::member(source, "endArrow"),
                      json::member(source, "headSize"));
}

bool LineArrowStyle::operator==(const LineArrowStyle &other) const {
    // Beyond saving work, this makes a style with a NaN head size equal to itself, which the field
    // comparison below would deny.
    if (this == &other)
        return true;
    return start == other.start && end == other.end && headSize == other.headSize;
}

QString LineArrowStyle::toString() const {
    QString size;
    if (std::isnan(headSize))
        size = QStringLiteral("NaN");
    else if (std::isinf(headSize))
        size = headSize > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    else if (headSize == std::trunc(headSize) && std::abs(headSize) < 1e21)
        size = QString::number(headSize, 'f', 1);
    else
        size = QString::number(headSize, 'g', QLocale::FloatingPointShortest);
    return QStringLiteral("LineArrowStyle(startArrowStyle: %1, endArrowStyle: %2, headSize: %3)")
        .arg(draw::toString(start), draw::toString(end), size);
}

// Hashes the same three fields that equality compares. A field added to one must be added to the
// other, or equal styles could land in different buckets.
size_t qHash(const LineArrowStyle &style, size_t seed) {
    return qHashMulti(seed, static_cast<int>(style.start), static_cast<int>(style.end), style.headSize);
}

// Only the two strokes count as the head, so a point in the open space between the wings misses
// unless it is within the tolerance of one of them.
bool LineArrowGeometry::hitTest(QPointF point, double tolerance) const {
    return distanceToSegment(point, tip, wing1) <= tolerance || distanceToSegment(point, tip, wing2) <= tolerance;
}

QPainterPath LineArrowGeometry::toPath() const {
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(wing1);
    // Starting again from the tip keeps the head an open V, with no edge joining the wings.
    path.moveTo(tip);
    path.lineTo(wing2);
    return path;
}

namespace LineArrowGeometryUtils {

namespace {
constexpr double kMinDirectionLength = 0.1;
// Measured from the pointing direction, this is 147.6 degrees, so each wing lies back along the
// line at 32.4 degrees to it. A tip at (0,0) pointing right with size 10 gets wings near (-8.44,
// 5.36) and (-8.44, -5.36).
constexpr double kWingAngle = 0.82 * std::numbers::pi;
} // namespace

// The result points outward, from inside the line towards the chosen end, and is not normalised.
// Points closer than 0.1 to the end are passed over, since they would give an erratic angle: for
// (0,0), (10,0), (10,0.05) the end direction is taken from (0,0) and is (10,0.05). If every point
// is that close, there is no direction.
std::optional<QPointF> terminalDirection(std::span<const QPointF> points, LineArrowEndpoint endpoint) {
    const auto n = static_cast<qsizetype>(points.size());
    if (n < 2)
        return std::nullopt;
    if (endpoint == LineArrowEndpoint::start) {
        for (qsizetype i = 1; i < n; ++i) {
            const QPointF d = points[0] - points[i];
            if (pointLength(d) >= kMinDirectionLength)
                return d;
        }
    } else {
        // The index has to be signed, because the loop ends by stepping below 0.
        for (qsizetype i = n - 2; i >= 0; --i) {
            const QPointF d = points[n - 1] - points[i];
            if (pointLength(d) >= kMinDirectionLength)
                return d;
        }
    }
    return std::nullopt;
}

std::optional<LineArrowGeometry> geometryForDirection(std::optional<QPointF> direction, QPointF tip, LineArrowType type,
                                                      double headSize) {
    if (type == LineArrowType::none || !direction)
        return std::nullopt;
    const double size = LineArrowStyle::normalizeHeadSize(headSize);
    if (size == 0)
        return std::nullopt;
    // Written as a negation so that a NaN length is rejected too.
    if (!(pointLength(*direction) >= kMinDirectionLength))
        return std::nullopt;
    const double theta = std::atan2(direction->y(), direction->x());
    const QPointF w1 = tip + QPointF(std::cos(theta + kWingAngle), std::sin(theta + kWingAngle)) * size;
    const QPointF w2 = tip + QPointF(std::cos(theta - kWingAngle), std::sin(theta - kWingAngle)) * size;
    return LineArrowGeometry{type, tip, w1, w2};
}

std::optional<LineArrowGeometry> geometryForPoints(LineArrowEndpoint endpoint, std::span<const QPointF> points,
                                                   const LineArrowStyle &style) {
    if (points.size() < 2)
        return std::nullopt;
    // The tip is the true end point, even when the direction was taken from a point further along.
    const QPointF tip = endpoint == LineArrowEndpoint::start ? points.front() : points.back();
    return geometryForDirection(terminalDirection(points, endpoint), tip, style.typeAt(endpoint), style.effectiveHeadSize());
}

bool hitTestArrow(std::optional<QPointF> direction, QPointF tip, LineArrowType type, QPointF point, double headSize,
                  double tolerance) {
    const auto geometry = geometryForDirection(direction, tip, type, headSize);
    return geometry && geometry->hitTest(point, tolerance);
}

bool hitTestAnyArrowForPoints(std::span<const QPointF> points, const LineArrowStyle &style, QPointF point,
                              double tolerance) {
    for (const auto endpoint : {LineArrowEndpoint::start, LineArrowEndpoint::end}) {
        const auto geometry = geometryForPoints(endpoint, points, style);
        if (geometry && geometry->hitTest(point, tolerance))
            return true;
    }
    return false;
}

// Wings lie exactly one head size from the tip, so growing a rect that holds the line's points by
// that much covers them in any direction. The larger value is used, not the sum: stroke 4 with
// head 10 gives 10, and without arrows it gives 2.
double boundsInflate(const LineArrowStyle &style, double strokeWidth) {
    const double head = style.hasAnyArrow() ? style.effectiveHeadSize() : 0.0;
    return std::max(strokeWidth / 2, head);
}

Rect expandBounds(const Rect &rect, const LineArrowStyle &style, double strokeWidth) {
    return rect.inflate(boundsInflate(style, strokeWidth));
}

void drawArrowsForPoints(QPainter &painter, const Paint &paint, std::span<const QPointF> points,
                         const LineArrowStyle &style) {
    for (const auto endpoint : {LineArrowEndpoint::start, LineArrowEndpoint::end}) {
        const auto geometry = geometryForPoints(endpoint, points, style);
        if (!geometry)
            continue;
        // Applied only once a head is known to exist, so a line without arrows leaves the painter
        // untouched. Nothing is saved or restored here, which leaves that to the caller.
        paint.applyTo(painter);
        painter.drawPath(geometry->toPath());
    }
}

} // namespace LineArrowGeometryUtils
} // namespace zorv::draw
