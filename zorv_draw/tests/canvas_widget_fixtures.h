/*
 * Shows a real canvas widget over its own pair of controllers and sends mouse events straight to
 * its viewport, so a test sets position, buttons and timestamps exactly. The rig's running clock
 * stamps those events, which keeps the gap between two presses independent of the machine's speed.
 * Embedded views come from a builder registered under a type name. The views it makes append to
 * one log shared with the builder, so a test can read what a view was told even after the view is
 * gone. Tests register the builder first and then add elements naming its type.
 */
#pragma once
// A canvas view over a controller, shown at a size, with mouse events of chosen buttons and
// times, and an embedded test view that records what it is told.
#include "canvas_fixtures.h"

#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/canvas_widget_layer.h"
#include "zorv_draw/widgets/widget_element_registry.h"
#include "testsupport/test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace zorv::draw::test {

// Members are destroyed in reverse order: the widget goes before the view controller it points to,
// and that one before the canvas.
struct CanvasViewRig {
    CanvasController canvas;
    InfiniteCanvasController view{&canvas};
    std::unique_ptr<InfiniteCanvasWidget> widget;
    quint64 time = 100000;

    explicit CanvasViewRig(QSize size = {800, 600}, InfiniteCanvasConfig config = {}) {
        widget = std::make_unique<InfiniteCanvasWidget>(&view, config);
        widget->resize(size);
        widget->show();
        // The controller must know the viewport's size before a test sends events; centres and
        // visible rectangles worked out earlier would belong to another size.
        zorv::test::waitUntil([&] { return view.viewportSize() == QSizeF(widget->viewport()->size()); });
    }
    QWidget *target() const { return widget->viewport(); }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons, quint64 afterMs = 1,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The gap counts from the previous event, not from the previous press: after click(),
        // whose release takes 1 ms, a press with afterMs 300 comes 301 ms after the first press.
        time += afterMs;
        QMouseEvent e(type, at, target()->mapToGlobal(at), button, buttons, modifiers);
        e.setTimestamp(time);
        QApplication::sendEvent(target(), &e);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton, quint64 afterMs = 1) {
        mouse(QEvent::MouseButtonPress, at, button, button, afterMs);
    }
    void move(QPointF at, Qt::MouseButtons buttons = Qt::LeftButton) { mouse(QEvent::MouseMove, at, Qt::NoButton, buttons); }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton); }
    void click(QPointF at, quint64 afterMs = 1) {
        press(at, Qt::LeftButton, afterMs);
        release(at);
    }
};

// Records the pointer calls it receives; paints a filled box in its colour.
class RecordingView : public CanvasEmbeddedView {
public:
    explicit RecordingView(QColor color, std::shared_ptr<QStringList> log) : _color(color), _log(std::move(log)) {}
    void paint(QPainter &painter, QSizeF size) override {
        painter.fillRect(QRectF(QPointF(), size), _color);
        *_log << QStringLiteral("paint");
    }
    void pointerPress(int, QPointF local) override { *_log << QStringLiteral("press %1,%2").arg(local.x()).arg(local.y()); }
    void pointerMove(int, QPointF) override { *_log << QStringLiteral("move"); }
    void pointerRelease(int, QPointF) override { *_log << QStringLiteral("release"); }
    void pointerCancel(int) override { *_log << QStringLiteral("cancel"); }

private:
    QColor _color;
    std::shared_ptr<QStringList> _log;
};

class RecordingBuilder : public WidgetElementBuilder {
public:
    RecordingBuilder(QColor color, bool frame) : color(color), frame(frame) {}
    std::unique_ptr<CanvasEmbeddedView> build(const CanvasWidgetElement &, const CanvasWidgetBuildContext &) override {
        ++builds;
        return std::make_unique<RecordingView>(color, log);
    }
    std::unique_ptr<CanvasEmbeddedView> buildPreview(const CanvasWidgetElement &, const CanvasWidgetBuildContext &context) override {
        // The preview view gets a darker shade of the colour, so a single pixel tells it from a
        // view made by build().
        ++previews;
        lastPreviewDetail = context.detail;
        return std::make_unique<RecordingView>(color.darker(), log);
    }
    bool wantsSelectionFrame() const override { return frame; }
    QColor color;
    bool frame;
    int builds = 0;
    int previews = 0;
    CanvasWidgetRenderDetail lastPreviewDetail = CanvasWidgetRenderDetail::full;
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
};

// The registry is static, so one registration serves several rigs in turn. The builder is returned
// because its counters and log are what tests inspect.
inline std::shared_ptr<RecordingBuilder> registerRecordingBuilder(const QString &type, QColor color, bool frame) {
    auto builder = std::make_shared<RecordingBuilder>(color, frame);
    WidgetElementRegistry::registerBuilder(type, builder);
    return builder;
}

inline std::shared_ptr<const CanvasWidgetElement> embeddedView(const QString &id, const Rect &r, const QString &type,
                                                               CanvasWidgetRenderMode mode = CanvasWidgetRenderMode::live,
                                                               const Json &data = Json::object()) {
    CanvasWidgetElement::Fields f;
    f.worldRect = r;
    f.widgetType = type;
    f.widgetData = std::make_shared<const Json>(data);
    f.renderMode = mode;
    return CanvasWidgetElement::create(id, f);
}

} // namespace zorv::draw::test
