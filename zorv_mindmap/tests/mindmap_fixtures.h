#pragma once
// Builders shared by the mind-map tests.
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/mind_states.h"
#include "zorv_mindmap/controller/undo_manager.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node.h"

#include <QStringList>

#include <initializer_list>
#include <memory>

namespace zorv::mindmap::test {

// A node with the content and the children (attached, depths set).
inline MindNodePtr mmNode(const QString &content, std::initializer_list<MindNodePtr> children = {}) {
    auto info = std::make_shared<MindNodeInfo>();
    info->content = content;
    MindNodePtr node = MindNode::create(info);
    for (const MindNodePtr &child : children)
        node->addNodeToChildren(child);
    return node;
}

// Fixes depths below the node (addNodeToChildren sets only one level).
inline void mmFixDepths(const MindNodePtr &root) {
    root->visitChildren([](MindNode &node) {
        for (const MindNodePtr &child : node.children)
            child->depth = node.depth + 1;
    });
}

// A document holding the records of the tree, parents first.
inline std::shared_ptr<MindDocument> mmDocument(const MindNodePtr &root) {
    auto document = std::make_shared<MindDocument>();
    document->primaryRootId = root->info->uuid;
    root->visitChildren([&](MindNode &node) { document->nodes.push_back(node.createNodeInfo()); });
    return document;
}

// The contents of the tree in visit order, children in brackets: "Plan(A(A1),B)".
inline QString mmShape(const MindNodePtr &node) {
    QString out = node->info->content.value_or(QString());
    if (!node->children.empty()) {
        QStringList parts;
        for (const MindNodePtr &child : node->children)
            parts << mmShape(child);
        out += u'(' + parts.join(u',') + u')';
    }
    return out;
}

// A controller loaded with the tree (initial load) that counts its change reports.
struct MindFixture {
    explicit MindFixture(const MindNodePtr &tree) {
        controller = std::make_unique<MindMapController>();
        controller->onChanged = [this] { ++changes; };
        controller->clock = [this] { return now; };
        controller->setContent(mmDocument(tree), nullptr, true);
    }
    MindNodePtr find(const QString &content) const {
        MindNodePtr found;
        controller->root()->visitChildren([&](MindNode &node) {
            if (!found && node.info->content == content)
                found = node.shared_from_this();
        });
        return found;
    }
    void select(const QString &content) { controller->selectState().setSelectNode(find(content)); }
    QString shape() const { return mmShape(controller->root()); }

    std::unique_ptr<MindMapController> controller;
    int changes = 0;
    qint64 now = 1'700'000'000'000;
};

} // namespace zorv::mindmap::test
