/*
 * Gives the canvas tests a controller they can drive without a view. Builders make elements with
 * plain defaults, and the event helpers turn world points into the pointer events that drag sends
 * to the controller as a full gesture. ScriptedTool stands in for a real tool: useScriptedTool
 * registers and activates it, then each event comes back with the result the test has set while
 * counters record its other calls. Notifications, idsOf and undoDescriptions make the outcome easy
 * to compare. The functions are inline because several test programs' sources include this header.
 */
#pragma once
// A canvas controller under test: element builders, canvas events at a zoom, a tool that
// answers with what a test gives it, and a counter of notifications.
#include "routing_fixtures.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/tools/tool_manager.h"

#include <QObject>

#include <functional>
#include <memory>

namespace zorv::draw::test {

// The arguments follow what tests vary most: layer, then z-index, then visibility. Other fields
// keep their defaults. The layer is not checked, so a test can name one that does not exist.
inline ElementCommon common(const QString &layerId = QStringLiteral("default"), qint64 z = 0, bool visible = true) {
    ElementCommon c;
    c.layerId = layerId;
    c.zIndex = z;
    c.visible = visible;
    return c;
}

// For tests where the width of the outline or the rotation matters; there is no fill.
inline std::shared_ptr<const RectElement> strokedRect(const QString &id, const Rect &r, double strokeWidth = 2,
                                                      ElementCommon c = {}, double rotation = 0) {
    RectElement::Fields f;
    f.rect = r;
    f.strokeStyle.strokeWidth = strokeWidth;
    f.rotation = rotation;
    return RectElement::create(id, f, std::move(c));
}

// Without a box the size is left unset, which differs from giving an empty one.
inline std::shared_ptr<const TextElement> textElement(const QString &id, QPointF at, const QString &text,
                                                      std::optional<QSizeF> box = std::nullopt, double rotation = 0) {
    TextElement::Fields f;
    f.position = at;
    f.text = text;
    f.style = TextStyle::withDefaults(16);
    f.boxSize = box;
    f.rotation = rotation;
    return TextElement::create(id, f);
}

// Takes the bindings as well as the end points and does not derive one from the other, so a test
// can give points that do not match what the line is bound to.
inline std::shared_ptr<const LineElement> boundLine(const QString &id, QPointF a, QPointF b,
                                                    std::optional<SnapBinding> start, std::optional<SnapBinding> end) {
    LineElement::Fields f;
    f.start = a;
    f.end = b;
    f.style = noStroke();
    f.startBinding = std::move(start);
    f.endBinding = std::move(end);
    return LineElement::create(id, f);
}

// The data is copied into a shared constant value, so changing the caller's Json afterwards does
// not reach the element.
inline std::shared_ptr<const CanvasWidgetElement> widgetElement(const QString &id, const Rect &r, const Json &data = Json::object(),
                                                               const QString &type = QStringLiteral("test_view"),
                                                               ElementCommon c = {}) {
    CanvasWidgetElement::Fields f;
    f.worldRect = r;
    f.widgetType = type;
    f.widgetData = std::make_shared<const Json>(data);
    return CanvasWidgetElement::create(id, f, std::move(c));
}

// The events a view makes at a zoom, with the world origin at the view's top-left corner.
inline CanvasTransform atScale(double s) { return CanvasTransform(s, QPointF()); }
// The view position is the world position times the zoom, as the origin of both is the same
// corner: world (10, 20) at zoom 2 is view (20, 40). The transform in the event has to use the
// same zoom, or the two positions would contradict each other.
inline CanvasPointerDownEvent downAt(QPointF world, double s = 1, PointerDeviceKind kind = PointerDeviceKind::mouse) {
    return CanvasPointerDownEvent(world * s, world, atScale(s), 1, 0, kind, 1.0);
}
inline CanvasPointerMoveEvent moveTo(QPointF world, double s = 1, PointerDeviceKind kind = PointerDeviceKind::mouse) {
    return CanvasPointerMoveEvent(world * s, world, atScale(s), 1, QPointF(), 0, kind, 1.0);
}
inline CanvasPointerUpEvent upAt(QPointF world, double s = 1) { return CanvasPointerUpEvent(world * s, world, atScale(s), 1, 0); }
inline CanvasDoubleTapEvent doubleTapAt(QPointF world, double s = 1) {
    return CanvasDoubleTapEvent(world * s, world, atScale(s), 2);
}

// A press, moves through the points and a release, at one zoom.
inline void drag(CanvasController &c, QPointF from, const QList<QPointF> &through, double s = 1,
                 PointerDeviceKind kind = PointerDeviceKind::mouse) {
    // With no points in between this is a press and a release at one place, that is, a click. The
    // release uses the last point reached, so the gesture ends without a jump.
    c.dispatchCanvasEvent(downAt(from, s, kind));
    QPointF last = from;
    for (const QPointF &p : through) {
        c.dispatchCanvasEvent(moveTo(p, s, kind));
        last = p;
    }
    c.dispatchCanvasEvent(upAt(last, s));
}

// Answers every event with the result the test sets and counts what it was told.
class ScriptedTool : public CanvasTool {
public:
    explicit ScriptedTool(QString id) : _id(std::move(id)) {}
    QString id() const override { return _id; }
    QString name() const override { return _id; }
    ToolResult handleEvent(const CanvasEvent &event, CanvasController &) override {
        events.append(event.type);
        // Without a function set the event counts as consumed, so a test that cares just about the
        // counters needs no set-up.
        return next ? next(event) : ToolResult(ToolResultConsumed{});
    }
    void cancel(CanvasController &) override { ++cancels; }
    void onDeactivate(CanvasController &) override { ++deactivations; }
    void commitPendingChanges(CanvasController &) override { ++commits; }

    // Stays in force for each event until it is replaced, so in a drag it answers the press, the
    // moves and the release alike.
    std::function<ToolResult(const CanvasEvent &)> next;
    QList<CanvasEventType> events;
    int cancels = 0;
    int deactivations = 0;
    int commits = 0;

private:
    QString _id;
};

// Registering has to come first, since setTool keeps the active tool when it does not know the id.
// The returned pointer gives the test access to the counters and to the answer function.
inline std::shared_ptr<ScriptedTool> useScriptedTool(CanvasController &c, const QString &id = QStringLiteral("scripted")) {
    auto tool = std::make_shared<ScriptedTool>(id);
    c.toolManager().registerTool(tool);
    c.setTool(id);
    return tool;
}

// Counts the controller's notifications while it lives.
struct Notifications {
    explicit Notifications(CanvasController &c) {
        // The slot captures this object's address, so a Notifications must stay where it was
        // created and not be copied or moved.
        connection = QObject::connect(&c, &CanvasController::changed, [this] { ++count; });
    }
    // Ends the connection with the scope. Otherwise a later signal from the controller, which
    // outlives the counter, would write to a dead object.
    ~Notifications() { QObject::disconnect(connection); }
    int count = 0;
    QMetaObject::Connection connection;
};

inline void addLayer(CanvasController &c, const QString &id, bool visible = true, bool locked = false) {
    CanvasLayer layer;
    layer.id = id;
    layer.name = id;
    layer.isVisible = visible;
    layer.isLocked = locked;
    // Inserted at the end, which is the top of the drawing order. It goes straight to the layer
    // manager, so unlike the controller's own addLayer it leaves no undo step and does not disturb
    // the step counts.
    c.layerManager().insertLayer(layer, c.layerManager().layers().size());
}

inline QStringList idsOf(const QList<ElementPtr> &elements) {
    QStringList out;
    for (const ElementPtr &e : elements)
        out << e->id();
    return out;
}

// Lists the oldest step first, so last() is the newest one. A batch shows up as one entry under
// its own description.
inline QStringList undoDescriptions(CanvasController &c) {
    QStringList out;
    for (const CanvasCommandPtr &command : c.history().undoList())
        out << command->description();
    return out;
}

} // namespace zorv::draw::test
