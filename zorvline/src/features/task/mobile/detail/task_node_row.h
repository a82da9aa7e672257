#pragma once
// One row of a task's item tree on the phone, painted in one widget: expand chevron, check
// button, name (two lines at most) with its progress and spent time, the add-child button
// (detail) or the menu button (timer page). A long press drags the row onto another row
// (above, below, or inside by the right-most 96 pixels); the item menu adds a child, renames,
// moves up or down and deletes.
#include "kit/drag/drag_position.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace zorv {

class MobileInWindowDrag;
class TaskNodeListController;
class TaskTreeNode;
struct MobileOneLine;

class TaskNodeRow : public QWidget {
    Q_OBJECT
public:
    enum class Variant { detail, timer };
    static constexpr int centerStripWidth = 96;
    static constexpr int dragCardWidth = 160;

    // `reload` is the screen's refresh, `redraw` its redraw; `owner` receives the drag.
    struct Hooks {
        std::function<void()> reload;
        std::function<void()> redraw;
        std::function<void(TaskNodeRow *)> dragStarted;
        std::function<void(QPoint)> dragMoved;
        std::function<void(QPoint)> dragDropped;
        std::function<void()> dragCancelled;
    };
    TaskNodeRow(Variant variant, TaskNodeListController *tree, Hooks hooks, QWidget *parent = nullptr);

    Variant variant() const { return _variant; }
    // A row of the current tree at that visible index.
    void setNode(std::shared_ptr<TaskTreeNode> node, int index);
    TaskTreeNode *node() const { return _node.get(); }
    std::shared_ptr<TaskTreeNode> nodeRef() const { return _node; }
    int index() const { return _index; }

    // ---- the drop target
    DragPosition dropPosition() const { return _position; }
    bool acceptsDrag() const { return _accepts; }
    // A drag carrying `dragged` entered the row: accepted when the move is allowed.
    void dragEntered(const TaskTreeNode &dragged);
    // Works the position out from the tree's finger position (global).
    void dragMovedOver();
    void dragLeft();
    // The position a global finger position gives over this row's box.
    DragPosition positionFor(QPoint globalPosition) const;

    // ---- the row's parts (local rectangles) and texts
    QRect expandRect() const;
    QRect checkRect() const;
    QRect trailingRect() const;
    QString shownName() const;
    QString metaLine() const;
    QString overlayText() const;
    int indent() const;
    QColor backgroundColor() const;
    QColor borderColor() const;

    // ---- what the parts do
    void toggleExpand();
    QCoro::Task<> toggleCompleted();
    QCoro::Task<> addChild();
    QCoro::Task<> rename();
    QCoro::Task<> remove();
    QCoro::Task<> moveUp();
    QCoro::Task<> moveDown();
    QCoro::Task<> openMenu();
    bool canMoveUp() const;
    bool canMoveDown() const;
    // The picture under the finger while dragging.
    QPixmap dragPicture() const;

    // The height of a row of `node` at a width, without a row widget; `name` is what
    // nameLine gave for the node's name, when known.
    static int heightFor(Variant variant, const TaskTreeNode *node, int width, const MobileOneLine *name = nullptr);
    static MobileOneLine nameLine(Variant variant, const TaskTreeNode *node);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textRect(int width) const;
    int measureHeight(int width) const;
    void reloadIfShown();

    // The height of the last width and texts measured (laying the name out is the costly part).
    mutable int _measuredWidth = -1;
    mutable int _measuredHeight = 0;
    mutable QString _measuredTexts;
    Variant _variant;
    QPointer<TaskNodeListController> _tree;
    Hooks _hooks;
    std::shared_ptr<TaskTreeNode> _node;
    int _index = 0;
    DragPosition _position = DragPosition::none;
    bool _accepts = false;
    MobileInWindowDrag *_drag;
};

// One row per visible node, keyed by its uuid, in `box` in tree order: a row whose item is still
// shown is kept (with its drop state), a new one comes from `make`, the others are deleted.
QList<TaskNodeRow *> syncTaskNodeRows(QHash<QString, TaskNodeRow *> &rows, QVBoxLayout *box, const QList<TaskTreeNode *> &nodes,
                                      const std::function<TaskNodeRow *()> &make);

} // namespace zorv
