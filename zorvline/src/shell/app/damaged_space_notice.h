#pragma once
// Names a damaged space database on the screen the user sees: when the file of the current
// space is found damaged as it is opened, a dialog over the main window says so and what the
// user can do (open another space, restore from the sync back end or a ZIP export). The file
// itself is left as it is: nothing is written into it.
class QWidget;

namespace zorv {

class DamagedSpaceNotice {
public:
    // Listens for damaged files from now on, with the root view as the dialogs' window.
    static void install(QWidget *rootView);
    // Forgets the files a dialog was shown for (tests).
    static void resetForTests();
};

} // namespace zorv
