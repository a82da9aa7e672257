/*
 * Hands out a shared slot table built on the first call, and passes a slot's filled state through,
 * logging when it is empty.
 */
#include "kit/slots/desktop_shell_slots.h"

#include "zorvline_shared/log_util.h"

namespace zorv {

DesktopShellSlots &DesktopShellSlots::instance() {
    static DesktopShellSlots slots;
    return slots;
}

bool DesktopShellSlots::check(bool filled, const char *what) {
    if (!filled)
        LogUtil::print(QStringLiteral("[DesktopShell] %1: not available").arg(QString::fromUtf8(what)));
    return filled;
}

} // namespace zorv
