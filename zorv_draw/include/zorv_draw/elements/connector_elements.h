/*
 * Holds each connector as an immutable value: a kind takes its Fields at construction and
 * afterwards gives them out only through const accessors. An edit is a Changes struct passed to
 * copyWith, or CommonChanges passed to copyWithCommon when the caller knows only the base type;
 * either way the result is another element. The kinds that carry a label keep a LabelSizeCache
 * beside it, which relies on the fields staying as constructed. The four kinds are siblings, so
 * casting an arrow to LineElement gives null and code that treats connectors alike needs a branch
 * for each.
 */
#pragma once
// The connectors: straight line, polyline, quadratic curve and the simple arrow.
#include "zorv_draw/canvas/paint_style.h"
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/elements/line_arrow.h"
#include "zorv_draw/elements/snap_binding.h"

#include <QList>

#include <mutex>

namespace zorv::draw {

// The text label a connector carries along its path.
struct ConnectorLabel {
    // Only the text is optional. The style, position and offset are separate values, so clearing
    // the text in a copy leaves them in place for a later label.
    std::optional<QString> label;
    TextStyle labelStyle = TextStyle::withDefaults(kConnectorLabelFontSize);
    // Measured over the whole path, not per segment: through (0,0), (100,0), (100,300) the length
    // is 400, so 0.5 lies 200 along, at (100,100) on the second segment.
    double labelPosition = 0.5; // fraction of the path length
    // Kept in the path's own directions, so the label's shift turns with the connector.
    QPointF labelOffset;        // x along the path, y across it
    std::optional<Argb> labelBackground;

    // Font size × |factor| (14 when none), offset × |factor|.
    ConnectorLabel scaled(double factor) const;
    // "label"*, "labelStyle", "labelPosition", "labelOffset", "labelBackground"* into j.
    void writeTo(Json &j) const;
};

// The laid-out size of a label, computed once per element.
class LabelSizeCache {
public:
    // The cache stores no key, so the first label asked about fixes the answer. Give it only the
    // label of the element that owns it; a second, longer text would get the first one's size.
    QSizeF sizeOf(const ConnectorLabel &label) const;

private:
    // Mutable so that const methods such as bounds() can fill the cache, and a once_flag so that
    // threads sharing one element measure it a single time. The flag can be neither copied nor
    // moved, which makes every element holding this cache uncopyable: a changed element has to be
    // constructed anew and starts with an empty cache.
    mutable std::once_flag _once;
    // Until the measurement has run this is Qt's invalid size, -1 by -1, so it must not be read
    // ahead of the flag.
    mutable QSizeF _size;
};

namespace detail {
// Bounds of a labelled connector path: the points grown by the inflation, joined with a
// non-empty label rectangle.
Rect connectorBounds(std::span<const QPointF> points, double inflate, const ConnectorLabel &label,
                     const LabelSizeCache &cache);
} // namespace detail

// A straight connector, type "line".
class LineElement final : public CanvasElement {
public:
    struct Fields {
        QPointF start;
        QPointF end;
        PaintStyle style;
        LineArrowStyle arrowStyle; // head size stored normalised
        std::optional<SnapBinding> startBinding;
        std::optional<SnapBinding> endBinding;
        ConnectorLabel label;
    };
    // Label position and background, visibility and opacity have no entry here; changing one of
    // them means building a new element from Fields and ElementCommon.
    struct Changes {
        std::optional<QPointF> start;
        std::optional<QPointF> end;
        std::optional<PaintStyle> style;
        std::optional<LineArrowStyle> arrowStyle;
        // Three cases: absent keeps the binding, a value replaces it, and cleared<SnapBinding>()
        // removes it. Assigning std::nullopt empties the outer optional and therefore means keep,
        // not remove.
        Nullable<SnapBinding> startBinding;
        Nullable<SnapBinding> endBinding;
        Nullable<QString> label;
        std::optional<TextStyle> labelStyle;
        std::optional<QPointF> labelOffset;
        std::optional<QString> layerId;
        std::optional<qint64> zIndex;
        Nullable<QString> groupId;
    };

    LineElement(QString id, Fields fields, ElementCommon common = {});
    // Elements belong in a shared pointer: self() uses shared_from_this(), which throws
    // std::bad_weak_ptr for an element on the stack. The constructor is public because make_shared
    // has to reach it.
    static std::shared_ptr<const LineElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const LineElement>(std::move(id), std::move(fields), std::move(common));
    }

    QString type() const override { return QStringLiteral("line"); }
    // The reference points into the element, so keep the element's shared pointer for as long as
    // it is used.
    const Fields &fields() const { return _f; }
    QPointF start() const { return _f.start; }
    QPointF end() const { return _f.end; }
    const PaintStyle &style() const { return _f.style; }
    const LineArrowStyle &arrowStyle() const { return _f.arrowStyle; }
    const std::optional<SnapBinding> &startBinding() const { return _f.startBinding; }
    const std::optional<SnapBinding> &endBinding() const { return _f.endBinding; }
    const ConnectorLabel &label() const { return _f.label; }
    // Builds a new list at each call. It can be passed straight to a function taking a span, but a
    // span stored from the temporary would dangle after the statement.
    QList<QPointF> pathPoints() const { return {_f.start, _f.end}; }
    Rect labelBounds() const;

    Rect bounds() const override;
    // Default arguments follow the static type of the call, not the override. Repeating the base's
    // constant keeps a call through ElementPtr and one through LineElement at the same tolerance.
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    Json toJson() const override;
    // Returns the concrete type, so further line edits need no cast.
    std::shared_ptr<const LineElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    Fields _f;
    LabelSizeCache _labelSize;
};

// A connector through a list of points, type "polyline"; orthogonal routing makes these.
class PolylineElement final : public CanvasElement {
public:
    struct Fields {
        // QList shares its data between copies, so copying the fields to change only the style
        // does not duplicate the points.
        QList<QPointF> points;
        PaintStyle style;
        std::optional<SnapBinding> startBinding;
        std::optional<SnapBinding> endBinding;
        LineArrowStyle arrowStyle;
        ConnectorLabel label;
    };
    struct Changes {
        // Replaces the whole list. To move the middle one of three points, copy points(), change
        // index 1 and pass all three back.
        std::optional<QList<QPointF>> points;
        std::optional<PaintStyle> style;
        std::optional<LineArrowStyle> arrowStyle;
        Nullable<SnapBinding> startBinding;
        Nullable<SnapBinding> endBinding;
        Nullable<QString> label;
        std::optional<TextStyle> labelStyle;
        std::optional<QPointF> labelOffset;
        std::optional<QString> layerId;
        std::optional<qint64> zIndex;
        Nullable<QString> groupId;
    };

    PolylineElement(QString id, Fields fields, ElementCommon common = {});
    static std::shared_ptr<const PolylineElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const PolylineElement>(std::move(id), std::move(fields), std::move(common));
    }

    QString type() const override { return QStringLiteral("polyline"); }
    const Fields &fields() const { return _f; }
    const QList<QPointF> &points() const { return _f.points; }
    // The first and last point; the origin without points.
    QPointF start() const { return _f.points.isEmpty() ? QPointF() : _f.points.first(); }
    // With a single point, start() and end() are equal. An origin result alone does not tell an
    // empty path from one that touches (0,0); check points() for that.
    QPointF end() const { return _f.points.isEmpty() ? QPointF() : _f.points.last(); }
    const PaintStyle &style() const { return _f.style; }
    const LineArrowStyle &arrowStyle() const { return _f.arrowStyle; }
    bool endArrow() const { return _f.arrowStyle.hasEndArrow(); }
    const std::optional<SnapBinding> &startBinding() const { return _f.startBinding; }
    const std::optional<SnapBinding> &endBinding() const { return _f.endBinding; }
    const ConnectorLabel &label() const { return _f.label; }
    Rect labelBounds() const;

    Rect bounds() const override;
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    Json toJson() const override;
    std::shared_ptr<const PolylineElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    Fields _f;
    LabelSizeCache _labelSize;
};

// A quadratic Bézier connector, type "curve"; it has no label.
class CurveElement final : public CanvasElement {
public:
    struct Fields {
        QPointF start;
        QPointF end;
        // The curve is pulled towards this point but generally does not pass through it: start
        // (0,0), control (50,100) and end (100,0) give (50,50) at t = 0.5. It stands after end,
        // not in path order, and all three share a type, so a swap in a positional initialiser
        // still compiles.
        QPointF control;
        PaintStyle style;
        LineArrowStyle arrowStyle;
        std::optional<SnapBinding> startBinding;
        std::optional<SnapBinding> endBinding;
    };
    struct Changes {
        std::optional<QPointF> start;
        std::optional<QPointF> end;
        // Left absent, the control stays where it was while the ends move, which changes the
        // shape. Moving (0,0) and (100,0) down to y = 100 with the control kept at (50,100)
        // flattens the curve into a straight line; translate is the call for shifting the whole.
        std::optional<QPointF> control;
        std::optional<PaintStyle> style;
        std::optional<LineArrowStyle> arrowStyle;
        Nullable<SnapBinding> startBinding;
        Nullable<SnapBinding> endBinding;
        std::optional<QString> layerId;
        std::optional<qint64> zIndex;
        Nullable<QString> groupId;
    };

    CurveElement(QString id, Fields fields, ElementCommon common = {});
    static std::shared_ptr<const CurveElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const CurveElement>(std::move(id), std::move(fields), std::move(common));
    }

    QString type() const override { return QStringLiteral("curve"); }
    const Fields &fields() const { return _f; }
    QPointF start() const { return _f.start; }
    QPointF end() const { return _f.end; }
    QPointF control() const { return _f.control; }
    const PaintStyle &style() const { return _f.style; }
    const LineArrowStyle &arrowStyle() const { return _f.arrowStyle; }
    bool endArrow() const { return _f.arrowStyle.hasEndArrow(); }
    const std::optional<SnapBinding> &startBinding() const { return _f.startBinding; }
    const std::optional<SnapBinding> &endBinding() const { return _f.endBinding; }

    // B(t) = (1−t)²·start + 2(1−t)t·control + t²·end
    QPointF pointAt(double t) const;
    // Outward direction at an end: tip − control, else tip − the first sample 0.1 or more away.
    std::optional<QPointF> tangentDirection(LineArrowEndpoint endpoint) const;

    Rect bounds() const override;
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    Json toJson() const override;
    std::shared_ptr<const CurveElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    Fields _f;
};

// A straight arrow with a head at its end, type "arrow"; its head size is kept as given.
class ArrowElement final : public CanvasElement {
public:
    struct Fields {
        QPointF start;
        QPointF end;
        PaintStyle style;
        // A plain number instead of a LineArrowStyle, so code that reads arrowStyle() from the
        // other connectors needs its own path for this kind.
        double headSize = LineArrowStyle::kDefaultHeadSize;
        std::optional<SnapBinding> startBinding;
        std::optional<SnapBinding> endBinding;
        ConnectorLabel label;
    };
    struct Changes {
        std::optional<QPointF> start;
        std::optional<QPointF> end;
        std::optional<PaintStyle> style;
        std::optional<double> headSize;
        Nullable<SnapBinding> startBinding;
        Nullable<SnapBinding> endBinding;
        Nullable<QString> label;
        std::optional<TextStyle> labelStyle;
        std::optional<QPointF> labelOffset;
        std::optional<QString> layerId;
        std::optional<qint64> zIndex;
        Nullable<QString> groupId;
    };

    ArrowElement(QString id, Fields fields, ElementCommon common = {});
    static std::shared_ptr<const ArrowElement> create(QString id, Fields fields, ElementCommon common = {}) {
        return std::make_shared<const ArrowElement>(std::move(id), std::move(fields), std::move(common));
    }

    QString type() const override { return QStringLiteral("arrow"); }
    const Fields &fields() const { return _f; }
    QPointF start() const { return _f.start; }
    QPointF end() const { return _f.end; }
    const PaintStyle &style() const { return _f.style; }
    double headSize() const { return _f.headSize; }
    const std::optional<SnapBinding> &startBinding() const { return _f.startBinding; }
    const std::optional<SnapBinding> &endBinding() const { return _f.endBinding; }
    const ConnectorLabel &label() const { return _f.label; }
    QList<QPointF> pathPoints() const { return {_f.start, _f.end}; }
    Rect labelBounds() const;

    Rect bounds() const override;
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    ElementPtr translate(QPointF offset) const override;
    ElementPtr scaleElement(QPointF anchor, double factor) const override;
    Json toJson() const override;
    std::shared_ptr<const ArrowElement> copyWith(const Changes &changes) const;
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    Fields _f;
    LabelSizeCache _labelSize;
};

} // namespace zorv::draw
