#pragma once
// The handle the canvas gives each node content view: its node, the controller,
// the editor's focus and the callbacks of the single-line node editor.
#include "zorv_mindmap/data/mind_node.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace zorv::mindmap {

class MindMapController;

class NodeEditController {
public:
    NodeEditController(MindMapController *mindMapController, MindNodePtr node, QObject *focusNode,
                       std::function<void(const QString &)> onLabelChanged, std::function<void(bool)> onEditChanged);

    MindMapController *mindMapController;
    MindNodePtr node;
    QPointer<QObject> focusNode;
    // Every keystroke in the node editor, with the new text.
    std::function<void(const QString &)> onLabelChanged;
    // true to open the node editor, false to close it.
    std::function<void(bool)> onEditChanged;

    void closeEdit();
    QStringList childNoteList() const;
    QStringList getExistChildNoteList() const;
    // A link, or child notes that still exist.
    bool hasChildInfo() const;
};

} // namespace zorv::mindmap
