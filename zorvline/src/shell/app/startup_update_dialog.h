#pragma once
// The update dialog of the start-up: shown once per run, 2 s after the version service first
// reports an update, over the root view when it is still there.
class QWidget;

namespace zorv {

struct StartupUpdateDialog {
    // Follows the version service's changes (through the start-up hook) for this root view.
    static void listen(QWidget *rootView);
    // Forgets that the dialog was scheduled, as after a restart (tests).
    static void resetForTests();
};

} // namespace zorv
