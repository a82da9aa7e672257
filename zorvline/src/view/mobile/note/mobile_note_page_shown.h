#pragma once
// What the phone note pages (export, share) share: whether a page's controller may still
// touch its page, and closing the page after a toast.
#include <QString>

namespace zorv::ui {
class MvcContextController;
}

namespace zorv {

// The page is active and still shown.
bool mobileNotePageShown(const ui::MvcContextController &controller);
// Toasts `text` and pops the page's route, only while the page is shown.
void toastAndPopMobileNotePage(const ui::MvcContextController &controller, const QString &text);

} // namespace zorv
