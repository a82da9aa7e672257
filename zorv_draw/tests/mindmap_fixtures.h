/*
 * Builds canvas elements from short node descriptions, so a test can write a whole map as one
 * list. A NodeSpec becomes MindmapNodeData in nodeDataOf, and makeMindmapNodeElement joins that
 * data with a rectangle. The helpers run no layout and do not check that a parent exists, so
 * broken maps can be built too.
 */
#pragma once
// Mind-map node elements for tests: a node is data plus a rectangle, built the way the app
// builds them.
#include "zorv_draw/mindmap/mindmap_actions.h"

#include <QStringList>

namespace zorv::draw::test {

// Callers use designated initializers, which must follow the declaration order, so reordering
// these fields breaks them.
struct NodeSpec {
    QString id;
    std::optional<QString> parent;
    MindmapNodeSide side = MindmapNodeSide::right;
    qint64 order = 0;
    bool root = false;
    QString text = QStringLiteral("节点");
    Rect rect = Rect::fromLTRB(0, 0, 120, 40);
};

inline MindmapNodeData nodeDataOf(const NodeSpec &s) {
    MindmapNodeData d;
    d.id = s.id;
    d.text = s.text;
    d.parentId = s.parent;
    // A root is put in the centre whatever side the spec names.
    d.side = s.root ? MindmapNodeSide::center : s.side;
    d.order = s.order;
    d.isRoot = s.root;
    if (s.root) {
        d.color = kMindmapRootColor;
        d.textColor = kMindmapRootTextColor;
    }
    return d;
}

inline ElementPtr nodeElement(const NodeSpec &s) { return makeMindmapNodeElement(nodeDataOf(s), s.rect); }

// For data changed after nodeDataOf, such as a collapsed node.
inline ElementPtr nodeElement(const MindmapNodeData &d, const Rect &r = Rect::fromLTRB(0, 0, 120, 40)) {
    return makeMindmapNodeElement(d, r);
}

inline ElementPtr rootAt(const QString &id, QPointF center, const QString &text = QStringLiteral("中心")) {
    return nodeElement(NodeSpec{.id = id, .root = true, .text = text, .rect = Rect::fromCenter(center, 140, 48)});
}
// Children share the default rectangle and overlap until a relayout.
inline ElementPtr child(const QString &id, const QString &parent, MindmapNodeSide side = MindmapNodeSide::right,
                        qint64 order = 0, const QString &text = QStringLiteral("节点")) {
    return nodeElement(NodeSpec{.id = id, .parent = parent, .side = side, .order = order, .text = text});
}

// A raw widget element of type "mindmap_node" with the given data map.
inline ElementPtr rawNodeElement(const QString &id, const Json &map, const Rect &r = Rect::fromLTRB(0, 0, 120, 40)) {
    CanvasWidgetElement::Fields f;
    f.worldRect = r;
    f.widgetType = kMindmapNodeWidgetType;
    f.widgetData = std::make_shared<const Json>(map);
    f.renderMode = CanvasWidgetRenderMode::live;
    return CanvasWidgetElement::create(id, f);
}

inline QStringList idsOf(const std::vector<const MindmapTreeNode *> &nodes) {
    QStringList out;
    for (const MindmapTreeNode *n : nodes)
        out << n->id();
    return out;
}

} // namespace zorv::draw::test
