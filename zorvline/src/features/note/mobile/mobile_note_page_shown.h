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
// What a page says in place of its content when it cannot close (nothing lies below it).
struct MobileNotePageUnavailable {
    QString title;
    QString message;
};

// Toasts `text` and pops the page's route, only while the page is shown and a page lies
// below it; false when it did not close.
bool toastAndPopMobileNotePage(const ui::MvcContextController &controller, const QString &text);

} // namespace zorv
