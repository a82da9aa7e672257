#pragma once
// The drawing surface of a canvas view, bottom to top: background and grid; each visible
// layer at its opacity, its elements in drawing order as painted runs with the embedded views
// between them (live nodes, or pictures captured after the frame); the tool's preview; the
// selection. Rebuilt whenever the board or the view changes; embedded views and captured
// pictures are kept across builds by element id.
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/viewport/canvas_transform.h"
#include "zorv_draw/viewport/infinite_canvas_config.h"
#include "zorv_draw/widgets/canvas_widget_layout.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QPainter;
class QTimer;

namespace zorv::draw {

class CanvasWidgetGestureController;
class CanvasWidgetGestureGate;

class CanvasWidgetLayer : public QObject {
    Q_OBJECT
public:
    // Paints what stands directly below an element (in world coordinates), or nothing.
    using UnderlayPainter = std::function<void(QPainter &, const CanvasElement &, const CanvasTransform &)>;
    using KeepOffscreen = std::function<bool(const CanvasElement &)>;

    CanvasWidgetLayer(InfiniteCanvasController *controller, const InfiniteCanvasConfig &config,
                      CanvasWidgetGestureController *gestures, QObject *parent = nullptr);
    ~CanvasWidgetLayer() override;

    void setConfig(const InfiniteCanvasConfig &config);
    const InfiniteCanvasConfig &config() const { return _config; }
    void setUnderlayPainter(UnderlayPainter painter) { _underlay = std::move(painter); }
    void setKeepOffscreenElement(KeepOffscreen keep) { _keepOffscreen = std::move(keep); }

    // Builds the stack from the current board and view, and schedules captures.
    void build();
    // Builds when the board or the view changed since the last build, then paints.
    void paint(QPainter &painter, QSizeF size);

    // Opens the gate of a pointer pressed on the embedded view of the element.
    std::unique_ptr<CanvasWidgetGestureGate> openGate(const QString &elementId, int pointer, QPointF screenPosition);

    // Captured pictures by element id.
    bool hasSnapshot(const QString &id) const { return _snapshots.contains(id); }
    QImage snapshot(const QString &id) const;
    int captureCount() const { return _captureCount; }
    int buildCount() const { return _buildCount; }
    bool hasPendingCaptures() const { return !_pending.isEmpty(); }
    // Shapes of the last frame were drawn from pictures of another scale (the frame's time for
    // drawing shapes without pictures ran out): another frame follows shortly, until every
    // shape is drawn at the scale shown. Shapes drawn directly get their pictures between
    // frames, with nothing painted again.
    bool wantsLaterFrame() const { return _laterFrameWanted; }
    // Frames the layer asked for itself since it was made.
    int laterFrameRequests() const { return _laterFrameRequests; }
    // No frame and no picture of its own is to come: a board left alone costs nothing more.
    bool isSettled() const;
    // Time a frame spends drawing shapes that have no picture at the scale shown (10 ms by
    // default); past it, pictures of another scale stand in. A negative time has no limit.
    void setDirectDrawingTimePerFrame(qint64 nanoseconds) { _directDrawingTime = nanoseconds; }
    // The live embedded view of an element, while it is hosted.
    CanvasEmbeddedView *hostedView(const QString &id) const;

Q_SIGNALS:
    // A capture changed what is shown, or a frame of pictures at the scale shown is due.
    void repaintNeeded();

private:
    struct Item {
        enum Kind { segment, host, underlay } kind = segment;
        QList<ElementPtr> elements; // a painted run
        ElementPtr element;         // the host's or the underlay's
        bool snapshotMode = false;
    };
    struct LayerStack {
        double opacity = 1;
        QList<Item> items;
    };
    // What a picture was captured from: another key means the picture is stale.
    struct SnapshotKey {
        QString widgetType;
        std::shared_ptr<const Json> widgetData;
        QSizeF size;
        CanvasWidgetRenderDetail detail = CanvasWidgetRenderDetail::full;
        bool sameAs(const SnapshotKey &other) const;
    };
    struct Snapshot {
        QImage image;
        SnapshotKey key;
    };
    struct Host {
        std::shared_ptr<CanvasEmbeddedView> view;
        bool full = false;
    };

    void scheduleCaptures(const QList<const CanvasWidgetElement *> &views, const Rect &visible);
    void runCaptures(quint64 generation, QStringList ids);
    SnapshotKey keyFor(const CanvasWidgetElement &element, CanvasWidgetRenderDetail detail) const;
    void paintRun(QPainter &painter, QSizeF size, const QList<ElementPtr> &run) const;
    void paintHost(QPainter &painter, const CanvasWidgetElement &element, bool snapshotMode);
    void paintPlaceholder(QPainter &painter, const CanvasWidgetElement &element, const CanvasWidgetLayout &layout,
                          bool selected) const;
    std::shared_ptr<CanvasEmbeddedView> viewFor(const CanvasWidgetElement &element, const CanvasWidgetBuildContext &context);

    QPointer<InfiniteCanvasController> _controller;
    InfiniteCanvasConfig _config;
    CanvasWidgetGestureController *_gestures;
    UnderlayPainter _underlay;
    KeepOffscreen _keepOffscreen;

    QList<LayerStack> _stacks;
    ElementPtr _preview;
    bool _dirty = true;
    bool _laterFrameWanted = false;
    bool _laterFrameQueued = false;
    int _laterFrameRequests = 0;
    qint64 _directDrawingTime;
    // Makes the pictures of shapes drawn directly, a slice at a time, after the frames.
    QTimer *_makingTimer = nullptr;
    CanvasTransform _builtTransform;
    QSet<QString> _liveSnapshotIds;
    QHash<QString, Host> _hosts;
    QHash<QString, Snapshot> _snapshots;
    QHash<QString, SnapshotKey> _pending;
    quint64 _captureGeneration = 0;
    int _captureCount = 0;
    int _buildCount = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Paints an embedded view into a picture of its world size, one pixel per world unit.
namespace WidgetSnapshotRenderer {
QImage capture(WidgetElementBuilder &builder, CanvasController *controller, const CanvasWidgetElement &element,
               CanvasWidgetRenderDetail detail);
} // namespace WidgetSnapshotRenderer

} // namespace zorv::draw
