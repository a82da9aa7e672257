/*
 * Connects the account screens to the rest of the program and supplies the frames they share.
 * installUserPages() registers a builder for each route and fills the shell's slots, so the shell
 * can open the popup and the profile dialog through those slots. The helpers nest: a form page
 * wraps its column in an auth frame, then in the page frame with the title bar, and lays that out
 * on the page.
 */
#include "features/account/desktop/user_pages.h"

#include "core/route/routes.h"
#include "features/account/desktop/desktop_user_welcome_view.h"
#include "features/account/desktop/forgot_pass_page.h"
#include "features/account/desktop/reset_password_page.h"
#include "features/account/desktop/sign_in_page.h"
#include "features/account/desktop/user_info_dialog.h"
#include "features/account/desktop/user_info_page.h"
#include "features/account/desktop/user_popup_view.h"
#include "features/account/desktop/verify_page.h"
#include "features/account/desktop/login_page.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_text.h"
#include "kit/slots/shell_view_slots.h"
#include "parts/nav/zorv_app_bar.h"
#include "kit/slots/desktop_shell_slots.h"
#include "parts/nav/desktop_page_wrapper.h"

#include <QVBoxLayout>

namespace zorv {

// The title serves twice, in the bar and as the single breadcrumb.
QWidget *accountPageFrame(const QString &title, std::optional<QString> backRoute, bool popOnBack, QWidget *body) {
    ZorvAppBar::Settings bar;
    bar.title = title;
    bar.backRoute = std::move(backRoute);
    bar.popOnBack = popOnBack;
    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = body;
    frame.breadcrumbTitles = {title};
    return new DesktopPageWrapper(frame);
}

// Call it once per page, on a page without a layout: Qt does not replace a layout that is already
// set. The frame becomes the page's child.
void setAccountPageFrame(QWidget *page, QWidget *frame) {
    auto *box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(frame);
}

void setAccountFormPage(QWidget *page, const QString &title, std::optional<QString> backRoute, bool popOnBack,
                        QWidget *column, double maxWidth) {
    DesktopAuthPageFrame::Settings frame;
    frame.child = column;
    frame.maxWidth = maxWidth;
    // Built from the inside out: column, auth frame, page frame, page.
    setAccountPageFrame(page, accountPageFrame(title, std::move(backRoute), popOnBack, new DesktopAuthPageFrame(frame)));
}

// The new layout is installed on owner at once, so owner must not have one yet.
QVBoxLayout *accountFormColumn(QWidget *owner) {
    auto *box = new QVBoxLayout(owner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return box;
}

void installUserPages() {
    Routes::setBuilder(QStringLiteral("/login"), &LoginPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/desktop/user/welcome"), &DesktopUserWelcomeView::buildRoute);
    Routes::setBuilder(QStringLiteral("/sign"), &SignInPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/verify"), &VerifyPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/forgotPassword"), &ForgotPassPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/resetPassword"), &ResetPasswordPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/user/info"), &UserInfoPage::buildRoute);
    // Both slot holders are filled with the same dialog, because their callers look in different
    // places.
    ShellViewSlots::userPopupShow = [](QWidget *context) { UserPopupView::show(context); };
    ShellViewSlots::userInfoDialogShow = [](QWidget *context) { UserInfoDialog::open(context); };
    DesktopShellSlots::instance().showUserInfoDialog = [](QWidget *context) { UserInfoDialog::open(context); };
}

} // namespace zorv
