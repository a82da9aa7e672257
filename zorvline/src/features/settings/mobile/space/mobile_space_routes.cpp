/*
 * Connects the phone space pages to the router and to the screenshot registry, as two independent
 * steps. The routes take one static buildRoute function per path. The registry takes factories
 * that make a widget when called: the list, detail, key and server scenes go through those same
 * buildRoute functions, so their pictures show the routed pages. The wizard scenes bypass the
 * route, because step, server type and test result have to be forced; mobileSpaceWizardScene()
 * writes them straight into a controller before the view is made.
 */
#include "features/settings/mobile/space/mobile_space_routes.h"

#include "core/route/routes.h"
#include "core/space/space_config_service.h"
#include "features/settings/mobile/space/create/mobile_space_create_page.h"
#include "features/settings/mobile/space/detail/mobile_space_detail_page.h"
#include "features/settings/mobile/space/key_detail/mobile_space_key_detail_page.h"
#include "features/settings/mobile/space/list/mobile_space_list_page.h"
#include "features/settings/mobile/space/server_config/mobile_space_server_config_page.h"
#include "core/screenshot/screenshot_registry.h"
#include "kit/desktop/desktop_sidebar_controls.h"

#include <QString>

namespace zorv {

namespace {

// A wizard shown at a step with sample inputs; nothing is generated or stored by showing it.
QWidget *mobileSpaceWizardScene(int step, const QString &serverType, ConnectionTestStatus status) {
    // No parent yet: the view is made last, so that it is constructed over a filled controller,
    // and takes ownership at the end.
    auto *controller = new MobileSpaceCreateController;
    controller->spaceName = QStringLiteral("研究资料 📚 空间");
    controller->nameController->setText(*controller->spaceName);
    controller->storagePath = QStringLiteral("/home/user/Documents/zorvline_spaces/6f1c2a9e-3b7d-4e2a-9c1f-8d5e4b3a2f10");
    controller->currentStep = step;
    // An empty type means "no choice made": the folder scene passes "" and the controller keeps
    // whatever selection it starts with.
    if (!serverType.isEmpty())
        controller->selectedServerType = serverType;
    controller->webdavUrlController->setText(QStringLiteral("https://dav.example.com/webdav"));
    controller->webdavUsernameController->setText(QStringLiteral("张三"));
    controller->webdavPasswordController->setText(QStringLiteral("secret"));
    controller->s3EndpointController->setText(QStringLiteral("https://my-bucket.oss-cn-hangzhou.aliyuncs.com"));
    controller->s3AccessKeyController->setText(QStringLiteral("AKIDEXAMPLE"));
    controller->s3SecretKeyController->setText(QStringLiteral("secret"));
    controller->s3BucketController->setText(QStringLiteral("my-bucket"));
    controller->connectionTestStatus = status;
    // No connection test runs here, so the text that goes with the status is set by hand. An idle
    // status falls to the default branch and leaves the message untouched.
    switch (status) {
    case ConnectionTestStatus::testing:
        controller->connectionTestMessage = QStringLiteral("正在测试连接...");
        break;
    case ConnectionTestStatus::success:
        controller->connectionTestMessage = QStringLiteral("连接测试成功！服务器配置正确。");
        break;
    case ConnectionTestStatus::failed:
        controller->connectionTestMessage = QStringLiteral("连接测试失败: 数据一致性校验失败");
        break;
    default:
        break;
    }
    // Only the key step needs key material. The fixed id and secret keep the picture the same from
    // run to run.
    if (step == 3) {
        controller->isPublic = false;
        controller->keyIdController->setText(QStringLiteral("key_1766212345678"));
        controller->secretController->setText(QStringLiteral("3f67f8078a1b0ebf1ddf245f18ed1832e45faf1ac266f40ddc6c21af7f603c07"));
    }
    auto *view = new MobileSpaceCreateView(controller);
    // Ties the controller's life to the view: whoever deletes the returned widget deletes both.
    controller->setParent(view);
    return view;
}

// The arguments for the pages that show one space: "uuid" carries the current space's id. It is
// read when a scene is built, not when it is registered, so the space that is current at that
// moment is shown.
RouteState mobileSpaceSceneState() {
    RouteState state;
    state.arguments.insert(QStringLiteral("uuid"), SpaceConfigService::instance().getCurrentSpaceId());
    return state;
}

} // namespace

void installMobileSpaceRoutes() {
    // Each builder is a static member taking a context and a RouteState. The detail, key and
    // server scenes below hand in a state with a "uuid", the list scene an empty one.
    Routes::setBuilder(QStringLiteral("/mobile/space/create"), &MobileSpaceCreateView::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/space/list"), &MobileSpaceListView::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/space/detail"), &MobileSpaceDetailView::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/space/key-detail"), &MobileSpaceKeyDetailView::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/space/server-config"), &MobileSpaceServerConfigView::buildRoute);
}

void registerMobileSpaceComponents() {
    struct WizardScene {
        const char *name;
        const char *description;
        int step;
        const char *type;
        ConnectionTestStatus status;
    };
    // Columns: scene name, description, wizard step, server type, test status. The key step
    // follows a successful WebDAV test, so its row carries success as well.
    static const WizardScene scenes[] = {
        {"mobile_space_create_folder", "手机创建空间：文件夹", 0, "", ConnectionTestStatus::idle},
        {"mobile_space_create_server", "手机创建空间：同步服务器", 1, "webdav", ConnectionTestStatus::idle},
        {"mobile_space_create_webdav_testing", "手机创建空间：WebDAV 测试中", 2, "webdav", ConnectionTestStatus::testing},
        {"mobile_space_create_webdav_success", "手机创建空间：WebDAV 测试成功", 2, "webdav", ConnectionTestStatus::success},
        {"mobile_space_create_s3_failed", "手机创建空间：S3 测试失败", 2, "s3", ConnectionTestStatus::failed},
        {"mobile_space_create_official", "手机创建空间：官方服务未登录", 2, "official", ConnectionTestStatus::idle},
        {"mobile_space_create_key", "手机创建空间：密钥", 3, "webdav", ConnectionTestStatus::success},
    };
    for (const WizardScene &s : scenes) {
        // The factory captures this copy by value because it is called after the loop has ended.
        // The copied char pointers stay valid, as they point to string literals.
        const WizardScene scene = s;
        // Names are plain ASCII, so Latin-1 is enough; the descriptions hold Chinese text and must
        // be decoded as UTF-8.
        ScreenshotRegistry::registerComponent(QString::fromLatin1(scene.name),
                                              {QString::fromUtf8(scene.description), 390, 844, [scene](QWidget *) {
                                                   return mobileSpaceWizardScene(scene.step, QString::fromLatin1(scene.type),
                                                                                 scene.status);
                                               }});
    }
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_space_list"),
                                          {QStringLiteral("手机空间列表"), 390, 844, [](QWidget *context) {
                                               return MobileSpaceListView::buildRoute(context, RouteState());
                                           }});
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_space_detail"),
                                          {QStringLiteral("手机空间详情（当前空间）"), 390, 844, [](QWidget *context) {
                                               return MobileSpaceDetailView::buildRoute(context, mobileSpaceSceneState());
                                           }});
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_space_key_detail"),
                                          {QStringLiteral("手机空间密钥（当前空间）"), 390, 844, [](QWidget *context) {
                                               return MobileSpaceKeyDetailView::buildRoute(context, mobileSpaceSceneState());
                                           }});
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_space_server_config"),
                                          {QStringLiteral("手机空间服务器配置（当前空间）"), 390, 844, [](QWidget *context) {
                                               return MobileSpaceServerConfigView::buildRoute(context, mobileSpaceSceneState());
                                           }});
}

} // namespace zorv
