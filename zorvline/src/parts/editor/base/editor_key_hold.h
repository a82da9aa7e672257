#pragma once
// Keys typed right after a command that opens an editor (a new note's title) reach that editor:
// from the command on, the window's key presses and releases are held until a text field of the
// window takes the focus, and then handed to it in order. Opening takes a database write and a
// page build, which on a loaded machine outlast the first keys, and nothing had the focus for
// them. A click, Esc, a key with Ctrl, Alt or Meta, or the time limit ends the hold early; the keys
// held so far then go to whatever has the focus, as they would have without the hold.
#include <chrono>

class QWidget;

namespace zorv {

// Starts holding the keys of `from`'s window (a hold running already goes on, with a new limit).
void holdKeysForNextEditor(QWidget *from, std::chrono::milliseconds limit = std::chrono::seconds(8));
// Whether keys are being held.
bool keysHeldForNextEditor();

} // namespace zorv
