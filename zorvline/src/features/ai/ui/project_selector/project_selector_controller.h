#pragma once
// Binds a conversation's AI employee to one of the agent projects: lists this device's projects
// (with the agent's own project fetched or made from the employee record), restores the project
// the agent works on, hands a choice to the agent and makes sure its work path exists on the
// device that runs the agent, asking for it in the work-path dialog when it does not.
#include "features/ai/ui/project_selector/composer_bounded_wait.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
#include "zorvpilot/persistence/entities/project_entity.h"

#include <QMap>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class AgentClock;
class CachedAgentProxy;
class DeviceClient;
struct ProjectData;
} // namespace zorv::pilot

namespace zorv {

class WorkPathDialog;

struct ProjectSelectorOptions {
    std::optional<QString> employeeId;
};

class ProjectSelectorController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds loadLimit{4000};
    static constexpr std::chrono::milliseconds pathCheckDelay{500};
    using ProjectChanged = std::function<QCoro::Task<>(std::optional<pilot::ProjectEntity>)>;
    // The picker and the dialogs are opened through these (tests answer them); none: the real ones.
    static inline std::function<QCoro::Task<QVariant>(QWidget *context, ProjectSelectorController *controller)> pickerOpener;
    static inline std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString title,
                                                                   std::shared_ptr<pilot::CachedAgentProxy> proxy,
                                                                   std::optional<QString> remoteName, bool windows)>
        directoryPicker;

    explicit ProjectSelectorController(ProjectSelectorOptions options = {}, QObject *parent = nullptr);
    ~ProjectSelectorController() override;

    std::optional<QString> employeeId;
    QList<pilot::ProjectEntity> projects;
    std::optional<QString> selectedProjectUuid;
    QMap<QString, QString> projectWorkPaths;
    ProjectChanged onProjectChanged;
    pilot::DeviceClient *deviceClient = nullptr;
    std::shared_ptr<pilot::CachedAgentProxy> agentProxy;
    std::optional<pilot::AiEmployeeEntity> employee;
    std::optional<QString> agentProjectUuid;
    bool notifyOnRestore = false;
    bool initialised = false;
    // The clock of the 4 s waits and the path check's delay (the system clock by default).
    std::shared_ptr<pilot::AgentClock> clock;

    std::optional<pilot::ProjectEntity> selectedProject() const;
    // The project handed to the agent.
    static pilot::ProjectData projectData(const pilot::ProjectEntity &project);

    void didChangeDependencies() override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> ensureLoaded();
    QCoro::Task<> loadProjects();
    QCoro::Task<> refresh();
    QCoro::Task<> refreshAgentProxy();
    QCoro::Task<> openProjectPicker(QWidget *context = nullptr);
    QCoro::Task<> onProjectSelected(std::optional<pilot::ProjectEntity> project);
    QCoro::Task<> showWorkPathDialog(QWidget *context, QString projectUuid, QString title);

    // {"exists": …} for a path on the agent's device; false without agent or on failure.
    QCoro::Task<bool> checkPathExists(QString path);
    // Whether the device runs Windows, from the cached LAN device list.
    bool checkRemoteWindows(const std::optional<QString> &deviceId) const;
    // The agent runs on this device (or there is no agent).
    bool agentIsHere() const;
    // The open work-path dialog, null when none.
    WorkPathDialog *workPathDialog() const;
    // Project loads started so far.
    int loadGeneration() const { return _loadGeneration; }

private:
    void initDeviceClient();
    QCoro::Task<> loadAgentProxy();
    void subscribeAgentEvents();
    void subscribePmChanges();
    QString getAgentProjectUuid() const;
    QCoro::Task<QMap<QString, QString>> getProjectWorkPaths();
    QCoro::Task<std::optional<pilot::ProjectEntity>> loadProject(QString uuid);
    void restoreSelectedProject();
    QCoro::Task<> waitForProjectLoad(std::optional<ComposerPendingLoad> load);
    QCoro::Task<> validatePathAndPrompt(QString uuid, QString path, QString title);
    QCoro::Task<> setProjectWorkPath(QString uuid, QString path);
    void reportLater(std::optional<pilot::ProjectEntity> project);
    void promptLater(QString uuid, QString title);
    QWidget *dialogContext() const;

    std::optional<ComposerPendingLoad> _pendingAgentLoad;
    std::optional<ComposerPendingLoad> _pendingProjectLoad;
    zorv::Subscription _pmSubscription;
    zorv::Subscription _agentSubscription;
    int _loadGeneration = 0;
    int _runningLoads = 0;
    QPointer<WorkPathDialog> _dialog;
};

} // namespace zorv
