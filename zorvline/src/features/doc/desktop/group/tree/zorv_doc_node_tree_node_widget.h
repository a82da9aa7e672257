#pragma once
// One page row of the document tree: depth, expand toggle or type icon, title,
// create-child button and "more" menu. A click opens the page; every row can be
// dragged and takes dropped pages before, after or inside it, drawing where the
// page would land. Rows are recycled by the tree view: setNode hands a new page.
#include "features/doc/ui/tree/zorv_doc_tree.h"
#include "kit/drag/drag_position.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMimeData;

namespace zorv {

class CreateDocButton;
class DocMenuButton;
class ZorvDocTreeController;
struct DocMenuEntry;

class ZorvDocNodeTreeNodeWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;
    static constexpr int rowMargin = 1;
    static constexpr int insideZoneWidth = 96;
    static inline const char *const dragMimeType = "application/x-zorv-doc-tree-node";

    ZorvDocNodeTreeNodeWidget(ZorvDocTreeController *controller, ZorvDocTreeNodePtr node, int indent = 0,
                              QWidget *parent = nullptr);
    ~ZorvDocNodeTreeNodeWidget() override;

    void setNode(ZorvDocTreeNodePtr node, int indent);
    const ZorvDocTreeNodePtr &node() const { return _node; }
    ZorvDocTreeController *treeController() const;

    DragPosition dragPosition = DragPosition::none;
    bool canAccept = false;

    // Where a drop at a global point lands over a row's global rectangle.
    static DragPosition positionFor(const QRectF &rowGlobal, const QPointF &point);
    // The type icon of a page type.
    static QString docNodeIconName(const std::optional<QString> &docNodeType);
    // The drag data of a page; the dragged node behind drag data (none for other data).
    static QMimeData *makeDragData(const ZorvDocTreeNodePtr &node);
    static ZorvDocTreeNodePtr draggedNode(const QMimeData *data);
    // The picture under the pointer while dragging this row.
    QPixmap buildFeedBack() const;

    bool isCurrent() const;
    QList<DocMenuEntry> moreMenuEntries();
    QList<DocMenuEntry> contextMenuEntries();
    CreateDocButton *createButton() const { return _create; }
    DocMenuButton *moreButton() const { return _more; }
    // The expand toggle's box (pages with children), in row coordinates.
    QRectF toggleRect() const;
    QRectF contentRect() const;

    void openDocNode();
    void toggleExpanded();
    // The page and every page below it, in one call, without a question.
    void deleteDocNodeTree();
    QCoro::Task<> showRenameDialog(QWidget *context);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void placeButtons();
    void setDragPosition(DragPosition position);
    void startDrag();

    QPointer<ZorvDocTreeController> _controller;
    ZorvDocTreeNodePtr _node;
    int _indent = 0;
    CreateDocButton *_create = nullptr;
    DocMenuButton *_more = nullptr;
    QPoint _pressPos;
    bool _pressed = false;
    bool _hovered = false;
};

} // namespace zorv
