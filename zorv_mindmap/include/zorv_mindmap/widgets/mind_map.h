#pragma once
// The mind-map canvas: shows the first root of a controller's document with its
// visible descendants on a surface that scrolls both ways, edits it by keyboard,
// zooms with Ctrl and the wheel, pans with the secondary or middle button, selects
// with a rubber band, scrolls by itself near the edges, moves nodes by drag and drop
// and reports the scroll position when scrolling ends. It stores nothing itself:
// every change goes through the controller.
#include "zorv_mindmap/data/line_path.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_mindmap/widgets/input_notification.h"
#include "zorv_mindmap/widgets/mind_build_widgets.h"
#include "zorv_mindmap/widgets/mind_canvas_theme.h"
#include "zorv_mindmap/widgets/node_tool_widget.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QMenu;
class QTimer;

namespace zorv::editor {
class ZorvAssetsFileManager;
}

namespace zorv::mindmap {

class MindImageStore;
class MindMapController;
class MindStyle;
class MindTreeNodeWidget;
class MindCanvasScrollPosition;

// The view's own state.
struct MindMapState {
    std::optional<QPointF> selectStart;
    std::optional<QPointF> selectEnd;
    std::optional<QPointF> selectStartScroll;
    std::optional<QPointF> selectEndScroll;
    std::optional<QPointF> panStart;
    std::optional<QPointF> panStartScroll;
    bool isSelecting = false;
    bool showSelectRect = false;
    MindNodeList dragNodes;
    std::optional<QPointF> dragPosition;
};

class MindMap : public QAbstractScrollArea {
    Q_OBJECT
public:
    using NodeTap = std::function<void(const MindNodePtr &)>;

    explicit MindMap(MindMapController *controller, QWidget *parent = nullptr);
    ~MindMap() override;

    MindMapController *controller() const;
    // Takes another controller (stops listening to the old one).
    void setController(MindMapController *controller);
    // The style the view gives the document (the shared MindLevelStyle).
    void setMindStyle(const MindStyle *style);
    void setOnNodeTap(NodeTap onNodeTap) { _onNodeTap = std::move(onNodeTap); }
    void setTheme(const MindCanvasTheme &theme);
    const MindCanvasTheme &theme() const { return _theme; }
    // Image nodes read their pictures from here.
    void setAssetsFileManager(editor::ZorvAssetsFileManager *assets);
    MindImageStore &images() const { return *_images; }
    // Milliseconds for double taps (the wall clock by default).
    std::function<qint64()> clock;

    MindMapState &state() { return _state; }

    // ---- operations ----
    // The key rules; true when the event was handled.
    bool onKeyEvent(QKeyEvent *event);
    void requestFocus();
    void clearSelectNodes();
    void calcSelectNodes(bool withDragNodes = false);
    void calcDragNodes();
    void startAutoScrollTimer();
    void stopAutoScrollTimer();
    bool isAutoScrolling() const;
    void updateSelectScrollPosition();
    void jumpToMousePosition(QPointF point);
    bool isUserEditing() const;
    // One wheel step with Ctrl: a delta of 0 or more zooms out by 0.1, less zooms in.
    void zoom(QPointF pointer, double verticalDelta);
    // Node drags, in canvas coordinates.
    void calcDragPosition(QPointF canvasPoint);
    QPointF getRelativeOffset(QPointF canvasPoint);
    void doDragMove();

    // ---- what the canvas shows (built on demand) ----
    void ensureBuilt();
    const std::vector<LinePath> &connectors();
    const std::vector<MindPositionedView> &views();
    const std::vector<MindToolbarView> &toolbars();
    // The node's view rectangle on the canvas; none when it has no view.
    std::optional<QRectF> nodeRect(const MindNodePtr &node);
    MindTreeNodeWidget *treeNodeWidget(const MindNodePtr &node);
    // The one line editor (shown over the node being edited).
    QLineEdit *nodeEditor() const { return _editor; }
    QMenu *openMenu() const;
    // Paints the canvas as it is now into an image of the viewport's size.
    QImage grabCanvas();

Q_SIGNALS:
    void inputNotified(const zorv::mindmap::InputNotification &value);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class MindCanvasScrollPosition;
    struct Press;

    void attach();
    void detach();
    void markDirty();
    void rebuild();
    void applyScrollExtents();
    void onScrolled();
    void onInputNotification(const InputNotification &value);
    void syncEditor();
    void openEditorNow();
    void submitEditor();
    MindTreeNodeWidget *buildTreeNode(const MindNodePtr &node);
    void paintCanvas(QPainter &painter);
    void paintNodeView(QPainter &painter, const MindPositionedView &view, QPointF shift = {});
    const MindPositionedView *hitNode(QPointF point);
    const MindPositionedView *hitExpand(QPointF point);
    const MindToolbarView *hitToolbar(QPointF point);
    void setHover(const MindNodePtr &node);
    void runToolItem(NodeToolWidget::Item item, const MindNodePtr &node, const QRectF &anchor);
    void showMoreMenu(const MindNodePtr &node, const QRectF &anchor);
    // Where a menu of the size opens for a toolbar button at `anchor` (viewport coordinates), in
    // global coordinates inside the window.
    QPoint menuPlaceInWindow(QSize size, const QRectF &anchor) const;
    void showNodeMenu(const MindNodePtr &node, const QRectF &anchor);
    void popupMenu(QMenu *menu);
    void startNodeDrag(const MindNodePtr &node, QPointF point);
    void moveNodeDrag(QPointF point);
    void endNodeDrag(bool dropped);
    void onTreeTapDown(const MindNodePtr &node);
    void onTreeTap(const MindNodePtr &node);
    void onTreeEditChanged(const MindNodePtr &node, bool editing);
    void onTreeLabelChanged(const MindNodePtr &node, const QString &text);

    QPointer<MindMapController> _controller;
    const MindStyle *_style;
    NodeTap _onNodeTap;
    MindCanvasTheme _theme;
    MindMapState _state;
    std::unique_ptr<MindImageStore> _images;
    std::unique_ptr<MindCanvasScrollPosition> _horizontal;
    std::unique_ptr<MindCanvasScrollPosition> _vertical;
    QTimer *_autoScrollTimer = nullptr;
    QMetaObject::Connection _controllerConnection;
    QMetaObject::Connection _focusConnection;
    QMetaObject::Connection _destroyedConnection;

    bool _dirty = true;
    std::vector<LinePath> _connectors;
    std::vector<MindPositionedView> _views;
    std::vector<MindToolbarView> _toolbars;
    QHash<QString, std::shared_ptr<MindTreeNodeWidget>> _treeNodes;

    QLineEdit *_editor = nullptr;
    MindNodePtr _editorNode;
    bool _submitting = false;
    QPointer<QMenu> _menu;

    std::unique_ptr<Press> _press;
    MindNodePtr _hoverNode;
    // Node drags: the nodes drawn under the pointer and their rectangles at the start.
    std::vector<std::pair<MindNodePtr, QRectF>> _feedback;
    std::optional<QPointF> _feedbackPointer;
};

} // namespace zorv::mindmap
