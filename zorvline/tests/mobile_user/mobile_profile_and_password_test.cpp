// The phone's change-password dialog, profile editor and welcome page against the fake maker
// server: the validators as tables, step 2 back to step 1 keeping the inputs, an answer that
// arrives after the dialog closed only toasting, a first profile save carrying the account id,
// typed fields surviving a late profile, a refused save keeping the page open, and the welcome
// page leading to the main page only when a space was made.
#include "../account/account_fixture.h"

#include "features/account/mobile/mobile_change_password_dialog.h"
#include "features/account/mobile/mobile_profile_pages.h"
#include "features/account/mobile/mobile_user_page.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_auth.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>

using namespace zorv;
using namespace zorv::accounttest;

namespace {

// Fixture for the password dialog, the profile editor and the welcome page. "/mobile" leads to a
// plain label, so that arriving there can be read from the router's location.
class MobileProfileTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        installMobileUserRoutes();
        home = std::make_unique<AccountRouteStub>(QStringLiteral("/mobile"), [](QWidget *, const RouteState &) { return new QLabel("main"); });
    }
    void TearDown() override {
        // The stub route is removed before the base class tears down, the reverse of SetUp.
        home.reset();
        AccountScreenTest::TearDown();
    }
    void retype(AccountField *field, const QString &text) {
        field->edit()->setFocus();
        field->edit()->selectAll();
        QTest::keyClick(field->edit(), Qt::Key_Backspace);
        type(field, text);
    }
    // The button's centre is taken once, so the second click goes to the same spot whatever the
    // first one did to the page.
    void pressTwice(QWidget *button) {
        settleAt(button);
        const QPoint at = window->centreOf(button);
        window->moveTo(at);
        QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
        QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
        test::pump(10ms);
    }
    // Scrolls a control of the dialog into view and presses it.
    void pressIn(MobileChangePasswordDialog *dialog, QWidget *control) {
        // A press goes to a point in the window, so a control scrolled out of sight would be
        // missed. Without a scroll area in the dialog the control is pressed where it is.
        if (auto *scroll = dialog->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(control);
        press(control);
    }
    // Keeps a window that is already open and otherwise opens one on the user page. The dialog's
    // task is not awaited, since the test has to work on the dialog while it is open; the result
    // is null when no dialog shows, so callers assert it.
    MobileChangePasswordDialog *openDialog() {
        if (!window)
            openWindow(QSize(390, 844), QStringLiteral("/mobile/user/info"));
        fireAndForget(showMobileChangePasswordDialog(&window->window));
        return waitShown<MobileChangePasswordDialog>();
    }
    // Pushes the page over the user page, which gives it something to pop back to. Null when the
    // page doesn't show in time.
    template <class Page>
    Page *open(const QString &location) {
        openWindow(QSize(390, 844), QStringLiteral("/mobile/user/info"));
        fireAndForget(router->push(location));
        return waitShown<Page>();
    }
    std::unique_ptr<AccountRouteStub> home;
};

} // namespace

TEST_F(MobileProfileTest, ThePasswordDialogsValidatorsCountWhatIsTyped) {
    // No value, an empty one and blanks alone give the same error, while a code with blanks around
    // it passes.
    const QList<QPair<std::optional<QString>, std::optional<QString>>> codes = {
        {std::nullopt, QStringLiteral("请输入验证码")},
        {QStringLiteral(""), QStringLiteral("请输入验证码")},
        {QStringLiteral("   "), QStringLiteral("请输入验证码")},
        {QStringLiteral(" 123456 "), std::nullopt},
    };
    for (const auto &[value, error] : codes)
        EXPECT_EQ(MobileChangePasswordDialog::validateCode(value), error) << value.value_or("(none)").toStdString();
    // Blanks alone count as empty however many there are. Otherwise the length is taken as typed,
    // with 8 as the least: "1234567" has 7 and fails, " 234567 " has 6 digits and 2 blanks, so 8,
    // and passes.
    const QList<QPair<std::optional<QString>, std::optional<QString>>> passwords = {
        {std::nullopt, QStringLiteral("请输入新密码")},
        {QStringLiteral("            "), QStringLiteral("请输入新密码")},
        {QStringLiteral("1234567"), QStringLiteral("密码至少需要8个字符")},
        {QStringLiteral("12345678"), std::nullopt},
        {QStringLiteral(" 234567 "), std::nullopt}, // blanks count: they are sent
    };
    for (const auto &[value, error] : passwords)
        EXPECT_EQ(MobileChangePasswordDialog::validatePassword(value), error) << value.value_or("(none)").toStdString();
}

TEST_F(MobileProfileTest, SignedOutTheDialogShowsNoAddressAndSendsNothing) {
    MobileChangePasswordDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->addressText()->text(), QString());
    pressIn(dialog, dialog->sendButton());
    EXPECT_TRUE(waitToast(QStringLiteral("邮箱地址为空")));
    // Without an address the dialog must stay on step 1, as no code was mailed that step 2 could
    // ask for.
    EXPECT_EQ(dialog->step(), 1);
    EXPECT_EQ(emailCalls(QStringLiteral("startPasswordReset")), 0);
}

TEST_F(MobileProfileTest, ThePasswordChangesInTwoStepsAndTheAccountStaysSignedIn) {
    server.addEmailAccount(kAnn, kAnnPassword);
    signInAs(kAnn, kAnnPassword);
    MobileChangePasswordDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->addressText()->text(), kAnn);
    EXPECT_FALSE(dialog->backButton()->isVisible());
    pressIn(dialog, dialog->sendButton());
    // The step turns only once the server has answered, so it is polled.
    ASSERT_TRUE(test::waitUntil([&] { return dialog->step() == 2; }));
    EXPECT_TRUE(waitToast(QStringLiteral("验证码已发送到您的邮箱")));
    // Empty inputs show their errors and send nothing.
    pressIn(dialog, dialog->confirmButton());
    // Both errors show after one press: the check doesn't stop at the first bad field.
    EXPECT_EQ(dialog->codeField()->errorText(), QStringLiteral("请输入验证码"));
    EXPECT_EQ(dialog->passwordField()->errorText(), QStringLiteral("请输入新密码"));
    EXPECT_EQ(emailCalls(QStringLiteral("finishPasswordReset")), 0);
    // A wrong code on purpose: it serves to show that the inputs survive the way back, and then to
    // get a refusal from the server.
    retype(dialog->codeField(), QStringLiteral("999999"));
    retype(dialog->passwordField(), QStringLiteral(" new pass "));
    // Back to step 1 and a new code: step 2 again with the inputs as they were.
    pressIn(dialog, dialog->backButton());
    // Going back asks the server nothing, so the step is tested at once, without waiting.
    EXPECT_EQ(dialog->step(), 1);
    pressIn(dialog, dialog->sendButton());
    ASSERT_TRUE(test::waitUntil([&] { return dialog->step() == 2; }));
    // The second pass through step 1 sends a request of its own instead of reusing the first code.
    EXPECT_EQ(emailCalls(QStringLiteral("startPasswordReset")), 2);
    EXPECT_EQ(dialog->codeField()->text(), QStringLiteral("999999"));
    EXPECT_EQ(dialog->passwordField()->text(), QStringLiteral(" new pass "));
    clearToasts();
    pressIn(dialog, dialog->confirmButton());
    EXPECT_TRUE(waitToast(QStringLiteral("密码修改失败，请检查验证码是否正确")));
    // After a refusal the dialog stays open and stops loading, so that the user can correct the
    // code and confirm again.
    EXPECT_TRUE(test::waitUntil([&] { return !dialog->loading(); }));
    EXPECT_TRUE(dialog->isVisible());
    // Only the code is typed again, with blanks that must be trimmed off. The password is still
    // the one entered before going back.
    retype(dialog->codeField(), QStringLiteral(" ") + server.lastMailedCode(kAnn) + QStringLiteral(" "));
    // The dialog may be deleted when it closes. The guarded pointer then turns null instead of
    // dangling, and the wait below takes either hidden or deleted as closed.
    QPointer<MobileChangePasswordDialog> guard(dialog);
    pressIn(dialog, dialog->confirmButton());
    EXPECT_TRUE(waitToast(QStringLiteral("密码修改成功")));
    EXPECT_TRUE(test::waitUntil([&] { return !guard || !guard->isVisible(); }));
    EXPECT_EQ(server.account.emailAccounts.at(kAnn).password, QStringLiteral(" new pass "));
    ASSERT_TRUE(currentAccount());
    EXPECT_EQ(currentAccount()->email, kAnn);
}

TEST_F(MobileProfileTest, AnAnswerAfterTheDialogClosedOnlyToasts) {
    // A server of the test's own, held by pointer, so that it can be destroyed in the middle of a
    // request.
    auto slow = std::make_unique<FakeMakerServer>();
    slow->addEmailAccount(kAnn, kAnnPassword);
    // Written before the sign-in, because Ann's account exists on this server only.
    configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, slow->baseUrl());
    signInAs(kAnn, kAnnPassword);
    // Only the request for a code is left hanging; the sign-in before it was answered as usual.
    slow->rpc(QStringLiteral("auth.email"), QStringLiteral("startPasswordReset"), [](const FakeRequest &) { return FakeReply::stalled(); });
    MobileChangePasswordDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    QPointer<MobileChangePasswordDialog> guard(dialog);
    pressIn(dialog, dialog->sendButton());
    // The dialog may be closed only after the request has reached the server, or there would be no
    // late answer to test.
    ASSERT_TRUE(test::waitUntil([&] { return slow->stalledCount() == 1; }));
    EXPECT_TRUE(dialog->loading());
    EXPECT_FALSE(dialog->sendButton()->button()->isEnabled());
    // The close button works while the request runs.
    pressIn(dialog, dialog->closeButton());
    // Waits until the dialog is deleted, not merely hidden, so that the answer finds no dialog
    // left to work on.
    ASSERT_TRUE(test::waitUntil([&] { return !guard; }));
    slow.reset(); // the connection drops: the call answers no
    // The wait is long because the toast comes only after the client has noticed the lost
    // connection.
    EXPECT_TRUE(waitToast(QStringLiteral("发送验证码失败"), 30s));
}

TEST_F(MobileProfileTest, TheProfileValidatorsAndCountersFollowTheTyping) {
    server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
    signInAs(kAnn, kAnnPassword);
    auto *page = open<MobileEditProfilePage>(QStringLiteral("/mobile/user/editProfile"));
    ASSERT_TRUE(page);
    // No profile on the server: the nickname starts as the user name, then turns empty.
    ASSERT_TRUE(test::waitUntil([&] { return page->nicknameField()->text().isEmpty(); }));
    EXPECT_EQ(page->nicknameCounter()->text(), QStringLiteral("0/20"));
    struct Case {
        QString nickname, signature;
        const char *nickError, *signError;
    };
    const QString twenty = QString(20, QChar(u'名'));
    // The counters show what is typed, the nickname test what is left after trimming: 2 blanks, 20
    // characters and 2 blanks show "24/20" and are still valid. The signature's length includes
    // its blanks, so 100 of them and an x make 101 and fail.
    const QList<Case> cases = {
        {QString(), QString(), "昵称不能为空", nullptr},
        {QStringLiteral("   "), QString(), "昵称不能为空", nullptr},
        {QStringLiteral("  ") + twenty + QStringLiteral("  "), QString(100, u'字'), nullptr, nullptr},
        {twenty + u'多', QString(100, u' ') + u'x', "昵称不能超过20个字符", "个性签名不能超过100个字符"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nickname.toStdString());
        retype(page->nicknameField(), c.nickname);
        page->signatureField()->edit()->setPlainText(c.signature);
        // Lets the page take in the typing before the counters are read.
        window->settle();
        EXPECT_EQ(page->nicknameCounter()->text(), QStringLiteral("%1/20").arg(c.nickname.size()));
        EXPECT_EQ(page->signatureCounter()->text(), QStringLiteral("%1/100").arg(c.signature.size()));
        const bool valid = page->profileController()->validateForm();
        // The form is valid only when neither field has an error; the last row needs both errors
        // from one call.
        EXPECT_EQ(valid, !c.nickError && !c.signError);
        // The nickname's error is optional and the signature's is a label, so no error is compared
        // as an empty string in both.
        EXPECT_EQ(page->nicknameField()->errorText().value_or(QString()), c.nickError ? QString::fromUtf8(c.nickError) : QString());
        EXPECT_EQ(page->signatureField()->errorText()->text(), c.signError ? QString::fromUtf8(c.signError) : QString());
    }
}

TEST_F(MobileProfileTest, TheFirstSaveCreatesTheProfileForTheAccountAndClosesThePage) {
    test::FakeEmailAccount &a = server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
    signInAs(kAnn, kAnnPassword);
    openWindow(QSize(390, 844), QStringLiteral("/mobile/user/info"));
    auto answer = std::make_shared<QVariant>();
    // Takes the router and the result as parameters, because a coroutine keeps those in its own
    // frame, while a lambda's captures can be gone by the time it resumes.
    auto wait = [](Router *r, std::shared_ptr<QVariant> out) -> QCoro::Task<> {
        *out = co_await r->push(QStringLiteral("/mobile/user/editProfile"));
    };
    fireAndForget(wait(router.get(), answer));
    auto *page = waitShown<MobileEditProfilePage>();
    ASSERT_TRUE(page);
    // The nickname turning empty shows that the server's answer has arrived, so the typing starts
    // from a loaded page.
    ASSERT_TRUE(test::waitUntil([&] { return page->nicknameField()->text().isEmpty(); }));
    retype(page->nicknameField(), QStringLiteral("  小安 🌸  "));
    page->signatureField()->edit()->setPlainText(QStringLiteral(" 你好 "));
    pressTwice(page->saveButton());
    EXPECT_TRUE(waitToast(QStringLiteral("信息修改成功")));
    // The answer gets a value only when the page pops, so this also proves that the page closed
    // after the save.
    ASSERT_TRUE(test::waitUntil([&] { return answer->isValid(); }));
    EXPECT_EQ(*answer, QVariant(true));
    EXPECT_EQ(server.callCount(QStringLiteral("zorvUser"), QStringLiteral("updateUserInfo")), 1);
    const ZorvUserInfo sent = ZorvUserInfo::fromJson(server.account.emailAccounts.at(kAnn).profile);
    // The server had no profile to take the id from, so it has to come from the signed-in account.
    EXPECT_EQ(sent.userId, a.id);
    EXPECT_FALSE(sent.uuid.isEmpty());
    // Blanks are cut at the ends only: the one before the flower stays, and so does the flower,
    // which takes two UTF-16 units.
    EXPECT_EQ(sent.nickname, QStringLiteral("小安 🌸"));
    EXPECT_EQ(sent.signature, QStringLiteral("你好"));
}

TEST_F(MobileProfileTest, TypedFieldsSurviveALateProfileAndARefusedSaveKeepsThePage) {
    test::FakeEmailAccount &a = server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
    ZorvUserInfo profile;
    profile.userId = a.id;
    profile.nickname = QStringLiteral("旧昵称");
    profile.signature = QStringLiteral("旧签名");
    a.profile = profile.toJson();
    signInAs(kAnn, kAnnPassword);
    auto *page = open<MobileEditProfilePage>(QStringLiteral("/mobile/user/editProfile"));
    ASSERT_TRUE(page);
    // The first load has to be in the field before anything is typed, so that the second one is
    // what puts the typed text at risk.
    ASSERT_TRUE(test::waitUntil([&] { return page->nicknameField()->text() == QStringLiteral("旧昵称"); }));
    // Only the nickname is edited. The signature stays untouched, which is why it may take the
    // server's later text below: each field is judged by itself.
    retype(page->nicknameField(), QStringLiteral("新昵称"));
    // The server's profile changes meanwhile and arrives again.
    ZorvUserInfo later = profile;
    later.nickname = QStringLiteral("服务器昵称");
    later.signature = QStringLiteral("服务器签名");
    a.profile = later.toJson();
    // The fake server also keeps user data by key, so those entries are changed too and the fetch
    // gets the new profile whichever one it is served from.
    for (auto &[key, stored] : server.account.usersByKey)
        stored = later.toJson();
    test::run(page->profileController()->fetchUserInfo());
    window->settle();
    EXPECT_EQ(page->nicknameField()->text(), QStringLiteral("新昵称"));
    EXPECT_EQ(page->signatureField()->text(), QStringLiteral("服务器签名"));
    // Set only now, so that loading the page was not affected. The toast must carry the server's
    // own message.
    server.rpc(QStringLiteral("zorvUser"), QStringLiteral("updateUserInfo"), [](const FakeRequest &) {
        return FakeReply::response(500, nullptr, QStringLiteral("昵称含有敏感词"));
    });
    press(page->saveButton());
    EXPECT_TRUE(waitToast(QStringLiteral("昵称含有敏感词")));
    EXPECT_TRUE(test::waitUntil([&] { return !page->profileController()->saving(); }));
    // Gives a page that closes by mistake the time to do so; the same page object must still be
    // showing afterwards.
    test::pump(100ms);
    EXPECT_EQ(shown<MobileEditProfilePage>(), page);
    EXPECT_EQ(page->nicknameField()->text(), QStringLiteral("新昵称"));
}

TEST_F(MobileProfileTest, TheWelcomePageGoesToTheMainPageOnlyWhenASpaceWasMade) {
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made);
        // Stands in for the wizard and closes at once with the round's answer. It is made anew in
        // each round, as the answer is fixed when the stub is built.
        AccountRouteStub create(QStringLiteral("/mobile/space/create"), [made](QWidget *, const RouteState &) {
            auto *l = new QLabel(QStringLiteral("wizard"));
            // The label is not in the window yet while it is being built, so the pop waits for the
            // next turn of the event loop. With the label as context, the timer is dropped if the
            // label goes first.
            QTimer::singleShot(0, l, [l, made] { Routes::of(l).pop(made); });
            return l;
        });
        auto *welcome = open<MobileUserWelcomeView>(QStringLiteral("/mobile/user/welcome"));
        ASSERT_TRUE(welcome);
        press(welcome->createButton());
        if (made) {
            EXPECT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/mobile"); }));
        } else {
            // There is no event to wait for when nothing should happen, so the test lets some time
            // pass and then looks for the same welcome page.
            test::pump(200ms);
            EXPECT_EQ(shown<MobileUserWelcomeView>(), welcome);
        }
        closeWindow();
    }
}
