/*
 * Turns a mind-map tree into a rectangle for each visible node plus the merge points where
 * branches leave a node. Widths come from measured label text, cached process-wide behind a mutex;
 * subtree heights are added up from the leaves and remembered for one pass. The root is placed
 * first, then the right and the left column, each centred on its parent and recursing outward.
 * Merge points come last because they look up the rectangles already stored in the result.
 */
#include "zorv_draw/mindmap/mindmap_layout_engine.h"

#include "zorv_draw/utils/text_painter.h"

#include <QMutex>

#include <algorithm>

namespace zorv::draw {

namespace {

// Applies to each of the two tables. A table that reaches it is emptied whole, so widths still in
// use are measured again.
constexpr qsizetype kWidthCacheLimit = 20000;

// The mutex guards both tables. They are separate because roots are measured at size 16, weight
// 700 and other nodes at 14 and 500, so one label has two widths.
struct MeasuredWidths {
    QMutex mutex;
    QHash<QString, double> root;
    QHash<QString, double> child;
};

MeasuredWidths &measuredWidths() {
    static MeasuredWidths cache;
    return cache;
}

// The result is both the measured text and the cache key, so texts that differ only after their
// first line share an entry. Blank text is measured as "...".
QString labelOf(const QString &text) {
    // Most texts are one line without blanks at their ends: measured as they are.
    if (!text.isEmpty() && !text.front().isSpace() && !text.back().isSpace() && !text.contains(u'\n'))
        return text;
    QString label = text.trimmed();
    // One line: what follows a line break is not shown on the line that is measured.
    const qsizetype lineEnd = label.indexOf(u'\n');
    if (lineEnd >= 0)
        label.truncate(lineEnd);
    if (label.trimmed().isEmpty())
        return QStringLiteral("...");
    return label;
}

} // namespace

double MindmapNodeMetrics::measuredLabelWidth(const QString &text, bool root) {
    const QString label = labelOf(text);
    MeasuredWidths &cache = measuredWidths();
    {
        QMutexLocker lock(&cache.mutex);
        const QHash<QString, double> &table = root ? cache.root : cache.child;
        const auto it = table.constFind(label);
        if (it != table.cend())
            return *it;
    }
    // Measured with the lock released, so other threads are not held up. Two threads may measure
    // the same label at once; the second insert then just replaces the first.
    TextStyle style;
    style.fontSize = root ? 16 : 14;
    style.fontWeight = root ? 700 : 500;
    const double width = TextPainter(label, style, *style.fontSize, Qt::black, TextAlign::left, std::nullopt).width();
    QMutexLocker lock(&cache.mutex);
    QHash<QString, double> &table = root ? cache.root : cache.child;
    if (table.size() >= kWidthCacheLimit)
        table.clear();
    table.insert(label, width);
    return width;
}

double MindmapNodeMetrics::widthForText(const QString &text, bool root, std::optional<double> minWidth,
                                        std::optional<double> maxWidth) {
    // Comes to 50 for a root and 40 otherwise: a child label 100 wide asks for 140 before the
    // limits apply.
    const double padding = root ? 32 + 18 : 24 + 16;
    const double lo = minWidth.value_or(root ? MindmapLayoutConfig::rootMinWidth : MindmapLayoutConfig::minNodeWidth);
    const double hi = maxWidth.value_or(root ? MindmapLayoutConfig::rootMaxWidth : MindmapLayoutConfig::maxNodeWidth);
    // std::clamp needs its lower bound not to exceed the upper one; where the two limits cross,
    // the minimum wins.
    return std::clamp(measuredLabelWidth(text, root) + padding, lo, std::max(lo, hi));
}

double MindmapLayoutConfig::widthForNode(const MindmapTreeNode &node) {
    const bool root = node.depth == 0 || node.data.isRoot;
    return MindmapNodeMetrics::widthForText(node.data.text, root, root ? rootMinWidth : minNodeWidth,
                                            root ? rootMaxWidth : maxNodeWidth);
}

// An id put again overwrites its rectangle in place. Positions in _index stay right only as long
// as nothing in rects is erased or reordered.
void MindmapLayoutResult::put(const QString &id, const Rect &rect) {
    const auto it = _index.constFind(id);
    if (it != _index.cend()) {
        rects[static_cast<size_t>(*it)].second = rect;
        return;
    }
    _index.insert(id, static_cast<qsizetype>(rects.size()));
    rects.emplace_back(id, rect);
}

namespace {

bool showsChildren(const MindmapTreeNode &n) { return !n.data.isCollapsed && !n.children.empty(); }

// One run over one tree. Heights are remembered by node address, so the tree must neither change
// nor move meanwhile. Without this memory each level would add up its whole subtree again.
class LayoutPass {
public:
    explicit LayoutPass(MindmapLayoutResult &out, qsizetype nodes = 0) : _out(out) { _heights.reserve(nodes); }

    // Stacks the children in a column whose middle is the parent's centre. For two children of
    // height 40, a gap of 20 and a parent at y 0, the total is 100: y starts at -50 and the
    // centres land at -30 and 30.
    void placeChildren(const std::vector<const MindmapTreeNode *> &children, const Rect &parent, bool left) {
        if (children.empty())
            return;
        const double total = totalHeightOf(children);
        double y = parent.center().y() - total / 2;
        for (const MindmapTreeNode *c : children) {
            const double h = heightOf(*c);
            const double w = MindmapLayoutConfig::widthForNode(*c);
            // Half the width is added so that the edges facing the parent line up, however wide
            // each sibling is.
            const double x = left ? parent.left - MindmapLayoutConfig::horizontalGap - w / 2
                                  : parent.right + MindmapLayoutConfig::horizontalGap + w / 2;
            placeSubtree(*c, QPointF(x, y + h / 2), w, left);
            y += h + MindmapLayoutConfig::verticalGap;
        }
    }

    // The children's heights one under the other with the gaps between them.
    double totalHeightOf(const std::vector<const MindmapTreeNode *> &nodes) {
        if (nodes.empty())
            return 0;
        double sum = 0;
        for (const MindmapTreeNode *n : nodes)
            sum += heightOf(*n);
        return sum + MindmapLayoutConfig::verticalGap * static_cast<double>(nodes.size() - 1);
    }

    // The room a node needs is the larger of its own height and its children's column; a collapsed
    // node counts as a leaf.
    double heightOf(const MindmapTreeNode &n) {
        const auto it = _heights.constFind(&n);
        if (it != _heights.cend())
            return *it;
        double h = MindmapLayoutConfig::nodeHeight;
        if (showsChildren(n)) {
            double sum = 0;
            for (const MindmapTreeNode &c : n.children)
                sum += heightOf(c);
            sum += MindmapLayoutConfig::verticalGap * static_cast<double>(n.children.size() - 1);
            h = std::max(sum, MindmapLayoutConfig::nodeHeight);
        }
        _heights.insert(&n, h);
        return h;
    }

private:
    // The rectangle gets the plain node height, not the subtree's; its centre is the middle of the
    // band reserved for it, so its children spread evenly above and below.
    void placeSubtree(const MindmapTreeNode &n, QPointF center, double width, bool left) {
        const Rect rect = Rect::fromCenter(center, width, MindmapLayoutConfig::nodeHeight);
        _out.put(n.id(), rect);
        if (!showsChildren(n))
            return;
        std::vector<const MindmapTreeNode *> kids;
        kids.reserve(n.children.size());
        for (const MindmapTreeNode &c : n.children)
            kids.push_back(&c);
        placeChildren(kids, rect, left);
    }

    MindmapLayoutResult &_out;
    QHash<const MindmapTreeNode *, double> _heights;
};

// A tree built without its tables has no child counts and so gets no merge points.
void computeMergePoints(const MindmapTree &tree, MindmapLayoutResult &out) {
    for (const MindmapTreeNode *n : tree.visibleNodes()) {
        if (!tree.hasChildrenInData(n->id()))
            continue;
        const Rect *rect = out.rectOf(n->id());
        std::vector<MindmapNodeSide> sides;
        if (n->depth == 0)
            sides = {MindmapNodeSide::right, MindmapNodeSide::left};
        else
            sides = {isLeftSide(n->data.side) ? MindmapNodeSide::left : MindmapNodeSide::right};
        for (MindmapNodeSide side : sides) {
            const bool left = side == MindmapNodeSide::left;
            // Counted from the data, not from the visible children, so a collapsed node still gets
            // its merge point.
            int count = tree.childCountById.value(n->id(), 0);
            if (n->depth == 0) {
                const auto sc = tree.sideCountsById.constFind(n->id());
                if (sc != tree.sideCountsById.cend())
                    count = left ? sc->left : sc->right;
            }
            if (count == 0 || !rect)
                continue;
            // A root collapses each side on its own; other nodes have one flag.
            const bool collapsed = n->data.isRoot ? (left ? n->data.collapsedLeft : n->data.collapsedRight)
                                                  : n->data.isCollapsed;
            MindmapMergePoint mp;
            const double cy = rect->center().y();
            mp.position = left ? QPointF(rect->left - MindmapLayoutConfig::buttonOffset, cy)
                               : QPointF(rect->right + MindmapLayoutConfig::buttonOffset, cy);
            mp.nodeId = n->id();
            mp.side = side;
            mp.collapsed = collapsed;
            mp.childCount = count;
            mp.nodeAnchor = left ? QPointF(rect->left, cy) : QPointF(rect->right, cy);
            if (!collapsed) {
                // childAnchors and childIds grow together, entry by entry. The test on centres
                // matters for the root, whose children may lie on both sides; the anchor is the
                // child's edge that faces the node.
                const double nodeX = rect->center().x();
                for (const MindmapTreeNode &c : n->children) {
                    const Rect *cr = out.rectOf(c.id());
                    if (!cr)
                        continue;
                    const double cx = cr->center().x();
                    if (left ? cx < nodeX : cx >= nodeX) {
                        mp.childAnchors.append(left ? QPointF(cr->right, cr->center().y())
                                                    : QPointF(cr->left, cr->center().y()));
                        mp.childIds.append(c.id());
                    }
                }
            }
            out.mergePoints.push_back(std::move(mp));
        }
    }
}

} // namespace

// The scratch result only serves the constructor; computing heights writes nothing into it.
double MindmapLayoutEngine::subtreeHeight(const MindmapTreeNode &node) {
    MindmapLayoutResult scratch;
    return LayoutPass(scratch).heightOf(node);
}

double MindmapLayoutEngine::totalSubtreeHeight(const std::vector<const MindmapTreeNode *> &nodes) {
    MindmapLayoutResult scratch;
    return LayoutPass(scratch).totalHeightOf(nodes);
}

MindmapLayoutResult MindmapLayoutEngine::layout(const MindmapTree &tree) {
    return layoutAt(tree, tree.root.rect.isZero() ? QPointF(0, 0) : tree.root.rect.center());
}

MindmapLayoutResult MindmapLayoutEngine::layoutAt(const MindmapTree &tree, QPointF center) {
    MindmapLayoutResult out;
    out.reserve(tree.nodeOrder.size());
    const Rect rootRect =
        Rect::fromCenter(center, MindmapLayoutConfig::widthForNode(tree.root), MindmapLayoutConfig::rootHeight);
    out.put(tree.root.id(), rootRect);
    std::vector<const MindmapTreeNode *> right;
    std::vector<const MindmapTreeNode *> left;
    for (const MindmapTreeNode &c : tree.root.children)
        (isLeftSide(c.data.side) ? left : right).push_back(&c);
    LayoutPass pass(out, tree.nodeOrder.size());
    // The sides are centred separately, so a tall right column does not shift the left one.
    pass.placeChildren(right, rootRect, false);
    pass.placeChildren(left, rootRect, true);
    computeMergePoints(tree, out);
    return out;
}

} // namespace zorv::draw
