#pragma once
// A region quad tree of rectangles with values. A node holding more than eight entries
// splits into four quarters, down to depth eight; an entry stays in the deepest node it
// lies wholly within, so one that straddles a halving line stays above it.
#include "zorv_draw/utils/geometry.h"

#include <vector>

namespace zorv::draw {

template <typename T>
class QuadTree {
public:
    static constexpr int kMaxEntries = 8;
    static constexpr int kMaxDepth = 8;

    explicit QuadTree(const Rect &bounds, int depth = 0) : _bounds(bounds), _depth(depth) {}

    const Rect &bounds() const { return _bounds; }
    int depth() const { return _depth; }
    qsizetype entryCount() const { return qsizetype(_entries.size()); }
    bool hasChildren() const { return !_children.empty(); }
    // Top-left, top-right, bottom-left, bottom-right.
    const QuadTree &child(int index) const { return _children[std::size_t(index)]; }

    // A rectangle that neither overlaps the node nor has its centre in it is dropped.
    void insert(const Rect &rect, T value) {
        if (!rect.overlaps(_bounds) && !_bounds.contains(rect.center()))
            return;
        place(Entry{rect, std::move(value)});
    }

    // Calls visit(value) for every entry whose rectangle overlaps the query rectangle or
    // has its centre in it: this node's entries in insertion order, then the children's.
    template <typename Visit>
    void visit(const Rect &rect, Visit &&visit) const {
        if (!rect.overlaps(_bounds))
            return;
        for (const Entry &e : _entries) {
            if (e.rect.overlaps(rect) || rect.contains(e.rect.center()))
                visit(e.value);
        }
        for (const QuadTree &c : _children)
            c.visit(rect, visit);
    }

    std::vector<T> query(const Rect &rect) const {
        std::vector<T> out;
        visit(rect, [&out](const T &v) { out.push_back(v); });
        return out;
    }

private:
    struct Entry {
        Rect rect;
        T value;
    };

    // Half-open on the node's right and bottom, like contains.
    bool liesWithin(const Rect &r) const {
        const Rect &b = _bounds;
        return b.left <= r.left && r.left < b.right && b.top <= r.top && r.top < b.bottom && b.left <= r.right &&
               r.right < b.right && b.top <= r.bottom && r.bottom < b.bottom;
    }

    // The children are disjoint halves, so only the quarter of the rectangle's top-left
    // corner can hold it.
    QuadTree *childContaining(const Rect &r) {
        if (_children.empty())
            return nullptr;
        const QPointF c = _bounds.center();
        QuadTree &child = _children[(r.left >= c.x() ? 1 : 0) + (r.top >= c.y() ? 2 : 0)];
        return child.liesWithin(r) ? &child : nullptr;
    }

    void place(Entry entry) {
        if (QuadTree *c = childContaining(entry.rect)) {
            c->insert(entry.rect, std::move(entry.value));
            return;
        }
        if (_entries.capacity() == 0)
            _entries.reserve(4);
        _entries.push_back(std::move(entry));
        if (qsizetype(_entries.size()) > kMaxEntries && _depth < kMaxDepth)
            subdivide();
    }

    void subdivide() {
        if (!_children.empty())
            return;
        const QPointF c = _bounds.center();
        const Rect &b = _bounds;
        _children.reserve(4);
        _children.emplace_back(Rect{b.left, b.top, c.x(), c.y()}, _depth + 1);
        _children.emplace_back(Rect{c.x(), b.top, b.right, c.y()}, _depth + 1);
        _children.emplace_back(Rect{b.left, c.y(), c.x(), b.bottom}, _depth + 1);
        _children.emplace_back(Rect{c.x(), c.y(), b.right, b.bottom}, _depth + 1);
        std::vector<Entry> entries;
        entries.swap(_entries);
        for (Entry &e : entries) {
            if (QuadTree *child = childContaining(e.rect))
                child->insert(e.rect, std::move(e.value));
            else
                _entries.push_back(std::move(e));
        }
    }

    Rect _bounds;
    int _depth = 0;
    std::vector<Entry> _entries;
    std::vector<QuadTree> _children; // none or four
};

} // namespace zorv::draw
