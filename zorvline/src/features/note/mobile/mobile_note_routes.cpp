/*
 * Connects the phone note screens to the app by filling two slots and registering two route
 * builders. Installing builds no screen: the lambdas make the controllers and views when they are
 * called later.
 */
#include "features/note/mobile/mobile_note_routes.h"

#include "core/route/routes.h"
#include "kit/slots/mobile_main_slots.h"
#include "features/note/mobile/detail/mobile_note_detail_controller.h"
#include "features/note/mobile/detail/mobile_note_detail_view.h"
#include "features/note/mobile/mobile_note_page.h"

#include <QObject>
#include <QWidget>

namespace zorv {

void installMobileNoteRoutes() {
    mobileNoteControllerFactory = [](QObject *owner) -> MobileNoteTabSource * { return new MobileNoteController(owner); };
    mobileNoteTabBuilder = [](MobileNoteTabSource *source, QWidget *parent) -> QWidget * {
        // The slot hands over the base type, so a source of another class gives null instead of a
        // page.
        auto *controller = dynamic_cast<MobileNoteController *>(source);
        if (!controller)
            return nullptr;
        return new MobileNotePage(controller, parent);
    };
    Routes::setBuilder(QStringLiteral("/mobile/note"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileNoteController;
        auto *page = new MobileNotePage(controller);
        // The controller must exist before its page, so it starts without a parent and becomes the
        // page's child here; deleting the page then deletes it too.
        controller->setParent(page);
        return page;
    });
    // The route table records {"noteId": id} as the history entry's parameters and keys the page by the id.
    Routes::setBuilder(QStringLiteral("/mobile/note/detail/:noteId"), [](QWidget *, const RouteState &state) -> QWidget * {
        auto *controller = new MobileNoteDetailController(state.arguments.value(QStringLiteral("noteId")).toString());
        auto *view = new MobileNoteDetailView(controller);
        controller->setParent(view);
        return view;
    });
}

} // namespace zorv
