/*
 * Turns a preview tree into positioned rectangles and connector lines for one card size, and keeps
 * recent results in a process-wide cache. A lookup builds a key from content, size and padding; on
 * a miss, compute() centres the root on the origin, has the side and branch helpers append nodes
 * and connectors in unscaled units, then maps everything into the area with one scale and offset.
 * The cache is shared without a lock, so calls must not overlap between threads.
 */
#include "parts/note_previews/mind_map_preview_layout.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <list>

namespace zorv {

static size_t qHash(const MindMapPreviewLayoutCacheKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.fingerprint, key.size.width(), key.size.height(), key.padding);
}

namespace {

// The list holds the layouts, least recently used first, and the index holds iterators into it.
// List iterators survive changes to other entries, so only the entry being moved or removed needs
// its index slot updated.
struct MindLayoutCache {
    std::list<std::pair<MindMapPreviewLayoutCacheKey, std::shared_ptr<const MindMapPreviewLayout>>> order;
    QHash<MindMapPreviewLayoutCacheKey, decltype(order)::iterator> index;
};

MindLayoutCache &mindLayoutCache() {
    static MindLayoutCache *cache = new MindLayoutCache; // for the life of the process
    return *cache;
}

// Coordinates here are unscaled, with the root's centre at (0, 0).
struct MindRawNode {
    QString title;
    QRectF rect;
    bool isRoot = false;
    MindMapPreviewNodeStyle style;
    int depth = 0;
    int branchIndex = 0;
};

struct MindRawConnector {
    QPointF start;
    QPointF end;
    int depth = 1;
    int branchIndex = 0;
    MindMapPreviewNodeStyle style;
    double strokeWidth = 1;
};

// Filled depth first during one compute() call: the root goes in first, and every later node
// brings exactly one connector to its parent.
struct MindLayoutWork {
    std::vector<MindRawNode> nodes;
    std::vector<MindRawConnector> connectors;
};

// Missing, non-finite and non-positive values take the fallback; others are held near it. With a
// fallback of 108, a stored 200 becomes 156.6 and a stored 50 becomes 77.76.
double mindStyleDimension(const std::optional<double> &value, double fallback) {
    if (!value || !std::isfinite(*value) || *value <= 0)
        return fallback;
    return std::clamp(*value, fallback * 0.72, fallback * 1.45);
}

// There is one gap fewer than there are values: 24, 24 and 24 with a gap of 6 give 84, a single
// value gets no gap, and an empty list gives 0.
double mindSumWithGap(const std::vector<double> &values, double gap) {
    double sum = 0;
    for (double v : values)
        sum += v;
    if (values.size() >= 2)
        sum += gap * double(values.size() - 1);
    return sum;
}

// The vertical band a subtree needs: the taller of the node itself and its stacked children. A 28
// high node with three 24 high leaves needs 84, with one leaf it needs 28. The gap of 6 must match
// the one in mindLayoutBranch, or neighbouring subtrees would overlap or drift apart.
double mindSubtreeHeight(const MindMapPreviewChild &child) {
    const double own = MindMapPreviewLayoutEngine::nodeSize(child.depth, child.style).height();
    if (child.children.empty())
        return own;
    std::vector<double> heights;
    for (const MindMapPreviewChild &c : child.children)
        heights.push_back(mindSubtreeHeight(c));
    return std::max(own, mindSumWithGap(heights, 6));
}

// centerY is the middle of the band reserved for this subtree. The whole subtree keeps the side
// and branchIndex of its first-level ancestor, so it grows in one direction and shares one palette
// slot.
void mindLayoutBranch(MindLayoutWork &work, int branchIndex, const MindMapPreviewChild &child, const QRectF &parent,
                      MindMapPreviewSide side, double centerY) {
    const QSizeF size = MindMapPreviewLayoutEngine::nodeSize(child.depth, child.style);
    const double gap = child.depth == 1 ? 30 : 22;
    // Measured from the parent's outer edge. For a default root spanning -63 to 63, a default
    // child on the right starts at 93 and one on the left at -201.
    const double left = side == MindMapPreviewSide::left ? parent.left() - gap - size.width() : parent.right() + gap;
    const QRectF rect(left, centerY - size.height() / 2, size.width(), size.height());
    work.nodes.push_back(MindRawNode{child.title, rect, false, child.style, child.depth, branchIndex});
    MindRawConnector connector;
    connector.start = QPointF(side == MindMapPreviewSide::left ? parent.left() : parent.right(), parent.center().y());
    connector.end = QPointF(side == MindMapPreviewSide::left ? rect.right() : rect.left(), rect.center().y());
    connector.depth = child.depth;
    connector.branchIndex = branchIndex;
    connector.style = child.style;
    connector.strokeWidth = child.depth == 1 ? 1.4 : 1.1;
    work.connectors.push_back(connector);
    if (child.children.empty())
        return;
    std::vector<double> heights;
    for (const MindMapPreviewChild &c : child.children)
        heights.push_back(mindSubtreeHeight(c));
    // Centres the stack of children on this node. Two leaves of 24 around y = 0 take 54, so the
    // stack starts at -27 and their centres fall at -15 and 15.
    double y = rect.center().y() - mindSumWithGap(heights, 6) / 2;
    for (size_t i = 0; i < child.children.size(); ++i) {
        mindLayoutBranch(work, branchIndex, child.children[i], rect, side, y + heights[i] / 2);
        y += heights[i] + 6;
    }
}

void mindLayoutSide(MindLayoutWork &work, const std::vector<const MindMapPreviewChild *> &children,
                    const QRectF &rootRect, MindMapPreviewSide side) {
    if (children.empty())
        return;
    std::vector<double> heights;
    for (const MindMapPreviewChild *c : children)
        heights.push_back(mindSubtreeHeight(*c));
    // The root's centre lies at y = 0, so starting at minus half the total centres the side on it.
    // First-level branches are 8 apart, deeper ones 6.
    double y = -mindSumWithGap(heights, 8) / 2;
    for (size_t i = 0; i < children.size(); ++i) {
        // The branch index counts from 0 on each side separately, so the first left and first
        // right branches get the same colours.
        mindLayoutBranch(work, int(i), *children[i], rootRect, side, y + heights[i] / 2);
        y += heights[i] + 8;
    }
}

} // namespace

QSizeF MindMapPreviewLayoutEngine::nodeSize(int depth, const MindMapPreviewNodeStyle &style) {
    const QSizeF base = depth == 0 ? QSizeF(126, 38) : depth == 1 ? QSizeF(108, 28) : QSizeF(94, 24);
    return QSizeF(mindStyleDimension(style.width, base.width()), mindStyleDimension(style.height, base.height()));
}

MindMapPreviewLayout MindMapPreviewLayoutEngine::compute(const MindMapPreviewLayoutCacheKey &key,
                                                         const MindMapPreviewData &data) {
    MindLayoutWork work;
    const QSizeF rootSize = nodeSize(0, data.rootStyle);
    const QRectF rootRect(-rootSize.width() / 2, -rootSize.height() / 2, rootSize.width(), rootSize.height());
    work.nodes.push_back(MindRawNode{data.title, rootRect, true, data.rootStyle, 0, 0});
    mindLayoutSide(work, data.leftChildren(), rootRect, MindMapPreviewSide::left);
    mindLayoutSide(work, data.rightChildren(), rootRect, MindMapPreviewSide::right);

    QRectF bounds;
    for (size_t i = 0; i < work.nodes.size(); ++i)
        bounds = i == 0 ? work.nodes[i].rect : bounds.united(work.nodes[i].rect);
    // The floor of 1 keeps the ratios below positive when the padding uses up the whole area.
    const double availableW = std::max(1.0, key.size.width() - 2 * key.padding);
    const double availableH = std::max(1.0, key.size.height() - 2 * key.padding);
    const double contentW = std::max(1.0, bounds.width());
    const double contentH = std::max(1.0, bounds.height());
    // The tighter direction decides. In a 280 by 120 area with padding 10, content of 402 by 38
    // gives min(260 / 402, 100 / 38), about 0.65. Small trees are not enlarged, and a tree that
    // would need less than 0.42 extends past the area.
    double scale = std::min(availableW / contentW, availableH / contentH);
    scale = std::isfinite(scale) ? std::clamp(scale, 0.42, 1.0) : 1.0;
    const QPointF areaCenter(key.size.width() / 2, key.size.height() / 2);
    // The centre of the whole tree, not of the root, lands in the middle of the area, so a tree
    // with children on one side only has its root off centre.
    const QPointF offset = areaCenter - bounds.center() * scale;
    auto mapPoint = [&](QPointF p) { return p * scale + offset; };
    auto mapRect = [&](const QRectF &r) { return QRectF(mapPoint(r.topLeft()), r.size() * scale); };

    MindMapPreviewLayout out;
    out.key = key;
    out.scale = scale;
    out.nodes.reserve(work.nodes.size());
    for (const MindRawNode &n : work.nodes)
        out.nodes.push_back(MindMapPreviewNodeLayout{n.title, mapRect(n.rect), n.isRoot, n.style, n.depth, n.branchIndex});
    out.connectors.reserve(work.connectors.size());
    for (const MindRawConnector &c : work.connectors)
        out.connectors.push_back(MindMapPreviewConnectorLayout{mapPoint(c.start), mapPoint(c.end), c.depth,
                                                               c.branchIndex, c.style,
                                                               std::max(0.8, c.strokeWidth * scale)});
    return out;
}

std::shared_ptr<const MindMapPreviewLayout> MindMapPreviewLayoutEngine::layout(QSizeF size,
                                                                               const MindMapPreviewData &data) {
    MindMapPreviewLayoutCacheKey key;
    key.fingerprint = data.fingerprint.isEmpty()
                          ? QStringLiteral("identity:%1").arg(quintptr(&data))
                          : data.fingerprint;
    key.size = size;
    key.padding = padding;
    MindLayoutCache &cache = mindLayoutCache();
    if (const auto it = cache.index.find(key); it != cache.index.end()) {
        // The entry is copied before its list node is erased, then appended as the most recent.
        // The hash itself is not restructured, so the iterator stays valid for storing the new
        // position.
        auto entry = *it.value();
        cache.order.erase(it.value());
        cache.order.push_back(entry);
        it.value() = std::prev(cache.order.end());
        return entry.second;
    }
    auto computed = std::make_shared<const MindMapPreviewLayout>(compute(key, data));
    cache.order.emplace_back(key, computed);
    cache.index.insert(key, std::prev(cache.order.end()));
    // The index entry goes first because its key is read from the front list node, which pop_front
    // destroys.
    while (int(cache.order.size()) > cacheCapacity) {
        cache.index.remove(cache.order.front().first);
        cache.order.pop_front();
    }
    return computed;
}

int MindMapPreviewLayoutEngine::cacheSize() { return int(mindLayoutCache().order.size()); }

} // namespace zorv
