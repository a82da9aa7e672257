// The account pages of the phone as screenshot components (390 × 844): each builds the real
// page on a fresh controller; the password dialog is shown on its dimmed backdrop.
#include "features/account/mobile/mobile_change_password_dialog.h"
#include "features/account/mobile/mobile_login_pages.h"
#include "features/account/mobile/mobile_profile_pages.h"
#include "features/account/mobile/mobile_user_page.h"
#include "features/account/ui/account_session.h"
#include "core/screenshot/screenshot_registry.h"

#include <QPainter>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The controller comes first because the page's constructor takes it; reparenting it afterwards
// ties its life to the page, so deleting the page deletes both. The page itself has no parent and
// belongs to whoever called the builder.
template <class Page, class Controller>
QWidget *mobileUserScreen(Controller *controller) {
    auto *page = new Page(controller);
    controller->setParent(page);
    return page;
}

// A dimmed backdrop with the dialog centred on it.
class MobileUserDialogScene : public QWidget {
public:
    // Reparenting makes the dialog a child deleted with the scene, and resets its window flags, so
    // it is drawn inside the backdrop instead of as a window of its own.
    explicit MobileUserDialogScene(QWidget *dialog) : _dialog(dialog) { dialog->setParent(this); }

protected:
    void resizeEvent(QResizeEvent *) override {
        // Leaves at least 16 px at each side and 24 px above and below. In a 390 × 844 scene the
        // dialog gets at most 358 × 796, less when kMaxWidth or its size hint is smaller.
        const int w = std::min(MobileChangePasswordDialog::kMaxWidth, width() - 32);
        const int h = std::min(_dialog->sizeHint().height(), height() - 48);
        _dialog->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // An opaque grey stands in for a page; the black over it at 138/255, about 54 %, darkens
        // it to roughly (59, 59, 62).
        p.fillRect(rect(), QColor(0x80, 0x80, 0x88));
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }

private:
    QWidget *_dialog;
};

} // namespace

void registerMobileUserComponents() {
    struct Entry {
        const char *name;
        const char *description;
        std::function<QWidget *()> build;
    };
    const QList<Entry> entries = {
        {"mobile_user_page", "手机端「我的」页面", [] { return mobileUserScreen<MobileUserPage>(new MobileUserController); }},
        {"mobile_login", "手机端登录", [] { return mobileUserScreen<MobileLoginPage>(new MobileLoginController); }},
        {"mobile_sign", "手机端注册账户", [] { return mobileUserScreen<MobileSignInPage>(new MobileSignInController); }},
        {"mobile_verify", "手机端验证账号",
         [] {
             return mobileUserScreen<MobileVerifyPage>(
                 new MobileVerifyController(QStringLiteral("zhang.san.with.a.rather.long.name@example.org")));
         }},
        {"mobile_forgot_password", "手机端忘记密码", [] { return mobileUserScreen<MobileForgotPassPage>(new MobileForgotPassController); }},
        {"mobile_reset_password", "手机端重置密码",
         [] {
             // The address is set before the page exists, so it is already there when the page's
             // constructor runs.
             auto *c = new MobileResetPasswordController;
             c->email = QStringLiteral("zhang.san.with.a.rather.long.name@example.org");
             return mobileUserScreen<MobileResetPasswordPage>(c);
         }},
        {"mobile_edit_profile", "手机端编辑资料", [] { return mobileUserScreen<MobileEditProfilePage>(new MobileEditProfileController); }},
        {"mobile_user_welcome", "手机端欢迎页", [] { return mobileUserScreen<MobileUserWelcomeView>(new MobileUserWelcomeController); }},
        {"mobile_password_dialog", "手机端修改密码对话框",
         [] {
             // Without a current account the dialog is still built, with no e-mail.
             const std::optional<AccountRecord> account = AccountSession::currentAccount();
             std::optional<QString> email;
             if (account)
                 email = account->email;
             return static_cast<QWidget *>(new MobileUserDialogScene(new MobileChangePasswordDialog(email, nullptr)));
         }},
    };
    for (const Entry &e : entries) {
        // Copied into the callback, since entries is gone once this function returns. The parent
        // offered by the registry is ignored.
        const std::function<QWidget *()> build = e.build;
        ScreenshotRegistry::registerComponent(QString::fromUtf8(e.name),
                                              {QString::fromUtf8(e.description), 390, 844, [build](QWidget *) { return build(); }});
    }
}

} // namespace zorv
