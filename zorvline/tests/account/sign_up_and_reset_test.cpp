// Sign-up, verification, forgotten and reset password against the fake maker
// server: the checks, the e-mail handed from page to page (trimmed), codes
// wrong and right, routes without their data, refusals with their texts, and
// none of it touching the signed-in account.
#include "account_fixture.h"

#include "features/account/desktop/forgot_pass_page.h"
#include "features/account/desktop/reset_password_page.h"
#include "features/account/desktop/sign_in_page.h"
#include "features/account/desktop/verify_page.h"
#include "kit/desktop/desktop_auth.h"

using namespace zorv;
using namespace zorv::accounttest;

namespace {

// Shared helpers for the sign-up and reset tests: goTo() opens a page by its route with the data
// the previous page would hand over, waitLocation() follows the page's own navigation, and
// lastCall() shows what really reached the server.
class SignUpAndResetTest : public AccountScreenTest {
protected:
    // Opens the window on first use only, so a test may prepare the server or open the window
    // itself beforehand, and may call this several times. The result is null when the page does
    // not appear, so callers assert it.
    template <class Page>
    Page *goTo(const QString &location, const QVariant &extra = QVariant()) {
        if (!window)
            openWindow();
        router->go(location, extra);
        return waitShown<Page>();
    }
    bool waitLocation(const QString &location) {
        return test::waitUntil([&] { return router->location() == location; });
    }
    // Goes through the requests in order and keeps the last match, so after a refused try and a
    // good one it gives the good one. It is null when there was no such call. The pointer leads
    // into the server's own list, so read it before causing more requests.
    const FakeRequest *lastCall(const QString &method) const {
        const FakeRequest *found = nullptr;
        for (const FakeRequest &r : server.requests())
            if (r.path == QStringLiteral("auth.email") && r.rpcMethod == method)
                found = &r;
        return found;
    }
};

} // namespace

TEST_F(SignUpAndResetTest, SignUpChecksTheTermsFirstAndHandsTheTrimmedEmailToVerification) {
    SignInPage *page = goTo<SignInPage>(QStringLiteral("/sign"));
    ASSERT_TRUE(page);
    press(page->createButton()->button());
    // The whole list is compared, so this also proves that the missing e-mail was not reported:
    // the terms are checked first.
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("请先同意用户协议和隐私条款")});
    window->click(page->terms()->checkBox());
    // The next comparison is again with the whole list, so the earlier message has to go.
    clearToasts();
    // Blanks alone count as no address, since the check runs on the trimmed text.
    type(page->emailField(), QStringLiteral("   "));
    press(page->createButton()->button());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("请输入邮箱")});
    EXPECT_EQ(emailCalls(QStringLiteral("createAccountRequest")), 0);
    // A refusal on the page itself must not leave it busy, or the button would stay blocked for
    // the next try.
    EXPECT_FALSE(page->signInController()->busy);

    // A password the server refuses (it decides: the page does not test it).
    page->emailField()->edit()->clear();
    // The field and the controller's text are both emptied, so the next typing starts from nothing
    // in either of them.
    page->signInController()->email->text.clear();
    type(page->emailField(), QStringLiteral(" 李雷@example.org "));
    type(page->passwordField(), QStringLiteral("short"));
    press(page->createButton()->button());
    ASSERT_TRUE(waitToast(QStringLiteral("注册失败，请检查邮箱和密码格式")));
    EXPECT_EQ(router->location(), QStringLiteral("/sign"));

    page->signInController()->password->text.clear();
    page->passwordField()->edit()->clear();
    // The blank at the end is part of the password. The address is trimmed but the password is
    // not, as the parameters checked below show.
    type(page->passwordField(), QStringLiteral("password 1 "));
    press(page->createButton()->button());
    ASSERT_TRUE(waitLocation(QStringLiteral("/verify")));
    const FakeRequest *sent = lastCall(QStringLiteral("createAccountRequest"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->param("email"), Json("李雷@example.org"));
    // The page has no separate user name here: the trimmed address is sent for both.
    EXPECT_EQ(sent->param("userName"), Json("李雷@example.org"));
    EXPECT_EQ(sent->param("password"), Json("password 1 "));
    VerifyPage *verify = waitShown<VerifyPage>();
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->verifyController()->email, QStringLiteral("李雷@example.org"));
}

TEST_F(SignUpAndResetTest, AWrongCodeIsToldARightOneLeadsToSignInAndOneValidationRunsAtATime) {
    // Asks for the account directly, without the sign-up page, so that the server has mailed a
    // code for this address.
    ASSERT_TRUE(test::run(AccountSession::requestAccount(kBob, QStringLiteral("bob-password"))));
    // No current client at all (as after a restart between the pages): the page still works.
    EXPECT_FALSE(userCacheService().getCurrentClient());
    VerifyPage *page = goTo<VerifyPage>(QStringLiteral("/verify"), QVariantMap{{QStringLiteral("email"), kBob}});
    ASSERT_TRUE(page);
    type(page->codeField(), QStringLiteral("000000"));
    settleAt(page->verifyButton()->button());
    // The position is worked out once, so both clicks hit the same spot with no turn of the event
    // loop between them.
    const QPoint at = window->centreOf(page->verifyButton()->button());
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(page->verifyController()->isLoading());
    // The second click arrives while the first validation is still running and has to be ignored;
    // the single createAccount call counted below proves it.
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
    window->settle();
    ASSERT_TRUE(waitToast(QStringLiteral("验证失败，请检查验证码")));
    ASSERT_TRUE(test::waitUntil([&] { return !page->verifyController()->isLoading(); }));
    EXPECT_EQ(emailCalls(QStringLiteral("createAccount")), 1);
    EXPECT_EQ(router->location(), QStringLiteral("/verify"));
    EXPECT_TRUE(test::waitUntil([&] { return !page->verifyButton()->isBusy(); })); // the view follows on its next update

    page->codeField()->edit()->clear();
    page->verifyController()->code->text.clear();
    // The code really mailed for this address, so the second try differs from the first only in
    // the code.
    type(page->codeField(), server.lastMailedCode(kBob));
    press(page->verifyButton()->button());
    ASSERT_TRUE(waitLocation(QStringLiteral("/login")));
    ASSERT_TRUE(server.account.emailAccounts.count(kBob));
    // Signing in with the password given at the very start shows that the account was created with
    // it.
    EXPECT_TRUE(signInAs(kBob, QStringLiteral("bob-password")).id > 0);
}

TEST_F(SignUpAndResetTest, VerifyWithoutRouteDataSendsAnEmptyEmail) {
    VerifyPage *page = goTo<VerifyPage>(QStringLiteral("/verify"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->verifyController()->email, QString());
    press(page->verifyButton()->button());
    ASSERT_TRUE(waitToast(QStringLiteral("验证失败，请检查验证码")));
    const FakeRequest *sent = lastCall(QStringLiteral("createAccount"));
    ASSERT_TRUE(sent);
    // The parameter is there with an empty text and not left out, so the decision is the server's.
    EXPECT_EQ(sent->param("email"), Json(""));
    EXPECT_EQ(sent->param("verificationCode"), Json(""));
    // The resend link logs one line and sends nothing.
    test::LogCapture log;
    // Counted after the refused validation, so only a request from the resend link could change
    // it.
    const int before = server.requests().size();
    window->click(page->resendLink()->findChild<DesktopButton *>());
    EXPECT_TRUE(log.contains(QStringLiteral("resending the code is not offered")));
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(SignUpAndResetTest, ForgottenPasswordRefusesAndThenHandsTheTrimmedEmailOn) {
    server.addEmailAccount(kAnn, kAnnPassword);
    ForgotPassPage *page = goTo<ForgotPassPage>(QStringLiteral("/forgotPassword"));
    ASSERT_TRUE(page);
    press(page->sendButton()->button());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("请输入邮箱")});
    type(page->emailField(), QStringLiteral("nobody@example.org"));
    press(page->sendButton()->button());
    ASSERT_TRUE(waitToast(QStringLiteral("发送验证码失败，请检查邮箱是否正确")));
    // The message can appear before the page has stopped being busy, and a press in between might
    // be ignored.
    ASSERT_TRUE(test::waitUntil([&] { return !page->forgotController()->busy; }));
    EXPECT_EQ(router->location(), QStringLiteral("/forgotPassword"));

    page->emailField()->edit()->clear();
    page->forgotController()->email->text.clear();
    // Blanks on both sides, which must be gone from the request as well as from the address handed
    // to the next page.
    type(page->emailField(), u' ' + kAnn + u' ');
    press(page->sendButton()->button());
    ASSERT_TRUE(waitLocation(QStringLiteral("/resetPassword")));
    EXPECT_TRUE(toasts().contains(QStringLiteral("验证码已发送到您的邮箱，请查收")));
    // The earlier refused call asked for another address. This reads the latest one, which must
    // exist because the page has already moved on.
    EXPECT_EQ(lastCall(QStringLiteral("startPasswordReset"))->param("email"), Json(kAnn.toStdString()));
    ResetPasswordPage *reset = waitShown<ResetPasswordPage>();
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->resetController()->email, kAnn);
}

TEST_F(SignUpAndResetTest, ResetNeedsTheRouteEmailAndSetsTheNewPassword) {
    server.addEmailAccount(kAnn, kAnnPassword);
    // Without route data, and with a map lacking the key: nothing is sent.
    for (const QVariant &extra : {QVariant(), QVariant(QVariantMap{{QStringLiteral("mail"), kAnn}})}) {
        ResetPasswordPage *page = goTo<ResetPasswordPage>(QStringLiteral("/resetPassword"), extra);
        ASSERT_TRUE(page);
        // Cleared in each round, since the message is the same in both and the whole list is
        // compared.
        clearToasts();
        press(page->resetButton()->button());
        EXPECT_EQ(toasts(), QStringList{QStringLiteral("邮箱信息缺失，请重新操作")});
        EXPECT_FALSE(page->resetController()->busy);
    }
    // Both rounds stopped on the page. This zero is also the base for the count of one below,
    // where an empty text under the right key does reach the server.
    EXPECT_EQ(emailCalls(QStringLiteral("finishPasswordReset")), 0);

    // An empty text under "email" is accepted; an empty code and password go to the server, which refuses.
    ResetPasswordPage *page = goTo<ResetPasswordPage>(QStringLiteral("/resetPassword"), QVariantMap{{QStringLiteral("email"), QString()}});
    ASSERT_TRUE(page);
    press(page->resetButton()->button());
    ASSERT_TRUE(waitToast(QStringLiteral("密码重置失败，请检查验证码和密码是否正确")));
    EXPECT_EQ(emailCalls(QStringLiteral("finishPasswordReset")), 1);

    // Started outside the pages, so that the server has a valid code for this address when the
    // reset page opens.
    ASSERT_TRUE(test::run(AccountSession::startPasswordReset(kAnn)));
    page = goTo<ResetPasswordPage>(QStringLiteral("/resetPassword"), QVariantMap{{QStringLiteral("email"), kAnn}});
    ASSERT_TRUE(page);
    type(page->codeField(), server.lastMailedCode(kAnn));
    type(page->passwordField(), QStringLiteral(" 新密码 new-pass"));
    press(page->resetButton()->button());
    ASSERT_TRUE(waitLocation(QStringLiteral("/login")));
    EXPECT_TRUE(toasts().contains(QStringLiteral("密码重置成功，请使用新密码登录")));
    // Sent as typed, leading blank included.
    EXPECT_EQ(server.account.emailAccounts.at(kAnn).password, QStringLiteral(" 新密码 new-pass"));
}

TEST_F(SignUpAndResetTest, NoneOfTheseCallsReplacesTheSignedInAccount) {
    server.addEmailAccount(kAnn, kAnnPassword);
    openWindow();
    signInAs(kAnn, kAnnPassword);
    // Holding the pointer keeps this client alive, so a new client could never share its address
    // and the comparison below really tells whether it was replaced.
    const std::shared_ptr<Client> client = userCacheService().getCurrentClient();
    ASSERT_TRUE(client);
    SignInPage *page = goTo<SignInPage>(QStringLiteral("/sign"));
    window->click(page->terms()->checkBox());
    type(page->emailField(), kBob);
    type(page->passwordField(), QStringLiteral("bob-password"));
    press(page->createButton()->button());
    ASSERT_TRUE(waitLocation(QStringLiteral("/verify")));
    // The sign-up ran through its page; the reset is started straight from the session class, so
    // both ways are covered before the client is compared.
    ASSERT_TRUE(test::run(AccountSession::startPasswordReset(kAnn)));
    EXPECT_EQ(userCacheService().getCurrentClient(), client);
    ASSERT_TRUE(currentAccount());
    EXPECT_EQ(currentAccount()->email, kAnn);
    // The keyless calls carry no key.
    for (const FakeRequest &r : server.requests())
        if (r.rpcMethod == QStringLiteral("createAccountRequest") || r.rpcMethod == QStringLiteral("startPasswordReset")) {
            // Checked while an account is signed in, the one state in which a key exists that
            // could have been attached by mistake.
            EXPECT_FALSE(r.key());
        }
}
