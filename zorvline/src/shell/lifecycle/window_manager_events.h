#pragma once
// Events of the host's window manager (close asked while closing is
// prevented, maximise, unmaximise), which the host's plug-in sends on the
// channel "window_manager_events" with the method "onEvent".
#include "zorvline_shared/broadcast.h"

#include <QString>

namespace zorv {

class WindowManagerEvents {
public:
    static inline const QString kChannel = QStringLiteral("window_manager_events");
    static WindowManagerEvents &instance();

    // Registers the channel with the platform registry (once).
    void ensureRegistered();
    // Every event name: "close", "maximize", "unmaximize", "minimize", "restore", "focus", "blur".
    Subscription listen(std::function<void(const QString &eventName)> listener);
    // Delivers an event as the host would.
    void dispatch(const QString &eventName);

private:
    Broadcast<QString> _events{Delivery::Synchronous};
    bool _registered = false;
};

} // namespace zorv
