/*
 * Plugs the phone documents pages into the shell and the router by filling shared factory, builder
 * and pusher slots; no page is built until one of them is called. The tab's controller and its
 * view come from two separate slots, so the view gets its controller back as a plain
 * MobileListTabSource.
 */
#include "features/doc/mobile/mobile_doc_routes.h"

#include "core/route/routes.h"
#include "features/doc/mobile/create/mobile_create_doc_page.h"
#include "features/doc/mobile/group/mobile_doc_group_view.h"
#include "features/doc/mobile/mobile_doc_page.h"
#include "features/doc/mobile/search/mobile_doc_repo_search_page.h"
#include "features/doc/mobile/repo/mobile_doc_repository_page.h"
#include "kit/slots/mobile_main_slots.h"

#include <QObject>
#include <QWidget>

namespace zorv {

void installMobileDocRoutes() {
    mobileDocControllerFactory = [](QObject *owner) -> MobileListTabSource * { return new MobileDocController(owner); };
    mobileDocTabBuilder = [](MobileListTabSource *source, QWidget *parent) -> QWidget * {
        auto *controller = dynamic_cast<MobileDocController *>(source);
        // A source of another type gets no page: the cast gives null and so does the builder.
        if (!controller)
            return nullptr;
        return new MobileDocPage(controller, parent);
    };
    // The stand-alone documents page (the drawer's "文档"), on a controller of its own.
    Routes::setBuilder(QStringLiteral("/mobile/doc"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileDocController;
        auto *page = new MobileDocPage(controller);
        // The page's constructor needs the controller first, so the controller is made without a
        // parent and then handed to the page, which deletes it with itself.
        controller->setParent(page);
        return page;
    });
    installMobileDocRepositoryRoute();
    installMobileDocRepoSearchRoute();
    installMobileDocGroupRoute();
    MobileDocPage::createPagePusher() = [](QWidget *context) { return MobileCreateDocPage::push(context); };
}

} // namespace zorv
