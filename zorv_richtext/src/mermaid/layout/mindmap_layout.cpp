/*
 * Turns nodes and edges into a two-sided tree. Each node is measured and subtree extents are
 * summed from the leaves up; only then are positions handed out from the root down, since a branch
 * needs its full height before its siblings can be placed. Coordinates are first laid around a
 * root centred on (0, 0) and shifted at the end so that the smallest x and y equal the margin. The
 * walks use explicit stacks, and flags per node let them end on cycles and shared children.
 */
#include "mermaid/layout/mindmap_layout.h"

#include "mermaid/painter/mermaid_draw_list.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace zorv::richtext::mermaid {

namespace {

// The tree by node index: children in edge order, walked without recursion.
struct MindmapGraph {
    // Stays -1 only when there are no nodes.
    int root = -1;
    std::vector<std::vector<int>> children;
};

// Edges that name an unknown id are dropped. The root is the first node without an incoming edge;
// if every node has one, as in a closed cycle, the first node's id decides.
MindmapGraph mindmapGraph(const MermaidDiagramData &data) {
    MindmapGraph graph;
    QHash<QString, int> byId;
    byId.reserve(qsizetype(data.nodes.size()));
    for (std::size_t i = 0; i < data.nodes.size(); ++i)
        byId.insert(data.nodes[i].id, int(i)); // a later node of the id replaces an earlier one
    graph.children.resize(data.nodes.size());
    std::vector<int> inDegree(data.nodes.size(), 0);
    for (const MermaidEdge &edge : data.edges) {
        const auto from = byId.constFind(edge.from);
        const auto to = byId.constFind(edge.to);
        if (from == byId.constEnd() || to == byId.constEnd())
            continue;
        graph.children[std::size_t(*from)].push_back(*to);
        ++inDegree[std::size_t(*to)];
    }
    if (data.nodes.empty())
        return graph;
    // The first node of each id stands for it.
    for (std::size_t i = 0; i < data.nodes.size(); ++i) {
        // Edges were counted on the index that byId holds, so the lookup must go through it too.
        // Reading inDegree[i] for an earlier duplicate would find 0 and could make it the root by
        // mistake.
        const int at = byId.value(data.nodes[i].id);
        if (inDegree[std::size_t(at)] == 0) {
            graph.root = at;
            return graph;
        }
    }
    graph.root = byId.value(data.nodes.front().id);
    return graph;
}

} // namespace

// A width of 500 gives 160; 960 would give 307.2 and is held at 220. The negated comparison also
// sends NaN to the default.
double MindmapLayout::maxNodeWidth(const QSizeF &available) {
    const double w = available.width();
    if (!std::isfinite(w) || !(w > 0))
        return 220;
    return std::clamp(0.32 * w, 140.0, 220.0);
}

QSizeF MindmapLayout::shapeInsets(NodeShape shape) {
    switch (shape) {
    case NodeShape::roundedRect:
        return {30, 18};
    case NodeShape::hexagon:
        return {38, 26};
    case NodeShape::circle:
    case NodeShape::doubleCircle:
        return {36, 32};
    default:
        return {24, 18};
    }
}

QSizeF MindmapLayout::measureMindmapNode(const MermaidNode &node, bool root, const QSizeF &available) {
    const QSizeF inset = shapeInsets(node.shape);
    const double maxText = std::max(maxNodeWidth(available) - inset.width(), 48.0);
    MermaidTextBlockOptions options;
    options.maxWidth = maxText;
    options.maxLines = 6;
    options.lineHeight = 1.2;
    options.ellipsis = true;
    // Measured in the weight it is painted in, so the label fits the box drawn for it.
    const MermaidTextLayout text = mermaidTextBlock(node.label, MermaidTextStyle{14, 0xFF212121, root ? 600 : 500}, options);
    // Wrapped text takes the full width it was wrapped to, not the width of its longest line. A
    // single line keeps its own width.
    const double textWidth = text.lineCount > 1 ? maxText : std::min(text.size.width(), maxText);
    double width = textWidth + inset.width();
    double height = text.size.height() + inset.height();
    switch (node.shape) {
    case NodeShape::roundedRect:
        width = std::max(width, 88.0);
        break;
    case NodeShape::hexagon:
        // Comes on top of the inset, so a hexagon can pass maxNodeWidth: with a limit of 220,
        // wrapped text is 182 wide and the node 182 + 38 + 18 = 238.
        width += 18;
        break;
    case NodeShape::circle:
    case NodeShape::doubleCircle:
        width = height = std::max(width, height);
        break;
    default:
        width = std::max(width, 72.0);
        break;
    }
    if (node.shape == NodeShape::circle || node.shape == NodeShape::doubleCircle) {
        // Square within both bounds: the two clamps alone would widen a small circle to 72
        // while it stays 49 high.
        const double side = std::clamp(std::max(width, height), 72.0, 280.0);
        return {side, side};
    }
    return {std::clamp(width, 72.0, 400.0), std::clamp(height, 44.0, 280.0)};
}

QSizeF MindmapLayout::computeLayout(MermaidDiagramData &data, const MermaidStyle &, const QSizeF &available) {
    if (data.nodes.empty())
        return {0, 0};
    const MindmapGraph graph = mindmapGraph(data);
    if (graph.root < 0)
        return {0, 0};
    std::vector<MermaidNode> &nodes = data.nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const QSizeF size = measureMindmapNode(nodes[i], int(i) == graph.root, available);
        nodes[i].width = size.width();
        nodes[i].height = size.height();
    }
    // Extents from the leaves up (post-order without recursion); a node met twice (data
    // with a cycle or a shared child) is walked once.
    std::vector<double> extent(nodes.size(), -1);
    // The height of a stack of sibling subtrees with a gap between neighbours: three extents of 44
    // make 132 + 2 * 27.5 = 187. The empty case must be tested first, because size() - 1 is
    // unsigned and would wrap.
    const auto clusterExtent = [&](const std::vector<int> &ids) {
        double sum = 0;
        // An extent is still -1 when a cycle leads back to a node whose own sum is not finished;
        // it then counts as 0 instead of shrinking the total.
        for (int id : ids)
            sum += std::max(0.0, extent[std::size_t(id)]);
        return ids.empty() ? 0.0 : sum + siblingGap * double(ids.size() - 1);
    };
    {
        // The flag tells the two visits apart. The first visit pushes the node again with true
        // beneath its children, so it comes up a second time once their extents are known.
        std::vector<std::pair<int, bool>> stack{{graph.root, false}};
        std::vector<char> seen(nodes.size(), 0);
        while (!stack.empty()) {
            auto [id, done] = stack.back();
            stack.pop_back();
            const auto at = std::size_t(id);
            if (done) {
                const std::vector<int> &kids = graph.children[at];
                // A node taller than all its children together still reserves its own height, so
                // the neighbouring branches keep clear of it.
                extent[at] = kids.empty() ? nodes[at].height : std::max(nodes[at].height, clusterExtent(kids));
                continue;
            }
            // Needed besides the test before pushing: a shared child can be on the stack twice
            // before its first visit.
            if (seen[at])
                continue;
            seen[at] = 1;
            stack.emplace_back(id, true);
            for (int child : graph.children[at])
                if (!seen[std::size_t(child)])
                    stack.emplace_back(child, false);
        }
    }
    MermaidNode &root = nodes[std::size_t(graph.root)];
    root.rank = 0;
    root.order = 0;
    root.x = -root.width / 2;
    root.y = -root.height / 2;
    // Split of the root's children: the right side until it is the taller one.
    std::vector<int> right, left;
    double rightTotal = 0, leftTotal = 0;
    // Extents 100, 50, 60 and 40 go right, left, left and right: after the third child the left
    // holds 110 against 100, so the fourth goes right. A tie also goes right.
    for (int child : graph.children[std::size_t(graph.root)]) {
        const double e = std::max(0.0, extent[std::size_t(child)]);
        if (!right.empty() && rightTotal > leftTotal) {
            left.push_back(child);
            leftTotal += e;
        } else {
            right.push_back(child);
            rightTotal += e;
        }
    }
    struct Placement {
        int id, parent, rank, order;
        double centre;
    };
    std::vector<char> placed(nodes.size(), 0);
    // Marking the root first keeps an edge that leads back to it from moving it off the centre.
    placed[std::size_t(graph.root)] = 1;
    // Places one side's branches centred on y = 0, the middle of the root; only the sign of d
    // matters. Two branches of extent 44 start at -57.75 and get centres -35.75 and 35.75.
    const auto placeSide = [&](const std::vector<int> &side, double d) {
        std::vector<Placement> stack;
        double cursor = -clusterExtent(side) / 2;
        for (std::size_t i = 0; i < side.size(); ++i) {
            const double e = std::max(0.0, extent[std::size_t(side[i])]);
            stack.push_back({side[i], graph.root, 1, int(i), cursor + e / 2});
            cursor += e + siblingGap;
        }
        while (!stack.empty()) {
            const Placement p = stack.back();
            stack.pop_back();
            // The first placement wins. As the right side is walked first, a node reachable from
            // both sides ends up on the right.
            if (placed[std::size_t(p.id)])
                continue;
            placed[std::size_t(p.id)] = 1;
            MermaidNode &node = nodes[std::size_t(p.id)];
            const MermaidNode &parent = nodes[std::size_t(p.parent)];
            node.rank = p.rank;
            node.order = p.order;
            node.y = p.centre - node.height / 2;
            // The parent already has its final x here, since children are pushed only after their
            // parent is placed. The gap runs between facing edges, so on the left the node's own
            // width is subtracted too.
            node.x = d > 0 ? parent.x + parent.width + levelGap : parent.x - levelGap - node.width;
            const std::vector<int> &kids = graph.children[std::size_t(p.id)];
            // The children's stack is centred on this node's centre, and each child gets the
            // middle of its own extent, so subtrees of different heights do not overlap.
            double c = p.centre - clusterExtent(kids) / 2;
            for (std::size_t j = 0; j < kids.size(); ++j) {
                const double e = std::max(0.0, extent[std::size_t(kids[j])]);
                stack.push_back({kids[j], p.id, p.rank + 1, int(j), c + e / 2});
                c += e + siblingGap;
            }
        }
    };
    placeSide(right, 1);
    placeSide(left, -1);
    const QRectF bounds = computeNodeBounds(nodes);
    if (bounds == QRectF(0, 0, 0, 0))
        return {0, 0};
    // With a leftmost edge at -300, dx is 320 and that edge lands on 20. The returned size adds
    // the margin on both sides.
    const double dx = margin - bounds.left();
    const double dy = margin - bounds.top();
    for (MermaidNode &node : nodes) {
        node.x += dx;
        node.y += dy;
    }
    return {std::max(bounds.width() + 2 * margin, 1.0), std::max(bounds.height() + 2 * margin, 1.0)};
}

} // namespace zorv::richtext::mermaid
