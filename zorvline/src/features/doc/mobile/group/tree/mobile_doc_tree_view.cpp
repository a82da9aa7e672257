/*
 * Shows folders and the active folder's documents in a list that holds widgets only for the rows
 * in sight, and carries taps and drag and drop between document rows. A refresh flattens the
 * view's public values and the controller's visible nodes into _entries, hands the list a row
 * count and a factory, then restores the offset kept in the controller. The list calls that
 * factory by index while it scrolls, so _entries has to match the count last given to setRows.
 * Scrolling travels back through offsetChanged into the controller, which lets a rebuilt view
 * return to its place.
 */
#include "features/doc/mobile/group/tree/mobile_doc_tree_view.h"
#include "moc_mobile_doc_tree_view.cpp"

#include "features/doc/ui/tree/zorv_doc_tree.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_controller.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "features/doc/mobile/widgets/mobile_doc_tree_node_widget.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace zorv {

// ---- list ----

MobileDocTreeList::MobileDocTreeList(QWidget *parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    // Moves made by fitRange are ignored, because a shrinking range pushes the bar to a smaller
    // value that nobody chose. Other moves, including those made by rowAt, become the kept offset.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (_fitting || value == _offset)
            return;
        _offset = value;
        Q_EMIT offsetChanged(value);
    });
}

// An offset past the end is kept as given, since only the bar's value is limited; a negative one
// becomes 0.
void MobileDocTreeList::setOffset(int offset) {
    _offset = std::max(0, offset);
    fitRange();
}

// With 100 rows in a viewport 600 high the maximum is 100 * 48 + 32 - 600 = 4232, so a kept offset
// of 4500 shows 4232 and stays 4500. With 5 rows the sum is negative and the range becomes 0 to 0.
void MobileDocTreeList::fitRange() {
    QScrollBar *bar = verticalScrollBar();
    _fitting = true;
    bar->setRange(0, std::max(0, _count * rowHeight + bottomMargin - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setValue(std::min(_offset, bar->maximum()));
    _fitting = false;
}

// Old rows are hidden at once but deleted later by the event loop, so a row whose own handler led
// here is still alive when that handler returns.
void MobileDocTreeList::setRows(int count, std::function<QWidget *(int index)> make) {
    for (QWidget *w : std::as_const(_made)) {
        w->hide();
        w->deleteLater();
    }
    _made.clear();
    // Count and factory are replaced before fitRange, because a changed bar value calls
    // scrollContentsBy and through it placeRows at once.
    _count = count;
    _make = std::move(make);
    verticalScrollBar()->setSingleStep(rowHeight);
    fitRange();
    // Still needed after fitRange: when the bar's value did not change, nothing has made the new
    // rows yet.
    placeRows();
}

// Returns null for an index out of range. A row already made is returned without scrolling, even
// if it is partly cut off; otherwise the bar moves just far enough to show the whole row. For row
// 20 in a viewport 480 high at value 0, the bottom edge is 1008, so the bar goes to 528.
QWidget *MobileDocTreeList::rowAt(int index) {
    if (index < 0 || index >= _count)
        return nullptr;
    if (QWidget *w = _made.value(index))
        return w;
    const int top = index * rowHeight;
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + rowHeight > bar->value() + viewport()->height())
        bar->setValue(top + rowHeight - viewport()->height());
    placeRows();
    return _made.value(index);
}

// Brings _made in line with the bar's value: rows out of sight are dropped, missing ones are made,
// and the rest are moved. At offset 100 with a height of 480 the rows are 100 / 48 = 2 to 580 / 48
// = 12, and row 2 sits at y = -4. With no rows last is -1, so old widgets go and none are made.
void MobileDocTreeList::placeRows() {
    if (!_make)
        return;
    const int offset = verticalScrollBar()->value();
    const int first = std::max(0, offset / rowHeight);
    const int last = std::min(_count - 1, (offset + viewport()->height()) / rowHeight);
    for (auto it = _made.begin(); it != _made.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->hide();
            it.value()->deleteLater();
            it = _made.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        QWidget *w = _made.value(i);
        if (!w) {
            w = _make(i);
            // A null row is not stored, so the factory is asked for it again on the next pass.
            if (!w)
                continue;
            w->setParent(viewport());
            _made.insert(i, w);
        }
        // Kept rows are moved here as well, since scrollContentsBy does not shift the viewport's
        // contents itself. The show call is needed because a widget given a new parent is hidden.
        w->setGeometry(0, i * rowHeight - offset, viewport()->width(), rowHeight);
        w->show();
    }
}

// The height decides both the bar's range and how many rows fit, so the range is set first and the
// rows are placed from the resulting value.
void MobileDocTreeList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    fitRange();
    placeRows();
}

void MobileDocTreeList::scrollContentsBy(int, int) { placeRows(); }

// Paint events end here because the rows are child widgets that paint themselves and the viewport
// has nothing of its own to draw.
bool MobileDocTreeList::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Paint)
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- folder row ----

namespace {

// A folder's row. The active one is highlighted, has an open icon and a create button, and does
// not react to a tap; the others call onTap.
class MobileDocGroupRootTile : public QWidget {
public:
    MobileDocGroupRootTile(ZorvDocGroup group, bool active, std::function<void()> onTap, std::function<void()> onCreate,
                           std::function<void()> onMore)
        : _group(std::move(group)), _active(active), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("MobileDocGroupRow"));
        setProperty("groupUuid", _group.uuid);
        setProperty("active", _active);
        const MobileKitColors c = MobileKitColors::of(this);
        const QColor iconColor = _active ? c.primary : c.onSurfaceVariant;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 0, 0);
        row->setSpacing(0);
        auto *arrowBox = new QWidget;
        arrowBox->setFixedWidth(28);
        auto *arrow = new QHBoxLayout(arrowBox);
        arrow->setContentsMargins(0, 0, 0, 0);
        arrow->addWidget(mobileAdaptiveIcon(MobileIcon(_active ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right")),
                                            iconColor, 24));
        row->addWidget(arrowBox);
        row->addSpacing(6);
        row->addWidget(mobileAdaptiveIcon(MobileIcon(_active ? QStringLiteral("folder-open") : QStringLiteral("folder")), iconColor, 24));
        row->addSpacing(8);
        auto *title = new MobileKitText(_group.title && !_group.title->isEmpty() ? *_group.title : QStringLiteral("未命名文件夹"),
                                        MobileTextStyle::bodyMedium, _active,
                                        _active ? MobileKitText::Role::primary : MobileKitText::Role::onSurface, 1);
        title->setObjectName(QStringLiteral("MobileDocGroupRowTitle"));
        // The title's own width is ignored, so a long name is fitted into the space left over
        // instead of pushing the buttons out.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(title, 1);
        QList<QWidget *> actions;
        // onCreate is used only for the active folder and is dropped for the others. The list then
        // holds create first and more last, which the naming below relies on.
        if (_active)
            actions << new MobileDocTreeIconAction({.icon = QStringLiteral("circle-plus"), .tooltip = QStringLiteral("新建节点"),
                                                    .onPressed = std::move(onCreate), .color = c.primary});
        actions << new MobileDocTreeIconAction({.icon = QStringLiteral("ellipsis-vertical"), .tooltip = QStringLiteral("更多操作"),
                                                .onPressed = std::move(onMore), .color = iconColor});
        actions.last()->setObjectName(QStringLiteral("MobileDocGroupRowMore"));
        if (_active)
            actions.first()->setObjectName(QStringLiteral("MobileDocGroupRowCreate"));
        row->addWidget(new MobileDocTreeActionCluster(actions));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_active)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(MobileKitColors::of(this).primary, 10));
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 8, 8);
    }
    // Accepting the press makes this widget receive the matching release, and keeps the press from
    // going on to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // A release outside the row is no tap, so a finger can slide off to cancel.
        if (!_active && _onTap && rect().contains(event->position().toPoint())) {
            // The callback runs from a local copy, so it stays valid even if the call destroys
            // this tile.
            const std::function<void()> tap = _onTap;
            tap();
        }
    }

private:
    ZorvDocGroup _group;
    bool _active;
    std::function<void()> _onTap;
};

} // namespace

// ---- view ----

MobileDocTreeView::MobileDocTreeView(MobileDocTreeController *controller, QWidget *parent)
    : ui::MvcView(controller, parent), _list(new MobileDocTreeList) {
    setObjectName(QStringLiteral("MobileDocTreeView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_list);
    new MobileTouchScroll(_list);
    QPointer<MobileDocTreeView> self(this);
    // The position is stored in the controller because it has to outlive this view; refreshRows
    // reads it back.
    connect(_list, &MobileDocTreeList::offsetChanged, this, [self](int value) {
        if (self && self->treeController())
            self->treeController()->scrollOffset = value;
    });
}

MobileDocTreeController *MobileDocTreeView::treeController() const {
    return qobject_cast<MobileDocTreeController *>(controller());
}

// Two records of folder A around B, as in A, B, A2, give A2, B. Nodes go below the folder whose
// uuid equals docGroupId, with one extra level of depth; if folders exist but none matches, no
// node is listed. With no folders at all, the nodes form the whole list at their own depth.
QList<MobileDocTreeEntry> MobileDocTreeView::entries() const {
    QList<MobileDocTreeEntry> out;
    MobileDocTreeController *c = treeController();
    const QList<ZorvDocTreeNodePtr> nodes = c ? c->visibleNodes() : QList<ZorvDocTreeNodePtr>();
    // Folders once per uuid (a repeated one keeps its first place and the later record), then
    // the active folder when it is not among them.
    QList<ZorvDocGroup> folders;
    QHash<QString, qsizetype> place;
    for (const ZorvDocGroup &g : groups) {
        if (const auto it = place.constFind(g.uuid); it != place.constEnd()) {
            folders[*it] = g;
        } else {
            place.insert(g.uuid, folders.size());
            folders.append(g);
        }
    }
    if (activeGroup && !place.contains(activeGroup->uuid))
        folders.append(*activeGroup);
    if (folders.isEmpty()) {
        for (const ZorvDocTreeNodePtr &n : nodes)
            out.append({std::nullopt, n, 0});
        return out;
    }
    for (const ZorvDocGroup &g : std::as_const(folders)) {
        out.append({g, nullptr, 0});
        if (g.uuid == docGroupId)
            for (const ZorvDocTreeNodePtr &n : nodes)
                out.append({std::nullopt, n, 1});
    }
    return out;
}

void MobileDocTreeView::build() { refreshRows(); }

// The entries are replaced before setRows, because that call already makes rows from them. The
// offset comes last, since it needs the range of the new count; fitRange emits no offsetChanged,
// so the stored scrollOffset is not overwritten on the way.
void MobileDocTreeView::refreshRows() {
    MobileDocTreeController *c = treeController();
    if (!c)
        return;
    _entries = entries();
    QPointer<MobileDocTreeView> self(this);
    _list->setRows(int(_entries.size()), [self](int index) -> QWidget * { return self ? self->makeRow(index) : nullptr; });
    _list->setOffset(c->scrollOffset);
}

QWidget *MobileDocTreeView::makeRow(int index) {
    if (index < 0 || index >= _entries.size())
        return nullptr;
    const MobileDocTreeEntry &e = _entries[index];
    QPointer<MobileDocTreeView> self(this);
    if (e.group) {
        // The callbacks hold their own copy of the folder, because _entries can be replaced while
        // the tile still exists.
        const ZorvDocGroup g = *e.group;
        const bool active = g.uuid == docGroupId;
        return new MobileDocGroupRootTile(
            g, active,
            [self, g] {
                if (self && self->onGroupTap)
                    self->onGroupTap(g);
            },
            [self] {
                if (self)
                    self->showCreateSheet();
            },
            [self, g] {
                if (self && self->onGroupMore)
                    self->onGroupMore(g);
            });
    }
    auto *row = new MobileDocTreeNodeWidget(treeController(), e.node, e.depthOffset);
    // A dragged row asks the rows under the finger where it would land.
    connect(row, &MobileDocTreeNodeWidget::dragStarted, this, [self](MobileDocTreeNodeWidget *source, QPoint) {
        if (self)
            self->setProperty("dragUuid", source->node()->uuid());
    });
    // The drag handlers of this row share one record of the row last entered, so that enter and
    // leave calls stay paired. It is a QPointer because scrolling can delete that row during the
    // drag.
    auto hovered = std::make_shared<QPointer<MobileDocTreeNodeWidget>>();
    const ZorvDocTreeNodePtr dragged = e.node;
    connect(row, &MobileDocTreeNodeWidget::dragMoved, this, [self, hovered, dragged](QPoint at) {
        if (!self)
            return;
        MobileDocTreeNodeWidget *under = self->nodeRowAt(at);
        if (under != hovered->data()) {
            if (*hovered)
                (*hovered)->dragLeave();
            *hovered = under;
            if (under)
                under->dragEnter(dragged);
        }
        if (under)
            under->dragMove(at);
    });
    // The finger may be released over a row that no move event reported, so that row is entered
    // first and then gets the final position before the drop. Released over no row, the drag just
    // leaves the last one.
    connect(row, &MobileDocTreeNodeWidget::dragDropped, this, [self, hovered, dragged](QPoint at) {
        if (!self)
            return;
        MobileDocTreeNodeWidget *under = self->nodeRowAt(at);
        if (under && under != hovered->data()) {
            if (*hovered)
                (*hovered)->dragLeave();
            under->dragEnter(dragged);
        }
        if (under) {
            under->dragMove(at);
            under->drop(dragged);
        } else if (*hovered) {
            (*hovered)->dragLeave();
        }
        hovered->clear();
    });
    connect(row, &MobileDocTreeNodeWidget::dragCancelled, this, [hovered] {
        if (*hovered)
            (*hovered)->dragLeave();
        hovered->clear();
    });
    return row;
}

// Can scroll the list, because rowAt brings a row that is not made yet into sight. Returns null if
// no entry has the uuid, for example when the node is not among the visible ones.
MobileDocTreeNodeWidget *MobileDocTreeView::nodeRow(const QString &uuid) {
    for (int i = 0; i < _entries.size(); ++i)
        if (_entries[i].node && _entries[i].node->uuid() == uuid)
            return qobject_cast<MobileDocTreeNodeWidget *>(_list->rowAt(i));
    return nullptr;
}

// Looks only at rows that exist now and compares in the coordinates of their window. Folder rows
// fail the cast, so they are no drop targets.
MobileDocTreeNodeWidget *MobileDocTreeView::nodeRowAt(QPoint windowPosition) const {
    for (QWidget *w : _list->madeRows()) {
        auto *row = qobject_cast<MobileDocTreeNodeWidget *>(w);
        if (!row || !row->isVisible())
            continue;
        const QRect r(row->mapTo(row->window(), QPoint(0, 0)), row->size());
        if (r.contains(windowPosition))
            return row;
    }
    return nullptr;
}

// The sheet can outlast this view, so its items hold a guarded pointer to the controller and do
// nothing once that is gone. The two items differ only in the second argument of createDocNode.
void MobileDocTreeView::showCreateSheet() {
    QPointer<MobileDocTreeController> c = treeController();
    QList<MobileActionSheetItem> items;
    items.append({.icon = MobileIcon(QStringLiteral("file-plus")), .label = QStringLiteral("新建节点"), .onTap = [c] {
                      if (c)
                          fireAndForget(c->createDocNode(std::nullopt, std::nullopt));
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("git-branch")), .label = QStringLiteral("新建思维导图"), .onTap = [c] {
                      if (c)
                          fireAndForget(c->createDocNode(std::nullopt, QStringLiteral("mindmap")));
                  }});
    fireAndForget(showMobileActionSheet(this, QStringLiteral("新建节点"), std::move(items)));
}

} // namespace zorv
