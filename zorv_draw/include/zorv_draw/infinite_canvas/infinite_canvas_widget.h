#pragma once
// The interactive whiteboard view: paints the canvas layer under the view transform, reports
// its size to the viewport controller and turns mouse, touch, wheel and key input into pans,
// pinches, zooms, glides, double taps, keyboard commands, drags of the edited text's handles,
// presses for embedded views, or canvas events for the active tool.
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/tools/resize_handle.h"
#include "zorv_draw/viewport/infinite_canvas_config.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zorv::draw {

class CanvasImageResolver;
class CanvasWidgetGestureController;
class CanvasWidgetGestureGate;
class CanvasWidgetLayer;
class TextElement;
enum class PointerDeviceKind;

class InfiniteCanvasWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The mouse is pointer 0; touch points are their id + 1.
    static constexpr int kMousePointer = 0;
    static constexpr qint64 kDoubleTapMs = 350;
    static constexpr double kDoubleTapSlop = 8;
    static constexpr double kEditInflate = 14;

    InfiniteCanvasWidget(InfiniteCanvasController *controller, const InfiniteCanvasConfig &config,
                         QWidget *parent = nullptr);
    ~InfiniteCanvasWidget() override;

    InfiniteCanvasController *controller() const { return _controller; }
    CanvasController *canvasController() const;
    CanvasWidgetLayer &layer() const { return *_layer; }
    CanvasWidgetGestureController &gestureController() const { return *_gestures; }
    const InfiniteCanvasConfig &config() const { return _config; }
    void setConfig(const InfiniteCanvasConfig &config);
    // Shows another viewport controller; over another canvas controller the gesture under way
    // is cancelled and the pictures are resolved anew.
    void setController(InfiniteCanvasController *controller);

    // Makes the in-place text editing overlay whenever the edited element changes (the key is
    // the edited text's id, ":" and the edited label's id); it stands above the canvas layer.
    // The default makes a TextEditingOverlay.
    using OverlayFactory = std::function<QWidget *(InfiniteCanvasController *, QWidget *parent)>;
    void setOverlayFactory(OverlayFactory factory);
    QWidget *overlay() const { return _overlay; }
    QString overlayKey() const { return _overlayKey; }

    bool isFlinging() const;
    bool isMultiPointerGesture() const { return _multiPointer; }
    int trackedPointerCount() const { return int(_tracked.size()); }

    // The 320 x 40 area above an edited box where its floating toolbar sits, in view pixels.
    QRectF textEditingToolbarRect(const Rect &world) const;

protected:
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    struct Deferred {
        QPointF local;
        PointerDeviceKind kind;
        double pressure = 1;
        std::shared_ptr<CanvasWidgetGestureGate> gate;
    };
    struct HandleDrag {
        int pointer = 0;
        std::shared_ptr<const TextElement> pressed;
        EditingTextResizeHandle handle;
        QPointF pressWorld;
    };

    void attach(InfiniteCanvasController *controller);
    void detach();
    void paintCanvas();
    void pointerDown(int pointer, QPointF pos, Qt::MouseButtons buttons, PointerDeviceKind kind, double pressure,
                     qint64 timestampMs, Qt::KeyboardModifiers modifiers);
    void pointerMove(int pointer, QPointF pos, Qt::MouseButtons buttons, PointerDeviceKind kind, double pressure);
    void pointerUp(int pointer, QPointF pos);
    void pointerCancel(int pointer);
    void wheel(QPointF pos, double dy);
    bool dispatchDoubleTapIfNeeded(QPointF pos, qint64 timestampMs, Qt::KeyboardModifiers modifiers);
    bool shouldDeferToWidget(QPointF world, QString *elementId) const;
    bool promoteDeferred(int pointer, QPointF pos);
    void beginMultiPointerGesture(int pointer, QPointF pos);
    void suppressAndClearWidgetGestures();
    void handleEditingPointerDown(int pointer, QPointF pos);
    bool handleShapeLabelEditingPointerDown(QPointF pos);
    std::optional<Rect> shapeLabelEditingBounds(const CanvasElement &element) const;
    void updatePinchBaseline();
    void resetPinchIfNeeded();
    void handlePinchPanZoom();
    void startFling(QPointF velocity);
    void onFlingTick();
    void stopFling();
    void onCanvasChanged();
    void refreshOverlay();
    bool hasTrackedPointer() const { return !_tracked.isEmpty() || !_deferred.isEmpty(); }

    QPointer<InfiniteCanvasController> _controller;
    QPointer<CanvasController> _canvas;
    InfiniteCanvasConfig _config;
    std::unique_ptr<CanvasWidgetGestureController> _gestures;
    CanvasWidgetLayer *_layer = nullptr;
    CanvasImageResolver *_imageResolver = nullptr;
    QMetaObject::Connection _canvasConnection;
    QMetaObject::Connection _viewConnection;

    QHash<int, QPointF> _tracked;
    QSet<int> _panPointers;
    QHash<int, Deferred> _deferred;
    QString _lastToolId;
    std::optional<std::pair<QPointF, qint64>> _lastTap;
    std::optional<std::pair<QPointF, double>> _pinchBaseline;
    bool _multiPointer = false;
    std::optional<HandleDrag> _handleDrag;
    QPointF _panVelocity;
    QPointF _flingVelocity;
    QTimer *_flingTimer = nullptr;
    OverlayFactory _overlayFactory;
    QPointer<QWidget> _overlay;
    QString _overlayKey;
    QElapsedTimer _clock;
};

} // namespace zorv::draw
