#pragma once
// A whiteboard mind-map node is a widget element of type "mindmap_node"; its place in the map
// lives in the element's widget data. Trees are rebuilt from the element list on demand.
#include "zorv_draw/elements/canvas_element.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zorv::draw {

inline const QString kMindmapNodeWidgetType = QStringLiteral("mindmap_node");

enum class MindmapNodeSide { center, right, left };
QString nameOf(MindmapNodeSide side);
// Every side but left counts as the right side.
inline bool isLeftSide(MindmapNodeSide side) { return side == MindmapNodeSide::left; }

constexpr Argb kMindmapChildColor = 0xFFE3F2FDu;
constexpr Argb kMindmapChildTextColor = 0xFF1F2937u;
constexpr Argb kMindmapRootColor = 0xFF2563EBu;
constexpr Argb kMindmapRootTextColor = 0xFFFFFFFFu;

class MindmapNodeData {
public:
    QString id;
    QString text;
    std::optional<QString> parentId;
    MindmapNodeSide side = MindmapNodeSide::center;
    bool isCollapsed = false;
    bool collapsedRight = false;
    bool collapsedLeft = false;
    bool isRoot = false;
    qint64 order = 0;
    Argb color = kMindmapChildColor;
    Argb textColor = kMindmapChildTextColor;
    std::optional<Argb> fillColor;
    std::optional<Argb> borderColor;
    std::optional<Argb> fontColor;
    std::optional<QString> themeId;
    bool todoEnabled = false;
    bool todoDone = false;
    std::optional<QString> linkUrl;

    // Throws JsonTypeError when a text, flag or order key holds a value of another kind.
    static MindmapNodeData fromWidgetData(const Json &map);
    // Keys in a fixed order; the root-only and optional keys only where they apply.
    Json toWidgetData() const;

    // The replaceable fields; the id never changes. The six optional fields take a Nullable
    // (absent keeps, an empty inner value clears); for the others none keeps.
    struct Changes {
        std::optional<QString> text;
        Nullable<QString> parentId;
        std::optional<MindmapNodeSide> side;
        std::optional<bool> isCollapsed;
        std::optional<bool> collapsedRight;
        std::optional<bool> collapsedLeft;
        std::optional<bool> isRoot;
        std::optional<qint64> order;
        std::optional<Argb> color;
        std::optional<Argb> textColor;
        Nullable<Argb> fillColor;
        Nullable<Argb> borderColor;
        Nullable<Argb> fontColor;
        Nullable<QString> themeId;
        std::optional<bool> todoEnabled;
        std::optional<bool> todoDone;
        Nullable<QString> linkUrl;
    };
    MindmapNodeData copyWith(const Changes &changes) const;

    bool operator==(const MindmapNodeData &) const = default;
};

// The data of an element when it is a readable mind-map node element; none otherwise. An
// element whose map holds a value of the wrong kind is unreadable: it logs one warning per id
// for the process's life and answers none.
std::optional<MindmapNodeData> readMindmapNodeData(const ElementPtr &element);
bool isMindmapNodeElement(const ElementPtr &element);
// The element when it is a readable node element (answered from the read cache), else null.
std::shared_ptr<const class CanvasWidgetElement> mindmapNodeElementOf(const ElementPtr &element);

struct MindmapTreeNode {
    MindmapNodeData data;
    Rect rect;
    int depth = 0;
    int siblingIndex = 0;
    int siblingCount = 1;
    int branchIndex = 0;
    std::vector<MindmapTreeNode> children;

    const QString &id() const { return data.id; }
};

struct MindmapSideCounts {
    int right = 0;
    int left = 0;
    bool operator==(const MindmapSideCounts &) const = default;
};

class MindmapTree {
public:
    MindmapTreeNode root;
    // Every node reachable from the root through data children, hidden ones included, in
    // pre-order; nodeOrder keeps that order, nodesById answers lookups.
    QHash<QString, MindmapNodeData> nodesById;
    QStringList nodeOrder;
    QHash<QString, int> childCountById;
    QHash<QString, MindmapSideCounts> sideCountsById;

    bool hasChildrenInData(const QString &id) const { return childCountById.value(id, 0) > 0; }
    // Pre-order of the visible tree.
    std::vector<const MindmapTreeNode *> visibleNodes() const;
    const MindmapTreeNode *findVisible(const QString &id) const;
};

class MindmapTreeBuilder {
public:
    // Nodes deeper than this belong to no tree (a bound for damaged documents).
    static constexpr int kMaxDepth = 1000;
    // Every tree of the list, in the order of its roots in the list. Unreadable node elements
    // and nodes whose parent chain reaches no root belong to no tree.
    static std::vector<MindmapTree> buildAll(const QList<ElementPtr> &elements);
    // The same trees with only what a layout places filled: the visible nodes and nodeOrder.
    // nodesById and the counts stay empty, so their layouts have the same rectangles and no
    // merge points.
    static std::vector<MindmapTree> buildAllForLayout(const QList<ElementPtr> &elements);
    static std::optional<MindmapTree> build(const QList<ElementPtr> &elements, const QString &rootId);
};

} // namespace zorv::draw
