/*
 * Shows the account screens with made-up data, one scene for each debug route, so their looks can
 * be viewed or captured without a server. The route builder splits the address into scene and
 * brightness and creates an AccountDebugPage, whose constructor starts the coroutine build. That
 * sets up a session first, then places a routed page or opens a popup or dialog over a plain
 * frame, waits for its controller, and fills in the sample content. The account, the profile and
 * the cached avatar share one user id and picture name and have to be changed together.
 */
#include "debug/account/account_debug_pages.h"
#include "kit/theme/debug_brightness.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/account/service/user_service.h"
#include "kit/theme/theme_service.h"
#include "features/account/ui/account_avatar.h"
#include "features/account/ui/account_session.h"
#include "features/account/ui/avatar_crop_dialog.h"
#include "features/account/desktop/change_avatar_page.h"
#include "features/account/desktop/change_password_page.h"
#include "features/account/desktop/desktop_user_welcome_view.h"
#include "features/account/desktop/forgot_pass_page.h"
#include "features/account/desktop/login_dialog.h"
#include "features/account/desktop/login_page.h"
#include "features/account/desktop/modify_user_info_page.h"
#include "features/account/desktop/reset_password_page.h"
#include "features/account/desktop/sign_in_page.h"
#include "features/account/desktop/user_info_controller.h"
#include "features/account/desktop/user_info_dialog.h"
#include "features/account/desktop/user_info_page.h"
#include "features/account/desktop/user_pages.h"
#include "features/account/desktop/user_popup_view.h"
#include "features/account/desktop/verify_page.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/nav/user_avatar_button.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_client/client.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QBuffer>
#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {
namespace {

// The name after the colon is the key under which registerRoutes reads the path parameter, so both
// have to stay the same.
const QString kAccountDebugRoute = QStringLiteral("/debug/account/:scene");

// The id must equal the userId of accountDebugProfile and the id in the avatar address cached by
// accountDebugSession.
AccountRecord accountDebugAccount() {
    AccountRecord a;
    a.id = 1024;
    a.userName = QStringLiteral("zorv_ann");
    a.email = QStringLiteral("ann@example.org");
    // Built from local time, so the stored milliseconds differ between time zones while the local
    // clock reading stays 9:05.
    a.created = Moment::fromMillisecondsSinceEpoch(QDateTime(QDate(2024, 3, 5), QTime(9, 5)).toMSecsSinceEpoch());
    return a;
}

ZorvUserInfo accountDebugProfile() {
    ZorvUserInfo p;
    p.userId = 1024;
    p.nickname = QStringLiteral("安妮 Annie 🌿");
    p.signature = QStringLiteral("记录灵感，整理生活。Keep notes, keep calm, and sync everything.");
    // The same name is used in accountDebugSession to cache the picture; with another name here
    // the avatar would not be found under that address.
    p.avatar = QStringLiteral("ann.png");
    return p;
}

// Draws the sample picture in code, so no image file is needed. The letter is half as high as the
// side: 256 gives a font of 128 pixels.
QImage accountDebugPicture(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, QColor(0x4F8DF7));
    g.setColorAt(1, QColor(0xB15CF0));
    p.fillRect(image.rect(), g);
    QFont f = p.font();
    f.setPixelSize(side / 2);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("安"));
    return image;
}

// A session the screens take as signed in (signedIn) or signed out; nothing is fetched from it.
QCoro::Task<> accountDebugSession(bool signedIn) {
    auto storage = std::make_shared<InMemoryKeyStorage>();
    auto keys = std::make_shared<StoredKeyManager>(storage);
    // A closed port: the profile fetch fails at once and the scene fills the profile in.
    auto client = std::make_shared<Client>(QStringLiteral("http://127.0.0.1:9/"), keys);
    // The deleter holds a copy of the client, because the manager was built on the client's auth
    // module. The client therefore lives until the manager is deleted, in whatever order the other
    // owners let go.
    std::shared_ptr<SessionManager> manager(new SessionManager(client->modules.auth, keys, storage),
                                            [client](SessionManager *m) { delete m; });
    // Signing in is awaited before the session is handed over, so screens built after this
    // coroutine do not meet a half-registered user.
    if (signedIn)
        co_await manager->registerSignedInUser(QStringLiteral("debug-key"), accountDebugAccount());
    userCacheService().holdRpcSession(UserServiceImpl::RpcSession{client, manager});
    // The closed port cannot deliver an avatar, so the picture is put into the cache under the
    // address made from the sample id and file name.
    if (signedIn)
        AccountAvatarCache::instance().put(AccountSession::avatarAddress(1024, QStringLiteral("ann.png")), accountDebugPicture(256));
}

// Returns the last visible widget of type W in the page's window, or null. A null page is
// accepted, so a cleared QPointer can be passed straight in.
template <class W>
W *accountDebugFind(QWidget *page) {
    if (!page || !page->window())
        return nullptr;
    // The search starts at the window, since a popup or dialog need not be a child of the page. It
    // runs backwards because Qt lists children in the order they were added, so among visible
    // siblings the newest normally wins.
    const QList<W *> all = page->window()->findChildren<W *>();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

// Host widget of one scene. The coroutine that fills it can outlive it, so build holds the page
// only through a QPointer and never through this.
class AccountDebugPage : public QWidget {
public:
    AccountDebugPage(const QString &scene, const QString &brightness) {
        setObjectName(QStringLiteral("AccountDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        if (!brightness.isEmpty()) {
            _brightness = std::make_unique<DebugBrightness>(brightness);
        }
        // Started last: a QCoro task runs at once up to its first suspension, and build adds
        // widgets to the layout made above.
        fireAndForget(build(QPointer<AccountDebugPage>(this), scene));
    }
    ~AccountDebugPage() override {
        // The popups and dialogs of the scene go with it: the next scene starts on a clear window.
        if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(this))
            for (ui::PopupWindowWidget *popup : overlay->popups())
                popup->close();
        // Let go here, after the popups were closed, instead of with the members once the
        // destructor body has ended.
        _brightness.reset();
    }

private:
    // A plain desktop page under a title bar with the account button, for the popup and dialogs.
    ZorvAppBar *plainFrame() {
        // The app bar is returned because the popup scenes open at its account button.
        ZorvAppBar::Settings bar;
        bar.title = QStringLiteral("账户");
        auto *appBar = new ZorvAppBar(bar);
        DesktopPageWrapper::Settings frame;
        frame.appBar = appBar;
        frame.body = new QWidget;
        frame.breadcrumbTitles = {QStringLiteral("账户")};
        layout()->addWidget(new DesktopPageWrapper(frame));
        return appBar;
    }

    // Null means that the scene is no routed page and build goes on with the plain frame. An
    // unknown name such as "page-other" ends there too and matches no later branch, so only the
    // empty frame is shown.
    static QWidget *routePage(const QString &scene) {
        const RouteState state;
        if (scene == u"page-login")
            return LoginPage::buildRoute(nullptr, state);
        if (scene == u"page-sign")
            return SignInPage::buildRoute(nullptr, state);
        if (scene == u"page-verify")
            return VerifyPage::buildRoute(nullptr, state);
        if (scene == u"page-forgot")
            return ForgotPassPage::buildRoute(nullptr, state);
        if (scene == u"page-reset")
            return ResetPasswordPage::buildRoute(nullptr, state);
        if (scene == u"page-welcome")
            return DesktopUserWelcomeView::buildRoute(nullptr, state);
        if (scene == u"page-user-info")
            return UserInfoPage::buildRoute(nullptr, state);
        return nullptr;
    }

    // Opens a dialog built by the builder over the page.
    template <class Page, class Controller>
    static Controller *openDialog(QWidget *page, std::function<Controller *()> makeController) {
        // The controller is made before the dialog, so the caller gets a pointer at once without
        // waiting for the dialog to be built or closed.
        Controller *controller = makeController();
        fireAndForget(showDesktopDialog(page, [controller] {
            auto *view = new Page(controller);
            // From here the view owns the controller and deletes it on closing. Callers therefore
            // put the returned pointer into a QPointer before they wait.
            controller->setParent(view);
            return view;
        }));
        return controller;
    }

    // Both parameters are taken by value, because the coroutine goes on after the constructor's
    // arguments are gone. Any wait can end with the page or a dialog already destroyed, which is
    // why the guards are tested again afterwards.
    static QCoro::Task<> build(QPointer<AccountDebugPage> self, QString scene) {
        // Kept in the coroutine's frame, so each way out, the early returns included, gives it up
        // without further code.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        const bool routeScene = scene.startsWith(u"page-");
        // Among the routed pages only "page-user-info" is signed in. Among the others only
        // "popup-signed-out" and "login-dialog" are signed out, so "crop" runs with a user and
        // "page-welcome" without.
        const bool signedIn = routeScene ? scene == u"page-user-info"
                                         : scene != u"popup-signed-out" && scene != u"login-dialog";
        co_await accountDebugSession(signedIn);
        if (!self)
            co_return;
        if (QWidget *page = routePage(scene)) {
            self->layout()->addWidget(page);
            if (auto *info = qobject_cast<UserInfoPage *>(page)) {
                QPointer<UserInfoPage> guard(info);
                // The profile is filled in only after loading has ended, so the failing fetch is
                // over before the sample data goes in.
                auto loaded = [guard] { return guard && guard->infoController() && guard->infoController()->isActive &&
                                               !guard->infoController()->isLoading(); };
                co_await screenshotWaitUntil(self, loaded);
                // Tested anew because the page may have been closed during the wait.
                if (guard && guard->infoController()) {
                    guard->infoController()->profile = accountDebugProfile();
                    guard->infoController()->updateView();
                }
            }
            co_await screenshotWait(std::chrono::milliseconds(600));
            co_return;
        }
        ZorvAppBar *bar = self->plainFrame();
        co_await screenshotWait(std::chrono::milliseconds(300));
        // This also covers bar, a plain pointer without a guard of its own that belongs to the
        // page's frame.
        if (!self)
            co_return;
        if (scene.startsWith(u"popup")) {
            UserPopupView::show(bar->avatarButton());
            // The popup is looked up again on each test instead of being stored, so a popup closed
            // meanwhile is simply not found.
            auto opened = [self] {
                UserPopupView *v = accountDebugFind<UserPopupView>(self);
                return v && v->popupController() && !v->popupController()->isLoading();
            };
            co_await screenshotWaitUntil(self, opened);
            // The signed-out popup is left as it opened; only the signed-in one gets the sample
            // profile.
            if (UserPopupView *v = accountDebugFind<UserPopupView>(self); v && signedIn) {
                v->popupController()->profile = accountDebugProfile();
                v->popupController()->updateView();
            }
        } else if (scene == u"user-info-dialog") {
            UserInfoDialog::open(self);
            // Same pattern as for the popup: find the dialog, wait until it is active and has
            // finished loading, then replace its profile.
            auto opened = [self] {
                UserInfoDialog *d = accountDebugFind<UserInfoDialog>(self);
                return d && d->controller()->isActive && !d->controller()->isLoading();
            };
            co_await screenshotWaitUntil(self, opened);
            if (UserInfoDialog *d = accountDebugFind<UserInfoDialog>(self)) {
                d->controller()->profile = accountDebugProfile();
                d->controller()->updateView();
            }
        } else if (scene.startsWith(u"edit-profile")) {
            ModifyUserInfoController *c = openDialog<ModifyUserInfoPage, ModifyUserInfoController>(
                self, [] { return new ModifyUserInfoController; });
            QPointer<ModifyUserInfoController> guard(c);
            auto opened = [guard] { return guard && guard->isActive && !guard->isLoading(); };
            co_await screenshotWaitUntil(self, opened);
            if (guard) {
                const bool errors = scene == u"edit-profile-errors";
                // The errors scene enters a nickname of three spaces and a signature of ten
                // characters repeated 11 times, 110 in all. Otherwise the sample profile's texts
                // are used, whose optionals are set in accountDebugProfile and may be
                // dereferenced.
                guard->nickname->text = errors ? QStringLiteral("   ") : *accountDebugProfile().nickname;
                guard->signature->text = errors ? QStringLiteral("一段很长的个性签名，").repeated(11) : *accountDebugProfile().signature;
                guard->updateView();
                co_await screenshotWait(std::chrono::milliseconds(100));
                // The guard is tested again after the pause, and validateForm itself is tested
                // before the call because it may be unset.
                if (guard && errors && guard->validateForm)
                    guard->validateForm();
            }
        } else if (scene == u"change-avatar") {
            ChangeAvatarController *c = openDialog<ChangeAvatarPage, ChangeAvatarController>(
                self, [] { return new ChangeAvatarController; });
            QPointer<ChangeAvatarController> guard(c);
            auto opened = [guard] { return guard && guard->isActive; };
            co_await screenshotWaitUntil(self, opened);
            co_await screenshotWait(std::chrono::milliseconds(200));
            if (guard) {
                // The controller takes the new image as encoded bytes, so the picture is written
                // as PNG into this array through the buffer.
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                accountDebugPicture(300).save(&buffer, "PNG");
                guard->newImage = png;
                guard->updateView();
            }
        } else if (scene == u"crop") {
            // Wider than high, so the crop has something to cut. The circle of radius 150 around
            // (450, 260) covers x from 300 to 600 and y from 110 to 410, slightly above the middle
            // at 300.
            QImage picture(900, 600, QImage::Format_ARGB32_Premultiplied);
            {
                // The inner block ends the painter before the picture is passed on, so painting is
                // finished when the crop dialog receives it.
                QPainter p(&picture);
                QLinearGradient g(0, 0, 900, 600);
                g.setColorAt(0, QColor(0xFFB347));
                g.setColorAt(1, QColor(0x4F8DF7));
                p.fillRect(picture.rect(), g);
                p.setBrush(QColor(255, 255, 255, 190));
                p.setPen(Qt::NoPen);
                p.drawEllipse(QPointF(450, 260), 150, 150);
            }
            // Not awaited: waiting for the crop's result would keep this coroutine, and with it
            // the capture hold, until that task ends.
            fireAndForget(AvatarCropDialog::crop(self, picture, QStringLiteral("avatar_cropper_debug")));
        } else if (scene.startsWith(u"change-password")) {
            ChangePasswordController *c = openDialog<ChangePasswordPage, ChangePasswordController>(
                self, [] { return new ChangePasswordController; });
            QPointer<ChangePasswordController> guard(c);
            auto opened = [guard] { return guard && guard->isActive; };
            co_await screenshotWaitUntil(self, opened);
            // Only "change-password-2" moves on to the second step; other names with this prefix
            // leave the dialog as it opened.
            if (guard && scene == u"change-password-2") {
                guard->setStep(2);
                co_await screenshotWait(std::chrono::milliseconds(100));
                guard->passwordController->text = QStringLiteral("1234567");
                guard->updateView();
                co_await screenshotWait(std::chrono::milliseconds(100));
                if (guard && guard->validateForm)
                    guard->validateForm();
            }
        } else if (scene == u"login-dialog") {
            // The dialog fills the stored e-mail in.
            fireAndForget(saveAccountLoginInfo(QStringLiteral("ann@example.org")));
            showLoginDialog(self);
        }
        // Reached by the scenes on the plain frame, with the capture hold still in place. The
        // pointer passed is null if the page has gone by now.
        co_await screenshotWait(self.data(), std::chrono::milliseconds(700));
    }

    // Stays empty when the route names no brightness.
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace

void AccountDebugPages::registerRoutes() {
    RouteTable::addExtraRoute(kAccountDebugRoute);
    // The builder is set for the same pattern that was added to the route table above, so both
    // calls must use the one constant.
    Routes::setBuilder(kAccountDebugRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        QString scene = state.pathParameters.value(QStringLiteral("scene"));
        QString brightness;
        // Cuts the brightness off the end, because build compares most scene names exactly:
        // "edit-profile-errors-light" gives "light" and "edit-profile-errors". A name without
        // either ending keeps its text and leaves brightness empty.
        for (const QString &b : {QStringLiteral("dark"), QStringLiteral("light")}) {
            if (scene.endsWith(u'-' + b)) {
                brightness = b;
                // The extra one is the hyphen: "crop-dark" loses five characters and becomes
                // "crop".
                scene.chop(b.size() + 1);
            }
        }
        return new AccountDebugPage(scene, brightness);
    });
}

} // namespace zorv
