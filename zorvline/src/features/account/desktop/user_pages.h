#pragma once
// The account screens' routes ("/login", "/sign", "/verify", "/forgotPassword",
// "/resetPassword", "/user/info", "/desktop/user/welcome") and the shell's
// slots they fill (the title bar's account popup, the drawer's and the menu
// bar's profile dialog).
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zorv {

void installUserPages();

// The desktop frame of an account page: the body under a title bar with the title, an optional
// back route and the pop flag (both: pop when a page lies below, else go to the route).
QWidget *accountPageFrame(const QString &title, std::optional<QString> backRoute, bool popOnBack, QWidget *body);
// Lays the frame out as the whole of the page.
void setAccountPageFrame(QWidget *page, QWidget *frame);
// An account form page: the column in the centred card (at most maxWidth wide) of an auth page
// frame, in the desktop frame under the title bar.
void setAccountFormPage(QWidget *page, const QString &title, std::optional<QString> backRoute, bool popOnBack,
                        QWidget *column, double maxWidth = 500);
// A column for a form: no margins, no spacing of its own.
QVBoxLayout *accountFormColumn(QWidget *owner);

} // namespace zorv
