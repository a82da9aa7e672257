// Dragging mind-map nodes: the drop target near the pointer, the ghost preview, and the drop
// that reorders, reparents or detaches them.
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/mindmap/mindmap_actions.h"

#include "mindmap_action_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorv::draw {

namespace {

constexpr double kParentInflate = 24;
// Distance from a parent's edge to the centre line of a column of minimum-width children: the gap
// plus half such a node.
constexpr double kChildSlotOffset = MindmapLayoutConfig::horizontalGap + MindmapLayoutConfig::minNodeWidth / 2;
constexpr double kEmptyBand = MindmapLayoutConfig::nodeHeight + MindmapLayoutConfig::verticalGap;
constexpr double kBandMargin = 24;
constexpr double kVerticalWeight = 0.75;
// Scores work like distances, so lower is better. A best score above this limit turns the drop
// into a detach.
constexpr double kAcceptScore = 120;
constexpr double kDetachStepMargin = 48;
constexpr double kDetachOverlapMargin = 24;
constexpr double kPreviewGap = 12;
constexpr double kPreviewOverlapMargin = 2;

MindmapNodeSide normalisedSide(MindmapNodeSide s) { return isLeftSide(s) ? MindmapNodeSide::left : MindmapNodeSide::right; }

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool overlaps(const Rect &a, const Rect &b) {
    return a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
}

// Zero inside the rectangle or on its edge, otherwise the straight distance to the nearest edge or
// corner. A point 3 left of and 4 above the top-left corner gives 5.
double distanceToRect(QPointF c, const Rect &r) {
    const double dx = c.x() < r.left ? r.left - c.x() : (c.x() > r.right ? c.x() - r.right : 0);
    const double dy = c.y() < r.top ? r.top - c.y() : (c.y() > r.bottom ? c.y() - r.bottom : 0);
    return std::sqrt(dx * dx + dy * dy);
}

// Visible tree nodes by id with their parents, for one tree.
struct VisibleIndex {
    QHash<QString, const MindmapTreeNode *> byId;
    QHash<QString, const MindmapTreeNode *> parentOf;
    std::vector<const MindmapTreeNode *> order;

    // Holds raw pointers into the tree, which must stay alive and unchanged while the index is in
    // use. The root is nobody's child, so looking it up in parentOf yields a null pointer.
    explicit VisibleIndex(const MindmapTree &tree) {
        order = tree.visibleNodes();
        for (const MindmapTreeNode *n : order) {
            byId.insert(n->id(), n);
            for (const MindmapTreeNode &c : n->children)
                parentOf.insert(c.id(), n);
        }
    }
};

// Only a root splits its children by side; below it the side argument has no effect. The side must
// already be left or right, because it is compared with a normalised value.
std::vector<const MindmapTreeNode *> visibleChildrenOnSide(const MindmapTreeNode &parent, MindmapNodeSide side,
                                                           const QSet<QString> &excluded) {
    std::vector<const MindmapTreeNode *> out;
    const bool root = parent.data.isRoot || parent.depth == 0;
    for (const MindmapTreeNode &c : parent.children) {
        if (excluded.contains(c.id()))
            continue;
        if (root && normalisedSide(c.data.side) != side)
            continue;
        out.push_back(&c);
    }
    return out;
}

// Rates how well the pointer fits as a drop on this parent and side. Within kParentInflate of the
// parent's rectangle the score is 0. Elsewhere it is the smaller of two costs: the distance to the
// child column, or the plain distance to the parent plus a fixed penalty.
double previewParentScore(const MindmapTreeNode &parent, MindmapNodeSide side, QPointF c, const QSet<QString> &excluded) {
    const Rect &p = parent.rect;
    const double d = distanceToRect(c, p.inflate(kParentInflate));
    if (d == 0)
        return 0;
    const double slotX = isLeftSide(side) ? p.left - kChildSlotOffset : p.right + kChildSlotOffset;
    const double h = std::abs(c.x() - slotX);
    const std::vector<const MindmapTreeNode *> kids = visibleChildrenOnSide(parent, side, excluded);
    // Without children the band reaches kEmptyBand above and below the parent; with children it
    // spans them all plus a margin.
    double top = p.top - kEmptyBand;
    double bottom = p.bottom + kEmptyBand;
    if (!kids.empty()) {
        top = std::numeric_limits<double>::infinity();
        bottom = -std::numeric_limits<double>::infinity();
        for (const MindmapTreeNode *k : kids) {
            top = std::min(top, k->rect.top);
            bottom = std::max(bottom, k->rect.bottom);
        }
        top -= kBandMargin;
        bottom += kBandMargin;
    }
    // Height costs nothing inside the band. A pointer 40 off the column centre and 20 below the
    // band costs 40 + 0.75 * 20 = 55. If it is also 60 from the inflated parent, the other cost is
    // 84, so 55 is returned.
    const double v = c.y() < top ? top - c.y() : (c.y() > bottom ? c.y() - bottom : 0);
    return std::min(h + kVerticalWeight * v, d + kParentInflate);
}

// Works on its own copy, so the caller's node keeps its colours. The three optional overrides are
// emptied along with setting the child palette.
MindmapNodeData withChildColours(MindmapNodeData d) {
    d.color = kMindmapChildColor;
    d.textColor = kMindmapChildTextColor;
    d.fillColor.reset();
    d.borderColor.reset();
    d.fontColor.reset();
    return d;
}

// The node turned into a child of the parent on the side.
MindmapNodeData asChildNode(const MindmapNodeData &node, const QString &parentId, MindmapNodeSide side,
                            bool clearCollapse, std::optional<qint64> order = std::nullopt) {
    // A node without a parent counts as a top node even when isRoot is false. Such a node takes
    // child colours and is expanded whatever clearCollapse says.
    const bool wasTop = node.isRoot || !node.parentId;
    MindmapNodeData d = wasTop ? withChildColours(node) : node;
    if (clearCollapse || wasTop)
        d.isCollapsed = false;
    d.parentId = parentId;
    d.side = side;
    d.isRoot = false;
    d.collapsedRight = false;
    d.collapsedLeft = false;
    // Without an order the old number stays, which suits a caller that renumbers the whole list
    // afterwards.
    if (order)
        d.order = *order;
    return d;
}

} // namespace

// Ids that may be neither a drop parent nor an obstacle. The primary's whole subtree is in it,
// since dropping a node under its own descendant would close a parent loop. The extra ids are
// added alone, without their subtrees.
QSet<QString> MindmapActions::excludedSetFor(const QString &primaryId, const QStringList &excludedIds) const {
    const QStringList subtree = subtreeIdsOf(primaryId);
    QSet<QString> out(subtree.begin(), subtree.end());
    out.insert(primaryId);
    for (const QString &id : excludedIds)
        out.insert(id);
    return out;
}

// Reduces a selection to the nodes that have no selected ancestor, because moving a node takes its
// subtree along. With A above B above C, the ids A and C give only A: the walk from C passes B and
// meets A.
QStringList MindmapActions::topLevelDragNodeIds(const QStringList &ids, const std::optional<QString> &primaryId) const {
    const QList<ElementPtr> elements = _canvas->elements();
    QHash<QString, MindmapNodeData> data;
    for (const ElementPtr &e : elements) {
        // The first element that carries mind-map data wins when an id occurs twice.
        if (!data.contains(e->id()))
            if (std::optional<MindmapNodeData> d = readMindmapNodeData(e))
                data.insert(e->id(), std::move(*d));
    }
    QStringList collected;
    for (const QString &id : ids) {
        if (data.contains(id) && !collected.contains(id))
            collected << id;
    }
    if (primaryId && data.contains(*primaryId) && !collected.contains(*primaryId))
        collected << *primaryId;
    if (collected.isEmpty())
        return {};
    const QSet<QString> collectedSet(collected.begin(), collected.end());
    // Kept: no other collected id up the parent chain (which stops at a node met before).
    QSet<QString> kept;
    for (const QString &id : collected) {
        bool covered = false;
        // Starting with the node itself and adding each parent met makes the walk end even if the
        // parent ids form a loop.
        QSet<QString> seen{id};
        std::optional<QString> parent = data[id].parentId;
        while (parent && !seen.contains(*parent)) {
            if (collectedSet.contains(*parent)) {
                covered = true;
                break;
            }
            seen.insert(*parent);
            // A parent id with no node behind it ends the chain, and the node counts as uncovered.
            const auto it = data.constFind(*parent);
            if (it == data.cend() || !it->parentId)
                break;
            parent = it->parentId;
        }
        if (!covered)
            kept.insert(id);
    }
    QStringList out;
    // The result follows tree order rather than the order of selection, which later decides the
    // order of the moved siblings. Kept nodes that are not visible in a tree follow in element
    // order.
    for (const MindmapTree &t : trees()) {
        for (const MindmapTreeNode *n : t.visibleNodes()) {
            if (kept.contains(n->id()) && !out.contains(n->id()))
                out << n->id();
        }
    }
    for (const ElementPtr &e : elements) {
        if (kept.contains(e->id()) && !out.contains(e->id()))
            out << e->id();
    }
    return out;
}

// Lets each visible node outside the drag propose one parent and side, and takes the proposal with
// the lowest score. When none is good enough the result is a detached target at an open spot. It
// is nullopt only if the primary has no mind-map data.
std::optional<MindmapDropTarget> MindmapActions::computeDropTarget(const QString &primaryId, QPointF c,
                                                                   const QStringList &excludedIds) const {
    const std::optional<MindmapNodeData> primary = nodeData(primaryId);
    if (!primary)
        return std::nullopt;
    const QSet<QString> excluded = excludedSetFor(primaryId, excludedIds);
    // bestParent points into these trees, so they have to live until the target has been filled
    // in.
    const std::vector<MindmapTree> all = trees();
    const MindmapTreeNode *bestParent = nullptr;
    MindmapNodeSide bestSide = MindmapNodeSide::right;
    double bestScore = std::numeric_limits<double>::infinity();
    for (const MindmapTree &tree : all) {
        const VisibleIndex index(tree);
        for (const MindmapTreeNode *n : index.order) {
            if (excluded.contains(n->id()))
                continue;
            const bool nIsRoot = n->data.isRoot || n->depth == 0;
            const MindmapTreeNode *parent = n;
            MindmapNodeSide side = MindmapNodeSide::right;
            if (!nIsRoot) {
                const MindmapNodeSide s = normalisedSide(n->data.side);
                // The half of a node that faces its parent means "beside this node", the outer
                // half means "under this node". For a right-side node centred at x = 300, a
                // pointer at 290 proposes its parent and one at 310 the node itself.
                const bool innerHalf = isLeftSide(s) ? c.x() >= n->rect.center().x() : c.x() <= n->rect.center().x();
                const MindmapTreeNode *up = index.parentOf.value(n->id());
                if (innerHalf && up) {
                    parent = up;
                    // A root has children on both sides, so the hovered sibling decides; deeper
                    // down the branch has one side and the parent's applies.
                    side = (up->data.isRoot || up->depth == 0) ? s : normalisedSide(up->data.side);
                } else {
                    side = s;
                }
            } else {
                side = c.x() >= n->rect.center().x() ? MindmapNodeSide::right : MindmapNodeSide::left;
            }
            // The proposed parent needs its own check, since it can be excluded while the node
            // that proposed it is not.
            if (excluded.contains(parent->id()))
                continue;
            const double score = previewParentScore(*parent, side, c, excluded);
            // On equal scores the earlier proposal stays, so the choice follows the order of trees
            // and nodes.
            if (!bestParent || score < bestScore) {
                bestParent = parent;
                bestSide = side;
                bestScore = score;
            }
        }
    }
    if (bestParent && bestScore <= kAcceptScore) {
        MindmapDropTarget t;
        t.kind = MindmapDropTargetKind::parent;
        t.nodeId = bestParent->id();
        t.parentId = bestParent->id();
        t.side = bestSide;
        int below = 0;
        // The index counts children without the dragged ones, matching
        // renumberedChildrenForTargets(), which takes the moved nodes out before it inserts. With
        // centres at 100, 160 and 220 and the pointer at 170, the index is 2.
        for (const MindmapTreeNode *k : visibleChildrenOnSide(*bestParent, bestSide, excluded)) {
            if (k->rect.center().y() < c.y())
                ++below;
        }
        t.index = below;
        t.reason = primary->parentId == bestParent->id() && primary->side == bestSide
                       ? QStringLiteral("sibling reorder")
                       : QStringLiteral("reparent (score %1)").arg(QString::number(bestScore, 'f', 0));
        return t;
    }
    MindmapDropTarget t;
    t.kind = MindmapDropTargetKind::detached;
    t.nodeId = primaryId;
    t.worldCenter = findOpenDetachedCenter(primaryId, c, excluded);
    t.reason = QStringLiteral("detach to empty space");
    return t;
}

// Looks for a place where the dragged elements, taken as one bounding box, overlap no other
// visible element. The result is a centre for the primary node, not for the box.
QPointF MindmapActions::findOpenDetachedCenter(const QString &primaryId, QPointF desired,
                                               const QSet<QString> &excluded) const {
    const QList<ElementPtr> elements = _canvas->elements();
    std::optional<Rect> group;
    for (const ElementPtr &e : elements) {
        if (excluded.contains(e->id()))
            group = group ? group->expandToInclude(e->bounds()) : e->bounds();
    }
    const auto primary = elementCast<CanvasWidgetElement>(element(primaryId));
    if (!group)
        group = primary ? primary->worldRect()
                        : Rect::fromCenter(desired, MindmapLayoutConfig::minNodeWidth, MindmapLayoutConfig::nodeHeight);
    // Moving the box by candidate minus this point puts the primary's centre on the candidate and
    // keeps the primary's place within the group.
    const QPointF reference = primary ? primary->worldRect().center() : group->center();
    const double sx = group->width() + kDetachStepMargin;
    const double sy = group->height() + kDetachStepMargin;
    // Tried in this order and the first free one wins: the wanted point, one step sideways or up
    // and down, the diagonals, then two steps. A group 200 wide moves 248 per horizontal step.
    const QPointF steps[] = {{0, 0},    {sx, 0},  {-sx, 0},     {0, sy},      {0, -sy},     {sx, sy},   {sx, -sy},
                             {-sx, sy}, {-sx, -sy}, {2 * sx, 0}, {-2 * sx, 0}, {0, 2 * sy}, {0, -2 * sy}};
    for (const QPointF &step : steps) {
        const QPointF candidate = desired + step;
        const Rect moved = group->translate(candidate - reference).inflate(kDetachOverlapMargin);
        bool blocked = false;
        for (const ElementPtr &e : elements) {
            if (e->visible() && !excluded.contains(e->id()) && overlaps(moved, e->bounds())) {
                blocked = true;
                break;
            }
        }
        if (!blocked)
            return candidate;
    }
    // With every candidate blocked the wanted point is used despite the overlap, so a detach
    // always gets a position.
    return desired;
}

// Works out the new data of all nodes a move affects and changes nothing on the canvas, so the
// preview and the real drop can share it. The result is empty when no moved id has node data or
// the parent has none.
MindmapActions::RenumberedNodes MindmapActions::renumberedChildrenForTargets(const QStringList &movedIds,
                                                                             const MindmapDropTarget &target) const {
    RenumberedNodes out;
    QList<MindmapNodeData> moved;
    for (const QString &id : movedIds) {
        if (std::optional<MindmapNodeData> d = nodeData(id))
            moved.append(std::move(*d));
    }
    const QString parentId = target.parentId.value_or(target.nodeId);
    const std::optional<MindmapNodeData> parent = nodeData(parentId);
    if (moved.isEmpty() || !parent)
        return out;
    // Without a side in the target, a left branch stays left and all else, a root included, gets
    // right.
    MindmapNodeSide side = MindmapNodeSide::right;
    if (target.side)
        side = *target.side;
    else if (!parent->isRoot && isLeftSide(parent->side))
        side = MindmapNodeSide::left;
    QList<MindmapNodeData> list = childData(parentId, side);
    QSet<QString> movedSet;
    for (const MindmapNodeData &m : moved)
        movedSet.insert(m.id);
    // This has to come before the index is clamped, because the index refers to the list without
    // the moved nodes.
    list.removeIf([&](const MindmapNodeData &d) { return movedSet.contains(d.id); });
    // Moving A within A, B, C with index 2 leaves B, C and inserts at 2, giving B, C, A. A missing
    // index appends, and one out of range is pulled to the nearest end.
    const qsizetype at = std::clamp<qsizetype>(target.index.value_or(static_cast<int>(list.size())), 0, list.size());
    // Adding i keeps several moved nodes in the order of movedIds.
    for (qsizetype i = 0; i < moved.size(); ++i)
        list.insert(at + i, asChildNode(moved[i], parentId, side, true));
    QSet<QString> inMap;
    // The untouched siblings are renumbered too, so that the orders run from 0 without gaps or
    // duplicates.
    for (qsizetype j = 0; j < list.size(); ++j) {
        const MindmapNodeData &item = list[j];
        MindmapNodeData d = (item.isRoot || !item.parentId) ? withChildColours(item) : item;
        if (item.isRoot || !item.parentId)
            d.isCollapsed = false;
        d.parentId = parentId;
        d.side = side;
        d.isRoot = false;
        d.order = j;
        d.collapsedRight = false;
        d.collapsedLeft = false;
        out.emplace_back(d.id, d);
        inMap.insert(d.id);
    }
    // Descendants of the moved nodes change side with them but keep their parent and order. inMap
    // stops an id from being listed twice, also when it is already among the renumbered siblings.
    for (const MindmapNodeData &m : moved) {
        for (const QString &id : subtreeIdsOf(m.id)) {
            if (id == m.id || inMap.contains(id))
                continue;
            const std::optional<MindmapNodeData> sub = nodeData(id);
            if (!sub)
                continue;
            MindmapNodeData d = (sub->isRoot || !sub->parentId) ? withChildColours(*sub) : *sub;
            d.side = side;
            d.isRoot = false;
            d.collapsedRight = false;
            d.collapsedLeft = false;
            out.emplace_back(id, d);
            inMap.insert(id);
        }
    }
    return out;
}

// Shifts the laid-out rectangle vertically to the insertion slot between the siblings as they
// stand on the canvas. Its x position and size are kept, and a detached target returns it
// unchanged.
Rect MindmapActions::offsetPreviewRectForInsertion(const Rect &r, const MindmapDropTarget &target,
                                                   const QSet<QString> &excluded) const {
    if (target.kind != MindmapDropTargetKind::parent)
        return r;
    const QString parentId = target.parentId.value_or(target.nodeId);
    const MindmapNodeSide side = target.side.value_or(MindmapNodeSide::right);
    const std::optional<MindmapNodeData> parent = nodeData(parentId);
    const QList<ElementPtr> elements = _canvas->elements();
    struct Slot {
        qint64 order;
        Rect rect;
    };
    std::vector<Slot> siblings;
    for (const ElementPtr &e : elements) {
        if (!e->visible() || excluded.contains(e->id()))
            continue;
        const std::optional<MindmapNodeData> d = readMindmapNodeData(e);
        if (!d || d->parentId != parentId)
            continue;
        if (parent && parent->isRoot && normalisedSide(d->side) != normalisedSide(side))
            continue;
        siblings.push_back({d->order, e->bounds()});
    }
    // Being stable, the sort leaves siblings with equal order numbers in element order.
    std::stable_sort(siblings.begin(), siblings.end(), [](const Slot &a, const Slot &b) { return a.order < b.order; });
    const int n = static_cast<int>(siblings.size());
    const int i = std::clamp(target.index.value_or(n), 0, n);
    const double half = r.height() / 2;
    double cy = r.center().y();
    int dir = 1;
    // Ahead of the first sibling the ghost sits above it, and dir makes the search for free space
    // start upwards.
    if (n > 0 && i == 0) {
        cy = siblings.front().rect.top - kPreviewGap - half;
        dir = -1;
    } else if (n > 0 && i < n) {
        // Between two siblings the ghost is centred on the gap and returned without an overlap
        // test, since it has to mark that exact slot. Edges at 100 and 140 give a centre of 120.
        cy = (siblings[static_cast<size_t>(i - 1)].rect.bottom + siblings[static_cast<size_t>(i)].rect.top) / 2;
        return Rect::fromCenter({r.center().x(), cy}, r.width(), r.height());
    } else if (n > 0) {
        cy = siblings.back().rect.bottom + kPreviewGap + half;
    } else {
        // A parent with no other children gets the ghost level with its own centre.
        const ElementPtr p = element(parentId);
        if (p && p->as<CanvasWidgetElement>())
            cy = p->bounds().center().y();
    }
    const Rect ghost = Rect::fromCenter({r.center().x(), cy}, r.width(), r.height());
    auto free = [&](const Rect &g) {
        const Rect grown = g.inflate(kPreviewOverlapMargin);
        for (const ElementPtr &e : elements) {
            if (e->visible() && !excluded.contains(e->id()) && overlaps(grown, e->bounds()))
                return false;
        }
        return true;
    };
    if (free(ghost))
        return ghost;
    const double step = r.height() + kPreviewGap;
    // Alternates around the slot, nearest first and the dir side before the other. A ghost 40 high
    // has a step of 52, so with dir -1 the offsets are -52, 52, -104 and 104.
    for (const double k : {1.0 * dir, -1.0 * dir, 2.0 * dir, -2.0 * dir}) {
        const Rect moved = ghost.translate({0, k * step});
        if (free(moved))
            return moved;
    }
    // Nothing was free, so the ghost goes one step in the preferred direction and accepts the
    // overlap.
    return ghost.translate({0, dir * step});
}

// Shows where the primary would land by applying the move to a copy of the element list, building
// trees from it and laying out the one that holds the node. The canvas itself is not touched.
std::optional<MindmapDropPreview> MindmapActions::computeDropPreview(const QString &primaryId,
                                                                     const std::optional<MindmapDropTarget> &target,
                                                                     const QStringList &excludedIds) const {
    const auto primaryElement = elementCast<CanvasWidgetElement>(element(primaryId));
    const std::optional<MindmapNodeData> primary = nodeData(primaryId);
    if (!target || !primaryElement || !primary)
        return std::nullopt;
    const QSet<QString> excluded = excludedSetFor(primaryId, excludedIds);
    if (target->kind == MindmapDropTargetKind::detached) {
        const QPointF centre = target->worldCenter.value_or(_dragSession.currentWorld());
        // Uses the root height because a detached node becomes a root, and has no connection as
        // there is no parent to draw it from.
        return MindmapDropPreview{Rect::fromCenter(centre, MindmapNodeMetrics::widthForText(primary->text, true),
                                                   MindmapLayoutConfig::rootHeight),
                                  std::nullopt};
    }
    // Only the primary is moved in the simulation, even when other nodes are dragged with it.
    const RenumberedNodes renumbered = renumberedChildrenForTargets({primaryId}, *target);
    QHash<QString, const MindmapNodeData *> changes;
    // These pointers refer to entries of renumbered, which must therefore outlive the map and stay
    // unmodified.
    for (const auto &[id, d] : renumbered)
        changes.insert(id, &d);
    QList<ElementPtr> simulated;
    simulated.reserve(_canvas->elements().size());
    for (const ElementPtr &e : _canvas->elements()) {
        const auto it = changes.constFind(e->id());
        const auto w = it != changes.cend() ? elementCast<CanvasWidgetElement>(e) : nullptr;
        if (w && w->widgetType() == kMindmapNodeWidgetType)
            simulated.append(w->copyWith({.widgetData = (*it)->toWidgetData()}));
        else
            simulated.append(e);
    }
    const std::vector<MindmapTree> simTrees = MindmapTreeBuilder::buildAll(simulated);
    const MindmapTree *holder = nullptr;
    const MindmapTreeNode *simNode = nullptr;
    for (const MindmapTree &t : simTrees) {
        // The assignment is intended: simNode is needed after the loop, and holder is set only
        // when a node was found.
        if ((simNode = t.findVisible(primaryId))) {
            holder = &t;
            break;
        }
    }
    if (!holder)
        return std::nullopt;
    const bool left = isLeftSide(simNode->data.side);
    std::optional<QPointF> from;
    const std::optional<QString> newParent = simNode->data.parentId ? simNode->data.parentId : primary->parentId;
    if (newParent) {
        // The line starts at the parent's present place on the canvas, at its left edge for a
        // left-side child and its right edge otherwise. It ends at the edge of the ghost that
        // faces the parent.
        if (const auto p = elementCast<CanvasWidgetElement>(element(*newParent))) {
            const Rect pr = p->worldRect();
            from = QPointF(left ? pr.left : pr.right, pr.center().y());
        }
    }
    const MindmapLayoutResult layout = MindmapLayoutEngine::layout(*holder);
    const Rect *r = layout.rectOf(primaryId);
    if (!r)
        return std::nullopt;
    const Rect ghost = offsetPreviewRectForInsertion(*r, *target, excluded);
    MindmapDropPreview preview{ghost, std::nullopt};
    if (from)
        preview.connection = MindmapPreviewConnection{*from, QPointF(left ? ghost.right : ghost.left, ghost.center().y())};
    return preview;
}

// Gives the root of each tree that holds one of the ids, without duplicates. It reads the trees as
// they are now, so callers need it before they move anything.
QStringList MindmapActions::oldRootsOf(const QStringList &ids) const {
    QStringList roots;
    const std::vector<MindmapTree> all = trees();
    for (const QString &id : ids) {
        for (const MindmapTree &t : all) {
            if (t.nodesById.contains(id)) {
                if (!roots.contains(t.root.id()))
                    roots << t.root.id();
                break;
            }
        }
    }
    return roots;
}

// Carries out the drop. The ids are first cut down to top-level nodes, then all changes of the
// chosen branch go through one Steps object, which is recorded once under a name that fits the
// branch.
void MindmapActions::reorderOrReparentMany(const QStringList &ids, const std::optional<MindmapDropTarget> &target,
                                           QPointF dropPoint) {
    if (ids.isEmpty())
        return;
    const QStringList top = topLevelDragNodeIds(ids, ids.first());
    if (top.isEmpty())
        return;
    Steps steps(*_canvas);
    // Without a target no node data changes; the affected trees are laid out again and the
    // selection is left alone.
    if (!target) {
        for (const QString &root : oldRootsOf(top))
            relayoutInto(steps, root);
        steps.record(MindmapStepNames::relayout);
        return;
    }
    if (target->kind == MindmapDropTargetKind::detached) {
        // The open spot found for the target takes precedence over the raw drop point, and the
        // target's node is the one that lands there.
        detachMany(steps, top, target->worldCenter.value_or(dropPoint), target->nodeId);
        steps.record(MindmapStepNames::detachNodes);
    } else {
        reparentManyToTarget(steps, top, *target);
        steps.record(MindmapStepNames::moveNodes);
    }
    _canvas->setSelection(QSet<QString>(top.begin(), top.end()));
}

void MindmapActions::reparentManyToTarget(Steps &steps, const QStringList &topIds, const MindmapDropTarget &target) {
    const QString parentId = target.parentId.value_or(target.nodeId);
    const std::optional<MindmapNodeData> parent = nodeData(parentId);
    if (!parent)
        return;
    // Taken before the batch runs, since afterwards the moved nodes belong to the new tree and the
    // one they left could not be found through them.
    const QStringList oldRoots = oldRootsOf(topIds);
    MindmapNodeSide side = MindmapNodeSide::right;
    if (target.side)
        side = *target.side;
    else if (!parent->isRoot && isLeftSide(parent->side))
        side = MindmapNodeSide::left;
    QList<CanvasCommandPtr> commands;
    for (const auto &[id, d] : renumberedChildrenForTargets(topIds, target)) {
        const auto w = elementCast<CanvasWidgetElement>(element(id));
        if (!w)
            continue;
        // Nodes whose data stays the same get no command, so the batch holds real changes only and
        // may be empty.
        if (nodeData(id) == d)
            continue;
        commands.append(std::make_shared<UpdateElementCommand>(w, w->copyWith({.widgetData = d.toWidgetData()}),
                                                               MindmapStepNames::moveNodes));
    }
    if (!commands.isEmpty())
        steps.run(std::make_shared<BatchCommand>(commands, MindmapStepNames::moveNodes));
    // Opens the receiving side before the layout, so that the dropped nodes are not hidden in a
    // collapsed branch.
    setCollapsedInto(steps, parentId, side, false);
    const std::optional<QString> root = rootIdOf(parentId);
    if (root)
        relayoutInto(steps, *root);
    // The receiving tree was laid out just above; the trees that lost nodes still have to close
    // up.
    for (const QString &old : oldRoots) {
        if (old != root)
            relayoutInto(steps, old);
    }
}

// Turns each top node into a root of its own and keeps its descendants under it. One batch writes
// the data and moves the top nodes, then each new tree and each remaining old tree is laid out.
void MindmapActions::detachMany(Steps &steps, const QStringList &topIds, QPointF dropCenter, const QString &anchorId) {
    const QStringList oldRoots = oldRootsOf(topIds);
    const auto anchor = elementCast<CanvasWidgetElement>(element(anchorId));
    // All top nodes share this shift, which keeps their distances. An anchor centred at (100, 50)
    // dropped at (400, 80) gives (300, 30), so a second node at (100, 150) goes to (400, 180).
    // Without an anchor nothing shifts.
    const QPointF delta = anchor ? dropCenter - anchor->worldRect().center() : QPointF();
    QHash<QString, bool> wasRoot;
    for (const QString &id : topIds) {
        const std::optional<MindmapNodeData> d = nodeData(id);
        wasRoot.insert(id, d && d->isRoot);
    }
    QStringList all;
    for (const QString &id : topIds) {
        for (const QString &s : subtreeIdsOf(id)) {
            if (!all.contains(s))
                all << s;
        }
        if (!all.contains(id))
            all << id;
    }
    const QSet<QString> topSet(topIds.begin(), topIds.end());
    QList<CanvasCommandPtr> commands;
    for (const QString &id : all) {
        const auto w = elementCast<CanvasWidgetElement>(element(id));
        const std::optional<MindmapNodeData> cur = nodeData(id);
        if (!w || !cur)
            continue;
        MindmapNodeData d = *cur;
        Rect rect = w->worldRect();
        if (topSet.contains(id)) {
            // A node that was a root already keeps its colours, theme and collapse state.
            if (wasRoot.value(id)) {
                d.parentId.reset();
                d.side = MindmapNodeSide::center;
                d.isRoot = true;
                d.order = 0;
            } else {
                // A node that becomes a root is expanded and takes root colours. It receives the
                // default theme only if it has none of its own.
                d.parentId.reset();
                d.side = MindmapNodeSide::center;
                d.isRoot = true;
                d.isCollapsed = d.collapsedLeft = d.collapsedRight = false;
                d.order = 0;
                d.color = kMindmapRootColor;
                d.textColor = kMindmapRootTextColor;
                d.fillColor.reset();
                d.borderColor.reset();
                d.fontColor.reset();
                if (!d.themeId)
                    d.themeId = MindmapThemes::defaultThemeId;
            }
            // Only the top nodes are moved here; their descendants are left to the layout pass at
            // the end.
            rect = rect.translate(delta);
        } else {
            // The owner: the first top id up the parent chain.
            QString owner;
            QSet<QString> seen{id};
            std::optional<QString> up = cur->parentId;
            while (up && !seen.contains(*up)) {
                if (topSet.contains(*up)) {
                    owner = *up;
                    break;
                }
                seen.insert(*up);
                const std::optional<MindmapNodeData> ud = nodeData(*up);
                if (!ud)
                    break;
                up = ud->parentId;
            }
            const bool ownerWasRoot = wasRoot.value(owner, false);
            if (cur->isRoot || !cur->parentId)
                d = withChildColours(d);
            // Children of a former root keep the side they were on. Below a node that has just
            // become a root all descendants go to the right, whichever side the old branch was on.
            d.side = ownerWasRoot ? cur->side : MindmapNodeSide::right;
            d.isRoot = false;
            d.collapsedLeft = d.collapsedRight = false;
        }
        if (d == *cur && rect == w->worldRect())
            continue;
        commands.append(std::make_shared<UpdateElementCommand>(
            w, w->copyWith({.worldRect = rect, .widgetData = d.toWidgetData()}), MindmapStepNames::detachNodes));
    }
    if (!commands.isEmpty())
        steps.run(std::make_shared<BatchCommand>(commands, MindmapStepNames::detachNodes));
    // Must follow the batch, which is what makes each of these ids a root with its own tree.
    for (const QString &id : topIds)
        relayoutInto(steps, id);
    // An old root that was itself dragged has had its layout in the loop above.
    for (const QString &old : oldRoots) {
        if (!topSet.contains(old))
            relayoutInto(steps, old);
    }
}

} // namespace zorv::draw
