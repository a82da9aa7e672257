/*
 * Lets a page's late work check that its page is still there, and close it: the close helper makes
 * that check before it finds a router through the context widget, which may be null.
 */
#include "features/note/mobile/mobile_note_page_shown.h"

#include "core/route/routes.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorv_ui/mvc_controller.h"

#include <QWidget>

namespace zorv {

bool mobileNotePageShown(const ui::MvcContextController &controller) {
    return controller.context && controller.context->isVisible() && controller.isActive;
}

bool toastAndPopMobileNotePage(const ui::MvcContextController &controller, const QString &text) {
    if (!mobileNotePageShown(controller))
        return false;
    QWidget *where = controller.context;
    Router &router = Routes::of(where);
    if (!router.canPop())
        return false;
    showShellToast(where, text);
    router.pop();
    return true;
}

} // namespace zorv
