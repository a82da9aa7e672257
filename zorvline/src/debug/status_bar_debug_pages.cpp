/*
 * Builds the screenshot pages of the status bar and the update dialog. The bar's pages share one
 * fixture per process: the first page to ask for it fills a transient space with sync tasks, to-do
 * tasks and a countdown, and later pages reuse it. A page starts out with an empty place for the
 * bar, waits for the fixture, then builds the bar on its space id and in-memory store, and opens
 * the requested popup a little later. The update dialog needs no space, as its version and
 * attachments are plain values made on the spot. Registration ties both kinds of page to routes
 * and screenshot components.
 */
#include "debug/status_bar_debug_pages.h"
#include "core/screenshot/screenshot_wait.h"

#include "core/config/memory_config_service.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/files/service/file/file_service.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "features/task/desktop/app_bar_timer/app_bar_timer_view.h"
#include "features/task/desktop/app_bar_timer/todo_list_popup.h"
#include "debug/debug_fixture_space.h"
#include "core/screenshot/screenshot_registry.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/update/update_dialog.h"
#include "shell/status_bar/global_status_bar.h"
#include "shell/status_bar/global_status_bar_controller.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/small_stores.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorv_ui/popup_overlay.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace zorv {

namespace {

// State shared by the pages of this process. The making lock guards the filling of the other
// members, which spans many suspension points.
struct StatusDebugFixture {
    QTemporaryDir *folder = nullptr; // removed when the application quits
    // Empty until the whole fixture is in place. Empty with the folder set means an attempt that
    // broke off, and that attempt is not repeated.
    QString spaceId;
    MemoryConfigService config;
    // Two pages may ask for the fixture at nearly the same time. The second waits here until the
    // first is done, instead of seeding a second space.
    AsyncMutex making;
};
StatusDebugFixture &statusDebugFixture() {
    // Allocated once and not deleted, so the references handed out by fixtureConfig() stay valid
    // until the process ends, even while other statics are being destroyed.
    static StatusDebugFixture *fixture = new StatusDebugFixture;
    return *fixture;
}

// Stores one sync task whose times are given as ages in milliseconds. 4000 and 60000 mean updated
// four seconds ago and created a minute ago. The created age must be at least the updated age, or
// the task would be updated before it was created.
QCoro::Task<> statusDebugInsert(SyncTaskDao &dao, SyncTaskStatus status, SyncOperation op, SyncTaskType type,
                                std::optional<QString> dataType, QStringList targets, std::int64_t updatedAgoMs,
                                std::int64_t createdAgoMs, int progress = 0, std::optional<QString> error = std::nullopt) {
    // Read once, so the distance between the two times is exactly the difference of the two ages.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    SyncTask r;
    r.taskId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.status = status;
    r.operation = op;
    r.type = type;
    r.dataType = dataType;
    r.targetUuids = sync::encodeUuidList(targets);
    r.progress = progress;
    r.errorMessage = error;
    r.createdAt = now - createdAgoMs;
    r.updatedAt = now - updatedAgoMs;
    // A finish time goes with the completed status alone. Failed and cancelled tasks keep theirs
    // unset.
    if (status == SyncTaskStatus::completed)
        r.completedAt = r.updatedAt;
    r.deletable = 1;
    co_await dao.insert(r);
}

// Makes n random ids that belong to no record of the fixture. They serve where a task needs a
// number of targets rather than real ones.
QStringList statusDebugTargets(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QUuid::createUuid().toString(QUuid::WithoutBraces);
    return out;
}
QString statusDebugSpaceName() { return QStringLiteral("演示空间"); }
QStringList statusDebugNodeNames() { return {QStringLiteral("收集变更"), QStringLiteral("撰写草稿")}; }

// Created a day ago and, if completed, finished an hour ago, so the finish comes after the
// creation.
ZorvTask statusDebugTask(const QString &name, bool urgent, bool important, int difficulty, bool completed) {
    ZorvTask t;
    t.name = name;
    t.urgency = urgent;
    t.importance = important;
    t.difficulty = difficulty;
    t.isCompleted = completed;
    t.createTime = Moment::now().addDays(-1);
    if (completed)
        t.completeDate = Moment::now().addSeconds(-3600);
    return t;
}

// A page with a body and the status bar along its bottom edge.
class StatusBarDebugPage : public QWidget {
public:
    // Lays out the body and an empty place for the bar. The bar itself has to wait, because its
    // controller takes the space id, which exists once the fixture is made.
    explicit StatusBarDebugPage(StatusBarDebugPages::Popup popup) : _popup(popup) {
        setObjectName(QStringLiteral("StatusBarDebugPage"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto *body = new QWidget;
        auto *b = new QVBoxLayout(body);
        b->setContentsMargins(32, 28, 32, 28);
        auto *title = new DesktopText(QStringLiteral("状态栏 · 菜单、面包屑、任务倒计时与同步状态"), [](const DesktopTheme &t) {
            DesktopTextStyle s = DesktopLayoutTokens::dialogTitleStyle(t);
            s.size = 18;
            return s;
        });
        b->addWidget(title);
        b->addStretch(1);
        col->addWidget(body, 1);
        // Stays empty until showBar(). The body has the stretch, so the bar later takes its own
        // height at the bottom edge.
        _barHost = new QVBoxLayout;
        col->addLayout(_barHost);
        QPointer<StatusBarDebugPage> self(this);
        // The lambda captures nothing and gets the pointer as a parameter on purpose: parameters
        // are copied into the coroutine's frame, while captures would die with the temporary
        // lambda at the first suspension.
        fireAndForget([](QPointer<StatusBarDebugPage> self) -> QCoro::Task<> {
            co_await StatusBarDebugPages::ensureFixtureSpace();
            // The page may have been deleted while the fixture was being made.
            if (self)
                self->showBar();
        }(self));
    }

protected:
    // The runner goes on to the next route: the popups opened here go with this page.
    void hideEvent(QHideEvent *event) override {
        // Hides all popups of the overlay found from this page, not just the one opened here. A
        // page without a popup leaves the overlay alone.
        if (_popup != StatusBarDebugPages::Popup::none)
            if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(this))
                for (ui::PopupWindowWidget *popup : overlay->popups())
                    ui::hideDropMenu(popup);
        QWidget::hideEvent(event);
    }

private:
    // Runs once, after ensureFixtureSpace() has finished, since it reads the space id at this
    // moment and passes it on for good.
    void showBar() {
        auto *controller =
            new GlobalStatusBarController(StatusBarDebugPages::fixtureSpaceId(), StatusBarDebugPages::fixtureConfig(), this);
        StatusBarBreadcrumbItem repo;
        repo.title = QStringLiteral("产品文档");
        StatusBarBreadcrumbItem page;
        page.title = QStringLiteral("发布计划 2026 🚀");
        // Takes a new title and drops it, so editing the last breadcrumb changes no data. The
        // first breadcrumb gets no such handler.
        page.onTitleChanged = [](QString) -> QCoro::Task<> { co_return; };
        _bar = new GlobalStatusBar(controller, {}, {repo, page});
        _barHost->addWidget(_bar);
        if (_popup == StatusBarDebugPages::Popup::none)
            return;
        QPointer<StatusBarDebugPage> self(this);
        // The popups are given a widget of the bar, which was added to the layout just now. The
        // delay lets the bar be laid out and start loading first.
        screenshotLater(std::chrono::milliseconds(700), this, [self] {
            if (!self || !self->_bar)
                return;
            // Popup::none has returned above, so the else branch stands for the to-do popup.
            if (self->_popup == StatusBarDebugPages::Popup::sync)
                SyncListPopup::show(self->_bar->syncButton(), self->_bar->statusController());
            else
                TodoListPopup::show(self->_bar->timerView(), self->_bar->statusController()->timerController());
        });
    }

    StatusBarDebugPages::Popup _popup;
    QVBoxLayout *_barHost;
    // Null until showBar() has run. The layout makes the bar a child of this page, which deletes
    // it.
    GlobalStatusBar *_bar = nullptr;
};

} // namespace

QString StatusBarDebugPages::fixtureSpaceId() { return statusDebugFixture().spaceId; }

// The store exists from the first call on, but holds no countdown until ensureFixtureSpace() has
// written it.
ConfigService &StatusBarDebugPages::fixtureConfig() { return statusDebugFixture().config; }

// Fills the fixture on the first call and returns at once on later ones. A standard exception is
// logged and not passed on, so callers continue in that case too, with an empty space id.
QCoro::Task<> StatusBarDebugPages::ensureFixtureSpace() {
    StatusDebugFixture &fixture = statusDebugFixture();
    auto locking = fixture.making.lock();
    // Held to the end of the coroutine, so the check below sees a finished or a broken-off
    // attempt, not one still under way.
    AsyncMutex::Guard guard = co_await locking;
    if (!fixture.spaceId.isEmpty() || fixture.folder)
        co_return; // made, or failed once
    try {
        const QString spaceId = addTransientDebugSpace(fixture.folder, statusDebugSpaceName());

        // The one real file behind the sync tasks. Its id heads the target list of the upload
        // below, followed by four random ids, which makes five targets.
        ZorvFileInfo report;
        report.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        report.name = QStringLiteral("季度报告.pdf");
        report.size = 1536;
        co_await ZorvFileServiceImpl::getInstance(spaceId).createFile(report);

        const QString dbPath = co_await SpaceUtil::getDatabasePath(spaceId);
        SyncTaskDao &dao = SyncTaskDao::getInstance(dbPath);
        QStringList files;
        files << report.uuid;
        for (int i = 0; i < 4; ++i)
            files << QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QStringList noteTargets = statusDebugTargets(3);
        const QStringList messageTargets = statusDebugTargets(4);
        const QStringList none;
        const std::optional<QString> noteKind = QStringLiteral("note");
        const std::optional<QString> docNodeKind = QStringLiteral("docNode");
        const std::optional<QString> timeout = QStringLiteral("连接服务器超时：请检查网络后重试");
        // Six tasks cover the five statuses, running twice: once with progress and targets, once
        // with neither. Their ages run from seconds to weeks, so different forms of relative time
        // come up.
        co_await statusDebugInsert(dao, SyncTaskStatus::running, SyncOperation::upload, SyncTaskType::file, std::nullopt, files,
                                   4000, 60000, 40);
        co_await statusDebugInsert(dao, SyncTaskStatus::running, SyncOperation::reload, SyncTaskType::data, std::nullopt, none,
                                   20000, 30000, 0);
        // 59000 ms is just short of a minute, the edge between seconds and minutes.
        co_await statusDebugInsert(dao, SyncTaskStatus::pending, SyncOperation::sync, SyncTaskType::data, noteKind, noteTargets,
                                   59000, 2 * 3600000);
        co_await statusDebugInsert(dao, SyncTaskStatus::failed, SyncOperation::download, SyncTaskType::data, docNodeKind, none,
                                   90 * 60000, 26 * 3600000, 0, timeout);
        co_await statusDebugInsert(dao, SyncTaskStatus::completed, SyncOperation::syncTimer, SyncTaskType::data, std::nullopt,
                                   none, 3 * 3600000, 3 * 86400000LL);
        // The LL suffix matters here: 45 * 86400000 is 3,888,000,000, more than a 32-bit int can
        // hold.
        co_await statusDebugInsert(dao, SyncTaskStatus::cancelled, SyncOperation::syncImport, SyncTaskType::message,
                                   std::nullopt, messageTargets, 20 * 86400000LL, 45 * 86400000LL);

        TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
        // The flags cover all four pairs of urgent and important. The fourth task has an empty
        // name and the last one is completed.
        const QList<ZorvTask> fixtureTasks = {
            statusDebugTask(QStringLiteral("整理发布说明"), true, true, 4, false),
            statusDebugTask(QStringLiteral("回复客户邮件 ✉️"), true, false, 2, false),
            statusDebugTask(QStringLiteral("评审设计稿"), false, true, 5, false),
            statusDebugTask(QString(), false, false, 7, false),
            statusDebugTask(QStringLiteral("更新依赖版本"), false, false, 1, true)};
        // The returned task is the one to use from here on: its uuid links the two nodes and the
        // countdown to it.
        const ZorvTask running = co_await tasks.createTask(fixtureTasks[0]);
        const QStringList fixtureNames = statusDebugNodeNames();
        // One node done and one open, so the task stands at one of two.
        ZorvTaskNode first;
        first.taskId = running.uuid;
        first.name = fixtureNames[0];
        first.isCompleted = true;
        co_await tasks.createTaskNode(first);
        ZorvTaskNode second;
        second.taskId = running.uuid;
        second.name = fixtureNames[1];
        co_await tasks.createTaskNode(second);
        // Starts at 1 because the first task was created above.
        for (int i = 1; i < fixtureTasks.size(); ++i)
            co_await tasks.createTask(fixtureTasks[i]);

        // A countdown of 25 minutes that started 7 minutes 30 seconds ago.
        MemoryConfigService &config = fixture.config;
        config.writeConfig<QString>(TaskTimerKeys::taskId, running.uuid);
        config.writeConfig<qint64>(TaskTimerKeys::maxDuration, qint64(1500000));
        config.writeConfig<qint64>(TaskTimerKeys::totalDuration, qint64(0));
        config.writeConfig<bool>(TaskTimerKeys::isRunning, true);
        // No time is accumulated yet, so the whole progress comes from this start time: 1500000 -
        // 450000 leaves 1050000 ms, or 17 minutes 30 seconds, at the moment of writing. A capture
        // made later shows less.
        config.writeConfig<qint64>(TaskTimerKeys::lastTime, QDateTime::currentMSecsSinceEpoch() - 450000);
        // Set last, as other code takes a non-empty id to mean that tasks, nodes and countdown are
        // all there.
        fixture.spaceId = spaceId;
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[StatusBarDebugPages] fixture failed: ") + QString::fromUtf8(e.what()));
    }
}

QWidget *StatusBarDebugPages::makeStatusBarPage(Popup popup) { return new StatusBarDebugPage(popup); }

// Opens the dialog over an otherwise empty page. The overlay has to exist before
// UpdateDialog::show() starts, which happens before the page is returned and shown.
QWidget *StatusBarDebugPages::makeUpdateDialogPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("UpdateDialogDebugPage"));
    // The dialog opens in the page's own popup layer: it is captured with the page and goes with it.
    new ui::PopupOverlay(page);
    AppVersion v;
    v.id = 12;
    v.title = QStringLiteral("秋季更新 · 任务倒计时与同步面板");
    v.versionCode = QStringLiteral("1.2.0");
    v.content = QStringLiteral("• 状态栏新增任务倒计时和待办弹窗\n• 同步任务面板支持筛选与重试\n• 修复若干已知问题");
    VersionAttachment deb;
    deb.id = 1;
    deb.fileName = QStringLiteral("zorvline_1.2.0_amd64.deb");
    // 48 MiB plus 314572 bytes, about 48.3 MiB, so the size has a fraction to show.
    deb.fileSize = 48 * 1048576 + 314572;
    deb.fileUrl = QStringLiteral("https://update.zorvline.invalid/files/zorvline_1.2.0_amd64.deb");
    // The other two attachments start as copies of the first, so a field not set again keeps its
    // value: both keep the URL, and the third also keeps the size.
    VersionAttachment arm = deb;
    arm.id = 2;
    arm.fileName = QStringLiteral("ZORVLINE_1.2.0_ARM64.DEB");
    arm.fileSize = 46 * 1048576;
    VersionAttachment dmg = deb;
    dmg.id = 3;
    dmg.fileName = QStringLiteral("Zorvline-1.2.0.dmg");
    v.attachments = {deb, arm, dmg};
    fireAndForget(UpdateDialog::show(page, v));
    return page;
}

void StatusBarDebugPages::registerRoutes() {
    const std::pair<QString, Popup> bars[] = {{statusBarRoute, Popup::none}, {syncPopupRoute, Popup::sync}, {todoPopupRoute, Popup::todo}};
    for (const auto &[route, popup] : bars) {
        RouteTable::addExtraRoute(route);
        // A plain copy for the lambda: C++17 does not allow capturing a structured binding, and a
        // reference into the local array would dangle once this function returns.
        const Popup which = popup;
        Routes::setBuilder(route, [which](QWidget *, const RouteState &) -> QWidget * { return makeStatusBarPage(which); });
    }
    RouteTable::addExtraRoute(updateDialogRoute);
    Routes::setBuilder(updateDialogRoute, [](QWidget *, const RouteState &) -> QWidget * { return makeUpdateDialogPage(); });
    // The component shows the bar without a popup. The two popup scenes are registered as routes
    // alone.
    ScreenshotRegistry::registerComponent(QStringLiteral("status_bar"),
                                          {QStringLiteral("状态栏（同步、倒计时、面包屑）"), 1200, 800,
                                           [](QWidget *) { return makeStatusBarPage(Popup::none); }});
    ScreenshotRegistry::registerComponent(QStringLiteral("update_dialog"),
                                          {QStringLiteral("更新对话框"), 1200, 800, [](QWidget *) { return makeUpdateDialogPage(); }});
}

} // namespace zorv
