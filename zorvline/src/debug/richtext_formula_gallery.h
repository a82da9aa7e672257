#pragma once
// The formulas of the rich-text editor's debug page: formula blocks (a display formula, a
// matrix, one that does not parse and an empty one), a paragraph with inline formulas, and
// the formula popup as the editor opens it.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <vector>

class QWidget;

namespace zorv {

std::vector<richtext::BlockPtr> richTextFormulaGalleryBlocks();
QWidget *richTextFormulaGalleryPopup(const richtext::EditorTheme &theme, QWidget *parent = nullptr);

} // namespace zorv
