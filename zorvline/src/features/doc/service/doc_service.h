#pragma once
// The document service of one space: repositories, their groups, the page
// trees and the page contents. Every change is written to the document store,
// handed to the sync facade and announced as one update data change; tags that
// a change names follow. Rows of the four document kinds from other devices
// and importers enter through mergeRows.
#include "core/event/change_course.h"
#include "core/event/data_change_notifier.h"
#include "zorvline_client/records/doc_history_records.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_local/local_zorv_doc_content_service.h"
#include "zorvline_local/local_zorv_doc_service.h"
#include "zorvline_local/note_record_size.h"
#include "zorvline_local/read_version.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv {

class DocServiceImpl;
struct ZorvTag;

struct DocService {
    // The service of the space; the current space when no id is given.
    static DocServiceImpl &get(std::optional<QString> spaceId = std::nullopt);
};

class DocServiceImpl {
public:
    // An empty id fails with the notifier's argument error and stores nothing.
    static DocServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }
    DataChangeNotifier &dataChangeNotifier() { return _dataChangeNotifier; }
    const bool isOfflineMode = true;

    // ---- repositories
    QCoro::Task<ZorvResponse> createDocRepository(ZorvDocRepository repository);
    QCoro::Task<ZorvResponse> updateDocRepository(ZorvDocRepository repository);
    // Field-wise writes (record keys: "title", "orderIndex", ...): only the named fields of
    // `values` over the row as stored, so that what another writer (sync, MCP, the assistant)
    // changed since the caller read the row stays. The rows as stored after the write are handed
    // on, announced and returned; a row deleted or missing is not written, handed on or
    // announced, and stays deleted (none, or left out of a list).
    QCoro::Task<std::optional<ZorvDocRepository>> updateDocRepositoryFields(ZorvDocRepository values, QStringList fields);
    // Marks the repository with its groups and nodes; all of them travel with
    // the repository's deletion stamp.
    QCoro::Task<ZorvResponse> deleteDocRepository(ZorvDocRepository repository);
    QCoro::Task<std::optional<ZorvDocRepository>> queryDocRepo(QString uuid);
    QCoro::Task<ZorvResponse> queryDocRepositoryList(std::optional<Moment> before, int limit,
                                                     std::optional<QStringList> tagNames,
                                                     std::optional<DocListCursor> after = std::nullopt);
    QCoro::Task<QStringList> queryDocRepoTagList();

    // ---- groups
    QCoro::Task<> createDocGroup(ZorvDocGroup group);
    // Stamped with the signed-in user and the current time.
    QCoro::Task<> updateDocGroup(ZorvDocGroup group);
    // Reordering: one time and the signed-in user on every group, one batch, one event.
    QCoro::Task<> updateDocGroupList(QList<ZorvDocGroup> groups);
    // Field-wise, as updateDocRepositoryFields; stamped with the signed-in user too.
    QCoro::Task<std::optional<ZorvDocGroup>> updateDocGroupFields(ZorvDocGroup values, QStringList fields);
    QCoro::Task<QList<ZorvDocGroup>> updateDocGroupListFields(QList<ZorvDocGroup> values, QStringList fields);
    QCoro::Task<> deleteDocGroup(ZorvDocGroup group);
    QCoro::Task<std::optional<ZorvDocGroup>> queryDocGroup(QString uuid);
    QCoro::Task<ZorvResponse> queryDocGroupList(std::optional<QString> repoUuid, std::optional<int> limit);

    // ---- nodes
    QCoro::Task<> createDocNode(ZorvDocNode node);
    // The nodes' content rows follow them: a node's title (updateDocNode), its group and repository.
    QCoro::Task<> updateDocNode(ZorvDocNode node);
    QCoro::Task<> updateDocNodeList(QList<ZorvDocNode> nodes);
    // Field-wise, as updateDocRepositoryFields, one transaction and one event for a list; the
    // written nodes' content rows follow their title, group and repository when those are named.
    QCoro::Task<std::optional<ZorvDocNode>> updateDocNodeFields(ZorvDocNode values, QStringList fields);
    QCoro::Task<QList<ZorvDocNode>> updateDocNodeListFields(QList<ZorvDocNode> values, QStringList fields);
    QCoro::Task<ZorvResponse> deleteDocNode(ZorvDocNode node);
    // The nodes given, no more: callers pass a subtree's descendants themselves.
    QCoro::Task<ZorvResponse> deleteDocNodeList(QList<ZorvDocNode> nodes);
    QCoro::Task<QList<ZorvDocNode>> queryDocNodeList(std::optional<QString> groupUuid);
    // Live nodes per group uuid (every depth and type); groups without nodes are absent.
    QCoro::Task<QHash<QString, int>> countDocNodesByGroup(QStringList groupUuids);

    // ---- page contents
    QCoro::Task<std::optional<ZorvDocNode>> queryNode(QString uuid);
    // The live nodes of these uuids in few statements, in no particular order.
    QCoro::Task<QList<ZorvDocNode>> queryNodeList(QStringList uuids);
    // The contents of these nodes take their node's group and repository (after
    // a move to another group); the rows that changed are handed on and announced.
    QCoro::Task<> moveDocNodeContents(QList<ZorvDocNode> nodes);
    QCoro::Task<std::optional<ZorvDocNodeContent>> queryNodeContent(QString nodeUuid);
    // The written content is announced to an open editor of its node (marked "refresh",
    // the row under "content"); `writer` names the open editor that wrote it, which does not
    // follow its own write. The response's data holds the written "updateTime".
    QCoro::Task<ZorvResponse> updateDocNodeContent(ZorvDocNodeContent content, const void *writer = nullptr);
    // updateDocNodeContent over the page as the caller read it (its live content's update time
    // `read`, none when it had none): when another writer committed since or the page was
    // deleted, nothing is written, handed on or announced, and the answer's code is
    // LocalZorvDocContentService::kChangedSinceRead, for the caller to read the page again.
    QCoro::Task<ZorvResponse> updateDocNodeContentOver(ZorvDocNodeContent content, std::optional<Moment> read,
                                                       const void *writer = nullptr);
    // Keeps the content as a saved version of its page, beside the versions its writes made
    // (an outside version that an open editor's save replaces).
    QCoro::Task<> keepDocNodeContentVersion(ZorvDocNodeContent content);
    // The page's saved versions, newest first, shortened for a list; their whole text sizes;
    // one version whole.
    QCoro::Task<QList<ZorvDocNodeContentRecord>> queryDocNodeContentRecords(QString nodeUuid);
    QCoro::Task<QHash<QString, NoteRecordSize>> queryDocNodeContentRecordSizes(QString nodeUuid);
    QCoro::Task<std::optional<ZorvDocNodeContentRecord>> queryDocNodeContentRecord(QString recordUuid);
    // Writes the version back as the page's content (its body, text, preview and pictures; its
    // kind, title and tags when it kept them, the node taking the title and tags too), as a
    // write of another writer: announced to open editors, and a new version of its own. None
    // when the version is not one of the live page's.
    QCoro::Task<std::optional<ZorvDocNodeContent>> restoreDocNodeContentVersion(QString recordUuid, QString nodeUuid);
    // At most 500 per call; callers that need every content page with the
    // cursor of the last one until a page is empty.
    QCoro::Task<QList<ZorvDocNodeContent>> queryDocList(QString keyword, QStringList tagNames, QString day,
                                                        std::optional<DocListCursor> cursor);
    QCoro::Task<QList<ZorvDocNodeContent>> searchDocByKeyword(std::optional<QString> repoUuid, QString keyword,
                                                              std::optional<QString> docGroupId = std::nullopt,
                                                              std::optional<int> limitCount = std::nullopt);
    QCoro::Task<ZorvResponse> queryCount();
    QCoro::Task<ZorvResponse> queryHeartMap();

    // ---- expansion state of a group's tree, kept for the tree view as it wrote it
    QString readDocTreeExpandStatus(const QString &groupId) const;
    void writeDocTreeExpandStatus(const QString &groupId, const QString &text);
    static inline const QString kExpandStatusKeyPrefix = QStringLiteral("docGroup.expandStatus.");

    // ---- hand-over and merge
    // Awaits the sync facade; nothing for no rows.
    QCoro::Task<> sendToZorvkeep(ZorvkeepDataType dataType, QList<Json> rows);
    // One update event for the rows (not awaited); nothing for no rows.
    void onUpdateRows(ZorvkeepDataType dataType, QList<Json> rows);
    // Under the instance's lock: row merger, conversion, then the store of the
    // kind. Sends nothing; page contents of a node open in an editor are announced to
    // it. Other kinds are ignored.
    QCoro::Task<> mergeRows(ZorvkeepDataType dataType, QList<Json> rows);

    // What a writer says when the row it changes was deleted elsewhere, so nothing was written.
    static QString nodeDeletedNotice() { return QStringLiteral("文档已被删除，修改没有写入"); }
    static QString groupDeletedNotice() { return QStringLiteral("文档组已被删除，修改没有写入"); }
    static QString repositoryDeletedNotice() { return QStringLiteral("文档仓库已被删除，修改没有写入"); }

    // Called before each write of a repository, group or node row (empty in the program): tests
    // put another writer's change there, between what a writer read and what it writes.
    static std::function<void()> beforeRowWrite;
    // Awaited, while set, before each write of a page's content: tests commit another writer's
    // change there, after the writer read the page and before it writes.
    using ContentWriteGate = std::function<QCoro::Task<>(QString nodeUuid)>;
    static void setContentWriteGateForTests(ContentWriteGate gate);

private:
    explicit DocServiceImpl(const QString &spaceId);
    QCoro::Task<QString> databasePath();
    void sendCreatedTags(const QList<ZorvTag> &created);
    void announceDocContent(const QString &nodeUuid, const Json &contentMap, const void *writer);
    QCoro::Task<ZorvResponse> writeDocNodeContent(ZorvDocNodeContent content,
                                                  std::optional<ReadVersion> onlyOver,
                                                  const void *writer);

    QString _spaceId;
    AsyncMutex _lock; // taken by mergeRows only
    DataChangeNotifier &_dataChangeNotifier;
    ChangeCourse _course;
};

} // namespace zorv
