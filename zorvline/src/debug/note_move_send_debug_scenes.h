#pragma once
// The move-to-document and send-to-employee dialogs as scenes of the note export debug page
// ("/debug/note-export/:scene", light or dark after it): "move-send" shows the chooser of
// repositories beside the list of employees; "move-send-confirm" the groups of a repository
// with one chosen beside the send confirmation with an instruction typed; "move-send-empty"
// both with nothing to choose. Fixture lists only: nothing is read from the space.
namespace zorv {

// Adds the scenes (screenshot mode only, with the page's routes).
void registerNoteMoveSendDebugScenes();

} // namespace zorv
