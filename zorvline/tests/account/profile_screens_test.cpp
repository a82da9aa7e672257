// The user popup, the profile page and the profile dialog against the fake
// maker server: signed out and signed in, the name and avatar rules, the
// brightness switch, sign-out after confirmation, layouts by width, fallbacks,
// the registration date and refetches after the sub-dialogs.
#include "account_fixture.h"

#include "core/cache/cache_utils.h"
#include "features/account/ui/account_avatar.h"
#include "features/account/desktop/change_password_dialog.h"
#include "features/account/desktop/modify_user_info_page.h"
#include "features/account/desktop/user_info_controller.h"
#include "features/account/desktop/user_info_dialog.h"
#include "features/account/desktop/user_info_page.h"
#include "features/account/desktop/user_popup_view.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "kit/slots/shell_view_slots.h"
#include "parts/nav/zorv_drawer.h"
#include "kit/slots/desktop_shell_slots.h"
#include "features/account/desktop/login_page.h"

using namespace zorv;
using namespace zorv::accounttest;

namespace {

// Shared setup for the popup, page and dialog tests. The helpers build on each other: signedIn()
// fills the server's account before the client signs in, and openPopup() hangs the popup from
// anchor() and waits for its data. Tests that expect no account just leave out signedIn().
class ProfileScreensTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        // Points the asset base at the fake server, so the address made from an avatar file name
        // is one a test can work out for itself.
        configService().writeConfig<QString>(ZorvDrawerController::kAssetServerBaseKey, server.baseUrl() + QStringLiteral("assets/"));
        // Set on the field directly, here and in TearDown, because the theme service is shared
        // between tests: a test that leaves it dark must not decide how the next one starts.
        themeService().brightness = QStringLiteral("light");
        // The avatar cache is one shared instance, so pictures kept by an earlier test would
        // otherwise still be there.
        AccountAvatarCache::instance().clear();
    }
    void TearDown() override {
        themeService().brightness = QStringLiteral("light");
        AccountScreenTest::TearDown();
    }
    // An account that is signed in, with the profile when one is given.
    test::FakeEmailAccount &signedIn(const QString &userName, std::optional<ZorvUserInfo> profile = std::nullopt,
                                     std::optional<QString> imageUrl = std::nullopt) {
        // A reference to the server's own record, so the changes below are what the server answers
        // with. It ends with that record: a test that assigns a fresh server.account must not go
        // on using a reference it got earlier.
        test::FakeEmailAccount &a = server.addEmailAccount(kAnn, kAnnPassword, userName);
        a.userName = userName;
        a.imageUrl = imageUrl;
        // The server gives out the account id, so the caller cannot know it and the profile's
        // userId is filled in here. Without a profile the record keeps whatever addEmailAccount
        // gave it.
        if (profile) {
            profile->userId = a.id;
            a.profile = profile->toJson();
        }
        // Signing in comes after the record is complete, so nothing fetched during or after it can
        // see a half-filled account.
        signInAs(kAnn, kAnnPassword);
        // Stores the login too, which gives the sign-out test something that has to be gone
        // afterwards.
        test::run(saveAccountLoginInfo(kAnn));
        return a;
    }
    // A button in a page of the router that the popup hangs from.
    QWidget *anchor() {
        // The anchor is a child of the page current at the time and is destroyed with it. The
        // QPointer then turns null, and the next call makes a new anchor on the page that is
        // current by then.
        if (!_anchor) {
            _anchor = new QWidget(routerView->currentPage());
            _anchor->setGeometry(900, 4, 28, 28);
            _anchor->show();
        }
        return _anchor;
    }
    // Opens the popup through the shell slot and returns it once its controller has finished
    // loading. The result is null when no popup appeared, so callers assert it first. The check
    // inside is an EXPECT because the fatal ASSERT macros only compile in functions returning
    // void.
    UserPopupView *openPopup() {
        ShellViewSlots::open(ShellViewSlots::userPopupShow, "UserPopupView", anchor());
        UserPopupView *popup = waitShown<UserPopupView>();
        if (popup) {
            EXPECT_TRUE(test::waitUntil([&] { return !popup->popupController()->isLoading(); }));
        }
        window->settle();
        return popup;
    }
    // Counts profile fetches as the server saw them. Tests take the number before an action and
    // compare afterwards, since signing in or opening a view may already have caused some.
    int userInfoCalls() const { return server.callCount(QStringLiteral("zorvUser"), QStringLiteral("getUserInfo")); }
    QPointer<QWidget> _anchor;
};

} // namespace

TEST_F(ProfileScreensTest, ThePopupSignedOutOffersSignInOnly) {
    openWindow();
    UserPopupView *popup = openPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->nameText()->text(), QStringLiteral("未登录"));
    EXPECT_FALSE(popup->emailText()->isVisible());
    EXPECT_FALSE(popup->logoutRow()->isVisible());
    EXPECT_TRUE(popup->userInfoRow()->isVisible());
    EXPECT_FALSE(popup->avatar()->showsImage());
    // The QPointer turns null only when the widget is deleted, so the wait below proves that the
    // popup is destroyed and not merely hidden.
    QPointer<UserPopupView> watched(popup);
    window->click(popup->userCard());
    EXPECT_TRUE(test::waitUntil([&] { return !watched; }));
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/login"); }));
}

TEST_F(ProfileScreensTest, ThePopupNameAndAvatarFollowTheirFallbacks) {
    // Each row gives the stored values, then the name and picture expected from them. An empty
    // text counts as missing, just like no value: in the second row the avatar is present but
    // empty, so the image address wins, and in the third the empty nickname and empty user name
    // both fall through to the placeholder.
    const struct {
        const char *what;
        std::optional<QString> nickname;
        QString userName;
        std::optional<QString> avatar;
        std::optional<QString> imageUrl;
        QString name;
        QString icon; // "" for none; "asset" for the asset address
    } cases[] = {
        {"a nickname and a picture", QStringLiteral("阿泽 🙂"), QStringLiteral("安妮"), QStringLiteral("a.png"), std::nullopt,
         QStringLiteral("阿泽 🙂"), QStringLiteral("asset")},
        {"no nickname: the user name, an empty picture: the image", std::nullopt, QStringLiteral("安妮"), QString(),
         QStringLiteral("https://img.invalid/ann.png"), QStringLiteral("安妮"), QStringLiteral("https://img.invalid/ann.png")},
        {"neither", QString(), QString(), std::nullopt, std::nullopt, QStringLiteral("未设置昵称"), QString()},
    };
    openWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Server account and user cache are both reset before signing in, so the same address can
        // be added again and no session or profile from the previous row is left to answer for
        // this one.
        server.account = {};
        userCacheService().resetForTests();
        signedIn(c.userName, ZorvUserInfo{.nickname = c.nickname, .avatar = c.avatar}, c.imageUrl);
        UserPopupView *popup = openPopup();
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->nameText()->text(), c.name);
        EXPECT_EQ(popup->emailText()->text(), kAnn);
        EXPECT_TRUE(popup->logoutRow()->isVisible());
        // Worked out inside the loop because the id exists only after signing in. With id 7 the
        // marker "asset" becomes the server's base address followed by
        // "assets/user_7/avatar/a.png"; other rows are compared as written.
        const QString expected = c.icon == u"asset"
                                     ? server.baseUrl() + QStringLiteral("assets/user_%1/avatar/a.png").arg(currentAccount()->id)
                                     : c.icon;
        // No icon at all is turned into an empty text here, which is how the last row writes it.
        EXPECT_EQ(popup->popupController()->userIcon().value_or(QString()), expected);
        EXPECT_EQ(popup->avatar()->url(), expected);
        // The old popup has to be gone before the next row, or waitShown could pick it up with the
        // previous row's texts.
        ui::hideDropMenu(popup);
        ASSERT_TRUE(test::waitUntil([&] { return !shown<UserPopupView>(); }));
    }
}

TEST_F(ProfileScreensTest, TheSwitchFollowsABrightnessChangeMadeElsewhereAndSetsIt) {
    openWindow();
    UserPopupView *popup = openPopup();
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->themeSwitch()->isChecked());
    EXPECT_EQ(popup->themeText()->text(), QStringLiteral("浅色模式"));
    // The appearance settings switch it.
    themeService().setBrightness(QStringLiteral("dark"));
    // This change comes from the theme service and not from a click, so the popup has to be
    // listening to it. Once the text has changed, the switch and the icon are expected to have
    // changed with it.
    ASSERT_TRUE(test::waitUntil([&] { return popup->themeText()->text() == QStringLiteral("深色模式"); }));
    EXPECT_TRUE(popup->themeSwitch()->isChecked());
    EXPECT_EQ(popup->themeIcon()->name(), QStringLiteral("moon"));
    // The click lands on the card around the switch, which must toggle as well.
    window->click(popup->themeCard());
    ASSERT_TRUE(test::waitUntil([&] { return popup->themeText()->text() == QStringLiteral("浅色模式"); }));
    // Both the live value and the stored setting are checked: a switch that only changed the first
    // would be forgotten at the next start.
    EXPECT_EQ(themeService().brightness, QStringLiteral("light"));
    EXPECT_EQ(configService().readConfig<QString>(ThemeKeys::brightness), QStringLiteral("light"));
}

TEST_F(ProfileScreensTest, SignOutFromThePopupRunsAfterItClosedAndOnlyWhenConfirmed) {
    openWindow();
    signedIn(QStringLiteral("安妮"));
    // Cancelled: still signed in.
    UserPopupView *popup = openPopup();
    ASSERT_TRUE(popup);
    window->click(popup->logoutRow());
    DesktopConfirmDialog *confirm = waitShown<DesktopConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(shown<UserPopupView>()) << "the popup closes first";
    window->click(confirm->cancelButton());
    // Nothing signals that a sign-out did not happen, so the event loop simply runs for a while to
    // let a wrongly started one reach the server.
    test::pump(50ms);
    EXPECT_TRUE(UserPopupController::isLoggedIn());
    EXPECT_EQ(server.callCount(QStringLiteral("auth.status"), QStringLiteral("signOutDevice")), 0);

    // Any live object would do as a marker in the slot; the end of the test checks that it is
    // still there.
    CacheUtils::linkSetListController = routerView;
    popup = openPopup();
    ASSERT_TRUE(popup);
    window->click(popup->logoutRow());
    confirm = waitShown<DesktopConfirmDialog>();
    ASSERT_TRUE(confirm);
    window->click(confirm->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/login"); }));
    EXPECT_TRUE(router->canPop()) << "pushed, not replaced";
    EXPECT_FALSE(UserPopupController::isLoggedIn());
    // The count covers the whole test, so one call means that the confirmed round sent it and the
    // cancelled round sent none.
    EXPECT_EQ(server.callCount(QStringLiteral("auth.status"), QStringLiteral("signOutDevice")), 1);
    EXPECT_TRUE(storedLoginInfo().is_null());
    // The popup's sign-out leaves the page-controller slots alone.
    EXPECT_TRUE(CacheUtils::linkSetListController);
    // The slots are static, so they are emptied before the router view of this test goes away.
    CacheUtils::clearCache();
}

TEST_F(ProfileScreensTest, SpacesOpenTheSettingsWindowOnTheSpacePage) {
    openWindow();
    auto &shell = DesktopShellSlots::instance();
    // The shell slots are shared by all tests, so the present handler is kept and put back at the
    // end.
    const auto saved = shell.showSettings;
    QString category;
    // Records the page asked for instead of opening a window. It captures category by reference,
    // so it may only be called while this test is running.
    shell.showSettings = [&](QWidget *, QString initial) { category = initial; };
    UserPopupView *popup = openPopup();
    ASSERT_TRUE(popup);
    window->click(popup->spaceRow());
    EXPECT_TRUE(test::waitUntil([&] { return category == QStringLiteral("空间"); }));
    EXPECT_FALSE(shown<UserPopupView>());
    shell.showSettings = saved;
}

TEST_F(ProfileScreensTest, ThePageIsWideAbove1200AndFallsBackWithoutAProfile) {
    openWindow(QSize(1400, 800));
    // An empty user name and no profile leave the page nothing to show as a name.
    signedIn(QString());
    router->go(QStringLiteral("/user/info"));
    UserInfoPage *page = waitShown<UserInfoPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page->infoController()->isLoading(); }));
    window->settle();
    // Walks the edge of the rule: 1200 itself is still narrow and 1201 is the first wide width.
    // Only the body is resized, and isWide() is read at once, so the page has to decide during the
    // resize and not on a later update.
    for (const int width : {1200, 1201, 1199, 320}) {
        SCOPED_TRACE(width);
        page->body()->resize(width, 700);
        EXPECT_EQ(page->isWide(), width > 1200);
    }
    // Taken after the loop, which ends at 320, so the checks below look at the layout shown for a
    // narrow page.
    const UserInfoPage::Layout &shownLayout = page->shownLayout();
    EXPECT_EQ(shownLayout.name->text(), QStringLiteral("未设置昵称"));
    // Only the heading uses the placeholder; the user name row stays empty.
    EXPECT_EQ(shownLayout.userName->shownValue(), QString());
    EXPECT_EQ(shownLayout.emailRow->shownValue(), kAnn);
    EXPECT_FALSE(shownLayout.avatar->showsImage());
}

TEST_F(ProfileScreensTest, SignedOutThePageOffersSignInInsteadOfAnEmptyProfile) {
    openWindow();
    router->go(QStringLiteral("/user/info"));
    UserInfoPage *page = waitShown<UserInfoPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page->infoController()->isLoading(); }));
    window->settle();
    // The signed-out part is reached through a pointer, so it is asserted before its visibility is
    // read.
    ASSERT_TRUE(page->signedOutState());
    EXPECT_TRUE(page->signedOutState()->isVisible());
    EXPECT_FALSE(page->shownLayout().logout->isVisible());
    DesktopButton *signIn = page->signedOutState()->findChild<DesktopButton *>(QStringLiteral("UserInfoSignIn"));
    ASSERT_TRUE(signIn);
    press(signIn);
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/login"); }));
}

TEST_F(ProfileScreensTest, TheRegistrationDateIsShownInLocalTime) {
    // 09:05 on 5 March 2024 here, whatever the zone.
    const QDateTime local(QDate(2024, 3, 5), QTime(9, 5));
    // The server keeps the time in UTC, so the page has to convert it back. In a zone eight hours
    // ahead, 09:05 is stored as 2024-03-05T01:05:00.000Z and must still read as nine o'clock.
    server.addEmailAccount(kAnn, kAnnPassword).created = local.toUTC().toString(Qt::ISODateWithMs);
    signInAs(kAnn, kAnnPassword);
    openWindow();
    auto *controller = new UserInfoController;
    auto *content = new UserInfoContent(controller, &window->window);
    // Ties the controller's lifetime to the content, which itself belongs to the window, so
    // neither needs deleting here.
    controller->setParent(content);
    content->resize(700, 560);
    content->show();
    ASSERT_TRUE(test::waitUntil([&] { return controller->account && !controller->isLoading(); }));
    window->settle();
    // Month, day, hour and minute are written without leading zeros, hence "9:5" for 09:05.
    EXPECT_EQ(controller->createTime(), QStringLiteral("2024-3-5 9:5"));
    EXPECT_EQ(content->createdRow()->shownValue(), QStringLiteral("2024-3-5 9:5"));
    // No profile: "-" for the nickname, "未设置" for the signature, no signature line.
    EXPECT_EQ(content->nicknameRow()->shownValue(), kAnn);
    EXPECT_EQ(content->signatureRow()->shownValue(), QStringLiteral("未设置"));
    EXPECT_FALSE(content->signature()->isVisible());
}

// Opened right after a start, while the kept session is still being restored: the profile
// comes once the session is there, not only on the next opening.
TEST_F(ProfileScreensTest, OpenedWhileTheKeptSessionIsRestoredTheProfileStillComes) {
    openWindow();
    signedIn(QStringLiteral("安妮"), ZorvUserInfo{.nickname = QStringLiteral("阿泽")});
    // Drops the session signedIn() just made while the stored login stays, so the controller below
    // starts before any session is there.
    userCacheService().resetForTests();
    // Taken before the controller exists, so any fetch it makes is counted.
    const int before = userInfoCalls();
    auto *controller = new UserInfoController;
    auto *content = new UserInfoContent(controller, &window->window);
    controller->setParent(content);
    content->resize(700, 560);
    content->show();
    ASSERT_TRUE(test::waitUntil([&] { return controller->profile.has_value() && !controller->isLoading(); }))
        << userInfoCalls() - before << " profile calls";
    window->settle();
    ASSERT_TRUE(controller->account);
    EXPECT_EQ(controller->account->email, kAnn);
    EXPECT_EQ(content->name()->text(), QStringLiteral("阿泽"));
    // Exactly one more fetch: the profile is asked for once the session is back, with no extra try
    // before or after.
    EXPECT_EQ(userInfoCalls(), before + 1);
}

TEST_F(ProfileScreensTest, TheDialogFetchesAgainAfterASaveButNotAfterCancel) {
    openWindow();
    signedIn(QString(), ZorvUserInfo{.nickname = QStringLiteral("旧名"), .signature = QStringLiteral("旧签名")});
    UserInfoDialog::open(&window->window);
    UserInfoDialog *dialog = waitShown<UserInfoDialog>();
    ASSERT_TRUE(dialog);
    UserInfoContent *content = dialog->content();
    ASSERT_TRUE(test::waitUntil([&] { return content->name()->text() == QStringLiteral("旧名"); }));
    EXPECT_EQ(content->signature()->text(), QStringLiteral("旧签名"));
    EXPECT_EQ(content->nicknameRow()->shownValue(), QStringLiteral("旧名"));

    press(content->editButton());
    ModifyUserInfoPage *edit = waitShown<ModifyUserInfoPage>();
    ASSERT_TRUE(edit);
    // The edit page fills its field a little after it appears. Waiting for the old name keeps that
    // late fill from overwriting what is typed, and keeps its loading out of the count taken next.
    ASSERT_TRUE(test::waitUntil([&] { return edit->nicknameField()->text() == QStringLiteral("旧名"); }));
    const int before = userInfoCalls();
    QPointer<ModifyUserInfoPage> watched(edit);
    press(edit->buttons()->secondary());
    ASSERT_TRUE(test::waitUntil([&] { return !watched; }));
    // A refetch that must not come gives nothing to wait for, so it is given time to show itself.
    test::pump(100ms);
    EXPECT_EQ(userInfoCalls(), before);

    press(content->editButton());
    edit = waitShown<ModifyUserInfoPage>();
    ASSERT_TRUE(edit);
    ASSERT_TRUE(test::waitUntil([&] { return edit->nicknameField()->text() == QStringLiteral("旧名"); }));
    // Selecting everything makes the typed text replace the old name instead of being added to it.
    edit->nicknameField()->edit()->selectAll();
    // The blanks around the name are typed on purpose: the heading must later read the trimmed
    // name.
    type(edit->nicknameField(), QStringLiteral("  新名字 "));
    watched = edit;
    press(edit->buttons()->primary());
    ASSERT_TRUE(test::waitUntil([&] { return !watched; }));
    ASSERT_TRUE(test::waitUntil([&] { return content->name()->text() == QStringLiteral("新名字"); }));
    // A single further fetch could come from opening the edit page a second time, so more than one
    // is required to show that the dialog fetched again after the save.
    EXPECT_GT(userInfoCalls(), before + 1);
    EXPECT_TRUE(toasts().contains(QStringLiteral("信息修改成功")));
}

TEST_F(ProfileScreensTest, SignOutFromThePageClearsThePageControllerSlotsAndOpensSignIn) {
    openWindow();
    signedIn(QStringLiteral("安妮"));
    router->go(QStringLiteral("/user/info"));
    UserInfoPage *page = waitShown<UserInfoPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitUntil([&] { return !page->infoController()->isLoading(); }));
    QObject held;
    // Both slots get a live object, so that finding them empty later proves the page's sign-out
    // cleared them. The popup's sign-out, tested above, leaves them filled.
    CacheUtils::linkSetListController = &held;
    CacheUtils::taskPageController = &held;
    press(page->shownLayout().logout);
    DesktopButton *yes = nullptr;
    // The confirmation is found by the object name of its button among all the buttons in the
    // window, and has to be visible. The search is repeated until it turns up, so yes is set once
    // the wait succeeds.
    ASSERT_TRUE(test::waitUntil([&] {
        for (DesktopButton *b : window->window.findChildren<DesktopButton *>())
            if (b->objectName() == QStringLiteral("UserInfoConfirmLogout") && b->isVisible())
                yes = b;
        return yes != nullptr;
    }));
    window->settle();
    press(yes);
    ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/login"); }));
    EXPECT_FALSE(CacheUtils::linkSetListController);
    EXPECT_FALSE(CacheUtils::taskPageController);
    EXPECT_FALSE(UserPopupController::isLoggedIn());
}

TEST_F(ProfileScreensTest, ThePagesPasswordChangeMailsACodeAndOpensTheResetPage) {
    openWindow();
    signedIn(QStringLiteral("安妮"));
    router->go(QStringLiteral("/user/info"));
    UserInfoPage *page = waitShown<UserInfoPage>();
    ASSERT_TRUE(page);
    // The change mails a code to the account's address, so the account has to be there before the
    // click.
    ASSERT_TRUE(test::waitUntil([&] { return page->infoController()->account.has_value(); }));
    window->click(page->shownLayout().changePassword);
    ChangePasswordDialog *dialog = waitShown<ChangePasswordDialog>();
    ASSERT_TRUE(dialog);
    QPointer<ChangePasswordDialog> watched(dialog);
    // The raw click below goes to a computed position, so the button has to be in its final place
    // first.
    settleAt(dialog->buttons()->primary());
    // Pressed without a turn of the event loop: the answer cannot have come yet.
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, window->centreOf(dialog->buttons()->primary()));
    EXPECT_TRUE(dialog->buttons()->isBusy());
    EXPECT_FALSE(dialog->buttons()->secondary()->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/resetPassword"); }));
    EXPECT_TRUE(test::waitUntil([&] { return !watched; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("验证码已发送到您的邮箱，请查收")));
    // The code must have been mailed for the purpose of a reset; a code for signing up would not
    // count.
    EXPECT_FALSE(server.lastMailedCode(kAnn, QStringLiteral("resetPassword")).isEmpty());
    EXPECT_FALSE(router->canPop()) << "replaced, not pushed";
}

TEST_F(ProfileScreensTest, WithoutAnAccountAddressThePasswordChangeSendsNothing) {
    openWindow();
    auto *controller = new UserInfoController;
    auto *content = new UserInfoContent(controller, &window->window);
    controller->setParent(content);
    content->show();
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isLoading() && controller->isActive; }));
    // Counted after loading has ended, so that the controller's own requests at the start cannot
    // be mistaken for one sent by the password change.
    const int before = server.requests().size();
    // Called on the controller directly and run to its end, so the count can be compared straight
    // after.
    test::run(controller->initiatePasswordChange());
    EXPECT_TRUE(waitToast(QStringLiteral("发送验证码失败，请检查邮箱是否正确")));
    EXPECT_EQ(server.requests().size(), before);
    // The refused attempt must not leave a client behind either.
    EXPECT_FALSE(userCacheService().getCurrentClient());
}
