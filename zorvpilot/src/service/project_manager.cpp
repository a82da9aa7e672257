/*
 * Keeps the projects of one device in a ProjectStore and announces changes to listeners. Writes
 * await the store before sending an event, so a listener that reads back finds the new state.
 * createProject and updateProject stamp times themselves, while saveProject stores an entity as it
 * comes. Events name only the kind of change, not the project.
 */
#include "zorvpilot/service/project_manager.h"

#include "zorvline_shared/change_time.h"
#include "zorvline_shared/instance_map.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/project_store.h"

#include <algorithm>

namespace zorv::pilot {

QString toString(ProjectChangeType type) {
    switch (type) {
    case ProjectChangeType::created:
        return QStringLiteral("ProjectChangeType.created");
    case ProjectChangeType::updated:
        return QStringLiteral("ProjectChangeType.updated");
    case ProjectChangeType::deleted:
        return QStringLiteral("ProjectChangeType.deleted");
    }
    return {};
}

class ProjectManagerImpl final : public ProjectManager {
public:
    explicit ProjectManagerImpl(const QString &deviceId) : _store(DatabaseManager::getInstance(deviceId)) {}

    Broadcast<ProjectChangeEvent> &onProjectChanged() override { return _events; }

    QCoro::Task<std::optional<ProjectEntity>> getProject(QString uuid) override {
        co_return co_await _store.findProject(uuid);
    }

    QCoro::Task<QList<ProjectEntity>> getAllProjects() override { co_return co_await _store.findAllProjects(); }

    QCoro::Task<QList<ProjectEntity>> searchProjects(QString keyword) override {
        // An empty keyword means no filter, so it lists all projects and does not reach the
        // store's search.
        if (keyword.isEmpty())
            co_return co_await getAllProjects();
        co_return co_await _store.searchProjects(keyword);
    }

    // Create and update time get the same moment, whatever the caller had set; the returned entity
    // holds them.
    QCoro::Task<ProjectEntity> createProject(ProjectEntity project) override {
        const Moment now = Moment::now();
        ProjectChanges times;
        times.createTime = now;
        times.updateTime = now;
        ProjectEntity stored = project.copyWith(times);
        co_await _store.saveProject(stored);
        _events.send({ProjectChangeType::created});
        co_return stored;
    }

    QCoro::Task<> updateProject(ProjectEntity project) override {
        const std::optional<ProjectEntity> existing = co_await _store.findProjectIncludingDeleted(project.uuid);
        ProjectChanges times;
        // Starts from the later of the stored and incoming times so that an outdated copy cannot
        // pull the time back. With 200 stored and 900 incoming, changeTimeAfter gets 900. The
        // lookup includes deleted rows, so their times count too.
        times.updateTime = changeTimeAfter(existing ? std::max(existing->updateTime, project.updateTime) : project.updateTime);
        ProjectEntity stored = project.copyWith(times);
        co_await _store.saveProject(stored);
        _events.send({ProjectChangeType::updated});
    }

    // Keeps the entity's own times, which suits data that already carries them; use updateProject
    // for an edit made here.
    QCoro::Task<> saveProject(ProjectEntity project) override {
        // Looked up before saving, since afterwards the project would exist either way and the
        // event could not say created.
        const std::optional<ProjectEntity> existing = co_await _store.findProjectIncludingDeleted(project.uuid);
        co_await _store.saveProject(project);
        _events.send({existing ? ProjectChangeType::updated : ProjectChangeType::created});
    }

    // Leaves the whole deletion to the store and sends deleted without checking whether the uuid
    // existed.
    QCoro::Task<> deleteProject(QString uuid) override {
        co_await _store.deleteProject(uuid);
        _events.send({ProjectChangeType::deleted});
    }

private:
    ProjectStore _store;
    Broadcast<ProjectChangeEvent> _events;
};

ProjectManager &ProjectManager::getInstance(const QString &deviceId) {
    static InstanceMap<ProjectManager> instances;
    return instances.get(deviceId, [&] { return new ProjectManagerImpl(deviceId); });
}

} // namespace zorv::pilot
