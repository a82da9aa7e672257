#pragma once
// One document row of the phone document tree: indentation, the expand arrow or the type icon,
// the title and the row actions ("新建子节点", "更多操作"). A tap opens the document; a 500 ms
// press starts dragging it, and a row under the finger shows where it would land: above its
// upper third, below its lower third, inside in between.
#include "kit/drag/drag_position.h"
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace zorv {

class MobileDocTreeController;
class ZorvDocTreeNode;
using ZorvDocTreeNodePtr = std::shared_ptr<ZorvDocTreeNode>;

class MobileDocTreeNodeWidget : public QWidget {
    Q_OBJECT
public:
    MobileDocTreeNodeWidget(MobileDocTreeController *controller, ZorvDocTreeNodePtr node, int depthOffset,
                            QWidget *parent = nullptr);
    const ZorvDocTreeNodePtr &node() const { return _node; }
    int depthOffset() const { return _depthOffset; }
    DragPosition dragPosition() const { return _dragPosition; }
    bool canAccept() const { return _canAccept; }
    // "git-branch" for a "mindmap" leaf, "file-text" for another leaf, else the arrow's name.
    QString leadingIcon() const;
    bool isSelected() const;

    // Where a pointer at a window position falls over a row's rectangle in the window.
    static DragPosition dropZone(const QRect &rowInWindow, QPoint windowPosition);

    // The drop-target side, driven by the tree while a row is dragged.
    void dragEnter(const ZorvDocTreeNodePtr &dragged);
    void dragMove(QPoint windowPosition);
    void dragLeave();
    void drop(const ZorvDocTreeNodePtr &dragged);

    // The row's sheets.
    QCoro::Task<> showCreateChildSheet();
    QCoro::Task<> showNodeSheet();
    // The node and all its descendants, the node first, then depth first.
    QList<ZorvDocNode> subtreeRecords() const;

    QWidget *expandButton() const { return _expand; }
    QWidget *createChildButton() const { return _createChild; }
    QWidget *moreButton() const { return _more; }

Q_SIGNALS:
    void dragStarted(MobileDocTreeNodeWidget *row, QPoint windowPosition);
    void dragMoved(QPoint windowPosition);
    void dragDropped(QPoint windowPosition);
    void dragCancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<MobileDocTreeController> _controller;
    ZorvDocTreeNodePtr _node;
    int _depthOffset;
    DragPosition _dragPosition = DragPosition::none;
    bool _canAccept = false;
    QWidget *_expand = nullptr;
    QWidget *_createChild = nullptr;
    QWidget *_more = nullptr;
};

} // namespace zorv
