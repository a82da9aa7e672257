#pragma once
// Views of other subsystems that the desktop frame opens. Each is a slot its own
// subsystem fills; an empty slot logs one line and opens nothing.
#include <QString>
#include <QWidget>

#include <functional>

namespace zorv {

struct ShellViewSlots {
    // The account popup of the title bar's avatar button.
    static inline std::function<void(QWidget *context)> userPopupShow;
    // The profile dialog of the drawer's user card.
    static inline std::function<void(QWidget *context)> userInfoDialogShow;
    // Tag management as a dialog (the drawer's "标签").
    static inline std::function<void(QWidget *context)> tagManagePageShow;
    // The right-hand AI chat pane of the page frame; without it the frame has no chat pane.
    static inline std::function<QWidget *(QWidget *parent)> aiChatView;

    // Runs a slot, or logs that it is empty.
    static void open(const std::function<void(QWidget *)> &slot, const char *name, QWidget *context);
};

} // namespace zorv
