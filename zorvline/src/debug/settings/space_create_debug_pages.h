#pragma once
// Screenshot-only scenes of the space creation wizard, "/debug/space/create/<scene>"
// ("-dark" or "-light" after the scene sets the brightness while shown): the page at
// each step (page-folder, page-server, page-settings, page-testing, page-official,
// page-key), the dialog at each step (dialog-folder, dialog-server, dialog-settings,
// dialog-official, dialog-key), the key dialogs (import-key, key-help) and the dialogs of
// a space (detail, key, server-view, server-setup). Nothing is stored and no folder is
// made: the wizard shows a sample folder, the dialogs a space this process only knows.
namespace zorv {

struct SpaceCreateDebugPages {
    static void registerRoutes();
};

} // namespace zorv
