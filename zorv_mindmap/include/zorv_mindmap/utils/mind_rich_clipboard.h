#pragma once
// Nodes as block-editor elements on the clipboard, so that nodes pasted into a
// note become headings, paragraphs, to-dos, formulas and images, and content
// copied from the block editor or other programs becomes nodes. The note editors
// bind these as the controller's copy and paste functions.
#include "zorv_mindmap/data/mind_node.h"

#include "zorv_editor/entity/zov_element.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zorv::editor {
class CopyService;
class ZorvAssetsFileManager;
} // namespace zorv::editor

namespace zorv::mindmap {

// The element of one node (its depth in the map gives the heading level or the
// indent); none for an image the assets do not know.
QCoro::Task<std::unique_ptr<editor::ZovElement>> nodeToElement(MindNodePtr node, editor::ZorvAssetsFileManager *assets);
// The node of a text or image element; none for other kinds. Its depth is the
// element's level: headings 1 to 6, body text 7 + its indent.
MindNodePtr elementToNode(const editor::ZovElement &element);
// The elements as branches: each node under the nearest earlier one of a smaller level.
MindNodeList elementsToNodes(const editor::ElementList &elements);
// Every node of each branch, in visit order, through the copy service.
QCoro::Task<> writeRichClipboard(MindNodeList nodes, editor::CopyService &copies, editor::ZorvAssetsFileManager *assets);
// A pasteboard image (stored as a new asset), else the block editor's own copy or
// other HTML, else tab-indented text. Images show at their pixel size over the ratio.
QCoro::Task<MindNodeList> readRichClipboard(double devicePixelRatio, editor::CopyService &copies,
                                            editor::ZorvAssetsFileManager *assets);

} // namespace zorv::mindmap
