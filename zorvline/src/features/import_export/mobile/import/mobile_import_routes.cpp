/*
 * Connects the phone import pages to the router and supplies sample scenes of them for
 * screenshots. Installing the routes and registering the scenes are separate calls, and neither
 * builds a page: builders and lambdas are stored and run when a page is asked for. The wizard
 * scenes and the private server form use controllers whose onInit() is empty, so the values set by
 * hand stay as they are. The progress scenes work differently: they put a sample batch into the
 * shared import coordinator and open the real page on it.
 */
#include "features/import_export/mobile/import/mobile_import_routes.h"

#include "core/route/routes.h"
#include "features/import_export/service/import/data_import_coordinator.h"
#include "features/import_export/mobile/import/account_config/import_account_config_page.h"
#include "features/import_export/mobile/import/progress/import_progress_page.h"
#include "features/import_export/mobile/import/source/import_source_page.h"
#include "core/screenshot/screenshot_registry.h"
#include "kit/desktop/desktop_sidebar_controls.h"

#include <QString>

#include <memory>

namespace zorv {

namespace {

// A wizard over sample sources that loads nothing.
class ImportSourceSceneController : public ImportSourceController {
public:
    // Left empty so that nothing the base class does at the start can replace the sample lists or
    // the step set by importSourceScene().
    void onInit(QWidget *, ui::MvcView *) override {}
};

// A filled form that loads nothing.
class ImportAccountSceneController : public ImportAccountConfigController {
public:
    // The base onInit() would undo the scene: without a uuid, loadAccount() sets isOfficial to
    // true and writes the official address over the sample one.
    void onInit(QWidget *, ui::MvcView *) override {}
};

// Opens the wizard directly at one step. Without sources the lists and selections keep their
// defaults, which is how the empty variants are made.
QWidget *importSourceScene(ImportSourceStep step, bool withSources) {
    auto *c = new ImportSourceSceneController;
    c->currentStep = step;
    if (withSources) {
        LocalImportSource a;
        a.localUserId = 1;
        a.email = QStringLiteral("zhang.san@example.com");
        a.stats = DataStats(128, 42, 16, 9, 3);
        // Unlike the first user, this one has no email and no stats, so the list shows a sparse
        // entry with a long name next to a full one.
        LocalImportSource b;
        b.localUserId = 2;
        b.userName = QStringLiteral("李四（旧版本用户，名字很长很长很长的一个账号）");
        c->localSources = {a, b};
        SpaceImportSource s;
        s.spaceId = QStringLiteral("6f1c2a9e");
        s.spaceName = QStringLiteral("研究资料 📚 空间");
        s.stats = DataStats(56, 12, 7, 0, 2);
        SpaceImportSource t;
        t.spaceId = QStringLiteral("9d0e1f4a");
        t.spaceName = QStringLiteral("团队共享");
        c->spaceSources = {s, t};
        ImportAccount x;
        x.uuid = QStringLiteral("acc-1");
        x.username = QStringLiteral("zhang.san@example.com");
        ImportAccount y;
        y.uuid = QStringLiteral("acc-2");
        y.username = QStringLiteral("wang.wu@example.org");
        y.server = QStringLiteral("https://zorv.私有部署.example.org/api/with/a/rather/long/path");
        y.isOfficial = false;
        c->accounts = {x, y};
        // A mixed choice: one of two local users, both spaces, and the second account. Chosen and
        // unchosen rows can thus be seen in the same scene. The account is selected by its uuid,
        // so the text must match y.uuid.
        c->selectedLocalSources = {a.sourceId()};
        c->selectedSpaceSources = {s.sourceId(), t.sourceId()};
        c->selectedAccounts = {QStringLiteral("acc-2")};
    }
    auto *view = new ImportSourcePage(c);
    c->setParent(view);
    return view;
}

// A batch that is processing with `lines` log entries, or one that ended.
std::shared_ptr<const ImportTask> importProgressSample(int lines, bool ended) {
    auto task = std::make_shared<ImportTask>();
    task->id = QStringLiteral("import_screenshot");
    task->status = ended ? ImportStatus::completed : ImportStatus::processing;
    task->total = 1200;
    task->current = ended ? 1196 : 742;
    task->failed = ended ? 4 : 2;
    // The cast is needed because dividing two integers would give 0. The running sample comes to
    // 742 / 1200, about 0.62; the ended one to 1196 / 1200, just under 1, as its 4 failed items
    // are counted apart.
    task->progress = double(task->current) / task->total;
    // The start lies as far back as elapsed says, so the two agree: 75 seconds (1:15) while
    // running, 3725 seconds (1:02:05) when ended. Change both together.
    task->startTime = Moment::now().addSeconds(-(ended ? 3725 : 75));
    task->elapsed = std::chrono::seconds(ended ? 3725 : 75);
    if (ended)
        task->endTime = Moment::now();
    const ImportLogLevel levels[] = {ImportLogLevel::info, ImportLogLevel::success, ImportLogLevel::warning, ImportLogLevel::error};
    for (int i = 0; i < lines; ++i) {
        ImportLog log;
        // The four levels take turns, so 300 lines hold 75 of each and 12 lines hold 3 of each.
        // The entry for i = 3, for example, is an error, begins with [4] and names note 21.
        log.level = levels[i % 4];
        log.message = QStringLiteral("[%1] 正在导入「研究资料 📚」的笔记 %2：一个很长很长的标题，用来看看一行放不下时的样子").arg(i + 1).arg(i * 7);
        task->logs.append(log);
    }
    return task;
}

QWidget *importProgressScene(int lines, bool ended) {
    DataImportCoordinator &coordinator = DataImportCoordinator::instance();
    // Screenshot mode only: a sample batch stands in while none runs.
    if (!coordinator.isRunning())
        coordinator.currentTask.setValue(importProgressSample(lines, ended));
    RouteState state;
    // The same id as in the sample batch, under the key that the progress route names as
    // ":taskId".
    state.arguments.insert(QStringLiteral("taskId"), QStringLiteral("import_screenshot"));
    return ImportProgressPage::buildRoute(nullptr, state);
}

} // namespace

// Gives each path the static function that makes its page. The paths must match the ones used for
// navigation, letter for letter.
void installMobileImportRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/import/source"), &ImportSourcePage::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/import/account/config"), &ImportAccountConfigPage::buildRoute);
    Routes::setBuilder(QStringLiteral("/mobile/import/progress/:taskId"), &ImportProgressPage::buildRoute);
}

void registerMobileImportComponents() {
    struct SourceScene {
        const char *name;
        const char *description;
        ImportSourceStep step;
        bool withSources;
    };
    // The local, server and confirm steps appear both filled and empty; the intro and space steps
    // appear once each.
    static const SourceScene scenes[] = {
        {"mobile_import_source_intro", "手机导入向导：介绍", ImportSourceStep::intro, false},
        {"mobile_import_source_local", "手机导入向导：本地用户", ImportSourceStep::local, true},
        {"mobile_import_source_local_empty", "手机导入向导：无本地数据", ImportSourceStep::local, false},
        {"mobile_import_source_space", "手机导入向导：其它空间", ImportSourceStep::space, true},
        {"mobile_import_source_server", "手机导入向导：服务器账户", ImportSourceStep::server, true},
        {"mobile_import_source_server_empty", "手机导入向导：无服务器账户", ImportSourceStep::server, false},
        {"mobile_import_source_confirm", "手机导入向导：确认", ImportSourceStep::confirm, true},
        {"mobile_import_source_confirm_empty", "手机导入向导：未选择", ImportSourceStep::confirm, false},
    };
    for (const SourceScene &s : scenes) {
        // The lambda below keeps its own copy of the entry, as it runs long after this loop has
        // ended.
        const SourceScene scene = s;
        // The names are plain ASCII, but the descriptions are Chinese and have to be read as
        // UTF-8; fromLatin1() would garble them.
        ScreenshotRegistry::registerComponent(QString::fromLatin1(scene.name),
                                              {QString::fromUtf8(scene.description), 390, 844,
                                               [scene](QWidget *) { return importSourceScene(scene.step, scene.withSources); }});
    }
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_import_account_config"),
                                          {QStringLiteral("手机导入账户表单"), 390, 844, [](QWidget *context) {
                                               // An empty RouteState carries no "account", so the
                                               // real controller can be used here: it fills in the
                                               // official server and does not query the account
                                               // store.
                                               return ImportAccountConfigPage::buildRoute(context, RouteState());
                                           }});
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_import_account_config_private"),
                                          {QStringLiteral("手机导入账户表单：私有服务器"), 390, 844, [](QWidget *) -> QWidget * {
                                               auto *c = new ImportAccountSceneController;
                                               c->isOfficial = false;
                                               // Shows the sample password as readable text, with
                                               // the open lock on its button. The flag above brings
                                               // the address field into view, which the official
                                               // choice hides.
                                               c->obscurePassword = false;
                                               c->serverInput->setText(QStringLiteral("https://zorv.私有部署.example.org"));
                                               c->emailInput->setText(QStringLiteral("wang.wu@example.org"));
                                               c->passwordInput->setText(QStringLiteral("throw-away pass"));
                                               auto *view = new ImportAccountConfigPage(c);
                                               c->setParent(view);
                                               return view;
                                           }});
    // The long log shows the running page with far more lines than fit on one screen; the ended
    // scene needs just a few.
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_import_progress"),
                                          {QStringLiteral("手机导入进度：300 行日志"), 390, 844,
                                           [](QWidget *) { return importProgressScene(300, false); }});
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_import_progress_done"),
                                          {QStringLiteral("手机导入进度：完成"), 390, 844,
                                           [](QWidget *) { return importProgressScene(12, true); }});
}

} // namespace zorv
