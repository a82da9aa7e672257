#pragma once
// The outline of a document held in the block editor: its heading blocks arranged as a
// tree by heading level, with an expansion state per heading, flattened into the list
// of visible entries. The outline reads the editor through OutlineEditSource.
#include "zorv_ui/mvc_controller.h"

#include <QString>

#include <memory>
#include <vector>

namespace zorv::ui {
class ScrollController;
}

namespace zorv {

// One text block of the bound editor as the outline reads it.
struct OutlineTextBlock {
    // The block's identity while it exists; the expansion state follows it across edits.
    const void *block = nullptr;
    // The element's level: above 0 for headings.
    int level = 0;
    // The element's text (ZovTextElement::getText).
    QString text;
};

// What the outline needs of a block editor: its text blocks, a notification on each
// change (ChangeNotifier) and the jump to a block.
class OutlineEditSource : public ui::ChangeNotifier {
public:
    ~OutlineEditSource() override;
    // Every text block, in document order.
    virtual std::vector<OutlineTextBlock> textBlocks() const = 0;
    // The block's index in the editor's block list; -1 when it is gone.
    virtual int indexOfBlock(const void *block) const = 0;
    // Scrolls so that the block at the index stands at the top.
    virtual void jumpToLine(int index) = 0;
    // Puts the caret at the end of the block at the index.
    virtual void moveCursorToBlockEnd(int index) = 0;
};

struct OutlineTreeNode;
using OutlineTreeNodePtr = std::shared_ptr<OutlineTreeNode>;

struct OutlineTreeNode {
    OutlineTextBlock block;
    bool isExpanded = false;
    int depth = 0;
    std::vector<OutlineTreeNodePtr> children;

    bool isLeaf() const { return children.empty(); }
    // This entry's visible descendants: each child, then its own when it is expanded.
    std::vector<OutlineTreeNodePtr> getExpandedChildren() const;
};

class OutlineController : public ui::MvcController {
    Q_OBJECT
public:
    OutlineController();
    ~OutlineController() override;

    ui::ScrollController *scrollController() const { return _scrollController; }
    // The heading blocks of the bound editor, in document order.
    std::vector<OutlineTextBlock> headings;
    std::vector<OutlineTreeNodePtr> outlineRoots;
    // The visible entries, flattened.
    std::vector<OutlineTreeNodePtr> expandedList;
    OutlineEditSource *editController() const { return _editController; }

    // Binds another editor (or none) and rebuilds the outline from it at once.
    void setEditController(OutlineEditSource *editor);
    // Reads the headings of the bound editor and rebuilds the tree; nothing without an editor.
    void onTitleUpdate();
    void buildOutlineTree();
    void buildExpandedList();
    // Scrolls the editor to the entry's heading and puts the caret at its end.
    void jumpTo(const OutlineTreeNode &entry);
    // Flips the entry's expansion and rebuilds the visible list.
    void toggleExpanded(OutlineTreeNode &entry);

private:
    void unbind();
    ui::ScrollController *_scrollController;
    OutlineEditSource *_editController = nullptr;
    std::weak_ptr<const void> _editAlive;
    ui::ChangeNotifier::ListenerId _editListener = 0;
};

} // namespace zorv
