// The phone user page against the fake maker server: signed out, signed in with and without
// a profile, the local-only mode, the avatar address, counts of which one fails, the avatar
// picked, cropped and uploaded to the fake storage endpoint (accepted, refused, unreadable) and
// signing out while the server cannot be reached.
#include "../account/account_fixture.h"

#include "core/cache/cache_utils.h"
#include "core/version/app_version_service.h"
#include "features/account/ui/account_avatar.h"
#include "features/account/desktop/login_page.h"
#include "features/account/mobile/mobile_user_page.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/slots/mobile_main_slots.h"
#include "features/settings/mobile/theme/mobile_theme_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/zorv_drawer.h"

#include <QBuffer>
#include <QPainter>
#include <QScrollArea>

using namespace zorv;
using namespace zorv::accounttest;

namespace {

// Encodes a plain opaque picture as real PNG bytes, so code that decodes, crops and uploads it
// runs as it would on a user's file.
QByteArray mobileUserPng(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(0x3366CC));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The page shows allTotal; weekTotal is only there to complete the answer.
ZorvResponse countAnswer(int total) {
    ZorvResponse r;
    r.code = 200;
    r.data = Json{{"allTotal", total}, {"weekTotal", 0}};
    return r;
}

// Each case runs the real page and controller against the fake server. The counts come from
// replaceable functions rather than the server, and the helpers below wait for the page, find its
// rows and read its texts.
class MobileUserTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        // Avatar addresses and uploads are both pointed at the fake server before any page opens,
        // so no case reaches out to a real one.
        configService().writeConfig<QString>(ZorvDrawerController::kAssetServerBaseKey, server.baseUrl() + QStringLiteral("assets/"));
        configService().writeConfig<QString>(AccountSession::kCloudStorageUrlKey, server.baseUrl() + QStringLiteral("cloudStorage"));
        // The avatar cache is shared by the whole process; a picture left by an earlier case could
        // otherwise be shown here.
        AccountAvatarCache::instance().clear();
        installMobileUserRoutes();
        // Save first, then replace: the other order would make TearDown restore the fakes.
        savedCounts = MobileUserCounts::current();
        useCounts(7, 3, 2);
    }
    void TearDown() override {
        MobileUserCounts::current() = savedCounts;
        AccountScreenTest::TearDown();
    }
    // Passing no document count makes that source throw, which reaches the controller when it
    // awaits the task. The numbers are captured in the lambdas and not in the coroutine frames, so
    // a lambda must outlive any task it started.
    static void useCounts(int notes, std::optional<int> docs, int sessions) {
        MobileUserCounts &c = MobileUserCounts::current();
        c.notes = [notes]() -> QCoro::Task<ZorvResponse> { co_return countAnswer(notes); };
        c.docs = [docs]() -> QCoro::Task<ZorvResponse> {
            if (!docs)
                throw std::runtime_error("no such table: docNode");
            co_return countAnswer(*docs);
        };
        c.sessions = [sessions]() -> QCoro::Task<int> { co_return sessions; };
    }
    // Returns the page once a refresh has started and the session count is in, so callers can read
    // the counts at once. It uses EXPECT because ASSERT cannot leave a function that returns a
    // value; callers therefore check the pointer themselves.
    MobileUserPage *openPage() {
        openWindow(QSize(390, 844), QStringLiteral("/mobile/user/info"));
        MobileUserPage *page = waitShown<MobileUserPage>();
        EXPECT_TRUE(page);
        if (page) {
            EXPECT_TRUE(test::waitUntil([page] {
                return page->userController() && page->userController()->refreshCount() > 0 &&
                       page->userController()->sessionCount.has_value();
            }));
        }
        window->settle();
        return page;
    }
    // Scrolls the row into view and taps it.
    void tapRow(MobileUserPage *page, const QString &title) {
        // A missing row ends only this helper, not the calling case; the failure is still
        // recorded.
        QWidget *row = page->row(title);
        ASSERT_TRUE(row) << title.toStdString();
        // The page can be taller than the 844 pixel window, and a press on a row outside the view
        // would not be what a user can do.
        if (auto *scroll = page->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(row);
        press(row);
    }
    MobileUserController *controllerOf(MobileUserPage *page) { return page ? page->userController() : nullptr; }
    // Only visible cards count, so a sheet that exists but is hidden does not pass for an open
    // one.
    QList<MobileActionSheetCard *> sheets() const {
        QList<MobileActionSheetCard *> out;
        for (MobileActionSheetCard *c : window->window.findChildren<MobileActionSheetCard *>())
            if (c->isVisible())
                out << c;
        return out;
    }
    QStringList countTexts(MobileUserPage *page) const {
        QStringList out;
        for (MobileKitText *t : page->countTexts())
            out << t->text();
        return out;
    }
    MobileUserCounts savedCounts;
};

} // namespace

TEST_F(MobileUserTest, SignedOutShowsTheSignInCardOnlyAndTheAvatarIgnoresTaps) {
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(controllerOf(page)->isLoggedIn());
    EXPECT_EQ(page->nameText()->text(), QStringLiteral("未登录"));
    ASSERT_TRUE(page->hintText());
    EXPECT_EQ(page->hintText()->text(), QStringLiteral("请登录以使用完整功能"));
    ASSERT_TRUE(page->avatarInitial());
    EXPECT_EQ(page->avatarInitial()->text(), QStringLiteral("?"));
    EXPECT_TRUE(page->row(QStringLiteral("登录")));
    // These rows need an account or the local-only mode, and neither is set up here.
    for (const char *absent : {"用户名", "邮箱", "编辑资料", "修改密码", "退出登录", "退出系统"})
        EXPECT_FALSE(page->row(QString::fromUtf8(absent))) << absent;
    // The counts are shown without an account too: 7 notes, 3 documents and 2 sessions from SetUp.
    EXPECT_EQ(countTexts(page), (QStringList{"7", "3", "2"}));
    window->click(window->window.findChild<QWidget *>(QStringLiteral("MobileUserAvatar")));
    // That nothing opens cannot be waited for, so the event loop gets a short while in which a
    // sheet could appear.
    test::pump(100ms);
    EXPECT_TRUE(sheets().isEmpty());
    // "登录" pushes the phone sign-in route.
    AccountRouteStub login(QStringLiteral("/mobile/login"), [](QWidget *, const RouteState &) { return new QLabel("login"); });
    tapRow(page, QStringLiteral("登录"));
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/mobile/login"); }));
}

namespace {

// The confirmations that may lose local data carry the orange warning icon before their title.
void expectMobileUserWarningIcon(MobileAlertCard *card) {
    // Looked up by object name, since the card may hold other icons. The assertion comes before
    // the icon is used, because a missing one would be a null pointer.
    auto *icon = card->findChild<LucideIcon *>(QStringLiteral("MobileAlertTitleIcon"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->name(), QStringLiteral("triangle-alert"));
    EXPECT_EQ(icon->color(), QColor::fromRgba(MobileDialog::warningColor));
}

} // namespace

TEST_F(MobileUserTest, TheLocalOnlyModeOffersBothTheSignInAndTheExit) {
    // The mark is stored before the page opens, so the controller finds it on its first read.
    test::run(userCacheService().saveCurrentLoginInfo(Json{{"isLocalStorage", true}}));
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(controllerOf(page)->isLocalModeNotLoggedIn());
    EXPECT_TRUE(page->row(QStringLiteral("登录")));
    EXPECT_TRUE(page->row(QStringLiteral("退出系统")));
    // The exit clears the local-only mark and leads to the sign-in page of the account screens.
    tapRow(page, QStringLiteral("退出系统"));
    MobileAlertCard *card = waitShown<MobileAlertCard>();
    ASSERT_TRUE(card);
    expectMobileUserWarningIcon(card);
    // The button is found by its label within the card, because the row behind the card has the
    // same text.
    DesktopButton *exit = nullptr;
    for (DesktopButton *b : card->findChildren<DesktopButton *>())
        if (b->settings().label == QStringLiteral("退出系统"))
            exit = b;
    ASSERT_TRUE(exit);
    press(exit);
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/login"); }));
    EXPECT_FALSE(userCacheService().currentIsLocal());
}

TEST_F(MobileUserTest, TheNameAndAvatarFallBackFromTheProfileToTheAccount) {
    // Each case is one combination of account and profile fields. A missing value and an empty one
    // are kept apart on purpose: the last case has an empty avatar, which must fall through to the
    // account's imageUrl. With no profile, "安妮" gives the initial "安"; with an empty name as well,
    // the line reads "未设置昵称" and the initial is "?".
    struct Case {
        const char *userName;
        std::optional<QString> nickname, avatar, signature, imageUrl;
        const char *name;    // the name line
        const char *initial; // null: a picture is shown
        const char *iconEnd; // how the avatar address ends; null: none
    };
    const QList<Case> cases = {
        {"安妮", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "安妮", "安", nullptr},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "未设置昵称", "?", nullptr},
        {"ann", QStringLiteral("小安 🌸"), QStringLiteral("face.png"), QStringLiteral("写点什么"), std::nullopt, "小安 🌸", nullptr,
         "/avatar/face.png"},
        {"ann", QStringLiteral("小安"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("https://img.invalid/a.png"), "小安",
         nullptr, "https://img.invalid/a.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case lets the same address be registered again with other data.
        // The user service is pointed at it before the sign-in.
        FakeMakerServer local;
        configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, local.baseUrl());
        test::FakeEmailAccount &a = local.addEmailAccount(kAnn, kAnnPassword, QString::fromUtf8(c.userName));
        a.imageUrl = c.imageUrl;
        if (c.nickname || c.avatar) {
            ZorvUserInfo profile;
            profile.userId = a.id;
            profile.nickname = c.nickname;
            profile.avatar = c.avatar;
            profile.signature = c.signature;
            a.profile = profile.toJson();
        }
        const AccountRecord account = signInAs(kAnn, kAnnPassword);
        MobileUserPage *page = openPage();
        ASSERT_TRUE(page);
        MobileUserController *controller = controllerOf(page);
        // Only cases with a nickname have a profile on the server; waiting for one in the others
        // would run into the timeout.
        if (c.nickname) {
            ASSERT_TRUE(test::waitUntil([&] { return controller->profile.has_value(); }));
        }
        window->settle();
        EXPECT_EQ(page->nameText()->text(), QString::fromUtf8(c.name));
        if (c.initial) {
            ASSERT_TRUE(page->avatarInitial());
            EXPECT_EQ(page->avatarInitial()->text(), QString::fromUtf8(c.initial));
        } else {
            ASSERT_TRUE(page->avatar());
        }
        if (c.iconEnd) {
            ASSERT_TRUE(controller->userIcon());
            EXPECT_TRUE(controller->userIcon()->endsWith(QString::fromUtf8(c.iconEnd))) << controller->userIcon()->toStdString();
            // A bare file name becomes an address under the account's own folder: "face.png" turns
            // into the asset base, then user_, the account's id and /avatar/face.png. The imageUrl
            // case is a full address already and is checked by its ending alone.
            if (c.avatar && !c.avatar->isEmpty()) {
                EXPECT_EQ(*controller->userIcon(), AccountSession::assetBase() + QStringLiteral("user_") +
                                                       QString::number(account.id) + QStringLiteral("/avatar/face.png"));
            }
        } else {
            // No address and an empty address both count as having no picture.
            EXPECT_EQ(controller->userIcon().value_or(QString()), QString());
        }
        // A signature shows under the name only when it has text.
        const bool signature = c.signature && !c.signature->isEmpty();
        EXPECT_EQ(page->hintText() != nullptr, signature);
        if (signature) {
            EXPECT_EQ(page->hintText()->text(), *c.signature);
        }
        // The info row shows the raw user name when there is no nickname: in the second case it
        // stays empty while the name line above shows "未设置昵称".
        EXPECT_EQ(page->infoValue(QStringLiteral("用户名")),
                  c.nickname ? *c.nickname : QString::fromUtf8(c.userName));
        EXPECT_EQ(page->infoValue(QStringLiteral("邮箱")), kAnn);
        EXPECT_EQ(page->infoValue(QStringLiteral("注册日期")), QStringLiteral("2024-03-05"));
        for (const char *shown : {"编辑资料", "修改密码", "退出登录"})
            EXPECT_TRUE(page->row(QString::fromUtf8(shown))) << shown;
        EXPECT_FALSE(page->row(QStringLiteral("登录")));
        // The window goes first, so no open page still uses the session or the local server when
        // they are dropped at the end of this round. The cached user is then forgotten and the
        // address put back for the next case.
        closeWindow();
        userCacheService().resetForTests();
        configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, server.baseUrl());
    }
}

TEST_F(MobileUserTest, AFailingDocumentCountKeepsTheNoteCountAndZeroesTheRest) {
    // The session source would answer 5, yet 0 is expected: a count that throws also zeroes the
    // one after it, while the note count read before it stays 12.
    useCounts(12, std::nullopt, 5);
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(countTexts(page), (QStringList{"12", "0", "0"}));
}

TEST_F(MobileUserTest, TheAboutRowCarriesADotWhileANewerVersionIsKnown) {
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    // The case takes the version state as it finds it and only requires that dot and state agree,
    // so it holds with or without a known update.
    EXPECT_EQ(page->aboutBadge() != nullptr, AppVersionService::instance().hasUpdate());
}

TEST_F(MobileUserTest, AnAvatarIsPickedFromTheSheetCroppedAndUploadedThenThePageRefreshes) {
    server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
    signInAs(kAnn, kAnnPassword);
    QByteArray uploaded, authorization;
    // Stays -1 until the upload arrives; the handler then notes how many refreshes had begun, so
    // the one the upload causes can be told from earlier ones.
    int refreshesAtUpload = -1;
    MobileUserController *controller = nullptr;
    // The handler captures by reference, and controller is still null here. It is filled in after
    // the page opens, before anything can be uploaded.
    server.route("POST", QStringLiteral("cloudStorage"), [&](const FakeRequest &r) {
        uploaded = r.body;
        authorization = r.header("authorization");
        refreshesAtUpload = controller ? controller->refreshCount() : -1;
        return FakeReply::raw("ok", 200);
    });
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    controller = controllerOf(page);
    QString tag;
    // The picker and cropper are replaced so that no system dialog opens. The source check ties
    // the first row of the sheet to the gallery.
    controller->imagePicker = [](QWidget *, AvatarImagePicker::Source source) -> QCoro::Task<std::optional<QByteArray>> {
        EXPECT_EQ(source, AvatarImagePicker::Source::gallery);
        co_return mobileUserPng(QSize(300, 200));
    };
    controller->cropper = [&tag](QWidget *, QImage image, QString t) -> QCoro::Task<std::optional<QImage>> {
        tag = t;
        // The crop makes 200 × 200 out of 300 × 200, so the size checked below proves that the
        // cropped picture was sent and not the picked one.
        co_return image.copy(0, 0, 200, 200);
    };
    window->click(window->window.findChild<QWidget *>(QStringLiteral("MobileUserAvatar")));
    ASSERT_TRUE(test::waitUntil([&] { return !sheets().isEmpty(); }));
    MobileActionSheetCard *sheet = sheets().first();
    ASSERT_EQ(sheet->rows().size(), 2);
    press(sheet->rows().first());
    // The success toast comes after the upload, so waiting for it makes the captured body and
    // header ready to check.
    ASSERT_TRUE(waitToast(QStringLiteral("头像修改成功")));
    EXPECT_TRUE(tag.startsWith(QStringLiteral("avatar_cropper_")));
    EXPECT_EQ(QImage::fromData(uploaded).size(), QSize(200, 200));
    EXPECT_TRUE(authorization.startsWith("Basic "));
    // The refresh after the upload asks the server again: the case ends once it has its answer.
    EXPECT_TRUE(test::waitUntil([&] {
        // A refresh must have begun since the upload, every begun one must have ended, and nothing
        // may be loading. Otherwise a request could still be running while the server and these
        // locals are destroyed.
        return controller->refreshCount() > refreshesAtUpload && controller->refreshesEnded() == controller->refreshCount() &&
               !controller->isLoading();
    }));
}

TEST_F(MobileUserTest, UploadOutcomesAreToldAsTheyAre) {
    server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
    signInAs(kAnn, kAnnPassword);
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    MobileUserController *controller = controllerOf(page);
    // The status is what the storage endpoint answers; accepted is both the expected return value
    // and whether a refresh must follow.
    struct Case {
        const char *name;
        int status;
        bool accepted;
        const char *toast;
    };
    const QList<Case> cases = {
        {"accepted", 200, true, "头像修改成功"},
        {"refused", 403, false, "头像修改失败：上传未成功，请稍后重试"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Toasts of the previous case would otherwise satisfy or break the checks below.
        clearToasts();
        int posts = 0;
        server.route("POST", QStringLiteral("cloudStorage"), [&posts, status = c.status](const FakeRequest &) {
            ++posts;
            return FakeReply::raw("answer", status);
        });
        const int before = controller->refreshCount();
        const bool result = test::run(controller->updateAvatar(mobileUserPng(QSize(64, 64))));
        EXPECT_EQ(result, c.accepted);
        EXPECT_TRUE(waitToast(QString::fromUtf8(c.toast)));
        // The other case's toast must be absent, so a success and a failure message are never both
        // shown for one upload.
        EXPECT_FALSE(toasts().contains(QString::fromUtf8(c.accepted ? cases[1].toast : cases[0].toast)));
        // A refused picture is not sent again and again beyond the uploader's attempts.
        EXPECT_LE(posts, 3);
        // Only an accepted picture changes what the server holds, so only then is the page
        // refreshed.
        EXPECT_EQ(controller->refreshCount() > before, c.accepted);
    }
    // Bytes that are no picture stop before any upload.
    clearToasts();
    controller->imagePicker = [](QWidget *, AvatarImagePicker::Source) -> QCoro::Task<std::optional<QByteArray>> {
        co_return QByteArray("not a picture");
    };
    // The two cases above posted to the same endpoint; without this the count below could not be
    // 0.
    server.clearRequests();
    test::run(controller->pickAvatar(AvatarImagePicker::Source::camera));
    EXPECT_TRUE(waitToast(QStringLiteral("图片处理失败：无法读取这张图片")));
    EXPECT_EQ(server.callCount(QStringLiteral("cloudStorage"), QString()), 0);
}

TEST_F(MobileUserTest, WithoutASessionTheUploadIsFalseAndSaysNothing) {
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    // No account is signed in here, so the update gives up quietly: the result is false and the
    // user sees no error.
    EXPECT_FALSE(test::run(controllerOf(page)->updateAvatar(mobileUserPng(QSize(8, 8)))));
    test::pump(100ms);
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(MobileUserTest, SigningOutWhileTheServerCannotBeReachedStillForgetsTheAccountHere) {
    server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
    signInAs(kAnn, kAnnPassword);
    test::run(saveAccountLoginInfo(kAnn));
    // Checked up front, because the later check that the key is gone would prove nothing if it had
    // never been stored.
    ASSERT_TRUE(storedKey(kAnn));
    int signOuts = 0;
    // The 502 answer makes the remote sign-out fail. The local one has to finish anyway, and the
    // count of 1 shows that the request was made and not repeated.
    server.rpc(QStringLiteral("auth.status"), QStringLiteral("signOutDevice"), [&signOuts](const FakeRequest &) {
        ++signOuts;
        return FakeReply::raw("gateway down", 502);
    });
    QObject cachedTaskPage;
    // A plain object is enough to make the cached pointer non-null. Signing out must clear it,
    // since the object dies with this case and a pointer kept past that would dangle.
    CacheUtils::taskPageController = &cachedTaskPage;
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(controllerOf(page)->isLoggedIn());
    tapRow(page, QStringLiteral("退出登录"));
    MobileAlertCard *card = waitShown<MobileAlertCard>();
    ASSERT_TRUE(card);
    expectMobileUserWarningIcon(card);
    DesktopButton *confirm = nullptr;
    for (DesktopButton *b : card->findChildren<DesktopButton *>())
        if (b->settings().label == QStringLiteral("退出登录"))
            confirm = b;
    ASSERT_TRUE(confirm);
    press(confirm);
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == QStringLiteral("/login"); }));
    EXPECT_EQ(signOuts, 1);
    // An empty stored value and a missing one both mean that no sign-in is remembered.
    EXPECT_TRUE(storedLoginInfo().is_null() || storedLoginInfo().empty());
    EXPECT_FALSE(AccountSession::currentAccount());
    EXPECT_FALSE(storedKey(kAnn));
    EXPECT_FALSE(CacheUtils::taskPageController);
}

TEST_F(MobileUserTest, PullingDownRefreshesOnceAndTheMainPagesMeTabIsThisPage) {
    // Signed in, the refresh waits for the profile: a second pull meanwhile starts nothing.
    server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
    signInAs(kAnn, kAnnPassword);
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    MobileUserController *controller = controllerOf(page);
    ASSERT_TRUE(page->pullToRefresh());
    // Opening the page has already refreshed it, so the pulls are measured from here. The first
    // adds one; the second comes while that one runs and adds none, which leaves before + 1.
    const int before = controller->refreshCount();
    page->pullToRefresh()->refresh();
    EXPECT_TRUE(page->pullToRefresh()->isRefreshing());
    page->pullToRefresh()->refresh();
    EXPECT_TRUE(test::waitUntil([&] { return !page->pullToRefresh()->isRefreshing(); }));
    EXPECT_EQ(controller->refreshCount(), before + 1);
    // Asserted first because calling an empty builder would throw. The holder owns the tab it gets
    // and deletes it at the end of the case.
    ASSERT_TRUE(mobileMeTabBuilder);
    QWidget holder;
    QWidget *tab = mobileMeTabBuilder(&holder);
    EXPECT_TRUE(qobject_cast<MobileUserPage *>(tab));
}

TEST_F(MobileUserTest, APictureChosenAfterThePageWentIsDropped) {
    server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
    signInAs(kAnn, kAnnPassword);
    int posts = 0;
    server.route("POST", QStringLiteral("cloudStorage"), [&posts](const FakeRequest &) {
        ++posts;
        return FakeReply::raw("ok", 200);
    });
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    MobileUserController *controller = controllerOf(page);
    // Set only after the picker has closed the window, so the wait below ends once the page has
    // been taken away.
    auto picked = std::make_shared<bool>(false);
    // The user leaves the page while the picker is open.
    controller->imagePicker = [this, picked](QWidget *, AvatarImagePicker::Source) -> QCoro::Task<std::optional<QByteArray>> {
        closeWindow();
        *picked = true;
        co_return mobileUserPng(QSize(64, 64));
    };
    // The cropper passes the picture through, so a cancelled crop cannot be the reason that
    // nothing is uploaded.
    controller->cropper = [](QWidget *, QImage image, QString) -> QCoro::Task<std::optional<QImage>> { co_return image; };
    fireAndForget(controller->pickAvatar(AvatarImagePicker::Source::gallery));
    ASSERT_TRUE(test::waitUntil([&] { return *picked; }));
    // Leaves time for a late upload or toast to show itself before both are checked to be absent.
    test::pump(200ms);
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(MobileUserTest, TheColourSchemeRowShowsTheSummaryAndOpensTheSheet) {
    MobileUserPage *page = openPage();
    ASSERT_TRUE(page);
    QWidget *row = page->row(QStringLiteral("配色主题"));
    ASSERT_TRUE(row);
    QStringList texts;
    for (MobileKitText *t : row->findChildren<MobileKitText *>())
        texts << t->text();
    // The row also holds its title and perhaps other texts, so the summary only has to be among
    // them.
    EXPECT_TRUE(texts.contains(mobileThemeSummary())) << texts.join(u'|').toStdString();
    tapRow(page, QStringLiteral("配色主题"));
    EXPECT_TRUE(waitShown<MobileThemeSheet>());
}
