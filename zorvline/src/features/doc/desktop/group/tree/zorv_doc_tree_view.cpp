/*
 * Draws the page sidebar as a header, a search row and one of two bodies: the tree of groups and
 * pages, or the list of search results. Each build() reads the controller and its host afresh,
 * flattens groups and pages into a list of items and hands it to the body, which stacks them by
 * height and makes widgets just for the rows in sight. Text in the search field switches build()
 * to the results instead. The group actions run as coroutines that show a dialog or call the host,
 * then refresh the page and the tree in that order. Since the view, the controller or the host may
 * go while such a coroutine waits, they are held in QPointers or asked for again after each wait.
 */
#include "features/doc/desktop/group/tree/zorv_doc_tree_view.h"
#include "moc_zorv_doc_tree_view.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/group/page/desktop_doc_colors.h"
#include "features/doc/ui/dialog/doc_dialog_card.h"
#include "features/doc/desktop/group/tree/create_doc_button.h"
#include "features/doc/desktop/group/tree/doc_group_tree_item.h"
#include "features/doc/desktop/group/tree/doc_sidebar_header.h"
#include "features/doc/desktop/group/tree/doc_tree_view_host.h"
#include "features/doc/desktop/group/tree/search/doc_page_search_result_widget.h"
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "features/doc/ui/repo/dialog/create_group_dialog.h"
#include "features/doc/desktop/repo/dialog/manage_group_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// "加载中..." under an expanded group whose first load runs.
class DocTreeLoadingRow : public QWidget {
public:
    DocTreeLoadingRow() {
        setObjectName(QStringLiteral("DocTreeLoadingRow"));
        // The animation is a child of the row and loops without end, so it stops when the row is
        // deleted, not when its load finishes.
        _spin = new QVariantAnimation(this);
        _spin->setStartValue(0.0);
        _spin->setEndValue(360.0);
        _spin->setDuration(900);
        _spin->setLoopCount(-1);
        // valueChanged carries a QVariant; the overload without arguments is chosen so that each
        // step just asks for a repaint, and paintEvent reads the angle itself.
        connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        _spin->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        const QColor muted = DesktopLayoutTokens::neutralMutedColor(t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double cy = height() / 2.0;
        p.setPen(QPen(muted, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt takes arc angles in sixteenths of a degree and counts them anticlockwise, so the
        // minus sign turns the three-quarter arc clockwise. At 90.0 the start angle is -1440. The
        // 10 px circle starts at 31 because half of the 2 px pen falls outside it, which fills a
        // box from 30 to 42.
        p.drawArc(QRectF(31, cy - 5, 10, 10), int(-_spin->currentValue().toDouble() * 16), 270 * 16);
        QFont f = font();
        f.setPixelSize(scaledTextPixels(12));
        p.setFont(f);
        // The text starts at 50: the left inset of 30, the 12 px spinner box and a gap of 8.
        p.drawText(QRectF(30 + 12 + 8, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("加载中..."));
    }

private:
    QVariantAnimation *_spin;
};

} // namespace

// ---- body

ZorvDocTreeBody::ZorvDocTreeBody(ZorvDocTreeController *controller, QWidget *parent)
    : QAbstractScrollArea(parent), _controller(controller) {
    setObjectName(QStringLiteral("ZorvDocTreeBody"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With neither the viewport nor the area filling itself, the background painted by
    // ZorvDocTreeView shows between and behind the rows.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // One step of the scroll bar moves by the height of one page row.
    verticalScrollBar()->setSingleStep(pageRowHeight);
}

namespace {

// What a row shows, to find it among new items: a group or a page; none for the others.
QString docTreeItemKey(const ZorvDocTreeBody::Item &item) {
    // The prefixes keep a group and a page apart even if their ids were equal, since both kinds
    // share one hash in setItems().
    if (item.kind == ZorvDocTreeBody::Item::Kind::group)
        return QStringLiteral("g:") + item.group.uuid;
    if (item.kind == ZorvDocTreeBody::Item::Kind::page && item.node)
        return QStringLiteral("p:") + item.node->uuid();
    // The empty key marks rows that cannot serve as an anchor: loading rows, the end space and a
    // page item without a node.
    return QString();
}

} // namespace

// Replaces the whole list and lays it out again. Steps depend on their order: the anchors are
// taken from the old items, then the items are swapped and stacked, then the scroll range is set,
// and only then can the old place be restored within that range.
void ZorvDocTreeBody::setItems(std::vector<Item> items) {
    // The rows in sight, top first, with their places in the view: the first of them still listed
    // keeps its place, whatever was added or taken above it.
    QList<std::pair<QString, int>> inSight;
    const int offset = verticalScrollBar()->value();
    // At the very top no anchor is taken, so the view stays at the top and rows added there come
    // into sight.
    if (offset > 0)
        for (const Item &item : _items)
            if (item.top + item.height > offset && item.top < offset + viewport()->height())
                if (const QString key = docTreeItemKey(item); !key.isEmpty())
                    inSight.append({key, item.top - offset});
    // Built rows are keyed by item index, which means nothing for the new list, so all of them go.
    // They are hidden at once but deleted later, which lets a handler of such a row that is still
    // running finish first.
    for (const QPointer<QWidget> &w : std::as_const(_builtRows))
        if (w) {
            w->hide();
            w->deleteLater();
        }
    _builtRows.clear();
    // The items must be in place before the scroll bar is touched: a changed value leads to
    // scrollContentsBy() and so to layoutRows() in the middle of this method.
    _items = std::move(items);
    int y = 0;
    for (Item &item : _items) {
        // Tops are running sums of the heights, so the items are sorted by top without gaps or
        // overlaps; the binary search in layoutRows() relies on this.
        item.top = y;
        switch (item.kind) {
        case Item::Kind::group:
            item.height = groupRowHeight;
            break;
        case Item::Kind::page:
            item.height = pageRowHeight;
            break;
        case Item::Kind::loading:
            item.height = loadingRowHeight;
            break;
        case Item::Kind::end:
            item.height = endSpace;
            break;
        }
        y += item.height;
    }
    _contentHeight = y;
    // The body scrolls even when its content is shorter than the view.
    verticalScrollBar()->setRange(0, std::max(0, _contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    // The anchors are tried from the top down, so if the first visible page was deleted or
    // collapsed away, the next one still listed holds the view.
    if (!inSight.isEmpty()) {
        QHash<QString, int> tops;
        for (const Item &item : _items)
            if (const QString key = docTreeItemKey(item); !key.isEmpty())
                tops.insert(key, item.top);
        for (const auto &[key, place] : std::as_const(inSight))
            if (const auto it = tops.constFind(key); it != tops.constEnd()) {
                // An item 10 px above the edge has place -10; if its new top is 130, the value
                // becomes 140 and it is again cut by 10 px. The scroll bar clamps the value, so
                // near the end of a shorter list the place may shift.
                verticalScrollBar()->setValue(*it - place);
                break;
            }
    }
    // Needed even after setValue(), which reports nothing when the value stays the same although
    // the items have changed.
    layoutRows();
}

// The row is made without a parent; layoutRows() puts it into the viewport.
QWidget *ZorvDocTreeBody::makeLoadingRow() { return new DocTreeLoadingRow; }

// Places widgets for the items that cross the viewport and hides the rest. Page rows come from a
// pool and are given another node as the view moves, so their number follows the viewport height,
// not the size of the tree. Group and loading rows are built once per item index and kept until
// the next setItems().
void ZorvDocTreeBody::layoutRows() {
    const int offset = verticalScrollBar()->value();
    const int w = viewport()->width();
    const int bottom = offset + viewport()->height();
    // Finds the first item whose bottom edge lies below the offset. At offset 100 an item from 60
    // to 100 is skipped, while one from 70 to 110 is the first to be laid out.
    auto first = std::lower_bound(_items.begin(), _items.end(), offset,
                                  [](const Item &item, int y) { return item.top + item.height <= y; });
    int pool = 0;
    QSet<int> shown;
    for (auto it = first; it != _items.end() && it->top < bottom; ++it) {
        const int index = int(it - _items.begin());
        const QRect box(0, it->top - offset, w, it->height);
        if (it->kind == Item::Kind::page) {
            ZorvDocNodeTreeNodeWidget *row = nullptr;
            // The pool is handed out in order from the top, so a given widget shows different
            // pages over time; no code may keep a page row as standing for one page.
            if (pool < _pagePool.size()) {
                row = _pagePool[pool];
                row->setNode(it->node, it->indent);
            } else {
                row = new ZorvDocNodeTreeNodeWidget(_controller, it->node, it->indent, viewport());
                _pagePool.append(row);
            }
            ++pool;
            row->setGeometry(box);
            row->show();
            continue;
        }
        // The end item is blank space that adds to the scroll height and has no widget.
        if (it->kind == Item::Kind::end)
            continue;
        // The entry is a QPointer, so a row deleted elsewhere reads as null and is built again
        // here. An entry also stays null when there is no group row factory or it returns null,
        // and is then tried again at the next layout.
        QPointer<QWidget> &built = _builtRows[index];
        if (!built) {
            built = it->kind == Item::Kind::group ? (_groupRow ? _groupRow(*it, viewport()) : nullptr) : makeLoadingRow();
            if (!built)
                continue;
            // Matters for the loading row, which has no parent yet. Giving a widget a new parent
            // hides it, so show() has to follow.
            built->setParent(viewport());
        }
        built->setGeometry(box);
        built->show();
        shown.insert(index);
    }
    // Pool rows beyond those used in this pass still hold pages from an earlier one and would lie
    // over the others.
    for (int i = pool; i < _pagePool.size(); ++i)
        _pagePool[i]->hide();
    // Built rows out of sight are hidden rather than deleted, so scrolling back shows the same
    // widget again.
    for (auto it = _builtRows.begin(); it != _builtRows.end(); ++it)
        if (it.value() && !shown.contains(it.key()))
            it.value()->hide();
}

void ZorvDocTreeBody::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The range depends on the viewport height, so it follows every resize; growing the view near
    // the end lowers the maximum and with it the current value.
    verticalScrollBar()->setRange(0, std::max(0, _contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    // A change of width alone leaves the scroll bar as it was, so the rows are laid out here
    // explicitly to take the new width.
    layoutRows();
}

// The distances are ignored: layoutRows() works out every place from the scroll bar's value, so no
// error can add up over many small steps.
void ZorvDocTreeBody::scrollContentsBy(int, int) { layoutRows(); }

bool ZorvDocTreeBody::viewportEvent(QEvent *event) { return QAbstractScrollArea::viewportEvent(event); }

// isVisibleTo() asks about the row relative to the viewport, so the answer holds even while the
// tree itself is hidden, for instance behind the search results. Unused pool rows are left out.
QList<ZorvDocNodeTreeNodeWidget *> ZorvDocTreeBody::visiblePageRows() const {
    QList<ZorvDocNodeTreeNodeWidget *> out;
    for (ZorvDocNodeTreeNodeWidget *row : _pagePool)
        if (row->isVisibleTo(viewport()))
            out.append(row);
    std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    return out;
}

QList<DocGroupTreeItem *> ZorvDocTreeBody::visibleGroupRows() const {
    QList<DocGroupTreeItem *> out;
    for (const QPointer<QWidget> &w : _builtRows)
        if (auto *g = qobject_cast<DocGroupTreeItem *>(w.data()); g && g->isVisibleTo(viewport()))
            out.append(g);
    // Sorted by place because the built rows are looked up by index and may have been added in any
    // order while scrolling.
    std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    return out;
}

QList<QWidget *> ZorvDocTreeBody::visibleLoadingRows() const {
    QList<QWidget *> out;
    // Told apart by object name because the loading row's class has no Q_OBJECT, so qobject_cast
    // cannot find it.
    for (const QPointer<QWidget> &w : _builtRows)
        if (w && w->objectName() == QStringLiteral("DocTreeLoadingRow") && w->isVisibleTo(viewport()))
            out.append(w);
    return out;
}

// Looks only among rows laid out now: a page that is scrolled out of sight or lies in a collapsed
// group gives null, though it may well be in the tree.
ZorvDocNodeTreeNodeWidget *ZorvDocTreeBody::pageRowOf(const QString &uuid) const {
    for (ZorvDocNodeTreeNodeWidget *row : visiblePageRows())
        if (row->node() && row->node()->docNode->uuid == uuid)
            return row;
    return nullptr;
}

// ---- view

ZorvDocTreeView::ZorvDocTreeView(ZorvDocTreeController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvDocTreeView"));
    QPointer<ZorvDocTreeView> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    _header = new DocSidebarHeader(controller);
    column->addWidget(_header);
    column->addSpacing(8);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(6);
    QPointer<ZorvDocTreeController> c(controller);
    DesktopSidebarSearchField::Settings s;
    // The field edits the controller's own text object, the same one isSearchMode() and
    // buildSearchResults() read, so the view keeps no copy of the keyword.
    s.controller = controller->searchController();
    s.hint = QStringLiteral("搜索文档...");
    s.onChanged = [c](const QString &) {
        if (c)
            fireAndForget(c->searchDoc());
    };
    s.onClear = [c] {
        if (c)
            c->clearSearch();
    };
    s.autofocus = false;
    s.neutral = true;
    _search = new DesktopSidebarSearchField(s);
    _search->setObjectName(QStringLiteral("DocTreeSearchField"));
    searchRow->addWidget(_search, 1);
    _createGroup = new DesktopButton({.icon = QStringLiteral("plus"),
                                      .tooltip = QStringLiteral("创建分组"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                      .onPressed =
                                          [self] {
                                              if (self)
                                                  fireAndForget(self->showCreateGroupDialog());
                                          },
                                      .iconSize = 20});
    _createGroup->setObjectName(QStringLiteral("DocTreeCreateGroupButton"));
    searchRow->addWidget(_createGroup);
    column->addLayout(searchRow);
    column->addSpacing(10);
    _body = new ZorvDocTreeBody(controller);
    // The body knows nothing of group actions and gets its group rows from the view through this
    // factory. It returns null once the view is gone, which layoutRows() accepts.
    _body->setGroupRowFactory([self](const ZorvDocTreeBody::Item &item, QWidget *parent) -> QWidget * {
        return self ? self->makeGroupRow(item, parent) : nullptr;
    });
    column->addWidget(_body, 1);
    _results = new QScrollArea;
    _results->setObjectName(QStringLiteral("DocTreeSearchResults"));
    _results->setFrameShape(QFrame::NoFrame);
    _results->setWidgetResizable(true);
    _results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _results->viewport()->setAutoFillBackground(false);
    _results->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _results->hide();
    // The results and the tree have the same stretch and take the same place in the column;
    // build() shows one and hides the other.
    column->addWidget(_results, 1);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [self] {
        if (self)
            self->update();
    });
}

// The static cast holds because the constructor takes only a ZorvDocTreeController; replacing it
// with another kind of controller would break every caller here.
ZorvDocTreeController *ZorvDocTreeView::treeController() const { return static_cast<ZorvDocTreeController *>(controller()); }

ZorvDocTreeHost *ZorvDocTreeView::host() const {
    ZorvDocTreeController *c = treeController();
    return c ? c->docGroupController() : nullptr;
}

// A cast between two interfaces of the same object. It gives null when there is no host, or when
// the host does not also implement DocTreeViewHost, and the callers check for that.
DocTreeViewHost *ZorvDocTreeView::viewHost() const { return dynamic_cast<DocTreeViewHost *>(host()); }

bool ZorvDocTreeView::isSearchMode() const {
    ZorvDocTreeController *c = treeController();
    // Any character counts, spaces too.
    return c && !c->searchController()->text().isEmpty();
}

QList<DocPageSearchResultWidget *> ZorvDocTreeView::searchResultWidgets() const {
    QList<DocPageSearchResultWidget *> out;
    for (const QPointer<DocPageSearchResultWidget> &w : _resultWidgets)
        if (w)
            out.append(w);
    return out;
}

void ZorvDocTreeView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), DesktopDocColors::surfaceMix());
}

// Flattens groups and pages into rows from the top down. Group A expanded with two pages, followed
// by a collapsed group B, gives five items: A, its two pages, B and the end space. Without a
// controller the list is empty and lacks even the end item.
std::vector<ZorvDocTreeBody::Item> ZorvDocTreeView::buildTreeItems() {
    std::vector<ZorvDocTreeBody::Item> items;
    ZorvDocTreeController *c = treeController();
    if (!c)
        return items;
    ZorvDocTreeHost *h = host();
    const QList<ZorvDocGroup> groups = h ? h->treeDocGroups() : QList<ZorvDocGroup>();
    const std::optional<QString> currentGroupId = h ? h->treeDocGroupId() : std::nullopt;
    using Kind = ZorvDocTreeBody::Item::Kind;
    auto addRun = [&](const std::optional<QString> &groupId, int indent) {
        const QList<ZorvDocTreeNodePtr> rows = c->getExpandedDocNodeList(groupId);
        items.reserve(items.size() + rows.size() + 2);
        for (const ZorvDocTreeNodePtr &node : rows) {
            ZorvDocTreeBody::Item item;
            item.kind = Kind::page;
            item.node = node;
            item.indent = indent;
            items.push_back(std::move(item));
        }
    };
    // Without groups the pages stand alone, with no group row above them and no indent.
    if (groups.isEmpty()) {
        addRun(currentGroupId, 0);
    } else {
        // Set as soon as the active group is met, even a collapsed one; otherwise its pages would
        // appear at the bottom of the list although the user folded them.
        bool currentShown = false;
        for (const ZorvDocGroup &g : groups) {
            if (currentGroupId && g.uuid == *currentGroupId)
                currentShown = true;
            const bool expanded = c->isDocGroupExpanded(g.uuid);
            // Asked before loadingDocGroupIds is read below, so a load that begins here can show
            // its loading row in this same build.
            if (expanded)
                c->ensureDocGroupTreeLoaded(g.uuid);
            ZorvDocTreeBody::Item row;
            row.kind = Kind::group;
            row.group = g;
            row.expanded = expanded;
            items.push_back(row);
            if (!expanded)
                continue;
            const bool loading = c->loadingDocGroupIds.contains(g.uuid);
            // The loading row stands only for a first load. While a group that already has a tree
            // loads again, its present pages stay on screen instead of flickering away.
            if (loading && !c->getDocTreeForGroup(g.uuid)) {
                ZorvDocTreeBody::Item wait;
                wait.kind = Kind::loading;
                wait.group = g;
                items.push_back(wait);
                continue;
            }
            addRun(g.uuid, 12);
        }
        // The route's group when it is not one of the repository's.
        if (!currentShown && currentGroupId)
            addRun(currentGroupId, 0);
    }
    ZorvDocTreeBody::Item end;
    end.kind = Kind::end;
    items.push_back(end);
    return items;
}

// The actions hold copies of the group taken when the row is built, so they act on that state of
// it. The body drops its group rows at each setItems(), which brings in new copies.
QWidget *ZorvDocTreeView::makeGroupRow(const ZorvDocTreeBody::Item &item, QWidget *parent) {
    QPointer<ZorvDocTreeView> self(this);
    QPointer<ZorvDocTreeController> c(treeController());
    const ZorvDocGroup group = item.group;
    const QString uuid = group.uuid;
    const std::optional<QString> repoId = group.docRepoId;
    // Returns the action for one page type; no type stands for a plain page. The parent passed on
    // is none, so the page is created at the top level of this group.
    auto create = [c, uuid, repoId](std::optional<QString> type) {
        return [c, uuid, repoId, type] {
            if (c)
                fireAndForget(c->createDocNode(std::nullopt, type, uuid, repoId));
        };
    };
    DocGroupTreeItem::Actions a;
    a.createDoc = create(std::nullopt);
    a.createMindMap = create(QStringLiteral("mindmap"));
    a.createDrawboard = create(QStringLiteral("drawboard"));
    a.rename = [self, group] {
        if (self)
            fireAndForget(self->showRenameGroupDialog(group));
    };
    a.remove = [self, group] {
        if (self)
            fireAndForget(self->confirmDeleteGroup(group));
    };
    a.moveUp = [self, group] {
        if (self)
            fireAndForget(self->moveGroup(group, -1));
    };
    a.moveDown = [self, group] {
        if (self)
            fireAndForget(self->moveGroup(group, 1));
    };
    a.manage = [self] {
        if (self)
            fireAndForget(self->showManageGroupDialog());
    };
    a.toggleExpanded = [c, uuid] {
        if (c)
            c->toggleDocGroupExpanded(uuid);
    };
    // Every page may be dropped on a group row, including one that already belongs to the group.
    a.mayDrop = [](const ZorvDocTreeNodePtr &) { return true; };
    a.dropped = [c, uuid, repoId](const ZorvDocTreeNodePtr &node) {
        if (c)
            fireAndForget(c->moveDocNodeToGroup(node, uuid, repoId));
    };
    auto *button = new CreateDocButton(c, nullptr, uuid, repoId);
    return new DocGroupTreeItem(group, item.expanded, button, std::move(a), parent);
}

// Brings the result blocks in line with the controller's results by position, reusing the widgets
// there are. Going from five results to two keeps the first two blocks with new controllers and
// removes the last three. The caller must have made sure there is a controller.
void ZorvDocTreeView::buildSearchResults() {
    ZorvDocTreeController *c = treeController();
    const QString keyword = c->searchController()->text();
    if (!_resultList) {
        _resultList = new QWidget;
        _resultList->setObjectName(QStringLiteral("DocTreeSearchResultList"));
        _resultList->setAutoFillBackground(false);
        _resultColumn = new QVBoxLayout(_resultList);
        _resultColumn->setContentsMargins(0, 0, 0, 0);
        _resultColumn->setSpacing(0);
        // The end space and the stretch come after the blocks. Inserting a block at index i keeps
        // them last: with three results the blocks take 0 to 2, the space 3 and the stretch 4.
        _resultColumn->addSpacing(ZorvDocTreeBody::endSpace);
        _resultColumn->addStretch(1);
        _results->setWidget(_resultList);
    }
    // A block kept from the last build takes its new controller (a collapsed page stays collapsed).
    const qsizetype count = c->searchResults.size();
    for (qsizetype i = 0; i < count; ++i) {
        auto *controller = new DocPageSearchResultController(keyword, c->searchResults[i]);
        if (i < _resultWidgets.size() && _resultWidgets[i]) {
            DocPageSearchResultWidget *w = _resultWidgets[i];
            ui::MvcController *old = w->controller();
            // The block owns its controller, so both go together. The old controller is released
            // only after the new one is set, so the block never points to a deleted one.
            controller->setParent(w);
            w->setController(controller);
            if (old)
                old->deleteLater();
            continue;
        }
        auto *w = new DocPageSearchResultWidget(controller);
        controller->setParent(w);
        _resultColumn->insertWidget(int(i), w);
        if (i < _resultWidgets.size())
            _resultWidgets[i] = w;
        else
            _resultWidgets.append(w);
    }
    while (_resultWidgets.size() > count) {
        QPointer<DocPageSearchResultWidget> w = _resultWidgets.takeLast();
        if (w) {
            // Hidden at once because the deletion waits for the event loop, and until then the
            // block would still take up room in the column.
            w->hide();
            w->deleteLater();
        }
    }
}

// In search mode the tree items are left as they are and no group load is started from here; the
// first build after the search is cleared makes them anew.
void ZorvDocTreeView::build() {
    ZorvDocTreeController *c = treeController();
    if (!c || !_body)
        return;
    _header->syncFromControllers();
    if (isSearchMode()) {
        _body->hide();
        _results->show();
        buildSearchResults();
        return;
    }
    _results->hide();
    _body->show();
    _body->setItems(buildTreeItems());
}

// The page is refreshed before the tree because the view takes its list of groups from the host.
// Both pointers are taken by value, as a coroutine outlives its caller's references, and are
// checked again after each wait. Either one being gone ends the work quietly.
QCoro::Task<> refreshTreeAfterGroupChange(QPointer<QWidget> alive, QPointer<ZorvDocTreeController> controller) {
    if (!alive || !controller)
        co_return;
    if (auto *host = dynamic_cast<DocTreeViewHost *>(controller->docGroupController()))
        co_await host->refreshPage();
    if (!alive || !controller)
        co_return;
    co_await controller->refresh();
    if (alive && controller)
        controller->updateView();
}

// A delta of -1 moves the group up and 1 moves it down. Nothing happens at either end of the list,
// for a group no longer in it, or without group tabs.
QCoro::Task<> ZorvDocTreeView::moveGroup(ZorvDocGroup group, int delta) {
    QPointer<ZorvDocTreeView> self(this);
    QPointer<ZorvDocTreeController> c(treeController());
    DocTreeViewHost *vh = viewHost();
    if (!vh || !vh->hasGroupTabs())
        co_return;
    const QList<ZorvDocGroup> groups = vh->sidebarGroups();
    int index = -1;
    for (int i = 0; i < groups.size(); ++i)
        if (groups[i].uuid == group.uuid)
            index = i;
    if (index < 0 || index + delta < 0 || index + delta >= groups.size())
        co_return;
    // The new index counts places before the group is taken out: one place down is +2.
    const int newIndex = delta < 0 ? index - 1 : index + 2;
    // With groups A, B and C, moving B down passes 1 and 3: the place after C, which becomes 2
    // once B is taken out. Moving B up passes 1 and 0. If the order was not stored, the tree stays
    // as it is.
    const bool stored = co_await vh->reorderGroupTabs(index, newIndex);
    if (!stored || !self || !c)
        co_return;
    co_await refreshTreeAfterGroupChange(self.data(), c);
}

QCoro::Task<> ZorvDocTreeView::confirmDeleteGroup(ZorvDocGroup group) {
    QPointer<ZorvDocTreeView> self(this);
    QPointer<ZorvDocTreeController> c(treeController());
    const QString name = group.title && !group.title->isEmpty() ? *group.title : QStringLiteral("未命名分组");
    const std::optional<bool> ok = co_await showDocConfirmDialog(
        this, QStringLiteral("确认删除"), QStringLiteral("确定要删除分组「") + name + QStringLiteral("」吗？此操作不可撤销。"));
    // Only an explicit yes goes on; a refusal and a dialog closed without an answer both end here.
    if (ok != true || !self)
        co_return;
    // Asked for again rather than kept from before the dialog, since the host may have changed or
    // gone while it was open.
    DocTreeViewHost *vh = self->viewHost();
    if (vh && vh->hasGroupTabs())
        co_await vh->deleteGroup(group);
    if (!self)
        co_return;
    co_await refreshTreeAfterGroupChange(self.data(), c);
}

QCoro::Task<> ZorvDocTreeView::showRenameGroupDialog(ZorvDocGroup group) {
    QPointer<ZorvDocTreeView> self(this);
    QPointer<ZorvDocTreeController> c(treeController());
    const QString start = group.title.value_or(QString());
    // The text is shared with the dialog because the field is destroyed with it, while the name is
    // read afterwards. It starts as the present title, so confirming without typing keeps that
    // title.
    auto typed = std::make_shared<QString>(start);
    auto builder = [start, typed]() -> QWidget * {
        DesktopFieldDecorationOptions o;
        o.labelText = QStringLiteral("分组名称");
        o.hintText = QStringLiteral("请输入分组名称");
        auto *field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
        field->setObjectName(QStringLiteral("DocGroupRenameField"));
        // 360 wide, narrower in a small window.
        field->setMaximumWidth(360);
        field->setText(start);
        QPointer<DesktopTextField> f(field);
        QObject::connect(field, &DesktopTextField::textChanged, field, [typed](const QString &t) { *typed = t; });
        QObject::connect(field, &DesktopTextField::submitted, field, [f] {
            if (f)
                closeDesktopDialog(f, true);
        });
        auto *cancel = docDialogButton(QStringLiteral("取消"), DocDialogButtonKind::secondary, [f] {
            if (f)
                closeDesktopDialog(f, false);
        });
        auto *ok = docDialogButton(QStringLiteral("确定"), DocDialogButtonKind::primary, [f] {
            if (f)
                closeDesktopDialog(f, true);
        });
        ok->setObjectName(QStringLiteral("DocGroupRenameConfirm"));
        auto *card = new DocDialogCard(QStringLiteral("重命名分组"), field, {cancel, ok});
        card->setObjectName(QStringLiteral("DocGroupRenameDialog"));
        // The field is not yet part of a shown dialog while the builder runs, so the focus is set
        // on the next turn of the event loop.
        QTimer::singleShot(0, field, [f] {
            if (f)
                f->edit()->setFocus(Qt::OtherFocusReason);
        });
        return card;
    };
    const QVariant result = co_await showDesktopDialog(this, builder);
    const QString name = typed->trimmed();
    // The dialog may close with something other than a bool, which counts as cancelled. A name of
    // spaces alone is trimmed to nothing and dropped, so a group is not renamed to a blank title;
    // "  Plan " becomes "Plan".
    if (!self || result.typeId() != QMetaType::Bool || !result.toBool() || name.isEmpty())
        co_return;
    // Changes only this coroutine's copy; the sidebar shows the new name after the refresh below.
    group.title = name;
    DocTreeViewHost *vh = self->viewHost();
    if (vh && vh->hasGroupTabs())
        co_await vh->updateGroup(group);
    if (!self)
        co_return;
    co_await refreshTreeAfterGroupChange(self.data(), c);
}

QCoro::Task<> ZorvDocTreeView::showCreateGroupDialog() {
    QPointer<ZorvDocTreeView> self(this);
    QPointer<ZorvDocTreeController> c(treeController());
    DocTreeViewHost *vh = viewHost();
    if (!vh || !vh->hasGroupTabs())
        co_return;
    const std::optional<ZorvDocRepository> repository = vh->sidebarRepository();
    auto *controller = new CreateGroupController(vh->sidebarGroups(),
                                                 repository ? std::optional<QString>(repository->uuid) : std::nullopt);
    const bool created = co_await CreateGroupDialog::show(this, controller);
    if (!created || !self)
        co_return;
    // Creating a group leaves the pages of the others untouched, so only the group tabs are loaded
    // again here, without the full refresh that the other group actions use. The view is then
    // updated to list the new group.
    if (DocTreeViewHost *h = self->viewHost())
        co_await h->refreshGroupTabs();
    if (c)
        c->updateView();
}

QCoro::Task<> ZorvDocTreeView::showManageGroupDialog() {
    QPointer<ZorvDocTreeView> self(this);
    QPointer<ZorvDocTreeController> c(treeController());
    DocTreeViewHost *vh = viewHost();
    // The id of the loaded repository comes first, then the id the host gives for the sidebar.
    // With neither, or with an empty one, the dialog does not open.
    std::optional<QString> repoId;
    if (vh) {
        if (const std::optional<ZorvDocRepository> r = vh->sidebarRepository())
            repoId = r->uuid;
        else
            repoId = vh->sidebarDocRepoId();
    }
    if (!repoId || repoId->isEmpty())
        co_return;
    co_await ManageGroupDialog::show(this, *repoId);
    // Only while the tree is still on screen.
    if (!self)
        co_return;
    // The dialog reports no result here, so the page and the tree are refreshed after it closes
    // even if nothing was changed in it.
    co_await refreshTreeAfterGroupChange(self.data(), c);
}

} // namespace zorv
