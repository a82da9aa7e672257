#pragma once
// Fills the note page's drawboard slot: a drawboard note opens in the drawboard editor.

namespace zorv {

void installDrawboardNotePageEditor();

} // namespace zorv
