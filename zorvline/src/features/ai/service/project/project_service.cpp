/*
 * Serves one space's projects from its local store and merges imported project rows into it. Each
 * call first resolves the space's database path to a LocalProjectService, then converts between
 * service records and store rows through their JSON maps. mergeRows works differently: it takes
 * the instance lock and does its reading, comparing and writing inside one database transaction,
 * passing the executor to each store call.
 */
#include "features/ai/service/project/project_service.h"

#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_project_service.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

#include <QHash>

#include <functional>
#include <memory>

namespace zorv {
namespace {

// A record from a store row, and a store row from a record, through their maps.
template <class Record, class Row>
QList<Record> projectRecordsOf(const QList<Row> &rows) {
    // Order is kept. A row that fails to read throws out of the loop, so the caller gets no
    // partial list.
    QList<Record> out;
    out.reserve(rows.size());
    for (const Row &row : rows)
        out.append(Record::fromJson(row.toJson()));
    return out;
}

// The latest of a side's three times, from the start of 1970 in local time;
// a time replaces it only when strictly later.
Moment projectRecordTime(const std::optional<Moment> &create, const std::optional<Moment> &update,
                         const std::optional<Moment> &deleted) {
    // The floor stands in for missing times: two sides without a time come out equal, which
    // mergeRows settles for the stored row. Times 100, 300 and 200 give 300.
    Moment latest = Moment::local(1970, 1, 1);
    for (const std::optional<Moment> &t : {create, update, deleted})
        if (t && t->microsecondsSinceEpoch() > latest.microsecondsSinceEpoch())
            latest = *t;
    return latest;
}

// The lookup key of an incoming map. Text is lower-cased, so "AB-1" and "ab-1" meet in one key; a
// missing or null uuid gives a null string, and another JSON type its dumped text, such as "42"
// for the number 42.
QString projectUuidKey(const Json &row) {
    const auto it = row.find("uuid");
    if (it == row.end() || it->is_null())
        return QString();
    return it->is_string() ? it->get<QString>().toLower() : QString::fromStdString(it->dump());
}

// One gate serves the services of every space, which is why it is handed the space id. It is empty
// until a test sets it, and setting an empty function removes it again.
ProjectServiceImpl::MergeGate &projectMergeGate() {
    static ProjectServiceImpl::MergeGate gate;
    return gate;
}

} // namespace

void ProjectServiceImpl::setMergeGateForTests(MergeGate gate) { projectMergeGate() = std::move(gate); }

ProjectServiceImpl &ProjectService::get(std::optional<QString> spaceId) {
    return ProjectServiceImpl::getInstance(spaceId.value_or(SpaceUtil::getCurrentSpaceId()));
}

// The lock of mergeRows belongs to the instance, so merges of a space exclude each other only
// because its callers share the one kept here.
ProjectServiceImpl &ProjectServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<ProjectServiceImpl> instances;
    return instances.get(spaceId, [&] { return new ProjectServiceImpl(spaceId); }); // throws for an empty id
}

ProjectServiceImpl::ProjectServiceImpl(const QString &spaceId)
    : _spaceId(spaceId), _dataChangeNotifier(DataChangeNotifier::getInstance(spaceId)) {}

// The path is asked for on every call and not kept. The pointer refers to a shared instance, so
// callers must not delete it.
QCoro::Task<LocalProjectService *> ProjectServiceImpl::store() {
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    co_return &LocalProjectService::getInstance(path);
}

QCoro::Task<QList<ZorvProject>> ProjectServiceImpl::queryProjectList(std::optional<ProjectListCursor> after) {
    LocalProjectService *s = co_await store();
    const QList<LocalZorvProject> rows = co_await s->queryProjectList(after);
    co_return projectRecordsOf<ZorvProject>(rows);
}

QCoro::Task<QList<ZorvProjectModule>> ProjectServiceImpl::queryModules(QString projectUuid) {
    LocalProjectService *s = co_await store();
    const QList<LocalZorvProjectModule> rows = co_await s->queryModules(projectUuid);
    co_return projectRecordsOf<ZorvProjectModule>(rows);
}

QCoro::Task<QList<ZorvProjectIssue>> ProjectServiceImpl::queryIssues(QString projectUuid) {
    LocalProjectService *s = co_await store();
    const QList<LocalZorvProjectIssue> rows = co_await s->queryIssues(projectUuid);
    co_return projectRecordsOf<ZorvProjectIssue>(rows);
}

QCoro::Task<QList<ZorvProjectSkill>> ProjectServiceImpl::querySkills(QString projectUuid) {
    LocalProjectService *s = co_await store();
    const QList<LocalZorvProjectSkill> rows = co_await s->querySkills(projectUuid);
    co_return projectRecordsOf<ZorvProjectSkill>(rows);
}

QCoro::Task<QList<ZorvProjectPermission>> ProjectServiceImpl::queryPermissions(QString projectUuid) {
    LocalProjectService *s = co_await store();
    const QList<LocalZorvProjectPermission> rows = co_await s->queryPermissions(projectUuid);
    co_return projectRecordsOf<ZorvProjectPermission>(rows);
}

// The result is read back from what the store returned, not from the argument, which is how it
// carries the row id. The optional is always filled here; a failure arrives as an exception.
QCoro::Task<std::optional<ZorvProjectModule>> ProjectServiceImpl::createModule(ZorvProjectModule module) {
    LocalProjectService *s = co_await store();
    const LocalZorvProjectModule stored = co_await s->createModule(LocalZorvProjectModule::fromJson(module.toJson()));
    co_return ZorvProjectModule::fromJson(stored.toJson());
}

QCoro::Task<std::optional<ZorvProjectIssue>> ProjectServiceImpl::createIssue(ZorvProjectIssue issue) {
    LocalProjectService *s = co_await store();
    const LocalZorvProjectIssue stored = co_await s->createIssue(LocalZorvProjectIssue::fromJson(issue.toJson()));
    co_return ZorvProjectIssue::fromJson(stored.toJson());
}

QCoro::Task<std::optional<ZorvProjectSkill>> ProjectServiceImpl::createSkill(ZorvProjectSkill skill) {
    LocalProjectService *s = co_await store();
    const LocalZorvProjectSkill stored = co_await s->createSkill(LocalZorvProjectSkill::fromJson(skill.toJson()));
    co_return ZorvProjectSkill::fromJson(stored.toJson());
}

// Nothing is returned, and the instance lock is not taken, so this can run while a merge is under
// way.
QCoro::Task<> ProjectServiceImpl::updatePermission(ZorvProjectPermission permission) {
    LocalProjectService *s = co_await store();
    co_await s->updatePermission(LocalZorvProjectPermission::fromJson(permission.toJson()));
}

QCoro::Task<> ProjectServiceImpl::mergeRows(QList<Json> rows) {
    // Leaves before the lock, so an empty import neither waits for a running merge nor opens a
    // transaction.
    if (rows.isEmpty())
        co_return;
    // Held until the coroutine ends, transaction included, so a second merge of this space reads
    // only after the first has finished.
    auto guard = co_await _lock.lock();
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    LocalProjectService &s = LocalProjectService::getInstance(path);
    std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
    // The stored rows are read, merged and written in one transaction: a local write of one of
    // them commits before the read or after the write, never between, so an older incoming copy
    // is never written over a newer local change. Nothing in here may ask the database but
    // through `txn` (any other request waits for this transaction).
    std::function<QCoro::Task<>(SqlExecutor &)> body = [this, &s, &rows](SqlExecutor &txn) -> QCoro::Task<> {
        QStringList uuids;
        for (const Json &row : std::as_const(rows))
            uuids.append(projectUuidKey(row));
        const QList<LocalZorvProject> found = co_await s.queryProjectByUuidList(uuids, &txn);
        QHash<QString, LocalZorvProject> stored;
        for (const LocalZorvProject &p : found)
            stored.insert(p.uuid, p);

        QList<LocalZorvProject> inserts;
        QList<LocalZorvProject> updates;
        for (const Json &row : std::as_const(rows)) {
            const ZorvProject incoming = ZorvProject::fromJson(row);
            const QString key = projectUuidKey(row);
            const auto it = stored.constFind(key);
            if (it == stored.constEnd()) {
                inserts.append(LocalZorvProject::fromJson(row));
                continue;
            }
            const LocalZorvProject &current = it.value();
            // A deletion counts as a change like an edit. Stored updated at 500 against incoming
            // updated at 400 and deleted at 600 compares 500 with 600, so the incoming copy wins.
            const Moment storedTime = projectRecordTime(current.createTime, current.updateTime, current.deleteTime);
            const Moment incomingTime =
                projectRecordTime(incoming.createTime, incoming.updateTime, incoming.deleteTime);

            // The deletion state of the side deleted last; the stored side on a tie.
            std::optional<Moment> deleteTime;
            // These defaults stand when neither side has a delete time: the row then ends up live,
            // whatever its flag said.
            bool deleted = false;
            // Deletion is settled apart from the content. With a stored edit at 900 and an
            // incoming deletion at 700, the stored content stays but the row becomes deleted. The
            // flag travels with its time, so a later delete time with the flag off makes the row
            // live again.
            if (current.deleteTime && incoming.deleteTime) {
                const bool incomingLater =
                    incoming.deleteTime->microsecondsSinceEpoch() > current.deleteTime->microsecondsSinceEpoch();
                deleteTime = incomingLater ? incoming.deleteTime : current.deleteTime;
                deleted = incomingLater ? incoming.deleted : current.deleted;
            } else if (incoming.deleteTime) {
                deleteTime = incoming.deleteTime;
                deleted = incoming.deleted;
            } else if (current.deleteTime) {
                deleteTime = current.deleteTime;
                deleted = current.deleted;
            }

            LocalZorvProject result = current;
            // The winner is taken whole, not field by field: a value only the losing copy had is
            // gone.
            if (storedTime.microsecondsSinceEpoch() < incomingTime.microsecondsSinceEpoch()) {
                result = LocalZorvProject::fromJson(row);
                result.id = current.id; // the row keeps its local id
            }
            // Has to follow the choice of copy, since either copy brings its own deletion state,
            // which would otherwise overwrite the one settled above.
            result.deleteTime = deleteTime;
            result.deleted = deleted;
            // Queued even when the stored copy won, because its deletion state may have changed.
            // If a uuid comes twice, the later entry holds the fuller merge, so the list order
            // matters.
            updates.append(result);
            stored.insert(key, result); // a later map of the same uuid merges against this
        }
        // The gate is copied first, so replacing it while it is awaited does not destroy the
        // running function. It waits inside the transaction, with lock and transaction both held.
        if (const MergeGate gate = projectMergeGate())
            co_await gate(_spaceId);
        if (!inserts.isEmpty())
            co_await s.batchInsertProjects(inserts, &txn);
        if (!updates.isEmpty())
            co_await s.batchUpdateProjects(updates, &txn);
    };
    // The body reaches its captures through the closure and refers to locals of this frame, so it
    // must stay a named variable that outlives the await.
    co_await db->transaction(body);
}

} // namespace zorv
