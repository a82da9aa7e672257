/*
 * Fills the main page's two hooks for this tab, one making the controller and one building a page
 * around it, and registers a route whose builder makes both itself.
 */
#include "view/mobile/note/mobile_note_routes.h"

#include "route/routes.h"
#include "view/mobile/main/mobile_main_slots.h"
#include "view/mobile/note/mobile_note_page.h"

#include <QObject>
#include <QWidget>

namespace zorv {

void installMobileNoteRoutes() {
    mobileNoteControllerFactory = [](QObject *owner) -> MobileNoteTabSource * { return new MobileNoteController(owner); };
    mobileNoteTabBuilder = [](MobileNoteTabSource *source, QWidget *parent) -> QWidget * {
        auto *controller = dynamic_cast<MobileNoteController *>(source);
        if (!controller)
            return nullptr;
        return new MobileNotePage(controller, parent);
    };
    Routes::setBuilder(QStringLiteral("/mobile/note"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileNoteController;
        auto *page = new MobileNotePage(controller);
        // The page needs the controller first, so ownership is set afterwards: the controller then
        // dies with its page.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
