/*
 * Keeps a collapsible outline of an editor's headings. A change in the editor calls
 * onTitleUpdate(), which collects the headings; buildOutlineTree() nests them by level and
 * buildExpandedList() flattens the visible part into expandedList. That list is also the memory of
 * what was expanded, so it must stay untouched until the next tree has been built from it.
 */
#include "parts/editor/widget/outline_controller.h"
#include "moc_outline_controller.cpp"

#include "zorv_ui/scroll_controller.h"

#include <unordered_set>

namespace zorv {

OutlineEditSource::~OutlineEditSource() = default;

// Lists the visible nodes below this one in document order, without the node itself. A collapsed
// child is listed but its descendants are not.
std::vector<OutlineTreeNodePtr> OutlineTreeNode::getExpandedChildren() const {
    std::vector<OutlineTreeNodePtr> out;
    for (const OutlineTreeNodePtr &child : children) {
        out.push_back(child);
        if (child->isExpanded) {
            std::vector<OutlineTreeNodePtr> below = child->getExpandedChildren();
            out.insert(out.end(), below.begin(), below.end());
        }
    }
    return out;
}

OutlineController::OutlineController() : _scrollController(new ui::ScrollController(0, this)) {}

// The listener captures this, so it must be removed before the controller goes.
OutlineController::~OutlineController() { unbind(); }

void OutlineController::unbind() {
    // An expired lifetime means the editor is already destroyed and its pointer must not be used;
    // only the members are reset then.
    if (_editController && !_editAlive.expired())
        _editController->removeListener(_editListener);
    _editController = nullptr;
    _editAlive.reset();
    _editListener = 0;
}

void OutlineController::setEditController(OutlineEditSource *editor) {
    // Comes first, while _editController still names the editor that holds the old listener.
    unbind();
    _editController = editor;
    if (editor) {
        _editAlive = editor->lifetime();
        _editListener = editor->addListener([this] { onTitleUpdate(); });
    }
    onTitleUpdate();
}

void OutlineController::onTitleUpdate() {
    if (!_editController || _editAlive.expired())
        return;
    headings.clear();
    for (OutlineTextBlock &block : _editController->textBlocks()) {
        if (block.level > 0)
            headings.push_back(std::move(block));
    }
    buildOutlineTree();
}

void OutlineController::buildOutlineTree() {
    // The expansion state of the previous tree, as far as it was visible.
    std::unordered_set<const void *> expanded;
    for (const OutlineTreeNodePtr &entry : expandedList) {
        // The block's address serves purely as a key. A heading not found among the keys starts
        // collapsed.
        if (entry->isExpanded)
            expanded.insert(entry->block.block);
    }
    // The entries that can still be a parent: levels rising from bottom to top. An entry
    // followed by one of its level or lower is never the last lower-level entry again.
    std::vector<OutlineTreeNode *> open;
    std::vector<OutlineTreeNodePtr> roots;
    for (const OutlineTextBlock &heading : headings) {
        auto entry = std::make_shared<OutlineTreeNode>();
        entry->block = heading;
        entry->isExpanded = expanded.count(heading.block) > 0;
        // Levels 1, 2, 3, 2: the last heading pops the 3 and the first 2, then becomes a child of
        // the 1 at depth 1. Depth counts nesting, not level, so a 3 directly under a 1 also has
        // depth 1.
        while (!open.empty() && open.back()->block.level >= heading.level)
            open.pop_back();
        if (!open.empty()) {
            entry->depth = open.back()->depth + 1;
            open.back()->children.push_back(entry);
        } else {
            roots.push_back(entry);
        }
        // The raw pointer stays valid because the node is already owned by roots or by its
        // parent's children.
        open.push_back(entry.get());
    }
    outlineRoots = std::move(roots);
    buildExpandedList();
}

void OutlineController::buildExpandedList() {
    std::vector<OutlineTreeNodePtr> list;
    for (const OutlineTreeNodePtr &root : outlineRoots) {
        list.push_back(root);
        if (root->isExpanded) {
            std::vector<OutlineTreeNodePtr> below = root->getExpandedChildren();
            list.insert(list.end(), below.begin(), below.end());
        }
    }
    expandedList = std::move(list);
    updateView();
}

void OutlineController::jumpTo(const OutlineTreeNode &entry) {
    if (!_editController || _editAlive.expired())
        return;
    // Looked up at the time of the jump, since edits may have moved the block; a negative index
    // means it is no longer there.
    const int index = _editController->indexOfBlock(entry.block.block);
    if (index < 0)
        return;
    _editController->jumpToLine(index);
    _editController->moveCursorToBlockEnd(index);
}

void OutlineController::toggleExpanded(OutlineTreeNode &entry) {
    entry.isExpanded = !entry.isExpanded;
    // Only the flat list is made again; the tree and its nodes, including this entry, stay the
    // same.
    buildExpandedList();
}

} // namespace zorv
