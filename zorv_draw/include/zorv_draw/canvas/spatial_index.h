#pragma once
// Which elements meet a world rectangle or lie near a world point: small boards are
// scanned, larger ones go through a quad tree built once per element list.
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/utils/function_ref.h"

#include <QList>

#include <memory>
#include <vector>

namespace zorv::draw {

template <typename T>
class QuadTree;

class SpatialIndex {
public:
    static constexpr int kDefaultLinearScanLimit = 200;

    explicit SpatialIndex(int linearScanLimit = kDefaultLinearScanLimit);
    ~SpatialIndex();
    SpatialIndex(const SpatialIndex &) = delete;
    SpatialIndex &operator=(const SpatialIndex &) = delete;

    int linearScanLimit() const { return _linearScanLimit; }

    // Visits the visible elements that meet the rectangle, in the list's order, until the
    // visitor returns false. Below the limit an element meets the rectangle when its bounds
    // overlap it with some area; through the tree also when the rectangle holds the centre
    // of its bounds (which differs only for bounds without width or height on the
    // rectangle's left or top edge).
    void query(const QList<ElementPtr> &elements, const Rect &rect, FunctionRef<bool(const ElementPtr &)> visit);
    // query with the square of side 2 × tolerance centred on the point.
    void queryPoint(const QList<ElementPtr> &elements, QPointF point, double tolerance,
                    FunctionRef<bool(const ElementPtr &)> visit);
    // Forgets the cached tree; the canvas calls it when an element is added, removed or replaced.
    void invalidate();

    // How many trees this index has built (the tree is kept while the list is the same).
    quint64 treeBuilds() const { return _treeBuilds; }

private:
    const QuadTree<int> &treeFor(const QList<ElementPtr> &elements);

    int _linearScanLimit;
    // A copy that shares the list it was built from: the list is recognised by its shared
    // data, which the copy keeps alive, so a new list can never be taken for it.
    QList<ElementPtr> _treeList;
    std::unique_ptr<QuadTree<int>> _tree;
    std::vector<int> _hits;
    quint64 _treeBuilds = 0;
};

} // namespace zorv::draw
