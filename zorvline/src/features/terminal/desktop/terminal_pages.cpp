/*
 * Builds the terminal pages and registers them as route builders, which turn a route's arguments
 * or path parameters into a terminal id or a pinned flag. The same installation step fills the
 * task tree's callbacks, joining link states kept per space with controllers found by terminal id,
 * and hooks the application's quit signal to close the terminals.
 */
#include "features/terminal/desktop/terminal_pages.h"

#include "core/route/routes.h"
#include "features/task/ui/detail/task_node_terminals.h"
#include "features/doc/desktop/doc_title_bar_actions.h"
#include "features/terminal/desktop/full_screen/terminal_full_screen_controller.h"
#include "features/terminal/desktop/full_screen/terminal_full_screen_view.h"
#include "features/terminal/desktop/list/terminal_list_controller.h"
#include "features/terminal/desktop/list/terminal_list_page.h"
#include "features/terminal/desktop/terminal_controller.h"
#include "features/terminal/desktop/terminal_link_state_manager.h"
#include "features/terminal/desktop/terminal_view.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace zorv {
namespace {

const QString kTerminalTitle = QStringLiteral("终端");

// A page of the desktop frame titled "终端" around the body.
QWidget *framedTerminalPage(QWidget *body, const QString &objectName) {
    auto *page = new QWidget;
    page->setObjectName(objectName);
    auto *box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    ZorvAppBar::Settings bar;
    bar.title = kTerminalTitle;
    bar.actions = makeDocTitleBarActions(page, 17, 6).widgets;
    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = body;
    frame.breadcrumbTitles = {kTerminalTitle};
    // Parented to the page, so deleting the page takes the whole frame with it.
    box->addWidget(new DesktopPageWrapper(frame, page));
    return page;
}

} // namespace

QWidget *buildDesktopTerminalPage(const QString &terminalId) {
    auto *view = new TerminalView(TerminalController::of(terminalId).get(), {.autofocus = true});
    view->setObjectName(QStringLiteral("DesktopTerminalView"));
    return framedTerminalPage(view, QStringLiteral("DesktopTerminalPage"));
}

// A null context counts as being outside a frame: with pinned false the list is then framed.
QWidget *buildTerminalListPage(QWidget *context, bool pinned) {
    auto *controller = new TerminalListController;
    auto *page = new TerminalListPage(controller);
    // Made before the page because the page's constructor needs it, then handed over as a child,
    // so it is deleted with the page and needs no other owner.
    controller->setParent(page);
    // Inside a page frame already (the pinned view): the list alone.
    if (pinned || (context && DesktopPageWrapper::of(context)))
        return page;
    return framedTerminalPage(page, QStringLiteral("TerminalListRoutePage"));
}

QWidget *buildTerminalFullScreenPage(const QString &terminalId) {
    auto *controller = new TerminalFullScreenController(terminalId);
    auto *view = new TerminalFullScreenView(controller);
    controller->setParent(view);
    return view;
}

// Meant to run once: a second call would replace nothing on the quit signal but add another
// connection, closing everything twice.
void installTerminalPages() {
    Routes::setBuilder(QStringLiteral("/desktop/terminal"), [](QWidget *, const RouteState &state) -> QWidget * {
        // The fallback applies only when the key is absent: no terminalId opens "default", while
        // an empty one is passed on as empty.
        return buildDesktopTerminalPage(state.arguments.value(QStringLiteral("terminalId"), QStringLiteral("default")).toString());
    });
    Routes::setBuilder(QStringLiteral("/terminal/list"),
                       [](QWidget *context, const RouteState &state) -> QWidget * {
                           // Without a "pinned" argument the value is an invalid QVariant, which
                           // reads as false.
                           return buildTerminalListPage(context, state.arguments.value(QStringLiteral("pinned")).toBool());
                       });
    Routes::setBuilder(QStringLiteral("/terminal/fullscreen/:terminalId"), [](QWidget *, const RouteState &state) -> QWidget * {
        return buildTerminalFullScreenPage(state.pathParameters.value(QStringLiteral("terminalId")));
    });
    // What the task item tree uses: the items' terminal buttons and closing a deleted subtree's terminals.
    TaskNodeTerminals &items = TaskNodeTerminals::instance();
    items.isConnected = [](const QString &spaceId, const QString &terminalId) {
        return TerminalLinkStateManager::forSpace(spaceId).isConnected(terminalId);
    };
    items.closeIfConnected = [](const QString &spaceId, const QString &terminalId) {
        TerminalController *c = TerminalController::find(terminalId);
        // The controller is looked up by terminal id alone, the link state within the space, so a
        // started terminal not marked connected in this space is left running.
        if (c && c->isStarted && TerminalLinkStateManager::forSpace(spaceId).isConnected(terminalId))
            c->close();
    };
    items.listen = [](const QString &spaceId, std::function<void()> onChange) -> std::shared_ptr<void> {
        // The shared_ptr<void> still destroys a real Subscription when its last copy goes, so the
        // caller must hold the result as long as it listens.
        auto subscription = std::make_shared<Subscription>(TerminalLinkStateManager::forSpace(spaceId).stateStream().subscribe(
            [onChange](const TerminalLinkStateManager::States &) { onChange(); }));
        return subscription;
    };
    // Needs the application object to exist already; without one, no quit hook is installed.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { TerminalController::closeAllForQuit(); });
}

} // namespace zorv
