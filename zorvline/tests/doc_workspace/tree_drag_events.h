#pragma once
// A page of the document tree dragged over a widget with real Qt drag events: the
// drag enters at a point, moves and drops, each answered as the target answers it.
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <memory>

namespace zorv::test::doctree {

struct TreeDrag {
    std::unique_ptr<QMimeData> data;
    bool accepted = false;
};

// The drag of the page entering the target at a point (target coordinates).
inline TreeDrag dragEnter(QWidget *target, const ZorvDocTreeNodePtr &dragged, QPoint at) {
    TreeDrag d;
    d.data.reset(ZorvDocNodeTreeNodeWidget::makeDragData(dragged));
    QDragEnterEvent e(at, Qt::MoveAction, d.data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
    d.accepted = e.isAccepted();
    return d;
}

inline bool dragMoveTo(QWidget *target, TreeDrag &d, QPoint at) {
    QDragMoveEvent e(at, Qt::MoveAction, d.data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
    return e.isAccepted();
}

inline bool dragDrop(QWidget *target, TreeDrag &d, QPoint at) {
    QDropEvent e(QPointF(at), Qt::MoveAction, d.data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
    return e.isAccepted();
}

} // namespace zorv::test::doctree
