/*
 * Serves the documents of one space: it reads and writes repositories, groups, nodes and page
 * contents through the local stores and passes changed rows on. A write takes a hold on the
 * program's exit, resolves the database path, awaits the store and then hands the rows to _course,
 * whose callback leads to sendToZorvkeep. A change to a node can pull its content rows along, and
 * edits of a page's body go through writeDocNodeContent, which also notifies the editors. Merged
 * rows enter by mergeRows, which stores them under a lock and marks them afterwards. Plain reads
 * go straight to the store.
 */
#include "features/doc/service/doc_service.h"

#include "core/config/config_service.h"
#include "core/lifecycle/pending_writes.h"
#include "core/space/space_util.h"
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/links_tags/service/tag_service.h"
#include "core/utils/current_user.h"
#include "zorvline_client/tags_text.h"
#include "zorvline_local/local_zorv_doc_content_service.h"
#include "zorvline_local/read_version.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"

#include <memory>

namespace zorv {

// Empty unless someone sets it, and shared by the instances of all spaces, since it is static.
std::function<void()> DocServiceImpl::beforeRowWrite;

namespace {

// Reads of the stored page a restore makes at most while other writers keep committing under it.
constexpr int kRestoreAttempts = 8;

// Made on first use and returned by reference, so that the setter below can replace it. There is
// one gate for all spaces, not one per instance.
DocServiceImpl::ContentWriteGate &contentWriteGate() {
    static DocServiceImpl::ContentWriteGate gate;
    return gate;
}

// The update methods call this after the path is resolved and directly before the store call. With
// no await in between, whatever the hook changes is already in place when the store starts its
// write.
void beforeDocRowWrite() {
    if (DocServiceImpl::beforeRowWrite)
        DocServiceImpl::beforeRowWrite();
}

// Works for a record type with toJson() and keeps the order of the records; an empty list gives an
// empty list.
template <class R>
QList<Json> docJsonRows(const QList<R> &records) {
    QList<Json> out;
    out.reserve(records.size());
    for (const R &r : records)
        out.append(r.toJson());
    return out;
}

} // namespace

// Only a missing id falls back to the current space. An empty string counts as given and is passed
// on as it is.
DocServiceImpl &DocService::get(std::optional<QString> spaceId) {
    return DocServiceImpl::getInstance(spaceId.value_or(SpaceUtil::getCurrentSpaceId()));
}

// Callers of a space must share one instance, because the merge lock and the change course are its
// members: two instances for one space would let their merges run side by side.
DocServiceImpl &DocServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<DocServiceImpl> instances;
    return instances.get(spaceId, [&] { return new DocServiceImpl(spaceId); }); // throws for an empty id
}

// The course is built from the member _dataChangeNotifier, which therefore has to be initialised
// first, and members are initialised in the order of their declaration. The callback captures
// this, so the service must outlive the course's use of it; the kind of change is not used when
// sending.
DocServiceImpl::DocServiceImpl(const QString &spaceId)
    : _spaceId(spaceId), _dataChangeNotifier(DataChangeNotifier::getInstance(spaceId)),
      _course(_dataChangeNotifier, [this](ZorvkeepDataType dataType, QList<Json> rows, DataChangeType) {
          return sendToZorvkeep(dataType, std::move(rows));
      }) {}

// Asked anew on each call and not kept in the service, so a method resolves it before it can look
// up a store.
QCoro::Task<QString> DocServiceImpl::databasePath() {
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    co_return path;
}

// The last step of a change that names tags: the tag rows the store created
// in the change's transaction travel too. (A look-up after the commit would
// find them present and send nothing.)
void DocServiceImpl::sendCreatedTags(const QList<ZorvTag> &created) {
    TagServiceImpl::getInstance(_spaceId).sendCreatedTags(created);
}

// A write started from a screen is waited for by the program's exit from its first step on:
// one started just before the user quits still reaches the file.
namespace {
// The result must be kept in a named local. In a coroutine that local lives in the frame across
// all awaits and is released when the coroutine ends, by a return or by an exception; an unnamed
// temporary would be released before the write began. Methods that call each other take a hold
// each, so the inner one ending does not release the outer one's.
std::shared_ptr<void> docWriteHoldsTheQuit() { return PendingWrites::instance().hold(); }
} // namespace

// ---- repositories

QCoro::Task<ZorvResponse> DocServiceImpl::createDocRepository(ZorvDocRepository repository) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    QList<ZorvTag> createdTags;
    const ZorvResponse response =
        co_await LocalZorvDocService::getInstance(path).createDocRepository(repository, &createdTags);
    // Reached only when the store call did not throw: an exception leaves the coroutine here, and
    // neither the row nor the new tags travel. The same order, store first and hand-over second,
    // holds for the other writes.
    _course.written(ZorvkeepDataType::docRepository, QList<Json>{repository.toJson()});
    sendCreatedTags(createdTags);
    co_return response;
}

QCoro::Task<ZorvResponse> DocServiceImpl::updateDocRepository(ZorvDocRepository repository) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    QList<ZorvTag> createdTags;
    beforeDocRowWrite();
    const ZorvResponse response =
        co_await LocalZorvDocService::getInstance(path).updateDocRepository(repository, &createdTags);
    _course.written(ZorvkeepDataType::docRepository, QList<Json>{repository.toJson()});
    sendCreatedTags(createdTags);
    co_return response;
}

QCoro::Task<std::optional<ZorvDocRepository>> DocServiceImpl::updateDocRepositoryFields(ZorvDocRepository values,
                                                                                      QStringList fields) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    LocalZorvDocService &store = LocalZorvDocService::getInstance(path);
    QList<ZorvTag> createdTags;
    beforeDocRowWrite();
    // Only the columns named in fields are written, so a caller holding an old copy does not
    // overwrite the rest. When no row was written the method ends here, and neither a row nor tags
    // are handed on.
    const bool written = co_await store.updateDocRepositoryFields(values, fields, &createdTags);
    if (!written)
        co_return std::nullopt;
    // Handed on and announced as stored: the other fields are the store's, not the caller's.
    std::optional<ZorvDocRepository> stored = co_await store.queryDocRepo(values.uuid);
    // The row can be gone again between the write and this read. Then no row travels and the
    // caller gets nullopt, but tags created by the write are still sent.
    if (stored)
        _course.written(ZorvkeepDataType::docRepository, QList<Json>{stored->toJson()});
    sendCreatedTags(createdTags);
    co_return stored;
}

// The groups and nodes the store marked travel too, with the repository's
// stamp: other devices would otherwise keep them live.
QCoro::Task<ZorvResponse> DocServiceImpl::deleteDocRepository(ZorvDocRepository repository) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    // The rows travel as the deletion stored them.
    const DocRepositoryDeletion deletion =
        co_await LocalZorvDocService::getInstance(path).deleteDocRepository(repository, CurrentUser::idText());
    // The record handed in by the caller is not sent: if the deletion reports no repository row,
    // none travels for it.
    if (deletion.repository)
        _course.written(ZorvkeepDataType::docRepository, QList<Json>{deletion.repository->toJson()});
    _course.written(ZorvkeepDataType::docGroup, docJsonRows(deletion.groups));
    _course.written(ZorvkeepDataType::docNode, docJsonRows(deletion.nodes));
    co_return deletion.response;
}

// Reads such as this one take no hold on the quit, since nothing would be lost if the program
// ended during them.
QCoro::Task<std::optional<ZorvDocRepository>> DocServiceImpl::queryDocRepo(QString uuid) {
    const QString path = co_await databasePath();
    std::optional<ZorvDocRepository> r = co_await LocalZorvDocService::getInstance(path).queryDocRepo(uuid);
    co_return r;
}

QCoro::Task<ZorvResponse> DocServiceImpl::queryDocRepositoryList(std::optional<Moment> before, int limit,
                                                                 std::optional<QStringList> tagNames,
                                                                 std::optional<DocListCursor> after) {
    const QString path = co_await databasePath();
    ZorvResponse r =
        co_await LocalZorvDocService::getInstance(path).queryDocRepositoryList(before, limit, tagNames, after);
    co_return r;
}

QCoro::Task<QStringList> DocServiceImpl::queryDocRepoTagList() {
    const QString path = co_await databasePath();
    QStringList names = co_await LocalZorvDocService::getInstance(path).queryDocRepoTagList();
    co_return names;
}

// ---- groups

QCoro::Task<> DocServiceImpl::createDocGroup(ZorvDocGroup group) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    co_await LocalZorvDocService::getInstance(path).createDocGroup(group);
    _course.written(ZorvkeepDataType::docGroup, QList<Json>{group.toJson()});
}

QCoro::Task<> DocServiceImpl::updateDocGroup(ZorvDocGroup group) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    // Stamped here, before the store call, so the stored row and the row that travels carry the
    // same time and user. The caller's own values for both are overwritten.
    group.updateTime = Moment::now();
    group.updateBy = CurrentUser::idText();
    const QString path = co_await databasePath();
    beforeDocRowWrite();
    co_await LocalZorvDocService::getInstance(path).updateDocGroup(group);
    _course.written(ZorvkeepDataType::docGroup, QList<Json>{group.toJson()});
}

QCoro::Task<> DocServiceImpl::updateDocGroupList(QList<ZorvDocGroup> groups) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    if (groups.isEmpty())
        co_return;
    // One time for the whole list, so groups changed together carry equal stamps instead of ones
    // drifting apart over the loop.
    const Moment now = Moment::now();
    const std::optional<QString> user = CurrentUser::idText();
    for (ZorvDocGroup &g : groups) {
        g.updateTime = now;
        g.updateBy = user;
    }
    const QString path = co_await databasePath();
    beforeDocRowWrite();
    co_await LocalZorvDocService::getInstance(path).updateDocGroupList(groups);
    _course.written(ZorvkeepDataType::docGroup, docJsonRows(groups));
}

QCoro::Task<std::optional<ZorvDocGroup>> DocServiceImpl::updateDocGroupFields(ZorvDocGroup values, QStringList fields) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    QList<ZorvDocGroup> one{values};
    // Goes through the list version to share its stamping and read-back. An empty answer means
    // that no row was written or that it was gone when read back.
    const QList<ZorvDocGroup> stored = co_await updateDocGroupListFields(one, fields);
    if (stored.isEmpty())
        co_return std::nullopt;
    co_return stored.first();
}

QCoro::Task<QList<ZorvDocGroup>> DocServiceImpl::updateDocGroupListFields(QList<ZorvDocGroup> values, QStringList fields) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    QList<ZorvDocGroup> stored;
    if (values.isEmpty())
        co_return stored;
    const std::optional<QString> user = CurrentUser::idText();
    for (ZorvDocGroup &g : values)
        g.updateBy = user;
    // The store writes only the named fields, so setting updateBy on the values is not enough:
    // without its name in the list the user would not be saved. The test keeps the name from being
    // listed twice.
    if (!fields.contains(QStringLiteral("updateBy")))
        fields << QStringLiteral("updateBy");
    const QString path = co_await databasePath();
    LocalZorvDocService &store = LocalZorvDocService::getInstance(path);
    beforeDocRowWrite();
    const QStringList written = co_await store.updateDocGroupListFields(values, fields);
    QList<Json> rows;
    // Walks the uuids the store reports as written, not the values handed in. If A, B and C were
    // asked for and A and C written, two groups are read back, and those two travel and are
    // returned. A group deleted in the meantime is skipped.
    for (const QString &uuid : written) {
        const std::optional<ZorvDocGroup> group = co_await store.queryDocGroup(uuid);
        if (!group)
            continue;
        stored.append(*group);
        rows.append(group->toJson());
    }
    _course.written(ZorvkeepDataType::docGroup, rows);
    co_return stored;
}

// The folder's documents and their contents go with it, with its stamp: left live they
// would stay counted and found, and a hit would open the deleted folder.
QCoro::Task<> DocServiceImpl::deleteDocGroup(ZorvDocGroup group) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    const DocGroupDeletion deletion =
        co_await LocalZorvDocService::getInstance(path).deleteDocGroup(group, CurrentUser::idText());
    // What travels comes from the deletion's result, not from the caller's record; without a group
    // row in it, only the nodes and contents are handed on.
    if (deletion.group)
        _course.written(ZorvkeepDataType::docGroup, QList<Json>{deletion.group->toJson()});
    _course.written(ZorvkeepDataType::docNode, docJsonRows(deletion.nodes));
    _course.written(ZorvkeepDataType::docNodeContent, docJsonRows(deletion.contents));
}

QCoro::Task<std::optional<ZorvDocGroup>> DocServiceImpl::queryDocGroup(QString uuid) {
    const QString path = co_await databasePath();
    std::optional<ZorvDocGroup> g = co_await LocalZorvDocService::getInstance(path).queryDocGroup(uuid);
    co_return g;
}

QCoro::Task<ZorvResponse> DocServiceImpl::queryDocGroupList(std::optional<QString> repoUuid, std::optional<int> limit) {
    const QString path = co_await databasePath();
    ZorvResponse r = co_await LocalZorvDocService::getInstance(path).queryDocGroupList(repoUuid, limit);
    co_return r;
}

// ---- nodes

QCoro::Task<> DocServiceImpl::createDocNode(ZorvDocNode node) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    QList<ZorvTag> createdTags;
    co_await LocalZorvDocService::getInstance(path).createDocNode(node, &createdTags);
    _course.written(ZorvkeepDataType::docNode, QList<Json>{node.toJson()});
    sendCreatedTags(createdTags);
}

QCoro::Task<> DocServiceImpl::updateDocNode(ZorvDocNode node) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    QList<ZorvTag> createdTags;
    beforeDocRowWrite();
    co_await LocalZorvDocService::getInstance(path).updateDocNode(node, &createdTags);
    _course.written(ZorvkeepDataType::docNode, QList<Json>{node.toJson()});
    sendCreatedTags(createdTags);
    // A renamed node's content rows take the title, so searches and other devices show it.
    if (node.title && !node.uuid.isEmpty()) {
        const QList<ZorvDocNodeContent> renamed =
            co_await LocalZorvDocContentService::getInstance(path).renameNodeContents(node.uuid, *node.title);
        if (!renamed.isEmpty())
            _course.written(ZorvkeepDataType::docNodeContent, docJsonRows(renamed));
    }
    // A node moved to another group or repository takes its content rows along.
    const QList<ZorvDocNode> moved{node};
    // Called after every update, moved or not: the store answers with the content rows it changed,
    // and an empty answer ends the matter there.
    co_await moveDocNodeContents(moved);
}

QCoro::Task<> DocServiceImpl::updateDocNodeList(QList<ZorvDocNode> nodes) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    if (nodes.isEmpty())
        co_return;
    const QString path = co_await databasePath();
    beforeDocRowWrite();
    // From here the content rows follow a change of group or repository but not a new title;
    // updateDocNode and updateDocNodeListFields take care of titles as well.
    co_await LocalZorvDocService::getInstance(path).updateDocNodeList(nodes);
    _course.written(ZorvkeepDataType::docNode, docJsonRows(nodes));
    // Nodes moved to another group (a drag in the tree, the phone's tree) take their contents along.
    co_await moveDocNodeContents(nodes);
}

QCoro::Task<std::optional<ZorvDocNode>> DocServiceImpl::updateDocNodeFields(ZorvDocNode values, QStringList fields) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    QList<ZorvDocNode> one{values};
    // Uses the list version, so a single node gets the same follow-up for tags, title and contents
    // as many do.
    const QList<ZorvDocNode> stored = co_await updateDocNodeListFields(one, fields);
    if (stored.isEmpty())
        co_return std::nullopt;
    co_return stored.first();
}

QCoro::Task<QList<ZorvDocNode>> DocServiceImpl::updateDocNodeListFields(QList<ZorvDocNode> values, QStringList fields) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    QList<ZorvDocNode> stored;
    if (values.isEmpty())
        co_return stored;
    const QString path = co_await databasePath();
    LocalZorvDocService &store = LocalZorvDocService::getInstance(path);
    LocalZorvDocContentService &contents = LocalZorvDocContentService::getInstance(path);
    QList<ZorvTag> createdTags;
    beforeDocRowWrite();
    // The uuids of the rows really written. With none, the method returns before anything is
    // handed on, tags included.
    const QStringList written = co_await store.updateDocNodeListFields(values, fields, &createdTags);
    if (written.isEmpty())
        co_return stored;
    const QList<ZorvDocNode> found = co_await contents.queryNodes(written);
    QList<Json> rows;
    // Puts the nodes into the order of written, whatever order the query used: written A, B, C
    // with found C, A gives A, C. The break takes a node once per uuid, and stored and rows stay
    // in step.
    for (const QString &uuid : written)
        for (const ZorvDocNode &node : found)
            if (node.uuid == uuid) {
                stored.append(node);
                rows.append(node.toJson());
                break;
            }
    _course.written(ZorvkeepDataType::docNode, rows);
    sendCreatedTags(createdTags);
    // A renamed node's content rows take the title, so searches and other devices show it.
    if (fields.contains(QStringLiteral("title"))) {
        // Collected over all nodes and handed on as one list. The title comes from the node as
        // read back from the store, not from the caller's values.
        QList<ZorvDocNodeContent> renamed;
        for (const ZorvDocNode &node : std::as_const(stored))
            if (node.title) {
                const QList<ZorvDocNodeContent> rows = co_await contents.renameNodeContents(node.uuid, *node.title);
                renamed.append(rows);
            }
        if (!renamed.isEmpty())
            _course.written(ZorvkeepDataType::docNodeContent, docJsonRows(renamed));
    }
    // Nodes moved to another group or repository take their content rows along.
    if (fields.contains(QStringLiteral("docGroupId")) || fields.contains(QStringLiteral("docRepoId")))
        co_await moveDocNodeContents(stored);
    co_return stored;
}

QCoro::Task<ZorvResponse> DocServiceImpl::deleteDocNode(ZorvDocNode node) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    QList<ZorvDocNode> one{node};
    const ZorvResponse response = co_await deleteDocNodeList(one);
    co_return response;
}

QCoro::Task<ZorvResponse> DocServiceImpl::deleteDocNodeList(QList<ZorvDocNode> nodes) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    QStringList uuids;
    for (const ZorvDocNode &n : std::as_const(nodes))
        uuids.append(n.uuid); // a node without a uuid names no row
    // Only the uuids reach the store; the rows that travel are the ones it returns, so other
    // fields of the caller's possibly old records have no effect.
    const QList<ZorvDocNode> stored =
        co_await LocalZorvDocService::getInstance(path).deleteDocNodesAs(uuids, CurrentUser::idText());
    _course.written(ZorvkeepDataType::docNode, docJsonRows(stored));
    ZorvResponse response;
    // Set regardless of how many rows were deleted, so an empty list is answered with 200 too. A
    // store call that throws never gets here.
    response.code = 200;
    co_return response;
}

QCoro::Task<QList<ZorvDocNode>> DocServiceImpl::queryDocNodeList(std::optional<QString> groupUuid) {
    const QString path = co_await databasePath();
    QList<ZorvDocNode> nodes = co_await LocalZorvDocService::getInstance(path).queryDocNodeList(groupUuid);
    co_return nodes;
}

QCoro::Task<QHash<QString, int>> DocServiceImpl::countDocNodesByGroup(QStringList groupUuids) {
    const QString path = co_await databasePath();
    QHash<QString, int> counts = co_await LocalZorvDocService::getInstance(path).countDocNodesByGroup(std::move(groupUuids));
    co_return counts;
}

// ---- page contents

QCoro::Task<std::optional<ZorvDocNode>> DocServiceImpl::queryNode(QString uuid) {
    const QString path = co_await databasePath();
    std::optional<ZorvDocNode> n = co_await LocalZorvDocContentService::getInstance(path).queryNode(uuid);
    co_return n;
}

QCoro::Task<QList<ZorvDocNode>> DocServiceImpl::queryNodeList(QStringList uuids) {
    const QString path = co_await databasePath();
    QList<ZorvDocNode> nodes = co_await LocalZorvDocContentService::getInstance(path).queryNodes(uuids);
    co_return nodes;
}

QCoro::Task<> DocServiceImpl::moveDocNodeContents(QList<ZorvDocNode> nodes) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    // The nodes must already carry their new group and repository: callers update the node rows
    // first and pass the same values or the rows read back.
    const QList<ZorvDocNodeContent> moved = co_await LocalZorvDocContentService::getInstance(path).moveNodeContents(nodes);
    if (moved.isEmpty())
        co_return;
    QList<Json> rows;
    rows.reserve(moved.size());
    for (const ZorvDocNodeContent &c : moved)
        rows.append(c.toJson());
    _course.written(ZorvkeepDataType::docNodeContent, std::move(rows));
}

QCoro::Task<std::optional<ZorvDocNodeContent>> DocServiceImpl::queryNodeContent(QString nodeUuid) {
    const QString path = co_await databasePath();
    std::optional<ZorvDocNodeContent> c = co_await LocalZorvDocContentService::getInstance(path).queryNodeContent(nodeUuid);
    co_return c;
}

// An empty function takes the gate away again. A write that is already waiting keeps its own copy
// and is not affected.
void DocServiceImpl::setContentWriteGateForTests(ContentWriteGate gate) { contentWriteGate() = std::move(gate); }

QCoro::Task<ZorvResponse> DocServiceImpl::updateDocNodeContent(ZorvDocNodeContent content, const void *writer) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    // No version is named, so the content is written whatever is stored at that moment.
    ZorvResponse response = co_await writeDocNodeContent(std::move(content), std::nullopt, writer);
    co_return response;
}

QCoro::Task<ZorvResponse> DocServiceImpl::updateDocNodeContentOver(ZorvDocNodeContent content, std::optional<Moment> read,
                                                                   const void *writer) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    // A missing time still makes a ReadVersion, which is different from passing none: it says that
    // the caller read no time, whereas updateDocNodeContent gives the store nothing to compare.
    const ReadVersion over{read};
    ZorvResponse response = co_await writeDocNodeContent(std::move(content), over, writer);
    co_return response;
}

// The content travels as the store left it: with the uuid of the page's stored row.
QCoro::Task<ZorvResponse> DocServiceImpl::writeDocNodeContent(
    ZorvDocNodeContent content, std::optional<ReadVersion> onlyOver, const void *writer) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    // The gate is copied out before it is awaited, so replacing it meanwhile does not destroy the
    // function that is running. It stands before the store call, so another write can get in while
    // this one is held.
    if (const ContentWriteGate gate = contentWriteGate())
        co_await gate(content.docNodeId.value_or(QString()));
    QList<ZorvTag> createdTags;
    ZorvResponse response = co_await LocalZorvDocContentService::getInstance(path).updateDocNodeContent(
        content, &createdTags, std::move(onlyOver));
    if (!response.isSuccess())
        co_return response; // nothing was written, so nothing travels
    // Built after the store call, because the store changes content, for instance its uuid; JSON
    // made earlier would send the caller's version of the row.
    const Json written = content.toJson();
    _course.written(ZorvkeepDataType::docNodeContent, QList<Json>{written});
    sendCreatedTags(createdTags);
    // Data that is an object is kept and extended; anything else is replaced by a new object. The
    // caller finds the time of the written row under "updateTime", null if it has none, and can
    // pass it as the read time of its next updateDocNodeContentOver.
    Json data = response.data && response.data->is_object() ? *response.data : Json::object();
    data["updateTime"] = written.contains("updateTime") ? written["updateTime"] : Json();
    response.data = std::move(data);
    // A content without a page id has been stored and handed on by now, but there is no page under
    // which an editor could be told.
    if (content.docNodeId && !content.docNodeId->isEmpty())
        announceDocContent(*content.docNodeId, written, writer);
    co_return response;
}

QCoro::Task<> DocServiceImpl::keepDocNodeContentVersion(ZorvDocNodeContent content) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const QString path = co_await databasePath();
    // Goes to the store alone: no row is handed to the course and no editor is told, since the
    // page itself does not change.
    co_await LocalZorvDocContentService::getInstance(path).keepVersion(content);
}

QCoro::Task<QList<ZorvDocNodeContentRecord>> DocServiceImpl::queryDocNodeContentRecords(QString nodeUuid) {
    const QString path = co_await databasePath();
    QList<ZorvDocNodeContentRecord> records =
        co_await LocalZorvDocContentService::getInstance(path).queryContentRecords(nodeUuid);
    co_return records;
}

QCoro::Task<QHash<QString, NoteRecordSize>> DocServiceImpl::queryDocNodeContentRecordSizes(QString nodeUuid) {
    const QString path = co_await databasePath();
    QHash<QString, NoteRecordSize> sizes = co_await LocalZorvDocContentService::getInstance(path).queryContentRecordSizes(nodeUuid);
    co_return sizes;
}

QCoro::Task<std::optional<ZorvDocNodeContentRecord>> DocServiceImpl::queryDocNodeContentRecord(QString recordUuid) {
    const QString path = co_await databasePath();
    std::optional<ZorvDocNodeContentRecord> record =
        co_await LocalZorvDocContentService::getInstance(path).queryContentRecord(recordUuid);
    co_return record;
}

QCoro::Task<std::optional<ZorvDocNodeContent>> DocServiceImpl::restoreDocNodeContentVersion(QString recordUuid,
                                                                                           QString nodeUuid) {
    const std::shared_ptr<void> writing = docWriteHoldsTheQuit();
    const std::optional<ZorvDocNodeContentRecord> version = co_await queryDocNodeContentRecord(recordUuid);
    // The version must belong to the page it is restored to. The test for an empty id is needed
    // besides the comparison, as a version with an empty page id would match an empty nodeUuid.
    if (!version || version->docNodeId != nodeUuid || nodeUuid.isEmpty())
        co_return std::nullopt;
    // Over the page as stored when it writes: what another writer (a sync merge) committed
    // after the read is read again, so that only the version's fields replace what is stored.
    std::optional<ZorvDocNode> node;
    ZorvDocNodeContent restored;
    // Each round reads the page, puts the record together and writes it on condition that the page
    // is unchanged. If the page is read at time t1 and a merge stores t2 before the write, the
    // write is refused, and the next round starts from t2. The eighth refusal ends the restore
    // with nullopt.
    for (int attempt = 1;; ++attempt) {
        node = co_await queryNode(nodeUuid);
        if (!node)
            co_return std::nullopt; // the page was deleted: it stays deleted
        const std::optional<ZorvDocNodeContent> current = co_await queryNodeContent(nodeUuid);
        // Emptied in each round, so no field from a refused attempt is left in the next one.
        restored = ZorvDocNodeContent{};
        if (current) {
            // Starting from the stored row keeps what a version does not hold. Without a content
            // row the page's title, tags and type are taken from its node.
            restored = *current;
        } else {
            restored.docNodeId = nodeUuid;
            restored.title = node->title;
            restored.tags = node->tags;
            restored.docNodeType = node->docNodeType;
        }
        // These four are taken as the version has them, even when missing, because together they
        // are the page's body. Type, title and tags below replace the current ones only when the
        // version has them: a version without tags leaves the present tags in place.
        restored.docNodeContent = version->docNodeContent;
        restored.textContent = version->textContent;
        restored.previewContent = version->previewContent;
        restored.images = version->images;
        if (version->docNodeType)
            restored.docNodeType = version->docNodeType;
        if (version->title)
            restored.title = version->title;
        if (version->tags)
            restored.tags = version->tags;
        const ZorvResponse answer =
            co_await updateDocNodeContentOver(restored, current ? current->updateTime : std::nullopt);
        if (answer.isSuccess())
            break;
        // Only a page changed since the read is worth another round; any other failure would not
        // go away by reading again and ends the restore.
        if (answer.code != LocalZorvDocContentService::kChangedSinceRead || attempt == kRestoreAttempts)
            co_return std::nullopt;
    }
    // The page's title and tags live on its node, which the tree and the tabs show.
    // Only those two fields, over the node as stored (it was read awaits ago).
    QStringList fields;
    // Compared with the node as last read, so an unchanged title or tag text causes no node write.
    // With the node titled "B" and the version "A", fields holds "title", and the update renames
    // the node.
    if (version->title && version->title != node->title) {
        node->title = version->title;
        fields << QStringLiteral("title");
    }
    if (version->tags && version->tags != node->tags) {
        node->tags = version->tags;
        fields << QStringLiteral("tags");
    }
    if (!fields.isEmpty())
        co_await updateDocNodeFields(*node, fields);
    // This is the record put together above, not a fresh read: the write took it by value, so what
    // the store set on its own copy does not show here.
    co_return restored;
}

// Not awaited, so a write does not wait for the editors to follow. The writer is passed through as
// received; mergeRows passes null, as no local editor wrote those rows.
void DocServiceImpl::announceDocContent(const QString &nodeUuid, const Json &contentMap, const void *writer) {
    Json extra = Json::object();
    extra["refresh"] = true;
    extra["content"] = contentMap;
    fireAndForget(EditServiceImpl::getInstance(_spaceId).notifyDocUpdated(nodeUuid, std::move(extra), writer));
}

QCoro::Task<QList<ZorvDocNodeContent>> DocServiceImpl::queryDocList(QString keyword, QStringList tagNames, QString day,
                                                                    std::optional<DocListCursor> cursor) {
    const QString path = co_await databasePath();
    QList<ZorvDocNodeContent> list =
        co_await LocalZorvDocService::getInstance(path).queryDocList(keyword, tagNames, day, cursor);
    co_return list;
}

QCoro::Task<QList<ZorvDocNodeContent>> DocServiceImpl::searchDocByKeyword(std::optional<QString> repoUuid,
                                                                          QString keyword,
                                                                          std::optional<QString> docGroupId,
                                                                          std::optional<int> limitCount) {
    const QString path = co_await databasePath();
    // The store takes the group before the repository, the reverse of this method's parameters.
    // Both have the same type, so a mix-up would compile and search in the wrong place.
    QList<ZorvDocNodeContent> list = co_await LocalZorvDocContentService::getInstance(path).searchDocByKeyword(
        docGroupId, repoUuid, keyword, limitCount);
    co_return list;
}

QCoro::Task<ZorvResponse> DocServiceImpl::queryCount() {
    const QString path = co_await databasePath();
    ZorvResponse r = co_await LocalZorvDocService::getInstance(path).queryCount();
    co_return r;
}

QCoro::Task<ZorvResponse> DocServiceImpl::queryHeartMap() {
    const QString path = co_await databasePath();
    ZorvResponse r = co_await LocalZorvDocService::getInstance(path).queryHeartMap();
    co_return r;
}

// ---- expansion state

QString DocServiceImpl::readDocTreeExpandStatus(const QString &groupId) const {
    // A group with nothing saved gives an empty string, so callers need no case for a missing
    // entry. The key is made of the prefix and the group id, without the space id.
    return configService().readConfig<QString>(kExpandStatusKeyPrefix + groupId, QString()).value_or(QString());
}

void DocServiceImpl::writeDocTreeExpandStatus(const QString &groupId, const QString &text) {
    configService().writeConfig(kExpandStatusKeyPrefix + groupId, text);
}

// ---- hand-over and merge

QCoro::Task<> DocServiceImpl::sendToZorvkeep(ZorvkeepDataType dataType, QList<Json> rows) {
    // Lists handed to the course may be empty, such as the nodes of a deleted repository that had
    // none, and an empty one is not worth a call to the sync service.
    if (rows.isEmpty())
        co_return;
    co_await ZorvkeepServiceImpl::getInstance(_spaceId).sendData(rows, dataType, _spaceId);
}

void DocServiceImpl::onUpdateRows(ZorvkeepDataType dataType, QList<Json> rows) {
    // Announces the rows and does no more: this method neither stores them nor sends them out.
    _course.announce(dataType, std::move(rows));
}

QCoro::Task<> DocServiceImpl::mergeRows(ZorvkeepDataType dataType, QList<Json> rows) {
    if (rows.isEmpty())
        co_return;
    // Held until the coroutine ends, across all its awaits, so merges of a space run one after
    // another. The next merge sees this one's rows both stored and marked, not a state in between.
    auto guard = co_await _lock.lock();
    // A row the other road brought already (messages and block lines both carry every row)
    // is not merged or stored again.
    ZorvkeepRowMergeHelper &merger = ZorvkeepRowMergeHelper::getInstance(_spaceId);
    // A row that does not read as its record is left out; the others are stored.
    QList<UnreadableRow> unreadable;
    const QString path = co_await databasePath();
    LocalZorvDocService &store = LocalZorvDocService::getInstance(path);
    bool docKind = true;
    QList<ZorvDocNodeContent> contents;
    // A coroutine lambda with captures by reference: the closure and the captured locals must live
    // until it has finished. They do, because write is a named local and mergeAndStore is awaited
    // below.
    ZorvkeepRowMergeHelper::StoreMerged write = [dataType, &store, &unreadable, &docKind,
                                                 &contents](ZorvkeepRowMergeHelper::MergedForStore &merged,
                                                            SqlExecutor &txn) -> QCoro::Task<> {
        switch (dataType) {
        case ZorvkeepDataType::docRepository: {
            const QList<ZorvDocRepository> repositories =
                readMergedRows<ZorvDocRepository>(dataType, merged.rows, &ZorvDocRepository::fromJson, unreadable);
            // The inserts get the helper's transaction, here and in the other cases, so they take
            // part in it instead of each opening one of their own.
            if (!repositories.isEmpty())
                co_await store.batchInsertDocRepos(repositories, &txn);
            break;
        }
        case ZorvkeepDataType::docGroup: {
            const QList<ZorvDocGroup> groups =
                readMergedRows<ZorvDocGroup>(dataType, merged.rows, &ZorvDocGroup::fromJson, unreadable);
            if (!groups.isEmpty())
                co_await store.batchInsertDocGroups(groups, &txn);
            break;
        }
        case ZorvkeepDataType::docNode: {
            const QList<ZorvDocNode> nodes =
                readMergedRows<ZorvDocNode>(dataType, merged.rows, &ZorvDocNode::fromJson, unreadable);
            if (!nodes.isEmpty())
                co_await store.batchInsertDocNodes(nodes, &txn);
            break;
        }
        case ZorvkeepDataType::docNodeContent:
            // Filled into the outer list, because the editors are told after the merge has
            // returned; telling them in here would show them rows whose transaction could still
            // fail.
            contents = readMergedRows<ZorvDocNodeContent>(dataType, merged.rows, &ZorvDocNodeContent::fromJson, unreadable);
            if (!contents.isEmpty())
                co_await store.batchInsertDocNodeContents(contents, &txn);
            break;
        default:
            // Lets the code after the merge tell a foreign kind from a document kind that had no
            // usable rows; a foreign kind is not marked as stored.
            docKind = false;
            break;
        }
    };
    const ZorvkeepRowMergeHelper::MergedForStore merged = co_await merger.mergeAndStore(dataType, rows, write);
    if (!docKind)
        co_return; // not a document kind
    if (!contents.isEmpty()) {
        // An open editor of the page follows what another device wrote.
        EditServiceImpl &edits = EditServiceImpl::getInstance(_spaceId);
        // One announcement per page, with its last row. For rows of pages P, Q, P the order is P,
        // Q and the last indexes are 2 and 1, so P is announced with row 2 and Q with row 1. Pages
        // that are not open are passed over.
        QHash<QString, qsizetype> last;
        QStringList order;
        for (qsizetype i = 0; i < contents.size(); ++i) {
            const QString node = contents[i].docNodeId.value_or(QString());
            if (node.isEmpty() || !edits.isOpen(node))
                continue;
            if (!last.contains(node))
                order.append(node);
            last.insert(node, i);
        }
        for (const QString &node : order)
            announceDocContent(node, contents[last.value(node)].toJson(), nullptr);
    }
    // Marks the merged rows except the unreadable ones, which were not stored. It has to come
    // before the throw below: otherwise one unreadable row would leave the good rows stored but
    // unmarked.
    merger.markStored(merged, indexesOf(unreadable));
    throwIfUnreadable(dataType, unreadable);
}

} // namespace zorv
