#pragma once
// Copying nodes to the system clipboard and pasting clipboard content as nodes,
// as tab-indented text lines. The returned nodes are complete branches; the
// controller attaches the top-level ones under the selected node.
#include "zorv_mindmap/data/mind_node.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv::mindmap {

// The node's line at the level (that many tabs, its content, a line feed), then
// each child's lines one level deeper.
void getText(const MindNode &node, QString &buffer, int level = 0);
// The text form of the given branches, one after the other.
QString nodesToText(const MindNodeList &nodes);
// Puts the text form of the branches on the clipboard as plain text; no nodes,
// no change.
QCoro::Task<> writeTextClipboard(MindNodeList nodes);
// Parses the text (the clipboard's plain text when none is given) into branches.
QCoro::Task<MindNodeList> readTextClipboard(std::optional<QString> text = std::nullopt);
// The parsing behind readTextClipboard.
MindNodeList parseClipboardText(const QString &text);
// The nearest earlier node whose own level ("tabCount", else its depth) is
// smaller than the level.
MindNodePtr getParentNode(const MindNodeList &earlierNodes, int level);

} // namespace zorv::mindmap
