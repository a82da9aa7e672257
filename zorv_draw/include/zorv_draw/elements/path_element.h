/*
 * Holds a free-hand stroke as a list of samples with one paint style for the whole stroke; moving,
 * scaling and copying are const and hand back a pointer to an element.
 */
#pragma once
#include "zorv_draw/canvas/paint_style.h"
#include "zorv_draw/elements/canvas_element.h"

#include <QList>

namespace zorv::draw {

// One sample of a free-hand stroke.
struct PathPoint {
    QPointF position;
    // A sample built from a position alone, PathPoint{p}, gets pressure 0.5 and timestamp 0.
    double pressure = 0.5;
    double timestamp = 0; // milliseconds; 0 when not recorded

    Json toJson() const; // {"x", "y", "pressure", "timestamp"}
};

// A free-hand stroke (pen and highlighter), type "path".
class PathElement final : public CanvasElement {
public:
    struct Fields {
        QList<PathPoint> points;
        PaintStyle style;
    };
    struct Changes {
        std::optional<QList<PathPoint>> points;
        std::optional<PaintStyle> style;
        std::optional<QString> layerId;
        std::optional<qint64> zIndex;
        Nullable<QString> groupId;
    };

    PathElement(QString id, Fields fields, ElementCommon common = {});
    static std::shared_ptr<const PathElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const PathElement>(std::move(id), std::move(fields), std::move(common));
    }

    // Must match the key the stroke renderer is registered under, since a type without a renderer
    // is not painted.
    QString type() const override { return QStringLiteral("path"); }
    // Refers into this element, so keep the element alive or copy the list, which QList shares
    // cheaply.
    const QList<PathPoint> &points() const { return _f.points; }
    const PaintStyle &style() const { return _f.style; }
    const Fields &fields() const { return _f; }

    Rect bounds() const override;
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    // Rotation is not overridden beside this, so the base class answers for it.
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    Json toJson() const override;
    std::shared_ptr<const PathElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    Fields _f;
};

} // namespace zorv::draw
