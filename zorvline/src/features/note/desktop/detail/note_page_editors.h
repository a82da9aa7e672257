#pragma once
// Fills the note page's editor slots with the rich-text, mind-map and drawboard note editors.

namespace zorv {

void installNotePageEditors();

} // namespace zorv
