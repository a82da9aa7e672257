#pragma once
// The projects tab of the AI team page: the current space's agent projects with search
// and selection; creating, editing and deleting through the project manager, each change
// then sent to the other devices; a reload 300 ms after the last change event and a pull
// a second after a device comes online. Nothing it does throws to the view.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/project_entity.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class DeviceClient;
class ProjectManager;
} // namespace zorv::pilot

namespace zorv {

class ProjectTabController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    static constexpr int kRefreshDebounceMs = 300;
    static constexpr int kDeviceOnlineDelayMs = 1000;

    explicit ProjectTabController(std::shared_ptr<pilot::AgentClock> clock = {}, QObject *parent = nullptr);
    ~ProjectTabController() override;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;
    void start();

    QCoro::Task<> loadProjects();
    QList<pilot::ProjectEntity> filteredProjects() const;
    std::optional<pilot::ProjectEntity> selectedProject() const;
    void selectProject(const QString &uuid);
    void setSearchKeyword(const QString &text);
    void clearSearch();
    QCoro::Task<> createProject(pilot::ProjectEntity project);
    QCoro::Task<> updateProject(pilot::ProjectEntity project);
    // A page's edit: `change` applied to the project as stored now (another writer's change made
    // since the list was read stays); a project deleted meanwhile stays deleted, the list is read
    // again and `onNotice` told. A change answering false writes nothing.
    QCoro::Task<> changeProject(QString uuid, std::function<bool(pilot::ProjectEntity &)> change);
    std::function<void(const QString &)> onNotice;
    QCoro::Task<> deleteProject(QStringList uuids);

    // A new project from the create dialog's texts (blank ones absent); none for a blank name.
    static std::optional<pilot::ProjectEntity> newProject(const QString &name, const QString &description,
                                                          const QString &workPath, const QString &gitUrl);
    // A blank text is absent.
    static std::optional<QString> optionalText(const QString &text);

    const QList<pilot::ProjectEntity> &projects() const { return _projects; }
    const QString &searchKeyword() const { return _searchKeyword; }
    const QString &searchText() const { return _searchText; }
    void setSearchText(const QString &text) { _searchText = text; }
    const std::optional<QString> &selectedUuid() const { return _selectedUuid; }
    bool loading() const { return _loading; }
    int completedLoads() const { return _completedLoads; }
    int pulls() const { return _pulls; }
    // Change events taken (each restarts the refresh timer).
    int scheduledRefreshes() const { return _scheduledRefreshes; }
    int activeSubscriptions() const;

    // The current space's device client; none when there is no current space or it is not set up.
    static pilot::DeviceClient *deviceClient();
    // Sends a stored project to the other devices when connected; a failure is only logged.
    static QCoro::Task<> broadcastProject(QString uuid);

protected:
    // Takes the change, sync and device subscriptions (again).
    void subscribe();
    QCoro::Task<> pullProjects();
    void scheduleRefresh();

    std::shared_ptr<pilot::AgentClock> _clock;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    QList<pilot::ProjectEntity> _projects;
    QString _searchKeyword, _searchText;
    std::optional<QString> _selectedUuid;
    bool _loading = false;
    bool _emptyOnFailedLoad = false;
    int _completedLoads = 0;
    int _loadGeneration = 0;
    int _pulls = 0;
    int _scheduledRefreshes = 0;
    std::unique_ptr<pilot::AgentTimer> _refreshTimer, _deviceTimer;
    zorv::Subscription _projectSub, _syncSub, _deviceSub;
};

} // namespace zorv
