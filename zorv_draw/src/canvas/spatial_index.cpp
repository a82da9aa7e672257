#include "zorv_draw/canvas/spatial_index.h"

#include "zorv_draw/utils/quad_tree.h"

#include <algorithm>
#include <cmath>

namespace zorv::draw {

SpatialIndex::SpatialIndex(int linearScanLimit) : _linearScanLimit(linearScanLimit) {}

SpatialIndex::~SpatialIndex() = default;

void SpatialIndex::invalidate() {
    _treeList = {};
    _tree.reset();
}

const QuadTree<int> &SpatialIndex::treeFor(const QList<ElementPtr> &elements) {
    const bool sameList = _tree && _treeList.constData() == elements.constData() && _treeList.size() == elements.size();
    if (sameList)
        return *_tree;
    // One pass over the elements for the bounds of all (the tree's extent), one over what
    // it kept for the visible ones.
    struct Visible {
        Rect bounds;
        int index;
    };
    std::vector<Visible> visible;
    visible.reserve(std::size_t(elements.size()));
    Rect all;
    bool any = false;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const CanvasElement &e = *elements[i];
        const Rect b = e.bounds();
        // Bounds that are not numbers meet nothing on either path; kept out of the extent,
        // they cannot spoil it for the rest.
        if (!std::isnan(b.left) && !std::isnan(b.top) && !std::isnan(b.right) && !std::isnan(b.bottom)) {
            all = any ? all.expandToInclude(b) : b;
            any = true;
        }
        if (e.visible())
            visible.push_back({b, int(i)});
    }
    auto tree = std::make_unique<QuadTree<int>>(all.inflate(1));
    for (const Visible &v : visible)
        tree->insert(v.bounds, v.index);
    _tree = std::move(tree);
    _treeList = elements;
    ++_treeBuilds;
    return *_tree;
}

void SpatialIndex::query(const QList<ElementPtr> &elements, const Rect &rect, FunctionRef<bool(const ElementPtr &)> visit) {
    if (elements.size() < _linearScanLimit) {
        for (const ElementPtr &e : elements) {
            if (e->visible() && e->bounds().overlaps(rect) && !visit(e))
                return;
        }
        return;
    }
    const QuadTree<int> &tree = treeFor(elements);
    // A visitor may query again, so the scratch list is taken, not shared.
    std::vector<int> hits;
    hits.swap(_hits);
    hits.clear();
    tree.visit(rect, [&hits](int i) { hits.push_back(i); });
    std::sort(hits.begin(), hits.end());
    for (int i : hits) {
        const ElementPtr &e = elements[i];
        if (e->visible() && !visit(e))
            break;
    }
    hits.swap(_hits);
}

void SpatialIndex::queryPoint(const QList<ElementPtr> &elements, QPointF point, double tolerance,
                              FunctionRef<bool(const ElementPtr &)> visit) {
    query(elements, Rect::fromCenter(point, 2 * tolerance, 2 * tolerance), visit);
}

} // namespace zorv::draw
