#pragma once
// The projects of one device: listed, searched, created, changed and deleted through
// the project store, each change announced after its write.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/project_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace zorv::pilot {

enum class ProjectChangeType { created, updated, deleted };
// "ProjectChangeType.created"
QString toString(ProjectChangeType type);

struct ProjectChangeEvent {
    ProjectChangeType type;
    friend bool operator==(const ProjectChangeEvent &, const ProjectChangeEvent &) = default;
};

class ProjectManager {
public:
    virtual ~ProjectManager() = default;
    static ProjectManager &getInstance(const QString &deviceId);

    virtual Broadcast<ProjectChangeEvent> &onProjectChanged() = 0;
    virtual QCoro::Task<std::optional<ProjectEntity>> getProject(QString uuid) = 0;
    virtual QCoro::Task<QList<ProjectEntity>> getAllProjects() = 0;
    // "" lists every project.
    virtual QCoro::Task<QList<ProjectEntity>> searchProjects(QString keyword) = 0;
    // Stored with both times now; the stored copy.
    virtual QCoro::Task<ProjectEntity> createProject(ProjectEntity project) = 0;
    virtual QCoro::Task<> updateProject(ProjectEntity project) = 0;
    // Stored exactly as given; created when no row (deleted or not) had the uuid.
    virtual QCoro::Task<> saveProject(ProjectEntity project) = 0;
    virtual QCoro::Task<> deleteProject(QString uuid) = 0;
};

} // namespace zorv::pilot
