// Editing the profile, changing the avatar and changing the password against
// the fake maker server: validators as tables, a first profile record, typed
// fields kept over a late fetch, one save at a time, the crop, the upload and
// its retries, bounded pictures, a missing camera, and both password steps.
#include "account_fixture.h"

#include "features/sync/service/server_storage/resumable_upload.h"
#include "features/account/ui/account_avatar.h"
#include "features/account/ui/avatar_crop_dialog.h"
#include "features/account/desktop/camera_capture_dialog.h"
#include "features/account/desktop/change_avatar_page.h"
#include "features/account/desktop/change_password_page.h"
#include "features/account/desktop/modify_user_info_page.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/zorv_drawer.h"
#include "zorvline_client/authentication_key_manager.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/media_module.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>

using namespace zorv;
using namespace zorv::accounttest;

namespace {

// Draws a picture with an orange left half over the given colour and returns it as PNG bytes, so
// the tests need no picture files. The painter is ended by hand because its destructor would run
// only after the image had been encoded.
QByteArray editProfilePng(QSize size, QColor colour = QColor(0x3366CC)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(0xFF9933));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Points the asset and cloud storage settings at the fake server and adds helpers to sign in and
// to open a dialog together with its controller.
class EditProfileTest : public AccountScreenTest {
protected:
    // The base SetUp runs first because the addresses below are built from server.baseUrl(). The
    // avatar cache is one object reached through instance(), so it is emptied here; otherwise a
    // picture kept by an earlier test could be shown instead of being loaded again.
    void SetUp() override {
        AccountScreenTest::SetUp();
        // The path is appended without a slash of its own, so baseUrl() has to end in one.
        configService().writeConfig<QString>(ZorvDrawerController::kAssetServerBaseKey, server.baseUrl() + QStringLiteral("assets/"));
        configService().writeConfig<QString>(AccountSession::kCloudStorageUrlKey, server.baseUrl() + QStringLiteral("cloudStorage"));
        AccountAvatarCache::instance().clear();
    }
    void TearDown() override {
        // The hook is static and would outlive the test: a later test would still be told there is
        // no camera. It is reset before the base class takes its part down.
        CameraCaptureDialog::cameraAvailableForTests = {};
        AccountScreenTest::TearDown();
    }
    // Creates the account on the server, gives it a profile if one is passed, then signs in. The
    // returned reference points at the server's own record, so a test can compare its id with what
    // was saved.
    test::FakeEmailAccount &signedIn(std::optional<ZorvUserInfo> profile = std::nullopt) {
        test::FakeEmailAccount &a = server.addEmailAccount(kAnn, kAnnPassword, QStringLiteral("安妮"));
        // The id is known only once the account exists, so it is written over whatever userId the
        // caller passed. This happens before the sign-in, so a fetch made by a screen later on
        // finds the profile in place.
        if (profile) {
            profile->userId = a.id;
            a.profile = profile->toJson();
        }
        signInAs(kAnn, kAnnPassword);
        return a;
    }
    // Shows Page as a desktop dialog, opening the window first if the test has none, and returns
    // once the controller is active and its first loading has ended. Returns null when the page
    // never appears, so callers assert on the result before using it.
    template <class Page, class Controller>
    Page *openDialog(Controller *controller) {
        if (!window)
            openWindow();
        fireAndForget(showDesktopDialog(&window->window, [controller] {
            auto *page = new Page(controller);
            // The page becomes the controller's QObject parent and deletes it. After the dialog
            // has closed, a test must not touch the controller pointer any more.
            controller->setParent(page);
            return page;
        }));
        Page *page = waitShown<Page>();
        if (page) {
            // This is an EXPECT because a googletest ASSERT returns without a value and so can't
            // be used in a function that returns a pointer.
            EXPECT_TRUE(test::waitUntil([&] { return controller->isActive && !controller->isLoading(); }));
        }
        window->settle();
        return page;
    }
    int calls(const QString &endpoint, const QString &method) const { return server.callCount(endpoint, method); }
};

} // namespace

TEST(EditProfileValidators, NicknameAndSignatureRules) {
    // QString counts UTF-16 units: ten Chinese characters, nine letters and a two-unit emoji make
    // 21, and left(20) cuts that to the longest nickname allowed.
    const QString twenty = QStringLiteral("昵称昵称昵称昵称昵称abcdefghi🙂").left(20);
    ASSERT_EQ(twenty.size(), 20);
    const struct {
        std::optional<QString> value;
        std::optional<QString> error;
    } nicknames[] = {
        {std::nullopt, QStringLiteral("昵称不能为空")},
        {QString(), QStringLiteral("昵称不能为空")},
        {QStringLiteral("   "), QStringLiteral("昵称不能为空")},
        {twenty, std::nullopt},
        {QStringLiteral("  ") + twenty + QStringLiteral(" "), std::nullopt},
        {twenty + u'x', QStringLiteral("昵称不能超过20个字符")},
    };
    // The padded row has 23 units and still passes, so blanks at both ends are not counted. The
    // last row has 21 units with nothing to trim and is refused.
    for (const auto &c : nicknames) {
        // A missing value and an empty string expect the same error, so the trace names the
        // missing one to tell the two rows apart.
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(ModifyUserInfoController::validateNickname(c.value), c.error);
    }
    // Unlike a nickname, a signature may be missing or empty, and its length is taken as typed: 99
    // letters and two trailing blanks make 101 and are refused, although trimming would leave 99.
    const struct {
        std::optional<QString> value;
        std::optional<QString> error;
    } bios[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QString(100, u'签'), std::nullopt},
        {QString(101, u'签'), QStringLiteral("个性签名不能超过100个字符")},
        {QString(99, u'x') + QStringLiteral("  "), QStringLiteral("个性签名不能超过100个字符")},
    };
    // A failure prints the length, which says more here than a hundred equal characters.
    for (const auto &c : bios)
        EXPECT_EQ(ModifyUserInfoController::validateBio(c.value), c.error) << c.value.value_or(QString()).size();
}

TEST(ChangePasswordValidators, CodeAndNewPasswordRules) {
    // The code is judged after trimming: two blanks count as no code, while a code with a blank on
    // each side is accepted.
    const struct {
        std::optional<QString> value;
        std::optional<QString> error;
    } codes[] = {
        {std::nullopt, QStringLiteral("请输入验证码")},
        {QStringLiteral("  "), QStringLiteral("请输入验证码")},
        {QStringLiteral(" 123456 "), std::nullopt},
    };
    for (const auto &c : codes)
        EXPECT_EQ(ChangePasswordController::validateCode(c.value), c.error);
    // Two rules meet here. Eight blanks are long enough but count as no password, while "1234567 "
    // passes because its trailing blank is the eighth character. The emoji row is 6 UTF-16 units
    // but 14 bytes in UTF-8, so a count of bytes would wrongly let it through.
    const struct {
        std::optional<QString> value;
        std::optional<QString> error;
    } passwords[] = {
        {std::nullopt, QStringLiteral("请输入新密码")},
        {QString(), QStringLiteral("请输入新密码")},
        {QStringLiteral("        "), QStringLiteral("请输入新密码")},
        {QStringLiteral("1234567"), QStringLiteral("密码至少需要8个字符")},
        {QStringLiteral("12345678"), std::nullopt},
        {QStringLiteral("1234567 "), std::nullopt},
        {QStringLiteral("密码🙂🙂"), QStringLiteral("密码至少需要8个字符")},
    };
    for (const auto &c : passwords)
        EXPECT_EQ(ChangePasswordController::validatePassword(c.value), c.error) << c.value.value_or(QString()).toStdString();
}

// Walks the first save of a user who has no record yet: a refused empty form, then a valid one
// that creates the record and closes the dialog.
TEST_F(EditProfileTest, AUserWithoutAProfileGetsOneAndTheFieldsShowValidationErrors) {
    const test::FakeEmailAccount &ann = signedIn();
    auto *controller = new ModifyUserInfoController;
    ModifyUserInfoPage *page = openDialog<ModifyUserInfoPage>(controller);
    ASSERT_TRUE(page);
    // No profile on the server: the fetched empty values replace the user name.
    EXPECT_FALSE(controller->profile);
    EXPECT_EQ(page->nicknameField()->text(), QString());

    // The nickname is still empty, so validation must stop the save before a request is made; the
    // call count below proves it.
    press(page->buttons()->primary());
    EXPECT_EQ(page->nicknameField()->errorText(), QStringLiteral("昵称不能为空"));
    EXPECT_EQ(calls(QStringLiteral("zorvUser"), QStringLiteral("updateUserInfo")), 0);

    // Both texts carry blanks at their ends to show that the save trims them, while the blank
    // inside the signature stays.
    type(page->nicknameField(), QStringLiteral(" 新的我 "));
    type(page->signatureField(), QStringLiteral("  你好 🙂  "));
    // A QPointer turns null when its object is deleted, which makes it the sign that the save went
    // through and the dialog is gone. The page and controller pointers are not used after this
    // wait.
    QPointer<ModifyUserInfoPage> watched(page);
    press(page->buttons()->primary());
    ASSERT_TRUE(test::waitUntil([&] { return !watched; }));
    // Exactly one record must exist, which also makes begin() below valid and unambiguous.
    ASSERT_EQ(server.account.usersByKey.size(), 1u);
    const Json stored = server.account.usersByKey.begin()->second;
    EXPECT_EQ(stored["userId"], Json(ann.id));
    EXPECT_EQ(stored["nickname"], Json("新的我"));
    EXPECT_EQ(stored["signature"], Json("你好 🙂"));
}

// A fetch that ends late is merged field by field: a field the user has edited keeps its text, an
// untouched one takes the server's new value.
TEST_F(EditProfileTest, TypedFieldsSurviveALateFetchAndOneSaveRunsAtATime) {
    signedIn(ZorvUserInfo{.nickname = QStringLiteral("服务器名"), .signature = QStringLiteral("服务器签名")});
    auto *controller = new ModifyUserInfoController;
    ModifyUserInfoPage *page = openDialog<ModifyUserInfoPage>(controller);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->nicknameField()->text(), QStringLiteral("服务器名"));
    // With the old name selected, typing replaces it instead of adding to it.
    page->nicknameField()->edit()->selectAll();
    type(page->nicknameField(), QStringLiteral("我打的名字"));
    // The profile changes on the server and a slow fetch lands after the typing.
    Json &profile = server.account.usersByKey.begin()->second;
    // The reference leads into the server's stored record, so these lines change what the next
    // fetch answers.
    profile["nickname"] = "又一个名字";
    profile["signature"] = "新签名";
    // The fetch is called directly and run to its end, which puts its result after the typing
    // without depending on timing.
    test::run(controller->fetchUserInfo());
    window->settle();
    EXPECT_EQ(page->nicknameField()->text(), QStringLiteral("我打的名字"));
    EXPECT_EQ(page->signatureField()->edit()->toPlainText(), QStringLiteral("新签名"));

    // Two presses before the answer: one update.
    settleAt(page->buttons()->primary());
    // The point is taken once and both clicks go straight to the window with no wait between them.
    // The second one therefore arrives while saving() is still true and has to be ignored.
    const QPoint at = window->centreOf(page->buttons()->primary());
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(controller->saving());
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, at);
    QPointer<ModifyUserInfoPage> watched(page);
    ASSERT_TRUE(test::waitUntil([&] { return !watched; }));
    // Counted after the dialog has closed, when the first save is known to have ended.
    EXPECT_EQ(calls(QStringLiteral("zorvUser"), QStringLiteral("updateUserInfo")), 1);
    EXPECT_EQ(server.account.usersByKey.begin()->second["nickname"], Json("我打的名字"));
}

// Covers two server refusals, one with a message and one without, and then a save with nobody
// signed in.
TEST_F(EditProfileTest, RefusalsKeepTheDialogOpenAndNoAccountSendsNothing) {
    signedIn(ZorvUserInfo{.nickname = QStringLiteral("名字")});
    // The message in the server's reply is shown to the user as it is.
    server.rpc(QStringLiteral("zorvUser"), QStringLiteral("updateUserInfo"),
               [](const FakeRequest &) { return FakeReply::response(500, nullptr, QStringLiteral("昵称已被占用")); });
    auto *controller = new ModifyUserInfoController;
    ModifyUserInfoPage *page = openDialog<ModifyUserInfoPage>(controller);
    ASSERT_TRUE(page);
    press(page->buttons()->primary());
    ASSERT_TRUE(waitToast(QStringLiteral("昵称已被占用")));
    // The toast may come before the save has finished. Without this wait the next press could fall
    // into the running save and be ignored.
    ASSERT_TRUE(test::waitUntil([&] { return !controller->saving(); }));
    EXPECT_EQ(shown<ModifyUserInfoPage>(), page);
    // An empty message from the server must lead to the general failure text, not to an empty
    // toast.
    server.rpc(QStringLiteral("zorvUser"), QStringLiteral("updateUserInfo"),
               [](const FakeRequest &) { return FakeReply::response(500, nullptr, QString()); });
    press(page->buttons()->primary());
    ASSERT_TRUE(waitToast(QStringLiteral("信息修改失败，请重试")));
    ASSERT_TRUE(test::waitUntil([&] { return !controller->saving(); }));
    closeDesktopDialog(page);

    // Signed out: nothing is built or sent.
    userCacheService().resetForTests();
    test::run(userCacheService().clearCurrentLoginInfo());
    // The toast awaited below has the same text as the one from the refusal above, so a leftover
    // would satisfy the wait without a new one being shown.
    clearToasts();
    auto *other = new ModifyUserInfoController;
    ModifyUserInfoPage *second = openDialog<ModifyUserInfoPage>(other);
    ASSERT_TRUE(second);
    // A valid nickname is typed so that validation passes and the missing account is what stops
    // the save.
    type(second->nicknameField(), QStringLiteral("名字"));
    // Taken after the dialog has opened, so that requests made while opening don't count against
    // the save.
    const int before = server.requests().size();
    press(second->buttons()->primary());
    ASSERT_TRUE(waitToast(QStringLiteral("信息修改失败，请重试")));
    EXPECT_EQ(server.requests().size(), before);
    // The failed save must not have created a client as a side effect either.
    EXPECT_FALSE(userCacheService().getCurrentClient());
}

// decode() answers with a null image for what it can't or won't decode, and shrinks what is larger
// than its bound.
TEST(AvatarPictures, UntrustedBytesAreDecodedWithinBounds) {
    EXPECT_TRUE(AccountAvatarCache::decode(QByteArray("not a picture")).isNull());
    EXPECT_TRUE(AccountAvatarCache::decode(QByteArray()).isNull());
    // A small PNG whose header announces 40000 × 40000.
    QByteArray huge = editProfilePng(QSize(4, 4));
    const QByteArray width = QByteArray::fromHex("00009c40");
    // In a PNG the eight-byte signature and the length and type of the first chunk fill bytes 0 to
    // 15. The width follows at 16 and the height at 20, four bytes each with the highest first.
    huge.replace(16, 4, width);
    huge.replace(20, 4, width);
    EXPECT_TRUE(AccountAvatarCache::decode(huge).isNull());
    // The longer side is brought to 256 and the other follows in proportion: 1000 / 256 = 3.90625
    // and 500 / 3.90625 = 128.
    const QImage kept = AccountAvatarCache::decode(editProfilePng(QSize(1000, 500)));
    EXPECT_EQ(kept.size(), QSize(256, 128));
    // The second argument raises the bound. A picture that is already smaller keeps its size and
    // is not enlarged.
    EXPECT_EQ(AccountAvatarCache::decode(editProfilePng(QSize(1000, 500)), 2048).size(), QSize(1000, 500));
}

TEST(AvatarPictures, TheCacheKeepsTheNewestPicturesOnly) {
    AccountAvatarCache &cache = AccountAvatarCache::instance();
    cache.clear();
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The loop includes kKeptImages itself, so it puts one picture more than the cache keeps and
    // pushes out exactly one, the oldest.
    for (int i = 0; i <= AccountAvatarCache::kKeptImages; ++i)
        cache.put(QStringLiteral("cache-test:%1").arg(i), picture);
    // The first went when the last came; the address is no web address, so nothing is fetched.
    EXPECT_FALSE(cache.image(QStringLiteral("cache-test:0")));
    EXPECT_TRUE(cache.hasFailed(QStringLiteral("cache-test:0")));
    EXPECT_TRUE(cache.image(QStringLiteral("cache-test:1")));
    EXPECT_TRUE(cache.image(QStringLiteral("cache-test:%1").arg(AccountAvatarCache::kKeptImages)));
    // The cache is shared by the whole process, so the test pictures must not stay behind for
    // later tests.
    cache.clear();
}

// The selection is measured in picture pixels, whatever the size of the widget. The first half
// changes it by calls, the second by mouse events, which are in widget pixels.
TEST(AvatarCrop, TheSquareMovesScalesAndStaysInside) {
    const QImage picture = QImage::fromData(editProfilePng(QSize(800, 400)));
    AvatarCropCanvas canvas(picture);
    canvas.resize(460, 340);
    // The start is the largest centred square: the side is the picture's height, 400, and the left
    // edge is (800 - 400) / 2 = 200.
    EXPECT_EQ(canvas.selection(), QRectF(200, 0, 400, 400));
    // Moved past the edge: it stops there.
    canvas.setSelection(canvas.selection().translated(1000, 50));
    // The move asks for left 1200 and top 50. The largest left is 800 - 400 = 400, and a square of
    // full height leaves no room downwards, so top stays 0.
    EXPECT_EQ(canvas.selection(), QRectF(400, 0, 400, 400));
    // Scaling keeps the centre: the square around (600, 200) shrinks from 400 to 200, which puts
    // its corner at (500, 100).
    canvas.scaleBy(0.5);
    EXPECT_EQ(canvas.selection(), QRectF(500, 100, 200, 200));
    // Ten times 200 would be 2000, so the side stops at the shorter side of the picture, 400. The
    // next call would give 0.4 and stops at kMinSide.
    canvas.scaleBy(10);
    EXPECT_EQ(canvas.selection().size(), QSizeF(400, 400));
    canvas.scaleBy(0.001);
    EXPECT_EQ(canvas.selection().width(), AvatarCropCanvas::kMinSide);

    // The pointer: a drag inside moves, a drag of the bottom-right handle grows from the top-left.
    canvas.setSelection(QRectF(0, 0, 200, 200));
    canvas.show();
    // viewSelection() gives the square in widget pixels, the units the mouse events need.
    const QRectF v = canvas.viewSelection();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, v.center().toPoint());
    QTest::mouseMove(&canvas, (v.center() + QPointF(50, 0)).toPoint());
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, (v.center() + QPointF(50, 0)).toPoint());
    // Widget pixels per picture pixel. A drag of 50 on the widget therefore moves the selection by
    // 50 / scale in the picture; the tolerances below absorb the rounding of pointer positions to
    // whole pixels.
    const double scale = canvas.imageRect().width() / 800;
    EXPECT_NEAR(canvas.selection().left(), 50 / scale, 2);
    EXPECT_EQ(canvas.selection().top(), 0);
    const QRectF before = canvas.selection();
    // Read again because the drag has moved the square; the corner of the earlier rectangle is no
    // longer where the handle is.
    const QRectF w = canvas.viewSelection();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, w.bottomRight().toPoint());
    // The pointer moves 40 across and only 10 down. The side must grow by the larger of the two,
    // and the shape must stay square.
    QTest::mouseMove(&canvas, (w.bottomRight() + QPointF(40, 10)).toPoint());
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, (w.bottomRight() + QPointF(40, 10)).toPoint());
    EXPECT_NEAR(canvas.selection().left(), before.left(), 1);
    EXPECT_NEAR(canvas.selection().width(), before.width() + 40 / scale, 3);
    EXPECT_EQ(canvas.selection().width(), canvas.selection().height());
    const QImage out = canvas.cropped(128);
    EXPECT_EQ(out.width(), out.height());
    EXPECT_LE(out.width(), 128);
}

// Follows one avatar through the whole page. The picker and the cropper are replaced by coroutines
// that answer without any dialog, and the upload ends in a route that records the request.
TEST_F(EditProfileTest, TheAvatarIsPickedCroppedPreviewedClearedAndUploaded) {
    signedIn(ZorvUserInfo{.avatar = QStringLiteral("old.png")});
    QByteArray uploaded;
    QByteArray authorization, contentType, accept;
    QString query;
    // The handler writes into the locals above by reference, so they have to outlive each upload
    // the test starts.
    server.route("POST", QStringLiteral("cloudStorage"), [&](const FakeRequest &r) {
        uploaded = r.body;
        authorization = r.header("authorization");
        contentType = r.header("content-type");
        accept = r.header("accept");
        query = r.query;
        return FakeReply::raw("ok", 200);
    });
    QString croppedTag;
    // The source decides the answer: the camera behaves as if the user had cancelled, the gallery
    // gives a 600 × 300 picture.
    auto *controller = new ChangeAvatarController([](QWidget *, AvatarImagePicker::Source source) -> QCoro::Task<std::optional<QByteArray>> {
        if (source == AvatarImagePicker::Source::camera)
            co_return std::nullopt; // cancelled
        co_return editProfilePng(QSize(600, 300));
    });
    // Does the cropping with a canvas that is never shown. Its starting selection is the largest
    // centred square, so 600 × 300 becomes the 300 × 300 expected below.
    controller->cropper = [&croppedTag](QWidget *, QImage image, QString tag) -> QCoro::Task<std::optional<QImage>> {
        croppedTag = tag;
        AvatarCropCanvas canvas(image);
        co_return canvas.cropped();
    };
    ChangeAvatarPage *page = openDialog<ChangeAvatarPage>(controller);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitUntil([&] { return controller->profile.has_value(); }));
    window->settle();
    EXPECT_TRUE(controller->currentAvatar().endsWith(QStringLiteral("/avatar/old.png")));
    EXPECT_EQ(page->caption()->text(), QStringLiteral("当前头像"));
    EXPECT_FALSE(page->saveRow()->isVisible());
    EXPECT_FALSE(page->newBadge()->isVisible());
    // Called directly because the save row is hidden while no picture has been chosen. The upload
    // must then ask for a picture and stop.
    test::run(controller->uploadAvatar());
    EXPECT_TRUE(waitToast(QStringLiteral("请先选择图片")));

    window->click(page->cameraButton());
    // A cancelled picker leaves no event to wait for, so the page gets a short time in which a
    // wrong change could show up.
    test::pump(50ms);
    EXPECT_FALSE(controller->newImage) << "a cancelled picker changes nothing";
    window->click(page->galleryButton());
    ASSERT_TRUE(test::waitUntil([&] { return controller->newImage.has_value(); }));
    window->settle();
    EXPECT_TRUE(croppedTag.startsWith(QStringLiteral("avatar_cropper_")));
    EXPECT_EQ(controller->selectedImage().size(), QSize(300, 300));
    EXPECT_EQ(page->caption()->text(), QStringLiteral("已选择新头像"));
    EXPECT_TRUE(page->newBadge()->isVisible());
    EXPECT_TRUE(page->saveRow()->isVisible());
    EXPECT_TRUE(page->preview()->showsImage());
    // The secondary button drops the chosen picture: the page goes back to its first state and
    // nothing is uploaded.
    press(page->saveRow()->secondary());
    window->settle();
    EXPECT_FALSE(controller->newImage);
    EXPECT_FALSE(page->saveRow()->isVisible());

    // Picks again, since the first choice was dropped, to have something to upload.
    window->click(page->galleryButton());
    ASSERT_TRUE(test::waitUntil([&] { return controller->newImage.has_value(); }));
    window->settle();
    // The controller goes with the dialog: what it sends is kept here first.
    const QByteArray chosen = *controller->newImage;
    QPointer<ChangeAvatarPage> watched(page);
    press(page->saveRow()->primary());
    ASSERT_TRUE(test::waitUntil([&] { return !watched; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("头像修改成功")));
    // The body is the picture itself with no form around it, which is why the content type below
    // is that of plain bytes.
    EXPECT_EQ(uploaded, chosen);
    EXPECT_EQ(query, QStringLiteral("method=uploadAvatar"));
    EXPECT_EQ(contentType, "application/octet-stream");
    EXPECT_EQ(accept, "*/*");
    // The upload is no RPC call, yet it has to carry the same stored key as the account's other
    // requests, in the form of basic authorization.
    const std::optional<QString> key = storedKey(kAnn);
    ASSERT_TRUE(key);
    EXPECT_EQ(authorization, AuthenticationKeyManager::basicAuthorization(*key));
}

TEST_F(EditProfileTest, AnEmptyPictureNameFallsBackToTheIconAndNoCameraIsTold) {
    signedIn(ZorvUserInfo{.avatar = QString()});
    // Makes the real picker used below behave the same on a machine with a camera as on one
    // without.
    CameraCaptureDialog::cameraAvailableForTests = [] { return false; };
    auto *controller = new ChangeAvatarController(&AvatarImagePicker::pickFromSystem);
    ChangeAvatarPage *page = openDialog<ChangeAvatarPage>(controller);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitUntil([&] { return controller->profile.has_value(); }));
    window->settle();
    // With an empty picture name the address ends at the folder. Loading it fails, and the preview
    // then has to report the failure and show no image.
    EXPECT_TRUE(controller->currentAvatar().endsWith(QStringLiteral("/avatar/")));
    ASSERT_TRUE(test::waitUntil([&] { return page->preview()->loadFailed(); }));
    EXPECT_FALSE(page->preview()->showsImage());

    // Capturing starts before the click, or the line logged by the picker could be missed.
    test::LogCapture log;
    window->click(page->cameraButton());
    ASSERT_TRUE(waitToast(QStringLiteral("未找到可用的摄像头")));
    EXPECT_TRUE(log.contains(QStringLiteral("no camera")));
    EXPECT_FALSE(controller->newImage);
    // The missing camera is found out before any capture dialog is opened.
    EXPECT_FALSE(shown<CameraCaptureDialog>());
}

namespace {
// On Linux this file lists what is mapped into the process, loaded libraries included. If it can't
// be read the answer is false, and the child below then ends with 2.
bool editProfileMultimediaMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

// A process that made no camera dialog yet: 1 when Qt Multimedia is mapped already, 2 when the
// dialog did not map it, 3 without the media module, 4 when the dialog's no-camera text does
// not say what the module finds, else 0.
const zorv::test::ChildMode editProfileCameraDialog("edit-profile-camera-dialog", [] {
    // Has to come before the dialog is made, since making it is what brings the library in.
    if (editProfileMultimediaMapped())
        return 1;
    CameraCaptureDialog dialog;
    if (!editProfileMultimediaMapped())
        return 2;
    media::MediaModule *module = media::mediaModule();
    if (!module)
        return 3;
    QStringList texts;
    for (DesktopText *text : dialog.findChildren<DesktopText *>())
        texts << text->text();
    // Compares both ways: the text must be there without a camera and must be absent with one, so
    // the check holds on any machine.
    return texts.contains(QStringLiteral("未找到可用的摄像头")) == !module->hasCamera() ? 0 : 4;
});
} // namespace

// The camera dialog reaches the camera through the media module, with which Qt Multimedia comes:
// the App does not map it before the dialog is made; without a camera the dialog says so.
// Checked in a process of its own: in this one, an earlier test may have mapped it already.
TEST_F(EditProfileTest, TheCameraDialogLoadsQtMultimediaWhenMadeAndSaysWhenThereIsNoCamera) {
    QProcess child;
    // What the child writes to its error channel appears in the output of the test run, which
    // helps when it fails.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts the running test executable again, with the argument that selects the child mode.
    child.start(QCoreApplication::applicationFilePath(), {zorv::test::ChildMode::argument("edit-profile-camera-dialog")});
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    // Checked along with the code, because QProcess gives a meaningful exit code only for a
    // process that did not crash.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "1: mapped before the camera was asked for, 2: not mapped by the dialog, "
                                      "3: no media module, 4: the no-camera text disagrees with the module";
}

TEST_F(EditProfileTest, UploadsAreTriedThreeTimesWithGrowingWaitsAndARefusalEndsAtOnce) {
    QList<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    // The handler counts this down: 2 and 1 answer 503, 0 answers 200. The third attempt is
    // therefore the first to succeed.
    int failuresLeft = 2;
    server.route("POST", QStringLiteral("cloudStorage"), [&](const FakeRequest &) {
        arrivals << clock.elapsed();
        return failuresLeft-- > 0 ? FakeReply::raw("busy", 503) : FakeReply::raw("ok", 200);
    });
    const QString secret = QStringLiteral("Basic c2VjcmV0LWtleQ==");
    test::LogCapture log;
    // Builds uploaders that differ in address and first delay only. As the counts below show,
    // maxRetries = 3 means three attempts in all, not three after the first.
    auto uploaderFor = [&](const QString &url, std::chrono::milliseconds delay) {
        ZorvlineAvatarUploader u;
        u.uploadUrl = url;
        u.authorization = secret;
        u.maxRetries = 3;
        u.retryDelay = delay;
        return u;
    };
    ZorvlineAvatarUploader uploader = uploaderFor(server.baseUrl() + QStringLiteral("cloudStorage"), 1000ms);
    EXPECT_TRUE(test::run(uploader.uploadByteData(QByteArray("png"))));
    ASSERT_EQ(arrivals.size(), 3);
    // A coarse timer may end up to 5 % early: 1 s, then 2 s.
    EXPECT_GE(arrivals[1] - arrivals[0], 900);
    // The wait doubles after the second failure. Five percent off 2000 ms would be 1900, so the
    // limit of 1800 leaves some room.
    EXPECT_GE(arrivals[2] - arrivals[1], 1800);

    // Three failures: no.
    arrivals.clear();
    // More failures than attempts, so the uploader has to give up. The short delay keeps the test
    // quick.
    failuresLeft = 5;
    ZorvlineAvatarUploader fast = uploaderFor(server.baseUrl() + QStringLiteral("cloudStorage"), 10ms);
    EXPECT_FALSE(test::run(fast.uploadByteData(QByteArray("png"))));
    EXPECT_EQ(arrivals.size(), 3);

    // A refusal: no, at once.
    arrivals.clear();
    // Replaces the earlier route. Status 413 says the request itself is not accepted, so sending
    // the same bytes again would be pointless, whereas 503 above was worth another try.
    server.route("POST", QStringLiteral("cloudStorage"), [&](const FakeRequest &) {
        arrivals << clock.elapsed();
        return FakeReply::raw("no", 413);
    });
    EXPECT_FALSE(test::run(fast.uploadByteData(QByteArray("png"))));
    EXPECT_EQ(arrivals.size(), 1);
    // Nothing listening: three attempts, no.
    ZorvlineAvatarUploader nobody = uploaderFor(QStringLiteral("http://127.0.0.1:1/cloudStorage"), 10ms);
    EXPECT_FALSE(test::run(nobody.uploadByteData(QByteArray("png"))));
    // The capture began before the first upload, so this covers success, failure, refusal and no
    // connection: the authorization value must not reach the log in any of them.
    EXPECT_FALSE(log.contains(QStringLiteral("c2VjcmV0LWtleQ")));
}

// Step 1 asks for a code by mail, step 2 takes the code and the new password. The test goes
// forward, back, forward again, fails once and then succeeds.
TEST_F(EditProfileTest, ThePasswordChangesInTwoStepsWithTheEmailShownAndButtonsOffMeanwhile) {
    signedIn();
    auto *controller = new ChangePasswordController;
    ChangePasswordPage *page = openDialog<ChangePasswordPage>(controller);
    ASSERT_TRUE(page);
    EXPECT_EQ(controller->step, 1);
    EXPECT_TRUE(page->step1()->isVisible());
    EXPECT_EQ(page->step1Accent()->text(), kAnn);
    settleAt(page->step1Buttons()->primary());
    const QPoint send = window->centreOf(page->step1Buttons()->primary());
    // A bare click with no wait after it, so that the loading state can be seen before the answer
    // arrives.
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, send);
    EXPECT_TRUE(controller->isLoading());
    window->settle();
    ASSERT_TRUE(test::waitUntil([&] { return controller->step == 2; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("验证码已发送到您的邮箱，请查收")));
    window->settle();
    EXPECT_TRUE(page->step2()->isVisible());
    EXPECT_EQ(page->step2Subtitle()->text(), QStringLiteral("验证码已发送到 ") + kAnn);

    // Validation first: nothing is sent.
    press(page->step2Buttons()->primary());
    // Both fields report their error from one press; the first empty field does not hide the
    // second.
    EXPECT_EQ(page->codeField()->errorText(), QStringLiteral("请输入验证码"));
    EXPECT_EQ(page->passwordField()->errorText(), QStringLiteral("请输入新密码"));
    EXPECT_EQ(calls(QStringLiteral("auth.email"), QStringLiteral("finishPasswordReset")), 0);

    // Back and again: the typed code stays, a new code is asked for.
    type(page->codeField(), QStringLiteral("000000"));
    // The secondary button of step 2 leads back to step 1 without closing the dialog.
    press(page->step2Buttons()->secondary());
    window->settle();
    EXPECT_EQ(controller->step, 1);
    press(page->step1Buttons()->primary());
    ASSERT_TRUE(test::waitUntil([&] { return controller->step == 2; }));
    window->settle();
    EXPECT_EQ(page->codeField()->text(), QStringLiteral("000000"));
    EXPECT_EQ(calls(QStringLiteral("auth.email"), QStringLiteral("startPasswordReset")), 2);

    // A wrong code: told, still in step 2.
    type(page->passwordField(), QStringLiteral("1234567 "));
    press(page->step2Buttons()->primary());
    ASSERT_TRUE(waitToast(QStringLiteral("密码修改失败，请检查验证码是否正确")));
    // The next press must not fall into the request that is still ending.
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(controller->step, 2);

    // The right code, trimmed; the password as typed, its trailing blank counted and sent.
    page->codeField()->edit()->clear();
    // The typed code is held in the controller as well as in the field, so both are emptied before
    // the new one is typed.
    controller->codeController->text.clear();
    // The code from the latest mail, with blanks around it. The password field is left alone and
    // still holds the text typed before the refusal.
    type(page->codeField(), u' ' + server.lastMailedCode(kAnn) + u' ');
    QPointer<ChangePasswordPage> watched(page);
    settleAt(page->step2Buttons()->primary());
    const QPoint confirm = window->centreOf(page->step2Buttons()->primary());
    QTest::mouseClick(window->handle(), Qt::LeftButton, {}, confirm);
    // Read right after the click, before the wait below, because a successful change closes the
    // dialog and deletes the buttons.
    EXPECT_FALSE(page->step2Buttons()->secondary()->isEnabled());
    EXPECT_TRUE(page->step2Buttons()->isBusy());
    ASSERT_TRUE(test::waitUntil([&] { return !watched; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("密码修改成功")));
    // The fake server's account now holds the password with its blank, so it was neither trimmed
    // on the way nor before sending.
    EXPECT_EQ(server.account.emailAccounts.at(kAnn).password, QStringLiteral("1234567 "));
}

// With no account there is no e-mail to send a code to. The press has to fail locally, stay in
// step 1 and leave the buttons usable.
TEST_F(EditProfileTest, SignedOutThePasswordChangeSendsNothing) {
    auto *controller = new ChangePasswordController;
    ChangePasswordPage *page = openDialog<ChangePasswordPage>(controller);
    ASSERT_TRUE(page);
    EXPECT_EQ(controller->email, QString());
    // Counted after opening, so that only the press is measured.
    const int before = server.requests().size();
    press(page->step1Buttons()->primary());
    ASSERT_TRUE(waitToast(QStringLiteral("发送验证码失败，请检查邮箱是否正确")));
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(controller->step, 1);
    EXPECT_FALSE(controller->isLoading());
}
