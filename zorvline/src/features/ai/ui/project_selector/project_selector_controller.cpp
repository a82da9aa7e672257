/*
 * Keeps the list of projects, the current selection and the work paths for one optional AI
 * employee in step with the agent that serves it. With an employee, the agent proxy is obtained
 * first and then the projects are loaded; without one, or when the proxy fails, only the local
 * project load runs. A finished load restores the agent's project, and a user's choice travels the
 * other way, to the agent, then the change callback, then the work path check. The coroutines may
 * outlive the controller, so members are touched after a suspension only once a QPointer to it has
 * been tested.
 */
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "moc_project_selector_controller.cpp"

#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "features/ai/ui/project_selector/project_picker_dialog.h"
#include "features/ai/ui/project_selector/work_path_dialog.h"
#include "features/ai/ui/shared/composer_popup.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/file_picker/agent_file_proxy.h"
#include "parts/file_picker/agent_proxy_file_system_adapter.h"
#include "parts/file_picker/file_picker_dialog.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/entity/project_data.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/project_manager.h"

#include <QApplication>
#include <QTimer>
#include <QUuid>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace {

// Builds the structured part of a log entry. The exception text is written last under "error", so
// it would replace a field of that name; waitForProjectLoad has no exception to pass and supplies
// "error" as an ordinary field instead.
Json projectSelectorExtra(std::initializer_list<std::pair<const char *, QString>> fields, std::exception_ptr error = nullptr) {
    Json extra = Json::object();
    for (const auto &[key, value] : fields)
        extra[key] = value.toStdString();
    if (error)
        extra["error"] = AILogger::errorText(error).toStdString();
    return extra;
}

// A missing text and an empty one count the same here: both mean there is no value to use.
bool projectSelectorFilled(const std::optional<QString> &text) { return text && !text->isEmpty(); }

} // namespace

ProjectSelectorController::ProjectSelectorController(ProjectSelectorOptions options, QObject *parent)
    : MvcContextController(parent), employeeId(std::move(options.employeeId)), clock(pilot::AgentClock::system()) {
    // Loading is on from construction, before any load has started. The change subscriptions skip
    // their reload while it is on, so events arriving while the agent proxy is still being fetched
    // do not start a project load of their own.
    setIsLoading(true);
}

ProjectSelectorController::~ProjectSelectorController() {
    // The dialog was built with a raw pointer to this controller, so it must not stay open after
    // it.
    if (_dialog)
        closeDesktopDialog(_dialog);
}

// Looks the selection up in the current list and returns a copy. A selected uuid that the list
// does not hold gives nullopt, so a set selectedProjectUuid does not guarantee a project here.
std::optional<pilot::ProjectEntity> ProjectSelectorController::selectedProject() const {
    if (!selectedProjectUuid)
        return std::nullopt;
    for (const pilot::ProjectEntity &p : projects)
        if (p.uuid == *selectedProjectUuid)
            return p;
    return std::nullopt;
}

pilot::ProjectData ProjectSelectorController::projectData(const pilot::ProjectEntity &project) {
    pilot::ProjectData d;
    d.projectUuid = project.uuid;
    d.projectName = project.title;
    d.projectContext = project.description;
    d.workPath = project.workPath;
    return d;
}

void ProjectSelectorController::didChangeDependencies() {
    MvcContextController::didChangeDependencies();
    // This hook can run more than once, while the loads must start once. ensureLoaded sets the
    // same flag, so whichever of the two comes first starts them.
    if (initialised)
        return;
    initialised = true;
    initDeviceClient();
}

void ProjectSelectorController::initDeviceClient() {
    // The client belongs to the space that is current at this moment; the later steps reuse the
    // stored pointer and ask for the current space again only when it is null.
    deviceClient = &pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId());
    if (projectSelectorFilled(employeeId)) {
        subscribePmChanges();
        _pendingAgentLoad.emplace(loadAgentProxy());
    } else {
        _pendingProjectLoad.emplace(loadProjects());
    }
}

void ProjectSelectorController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<ProjectSelectorController *>(previous);
    if (!old)
        return;
    projects = old->projects;
    selectedProjectUuid = old->selectedProjectUuid;
    setIsLoading(old->isLoading());
    projectWorkPaths = old->projectWorkPaths;
    onProjectChanged = old->onProjectChanged;
    deviceClient = old->deviceClient;
    agentProxy = old->agentProxy;
    employee = old->employee;
    agentProjectUuid = old->agentProjectUuid;
    clock = old->clock;
    // The handlers hold a pointer to the controller that subscribed, so subscriptions are not
    // carried over: the old ones are dropped and this controller makes its own below. That must
    // come after deviceClient and agentProxy are copied, because both subscribe methods read them.
    old->_pmSubscription = zorv::Subscription();
    old->_agentSubscription = zorv::Subscription();
    if (deviceClient)
        subscribePmChanges();
    if (agentProxy)
        subscribeAgentEvents();
}

void ProjectSelectorController::onDispose() {
    _pmSubscription = zorv::Subscription();
    _agentSubscription = zorv::Subscription();
    MvcContextController::onDispose();
}

// Fetches the employee record, then the agent proxy, then the agent's current project, and finally
// runs a project load that uses all three. Each step has its own wait of loadLimit. Failing to get
// the record or the current project is only logged, while a failure of the proxy step or a project
// load that overruns leads to the local fallback at the end.
QCoro::Task<> ProjectSelectorController::loadAgentProxy() {
    if (!deviceClient || !projectSelectorFilled(employeeId))
        co_return;
    QPointer<ProjectSelectorController> self(this);
    // Client, id and clock are copied into the coroutine so that the waits do not depend on
    // members of a controller that may be destroyed meanwhile.
    pilot::DeviceClient *client = deviceClient;
    const QString id = *employeeId;
    const std::shared_ptr<pilot::AgentClock> waits = clock;
    try {
        std::optional<pilot::AiEmployeeEntity> found = co_await composerBounded(client->employeeManager().getEmployee(id), waits, loadLimit);
        if (!self)
            co_return;
        if (found)
            employee = std::move(found);
    } catch (...) {
        if (!self)
            co_return;
        AILogger::warning(QStringLiteral("ProjectSelector: 获取 Employee 失败"),
                          projectSelectorExtra({{"employeeId", id}}, std::current_exception()));
    }
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and the
    // fallback load is awaited after the handler has ended.
    std::exception_ptr failure;
    try {
        const std::optional<QString> owner = employee ? employee->currentDeviceId : std::nullopt;
        std::shared_ptr<pilot::CachedAgentProxy> proxy =
            co_await composerBounded(client->getOrCreateAgentProxy(id, employee, owner, true), waits, loadLimit);
        if (!self)
            co_return;
        agentProxy = proxy;
        // Needs agentProxy to be set already, as it subscribes through that member.
        subscribeAgentEvents();
        try {
            const std::optional<QString> uuid = co_await composerBounded(proxy->getCurrentProjectUuidAsync(), waits, loadLimit);
            if (!self)
                co_return;
            agentProjectUuid = uuid;
        } catch (...) {
            if (!self)
                co_return;
            AILogger::warning(QStringLiteral("ProjectSelector: 获取当前项目 UUID 超时/失败"),
                              projectSelectorExtra({{"employeeId", id}}, std::current_exception()));
            agentProjectUuid.reset();
        }
        // Makes the next successful restore report the project even if it is the one already
        // selected, so the callback hears of it once the agent is connected.
        notifyOnRestore = true;
        _pendingProjectLoad.emplace(loadProjects());
        // A copy is awaited because the member may be replaced by a newer load, or vanish with the
        // controller, during the wait.
        ComposerPendingLoad load = *_pendingProjectLoad;
        const bool ended = co_await load.wait(waits, loadLimit);
        // loadProjects handles its own errors, so an overrun is what has to be raised here to
        // reach the fallback. It can happen without any failure: that load has up to three bounded
        // steps of 4 s each, 12 s in all, against the 4 s allowed here.
        if (!ended)
            throw ComposerWaitTimeout();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure)
        co_return;
    AILogger::warning(QStringLiteral("ProjectSelector: 获取 AgentProxy 失败，退回本地项目加载"),
                      projectSelectorExtra({{"employeeId", id}}, failure));
    // Without the proxy, getAgentProjectUuid falls back to the remembered uuid or the employee
    // record. The new load also raises the generation, say from 1 to 2, so an overrunning load 1
    // gives up at its next check and cannot overwrite the result.
    agentProxy.reset();
    _agentSubscription = zorv::Subscription();
    _pendingProjectLoad.emplace(loadProjects());
    ComposerPendingLoad load = *_pendingProjectLoad;
    const bool ended = co_await load.wait(waits, loadLimit);
    (void)ended;
}

void ProjectSelectorController::subscribeAgentEvents() {
    // The old handle goes first, so calling this with no proxy leaves no subscription to a former
    // agent.
    _agentSubscription = zorv::Subscription();
    if (!agentProxy)
        return;
    QPointer<ProjectSelectorController> self(this);
    _agentSubscription = agentProxy->agentProxy().onEvent().subscribe([self](const pilot::AgentEvent &event) {
        if (!self || event.type != pilot::AgentEventType::configChanged)
            return;
        // The event data is free-form JSON, so presence and type are tested before the value is
        // read: get<std::string>() on a non-string would throw inside the event handler.
        const auto type = event.data.find("configType");
        if (type == event.data.end() || !type->is_string() || type->get<std::string>() != "project")
            return;
        if (!self->isLoading())
            fireAndForget(self->loadProjects());
    });
}

void ProjectSelectorController::subscribePmChanges() {
    _pmSubscription = zorv::Subscription();
    if (!deviceClient)
        return;
    QPointer<ProjectSelectorController> self(this);
    _pmSubscription = deviceClient->projectManager().onProjectChanged().subscribe([self](const pilot::ProjectChangeEvent &) {
        if (self && !self->isLoading())
            fireAndForget(self->loadProjects());
    });
}

// Picks the agent's project by freshness: the proxy's current value, then the uuid remembered from
// the last query or choice, then the employee record. If the proxy gives an empty uuid and "B" is
// remembered, the result is "B" whatever the record says. An empty result means that the agent has
// no project.
QString ProjectSelectorController::getAgentProjectUuid() const {
    if (agentProxy)
        if (const std::optional<QString> current = agentProxy->getCurrentProjectUuid(); projectSelectorFilled(current))
            return *current;
    if (projectSelectorFilled(agentProjectUuid))
        return *agentProjectUuid;
    if (employee && employee->projectUuid)
        return *employee->projectUuid;
    return QString();
}

QCoro::Task<> ProjectSelectorController::loadProjects() {
    QPointer<ProjectSelectorController> self(this);
    // The newest load started decides: one that ran out of its wait or overlapped a newer one
    // would bring back older data.
    const int generation = ++_loadGeneration;
    // Tests the pointer before the generation, since the counter lives in the controller. It is
    // asked after each suspension; a load that is no longer current leaves without touching the
    // list or the loading flag, which the newer load now owns.
    auto current = [&] { return self && generation == self->_loadGeneration; };
    setIsLoading(true);
    updateView();
    pilot::DeviceClient *client = deviceClient ? deviceClient : &pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId());
    const std::shared_ptr<pilot::AgentClock> waits = clock;
    std::exception_ptr failure;
    try {
        QList<pilot::ProjectEntity> list = co_await composerBounded(client->projectManager().getAllProjects(), waits, loadLimit);
        if (!current())
            co_return;
        const QString agentUuid = getAgentProjectUuid();
        // No agent project counts as listed, so nothing is fetched for it. Otherwise a project
        // missing from this device's list is fetched and appended, because restoreSelectedProject
        // can only select what the list contains.
        bool listed = agentUuid.isEmpty();
        for (const pilot::ProjectEntity &p : list)
            listed = listed || p.uuid == agentUuid;
        if (!listed) {
            try {
                std::optional<pilot::ProjectEntity> fetched = co_await composerBounded(loadProject(agentUuid), waits, loadLimit);
                if (!current())
                    co_return;
                if (fetched)
                    list.append(*fetched);
            } catch (...) {
                if (!current())
                    co_return;
                AILogger::warning(QStringLiteral("ProjectSelector: 从远程加载项目失败"),
                                  projectSelectorExtra({{"projectUuid", agentUuid}}, std::current_exception()));
            }
        }
        QMap<QString, QString> paths;
        if (agentProxy || employee) {
            try {
                paths = co_await composerBounded(getProjectWorkPaths(), waits, loadLimit);
            } catch (...) {
                // Losing the paths does not cost the list: the load goes on with an empty map, and
                // a project chosen then is treated as having no work path yet.
                paths.clear();
            }
            if (!current())
                co_return;
        }
        // List, paths and flag change together with no suspension after the last check, so no
        // newer load can slip in between. The restore follows because it searches the new list.
        projects = std::move(list);
        projectWorkPaths = std::move(paths);
        setIsLoading(false);
        restoreSelectedProject();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current())
        co_return;
    if (failure) {
        AILogger::warning(QStringLiteral("ProjectSelector: 加载项目列表失败"),
                          projectSelectorExtra({{"employeeId", employeeId.value_or(QString())}}, failure));
        // The previous projects and paths are kept after a failed load; just the loading state
        // ends.
        setIsLoading(false);
    }
    updateView();
}

// Maps project uuids to work paths, leaving out projects without one. If the list has P1 with "/a"
// and the employee record names P1 with "/b", the second insert replaces the first and P1 maps to
// "/b". A failed query is logged and yields an empty map.
QCoro::Task<QMap<QString, QString>> ProjectSelectorController::getProjectWorkPaths() {
    QMap<QString, QString> paths;
    // A bounded wait may give up on this work and the picker go before it ends: nothing of the
    // picker is read after the query.
    const std::optional<pilot::AiEmployeeEntity> record = employee;
    try {
        pilot::DeviceClient *client = deviceClient ? deviceClient : &pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId());
        const QList<pilot::ProjectEntity> all = co_await client->projectManager().getAllProjects();
        for (const pilot::ProjectEntity &p : all)
            if (projectSelectorFilled(p.workPath))
                paths.insert(p.uuid, *p.workPath);
        // The employee record's path wins for its own project.
        if (record && projectSelectorFilled(record->projectUuid) && projectSelectorFilled(record->workPath))
            paths.insert(*record->projectUuid, *record->workPath);
    } catch (...) {
        AILogger::warning(QStringLiteral("ProjectSelector: 获取项目工作路径失败"), projectSelectorExtra({}, std::current_exception()));
        paths.clear();
    }
    co_return paths;
}

// Looks the project up on this device and, if it is absent, can create it from the employee
// record. That requires the record to name this very uuid and a non-empty project name; otherwise,
// and when the lookup throws, the result is nullopt.
QCoro::Task<std::optional<pilot::ProjectEntity>> ProjectSelectorController::loadProject(QString uuid) {
    pilot::DeviceClient *client = deviceClient ? deviceClient : &pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId());
    const std::optional<pilot::AiEmployeeEntity> record = employee; // the picker may go during the query
    std::optional<pilot::ProjectEntity> found;
    try {
        found = co_await client->projectManager().getProject(uuid);
    } catch (...) {
        AILogger::warning(QStringLiteral("ProjectSelector: 加载项目失败"), projectSelectorExtra({{"projectUuid", uuid}}, std::current_exception()));
        co_return std::nullopt;
    }
    if (found)
        co_return found;
    if (!record || record->projectUuid != uuid || !projectSelectorFilled(record->projectName))
        co_return std::nullopt;
    // The agent works on a project this device does not have: made from the employee record.
    pilot::ProjectEntity made;
    made.uuid = uuid;
    made.spaceId = SpaceUtil::getCurrentSpaceId();
    made.title = *record->projectName;
    made.description = record->projectContext;
    made.workPath = record->workPath;
    made.deleted = 0;
    made.createTime = Moment::now();
    made.updateTime = made.createTime;
    // Saving and announcing are extras: the project is returned even when either fails. The
    // broadcast passes just the uuid, so it is made only after the project is stored, and only
    // while connected.
    bool saved = false;
    try {
        co_await client->projectManager().saveProject(made);
        saved = true;
    } catch (...) {
        AILogger::warning(QStringLiteral("ProjectSelector: 加载项目失败"), projectSelectorExtra({{"projectUuid", uuid}}, std::current_exception()));
    }
    if (saved && client->connectionState() == pilot::DeviceConnectionState::connected) {
        try {
            co_await client->broadcastProjectToAllDevices(uuid);
        } catch (...) {
            // Other devices get it with their next pull.
        }
    }
    co_return made;
}

// Aligns the selection with the agent. A project found in the list is selected, and reported if it
// differs from the selection or a report was requested. One not in the list leaves the selection
// and the pending request untouched for a later load. With no agent project at all, an existing
// selection is cleared and reported as none.
void ProjectSelectorController::restoreSelectedProject() {
    const QString uuid = getAgentProjectUuid();
    if (!uuid.isEmpty()) {
        for (const pilot::ProjectEntity &p : projects) {
            if (p.uuid != uuid)
                continue;
            // Comparing the optional with the uuid also covers an empty selection, which is
            // unequal to any uuid. With "A" selected and "A" restored, only notifyOnRestore causes
            // a report.
            const bool report = selectedProjectUuid != uuid || notifyOnRestore;
            notifyOnRestore = false;
            selectedProjectUuid = uuid;
            if (report)
                reportLater(p);
            return;
        }
        return;
    }
    if (selectedProjectUuid) {
        selectedProjectUuid.reset();
        notifyOnRestore = false;
        reportLater(std::nullopt);
    }
}

void ProjectSelectorController::reportLater(std::optional<pilot::ProjectEntity> project) {
    QPointer<ProjectSelectorController> self(this);
    // The zero timer runs the callback from the event loop, after the load that called this has
    // finished updating the view. The callback is looked up at that time, so one set in the
    // meantime is used.
    QTimer::singleShot(0, this, [self, project] {
        if (self && self->onProjectChanged)
            fireAndForget(self->onProjectChanged(project));
    });
}

// Waits for a started load for at most loadLimit and returns at once if there is none. An overrun
// ends the loading state but does not cancel the load: while it is still the newest, its result is
// applied when it arrives.
QCoro::Task<> ProjectSelectorController::waitForProjectLoad(std::optional<ComposerPendingLoad> load) {
    if (!load)
        co_return;
    QPointer<ProjectSelectorController> self(this);
    const bool ended = co_await load->wait(clock, loadLimit);
    if (ended || !self)
        co_return;
    AILogger::warning(QStringLiteral("ProjectSelector: 项目加载等待超时，结束加载态"),
                      projectSelectorExtra({{"employeeId", employeeId.value_or(QString())}, {"error", QStringLiteral("等待超时")}}));
    setIsLoading(false);
    updateView();
}

QCoro::Task<> ProjectSelectorController::ensureLoaded() {
    QPointer<ProjectSelectorController> self(this);
    if (!initialised) {
        initialised = true;
        initDeviceClient();
        // With an employee just the agent load has been started, and it awaits the project load
        // itself; without one there is only the project load. One wait is enough in both cases.
        const std::optional<ComposerPendingLoad> started = _pendingAgentLoad ? _pendingAgentLoad : _pendingProjectLoad;
        co_await waitForProjectLoad(started);
        co_return;
    }
    // The agent load comes first because it starts or replaces the project load that is awaited
    // next. If nothing is running afterwards and the list is still empty, as after a failed load,
    // one more load is tried.
    co_await waitForProjectLoad(_pendingAgentLoad);
    if (!self)
        co_return;
    co_await waitForProjectLoad(_pendingProjectLoad);
    if (!self)
        co_return;
    const bool running = _pendingProjectLoad && !_pendingProjectLoad->isDone();
    if (!running && projects.isEmpty()) {
        _pendingProjectLoad.emplace(loadProjects());
        co_await waitForProjectLoad(_pendingProjectLoad);
    }
}

QCoro::Task<> ProjectSelectorController::refresh() { co_await loadProjects(); }

QCoro::Task<> ProjectSelectorController::refreshAgentProxy() {
    if (!projectSelectorFilled(employeeId))
        co_return;
    _pendingAgentLoad.emplace(loadAgentProxy());
    co_await waitForProjectLoad(_pendingAgentLoad);
}

// Finds a window to attach popups to: the one of the view, else the active one, else the first
// visible top-level window. The result may be null, and callers must handle that.
QWidget *ProjectSelectorController::dialogContext() const {
    if (context && context->window())
        return context->window();
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return w;
    return nullptr;
}

QCoro::Task<> ProjectSelectorController::openProjectPicker(QWidget *where) {
    QPointer<ProjectSelectorController> self(this);
    QWidget *at = where ? where : dialogContext();
    QVariant result;
    if (pickerOpener) {
        // The copy keeps the function object alive for the whole call. If it is a coroutine
        // lambda, its captures live in that object and would dangle should the static be replaced
        // during the wait.
        const auto opener = pickerOpener;
        result = co_await opener(at, this);
    } else {
        result = co_await ProjectPickerDialog::show(at, this);
    }
    if (!self)
        co_return;
    // Choosing no project has its own result type, so it is not confused with closing the picker,
    // which matches neither type and changes nothing.
    if (result.userType() == qMetaTypeId<ProjectPickerChoice>())
        co_await onProjectSelected(result.value<ProjectPickerChoice>().project);
    else if (result.userType() == qMetaTypeId<ProjectPickerSelectNone>())
        co_await onProjectSelected(std::nullopt);
}

// Applies a choice, with nullopt meaning none. The view shows it at once, then the agent is told,
// then the callback runs, and the work path is looked at last, when the agent already has the
// project.
QCoro::Task<> ProjectSelectorController::onProjectSelected(std::optional<pilot::ProjectEntity> project) {
    QPointer<ProjectSelectorController> self(this);
    selectedProjectUuid = project ? std::optional<QString>(project->uuid) : std::nullopt;
    agentProjectUuid = selectedProjectUuid;
    updateView();
    // The path map is preferred to the entity's own field, as it includes the employee record's
    // path and one entered in the dialog during this session.
    if (project && projectWorkPaths.contains(project->uuid))
        project->workPath = projectWorkPaths.value(project->uuid);
    if (std::shared_ptr<pilot::CachedAgentProxy> proxy = agentProxy) {
        bool failed = false;
        try {
            std::optional<pilot::ProjectData> data;
            if (project)
                data = projectData(*project);
            co_await proxy->setProject(std::move(data));
        } catch (...) {
            failed = true;
            AILogger::warning(QStringLiteral("ProjectSelector: 设置 Agent 项目失败"),
                              projectSelectorExtra({{"projectUuid", project ? project->uuid : QString()}}, std::current_exception()));
        }
        // When the agent refuses the project, neither the callback nor the work path prompt
        // follows.
        if (failed || !self)
            co_return;
    }
    if (onProjectChanged) {
        // Copied for the same reason as the picker's opener: the controller may go while the
        // callback is suspended.
        const ProjectChanged callback = onProjectChanged;
        co_await callback(project);
        if (!self)
            co_return;
    }
    if (!project)
        co_return;
    const QString path = projectWorkPaths.value(project->uuid);
    const QString title = project->title.isEmpty() ? QStringLiteral("项目") : project->title;
    // A known path is first checked on the agent's device and asked for only if missing there;
    // with no path there is nothing to check, so the dialog comes directly.
    if (!path.isEmpty())
        fireAndForget(validatePathAndPrompt(project->uuid, path, title));
    else
        promptLater(project->uuid, title);
}

void ProjectSelectorController::promptLater(QString uuid, QString title) {
    QPointer<ProjectSelectorController> self(this);
    QTimer::singleShot(0, this, [self, uuid, title] {
        if (self)
            fireAndForget(self->showWorkPathDialog(self->dialogContext(), uuid, title));
    });
}

// Shows a progress ring while the agent looks for the path, then opens the dialog only on a
// definite "does not exist". A failed check is logged and does not prompt, unlike checkPathExists,
// which turns a failure into false.
QCoro::Task<> ProjectSelectorController::validatePathAndPrompt(QString uuid, QString path, QString title) {
    std::shared_ptr<pilot::CachedAgentProxy> proxy = agentProxy;
    if (!proxy)
        co_return;
    QPointer<ProjectSelectorController> self(this);
    QPointer<ui::PopupWindowWidget> loading;
    if (QWidget *at = dialogContext()) {
        auto *ring = new ComposerProgressRing(48, 22);
        ring->setObjectName(QStringLiteral("ProjectSelectorPathCheck"));
        ComposerPopupPlacement centred;
        centred.takesKeyboard = false;
        // The popup is placed by its bottom left corner, hence the plus in the y term. For a layer
        // of 800 x 600 and a card of 100 x 60 this gives (350, 330): the card spans 270 to 330,
        // with 270 above and below.
        centred.bottomLeft = [](QSizeF layer, QSizeF card) {
            return QPointF((layer.width() - card.width()) / 2, (layer.height() + card.height()) / 2);
        };
        loading = showComposerPopup(at, ring, centred);
    }
    bool exists = true;
    bool failed = false;
    try {
        const pilot::PathExistsResult answer = co_await proxy->checkPathExists(path);
        exists = answer.exists;
    } catch (...) {
        failed = true;
        AILogger::warning(QStringLiteral("ProjectSelector: 校验工作路径失败"), projectSelectorExtra({{"path", path}}, std::current_exception()));
    }
    // Closed before the controller is tested, so the ring disappears even if the controller went
    // away during the check. The QPointer covers a popup that was already destroyed.
    if (loading)
        loading->close();
    if (!self || failed || exists)
        co_return;
    promptLater(uuid, title);
}

QCoro::Task<bool> ProjectSelectorController::checkPathExists(QString path) {
    std::shared_ptr<pilot::CachedAgentProxy> proxy = agentProxy;
    if (!proxy)
        co_return false;
    try {
        const pilot::PathExistsResult answer = co_await proxy->checkPathExists(path);
        co_return answer.exists;
    } catch (...) {
        AILogger::warning(QStringLiteral("ProjectSelector: 检查路径存在性失败"), projectSelectorExtra({{"path", path}}, std::current_exception()));
        co_return false;
    }
}

bool ProjectSelectorController::checkRemoteWindows(const std::optional<QString> &deviceId) const {
    if (!projectSelectorFilled(deviceId) || !deviceClient)
        return false;
    // The first entry with this id decides. A reported "Windows" matches after lowering the case;
    // an entry without a platform, or an id not in the cache, gives false.
    for (const pilot::LanDeviceInfo &d : deviceClient->cachedDevices())
        if (d.id == *deviceId)
            return d.platform && d.platform->toLower() == QStringLiteral("windows");
    return false;
}

WorkPathDialog *ProjectSelectorController::workPathDialog() const { return _dialog; }

bool ProjectSelectorController::agentIsHere() const { return !agentProxy || agentProxy->isLocal(); }

QCoro::Task<> ProjectSelectorController::showWorkPathDialog(QWidget *where, QString projectUuid, QString title) {
    QPointer<ProjectSelectorController> self(this);
    // One dialog at a time: _dialog is set when the dialog is built and cleared when it returns,
    // and a request in between is dropped.
    if (_dialog)
        co_return;
    QWidget *at = where ? where : dialogContext();
    if (!at)
        co_return;
    const QString initial = projectWorkPaths.value(projectUuid);
    std::function<QWidget *()> builder = [this, title, initial] {
        auto *dialog = new WorkPathDialog(this, title, initial);
        _dialog = dialog;
        return dialog;
    };
    const QVariant chosen = co_await showDesktopDialog(at, builder);
    if (!self)
        co_return;
    _dialog = nullptr;
    // Anything but a string means that no path was chosen, so the map, the stored project and the
    // agent stay as they are.
    if (!chosen.isValid() || chosen.userType() != QMetaType::QString)
        co_return;
    const QString text = chosen.toString();
    projectWorkPaths.insert(projectUuid, text);
    updateView();
    if (const std::optional<pilot::ProjectEntity> selected = selectedProject()) {
        pilot::ProjectChanges changes;
        changes.workPath = text;
        pilot::DeviceClient *client = deviceClient ? deviceClient : &pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId());
        try {
            // Over the project as stored: another writer's change made while the dialog was open
            // stays, and a project deleted meanwhile stays deleted.
            const QString uuid = selected->uuid;
            const std::optional<pilot::ProjectEntity> current = co_await client->projectManager().getProject(uuid);
            if (!self)
                co_return;
            if (current)
                co_await client->projectManager().updateProject(current->copyWith(changes));
            else if (QWidget *at = dialogContext())
                showShellToast(at, QStringLiteral("项目已被删除，修改没有写入"));
        } catch (...) {
            AILogger::warning(QStringLiteral("ProjectSelector: 更新项目工作路径失败"),
                              projectSelectorExtra({{"projectUuid", selected->uuid}}, std::current_exception()));
        }
        if (!self)
            co_return;
    }
    // Reached even when the stored project could not be updated, so the agent still gets the path
    // the user entered.
    co_await setProjectWorkPath(projectUuid, text);
}

QCoro::Task<> ProjectSelectorController::setProjectWorkPath(QString uuid, QString path) {
    std::shared_ptr<pilot::CachedAgentProxy> proxy = agentProxy;
    if (!proxy)
        co_return;
    try {
        const std::optional<pilot::ProjectEntity> project = co_await loadProject(uuid);
        if (!project)
            co_return;
        pilot::ProjectData data;
        data.projectUuid = uuid;
        data.projectName = project->title;
        data.projectContext = project->description;
        // Takes the path passed in, not the one of the loaded project, which may still be the old
        // one if storing the change failed.
        data.workPath = path;
        co_await proxy->setProject(data);
    } catch (...) {
        AILogger::error(QStringLiteral("ProjectSelector: 设置项目工作路径失败"), std::current_exception());
    }
}

} // namespace zorv
