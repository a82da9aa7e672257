/*
 * Builds and paints one row of the phone's document tree and turns touches on it into calls on the
 * tree controller. The row shares its node with the tree and holds a guarded controller pointer; a
 * tap opens the record, the buttons open sheets, and a long press is reported through the drag
 * signals. On the receiving side dragEnter must come before dragMove and drop, since it decides
 * whether the row accepts the dragged node, while dragMove sets the position that paintEvent marks
 * and drop hands on. Callbacks that can outlive the row hold copies or guarded pointers.
 */
#include "features/doc/mobile/widgets/mobile_doc_tree_node_widget.h"
#include "moc_mobile_doc_tree_node_widget.cpp"

#include "features/doc/ui/tree/zorv_doc_tree.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_controller.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_press.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace zorv {

namespace {

// A small tappable icon (the expand arrow).
class MobileDocTreeExpandButton : public MobileDocTappable<QWidget> {
public:
    // The icon name is fixed here and not changed later, so the arrow keeps showing the expand
    // state its row was built with.
    MobileDocTreeExpandButton(QString icon, std::function<void()> onTap) : _icon(std::move(icon)) {
        setOnTap(std::move(onTap));
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("MobileDocTreeExpand"));
        setProperty("icon", _icon);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintMobileIcon(p, QRectF(rect()), MobileIcon(_icon), MobileKitColors::of(this).onSurfaceVariant);
    }

private:
    QString _icon;
};

// A node without a type, or with a type other than "mindmap", gets the text file icon.
QString mobileDocTreeTypeIcon(const ZorvDocNode &node) {
    return node.docNodeType && *node.docNodeType == u"mindmap" ? QStringLiteral("git-branch") : QStringLiteral("file-text");
}

} // namespace

// The node and its docNode must not be null: both are dereferenced here and in later handlers
// without a test.
MobileDocTreeNodeWidget::MobileDocTreeNodeWidget(MobileDocTreeController *controller, ZorvDocTreeNodePtr node, int depthOffset,
                                                 QWidget *parent)
    : QWidget(parent), _controller(controller), _node(std::move(node)), _depthOffset(depthOffset) {
    setObjectName(QStringLiteral("MobileDocTreeNodeRow"));
    setProperty("uuid", _node->uuid());
    setFixedHeight(48);
    QPointer<MobileDocTreeNodeWidget> self(this);
    const MobileKitColors c = MobileKitColors::of(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(0);
    // The offset shifts the whole tree's indentation: depth 2 with offset 0 gives 48 pixels, with
    // offset -1 it gives 24.
    row->addSpacing((_node->depth + _depthOffset) * 24);
    // The children are looked at once, while building. A leaf gets no arrow, so expandButton()
    // returns null for it.
    if (!_node->children.isEmpty()) {
        _expand = new MobileDocTreeExpandButton(_node->expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), [self] {
            if (!self || !self->_controller)
                return;
            // The state is flipped on the shared node before the update, so that whatever
            // updateView refreshes reads the new value. The row may be gone afterwards and is not
            // touched again.
            self->_node->toggleExpanded();
            self->_controller->updateView();
        });
        row->addWidget(_expand);
    } else {
        auto *icon = mobileAdaptiveIcon(MobileIcon(mobileDocTreeTypeIcon(*_node->docNode)), c.onSurfaceVariant, 24);
        icon->setObjectName(QStringLiteral("MobileDocTreeTypeIcon"));
        row->addWidget(icon);
    }
    row->addSpacing(8);
    auto *title = new MobileKitText(_node->docNode->title.value_or(QString()), MobileTextStyle::bodyMedium, false,
                                    MobileKitText::Role::onSurface, 1);
    title->setObjectName(QStringLiteral("MobileDocTreeTitle"));
    // With the width hint ignored, a long title gives way instead of pushing the action buttons
    // out of the row; the stretch of 1 hands it the space left over.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    auto *create = new MobileDocTreeIconAction({.icon = QStringLiteral("circle-plus"), .tooltip = QStringLiteral("新建子节点"),
                                                .onPressed = [self] {
                                                    if (self)
                                                        fireAndForget(self->showCreateChildSheet());
                                                },
                                                .color = c.primary});
    _createChild = create;
    auto *more = new MobileDocTreeIconAction({.icon = QStringLiteral("ellipsis-vertical"), .tooltip = QStringLiteral("更多操作"),
                                              .onPressed = [self] {
                                                  if (self)
                                                      fireAndForget(self->showNodeSheet());
                                              }});
    _more = more;
    row->addWidget(new MobileDocTreeActionCluster({create, more}));

    // The row does not look for drop targets itself. It emits window positions, and the receiver
    // of the signals calls dragEnter, dragMove, dragLeave and drop on the rows underneath.
    new MobileInWindowDrag(this, {.afterLongPress = true,
                                  .onStart = [self](QPoint at) {
                                      if (self)
                                          Q_EMIT self->dragStarted(self, at);
                                  },
                                  .onMove = [self](QPoint at) {
                                      if (self)
                                          Q_EMIT self->dragMoved(at);
                                  },
                                  .onDrop = [self](QPoint at) {
                                      if (self)
                                          Q_EMIT self->dragDropped(at);
                                  },
                                  .onCancel = [self] {
                                      if (self)
                                          Q_EMIT self->dragCancelled();
                                  }});
}

QString MobileDocTreeNodeWidget::leadingIcon() const {
    if (!_node->children.isEmpty())
        return _node->expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right");
    return mobileDocTreeTypeIcon(*_node->docNode);
}

bool MobileDocTreeNodeWidget::isSelected() const {
    return _controller && _controller->currentDocNodeUuid == _node->uuid();
}

// A row at top 100 with height 48 has its limits at 15.84 and 31.68 pixels: a pointer at y 115 (15
// down) gives top, 116 to 131 give center, and 132 (32 down) gives bottom. A point outside the
// row, or an empty row, gives none.
DragPosition MobileDocTreeNodeWidget::dropZone(const QRect &row, QPoint at) {
    if (row.isEmpty() || !row.contains(at))
        return DragPosition::none;
    const double dy = at.y() - row.top();
    const double h = row.height();
    if (dy < 0.33 * h)
        return DragPosition::top;
    if (dy > 0.66 * h)
        return DragPosition::bottom;
    return DragPosition::center;
}

// The answer is kept for the whole hover, so canMoveDocNode is not asked again on each move;
// dragMove and drop both rely on it.
void MobileDocTreeNodeWidget::dragEnter(const ZorvDocTreeNodePtr &dragged) {
    _canAccept = _controller && _controller->canMoveDocNode(_node, dragged);
}

void MobileDocTreeNodeWidget::dragMove(QPoint windowPosition) {
    if (!_canAccept)
        return;
    // The row's rectangle is brought into window coordinates, the system the pointer position
    // comes in; comparing it with rect() would be wrong for a row not at the window's origin.
    const QRect r(mapTo(window(), QPoint(0, 0)), size());
    _dragPosition = dropZone(r, windowPosition);
    update();
}

void MobileDocTreeNodeWidget::dragLeave() {
    _dragPosition = DragPosition::none;
    update();
}

void MobileDocTreeNodeWidget::drop(const ZorvDocTreeNodePtr &dragged) {
    // Saved before the marker is cleared, since the move needs the position and the row must stop
    // showing it even when the drop is refused.
    const DragPosition at = _dragPosition;
    _dragPosition = DragPosition::none;
    update();
    if (!_canAccept || !_controller)
        return;
    // Local copies for the deferred call, which must not reach through this: the row may be
    // deleted before the timer fires. With the controller as the timer's context, Qt drops the
    // call if the controller goes first.
    QPointer<MobileDocTreeController> c = _controller;
    const ZorvDocTreeNodePtr target = _node;
    // After the gesture has finished with the dragged row (the tree is rebuilt by the move).
    QTimer::singleShot(0, c, [c, target, dragged, at] {
        if (c)
            fireAndForget(c->moveDocNodeByDrag(target, dragged, at));
    });
}

void MobileDocTreeNodeWidget::paintEvent(QPaintEvent *) {
    const MobileKitColors c = MobileKitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 0, -4, 0);
    if (isSelected()) {
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(c.primary, 10));
        p.drawRoundedRect(box, 8, 8);
    }
    if (_dragPosition == DragPosition::center) {
        p.setPen(QPen(c.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset of 0.75 is half the pen's width of 1.5, so the stroke lies wholly inside the
        // box and is not cut at the row's edge.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    } else if (_dragPosition == DragPosition::top) {
        p.fillRect(QRectF(box.left(), 0, box.width(), 2), c.primary);
    } else if (_dragPosition == DragPosition::bottom) {
        p.fillRect(QRectF(box.left(), height() - 2, box.width(), 2), c.primary);
    }
}

// Accepting the press makes Qt deliver the matching release to this row; an ignored press would go
// on to the parent.
void MobileDocTreeNodeWidget::mousePressEvent(QMouseEvent *event) { event->accept(); }

void MobileDocTreeNodeWidget::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (!_controller || !rect().contains(event->position().toPoint()))
        return;
    // Opening a document can rebuild the tree and delete this row, so the controller pointer and
    // the record are copied first and no member is read afterwards.
    QPointer<MobileDocTreeController> c = _controller;
    const ZorvDocNode record = *_node->docNode;
    c->openDocNode(record);
    if (c && c->onDocNodeOpen) {
        // Called through a copy, so the function stays alive even if its own call replaces
        // onDocNodeOpen.
        const std::function<void(const ZorvDocNode &)> open = c->onDocNodeOpen;
        open(record);
    }
}

QList<ZorvDocNode> MobileDocTreeNodeWidget::subtreeRecords() const {
    QList<ZorvDocTreeNodePtr> all;
    _node->getList(all);
    QList<ZorvDocNode> out;
    out.reserve(all.size());
    for (const ZorvDocTreeNodePtr &n : all)
        out.append(*n->docNode);
    return out;
}

QCoro::Task<> MobileDocTreeNodeWidget::showCreateChildSheet() {
    QPointer<MobileDocTreeController> c = _controller;
    // The sheet's items work on this copy of the record, so they do not need the row or its node
    // once the sheet is open.
    const ZorvDocNode parent = *_node->docNode;
    QList<MobileActionSheetItem> items;
    items.append({.icon = MobileIcon(QStringLiteral("file-plus")), .label = QStringLiteral("新建节点"), .onTap = [c, parent] {
                      if (c)
                          fireAndForget(c->createDocNode(parent, std::nullopt));
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("git-branch")), .label = QStringLiteral("新建思维导图"), .onTap = [c, parent] {
                      if (c)
                          fireAndForget(c->createDocNode(parent, QStringLiteral("mindmap")));
                  }});
    co_await showMobileActionSheet(this, QStringLiteral("新建子节点"), std::move(items));
}

QCoro::Task<> MobileDocTreeNodeWidget::showNodeSheet() {
    QPointer<MobileDocTreeController> c = _controller;
    QPointer<MobileDocTreeNodeWidget> self(this);
    const ZorvDocTreeNodePtr node = _node;
    // A snapshot from the moment the sheet opens: "删除" passes on exactly these records, not
    // children added while the sheet is showing.
    const QList<ZorvDocNode> subtree = subtreeRecords();
    // The rename dialog is placed on the window, because the row may already be gone when the item
    // is tapped.
    QWidget *host = window();
    QPointer<QWidget> hostGuard(host);
    QList<MobileActionSheetItem> items;
    items.append({.icon = MobileIcon(QStringLiteral("pencil")), .label = QStringLiteral("重命名"), .onTap = [c, node, hostGuard] {
                      if (!c || !hostGuard)
                          return;
                      // The values go in as parameters, not captures: the closure is a temporary
                      // that dies after this statement, while parameters are copied into the
                      // coroutine's frame and live as long as it does.
                      fireAndForget([](QPointer<MobileDocTreeController> c, ZorvDocTreeNodePtr node,
                                       QPointer<QWidget> host) -> QCoro::Task<> {
                          MobileDialog::Validator validator = [](const QString &text) -> std::optional<QString> {
                              if (text.trimmed().isEmpty())
                                  return QStringLiteral("请输入文档名称");
                              return std::nullopt;
                          };
                          const std::optional<QString> title = co_await MobileDialog::showTextInput(
                              host, QStringLiteral("请输入文档名称"), QStringLiteral("重命名"), std::move(validator),
                              node->docNode->title.value_or(QString()));
                          // The controller is tested again, as it may have been destroyed while
                          // the dialog was waiting for input.
                          if (title && !title->isEmpty() && c)
                              co_await c->renameDocNode(node->docNode, *title);
                      }(c, node, hostGuard));
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("arrow-up")), .label = QStringLiteral("移动到上面"), .onTap = [c, node] {
                      if (c)
                          fireAndForget(c->moveDocNode(*node->docNode, -1));
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("arrow-down")), .label = QStringLiteral("移动到下面"), .onTap = [c, node] {
                      if (c)
                          fireAndForget(c->moveDocNode(*node->docNode, 1));
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("trash-2")), .label = QStringLiteral("删除"), .onTap = [c, subtree] {
                      if (c)
                          fireAndForget(c->deleteDocNodeList(subtree));
                  },
                  .destructive = true});
    co_await showMobileActionSheet(this, QStringLiteral("文档节点操作"), std::move(items));
}

} // namespace zorv
