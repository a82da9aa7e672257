/*
 * Keeps the mind-map tree in memory: its edits, searches, change notices, geometry and layout.
 * Parents own their children through shared pointers, and nodes are handed out with
 * shared_from_this, so a node has to be owned by a shared pointer. Content setters change the
 * record in info, drop the cached sizes and then notify listeners; they do not lay out anything
 * themselves. A call to layout then refreshes depths, parent links, sizes and positions, which the
 * geometry and drop-target queries read. Walks over the tree use explicit stacks, so depth does
 * not consume call stack.
 */
#include "zorv_mindmap/data/mind_node.h"

#include "zorv_mindmap/data/line_path.h"
#include "zorv_mindmap/data/preview_position.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorvline_shared/broadcast.h"

#include <QFont>

#include <algorithm>

namespace zorv::mindmap {

namespace {

// Names the entry in a node's properties where layout records the style the node was last measured
// with.
const QString &mindStyleKey() {
    static const QString key = QStringLiteral("mindStyle");
    return key;
}

} // namespace

// Lives behind a shared pointer so that subscriptions can refer to it weakly. The map is ordered
// by id, so listeners run in the order they were added.
struct MindNode::Listeners {
    std::map<quint64, std::shared_ptr<std::function<void()>>> callbacks;
    quint64 nextId = 0;
};

// A null record is replaced by a fresh one, because the other methods dereference info without a
// check.
MindNode::MindNode(MindNodeInfoPtr record, int nodeDepth) : info(std::move(record)), depth(nodeDepth) {
    if (!info)
        info = std::make_shared<MindNodeInfo>();
}

MindNodePtr MindNode::create() { return std::make_shared<MindNode>(std::make_shared<MindNodeInfo>()); }

MindNodePtr MindNode::create(MindNodeInfoPtr record, int nodeDepth) {
    return std::make_shared<MindNode>(std::move(record), nodeDepth);
}

MindNode::~MindNode() {
    // Deep trees are torn down without recursion.
    if (children.empty())
        return;
    MindNodeList pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        MindNodePtr node = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means only this loop still holds the node. Its children are moved to the
        // pending list first, so its own destructor finds nothing to do. A node also held
        // elsewhere keeps its subtree.
        if (node && node.use_count() == 1) {
            for (auto &child : node->children)
                pending.push_back(std::move(child));
            node->children.clear();
        }
    }
}

// Two distinct objects count as the same node when their uuids match, and two null pointers are
// equal as well.
bool MindNode::same(const MindNode *a, const MindNode *b) {
    if (a == b)
        return true;
    return a && b && a->info->uuid == b->info->uuid;
}

qsizetype MindNode::indexOf(const MindNodeList &list, const MindNode *node) {
    if (!node)
        return -1;
    // The very object first, so that duplicate uuids still find the right node.
    for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
        if (list[size_t(i)].get() == node)
            return i;
    // Fallback for a node that is a different object with the same uuid. Empty slots in the list
    // are skipped, and the first match wins.
    for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
        if (list[size_t(i)] && list[size_t(i)]->info->uuid == node->info->uuid)
            return i;
    return -1;
}

// ---- listeners ----

Subscription MindNode::addListener(std::function<void()> listener) {
    if (!_listeners)
        _listeners = std::make_shared<Listeners>();
    // Ids start at 1 and are not reused, so an old subscription cannot remove a later listener.
    const quint64 id = ++_listeners->nextId;
    _listeners->callbacks.emplace(id, std::make_shared<std::function<void()>>(std::move(listener)));
    // The subscription holds the table weakly: it does not keep it alive, and ending it after the
    // node is gone does nothing.
    std::weak_ptr<Listeners> weak = _listeners;
    return Subscription([weak, id] {
        if (auto listeners = weak.lock())
            listeners->callbacks.erase(id);
    });
}

void MindNode::notifyListeners() {
    if (!_listeners || _listeners->callbacks.empty())
        return;
    // A listener may unsubscribe (itself or others) while being called.
    std::vector<std::pair<quint64, std::weak_ptr<std::function<void()>>>> snapshot;
    // The loop below walks this copy, as erasing from the map while iterating it would break the
    // iterator. Listeners added during the round wait for the next one.
    for (const auto &[id, callback] : _listeners->callbacks)
        snapshot.emplace_back(id, callback);
    // A listener may release the last reference to this node; the table has to survive until the
    // loop ends.
    const std::shared_ptr<Listeners> keep = _listeners;
    for (const auto &[id, weak] : snapshot) {
        // Skips a listener that an earlier one in this round has unsubscribed.
        if (!keep->callbacks.count(id))
            continue;
        // The locked pointer keeps the function object alive even if it unsubscribes itself while
        // running.
        if (auto callback = weak.lock())
            (*callback)();
    }
}

// ---- tree operations ----

void MindNode::visitChildren(const std::function<void(MindNode &)> &visitor) {
    // Visits this node first, then its descendants, collapsed ones included. Children are pushed
    // in reverse so the first is popped first. The stack holds raw pointers, so the visitor must
    // not destroy nodes that are still waiting; children it adds to the current node are visited
    // too.
    std::vector<MindNode *> stack{this};
    while (!stack.empty()) {
        MindNode *node = stack.back();
        stack.pop_back();
        visitor(*node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

MindNodeList MindNode::getNodeList() {
    MindNodeList list;
    visitChildren([&](MindNode &node) { list.push_back(node.shared_from_this()); });
    return list;
}

// Searches in the same order as visitChildren, with its own loop so that it can stop at the first
// match.
MindNodePtr MindNode::getNodeByUuid(const QString &uuid) {
    std::vector<MindNode *> stack{this};
    while (!stack.empty()) {
        MindNode *node = stack.back();
        stack.pop_back();
        if (node->info->uuid == uuid)
            return node->shared_from_this();
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

// A node without a parent gets 0; one whose parent no longer lists it gets -1.
int MindNode::getIndex() const {
    const MindNodePtr p = parent();
    if (!p)
        return 0;
    return int(indexOf(p->children, this));
}

// Returns a copy stamped with the current place in the tree and leaves the live record alone.
// Without a parent, copyWith receives no parent id and the copy keeps the one already stored.
MindNodeInfoPtr MindNode::createNodeInfo() const {
    const MindNodePtr p = parent();
    return info->copyWith(getIndex(), p ? std::optional<QString>(p->info->uuid) : std::nullopt);
}

void MindNode::insert(qsizetype index, const MindNodePtr &node) {
    // An index outside the children (a stale record, -1 for a missing node) is clamped.
    index = std::clamp<qsizetype>(index, 0, qsizetype(children.size()));
    children.insert(children.begin() + index, node);
    node->setParent(shared_from_this());
    // Only the inserted node gets its new depth; its descendants keep theirs until the next
    // layout. Nothing is removed from a former parent either, so a move has to detach the node
    // first.
    node->depth = depth + 1;
}

void MindNode::addNodeToChildren(const MindNodePtr &node) { insert(qsizetype(children.size()), node); }

// Makes the node the next sibling of this one. Does nothing when this node has no parent or is not
// in its parent's list.
void MindNode::addNodeToNext(const MindNodePtr &node) {
    const MindNodePtr p = parent();
    if (!p)
        return;
    const qsizetype index = indexOf(p->children, this);
    if (index < 0)
        return;
    p->insert(index + 1, node);
}

void MindNode::deleteNode() {
    const MindNodePtr p = parent();
    if (!p)
        return;
    const qsizetype index = indexOf(p->children, this);
    // The erase may drop the last reference to this node, so none of its members are touched
    // afterwards.
    if (index >= 0)
        p->children.erase(p->children.begin() + index);
}

// Hands the detached subtree to the caller, whose pointer may now be its only owner. An index out
// of range gives null and changes nothing.
MindNodePtr MindNode::removeAt(qsizetype index) {
    if (index < 0 || index >= qsizetype(children.size()))
        return nullptr;
    MindNodePtr node = children[size_t(index)];
    children.erase(children.begin() + index);
    return node;
}

// ---- queries ----

MindNodePtr MindNode::root() {
    // Climbs parent links until a node has none; a detached node is its own root.
    MindNodePtr node = shared_from_this();
    while (MindNodePtr p = node->parent())
        node = p;
    return node;
}

MindNodePtr MindNode::previous() const {
    const MindNodePtr p = parent();
    if (!p)
        return nullptr;
    const qsizetype index = indexOf(p->children, this);
    if (index < 0)
        return nullptr;
    // Among siblings A, B, C this gives A for B. For A, which has nothing before it, the result is
    // the following sibling B, and an only child gets its parent.
    if (index > 0)
        return p->children[size_t(index - 1)];
    if (p->children.size() > 1)
        return p->children[1];
    return p;
}

bool MindNode::isZorvLink() const { return info->zorvLink && !info->zorvLink->isEmpty(); }

// True when exactly one of link and note is set; with both or neither it is false.
bool MindNode::isSingleSuffix() const { return info->link.has_value() != info->note.has_value(); }

QStringList MindNode::childNoteList() const {
    if (!info->note)
        return {};
    // "a,b" gives two ids. A note that is set but empty gives a list with one empty string.
    return info->note->split(u',');
}

QStringList MindNode::getExistChildNoteList() const { return childNoteList(); }

// Relies on the stored depths, so these must be current. Nodes inside collapsed branches are
// included, listed from top to bottom.
MindNodeList MindNode::getDepthNode(int wanted) {
    MindNodeList list;
    visitChildren([&](MindNode &node) {
        if (node.depth == wanted)
            list.push_back(node.shared_from_this());
    });
    return list;
}

// Looks among all nodes of the same depth under this one, so the result may belong to another
// parent. The first node of its depth, or one not found, gives null.
MindNodePtr MindNode::getUpNode(const MindNodePtr &selected) {
    if (!selected)
        return nullptr;
    const MindNodeList list = getDepthNode(selected->depth);
    const qsizetype index = indexOf(list, selected.get());
    if (index <= 0)
        return nullptr;
    return list[size_t(index - 1)];
}

MindNodePtr MindNode::getDownNode(const MindNodePtr &selected) {
    if (!selected)
        return nullptr;
    const MindNodeList list = getDepthNode(selected->depth);
    const qsizetype index = indexOf(list, selected.get());
    // Unlike getUpNode, a selected node that is not found leads to the first node of its depth.
    if (index < 0)
        return list.empty() ? nullptr : list.front();
    if (index + 1 >= qsizetype(list.size()))
        return nullptr;
    return list[size_t(index + 1)];
}

// Goes to the first child without looking at whether the selected node is collapsed.
MindNodePtr MindNode::getRightNode(const MindNodePtr &selected) {
    if (!selected || selected->children.empty())
        return nullptr;
    return selected->children.front();
}

void MindNode::visitExpandChildren(const std::function<void(MindNode &)> &visitor) {
    // Iterative: deep maps must not exhaust the stack.
    std::vector<MindNode *> stack{this};
    while (!stack.empty()) {
        MindNode *node = stack.back();
        stack.pop_back();
        visitor(*node);
        // A collapsed node is itself visited; only its descendants are left out.
        if (node->isCollapsed())
            continue;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

QRectF MindNode::getScrollRect(QSizeF viewportSize, double scale) {
    const double w = viewportSize.width();
    const double h = viewportSize.height();
    const double left = -position.x();
    const double top = -position.y();
    // For a tree 1000 wide at x 0 in a viewport 400 wide, the right edge is 1000 - 400 + 400 =
    // 1000 at scale 1, and 1400 at scale 2.
    const double right = treeSize.width() - w + w * scale - position.x();
    const double bottom = treeSize.height() - h + h * scale - position.y();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Places the root's top-left corner at the middle of the scaled canvas and the other nodes
// relative to it. With a canvas 800 wide at scale 1, the root at x 0 and this node at x 150, the
// left edge is 400 + 150 = 550.
QRectF MindNode::getRootAnchorRect(QSizeF canvasSize, double scale) {
    const MindNodePtr top = root();
    return QRectF(position.x() + canvasSize.width() * scale / 2 - top->position.x(),
                  position.y() + canvasSize.height() * scale / 2 - top->position.y(), size.width(), size.height());
}

QPointF MindNode::getRootAnchorOffset(QPointF canvasPoint, QSizeF canvasSize, double scale,
                                      std::optional<double> horizontalPixels, std::optional<double> verticalPixels) {
    // Missing scroll values count as 0. With a canvas 800 wide at scale 1, position 0 and a
    // horizontal scroll of 100, the origin is 400 - 100 = 300, so a point at 350 gives 50.
    const QPointF origin(canvasSize.width() * scale / 2 - position.x() - horizontalPixels.value_or(0),
                         canvasSize.height() * scale / 2 - position.y() - verticalPixels.value_or(0));
    return canvasPoint - origin;
}

namespace {

// Left and top edges inside, right and bottom edges outside.
bool mindNodeAreaContains(double left, double top, double right, double bottom, QPointF q) {
    // Thanks to the half-open edges, a point exactly on the middle line of a node falls in the
    // lower band only.
    return q.x() >= left && q.x() < right && q.y() >= top && q.y() < bottom;
}

} // namespace

// Finds where a dragged node would land at point q: the returned node is the new parent and the
// number is the index among its children. Uses the positions and sizes of the last layout; h and v
// widen the target areas.
std::optional<PreviewPosition> MindNode::getPreviewPosition(QPointF q, double h, double v) {
    // Depth first, deeper nodes win; iterative over an explicit stack for deep maps.
    struct Frame {
        MindNode *node;
        size_t next;
    };
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame &frame = stack.back();
        MindNode *node = frame.node;
        if (!node->isCollapsed() && frame.next < node->children.size()) {
            // The child index is advanced before the push, because push_back may move the frames
            // and leave the reference dangling. A node is tested only once its visible children
            // are used up.
            MindNode *child = node->children[frame.next++].get();
            stack.push_back({child, 0});
            continue;
        }
        stack.pop_back();
        const QPointF p = node->position;
        const double w = node->size.width();
        const double n = node->size.height();
        const MindNodePtr up = node->parent();
        if (up) {
            // The bands cover half the subtree height on each side of the node's middle, plus v /
            // 2. For y 100, height 48, subtree height 48 and v 20, the middle is 124; 90 to 124
            // means before this node, 124 to 158 after it.
            const double band = node->treeSize.height();
            const double middle = p.y() + n / 2;
            const int index = node->getIndex();
            if (mindNodeAreaContains(p.x() - h, middle - band / 2 - v / 2, p.x() + w, middle, q))
                return PreviewPosition{up, index};
            if (mindNodeAreaContains(p.x() - h, middle, p.x() + w, middle + band / 2 + v / 2, q))
                return PreviewPosition{up, index + 1};
        }
        // The strip of width h to the right of the box means "first child". It is the only target
        // a node without a parent offers.
        if (mindNodeAreaContains(p.x() + w, p.y(), p.x() + w + h, p.y() + n, q))
            return PreviewPosition{node->shared_from_this(), 0};
    }
    return std::nullopt;
}

std::optional<LinePath> MindNode::buildParentPath(QPointF origin, double scale) {
    const MindNodePtr up = parent();
    if (!up)
        return std::nullopt;
    LinePath line;
    // Runs from the middle of the parent's right edge to the middle of this node's left edge. Both
    // ends are pushed 2 * scale into the boxes, so the line overlaps them and leaves no gap.
    line.start = QPointF(up->position.x() + up->size.width(), up->position.y() + up->size.height() / 2) + origin -
                 QPointF(2 * scale, 0);
    line.end = QPointF(position.x(), position.y() + size.height() / 2) + origin + QPointF(2 * scale, 0);
    line.color = QColor::fromRgb(0x2196F3);
    line.node = shared_from_this();
    line.scale = scale;
    return line;
}

// The same placement as getRootAnchorRect, shifted back by the scroll offsets; a missing offset
// counts as 0.
QRectF MindNode::getStackRect(QSizeF viewportSize, std::optional<double> horizontalPixels,
                              std::optional<double> verticalPixels, double scale) {
    const MindNodePtr top = root();
    const double left = position.x() + viewportSize.width() * scale / 2 - top->position.x() - horizontalPixels.value_or(0);
    const double topEdge = position.y() + viewportSize.height() * scale / 2 - top->position.y() - verticalPixels.value_or(0);
    return QRectF(left, topEdge, size.width(), size.height());
}

// ---- setters ----

void MindNode::setContent(const QString &text) {
    info->content = text;
    // Sizes are dropped before the notice goes out, so a listener that lays out at once measures
    // the new text.
    markNeedLayout();
    notifyListeners();
}

void MindNode::setChecked(bool checked) {
    info->isChecked = checked;
    markNeedLayout();
    notifyListeners();
}

void MindNode::setTodo(bool todo) {
    info->isTodo = todo;
    markNeedLayout();
    notifyListeners();
}

void MindNode::setLink(const QString &title, const QString &link) {
    info->linkTitle = title;
    info->link = link;
    markNeedLayout();
    notifyListeners();
}

void MindNode::removeLink() {
    info->link.reset();
    info->linkTitle.reset();
    markNeedLayout();
    notifyListeners();
}

void MindNode::setZorvLink(const QString &id) {
    info->zorvLink = id;
    markNeedLayout();
    notifyListeners();
}

void MindNode::setFormula(const QString &formula, double width, double height) {
    info->formula = formula;
    info->formulaWidth = width;
    info->formulaHeight = height;
    markNeedLayout();
    notifyListeners();
}

void MindNode::setImage(double devicePixelRatio, const QString &imageId, QSize pixelSize) {
    // A ratio of zero or less is treated as 1. An 800 x 600 image at ratio 2 is shown at 400 x
    // 300, while the pixel size is stored unchanged.
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    info->image = imageId;
    info->imageWidth = pixelSize.width();
    info->imageHeight = pixelSize.height();
    info->imageShowWidth = pixelSize.width() / ratio;
    info->imageShowHeight = pixelSize.height() / ratio;
    markNeedLayout();
    notifyListeners();
}

// Removes the first occurrence of the id from the comma-separated list. Removing the last id
// clears the note altogether, since isSingleSuffix tests whether a note is set, not whether it has
// text. Listeners are notified even when the id was not there.
void MindNode::removeNote(const QString &id) {
    if (info->note) {
        QStringList ids = info->note->split(u',');
        const qsizetype at = ids.indexOf(id);
        if (at >= 0)
            ids.removeAt(at);
        if (ids.isEmpty())
            info->note.reset();
        else
            info->note = ids.join(u',');
    }
    markNeedLayout();
    notifyListeners();
}

// Takes changes in size, not a new size. If either side would fall under 10, neither is changed:
// 100 x 50 with dh -45 would be 5 high and is refused without a notice.
void MindNode::updateImageSize(double dw, double dh) {
    const double width = dw + info->imageShowWidth.value_or(0);
    const double height = dh + info->imageShowHeight.value_or(0);
    if (width < 10 || height < 10)
        return;
    info->imageShowWidth = width;
    info->imageShowHeight = height;
    markNeedLayout();
    notifyListeners();
}

// Clears the cache and the record's width and height together. Were the record's pair left, a
// layout without a style would pick up the old size again.
void MindNode::markNeedLayout() {
    baseSize.reset();
    info->width.reset();
    info->height.reset();
}

void MindNode::updateTapSelected(bool selected) {
    isTapSelected = selected;
    notifyListeners();
}

void MindNode::showEdit() {
    isEditing = true;
    notifyListeners();
}

void MindNode::closeEdit() {
    isEditing = false;
    notifyListeners();
}

// Notifies only on a real change, unlike showEdit and closeEdit.
void MindNode::updateEditing(bool editing) {
    if (isEditing == editing)
        return;
    isEditing = editing;
    notifyListeners();
}

void MindNode::setExpand(std::optional<bool> value) {
    info->expand = value;
    notifyListeners();
}

// An unset value counts as expanded, so the first toggle stores false.
void MindNode::toggleExpanded() { setExpand(info->expand.value_or(true) ? false : true); }

// ---- sizing and layout ----

QSizeF MindNode::measureWidgetSize(const QFont *defaultTextStyle) {
    const QFont font = defaultTextStyle ? *defaultTextStyle : MindStyle::plainFont(14);
    const QSizeF text = MindStyle::measureText(MindStyle::measuredText(info->content.value_or(QString())), font);
    // The height is fixed and the width follows the text: 100 wide gives 132 x 48. Writing it to
    // the record as well lets a later layout without a style reuse it.
    const QSizeF box(text.width() + 32, 48);
    baseSize = box;
    info->width = box.width();
    info->height = box.height();
    return box;
}

// Meant for the root of the tree, since it sets this node's depth and x to 0 and places the rest
// from there. The passes depend on each other: links first, then sizes from the leaves up, then x
// and the leaves' y downwards, then the parents' y. Gaps are used as given and are not multiplied
// by scale. Listeners are not notified.
void MindNode::layout(const QFont *textStyle, const MindStyle *style, double horizontalGap, double scale,
                      double verticalGap) {
    // Depths, parents and descendant counts over the whole tree, collapsed branches included.
    depth = 0;
    std::vector<MindNode *> all{this};
    // The list grows while it is read, so it is walked by index; an iterator would be invalidated
    // by push_back. Parents land before their children.
    for (size_t i = 0; i < all.size(); ++i) {
        MindNode *node = all[i];
        if (node->children.empty())
            continue;
        const MindNodePtr self = node->shared_from_this();
        for (const MindNodePtr &child : node->children) {
            child->depth = node->depth + 1;
            child->setParent(self);
            all.push_back(child.get());
        }
    }
    // Backwards, so that each child's count is final when its parent adds it. A leaf has 0 and a
    // parent of two leaves has 2.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        MindNode *node = *it;
        int count = 0;
        for (const MindNodePtr &child : node->children)
            count += child->descendantCount + 1;
        node->descendantCount = count;
    }

    // The visible nodes in visit order: parents before children, children in order.
    std::vector<MindNode *> visible;
    visible.reserve(all.size());
    std::vector<MindNode *> stack{this};
    while (!stack.empty()) {
        MindNode *node = stack.back();
        stack.pop_back();
        visible.push_back(node);
        if (node->isCollapsed())
            continue;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }

    // Sizes, children before their parents.
    const QString &key = mindStyleKey();
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        MindNode *node = *it;
        const auto property = node->properties.find(key);
        const MindStyle *used = property == node->properties.end() ? nullptr
                                                                   : std::any_cast<const MindStyle *>(property->second);
        // Styles are compared by address, so changing a style object in place does not cause a new
        // measurement. Switching to no style drops the cached size.
        if (used != style) {
            node->baseSize = style ? std::optional<QSizeF>(style->getNodeSize(*node, textStyle)) : std::nullopt;
            if (style)
                node->properties[key] = style;
            else
                node->properties.erase(key);
        }
        QSizeF base;
        if (node->baseSize) {
            base = *node->baseSize;
        } else if (style) {
            base = style->getNodeSize(*node, textStyle);
        } else if (node->info->width && node->info->height) {
            // Sizes stored in the record spare measuring the text again.
            base = QSizeF(*node->info->width, *node->info->height);
            node->baseSize = base;
        } else {
            base = node->measureWidgetSize(textStyle);
        }
        // Scaled from the unscaled base each time, so repeated layouts do not compound the scale.
        node->size = base * scale;
        if (node->isCollapsed() || node->children.empty()) {
            node->treeSize = node->size;
            continue;
        }
        // Three children of height 48 with a gap of 10 need 2 * 10 + 144 = 164. The subtree is as
        // tall as the larger of this sum and the node's own box.
        double childrenHeight = verticalGap * double(node->children.size() - 1);
        double widest = 0;
        for (const MindNodePtr &child : node->children) {
            childrenHeight += child->treeSize.height();
            widest = std::max(widest, child->treeSize.width() + horizontalGap);
        }
        node->childrenHeight = childrenHeight;
        node->treeSize = QSizeF(node->size.width() + widest, std::max(node->size.height(), childrenHeight));
    }

    // Positions: x from the ancestors' widths; leaves stack downwards in visit order.
    CountIncrement counter;
    position.setX(0);
    for (MindNode *node : visible) {
        if (node != this) {
            const MindNodePtr p = node->parent();
            node->position.setX(p->position.x() + p->size.width() + horizontalGap);
        }
        // Nodes with visible children get their y in the last pass.
        if (!node->isCollapsed() && !node->children.empty())
            continue;
        if (node != this) {
            const MindNodePtr p = node->parent();
            if (p->children.front().get() == node && p->childrenHeight &&
                *p->childrenHeight < p->treeSize.height())
                counter.increment((p->treeSize.height() - *p->childrenHeight) / 2);
        }
        node->position.setY(counter.count);
        // A leaf 48 high with a gap of 10 puts the next one 58 further down.
        counter.increment(node->size.height() + verticalGap);
    }
    // Parents centred on the span of their children.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        MindNode *node = *it;
        if (node->isCollapsed() || node->children.empty())
            continue;
        const MindNode &first = *node->children.front();
        const MindNode &last = *node->children.back();
        // Children at y 0 and 58, each 48 high, span 0 to 106 with the middle at 53, so a parent
        // 48 high gets y 29. Going backwards ensures the children's y is already final.
        node->position.setY((first.position.y() + last.position.y() + last.size.height()) / 2 -
                            node->size.height() / 2);
    }
}

} // namespace zorv::mindmap
