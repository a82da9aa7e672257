#pragma once
// The mind-map views around an infinite canvas view: the drag overlay (pointer presses on nodes
// become node drags or map moves; merge button taps; Tab and Enter on a selected node), the
// editing layer with its single-line field over the edited node, and the connectors beneath
// each root.
#include "zorv_draw/mindmap/mindmap_actions.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace zorv::draw {

class InfiniteCanvasWidget;
class InfiniteCanvasController;
class MindmapConnectionLayer;

class MindmapDragOverlay : public QObject {
    Q_OBJECT
public:
    static constexpr double kDragThreshold = 4;

    explicit MindmapDragOverlay(InfiniteCanvasWidget *canvasView, MindmapConnectionLayer *connections);
    ~MindmapDragOverlay() override;

    bool isTracking() const { return _pointerDown; }
    bool isDragging() const { return _dragging; }
    // A cancelled pointer: a map being moved goes back, unrecorded.
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool pointerDown(QPointF local, QPointF global, Qt::MouseButtons buttons);
    bool pointerMove(QPointF global);
    bool pointerUp();
    bool key(QKeyEvent *event);
    void reset();
    void recordRootMove();
    MindmapActions *actions() const;

    QPointer<InfiniteCanvasWidget> _view;
    QPointer<MindmapConnectionLayer> _connections;
    bool _pointerDown = false;
    bool _dragging = false;
    bool _rootMove = false;
    bool _swallowRelease = false;
    QPointF _pressGlobal;
    QPointF _primaryCentre;
    QString _primary;
    QStringList _top;
    QStringList _moving;
    QHash<QString, QPointF> _origins;
    QHash<QString, Rect> _startBounds;
};

// Pixel-exact geometry of the editor's border at a device pixel ratio.
struct MindMapTextInputBorderGeometry {
    double strokeWidth = 0;
    double inset = 0;
    QRectF rect;
    double radius = 0;
    static double snap(double v, double ratio);
    static MindMapTextInputBorderGeometry of(QSizeF size, double borderWidth, double borderRadius, double ratio);
};

class MindMapTextInputFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr Argb kBorderColor = 0xFF2563EBu;
    explicit MindMapTextInputFrame(QWidget *parent = nullptr);
    void setLook(Argb fill, double borderWidth, double borderRadius, double shadowScale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Argb _fill = 0xFFFFFFFFu;
    double _borderWidth = 1;
    double _radius = 8;
    double _shadow = 1;
};

// The single-line field: Enter, Escape and Tab are reported, typing has its own undo.
class MindMapTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit MindMapTextField(QWidget *parent = nullptr);

Q_SIGNALS:
    void commitRequested();
    void cancelRequested();
    void commitAndAddChildRequested();

protected:
    bool event(QEvent *event) override;
};

class MindmapEditingLayer : public QWidget {
    Q_OBJECT
public:
    explicit MindmapEditingLayer(InfiniteCanvasWidget *canvasView);

    MindMapTextField *field() const { return _field; }
    MindMapTextInputFrame *frame() const { return _frame; }
    std::optional<QString> editedNodeId() const { return _nodeId; }
    // The toast shown when a link could not be opened (empty when none).
    QString toastText() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void bindActions();
    void placeBox();
    void finish(int how);
    void showToast(const QString &text);

    QPointer<InfiniteCanvasWidget> _view;
    QPointer<MindmapActions> _actions;
    QPointer<MindMapTextInputFrame> _frame;
    QPointer<MindMapTextField> _field;
    QPointer<QWidget> _toast;
    std::optional<QString> _nodeId;
    QString _startText;
    bool _finished = false;
};

// Installs everything on a canvas view: the node builder, the connection painter beneath
// roots, the drag overlay and the editing layer.
class MindmapCanvasViews : public QObject {
    Q_OBJECT
public:
    explicit MindmapCanvasViews(InfiniteCanvasWidget *canvasView);
    MindmapConnectionLayer *connections() const { return _connections; }
    MindmapDragOverlay *overlay() const { return _overlay; }
    MindmapEditingLayer *editingLayer() const { return _editing; }

private:
    MindmapConnectionLayer *_connections;
    MindmapDragOverlay *_overlay;
    QPointer<MindmapEditingLayer> _editing;
};

} // namespace zorv::draw
