/*
 * Gives the nodes of a diagram their sizes and positions and returns the canvas size.
 * computeLayout measures the nodes first, since both layouts read width and height. With
 * subgraphs, layOutSubgraphColumns then sets columns side by side without looking at edges;
 * without them, a DagreRun ranks the nodes into layers, orders each layer by its neighbours and
 * assigns coordinates. The steps of DagreRun share its fields and depend on the order in run. Node
 * indexes and vertex numbers are both plain ints, translated by _nodeVertex and _vertexNode.
 */
#include "mermaid/layout/dagre_layout.h"

#include "mermaid/models/mermaid_style.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace zorv::richtext::mermaid {

namespace {

constexpr double kDagreMargin = 20;
constexpr double kDagreNodeGap = 50;
constexpr double kDagreLayerGap = 60;
constexpr int kDagreOrderingPasses = 4;
constexpr double kDagreLineHeight = 14 * 1.4;

// Packs a directed pair into one key: (1, 2) gives 4294967298, and (2, 1) gives another. The casts
// through 32 unsigned bits keep a sign from spreading into the upper half.
std::uint64_t dagrePairKey(int from, int to) {
    return (std::uint64_t(std::uint32_t(from)) << 32) | std::uint32_t(to);
}

// One layered run. Ids are numbered: nodes' ids first (in node order), then ids that
// only edges name. Lists hold these numbers; layers hold node indexes.
class DagreRun {
public:
    // Keeps a reference and writes rank, order and position into the caller's nodes, so the data
    // must outlive the run.
    explicit DagreRun(MermaidDiagramData &data) : _data(data) {}

    // Needs at least one node: buildGraph falls back to the first one as a root. computeLayout
    // returns early for an empty diagram.
    QSizeF run() {
        buildGraph();
        assignRanks();
        orderNodes();
        return assignCoordinates();
    }

private:
    // Numbers are handed out in order of first use, and _vertexNode grows with every new one, so
    // its size is the number of vertices.
    int idNumber(const QString &id) {
        const auto it = _ids.constFind(id);
        if (it != _ids.constEnd())
            return *it;
        const int number = int(_vertexNode.size());
        _ids.insert(id, number);
        _vertexNode.push_back(-1);
        return number;
    }
    bool isNodeVertex(int v) const { return _vertexNode[std::size_t(v)] >= 0; }

    // With nodes A and B and an edge A to C, the numbers are A = 0, B = 1, C = 2, and C keeps -1
    // in _vertexNode. Nodes must be numbered before edges for this order to hold.
    void buildGraph() {
        const std::size_t nodeCount = _data.nodes.size();
        _nodeVertex.resize(nodeCount);
        for (std::size_t i = 0; i < nodeCount; ++i) {
            const int v = idNumber(_data.nodes[i].id);
            // Nodes with the same id share one vertex, which points to the first of them.
            if (_vertexNode[std::size_t(v)] < 0)
                _vertexNode[std::size_t(v)] = int(i);
            _nodeVertex[i] = v;
        }
        for (const MermaidEdge &edge : _data.edges) {
            const int from = idNumber(edge.from);
            const int to = idNumber(edge.to);
            _edgePairs.emplace_back(from, to);
        }
        // Sized after the edges are numbered, because they can add vertices.
        _successors.assign(_vertexNode.size(), {});
        _predecessors.assign(_vertexNode.size(), {});
        for (const auto &[from, to] : _edgePairs) {
            // An id without a node can appear in the lists of others but gets no lists of its own,
            // so every walk ends there.
            if (isNodeVertex(from))
                _successors[std::size_t(from)].push_back(to);
            if (isNodeVertex(to))
                _predecessors[std::size_t(to)].push_back(from);
        }
        // Keeps a vertex shared by several nodes from becoming a root twice.
        std::vector<char> seen(_vertexNode.size(), 0);
        for (std::size_t i = 0; i < nodeCount; ++i) {
            const int v = _nodeVertex[i];
            if (_predecessors[std::size_t(v)].empty() && !seen[std::size_t(v)]) {
                seen[std::size_t(v)] = 1;
                _roots.push_back(v);
            }
        }
        // When every node has a predecessor, as in a cycle, the first node starts the ranking.
        if (_roots.empty())
            _roots.push_back(_nodeVertex.front());
    }

    // Depth-first, without recursion: a long chain must not exhaust the stack.
    void findBackEdges() {
        const std::size_t count = _vertexNode.size();
        // visited stays set for good; onPath is set just while the vertex is on the current path.
        // An edge to a vertex on the path closes a cycle: for A to B to C to A it is C to A. A
        // self-loop counts too.
        std::vector<char> visited(count, 0), onPath(count, 0);
        std::vector<std::pair<int, std::size_t>> stack;
        auto visit = [&](int start) {
            visited[std::size_t(start)] = onPath[std::size_t(start)] = 1;
            stack.emplace_back(start, 0);
            while (!stack.empty()) {
                auto &[v, next] = stack.back();
                const std::vector<int> &successors = _successors[std::size_t(v)];
                if (next < successors.size()) {
                    // v and next refer into the stack, and emplace_back may move its storage. So
                    // next advances before the push, and neither is read after it.
                    const int w = successors[next++];
                    if (onPath[std::size_t(w)]) {
                        _backEdges.insert(dagrePairKey(v, w));
                    } else if (!visited[std::size_t(w)]) {
                        visited[std::size_t(w)] = onPath[std::size_t(w)] = 1;
                        stack.emplace_back(w, 0);
                    }
                } else {
                    onPath[std::size_t(v)] = 0;
                    stack.pop_back();
                }
            }
        };
        // Roots go first, so the cycles they reach are cut as seen from them; nodes reachable from
        // no root follow in node order.
        for (int root : _roots)
            if (!visited[std::size_t(root)])
                visit(root);
        for (int v : _nodeVertex)
            if (!visited[std::size_t(v)])
                visit(v);
    }
    bool isBackEdge(int from, int to) const { return _backEdges.count(dagrePairKey(from, to)) > 0; }

    // Ranks are the fewest edges from a vertex of rank 0, found breadth-first, not the longest
    // path: with A to B, B to C and A to C, both B and C get rank 1. Back edges are found first
    // because ranking ignores them.
    void assignRanks() {
        findBackEdges();
        _rank.assign(_vertexNode.size(), -1);
        std::deque<int> queue;
        for (int root : _roots) {
            if (_rank[std::size_t(root)] < 0) {
                _rank[std::size_t(root)] = 0;
                queue.push_back(root);
            }
        }
        for (int v : _nodeVertex) {
            if (_rank[std::size_t(v)] >= 0)
                continue;
            const std::vector<int> &predecessors = _predecessors[std::size_t(v)];
            // A cycle that no root reaches also needs a start. For X to Y to X beside a separate
            // root, the search enters at X, Y to X becomes a back edge, and X gets rank 0.
            const bool onlyBackEdges = std::all_of(predecessors.begin(), predecessors.end(),
                                                   [&](int p) { return isBackEdge(p, v); });
            if (onlyBackEdges) {
                _rank[std::size_t(v)] = 0;
                queue.push_back(v);
            }
        }
        int largest = -1;
        for (int r : _rank)
            largest = std::max(largest, r);
        while (!queue.empty()) {
            const int v = queue.front();
            queue.pop_front();
            for (int w : _successors[std::size_t(v)]) {
                // The first rank a vertex receives stays, which the first-in, first-out queue
                // makes the smallest one.
                if (_rank[std::size_t(w)] >= 0 || isBackEdge(v, w))
                    continue;
                _rank[std::size_t(w)] = _rank[std::size_t(v)] + 1;
                largest = std::max(largest, _rank[std::size_t(w)]);
                queue.push_back(w);
            }
        }
        // Still without a rank is, for example, a node B led to just by an id that has no node.
        // Such nodes share one layer after the largest rank: beside a lone root A of rank 0, B
        // gets 1.
        const int unreached = largest < 0 ? 1 : largest + 1;
        for (int v : _nodeVertex)
            if (_rank[std::size_t(v)] < 0)
                _rank[std::size_t(v)] = unreached;

        _layers.clear();
        for (std::size_t i = 0; i < _data.nodes.size(); ++i) {
            const int rank = _rank[std::size_t(_nodeVertex[i])];
            _data.nodes[i].rank = rank;
            // Layers can stay empty, because ids without a node take ranks as well; later steps
            // must cope with that.
            while (_layers.size() <= std::size_t(rank))
                _layers.emplace_back();
            _layers[std::size_t(rank)].push_back(int(i));
        }
    }

    void setOrders(const std::vector<int> &layer) {
        for (std::size_t i = 0; i < layer.size(); ++i)
            _data.nodes[std::size_t(layer[i])].order = int(i);
    }

    void orderNodes() {
        if (_layers.empty())
            return;
        // The place of each successor in its source's list (the last place when repeated).
        std::unordered_map<std::uint64_t, int> successorPosition;
        // Filled from the full successor lists, which the sort below uses to keep siblings in the
        // order of their edges.
        for (int v : _nodeVertex) {
            const std::vector<int> &successors = _successors[std::size_t(v)];
            for (std::size_t i = 0; i < successors.size(); ++i)
                successorPosition[dagrePairKey(v, successors[i])] = int(i);
        }
        setOrders(_layers[0]);
        // Both arrays are indexed by vertex and must hold just -1 between layers. Resetting the
        // touched entries avoids clearing the whole arrays for each layer.
        std::vector<int> positionInLayer(_vertexNode.size(), -1);
        std::vector<int> lastSource(_vertexNode.size(), -1);
        for (std::size_t k = 1; k < _layers.size(); ++k) {
            std::vector<int> &layer = _layers[k];
            const std::vector<int> &previous = _layers[k - 1];
            for (std::size_t i = 0; i < layer.size(); ++i) {
                const int v = _nodeVertex[std::size_t(layer[i])];
                if (positionInLayer[std::size_t(v)] < 0)
                    positionInLayer[std::size_t(v)] = int(i);
            }
            // For every node of the layer, the nodes of the previous layer that lead to it,
            // in that layer's order, with the node's place among their successors.
            std::unordered_map<int, std::vector<std::pair<int, int>>> sources;
            for (std::size_t j = 0; j < previous.size(); ++j) {
                const int p = _nodeVertex[std::size_t(previous[j])];
                for (int w : _successors[std::size_t(p)]) {
                    // Skips successors outside this layer, and a repeated edge from the same
                    // source, which would otherwise be listed twice.
                    if (positionInLayer[std::size_t(w)] < 0 || lastSource[std::size_t(w)] == int(j))
                        continue;
                    lastSource[std::size_t(w)] = int(j);
                    sources[w].emplace_back(int(j), successorPosition[dagrePairKey(p, w)]);
                }
            }
            // j starts from 0 again for the next layer, so old marks would be taken for repeated
            // edges.
            for (std::size_t j = 0; j < previous.size(); ++j)
                for (int w : _successors[std::size_t(_nodeVertex[std::size_t(previous[j])])])
                    lastSource[std::size_t(w)] = -1;
            static const std::vector<std::pair<int, int>> none;
            auto sourcesOf = [&](int v) -> const std::vector<std::pair<int, int>> & {
                const auto it = sources.find(v);
                return it == sources.end() ? none : it->second;
            };
            // The first node of the previous layer that leads to both decides; none: equal.
            auto compare = [&](int a, int b) {
                const auto &sa = sourcesOf(_nodeVertex[std::size_t(a)]);
                const auto &sb = sourcesOf(_nodeVertex[std::size_t(b)]);
                std::size_t i = 0, j = 0;
                // Both lists ascend by source place, so one merge finds the first shared source.
                // With a = {(0, 1)} and b = {(0, 0), (2, 3)}, source 0 is shared and 1 - 0 is
                // positive: b goes before a.
                while (i < sa.size() && j < sb.size()) {
                    if (sa[i].first == sb[j].first)
                        return sa[i].second - sb[j].second;
                    if (sa[i].first < sb[j].first)
                        ++i;
                    else
                        ++j;
                }
                return 0;
            };
            // Equal is not transitive here: a and b, or b and c, may share no source while a and c
            // do. The standard sorts require a strict weak order; this insertion sort finishes
            // with a repeatable result regardless.
            DagreLayout::stableInsertionSort(layer, compare);
            setOrders(layer);
            for (int n : layer)
                positionInLayer[std::size_t(_nodeVertex[std::size_t(n)])] = -1;
        }

        // Each pass goes down, aligning layers with their predecessors, and then up, aligning them
        // with their successors. Each step uses the order its neighbour layer has just received.
        for (int pass = 0; pass < kDagreOrderingPasses; ++pass) {
            for (std::size_t k = 1; k < _layers.size(); ++k)
                orderByBarycenter(_layers[k], _layers[k - 1], _predecessors);
            // Runs from the last layer but one down to 0: with three layers k is 1, then 0; with
            // one layer the body does not run.
            for (std::size_t k = _layers.size() - 1; k-- > 0;)
                orderByBarycenter(_layers[k], _layers[k + 1], _successors);
        }
        for (const std::vector<int> &layer : _layers)
            setOrders(layer);
    }

    // Sorts a layer by the mean place of its neighbours in the fixed layer. Neighbours elsewhere
    // are ignored, and a repeated edge weighs as often as it is listed.
    void orderByBarycenter(std::vector<int> &layer, const std::vector<int> &fixed,
                           const std::vector<std::vector<int>> &neighbours) {
        if (layer.empty() || fixed.empty())
            return;
        // Allocated once and then reused; each call must leave it filled with -1, as the last loop
        // does.
        if (_fixedIndex.size() != _vertexNode.size())
            _fixedIndex.assign(_vertexNode.size(), -1);
        for (std::size_t i = 0; i < fixed.size(); ++i) {
            const int v = _nodeVertex[std::size_t(fixed[i])];
            if (_fixedIndex[std::size_t(v)] < 0)
                _fixedIndex[std::size_t(v)] = int(i);
        }
        std::vector<std::pair<double, int>> keyed;
        keyed.reserve(layer.size());
        for (std::size_t i = 0; i < layer.size(); ++i) {
            const int n = layer[i];
            double sum = 0;
            int count = 0;
            for (int w : neighbours[std::size_t(_nodeVertex[std::size_t(n)])]) {
                const int index = _fixedIndex[std::size_t(w)];
                if (index >= 0) {
                    sum += index;
                    ++count;
                }
            }
            // Neighbours at places 0 and 3 give the key 1.5. A node without neighbours in the
            // fixed layer uses its present order as the key, so order must be up to date on entry.
            keyed.emplace_back(count > 0 ? sum / count : double(_data.nodes[std::size_t(n)].order), n);
        }
        // Stable, so nodes with equal keys keep their order and the layout stays repeatable.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t i = 0; i < layer.size(); ++i)
            layer[i] = keyed[i].second;
        setOrders(layer);
        for (int n : fixed)
            _fixedIndex[std::size_t(_nodeVertex[std::size_t(n)])] = -1;
    }

    // Works in two abstract directions, so one loop serves all four diagram directions; the
    // reversed ones are mirrored at the end.
    QSizeF assignCoordinates() {
        const bool horizontal = isHorizontal(_data.direction);
        // Along a layer ("across") and from layer to layer ("along"); exchanged when horizontal.
        auto across = [&](const MermaidNode &n) { return horizontal ? n.height : n.width; };
        auto thickness = [&](const MermaidNode &n) { return horizontal ? n.width : n.height; };
        std::vector<double> spans;
        double widest = 0;
        for (const std::vector<int> &layer : _layers) {
            // Starting at minus one gap leaves a gap between nodes but none after the last: widths
            // 100 and 80 give -50 + 150 + 130 = 230. An empty layer gives -50, which does not
            // affect widest.
            double span = -kDagreNodeGap;
            for (int n : layer)
                span += across(_data.nodes[std::size_t(n)]) + kDagreNodeGap;
            spans.push_back(span);
            widest = std::max(widest, span);
        }
        double along = kDagreMargin;
        double totalThickness = 0;
        double farEdge = 0;
        for (std::size_t k = 0; k < _layers.size(); ++k) {
            double layerThickness = 0;
            // Centers the layer on the widest one: a span of 230 within 330 starts at 50 + 20 =
            // 70.
            double position = (widest - spans[k]) / 2 + kDagreMargin;
            for (int n : _layers[k]) {
                MermaidNode &node = _data.nodes[std::size_t(n)];
                if (horizontal) {
                    node.x = along;
                    node.y = position;
                } else {
                    node.x = position;
                    node.y = along;
                }
                position += across(node) + kDagreNodeGap;
                // The thickest node sets how far away the next layer starts; the nodes of a layer
                // line up at their near edge.
                layerThickness = std::max(layerThickness, thickness(node));
                farEdge = std::max(farEdge, (horizontal ? node.y : node.x) + across(node));
            }
            totalThickness += layerThickness;
            along += layerThickness + kDagreLayerGap;
        }
        const double acrossSize = farEdge + kDagreMargin;
        // Two layers 40 thick give 20 + 80 + 60 + 20 = 180. An empty layer adds no thickness but
        // still its gap, just as in the loop above.
        const double alongSize =
            kDagreMargin + totalThickness + kDagreLayerGap * double(_layers.size() - 1) + kDagreMargin;
        const double width = horizontal ? alongSize : acrossSize;
        const double height = horizontal ? acrossSize : alongSize;
        // Mirroring needs the final height: in 180, a node 40 high at y = 20 moves to 180 - 20 -
        // 40 = 120.
        if (_data.direction == DiagramDirection::bottomToTop)
            for (MermaidNode &node : _data.nodes)
                node.y = height - node.y - node.height;
        if (_data.direction == DiagramDirection::rightToLeft)
            for (MermaidNode &node : _data.nodes)
                node.x = width - node.x - node.width;
        return {width, height};
    }

    MermaidDiagramData &_data;
    QHash<QString, int> _ids;
    std::vector<int> _vertexNode; // first node of each id, -1 for ids without one
    // The vertex of each node, by node index; nodes with the same id hold the same number.
    std::vector<int> _nodeVertex;
    std::vector<std::pair<int, int>> _edgePairs;
    std::vector<std::vector<int>> _successors;
    std::vector<std::vector<int>> _predecessors;
    std::vector<int> _roots;
    // Keys from dagrePairKey, so parallel edges between the same two vertices are one entry.
    std::unordered_set<std::uint64_t> _backEdges;
    // By vertex, -1 while unranked; ids without a node that are not reached keep the -1.
    std::vector<int> _rank;
    std::vector<std::vector<int>> _layers;
    std::vector<int> _fixedIndex;
};

// One column per top-level subgraph (a node belongs to the last subgraph that lists it,
// nested ones included, which is its outermost one), then one for the nodes outside every
// subgraph.
QSizeF layOutSubgraphColumns(MermaidDiagramData &data) {
    // The last subgraph listing an id is the latest outermost one around a subgraph naming it.
    const std::vector<int> outermost = data.outermostSubgraphs();
    // The index of the outermost subgraph for each listed id; when several list it, the largest
    // index wins.
    QHash<QString, int> owner;
    for (std::size_t s = 0; s < data.subgraphs.size(); ++s)
        for (const QString &id : data.subgraphs[s].nodeIds) {
            const auto it = owner.find(id);
            if (it == owner.end())
                owner.insert(id, outermost[s]);
            else
                *it = std::max(*it, outermost[s]);
        }
    // One group more than there are subgraphs: the last takes the nodes that no subgraph lists and
    // so becomes the rightmost column.
    std::vector<std::vector<int>> groups(data.subgraphs.size() + 1);
    for (std::size_t i = 0; i < data.nodes.size(); ++i) {
        const auto it = owner.constFind(data.nodes[i].id);
        groups[it == owner.constEnd() ? data.subgraphs.size() : std::size_t(*it)].push_back(int(i));
    }
    const bool horizontal = isHorizontal(data.direction);
    double columnX = kDagreMargin;
    double lastRight = 0;
    double deepest = 0;
    bool placed = false;
    for (const std::vector<int> &group : groups) {
        if (group.empty())
            continue;
        double columnWidth = 0;
        double extent = 0;
        // In vertical diagrams the nodes of a column stand in a row: widths 100 and 80 make the
        // column 40 + 125 + 105 = 270 wide.
        if (!horizontal) {
            double x = columnX + 20;
            double tallest = 0;
            columnWidth = 40;
            for (int n : group) {
                MermaidNode &node = data.nodes[std::size_t(n)];
                node.x = x;
                node.y = 70;
                x += node.width + 25;
                columnWidth += node.width + 25;
                tallest = std::max(tallest, node.height);
            }
            extent = std::max(30.0, tallest + 70);
        } else {
            // In horizontal diagrams they are stacked instead: heights 36 and 40 give an extent of
            // 70 + 61 + 65 = 196, and the widest node sets the column width.
            double y = 50;
            double widest = 0;
            extent = 70;
            for (int n : group) {
                MermaidNode &node = data.nodes[std::size_t(n)];
                node.x = columnX + 20;
                node.y = y;
                y += node.height + 25;
                extent += node.height + 25;
                widest = std::max(widest, node.width);
            }
            columnWidth = std::max(0.0, widest + 40);
        }
        // Kept apart from columnX, which already includes the gap of 50: a column at 20 that is
        // 270 wide ends at 290, and the next starts at 340.
        lastRight = columnX + columnWidth;
        deepest = std::max(deepest, extent);
        placed = true;
        columnX += columnWidth + 50;
    }
    if (!placed)
        return {0, 40};
    return {lastRight + kDagreMargin, deepest + 40};
}

} // namespace

// An estimate without a font: 8.4 for a character, 14 for one from U+4E00 to U+9FFF. Three Latin
// letters and two CJK ones give 25.2 + 28 = 53.2.
double DagreLayout::measureTextWidth(const QString &text) {
    double width = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // a pair is one code point, outside the CJK range
            width += 8.4;
            continue;
        }
        width += (u >= 0x4E00 && u <= 0x9FFF) ? 14 : 8.4;
    }
    return width;
}

// The label is taken as one line, and the style has no influence on the size.
QSizeF DagreLayout::measureNodeWithShape(const MermaidNode &node, const MermaidStyle &) {
    const double t = measureTextWidth(node.label);
    const double line = kDagreLineHeight;
    switch (node.shape) {
    case NodeShape::rectangle:
    case NodeShape::asymmetric:
        return {t + 28, line + 16};
    case NodeShape::roundedRect:
        return {t + 32, line + 20};
    case NodeShape::stadium:
        return {t + 40, line + 24};
    case NodeShape::diamond: {
        // A diamond needs more room because its corners cut into the text: a label 40 wide gives s
        // = 1.5 x 60 = 90 and a size of 90 x 72. An empty label gets the minimum of 90 x 70.
        const double s = 1.5 * std::max(t + 20, line + 12);
        return {std::max(s, 90.0), std::max(0.8 * s, 70.0)};
    }
    case NodeShape::hexagon:
        return {t + 60, line + 32};
    case NodeShape::circle:
    case NodeShape::doubleCircle: {
        const double d = std::max(t, line) + 40;
        return {d, d};
    }
    case NodeShape::parallelogram:
    case NodeShape::parallelogramAlt:
        return {t + 50, line + 20};
    case NodeShape::trapezoid:
    case NodeShape::trapezoidAlt:
        return {t + 40, line + 20};
    case NodeShape::cylinder:
        return {t + 32, line + 40};
    case NodeShape::subroutine:
        return {t + 40, line + 20};
    }
    return {t + 28, line + 16};
}

// compare returns a negative number when its first argument goes before the second. The binary
// search saves comparisons, though items are still moved one by one.
void DagreLayout::stableInsertionSort(std::vector<int> &items, const std::function<int(int, int)> &compare) {
    for (std::size_t i = 1; i < items.size(); ++i) {
        const int item = items[i];
        // The first place before which the item compares below; equal items stay in front.
        std::size_t low = 0, high = i;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            // Going right on zero is what keeps equal items in their order.
            if (compare(item, items[mid]) < 0)
                high = mid;
            else
                low = mid + 1;
        }
        // The item already stands in its place; moving and storing would change nothing.
        if (low == i)
            continue;
        std::move_backward(items.begin() + std::ptrdiff_t(low), items.begin() + std::ptrdiff_t(i),
                           items.begin() + std::ptrdiff_t(i) + 1);
        items[low] = item;
    }
}

QSizeF DagreLayout::computeLayout(MermaidDiagramData &data, const MermaidStyle &style, const QSizeF &) {
    if (data.nodes.empty())
        return {0, 0};
    for (MermaidNode &node : data.nodes) {
        const QSizeF size = measureNodeWithShape(node, style);
        node.width = size.width();
        node.height = size.height();
    }
    if (!data.subgraphs.empty())
        return layOutSubgraphColumns(data);
    DagreRun run(data);
    return run.run();
}

} // namespace zorv::richtext::mermaid
