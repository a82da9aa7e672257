#pragma once
// The "select" tool: selects, moves, scales, stretches and rotates elements, drags the ends,
// inner points, segments and control points of connectors, draws a marquee over empty space
// and opens text and label edits on a double tap. It changes the canvas through the
// controller, live without history while the pointer moves, and records one step per gesture
// at the release.
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/elements/snap_binding.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/tools/resize_handle.h"

#include <QHash>
#include <QList>

#include <optional>

namespace zorv::draw {

class PolylineElement;

enum class LineEndpoint { start, end };

class SelectTool final : public CanvasTool {
public:
    // Screen pixels; divided by the zoom.
    static constexpr double kHandleTolerance = 10;
    static constexpr double kSegmentTolerance = 8;
    static constexpr double kStemTolerance = 12;
    static constexpr double kStemBaseSquare = 16;
    static constexpr double kKnobSquare = 28;
    static constexpr double kKnobDistance = 24;
    static constexpr double kOutlinePad = 4;
    static constexpr double kMouseMarqueeThreshold = 3;
    static constexpr double kTouchMarqueeThreshold = 18;

    QString id() const override { return QStringLiteral("select"); }
    QString name() const override { return QStringLiteral("Select"); }
    ToolResult handleEvent(const CanvasEvent &event, CanvasController &controller) override;
    // Back to idle: the marquee and the snap marker go; changes made meanwhile stay unrecorded.
    void cancel(CanvasController &controller) override;

    // The rotation handle of the selection at zoom s: the pivot, where the stem leaves the
    // box and the knob's centre. None without a selection or when only embedded views are
    // selected.
    struct RotateHandleGeometry {
        QPointF pivot;
        QPointF stemBase;
        QPointF knobCenter;
    };
    static std::optional<RotateHandleGeometry> rotateHandleGeometry(const CanvasController &controller, double s);
    // Text, rectangle, image, ellipse and stencil shape elements.
    static bool isBoxElement(const CanvasElement &element);
    static double rotationOf(const CanvasElement &element);
    static QPointF centerOf(const CanvasElement &element);
    // The unrotated rectangle the handles sit on, grown by amount (boxes with a stroke also by
    // half its width).
    static Rect localRectPadded(const CanvasElement &element, double amount);
    // A polyline's points without repeats and without the middle of three on one vertical or
    // horizontal line.
    static QList<QPointF> simplifyPolylinePoints(const QList<QPointF> &points);

    // The gesture under way, for views that show it.
    bool isMoving() const { return _moving; }
    bool hasGesture() const { return _pressPoint.has_value(); }

private:
    struct Target;
    Target findTarget(CanvasController &controller, QPointF point, double s) const;
    void onPress(const CanvasPointerDownEvent &event, CanvasController &controller);
    ToolResult onMove(const CanvasPointerMoveEvent &event, CanvasController &controller);
    void onRelease(CanvasController &controller);
    ToolResult onDoubleTap(const CanvasDoubleTapEvent &event, CanvasController &controller);

    void scaleElement(CanvasController &controller, QPointF p);
    void scaleText(CanvasController &controller, QPointF p);
    void stretchElement(CanvasController &controller, QPointF p);
    void rotateSelection(CanvasController &controller, QPointF p);
    void dragLineEndpoint(CanvasController &controller, QPointF p, double s);
    void dragPolylinePoint(CanvasController &controller, QPointF p);
    void dragPolylineSegment(CanvasController &controller, QPointF p);
    void dragCurveControl(CanvasController &controller, QPointF p);
    void recordMove(CanvasController &controller);
    void recordSingle(CanvasController &controller, const ElementPtr &start, const QString &description);
    void recordRotation(CanvasController &controller);
    void recordLineEndpointDrag(CanvasController &controller);

    std::optional<QPointF> _pressPoint;
    std::optional<QPointF> _pressScreenPoint;
    std::optional<QPointF> _lastPoint;
    std::optional<Rect> _marqueeRect;
    std::optional<PointerDeviceKind> _pressKind;
    bool _marqueeStarted = false;
    bool _moving = false;
    bool _scaling = false;
    bool _stretching = false;
    bool _rotating = false;
    bool _endpointDrag = false;
    bool _pointDrag = false;
    bool _segmentDrag = false;
    bool _controlDrag = false;
    std::optional<SelectionResizeHandle> _resizeHandle;
    std::optional<LineEndpoint> _lineEndpoint;
    std::optional<int> _pointIndex;
    std::optional<int> _segmentIndex;
    ElementPtr _scaleStart;
    ElementPtr _stretchStart;
    ElementPtr _connectorStart;
    std::optional<QPointF> _resizeAnchor;
    // The selected elements as they were at the press, in capture order.
    QHash<QString, ElementPtr> _moveStarts;
    QList<ElementPtr> _rotationStarts;
    QHash<QString, ElementPtr> _rotationStartById;
    std::optional<QPointF> _rotationPivot;
    std::optional<double> _startAngle;
};

} // namespace zorv::draw
