/*
 * Registers a route that shows the wizard for creating a space, or one of the space dialogs,
 * filled with sample values for a capture. The route's builder splits the theme off the scene
 * name, and the page then takes one of two paths. Scenes that start with "page-" put the filled
 * wizard straight into the page; the others get a plain settings frame, over which a coroutine
 * opens a dialog while holding the capture back. Both paths fill the wizard's controller with the
 * same function, and the dialogs about an existing space get one that is registered for this
 * process first.
 */
#include "debug/settings/space_create_debug_pages.h"
#include "kit/theme/debug_brightness.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "features/settings/ui/space/create/space_create_controller.h"
#include "core/space/space_config_service.h"
#include "features/settings/desktop/space/create/space_create_view.h"
#include "features/settings/ui/space/dialogs/key_config_dialog.h"
#include "features/settings/desktop/space/dialogs/server_config_dialog.h"
#include "features/settings/ui/space/dialogs/space_detail_dialog.h"
#include "features/settings/ui/space/create/space_create_widgets.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zorv {
namespace {

const QString kSpaceCreateDebugRoute = QStringLiteral("/debug/space/create/:scene");

// The wizard of a scene: a sample folder and name, the step and its inputs.
void spaceCreateDebugFill(SpaceCreateController *c, const QString &step) {
    // The steps build on each other: each block sets what its step needs and returns, and later
    // steps run on past it. "folder" leaves currentStep as it is, "server" stops at 1, "official",
    // "testing", "settings-s3" and "settings" at 2, and any other name ends at 3 with the key
    // inputs filled.
    c->spaceName = QStringLiteral("研究资料与长期项目归档空间 Research Archive 📚");
    c->nameController->setText(*c->spaceName);
    c->storagePath = QStringLiteral("/home/user/文档/zorvline_spaces/3f2b9c1e-7d4a-4e2b-9c1f-6a8e5d4c3b2a");
    if (step == u"folder")
        return;
    c->currentStep = 1;
    if (step == u"server") {
        c->selectServerType(QStringLiteral("webdav"));
        return;
    }
    c->currentStep = 2;
    if (step == u"official") {
        c->selectServerType(QStringLiteral("official"));
        return;
    }
    if (step == u"testing" || step == u"settings-s3") {
        c->selectServerType(QStringLiteral("s3"));
        // The subtype belongs to the S3 type, so that type is selected first.
        c->setS3SubType(QStringLiteral("minio"));
        c->s3EndpointController->setText(QStringLiteral("https://minio.example.com:9000"));
        c->s3AccessKeyController->setText(QStringLiteral("AKIAZORVLINEDEMO"));
        c->s3SecretKeyController->setText(QStringLiteral("demo-secret-value"));
        c->s3BucketController->setText(QStringLiteral("zorv-notes"));
        // The result is written into the controller and no connection is tried. It comes after the
        // inputs, so nothing that reacts to them can replace it: "testing" shows a test under way,
        // "settings-s3" a failed one.
        c->connectionTestStatus = step == u"testing" ? ConnectionTestStatus::testing : ConnectionTestStatus::failed;
        c->connectionTestMessage = step == u"testing"
                                       ? QStringLiteral("正在测试连接...")
                                       : QStringLiteral("连接测试失败: 列出文件失败: 403, URL: https://minio.example.com:9000/zorv-notes/");
        return;
    }
    c->selectServerType(QStringLiteral("webdav"));
    c->webdavUrlController->setText(QStringLiteral("https://dav.example.com/webdav"));
    c->webdavUsernameController->setText(QStringLiteral("研究组"));
    c->webdavPasswordController->setText(QStringLiteral("password"));
    // The WebDAV inputs go with a passed test, both for "settings", which stops here, and for the
    // key step, which comes after it.
    c->connectionTestStatus = ConnectionTestStatus::success;
    c->connectionTestMessage = QStringLiteral("连接测试成功！服务器配置正确。");
    if (step == u"settings")
        return;
    c->currentStep = 3;
    c->isPublic = false;
    c->keyIdController->setText(QStringLiteral("key_1766140800000"));
    c->secretController->setText(QStringLiteral("7c91eb7c28bb88e95ab8c93409560670f51ec29375371457d85f8a6e252bf919"));
}

// A space this process only knows, for the dialogs' scenes: keyed on WebDAV, or without a server.
QString spaceCreateDebugSpace(bool synced) {
    SpaceConfig c;
    // The two kinds have ids of their own, so a scene with a server and one without do not share a
    // configuration.
    c.uuid = synced ? QStringLiteral("debug-space-synced") : QStringLiteral("debug-space-local");
    c.name = QStringLiteral("研究资料与长期项目归档空间 Research Archive 📚 第二版");
    c.storagePath = QStringLiteral("/home/user/文档/zorvline_spaces/3f2b9c1e-7d4a-4e2b-9c1f-6a8e5d4c3b2a");
    // A fixed time, so that the date shown does not change from one capture to the next.
    c.createTime = Moment::local(2024, 5, 6, 7, 8, 9);
    // Without a server, its type, its configuration and the key configuration all stay unset.
    if (synced) {
        c.serverType = QStringLiteral("webdav");
        c.serverConfig = QStringLiteral(R"({"url":"https://dav.example.com/webdav","username":"研究组","password":"password"})");
        c.keyConfig = QStringLiteral(R"({"isPublic":false,"secretKey":"key_1766140800000","secret":"7c9e6679f4254e2b9a1c3d5e7f90a1b2"})");
    }
    // Has to happen before a dialog opens, since the dialogs get just the id that is returned
    // here.
    SpaceConfigService::instance().addTransientConfig(c);
    return *c.uuid;
}

// Hosts either the wizard itself or a frame with a dialog over it. The popups and the brightness
// end with the page.
class SpaceCreateDebugPage : public QWidget {
public:
    SpaceCreateDebugPage(const QString &scene, const QString &brightness) {
        setObjectName(QStringLiteral("SpaceCreateDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        // An empty brightness leaves the theme as it is.
        if (!brightness.isEmpty()) {
            _brightness = std::make_unique<DebugBrightness>(brightness);
        }
        if (scene.startsWith(u"page-")) {
            auto *controller = new DesktopSpaceCreateController;
            // "page-server" passes on "server". The controller is filled before the view is made,
            // so the view starts with the values in place.
            spaceCreateDebugFill(controller, scene.mid(5));
            auto *view = new DesktopSpaceCreateView(controller);
            // The view becomes the owner, so the controller is deleted along with it.
            controller->setParent(view);
            box->addWidget(view);
            return;
        }
        // A settings page with an empty body, as the background for the dialog.
        ZorvAppBar::Settings bar;
        bar.title = QStringLiteral("设置");
        DesktopPageWrapper::Settings frame;
        frame.appBar = new ZorvAppBar(bar);
        frame.body = new QWidget;
        frame.breadcrumbTitles = {QStringLiteral("设置")};
        box->addWidget(new DesktopPageWrapper(frame));
        // The coroutine gets a guarded pointer, because the page may be deleted before it is done.
        fireAndForget(open(QPointer<SpaceCreateDebugPage>(this), scene));
    }
    ~SpaceCreateDebugPage() override {
        // Closes all popups of the overlay, so that none is left over the next scene.
        if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(this))
            for (ui::PopupWindowWidget *popup : overlay->popups())
                popup->close();
        _brightness.reset();
    }

private:
    // A static coroutine that takes its arguments by value: they are kept in its frame, while the
    // constructor's reference to the scene ends with the call.
    static QCoro::Task<> open(QPointer<SpaceCreateDebugPage> self, QString scene) {
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        // The page has no parent while its constructor runs; this gives it time to be placed in a
        // window before a dialog opens over it.
        co_await screenshotWait(std::chrono::milliseconds(300));
        if (!self)
            co_return;
        // Each dialog is started without waiting for it to close, since the capture needs it open.
        // A scene that matches no branch shows the bare frame.
        if (scene == u"import-key") {
            fireAndForget(showSpaceImportKeyDialog(self));
        } else if (scene == u"key-help") {
            fireAndForget(showSpaceKeyHelpDialog(self));
        } else if (scene == u"detail") {
            fireAndForget(SpaceDetailDialog::show(self, spaceCreateDebugSpace(true)));
        } else if (scene == u"key") {
            fireAndForget(KeyConfigDialog::show(self, spaceCreateDebugSpace(true)));
        } else if (scene == u"server-view") {
            fireAndForget(ServerConfigDialog::show(self, spaceCreateDebugSpace(true)));
        } else if (scene == u"server-setup") {
            // The same dialog as for "server-view", but over the space without a server.
            fireAndForget(ServerConfigDialog::show(self, spaceCreateDebugSpace(false)));
        } else if (scene.startsWith(u"dialog-")) {
            // "dialog-testing" passes on "testing". The lambda copies the step, so it does not
            // depend on this local.
            const QString step = scene.mid(7);
            fireAndForget(showDesktopDialog(
                self,
                [step]() -> QWidget * {
                    auto *controller = new CreateSpaceDialogController;
                    // In the dialog "settings" stands for the failed S3 test, whereas
                    // "page-settings" shows the passed WebDAV one.
                    spaceCreateDebugFill(controller, step == u"settings" ? QStringLiteral("settings-s3") : step);
                    auto *view = new CreateSpaceDialog(controller);
                    controller->setParent(view);
                    return view;
                },
                false));
        }
        // The hold is still alive during this wait, so the dialog has time to come in before the
        // capture.
        co_await screenshotWait(self.data(), std::chrono::milliseconds(700));
    }

    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace

void SpaceCreateDebugPages::registerRoutes() {
    RouteTable::addExtraRoute(kSpaceCreateDebugRoute);
    Routes::setBuilder(kSpaceCreateDebugRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        QString scene = state.pathParameters.value(QStringLiteral("scene"));
        QString brightness;
        for (const QString &b : {QStringLiteral("dark"), QStringLiteral("light")}) {
            // "page-key-dark" gives the brightness "dark" and loses 4 + 1 characters, leaving
            // "page-key". Without such an ending the scene stays whole and the brightness empty.
            if (scene.endsWith(u'-' + b)) {
                brightness = b;
                scene.chop(b.size() + 1);
            }
        }
        return new SpaceCreateDebugPage(scene, brightness);
    });
}

} // namespace zorv
