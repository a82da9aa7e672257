/*
 * Keeps the tags of one space in its local tag store and hands changed rows to the sync facade.
 * store() finds the space's database on first use, and the other methods work on the store it
 * returns. Rename and delete also rewrite the tag name inside notes, tasks, document repositories
 * and nodes, and pass those rows on before the tag row itself. Rows from other devices take the
 * opposite road through mergeRows, which stores them and sends nothing.
 */
#include "features/links_tags/service/tag_service.h"

#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "core/utils/current_user.h"
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/log_util.h"

#include <QRegularExpression>

#include <memory>

namespace zorv {

// The argument of value_or is worked out in either case, so the current space is asked for even
// when an id is given.
TagServiceImpl &TagService::get(std::optional<QString> spaceId) {
    return TagServiceImpl::getInstance(spaceId.value_or(SpaceUtil::getCurrentSpaceId()));
}

// The lambda is written inside the class because the constructor is private and the map could not
// call it.
TagServiceImpl &TagServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<TagServiceImpl> instances;
    return instances.get(spaceId, [&] { return new TagServiceImpl(spaceId); });
}

TagServiceImpl::TagServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {}

// The pointer is checked again under the lock: while one caller waited there, another may have set
// it, and the path would be looked up twice. The store belongs to LocalTagService, so nothing here
// deletes it.
QCoro::Task<LocalTagService *> TagServiceImpl::store() {
    if (!_store) {
        auto guard = co_await _initLock.lock();
        if (!_store) {
            const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
            _store = &LocalTagService::getInstance(path);
        }
    }
    co_return static_cast<LocalTagService *>(_store);
}

QCoro::Task<QList<ZorvTag>> TagServiceImpl::queryAllTags() {
    LocalTagService *s = co_await store();
    QList<ZorvTag> tags = co_await s->queryAllTags();
    co_return tags;
}

QCoro::Task<QList<TagStatistics>> TagServiceImpl::getAllTagStatistics(bool orderByTotal) {
    LocalTagService *s = co_await store();
    QList<TagStatistics> stats = co_await s->getAllTagStatistics(orderByTotal);
    co_return stats;
}

// Names tags that at least one note uses, in the order of the statistics, and falls back to every
// tag when there is none. With work on 2 notes and home on 0 the list is just work; with both on 0
// it holds both.
QCoro::Task<QStringList> TagServiceImpl::queryNoteTags() {
    LocalTagService *s = co_await store();
    const QList<TagStatistics> stats = co_await s->getAllTagStatistics(false);
    QStringList names;
    for (const TagStatistics &t : stats)
        if (t.noteCount > 0 && !names.contains(t.name))
            names.append(t.name);
    if (!names.isEmpty())
        co_return names;
    const QList<ZorvTag> all = co_await s->queryAllTags();
    for (const ZorvTag &t : all)
        names.append(t.name);
    co_return names;
}

// A live tag ends the call with no write and no send. Otherwise the row travels as saveTag
// returned it, since the store may bring back an older row instead of the new one. The send is not
// awaited, so completion means stored, not delivered.
QCoro::Task<> TagServiceImpl::ensureTagExists(QString name) {
    LocalTagService *s = co_await store();
    const std::optional<ZorvTag> live = co_await s->getTagByName(name);
    if (live)
        co_return;
    const ZorvTag stored = co_await s->saveTag(ZorvTag(name));
    fireAndForget(sendToZorvkeep(QList<Json>{stored.toMap()}, DataChangeType::create));
}

// None means the tag was live already and the caller has nothing to hand on; it is no failure.
// Lookup and save both go through `db`, so they belong to the caller's transaction and are undone
// with it.
QCoro::Task<std::optional<ZorvTag>> TagServiceImpl::ensureTagExists(SqlExecutor &db, QString name) {
    LocalTagService *s = co_await store();
    const std::optional<ZorvTag> live = co_await s->getTagByName(db, name);
    if (live)
        co_return std::nullopt;
    ZorvTag fresh(name);
    const ZorvTag stored = co_await s->saveTag(db, std::move(fresh));
    co_return stored;
}

// Each name is awaited before the next, so a repeated one finds the tag its first occurrence
// stored. The names " work ", "" and "work" lead to one tag, work.
QCoro::Task<> TagServiceImpl::syncTagsFromData(QStringList names) {
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        if (!name.isEmpty())
            co_await ensureTagExists(name);
    }
}

void TagServiceImpl::sendCreatedTags(const QList<ZorvTag> &created) {
    for (const ZorvTag &tag : created)
        fireAndForget(sendToZorvkeep(QList<Json>{tag.toMap()}, DataChangeType::create));
}

QCoro::Task<> TagServiceImpl::mergeRows(QList<Json> rows) {
    if (rows.isEmpty())
        co_return;
    LocalTagService *s = co_await store();
    // Held until the coroutine ends, so a second merge on this instance starts only after the
    // first has marked its rows.
    auto guard = co_await _mergeLock.lock();
    // A row the other road brought already (messages and block lines both carry every row)
    // is not merged or stored again.
    ZorvkeepRowMergeHelper &merger = ZorvkeepRowMergeHelper::getInstance(_spaceId);
    // A row that does not read as a tag is left out; the others are stored.
    QList<UnreadableRow> unreadable;
    // This lambda is a coroutine, whose captures live in the closure and not in its frame. The
    // named local keeps them alive until the awaited merge below is done, and `unreadable` is
    // declared earlier for the same reason.
    ZorvkeepRowMergeHelper::StoreMerged write = [s, &unreadable](ZorvkeepRowMergeHelper::MergedForStore &merged,
                                                                 SqlExecutor &txn) -> QCoro::Task<> {
        const QList<ZorvTag> tags = readMergedRows<ZorvTag>(ZorvkeepDataType::tag, merged.rows, &ZorvTag::fromMap, unreadable);
        if (!tags.isEmpty())
            co_await s->batchInsertTags(tags, &txn);
    };
    const ZorvkeepRowMergeHelper::MergedForStore merged = co_await merger.mergeAndStore(ZorvkeepDataType::tag, rows, write);
    // Comes before the throw below, which would otherwise skip it: the readable rows are stored by
    // now and have to be marked even when others were left out.
    merger.markStored(merged, indexesOf(unreadable));
    throwIfUnreadable(ZorvkeepDataType::tag, unreadable);
}

QCoro::Task<> TagServiceImpl::sendToZorvkeep(QList<Json> rows, DataChangeType) {
    if (rows.isEmpty())
        co_return;
    // Awaited for its effect alone: the space's store is resolved before the send starts.
    co_await store();
    fireAndForget(ZorvkeepServiceImpl::getInstance(_spaceId).sendData(rows, ZorvkeepDataType::tag, _spaceId));
}

QCoro::Task<ZorvTag> TagServiceImpl::saveTag(ZorvTag tag) {
    LocalTagService *s = co_await store();
    const ZorvTag stored = co_await s->saveTag(tag);
    fireAndForget(ZorvkeepServiceImpl::getInstance(_spaceId).sendData(QList<Json>{stored.toMap()},
                                                                       ZorvkeepDataType::tag, _spaceId));
    co_return stored;
}

// Each kind is handed on before its listeners are told, and empty lists are passed over. Notes go
// through the note service; repositories and nodes raise no data-change event here.
QCoro::Task<> TagServiceImpl::syncUpdatedRecords(QList<Json> notes, QList<Json> tasks, QList<Json> repos,
                                                 QList<Json> nodes) {
    ZorvkeepServiceImpl &facade = ZorvkeepServiceImpl::getInstance(_spaceId);
    if (!notes.isEmpty()) {
        co_await NoteServiceImpl::getInstance(_spaceId).sendToZorvkeep(notes);
        co_await DataChangeNotifier::getInstance(_spaceId).notifyChange(DataChangeType::update, notes,
                                                                        ZorvkeepDataType::note);
    }
    if (!tasks.isEmpty()) {
        co_await facade.sendData(tasks, ZorvkeepDataType::task, _spaceId);
        co_await DataChangeNotifier::getInstance(_spaceId).notifyChange(DataChangeType::update, tasks,
                                                                        ZorvkeepDataType::task);
    }
    if (!repos.isEmpty())
        co_await facade.sendData(repos, ZorvkeepDataType::docRepository, _spaceId);
    if (!nodes.isEmpty())
        co_await facade.sendData(nodes, ZorvkeepDataType::docNode, _spaceId);
}

namespace {
// The rewritten rows stay apart by kind because each kind is sent under its own data type.
struct Rewritten {
    QList<Json> notes, tasks, repos, nodes;
    qsizetype total() const { return notes.size() + tasks.size() + repos.size() + nodes.size(); }
};
// Either replaces `name` by `newName` (remove false) or takes it out (remove true, no new name),
// table by table. Parameters are values because a reference could dangle once the coroutine
// suspends.
QCoro::Task<Rewritten> rewriteAll(QString path, bool remove, QString name, std::optional<QString> newName) {
    auto db = co_await LocalDatabase::getInstance(path);
    Rewritten r;
    r.notes = co_await LocalTagService::batchUpdateEntityTags(db, QStringLiteral("zorv_note"), remove, name, newName);
    r.tasks = co_await LocalTagService::batchUpdateEntityTags(db, QStringLiteral("zorv_task"), remove, name, newName);
    r.repos = co_await LocalTagService::batchUpdateEntityTags(db, QStringLiteral("zorv_doc_repository"), remove, name,
                                                               newName);
    r.nodes = co_await LocalTagService::batchUpdateEntityTags(db, QStringLiteral("zorv_doc_node"), remove, name, newName);
    co_return r;
}
} // namespace

QCoro::Task<TagOperationResult> TagServiceImpl::renameTag(QString oldName, QString newName) {
    LocalTagService *s = co_await store();
    // Read before the rename, while the old name still leads to the live row; its uuid is needed
    // for the comparison further down.
    const std::optional<ZorvTag> before = co_await s->getTagByName(oldName);
    const TagOperationResult result = co_await s->renameTag(oldName, newName);
    const Rewritten r = co_await rewriteAll(s->path(), false, oldName, newName);
    co_await syncUpdatedRecords(r.notes, r.tasks, r.repos, r.nodes);
    LogUtil::print(QStringLiteral("Tag rename: affected ") + QString::number(r.total()) + QStringLiteral(" records"));
    const std::optional<ZorvTag> renamed = co_await s->getTagByName(newName);
    // Say a has uuid 1 and a deleted b has uuid 2. After renaming a to b the live b is uuid 2, so
    // rows 2 and 1 both travel. Without the deleted b the uuid stays 1 and one row travels.
    if (renamed) {
        QList<Json> rows{renamed->toMap()};
        // Renamed onto a deleted tag's name: that row came back and the renamed
        // row was retired; other devices need both.
        if (before && before->uuid != renamed->uuid) {
            // The retired row is deleted, so the live lookup would miss it. The uuid test below
            // keeps out a different row that holds the old name.
            const std::optional<ZorvTag> retired = co_await s->getTagByNameAnyState(oldName);
            if (retired && retired->deleted && retired->uuid == before->uuid)
                rows.append(retired->toMap());
        }
        fireAndForget(ZorvkeepServiceImpl::getInstance(_spaceId).sendData(rows, ZorvkeepDataType::tag, _spaceId));
    }
    co_return result;
}

// Relations and tagged items are cleared first, and only for a live tag; the tag row is deleted
// last.
QCoro::Task<std::int64_t> TagServiceImpl::deleteTag(QString name) {
    LocalTagService *s = co_await store();
    const std::optional<ZorvTag> live = co_await s->getTagByName(name);
    if (live) {
        co_await s->removeAllRelationsByTagUuid(live->uuid);
        const Rewritten r = co_await rewriteAll(s->path(), true, name, std::nullopt);
        co_await syncUpdatedRecords(r.notes, r.tasks, r.repos, r.nodes);
        LogUtil::print(QStringLiteral("Tag deletion: affected ") + QString::number(r.total()) +
                       QStringLiteral(" records"));
    }
    // The row travels as the deletion stored it.
    const std::optional<ZorvTag> stored = co_await s->deleteTagAs(name, CurrentUser::idText());
    // Counts the tag row, not the items: deleting a tag carried by 5 notes gives 1, and the 5
    // appears only in the log.
    const std::int64_t changed = stored ? 1 : 0;
    if (stored)
        fireAndForget(ZorvkeepServiceImpl::getInstance(_spaceId).sendData(QList<Json>{stored->toMap()},
                                                                           ZorvkeepDataType::tag, _spaceId));
    co_return changed;
}

// Gives the names without "#", in order of first appearance, each once; case counts, so Work and
// work both stay. Any other character ends a name: "#work #a-b #work" gives work and a.
QStringList TagUtils::extractTags(const QString &text) {
    // ASCII letters, digits and "_", and the CJK ideographs U+4E00 to U+9FA5.
    static const QRegularExpression tagRegex(QStringLiteral("#([A-Za-z0-9_\\x{4e00}-\\x{9fa5}]+)"));
    QStringList out;
    auto it = tagRegex.globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!out.contains(name))
            out.append(name);
    }
    return out;
}

} // namespace zorv
