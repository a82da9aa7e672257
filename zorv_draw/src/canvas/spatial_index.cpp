#include "zorv_draw/canvas/spatial_index.h"

#include "zorv_draw/utils/quad_tree.h"

#include <algorithm>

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
    std::vector<Rect> bounds;
    bounds.reserve(std::size_t(elements.size()));
    Rect all;
    bool first = true;
    for (const ElementPtr &e : elements) {
        bounds.push_back(e->bounds());
        all = first ? bounds.back() : all.expandToInclude(bounds.back());
        first = false;
    }
    auto tree = std::make_unique<QuadTree<int>>(all.inflate(1));
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (elements[i]->visible())
            tree->insert(bounds[std::size_t(i)], int(i));
    }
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
