/*
 * Passes the context to a filled slot; an empty std::function would throw when called, so its name
 * is logged instead.
 */
#include "kit/slots/shell_view_slots.h"

#include "zorvline_shared/log_util.h"

namespace zorv {

void ShellViewSlots::open(const std::function<void(QWidget *)> &slot, const char *name, QWidget *context) {
    if (slot) {
        slot(context);
        return;
    }
    LogUtil::print(QStringLiteral("[shell] %1 is not available").arg(QString::fromLatin1(name)));
}

} // namespace zorv
