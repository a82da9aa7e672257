#pragma once
// The block editor of the task item pages: a ZorvEditWidget over the item's document.

namespace zorv {

// Fills the task item pages' editor slot with the block editor.
void installTaskNodeBlockEditor();

} // namespace zorv
