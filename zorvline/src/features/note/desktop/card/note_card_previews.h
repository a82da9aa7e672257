#pragma once
// Fills the note card's preview slots with the mind-map and drawboard card
// previews. Each card keeps its preview controllers as children while it shows
// the same note.
namespace zorv {

class NoteCardController;
class DrawboardCardController;
class MindMapCardController;

void installNoteCardPreviews();

// The card's current preview controllers, or null (for tests).
DrawboardCardController *noteCardDrawboardController(NoteCardController &card);
MindMapCardController *noteCardMindMapController(NoteCardController &card);

} // namespace zorv
