#pragma once
// The editor view in the accessibility tree: one node per built block row, labelled by the
// block's semantics, after the view's own child widgets.
#include <QString>

#include <optional>

namespace zorv::richtext {

class BlockNode;
struct BlockSemantics;
struct DocumentSelection;

// Installs the factory that gives editor views their accessible interface (once).
void installEditorAccessibility();

// The row's semantics: text blocks are selected when the selection covers part of their text,
// object blocks when it covers or sits on the object.
BlockSemantics rowBlockSemantics(const BlockNode &block, int blockIndex, const std::optional<DocumentSelection> &selection);

} // namespace zorv::richtext
