#pragma once
// Two-sided layout of one mind map: the root keeps its centre, first-level subtrees stack to
// its right and left, every subtree is centred on its parent. Pure: reads a tree, answers
// rectangles and the merge points of the collapse buttons and connectors.
#include "zorv_draw/mindmap/mindmap_node_data.h"

#include <QPointF>

#include <utility>
#include <vector>

namespace zorv::draw {

struct MindmapLayoutConfig {
    static constexpr double minNodeWidth = 120;
    static constexpr double nodeHeight = 40;
    static constexpr double rootMinWidth = 140;
    static constexpr double rootHeight = 48;
    static constexpr double maxNodeWidth = 320;
    static constexpr double rootMaxWidth = 380;
    static constexpr double horizontalGap = 50;
    static constexpr double verticalGap = 12;
    static constexpr double buttonOffset = 25;

    // Root metrics at depth 0 or for a root's data.
    static double widthForNode(const MindmapTreeNode &node);
};

class MindmapNodeMetrics {
public:
    // The trimmed text ("..." when blank) measured on one line in Noto Sans CJK, 16/700 for a
    // root and 14/500 otherwise, plus the padding, clamped. Measurements are kept per text
    // and root flag for the process's life (bounded), so an unchanged board measures nothing.
    static double widthForText(const QString &text, bool root, std::optional<double> minWidth = std::nullopt,
                               std::optional<double> maxWidth = std::nullopt);
    // The label width alone, before padding and clamping.
    static double measuredLabelWidth(const QString &text, bool root);
};

struct MindmapMergePoint {
    QPointF position;
    QString nodeId;
    MindmapNodeSide side = MindmapNodeSide::right;
    bool collapsed = false;
    int childCount = 0;
    QPointF nodeAnchor;
    QList<QPointF> childAnchors;
    QStringList childIds;
};

class MindmapLayoutResult {
public:
    // In placement order: the root, the right side's subtrees depth-first, then the left's.
    std::vector<std::pair<QString, Rect>> rects;
    std::vector<MindmapMergePoint> mergePoints;

    const Rect *rectOf(const QString &id) const {
        const auto it = _index.constFind(id);
        return it == _index.cend() ? nullptr : &rects[static_cast<size_t>(*it)].second;
    }
    bool contains(const QString &id) const { return _index.contains(id); }
    void put(const QString &id, const Rect &rect);
    void reserve(qsizetype nodes) {
        rects.reserve(static_cast<size_t>(nodes));
        _index.reserve(nodes);
    }

private:
    QHash<QString, qsizetype> _index;
};

class MindmapLayoutEngine {
public:
    // Around the centre of the root's current rectangle; a root without one (zero
    // rectangle) is centred on the origin.
    static MindmapLayoutResult layout(const MindmapTree &tree);
    static MindmapLayoutResult layoutAt(const MindmapTree &tree, QPointF center);
    static double subtreeHeight(const MindmapTreeNode &node);
    static double totalSubtreeHeight(const std::vector<const MindmapTreeNode *> &nodes);
};

} // namespace zorv::draw
