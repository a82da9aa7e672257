#pragma once
// The page tree of one document group in memory: built from the flat page
// records, sorted, flattened into visible rows, searched by id and rearranged
// by drag and drop. Nodes share their page record with whoever else holds it,
// so a record written here (its parent, its order) is the one the controller
// saves. No input or output of its own.
#include "zorvline_client/records/doc_records.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

using ZorvDocNodePtr = std::shared_ptr<ZorvDocNode>;
class ZorvDocTreeNode;
using ZorvDocTreeNodePtr = std::shared_ptr<ZorvDocTreeNode>;

class ZorvDocTreeNode : public std::enable_shared_from_this<ZorvDocTreeNode> {
public:
    explicit ZorvDocTreeNode(ZorvDocNodePtr docNode);
    ~ZorvDocTreeNode();
    ZorvDocTreeNode(const ZorvDocTreeNode &) = delete;
    ZorvDocTreeNode &operator=(const ZorvDocTreeNode &) = delete;
    static ZorvDocTreeNodePtr make(ZorvDocNodePtr docNode);
    static ZorvDocTreeNodePtr make(ZorvDocNode docNode);

    bool expanded = false;
    int depth = 0;
    ZorvDocNodePtr docNode;
    QList<ZorvDocTreeNodePtr> children;
    // The node whose children hold this one; empty at the top level.
    std::weak_ptr<ZorvDocTreeNode> parent;

    QString uuid() const { return docNode->uuid; }
    ZorvDocTreeNodePtr parentNode() const { return parent.lock(); }

    void getExpandedList(QList<ZorvDocTreeNodePtr> &list);
    void getList(QList<ZorvDocTreeNodePtr> &list);
    ZorvDocTreeNodePtr findDocNode(const QString &id);
    void calcDepth(int depth = 0);
    void setParent(const ZorvDocTreeNodePtr &node);
    void setParentExpand();
    void toggleExpanded() { expanded = !expanded; }
    void insert(int index, const ZorvDocTreeNodePtr &node);
    int getChildDocNodeIndex(const ZorvDocNode &record) const;
    QStringList getPath() const;
    void sortByOrderIndex();
    Json toJson() const;
};

class ZorvDocTree {
public:
    ZorvDocTree() : roots(QList<ZorvDocTreeNodePtr>{}) {}
    explicit ZorvDocTree(std::optional<QList<ZorvDocTreeNodePtr>> roots) : roots(std::move(roots)) {}

    // The tree of a group's flat page list, in the order the query gave it: one
    // node per uuid (a later record replaces an earlier one in its place), a page
    // whose parent is missing at the top level; sorted, linked and with depths.
    // `isExpanded` decides each node's flag.
    // Which levels are sorted: every level, or the top level and the children of top-level
    // pages only (deeper pages keep the order of the records).
    enum class SortLevels { all, topTwo };
    static std::shared_ptr<ZorvDocTree> build(const QList<ZorvDocNodePtr> &records,
                                              const std::function<bool(const ZorvDocNode &)> &isExpanded = {},
                                              SortLevels sortLevels = SortLevels::all);

    // Absent: reads see no nodes, writes do nothing.
    std::optional<QList<ZorvDocTreeNodePtr>> roots;

    QList<ZorvDocTreeNodePtr> getExpandedList();
    QList<ZorvDocTreeNodePtr> getList() const;
    ZorvDocTreeNodePtr findDocNode(const QString &id) const;
    void sortByOrderIndex();
    void initParent();
    void calcDepth();
    // Sorted by id, so that its JSON is the same for the same state.
    QMap<QString, bool> getExpandStatus() const;
    QHash<QString, std::optional<QString>> getParentStatus() const;
    // False for the node itself and for any node of its subtree.
    bool canDrag(const ZorvDocTreeNode &target, const ZorvDocTreeNode &dragged) const;
    void dragToTop(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged);
    void dragToBottom(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged);
    void dragToChildren(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged);
    // One place down for direction 1, up for any other value, among its siblings.
    void moveDocNode(const ZorvDocNode &record, int direction);
    void insert(int index, const ZorvDocTreeNodePtr &node);
    void deleteDocNode(const ZorvDocTreeNode &node);
    int getChildDocPageIndex(const ZorvDocNode &record) const;
    ZorvDocTreeNodePtr removeAt(int index);

private:
    void dragBeside(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged, int after);
};

// Page order: ascending orderIndex, then creation time (none counts as 0).
bool docNodeOrderLess(const ZorvDocNode &a, const ZorvDocNode &b);

} // namespace zorv
