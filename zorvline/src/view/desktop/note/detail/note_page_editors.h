#pragma once
// Fills the note page's editor slots with the rich-text and mind-map note editors.
// The drawboard editor fills its own slot when it is there.

namespace zorv {

void installNotePageEditors();

} // namespace zorv
