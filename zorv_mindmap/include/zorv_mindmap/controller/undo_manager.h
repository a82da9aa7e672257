#pragma once
// The undo history of one mind map: steps of copied node records, applied to the
// live tree by uuid. Rapid edits of one node merge into one step.
#include "zorv_mindmap/data/mind_node.h"

#include <optional>
#include <vector>

namespace zorv::mindmap {

class MindMapController;
using MindNodeInfoList = std::vector<MindNodeInfoPtr>;

// One change of one or more nodes: copies of their records before and after.
struct UpdateInfo {
    // New records first, old second; `time` (ms since the epoch) is now when not given.
    UpdateInfo(MindNodeInfoList newInfos, MindNodeInfoList oldInfos, bool hasComposing = false,
               std::optional<qint64> time = std::nullopt);

    qint64 time = 0;
    bool hasComposing = false;
    MindNodeInfoList oldInfos;
    MindNodeInfoList newInfos;
};

// One step; with every part absent it is an empty step that undo and redo pass over.
struct NodeDelta {
    bool isMove = false;
    std::optional<MindNodeInfoList> addedInfos;
    std::optional<MindNodeInfoList> deletedInfos;
    std::optional<std::vector<UpdateInfo>> updates;

    bool isEmpty() const { return !addedInfos && !deletedInfos && !updates; }
    void undo(MindMapController &controller) const;
    void redo(MindMapController &controller) const;
    // New nodes for the records under the nodes named by their parent ids, at their indexes.
    static void insertNodes(MindMapController &controller, const MindNodeInfoList &records);
};

class UndoManager {
public:
    explicit UndoManager(MindMapController *controller);

    MindMapController *controller;
    std::vector<NodeDelta> deltas;
    // The step the next undo reverts; -1 when there is nothing to undo.
    int currentIndex = -1;

    // Drops the redo part, appends the step.
    void add(NodeDelta delta);
    // An initial load empties the history; any other load adds an empty step.
    void onUpdateContent(bool initialLoad);
    void onUpdateNode(UpdateInfo update);
    bool mergeUpdateToCurrent(const UpdateInfo &update);
    void onDragMove(std::vector<UpdateInfo> updates);
    void onAddNodes(const MindNodeList &nodes);
    // Called before the nodes are removed.
    void onDeleteNodes(const MindNodeList &nodes);
    void undo();
    void redo();

    // Edits of one node within this many ms of the step's first edit merge.
    static constexpr qint64 kMergeWindowMs = 500;
};

} // namespace zorv::mindmap
