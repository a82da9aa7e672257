/*
 * Connects an edited node with the callbacks for its label and edit state, and answers questions
 * about its child notes, giving empty results when there is no node.
 */
#include "zorv_mindmap/controller/node_edit_controller.h"

namespace zorv::mindmap {

NodeEditController::NodeEditController(MindMapController *controller, MindNodePtr editedNode, QObject *focus,
                                       std::function<void(const QString &)> labelChanged,
                                       std::function<void(bool)> editChanged)
    : mindMapController(controller), node(std::move(editedNode)), focusNode(focus),
      onLabelChanged(std::move(labelChanged)), onEditChanged(std::move(editChanged)) {}

void NodeEditController::closeEdit() {
    if (onEditChanged)
        onEditChanged(false);
}

QStringList NodeEditController::childNoteList() const { return node ? node->childNoteList() : QStringList(); }

QStringList NodeEditController::getExistChildNoteList() const {
    return node ? node->getExistChildNoteList() : QStringList();
}

// A link alone is enough; without one, both the list of child notes and the list of existing ones
// must have entries.
bool NodeEditController::hasChildInfo() const {
    if (!node)
        return false;
    if (node->info->link)
        return true;
    return !childNoteList().isEmpty() && !getExistChildNoteList().isEmpty();
}

} // namespace zorv::mindmap
