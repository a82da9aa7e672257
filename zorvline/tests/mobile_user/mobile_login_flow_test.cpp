// The phone sign-in flow against the fake maker server: the input tests of each page before
// any call, one request per double press, sign-in going to "/mobile" or closing with true for
// the space wizard, sign-up → verify → sign-in, forgot → reset → sign-in, and calls for another
// address that never sign the current account out.
#include "../account/account_fixture.h"

#include "features/account/desktop/login_page.h"
#include "features/account/mobile/mobile_login_pages.h"
#include "features/account/mobile/mobile_user_page.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_button.h"

#include <QColor>

using namespace zorv;
using namespace zorv::accounttest;

namespace {

// Fixture for the sign-in, sign-up, verify, forgot and reset pages. The mobile routes are real,
// while "/mobile" leads to a plain label, so a test sees that sign-in reached the main page from
// router->location() without building that page.
class MobileLoginFlowTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        installMobileUserRoutes();
        // Held as a member so that the stub route lasts for the whole test; TearDown drops it
        // before the base class takes its own state down, the reverse of the order here.
        mainStub = std::make_unique<AccountRouteStub>(QStringLiteral("/mobile"), [](QWidget *, const RouteState &) {
            auto *l = new QLabel(QStringLiteral("main"));
            l->setObjectName(QStringLiteral("MobileMainStub"));
            return l;
        });
    }
    void TearDown() override {
        mainStub.reset();
        AccountScreenTest::TearDown();
    }
    // Opens a new window on "/mobile/user/info" and pushes the page over it, so a page that pops
    // has something to return to. A page that never shows is reported here with its location, but
    // the null pointer is still returned: ASSERT_TRUE can't be used in a function that returns a
    // value, so callers assert it themselves.
    template <class Page>
    Page *open(const QString &location, const QVariant &extra = {}) {
        openWindow(QSize(390, 844), QStringLiteral("/mobile/user/info"));
        // The push ends only when the pushed page is left, so waiting for it here would never get
        // as far as the page.
        fireAndForget(router->push(location, extra));
        Page *page = waitShown<Page>();
        EXPECT_TRUE(page) << location.toStdString();
        return page;
    }
    void tick(AccountTermsRow *terms) { window->click(terms->checkBox()); }
    // Two clicks in one turn of the event loop, as a quick double press delivers them.
    void pressTwice(QWidget *button) {
        settleAt(button);
        // The point is taken once, before either click, so the second click lands on the same spot
        // even when the first has already changed the page.
        const QPoint at = window->centreOf(button);
        window->moveTo(at);
        QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
        QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
        test::pump(10ms);
    }
    // Replaces what the field holds as a user would: select all, delete, type.
    void retype(AccountField *field, const QString &text) {
        field->edit()->setFocus();
        field->edit()->selectAll();
        // The deletion goes in as a key press, the way a user's does. On an empty field it does
        // nothing, so retype also serves for a first entry.
        QTest::keyClick(field->edit(), Qt::Key_Backspace);
        type(field, text);
    }
    int calls(const char *method) const { return emailCalls(QString::fromUtf8(method)); }
    std::unique_ptr<AccountRouteStub> mainStub;
};

} // namespace

TEST_F(MobileLoginFlowTest, SignInTestsItsInputsInOrderBeforeAnyCall) {
    struct Case {
        const char *name;
        bool agree;
        const char *email, *password, *toast;
    };
    // The first row fails all three tests at once, so its toast shows that the terms come first.
    // In the other rows the terms are ticked and one input is bad; three blanks count as no
    // address.
    const QList<Case> cases = {
        {"terms first, even when empty", false, "", "", "请先同意用户协议和隐私条款"},
        {"blank e-mail", true, "   ", "secret-pass", "请输入邮箱地址"},
        {"empty password", true, "ann@example.org", "", "请输入密码"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *page = open<MobileLoginPage>(QStringLiteral("/mobile/login"));
        ASSERT_TRUE(page);
        // A toast left by the row before must not satisfy this row's wait.
        clearToasts();
        if (c.agree)
            tick(page->terms());
        type(page->emailField(), QString::fromUtf8(c.email));
        type(page->passwordField(), QString::fromUtf8(c.password));
        press(page->loginButton());
        EXPECT_TRUE(waitToast(QString::fromUtf8(c.toast)));
        // The count runs over all the rows, so it has to stay at 0 through the whole loop.
        EXPECT_EQ(calls("authenticate"), 0);
        // A refused input must not leave the controller busy.
        EXPECT_FALSE(page->loginController()->busy);
        closeWindow();
    }
}

TEST_F(MobileLoginFlowTest, TheForgottenPasswordLinkIsInTheErrorColourAndTheSignUpLinkIsNot) {
    auto *page = open<MobileLoginPage>(QStringLiteral("/mobile/login"));
    ASSERT_TRUE(page);
    // The cast is unchecked, so only links built as DesktopAuthLinkButton may be passed in. The
    // colour is worked out for the states the button is in now.
    const auto colourOf = [](QWidget *link) {
        DesktopButton *button = static_cast<DesktopAuthLinkButton *>(link)->button();
        return button->colours(button->states()).foreground;
    };
    // Read from the page's own colours, so the test follows the theme instead of holding a fixed
    // value.
    const QColor error = MobileKitColors::of(page).error;
    EXPECT_EQ(colourOf(page->forgotLink()), error);
    EXPECT_NE(colourOf(page->signUpLink()), error);
}

TEST_F(MobileLoginFlowTest, ADoublePressSignsInOnceWithTheTrimmedAddressAndGoesToTheMainPage) {
    server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
    auto *page = open<MobileLoginPage>(QStringLiteral("/mobile/login"));
    ASSERT_TRUE(page);
    // The label shows the server's base URL without its last character, between parentheses.
    EXPECT_EQ(page->serverText()->text(), QStringLiteral("官方服务器 (") + server.baseUrl().chopped(1) + u')');
    tick(page->terms());
    type(page->emailField(), QStringLiteral("  ") + kAnn + QStringLiteral(" "));
    type(page->passwordField(), kAnnPassword);
    pressTwice(page->loginButton()->button());
    // The requests are counted only after the main page is reached, by which time both clicks have
    // been handled.
    ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/mobile"); }));
    EXPECT_EQ(calls("authenticate"), 1);
    ASSERT_TRUE(currentAccount());
    EXPECT_EQ(currentAccount()->email, kAnn);
    // The login info may be stored after the page changes, so it is polled; it must be an object
    // before "email" can be looked up in it.
    ASSERT_TRUE(test::waitUntil([] { return storedLoginInfo().is_object(); }));
    EXPECT_EQ(storedLoginInfo()["email"], kAnn.toStdString());
    EXPECT_TRUE(storedKey(kAnn));
}

TEST_F(MobileLoginFlowTest, ARefusedSignInKeepsTheInputsAndTheCurrentAccount) {
    server.addEmailAccount(kAnn, kAnnPassword);
    server.addEmailAccount(kBob, QStringLiteral("bob-password"));
    // Ann is signed in first, so that the refused sign-in has a current account it could wrongly
    // replace.
    signInAs(kAnn, kAnnPassword);
    auto *page = open<MobileLoginPage>(QStringLiteral("/mobile/login"));
    ASSERT_TRUE(page);
    tick(page->terms());
    type(page->emailField(), kBob);
    // Bob's account exists on the server, so the password alone is the reason for the refusal.
    type(page->passwordField(), QStringLiteral("wrong-password"));
    press(page->loginButton());
    EXPECT_TRUE(waitToast(QStringLiteral("登录失败，请检查邮箱和密码是否正确")));
    // The toast may show before the controller has finished, so the end of the request is awaited
    // separately.
    EXPECT_TRUE(test::waitUntil([&] { return !page->loginController()->busy; }));
    EXPECT_EQ(page->emailField()->text(), kBob);
    ASSERT_TRUE(currentAccount());
    EXPECT_EQ(currentAccount()->email, kAnn);
    EXPECT_EQ(router->location(), QStringLiteral("/mobile/login"));
}

TEST_F(MobileLoginFlowTest, OpenedForTheSpaceWizardTheSignInClosesWithTrue) {
    server.addEmailAccount(kAnn, kAnnPassword);
    // With true the page pops with the answer true and the page below shows again; with false it
    // moves on to "/mobile".
    for (const bool createSpace : {true, false}) {
        SCOPED_TRACE(createSpace);
        // The first round ends with Ann signed in; the second must not start from the user data
        // that round cached.
        userCacheService().resetForTests();
        openWindow(QSize(390, 844), QStringLiteral("/mobile/user/info"));
        // Shared with the coroutine, because a failed ASSERT leaves this function while the push
        // may still be waiting; references to locals would then dangle.
        auto answer = std::make_shared<QVariant>();
        auto done = std::make_shared<bool>(false);
        // Everything comes in as a parameter and nothing is captured: parameters are copied into
        // the coroutine's frame, while captures would stay in the lambda object, which can be gone
        // when the coroutine resumes.
        auto wait = [](Router *r, QVariantMap extra, std::shared_ptr<QVariant> out, std::shared_ptr<bool> over) -> QCoro::Task<> {
            *out = co_await r->push(QStringLiteral("/mobile/login"), extra);
            *over = true;
        };
        fireAndForget(wait(router.get(), QVariantMap{{QStringLiteral("createSpace"), createSpace}}, answer, done));
        auto *page = waitShown<MobileLoginPage>();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->loginController()->createSpace, createSpace);
        tick(page->terms());
        type(page->emailField(), kAnn);
        type(page->passwordField(), kAnnPassword);
        press(page->loginButton());
        // A flag of its own tells that the push ended, since an answer without a value would look
        // the same as no answer yet. The flag must turn in both rounds, also when the main page
        // takes the place of the sign-in page.
        ASSERT_TRUE(test::waitUntil([&] { return *done; }));
        if (createSpace) {
            EXPECT_EQ(*answer, QVariant(true));
            EXPECT_EQ(router->location(), QStringLiteral("/mobile/user/info"));
        } else {
            EXPECT_EQ(router->location(), QStringLiteral("/mobile"));
        }
        closeWindow();
    }
}

TEST_F(MobileLoginFlowTest, SignUpLeadsToVerifyWhichLeadsToSignIn) {
    auto *page = open<MobileSignInPage>(QStringLiteral("/mobile/sign"));
    ASSERT_TRUE(page);
    // No terms: told so, nothing sent.
    type(page->emailField(), QStringLiteral(" new@example.org "));
    type(page->passwordField(), QStringLiteral("good-password"));
    press(page->createButton());
    EXPECT_TRUE(waitToast(QStringLiteral("请先同意用户协议和隐私条款")));
    EXPECT_EQ(calls("createAccountRequest"), 0);
    // The refused press left the address and the password in their fields, so the tick is all that
    // was lacking.
    tick(page->terms());
    pressTwice(page->createButton()->button());
    auto *verify = waitShown<MobileVerifyPage>();
    ASSERT_TRUE(verify);
    EXPECT_EQ(calls("createAccountRequest"), 1);
    // The address reaches the verify page already trimmed, and the line that tells where the code
    // went is built from it.
    EXPECT_EQ(verify->verifyController()->email, QStringLiteral("new@example.org"));
    EXPECT_EQ(verify->sentTo()->text(), QStringLiteral("验证码已发送至 new@example.org"));
    // An empty code is refused before anything else; a wrong one is told.
    press(verify->verifyButton());
    EXPECT_TRUE(waitToast(QStringLiteral("请输入验证码")));
    type(verify->codeField(), QStringLiteral("000000"));
    press(verify->verifyButton());
    EXPECT_TRUE(waitToast(QStringLiteral("验证码错误或已过期")));
    // Each resend tap is a request of its own.
    window->click(verify->resendLink()->findChild<DesktopButton *>());
    window->click(verify->resendLink()->findChild<DesktopButton *>());
    // One request from the sign-up and two from the resend link make 3. The resend link doesn't
    // fold quick clicks into one, as the create button does.
    EXPECT_TRUE(test::waitUntil([&] { return calls("createAccountRequest") == 3; }));
    clearToasts();
    // Each request may mail a new code, so it is read only after the third has been counted.
    retype(verify->codeField(), server.lastMailedCode(QStringLiteral("new@example.org")));
    press(verify->verifyButton());
    EXPECT_TRUE(waitToast(QStringLiteral("验证成功")));
    EXPECT_TRUE(waitShown<MobileLoginPage>());
    // Nothing signed anybody in.
    EXPECT_FALSE(currentAccount());
}

TEST_F(MobileLoginFlowTest, SignUpInputTestsAndRefusal) {
    struct Case {
        const char *name;
        const char *email, *password, *toast;
        int requests;
    };
    // The last column is the number of requests a row may send. The first three rows stop in the
    // page; "short" gets past the page's tests and is turned down by the server, which costs one
    // request.
    const QList<Case> cases = {
        {"empty e-mail", "", "good-password", "请输入邮箱", 0},
        {"blank e-mail is empty once trimmed", "   ", "good-password", "请输入邮箱", 0},
        {"empty password", "x@example.org", "", "请输入密码", 0},
        {"short password refused by the server", "x@example.org", "short", "注册失败，请检查邮箱和密码格式", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        auto *page = open<MobileSignInPage>(QStringLiteral("/mobile/sign"));
        ASSERT_TRUE(page);
        // Counted as a difference, so a row depends only on the requests it sends itself.
        const int before = calls("createAccountRequest");
        tick(page->terms());
        type(page->emailField(), QString::fromUtf8(c.email));
        type(page->passwordField(), QString::fromUtf8(c.password));
        press(page->createButton());
        EXPECT_TRUE(waitToast(QString::fromUtf8(c.toast)));
        EXPECT_EQ(calls("createAccountRequest") - before, c.requests);
        // The page is built again a turn after the request ends: wait for that build, not only the end.
        EXPECT_TRUE(test::waitUntil([&] { return !page->signInController()->busy && page->createButton()->button()->isEnabled(); }));
        closeWindow();
    }
}

TEST_F(MobileLoginFlowTest, AForgottenPasswordForAnotherAddressNeverSignsTheCurrentAccountOut) {
    server.addEmailAccount(kAnn, kAnnPassword);
    server.addEmailAccount(kBob, QStringLiteral("bob-password"));
    signInAs(kAnn, kAnnPassword);
    auto *forgot = open<MobileForgotPassPage>(QStringLiteral("/mobile/forgotPassword"));
    ASSERT_TRUE(forgot);
    press(forgot->sendButton());
    EXPECT_TRUE(waitToast(QStringLiteral("请输入邮箱地址")));
    // A well-formed address without an account passes the page's own test, so the refusal comes
    // from the server and counts as a request.
    type(forgot->emailField(), QStringLiteral("nobody@example.org"));
    press(forgot->sendButton());
    EXPECT_TRUE(waitToast(QStringLiteral("发送验证码失败，请检查邮箱是否正确")));
    retype(forgot->emailField(), QStringLiteral(" ") + kBob + QStringLiteral(" "));
    pressTwice(forgot->sendButton()->button());
    auto *reset = waitShown<MobileResetPasswordPage>();
    ASSERT_TRUE(reset);
    EXPECT_TRUE(waitToast(QStringLiteral("验证码已发送到您的邮箱，请查收")));
    // One request for the unknown address and one for Bob, whose button was pressed twice; the
    // press on the empty field sent none.
    EXPECT_EQ(calls("startPasswordReset"), 2);
    EXPECT_EQ(reset->resetController()->email, kBob);
    EXPECT_TRUE(reset->emailBox()->isVisible());
    // Asking for Bob's reset must leave Ann as the current account; the same is tested again after
    // the reset has gone through.
    ASSERT_TRUE(currentAccount());
    EXPECT_EQ(currentAccount()->email, kAnn);

    struct Case {
        const char *name;
        QString code, password;
        const char *toast;
    };
    // One mailed code serves both the blank password row and the reset that succeeds below,
    // because the rows between never send it to the server.
    const QString mailed = server.lastMailedCode(kBob);
    // The two blank rows are stopped by the page. The wrong code passes the page's tests and is
    // refused by the server.
    const QList<Case> cases = {
        {"blank code", QStringLiteral("  "), QStringLiteral("new-password"), "请输入验证码"},
        {"blank password", mailed, QStringLiteral("        "), "请输入新密码"},
        {"wrong code", QStringLiteral("999999"), QStringLiteral("new-password"), "密码重置失败，请检查验证码和密码是否正确"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearToasts();
        retype(reset->codeField(), c.code);
        retype(reset->passwordField(), c.password);
        press(reset->resetButton());
        EXPECT_TRUE(waitToast(QString::fromUtf8(c.toast)));
        // The next row's press has to find an idle controller, or it could be dropped as a double
        // press.
        EXPECT_TRUE(test::waitUntil([&] { return !reset->resetController()->busy; }));
    }
    // The new password goes as typed, blanks included.
    retype(reset->codeField(), QStringLiteral(" ") + mailed);
    retype(reset->passwordField(), QStringLiteral(" new pass "));
    pressTwice(reset->resetButton()->button());
    EXPECT_TRUE(waitToast(QStringLiteral("密码重置成功，请使用新密码登录")));
    EXPECT_TRUE(waitShown<MobileLoginPage>());
    // One for the wrong code and one for the double press with the right code; the blank rows sent
    // nothing.
    EXPECT_EQ(calls("finishPasswordReset"), 2);
    // The code was trimmed before it was sent, the password was not: the server holds it with the
    // blank at both ends.
    EXPECT_EQ(server.account.emailAccounts.at(kBob).password, QStringLiteral(" new pass "));
    ASSERT_TRUE(currentAccount());
    EXPECT_EQ(currentAccount()->email, kAnn);
}

TEST_F(MobileLoginFlowTest, PagesOpenedWithoutAnAddressStopBeforeAnyCall) {
    // Pushed without extra data, so the controller has no address at all and the box that would
    // show it stays hidden.
    auto *reset = open<MobileResetPasswordPage>(QStringLiteral("/mobile/resetPassword"));
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->resetController()->email);
    EXPECT_FALSE(reset->emailBox()->isVisible());
    // Both fields are filled, so that the missing address is the one thing left to stop the reset.
    retype(reset->codeField(), QStringLiteral("123456"));
    retype(reset->passwordField(), QStringLiteral("new-password"));
    press(reset->resetButton());
    EXPECT_TRUE(waitToast(QStringLiteral("邮箱信息缺失，请重新操作")));
    closeWindow();
    auto *verify = open<MobileVerifyPage>(QStringLiteral("/mobile/verify"));
    ASSERT_TRUE(verify);
    // Without an address the text ends right after its blank.
    EXPECT_EQ(verify->sentTo()->text(), QStringLiteral("验证码已发送至 "));
    retype(verify->codeField(), QStringLiteral("123456"));
    press(verify->verifyButton());
    EXPECT_TRUE(waitToast(QStringLiteral("客户端未初始化")));
    // Counts can't be negative, so a sum of 0 means that neither call was made.
    EXPECT_EQ(calls("createAccount") + calls("finishPasswordReset"), 0);
}

// Works on the controllers alone, with no window or page: onReplace is called by hand, with the
// old controller as the source.
TEST_F(MobileLoginFlowTest, ARebuiltRouteKeepsWhatWasTypedAndTicked) {
    MobileLoginController oldLogin(true);
    oldLogin.email->text = QStringLiteral("ann@example.org");
    oldLogin.password->text = QStringLiteral("typed");
    oldLogin.agreement = true;
    // Built without the flag, so that createSpace below has to come from the old controller. Were
    // it lost, a sign-in opened for the wizard would go to the main page instead of closing with
    // true.
    MobileLoginController newLogin;
    newLogin.onReplace(nullptr, &oldLogin);
    EXPECT_EQ(newLogin.email->text, QStringLiteral("ann@example.org"));
    EXPECT_EQ(newLogin.password->text, QStringLiteral("typed"));
    EXPECT_TRUE(newLogin.agreement);
    EXPECT_TRUE(newLogin.createSpace);
    MobileSignInController oldSignUp;
    oldSignUp.email->text = QStringLiteral("新用户@example.org");
    oldSignUp.agreement = true;
    MobileSignInController newSignUp;
    newSignUp.onReplace(nullptr, &oldSignUp);
    EXPECT_EQ(newSignUp.email->text, QStringLiteral("新用户@example.org"));
    EXPECT_TRUE(newSignUp.agreement);
}
