// The desktop page frame's status bar slot, filled by the shell with its status bar: the page
// frame lies below the shell and knows the status bar only through the slot.
#include "parts/nav/desktop_page_wrapper.h"
#include "shell/status_bar/global_status_bar.h"
#include "shell/status_bar/global_status_bar_controller.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <utility>

namespace zorv {

void DesktopPageWrapper::installGlobalStatusBar() {
    StatusBarSlot slot;
    slot.makeController = [] { return new GlobalStatusBarController; };
    slot.makeStatusBar = [](ui::MvcController *controller, const QStringList &titles, const QVariant &items) -> QWidget * {
        return new GlobalStatusBar(static_cast<GlobalStatusBarController *>(controller), titles,
                                   items.value<QList<StatusBarBreadcrumbItem>>());
    };
    slot.disposeController = [](ui::MvcController *controller) {
        auto *c = static_cast<GlobalStatusBarController *>(controller);
        c->dispose();
        delete c;
    };
    slot.updateBreadcrumbs = [](QWidget *statusBar, const QStringList &titles, const QVariant &items) {
        if (auto *bar = qobject_cast<GlobalStatusBar *>(statusBar)) {
            bar->setBreadcrumbs(titles);
            bar->setBreadcrumbItems(items.value<QList<StatusBarBreadcrumbItem>>());
        }
    };
    setStatusBarSlot(std::move(slot));
}

} // namespace zorv
