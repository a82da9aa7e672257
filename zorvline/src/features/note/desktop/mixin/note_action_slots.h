#pragma once
// Puts the per-note actions where the note screens call them: the card menu's copy, export,
// move and send entries, and the note views' "发送到AI员工". Actions the card menu has
// besides these go on to the function installed before.
namespace zorv {

// Once; later calls do nothing.
void installNoteActionSlots();

} // namespace zorv
