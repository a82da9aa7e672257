// The sign-in page, the login dialog and the welcome page against the fake
// maker server: checks in their order, what is sent and stored, where a
// sign-in leads, and a refused attempt that leaves the signed-in account alone.
#include "account_fixture.h"

#include "features/account/desktop/desktop_user_welcome_view.h"
#include "features/account/desktop/login_dialog.h"
#include "features/account/desktop/login_page.h"
#include "features/account/desktop/user_popup_view.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_auth.h"
#include "parts/nav/user_avatar_button.h"
#include "parts/nav/zorv_app_bar.h"
#include "zorvline_client/authentication_key_manager.h"

#include <QTcpServer>

using namespace zorv;
using namespace zorv::accounttest;

namespace {

class LoginScreensTest : public AccountScreenTest {
protected:
    // Opens a window and brings up the login page, either pushed on top of the current page or as
    // the router's new location. The difference decides where a successful sign-in leads.
    LoginPage *openLoginPage(bool pushed) {
        openWindow();
        if (pushed)
            pushTask = std::make_unique<QCoro::Task<QVariant>>(router->push(QStringLiteral("/login")));
        else
            router->go(QStringLiteral("/login"));
        return waitShown<LoginPage>();
    }
    // The task of a push ends only when the pushed page is popped, so it is kept in the fixture
    // while the page is open. It stays empty when the page was reached with go().
    std::unique_ptr<QCoro::Task<QVariant>> pushTask;
};

} // namespace

// The order is terms, e-mail, password. Each failed check shows a single toast and hides the later
// ones.
TEST_F(LoginScreensTest, TheChecksComeInOrderAndNothingIsSentUntilTheyPass) {
    LoginPage *page = openLoginPage(false);
    ASSERT_TRUE(page);
    // Terms first, even with both fields empty.
    press(page->loginButton()->button());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("请先同意用户协议和隐私条款")});
    window->click(page->terms()->checkBox());
    EXPECT_TRUE(page->loginController()->acceptedTerms);
    // The first row lacks both values and names the e-mail, which shows that it comes before the
    // password. In the second row an address of blanks counts as missing.
    const struct {
        QString email;
        QString password;
        QString toast;
    } cases[] = {
        {QString(), QString(), QStringLiteral("请输入邮箱地址")},
        {QStringLiteral("   "), QStringLiteral("x"), QStringLiteral("请输入邮箱地址")},
        {kAnn, QString(), QStringLiteral("请输入密码")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        // Every round compares the whole list of toasts, so one left over from the round before
        // would break it.
        clearToasts();
        page->emailField()->edit()->clear();
        page->passwordField()->edit()->clear();
        // The values are set on the controller directly after the fields have been emptied, so no
        // text from an earlier round is left in either place.
        page->loginController()->email->text = c.email;
        page->loginController()->password->text = c.password;
        press(page->loginButton()->button());
        EXPECT_EQ(toasts(), QStringList{c.toast});
    }
    // Counted over all rounds, the press without accepted terms included.
    EXPECT_EQ(emailCalls(QStringLiteral("authenticate")), 0);
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
}

// The two inputs are treated differently: the address is trimmed, the password goes out exactly as
// typed. The account's password is three blanks, so a trimmed one would be refused.
TEST_F(LoginScreensTest, ABlankPasswordGoesAsTypedAndTheEmailIsStoredTrimmed) {
    server.addEmailAccount(kAnn, QStringLiteral("   "), QStringLiteral("安妮"));
    LoginPage *page = openLoginPage(false);
    ASSERT_TRUE(page);
    window->click(page->terms()->checkBox());
    type(page->emailField(), QStringLiteral("  ") + kAnn + QStringLiteral(" "));
    type(page->passwordField(), QStringLiteral("   "));
    // Two presses before the answer: one request.
    settleAt(page->loginButton()->button());
    // Both clicks go to a point taken beforehand with no wait in between, so the second arrives
    // while the first sign-in is still running.
    const QPoint at = window->centreOf(page->loginButton()->button());
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/note"); }));
    EXPECT_EQ(emailCalls(QStringLiteral("authenticate")), 1);
    // The count above shows there is just one such request, so the loop can't pick the wrong one.
    const FakeRequest *sent = nullptr;
    for (const FakeRequest &r : server.requests())
        if (r.rpcMethod == QStringLiteral("authenticate"))
            sent = &r;
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->param("email"), Json(kAnn.toStdString()));
    EXPECT_EQ(sent->param("password"), Json("   "));
    // The only page on the stack: the router goes to "/" (and on to the notes).
    const Json info = storedLoginInfo();
    EXPECT_EQ(info["email"], Json(kAnn.toStdString()));
    // The stored time has milliseconds but no zone, so it is read as local time and compared with
    // the local clock, with a minute of room.
    const QDateTime loginTime = QDateTime::fromString(QString::fromStdString(info["loginTime"].get<std::string>()),
                                                      QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    EXPECT_TRUE(loginTime.isValid());
    EXPECT_LT(std::abs(loginTime.secsTo(QDateTime::currentDateTime())), 60);
    // Address and time are the whole record; the password must not be stored with them.
    EXPECT_EQ(info.size(), 2u);
    // The key storage is named after the trimmed address.
    EXPECT_TRUE(storedKey(kAnn));
    EXPECT_FALSE(storedKey(QStringLiteral("  ") + kAnn + QStringLiteral(" ")));
    ASSERT_TRUE(currentAccount());
    EXPECT_EQ(currentAccount()->userName, QStringLiteral("安妮"));
}

// A refusal leaves the page, the account and the stored login untouched; a second try on the same
// page then returns to the page below it.
TEST_F(LoginScreensTest, ASignInFromAPushedPageReturnsToThePusherAndARefusalStays) {
    server.addEmailAccount(kAnn, kAnnPassword);
    LoginPage *page = openLoginPage(true);
    ASSERT_TRUE(page);
    window->click(page->terms()->checkBox());
    type(page->emailField(), kAnn);
    type(page->passwordField(), QStringLiteral("wrong"));
    press(page->loginButton()->button());
    ASSERT_TRUE(waitToast(QStringLiteral("登录失败，请检查邮箱和密码是否正确")));
    // The refusal must also release the busy flag, or the second attempt further down would be
    // ignored.
    EXPECT_TRUE(test::waitUntil([&] { return !page->loginController()->busy; }));
    EXPECT_EQ(router->location(), QStringLiteral("/login"));
    EXPECT_FALSE(currentAccount());
    EXPECT_TRUE(storedLoginInfo().is_null());

    // Emptied in the field and in the controller, so that the right password is not added to the
    // wrong one.
    page->passwordField()->edit()->clear();
    page->loginController()->password->text.clear();
    type(page->passwordField(), kAnnPassword);
    press(page->loginButton()->button());
    ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/note"); }));
    // The login page was taken off the stack, not covered by another one, so nothing is left to go
    // back from.
    EXPECT_FALSE(router->canPop());
    ASSERT_TRUE(currentAccount());
    EXPECT_EQ(currentAccount()->email, kAnn);
}

// Going to the route again builds a new controller while the page on screen stays. The typed text
// and the accepted terms have to move from the old controller to the new one.
TEST_F(LoginScreensTest, TypedTextAndFlagsSurviveARebuildOfTheRoute) {
    LoginPage *page = openLoginPage(false);
    ASSERT_TRUE(page);
    window->click(page->terms()->checkBox());
    type(page->emailField(), QStringLiteral("李雷@例子.cn 🙂"));
    // Kept for comparing addresses only; the old controller may be gone after the route is
    // rebuilt.
    LoginController *first = page->loginController();
    router->go(QStringLiteral("/login"));
    window->settle();
    ASSERT_EQ(shown<LoginPage>(), page) << "the shown page takes the new controller";
    EXPECT_NE(page->loginController(), first);
    EXPECT_TRUE(page->loginController()->acceptedTerms);
    EXPECT_EQ(page->loginController()->email->text, QStringLiteral("李雷@例子.cn 🙂"));
    EXPECT_EQ(page->emailField()->text(), QStringLiteral("李雷@例子.cn 🙂"));
    EXPECT_TRUE(page->terms()->checkBox()->isChecked());
}

// A sign-in as somebody else works on a session of its own until it succeeds. A refusal must
// therefore leave Ann's client, key and stored address as they were.
TEST_F(LoginScreensTest, ARefusedDialogAttemptAsAnotherAccountLeavesTheSignedInOneInPlace) {
    test::FakeEmailAccount &ann = server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
    ann.profile = ZorvUserInfo{.userId = ann.id, .nickname = QStringLiteral("安妮的昵称")}.toJson();
    server.addEmailAccount(kBob, QStringLiteral("bob-password"));
    openWindow();
    signInAs(kAnn, kAnnPassword);
    // Signing in through the helper is followed by storing the login info by hand, because the
    // dialog fills its e-mail field from there.
    test::run(saveAccountLoginInfo(kAnn));

    showLoginDialog(&window->window);
    LoginDialog *dialog = waitShown<LoginDialog>();
    ASSERT_TRUE(dialog);
    // The stored e-mail is filled in.
    EXPECT_EQ(dialog->emailField()->text(), kAnn);
    // The filled-in address is removed from the field and from the controller, or Bob's would be
    // added to Ann's.
    dialog->emailField()->edit()->clear();
    dialog->controller()->email->text.clear();
    type(dialog->emailField(), kBob);
    type(dialog->passwordField(), QStringLiteral("not-bob's"));
    press(dialog->loginButton());
    ASSERT_TRUE(waitToast(QStringLiteral("登录失败，请检查邮箱和密码是否正确")));
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->controller()->busy; }));
    EXPECT_EQ(shown<LoginDialog>(), dialog) << "a refusal keeps the dialog open";

    ASSERT_TRUE(currentAccount());
    EXPECT_EQ(currentAccount()->email, kAnn);
    // A real request, not just a look at the cached account: Ann's profile comes back only if her
    // client still works, and the next check but one shows that it was sent with her stored key.
    const std::optional<ZorvUserInfo> profile = test::run(userCacheService().getCurrentClient()->zorvUser.getUserInfo());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->nickname, QStringLiteral("安妮的昵称"));
    EXPECT_EQ(server.requests().last().key(), storedKey(kAnn));
    EXPECT_EQ(storedLoginInfo()["email"], Json(kAnn.toStdString()));
}

// Follows a sign-in from the dialog to the parts of the window that show the account: the avatar
// button, then its popup.
TEST_F(LoginScreensTest, TheDialogSignsInClosesAndTheTitleBarShowsTheAccount) {
    // The account is returned by reference, so the picture address can be set in the same
    // statement. The .invalid domain is reserved and never resolves; only the address is compared,
    // no picture is needed.
    server.addEmailAccount(kBob, QStringLiteral("bob-password"), QStringLiteral("鲍勃")).imageUrl =
        QStringLiteral("https://img.invalid/bob.png");
    openWindow();
    // The window is the parent and deletes the bar.
    auto *bar = new ZorvAppBar({}, &window->window);
    bar->setGeometry(0, 0, 1000, ZorvAppBar::kHeight);
    bar->show();
    ASSERT_TRUE(bar->avatarButton());
    EXPECT_TRUE(bar->avatarButton()->avatarUrl().isEmpty());

    // Nothing stored: the field starts empty.
    showLoginDialog(&window->window);
    LoginDialog *dialog = waitShown<LoginDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->emailField()->text().isEmpty());
    // The trailing blank must not reach the stored address, which is compared below without it.
    type(dialog->emailField(), kBob + u' ');
    type(dialog->passwordField(), QStringLiteral("bob-password"));
    QPointer<LoginDialog> watched(dialog);
    press(dialog->loginButton());
    ASSERT_TRUE(test::waitUntil([&] { return !watched; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("登录成功")));
    EXPECT_EQ(storedLoginInfo()["email"], Json(kBob.toStdString()));
    // The bar was built before the sign-in and is not touched by the test, so it has to notice the
    // new account by itself.
    ASSERT_TRUE(test::waitUntil([&] { return bar->avatarButton()->avatarUrl() == QStringLiteral("https://img.invalid/bob.png"); }));
    // And the popup of that button shows the account.
    UserPopupView::show(bar->avatarButton());
    UserPopupView *popup = waitShown<UserPopupView>();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(test::waitUntil([&] { return popup->nameText()->text() == QStringLiteral("鲍勃"); }));
    EXPECT_EQ(popup->emailText()->text(), kBob);
    EXPECT_TRUE(test::waitUntil([&] { return popup->logoutRow()->isVisible(); }));
}

// Only a refusal by the server blames what was typed: a server that cannot be reached, or that
// does not answer in time, is named as such, on the page and in the dialog alike.
TEST_F(LoginScreensTest, ASignInThatGetsNoAnswerBlamesTheNetworkNotTheCredentials) {
    server.addEmailAccount(kAnn, kAnnPassword);
    // Listening on port 0 lets the system choose a free port. After closing, nothing listens
    // there, so a connection to it is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    // A client that gives up after 300 ms, on a server that takes the request and never answers.
    auto impatient = [this](QString email) -> QCoro::Task<AccountSession::BuiltSession> {
        const QString url = server.baseUrl();
        auto storage = std::make_shared<LocalRpcStorage>(LocalRpcStorage::prefixFor(url, email));
        auto keys = std::make_shared<StoredKeyManager>(storage, UserServiceImpl::kRunMode);
        ClientOptions options;
        options.connectionTimeout = 300ms;
        options.responseTimeout = 300ms;
        auto client = std::make_shared<Client>(url, keys, options);
        // The deleter holds the client, which therefore lives until the manager has been deleted.
        // The manager is built on client->modules.auth and must not outlast it.
        std::shared_ptr<SessionManager> manager(new SessionManager(client->modules.auth, keys, storage, UserServiceImpl::kRunMode),
                                                [client](SessionManager *m) { delete m; });
        co_await manager->initialize();
        co_return AccountSession::BuiltSession{client, manager};
    };
    // Each row brings its own arrangement, run after the defaults have been restored.
    const struct {
        const char *what;
        QString password;
        std::function<void()> arrange;
        QString toast;
    } cases[] = {
        {"the server refuses", QStringLiteral("wrong"), [] {}, QStringLiteral("登录失败，请检查邮箱和密码是否正确")},
        {"nothing listens", kAnnPassword,
         [&] { configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, refusedUrl); },
         QStringLiteral("操作失败：网络连接失败，请检查网络设置")},
        {"no answer in time", kAnnPassword,
         [&] {
             // Two stalled replies, since every round signs in twice, once on the page and once in
             // the dialog.
             server.scriptReplies(QStringLiteral("auth.email"), {FakeReply::stalled(), FakeReply::stalled()});
             AccountSession::sessionBuilderForTests = impatient;
         },
         QStringLiteral("操作失败：连接超时，请检查网络")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the previous row arranged. Otherwise the third row would still use the
        // refused address of the second.
        configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, server.baseUrl());
        AccountSession::sessionBuilderForTests = {};
        c.arrange();
        LoginPage *page = openLoginPage(false);
        ASSERT_TRUE(page);
        window->click(page->terms()->checkBox());
        type(page->emailField(), kAnn);
        type(page->passwordField(), c.password);
        press(page->loginButton()->button());
        ASSERT_TRUE(waitToast(c.toast)) << toasts().join(u'|').toStdString();
        // One toast and no more: a network failure must not be followed by the text about wrong
        // credentials.
        EXPECT_EQ(toasts(), QStringList{c.toast});
        EXPECT_TRUE(test::waitUntil([&] { return !page->loginController()->busy; }));
        EXPECT_EQ(router->location(), QStringLiteral("/login"));
        EXPECT_FALSE(currentAccount());
        // The dialog is expected to show the same text, so the page's toast has to go before it
        // could be taken for the dialog's.
        clearToasts();

        showLoginDialog(&window->window);
        LoginDialog *dialog = waitShown<LoginDialog>();
        ASSERT_TRUE(dialog);
        type(dialog->emailField(), kAnn);
        type(dialog->passwordField(), c.password);
        press(dialog->loginButton());
        ASSERT_TRUE(waitToast(c.toast)) << toasts().join(u'|').toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return !dialog->controller()->busy; }));
        EXPECT_EQ(shown<LoginDialog>(), dialog);
        EXPECT_FALSE(currentAccount());
        EXPECT_TRUE(storedLoginInfo().is_null());
        // Closes the window with its page and dialog, as the next round opens a new one.
        closeWindow();
    }
}

TEST_F(LoginScreensTest, TheDialogSaysWhenNoSessionManagerCameAndStaysOpen) {
    openWindow();
    // Answers with an empty session, neither client nor manager, which the dialog has to notice
    // before it tries to authenticate.
    AccountSession::sessionBuilderForTests = [](QString) -> QCoro::Task<AccountSession::BuiltSession> { co_return {}; };
    showLoginDialog(&window->window);
    LoginDialog *dialog = waitShown<LoginDialog>();
    ASSERT_TRUE(dialog);
    type(dialog->emailField(), kAnn);
    type(dialog->passwordField(), kAnnPassword);
    press(dialog->loginButton());
    ASSERT_TRUE(waitToast(QStringLiteral("会话管理器未初始化")));
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->controller()->busy; }));
    EXPECT_EQ(shown<LoginDialog>(), dialog);
    EXPECT_EQ(emailCalls(QStringLiteral("authenticate")), 0);
    // A second press works again: the busy flag was cleared.
    EXPECT_TRUE(dialog->loginButton()->isEnabled());
}

TEST_F(LoginScreensTest, TheWelcomePageGoesHomeOnlyWhenASpaceWasCreated) {
    QPointer<QWidget> wizard;
    // Stands in for the page that creates a space, so the test itself can decide with which result
    // it is popped.
    AccountRouteStub stub(QStringLiteral("/desktop/space/create"), [&](QWidget *, const RouteState &) {
        auto *page = new QWidget;
        wizard = page;
        return page;
    });
    openWindow(QSize(1000, 760), QStringLiteral("/desktop/user/welcome"));
    DesktopUserWelcomeView *welcome = waitShown<DesktopUserWelcomeView>();
    ASSERT_TRUE(welcome);
    // No result, false and the text "true" must all leave the welcome page in place. QVariant
    // would convert that text to true, so a plain toBool() would not be strict enough.
    for (const QVariant &result : {QVariant(), QVariant(false), QVariant(QStringLiteral("true"))}) {
        press(welcome->createButton()->button());
        ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/desktop/space/create"); }));
        ASSERT_TRUE(router->pop(result));
        window->settle();
        // Staying put gives nothing to wait for, so a wrong move to another page gets a short time
        // in which to show.
        test::pump(50ms);
        EXPECT_EQ(router->location(), QStringLiteral("/desktop/user/welcome"));
    }
    press(welcome->createButton()->button());
    ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/desktop/space/create"); }));
    // A real boolean true is the one result here that leads on, past the welcome page to the
    // notes.
    ASSERT_TRUE(router->pop(true));
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/note"); }));
}
