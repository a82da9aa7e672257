/*
 * Feeds the project tab with the project list, its search and the selection, and carries out
 * create, edit and delete. Each operation fetches the current space's device client anew; storage
 * goes through its project manager, deletion and exchange with other devices through
 * ProjectDeviceSync. Project and sync events lead to scheduleRefresh() and from there to
 * loadProjects(), while a device coming online leads to a delayed pullProjects(). A successful
 * write loads the list again instead of editing it in place. After an await, members may be used
 * only once the controller is known to be alive.
 */
#include "features/ai/ui/employee/project_tab/project_tab_controller.h"
#include "moc_project_tab_controller.cpp"

#include "features/lan/service/device_manager_service.h"
#include "core/space/space_util.h"
#include "features/ai/service/project/project_device_sync.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/service/project_manager.h"

#include <QPointer>
#include <QUuid>

namespace zorv {

namespace {

QString projectTabError(std::exception_ptr e) { return describeException(e).text; }

} // namespace

// A null clock means the system clock; both timers run on the clock chosen here.
ProjectTabController::ProjectTabController(std::shared_ptr<pilot::AgentClock> clock, QObject *parent)
    : ui::MvcController(parent), _clock(clock ? std::move(clock) : pilot::AgentClock::system()) {
    ProjectDeviceSync::ensure();
}

ProjectTabController::~ProjectTabController() { *_alive = false; }

// Null without a current space or before its client is initialized. Initialized does not mean
// connected, which is why broadcastProject() and pullProjects() also ask isConnected().
pilot::DeviceClient *ProjectTabController::deviceClient() {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return nullptr;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    return client.isInitialized() ? &client : nullptr;
}

void ProjectTabController::onInit(QWidget *, ui::MvcView *) { start(); }

void ProjectTabController::start() {
    subscribe();
    fireAndForget(loadProjects());
}

// Old subscriptions are cancelled first, so a repeated call does not double them. The handlers
// capture plain `this`, so they must not outlive the controller; onDispose() cancels them. Without
// a ready client only the device subscription is made.
void ProjectTabController::subscribe() {
    _projectSub.cancel();
    _syncSub.cancel();
    if (pilot::DeviceClient *client = deviceClient()) {
        _projectSub = client->projectManager().onProjectChanged().subscribe([this](const pilot::ProjectChangeEvent &) { scheduleRefresh(); });
        // A pull that changed projects names them.
        _syncSub = client->onSyncEvent().subscribe([this](const pilot::DataSyncEvent &event) {
            if (!event.projectIds.isEmpty())
                scheduleRefresh();
        });
    }
    _deviceSub.cancel();
    _deviceSub = DeviceManagerService::instance().onDeviceEvent().subscribe([this](const pilot::DeviceEvent &event) {
        if (event.type != pilot::DeviceEventType::online)
            return;
        const std::weak_ptr<bool> alive = _alive;
        // The new timer takes the place of a pending one, so several devices coming online shortly
        // after each other lead to one pull.
        _deviceTimer = _clock->startTimer(std::chrono::milliseconds(kDeviceOnlineDelayMs), false, [this, alive] {
            if (!alive.expired())
                fireAndForget(pullProjects());
        });
    });
}

// Carries over what the user sees: keyword, list, selection and loading state. Subscriptions,
// timers and the load generation remain each controller's own.
void ProjectTabController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<ProjectTabController *>(previous);
    if (!old)
        return;
    _searchKeyword = old->_searchKeyword;
    _projects = old->_projects;
    _selectedUuid = old->_selectedUuid;
    _loading = old->_loading;
}

// Subscriptions go before the timers, so no event can start a timer that was just dropped.
void ProjectTabController::onDispose() {
    _projectSub.cancel();
    _syncSub.cancel();
    _deviceSub.cancel();
    _refreshTimer.reset();
    _deviceTimer.reset();
    ui::MvcController::onDispose();
}

int ProjectTabController::activeSubscriptions() const {
    return (_projectSub.isActive() ? 1 : 0) + (_syncSub.isActive() ? 1 : 0) + (_deviceSub.isActive() ? 1 : 0);
}

// Each call restarts the delay, so a burst of events ends in one load. The counter counts the
// requests, not the loads.
void ProjectTabController::scheduleRefresh() {
    ++_scheduledRefreshes;
    // A weak reference does not keep the flag alive: once the controller is gone it has expired,
    // and a late tick does nothing.
    const std::weak_ptr<bool> alive = _alive;
    _refreshTimer = _clock->startTimer(std::chrono::milliseconds(kRefreshDebounceMs), false, [this, alive] {
        if (!alive.expired())
            fireAndForget(loadProjects());
    });
}

QCoro::Task<> ProjectTabController::loadProjects() {
    QPointer<ProjectTabController> self(this);
    // Loads may overlap: only the newest one started sets the list and ends the loading.
    const int generation = ++_loadGeneration;
    _loading = true;
    updateView();
    try {
        pilot::DeviceClient *client = deviceClient();
        // Thrown into the catch below, so a client that is not ready takes the same path as a
        // failed read.
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        QList<pilot::ProjectEntity> loaded = co_await client->projectManager().getAllProjects();
        // If load 2 starts while load 1 waits, load 1 returns with generation 1 against 2 and its
        // result is dropped. `self` is tested first because the comparison reads a member.
        if (!self || generation != _loadGeneration)
            co_return;
        _projects = std::move(loaded);
        // A selection whose project is no longer in the list is dropped, so after a successful
        // load it names a listed project or nothing.
        if (_selectedUuid) {
            bool present = false;
            for (const pilot::ProjectEntity &p : _projects)
                present = present || p.uuid == *_selectedUuid;
            if (!present)
                _selectedUuid.reset();
        }
    } catch (...) {
        LogUtil::print(QStringLiteral("加载项目列表失败: ") + projectTabError(std::current_exception()));
        // _emptyOnFailedLoad decides whether a failure empties the list or leaves the old one; an
        // overtaken load may not empty it. The selection is left alone here.
        if (self && generation == _loadGeneration && _emptyOnFailedLoad)
            _projects.clear();
    }
    if (!self || generation != _loadGeneration)
        co_return;
    _loading = false;
    // Counts failed loads too, but not overtaken ones.
    ++_completedLoads;
    updateView();
}

// Ignores case and keeps the list's order; a hit in title or description is enough, and a missing
// description is searched as empty text. The keyword is not trimmed, so " ab" does not find a
// title "ab".
QList<pilot::ProjectEntity> ProjectTabController::filteredProjects() const {
    if (_searchKeyword.isEmpty())
        return _projects;
    const QString keyword = _searchKeyword.toLower();
    QList<pilot::ProjectEntity> out;
    for (const pilot::ProjectEntity &p : _projects) {
        if (p.title.toLower().contains(keyword) || p.description.value_or(QString()).toLower().contains(keyword))
            out.append(p);
    }
    return out;
}

// Looks the uuid up in the loaded list, so it gives nothing when the selected project is not
// there, for example after a failed load emptied the list.
std::optional<pilot::ProjectEntity> ProjectTabController::selectedProject() const {
    if (!_selectedUuid)
        return std::nullopt;
    for (const pilot::ProjectEntity &p : _projects) {
        if (p.uuid == *_selectedUuid)
            return p;
    }
    return std::nullopt;
}

void ProjectTabController::selectProject(const QString &uuid) {
    // Selecting the same project again causes no view update.
    if (_selectedUuid == uuid)
        return;
    _selectedUuid = uuid;
    updateView();
}

void ProjectTabController::setSearchKeyword(const QString &text) {
    _searchKeyword = text;
    updateView();
}

void ProjectTabController::clearSearch() {
    _searchText.clear();
    _searchKeyword.clear();
    updateView();
}

// "  a b " becomes "a b" and "   " becomes no value, so a blank form field is stored as absent
// rather than as empty text.
std::optional<QString> ProjectTabController::optionalText(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Only builds the record; storing it is up to createProject(). A blank name is the one reason for
// no result, the other fields may be blank.
std::optional<pilot::ProjectEntity> ProjectTabController::newProject(const QString &name, const QString &description,
                                                                     const QString &workPath, const QString &gitUrl) {
    const QString title = name.trimmed();
    if (title.isEmpty())
        return std::nullopt;
    pilot::ProjectEntity p;
    p.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p.title = title;
    p.description = optionalText(description);
    p.workPath = optionalText(workPath);
    p.gitUrl = optionalText(gitUrl);
    p.deleted = 0;
    p.createTime = Moment::now();
    // Copied instead of asking the clock again, so both times of a new project are equal.
    p.updateTime = p.createTime;
    return p;
}

// Errors end here in the log, so a failed broadcast does not keep createProject() or
// updateProject() from reloading. Without a connection it does nothing.
QCoro::Task<> ProjectTabController::broadcastProject(QString uuid) {
    pilot::DeviceClient *client = deviceClient();
    if (!client || !client->isConnected())
        co_return;
    try {
        co_await ProjectDeviceSync::broadcastProjectToAllDevices(*client, uuid);
    } catch (...) {
        LogUtil::print(QStringLiteral("广播项目数据失败: ") + projectTabError(std::current_exception()));
    }
}

// Does not reload the list itself: projects changed by the pull arrive through the sync event
// handler in subscribe().
QCoro::Task<> ProjectTabController::pullProjects() {
    pilot::DeviceClient *client = deviceClient();
    if (!client || !client->isConnected())
        co_return;
    ++_pulls;
    try {
        co_await ProjectDeviceSync::syncProjectsFromDevices(*client);
    } catch (...) {
        LogUtil::print(QStringLiteral("同步项目数据失败: ") + projectTabError(std::current_exception()));
    }
}

// Runs in a fixed order: store, broadcast, reload, select. If storing throws, the other steps are
// skipped and the error is logged.
QCoro::Task<> ProjectTabController::createProject(pilot::ProjectEntity project) {
    QPointer<ProjectTabController> self(this);
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        const pilot::ProjectEntity stored = co_await client->projectManager().createProject(project);
        if (!self)
            co_return;
        co_await broadcastProject(stored.uuid);
        if (!self)
            co_return;
        co_await loadProjects();
        if (!self)
            co_return;
        // Selected last, because selectedProject() finds only projects already in the loaded list;
        // the uuid is that of the stored record.
        selectProject(stored.uuid);
    } catch (...) {
        LogUtil::print(QStringLiteral("创建项目失败: ") + projectTabError(std::current_exception()));
    }
}

QCoro::Task<> ProjectTabController::updateProject(pilot::ProjectEntity project) {
    QPointer<ProjectTabController> self(this);
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        co_await client->projectManager().updateProject(project);
        if (!self)
            co_return;
        co_await broadcastProject(project.uuid);
        if (!self)
            co_return;
        co_await loadProjects();
    } catch (...) {
        LogUtil::print(QStringLiteral("更新项目失败: ") + projectTabError(std::current_exception()));
    }
}

// Reads the stored project and applies `change` to it, instead of to the copy in _projects, which
// may be older; fields that `change` leaves alone thus keep the values just read.
QCoro::Task<> ProjectTabController::changeProject(QString uuid, std::function<bool(pilot::ProjectEntity &)> change) {
    QPointer<ProjectTabController> self(this);
    std::optional<pilot::ProjectEntity> current;
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        current = co_await client->projectManager().getProject(uuid);
    } catch (...) {
        LogUtil::print(QStringLiteral("更新项目失败: ") + projectTabError(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Deleted in the meantime: nothing is written, the user is told, and the reload takes the
    // project off the list.
    if (!current) {
        if (onNotice)
            onNotice(QStringLiteral("项目已被删除，修改没有写入"));
        co_await loadProjects();
        co_return;
    }
    // False from `change` means there is nothing to write, so neither an update nor a broadcast
    // follows.
    if (!change(*current))
        co_return;
    co_await updateProject(*current);
}

QCoro::Task<> ProjectTabController::deleteProject(QStringList uuids) {
    QPointer<ProjectTabController> self(this);
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        // Deleted one after another; the first that throws ends the loop. With three uuids and a
        // failure at the second, the first stays deleted and the third is not tried.
        for (const QString &uuid : uuids) {
            co_await ProjectDeviceSync::deleteProjectWithSync(*client, uuid);
            if (!self)
                co_return;
        }
        // Dropped before the reload, whose first step updates the view, so a deleted project is no
        // longer selected by then.
        if (_selectedUuid && uuids.contains(*_selectedUuid))
            _selectedUuid.reset();
        co_await loadProjects();
    } catch (...) {
        LogUtil::print(QStringLiteral("删除项目失败: ") + projectTabError(std::current_exception()));
    }
}

} // namespace zorv
