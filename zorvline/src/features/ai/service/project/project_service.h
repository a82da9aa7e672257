#pragma once
// The projects of one space with their modules, skills, issues and permission
// rows. The service's writes touch the local store only: nothing is handed to
// the sync facade and no event is raised. Imported project rows enter through
// mergeRows, which keeps the later copy of each.
#include "core/event/data_change_notifier.h"
#include "features/ai/service/project/project_records.h"
#include "zorvline_local/local_project_service.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zorv {

class LocalProjectService;
class ProjectServiceImpl;

struct ProjectService {
    // The service of the space; the current space when no id is given.
    static ProjectServiceImpl &get(std::optional<QString> spaceId = std::nullopt);
};

class ProjectServiceImpl {
public:
    // An empty id fails with the notifier's argument error and stores nothing.
    static ProjectServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }
    DataChangeNotifier &dataChangeNotifier() { return _dataChangeNotifier; }
    const bool isOfflineMode = true;

    // At most 50 live projects, newest first.
    // One page of the store's list; `after` continues it.
    QCoro::Task<QList<ZorvProject>> queryProjectList(std::optional<ProjectListCursor> after = std::nullopt);
    QCoro::Task<QList<ZorvProjectModule>> queryModules(QString projectUuid);
    QCoro::Task<QList<ZorvProjectIssue>> queryIssues(QString projectUuid);
    QCoro::Task<QList<ZorvProjectSkill>> querySkills(QString projectUuid);
    QCoro::Task<QList<ZorvProjectPermission>> queryPermissions(QString projectUuid);

    // Insert or replace by uuid; the stored record with its row id.
    QCoro::Task<std::optional<ZorvProjectModule>> createModule(ZorvProjectModule module);
    QCoro::Task<std::optional<ZorvProjectIssue>> createIssue(ZorvProjectIssue issue);
    QCoro::Task<std::optional<ZorvProjectSkill>> createSkill(ZorvProjectSkill skill);
    QCoro::Task<> updatePermission(ZorvProjectPermission permission);

    // Under the instance's lock: incoming project maps against the stored rows
    // of their uuids. New ones are inserted; for known ones the copy with the
    // strictly later time wins (the stored one on a tie), keeping the stored
    // row id, and the deletion state comes from the side deleted last.
    QCoro::Task<> mergeRows(QList<Json> rows);

    // Awaited while set by every merge once its rows are merged and before they are written: a
    // test holds a merge there while a local write of the same row comes.
    using MergeGate = std::function<QCoro::Task<>(QString spaceId)>;
    static void setMergeGateForTests(MergeGate gate);

private:
    explicit ProjectServiceImpl(const QString &spaceId);
    QCoro::Task<LocalProjectService *> store();

    QString _spaceId;
    AsyncMutex _lock; // taken by mergeRows only
    DataChangeNotifier &_dataChangeNotifier;
};

} // namespace zorv
