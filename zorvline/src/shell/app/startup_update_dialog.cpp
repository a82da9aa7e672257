/*
 * Turns version reports from the start-up hook into at most one scheduled dialog. A report has to
 * pass the flag and both version checks, then a timer opens the dialog.
 */
#include "shell/app/startup_update_dialog.h"

#include "core/hooks/app_startup_hooks.h"
#include "core/version/app_version_service.h"
#include "parts/update/update_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zorv {
namespace {

bool &updateDialogScheduled() {
    static bool scheduled = false;
    return scheduled;
}

void showUpdateDialogIfNeeded(const QPointer<QWidget> &context, const std::optional<QString> &version) {
    if (updateDialogScheduled() || !version)
        return;
    // The reported string only opens the gate; the dialog gets the service's own record. Without
    // one the flag stays false, so a later report can still schedule.
    const std::optional<AppVersion> latest = AppVersionService::instance().latestVersion();
    if (!latest)
        return;
    updateDialogScheduled() = true;
    const AppVersion shown = *latest;
    // The flag is already set here, so further reports during these 2000 ms start no second timer.
    QTimer::singleShot(2000, [context, shown] {
        if (context)
            fireAndForget(UpdateDialog::show(context, shown));
    });
}

} // namespace

void StartupUpdateDialog::listen(QWidget *rootView) {
    auto &listen = AppStartupHooks::instance().listenVersionChanges;
    if (!listen)
        return;
    QPointer<QWidget> context(rootView);
    listen([context](std::optional<QString> version) { showUpdateDialogIfNeeded(context, version); });
}

void StartupUpdateDialog::resetForTests() { updateDialogScheduled() = false; }

} // namespace zorv
