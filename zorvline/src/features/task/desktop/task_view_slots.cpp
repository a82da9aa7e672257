/*
 * Opens global search and tag management for the task pages, trying the task workspace's own slot
 * first and the application-wide one after it.
 */
#include "features/task/desktop/task_view_slots.h"

#include "core/hooks/app_startup_hooks.h"
#include "kit/slots/shell_view_slots.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

bool TaskViewSlots::check(bool filled, const char *name) {
    if (!filled)
        LogUtil::print(QStringLiteral("%1: not available").arg(QString::fromUtf8(name)));
    return filled;
}

void TaskViewSlots::openGlobalSearch(QWidget *context, std::optional<QString> initialType,
                                     std::optional<QDateTime> initialDate, std::optional<QString> tag) {
    // The return keeps the fallback from opening a second search.
    if (showGlobalSearch) {
        showGlobalSearch(context, std::move(initialType), std::move(initialDate), std::move(tag));
        return;
    }
    // Without a typed search the plain one opens.
    if (auto &open = AppStartupHooks::instance().openGlobalSearch) {
        // The plain opener takes no filter, so type, day and tag are dropped.
        open(context);
        return;
    }
    check(false, "GlobalSearchView");
}

void TaskViewSlots::openTagManage(QWidget *context) {
    if (showTagManage) {
        showTagManage(context);
        return;
    }
    // The shared slot is used when no dialog was installed.
    ShellViewSlots::open(ShellViewSlots::tagManagePageShow, "TagManagePageDesktop", context);
}

} // namespace zorv
