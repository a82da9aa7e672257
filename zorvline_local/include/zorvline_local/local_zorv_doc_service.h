#pragma once
// The document tables of one space database: repositories, their groups and
// the page trees of the groups; also the search, counts and heat map over the
// page contents and the batch insert of merged contents.
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;
class SqlExecutor;
struct ZorvTag;

// Where the next page of the document search or the repository list starts:
// after the row with this creation time and uuid (newest first, equal times by
// uuid, highest first). Without a uuid the page keeps the rows created strictly
// earlier.
struct DocListCursor {
    std::optional<Moment> createTime;
    std::optional<QString> uuid;
    // The cursor after a content of a search page.
    static DocListCursor after(const ZorvDocNodeContent &content);
    // The cursor after a repository of a list page.
    static DocListCursor after(const ZorvDocRepository &repository);
};

// What a repository deletion marked: the repository's groups and nodes that
// were live, as stored and now marked deleted.
struct DocRepositoryDeletion {
    ZorvResponse response;
    std::optional<ZorvDocRepository> repository; // as stored, when it was live
    QList<ZorvDocGroup> groups;
    QList<ZorvDocNode> nodes;
};

// What a folder's deletion marked besides the folder: its live documents and their contents.
struct DocGroupDeletion {
    std::optional<ZorvDocGroup> group; // as stored, when it was live
    QList<ZorvDocNode> nodes;
    QList<ZorvDocNodeContent> contents;
};

class LocalZorvDocService {
public:
    static LocalZorvDocService &getInstance(const QString &path);

    // Writes set what they fill in (user id 0, times) on the record they are given.
    // Writes that follow a tags text add the tag rows they created to
    // `createdTags` when given, for the caller to hand on after the commit.
    QCoro::Task<ZorvResponse> createDocRepository(ZorvDocRepository &repository,
                                                  QList<ZorvTag> *createdTags = nullptr);
    QCoro::Task<ZorvResponse> updateDocRepository(ZorvDocRepository &repository,
                                                  QList<ZorvTag> *createdTags = nullptr);
    // Field-wise writes: only the named columns (and updateTime, now) over the live rows, so
    // that what another writer changed since the caller read the row stays; a deleted or
    // missing row is not written (it stays deleted). A name that is no writable column (key,
    // owner, deletion columns and updateTime are not) is refused with std::invalid_argument.
    // With "tags" among the fields the written rows' tag relations follow, in the same
    // transaction. True when the row was written.
    QCoro::Task<bool> updateDocRepositoryFields(ZorvDocRepository &repository, QStringList fields,
                                                QList<ZorvTag> *createdTags = nullptr);
    // Marks the live repository, its live groups and its live nodes deleted with one stamp (after
    // each one's stored time) as deleteTime and updateTime and `by` as deleteBy and updateBy;
    // contents stay live. The rows as stored after it, which are the rows to hand on.
    QCoro::Task<DocRepositoryDeletion> deleteDocRepository(ZorvDocRepository repository,
                                                           std::optional<QString> by = std::nullopt);
    QCoro::Task<std::optional<ZorvDocRepository>> queryDocRepo(QString uuid);
    // Data {"data": [repository JSON]}, newest first; `before` keeps rows created
    // strictly earlier; with tag names only repositories carrying one of them;
    // `after` continues the list page by page.
    QCoro::Task<ZorvResponse> queryDocRepositoryList(std::optional<Moment> before, int limit,
                                                     std::optional<QStringList> tagNames,
                                                     std::optional<DocListCursor> after = std::nullopt);
    QCoro::Task<QStringList> queryDocRepoTagList();

    QCoro::Task<> createDocGroup(ZorvDocGroup &group);
    QCoro::Task<> updateDocGroup(ZorvDocGroup &group);
    QCoro::Task<> updateDocGroupList(QList<ZorvDocGroup> &groups);
    // As updateDocRepositoryFields, every group in one transaction: the uuids written, in order.
    QCoro::Task<QStringList> updateDocGroupListFields(QList<ZorvDocGroup> &groups, QStringList fields);
    // The folder, its live documents and their live contents, in one transaction, stamped as
    // deleteDocRepository stamps.
    QCoro::Task<DocGroupDeletion> deleteDocGroup(ZorvDocGroup group, std::optional<QString> by = std::nullopt);
    QCoro::Task<std::optional<ZorvDocGroup>> queryDocGroup(QString uuid);
    // Data {"data": [group JSON]}, newest first; the limit only when given.
    QCoro::Task<ZorvResponse> queryDocGroupList(std::optional<QString> repoUuid, std::optional<int> limit);

    QCoro::Task<> createDocNode(ZorvDocNode &node, QList<ZorvTag> *createdTags = nullptr);
    QCoro::Task<> updateDocNode(ZorvDocNode &node, QList<ZorvTag> *createdTags = nullptr);
    QCoro::Task<> updateDocNodeList(QList<ZorvDocNode> &nodes);
    // As updateDocRepositoryFields, every node in one transaction: the uuids written, in order.
    QCoro::Task<QStringList> updateDocNodeListFields(QList<ZorvDocNode> &nodes, QStringList fields,
                                                     QList<ZorvTag> *createdTags = nullptr);
    // Those nodes only: children and contents stay live.
    QCoro::Task<ZorvResponse> deleteDocNode(ZorvDocNode node);
    QCoro::Task<ZorvResponse> deleteDocNodeList(QList<ZorvDocNode> nodes);
    // The live nodes of the uuids, stamped as deleteDocRepository stamps; the nodes as stored after it.
    QCoro::Task<QList<ZorvDocNode>> deleteDocNodesAs(QStringList uuids, std::optional<QString> by);
    // Oldest first; every live node of the space without a group uuid.
    QCoro::Task<QList<ZorvDocNode>> queryDocNodeList(std::optional<QString> groupUuid);
    // The live nodes of each of these groups, every depth and type, in one grouped count per
    // chunk of uuids; a group without nodes is absent.
    QCoro::Task<QHash<QString, int>> countDocNodesByGroup(QStringList groupUuids);

    // Rows from other devices and importers, replacing on conflict; no times filled in.
    // The merged rows' writes; in the caller's transaction when `in` is given.
    QCoro::Task<> batchInsertDocRepos(QList<ZorvDocRepository> repositories, SqlExecutor *in = nullptr);
    QCoro::Task<> batchInsertDocGroups(QList<ZorvDocGroup> groups, SqlExecutor *in = nullptr);
    // The nodes' tag relations follow their tags texts in the same transaction.
    QCoro::Task<> batchInsertDocNodes(QList<ZorvDocNode> nodes, SqlExecutor *in = nullptr);
    QCoro::Task<> batchInsertDocNodeContents(QList<ZorvDocNodeContent> contents, SqlExecutor *in = nullptr);

    // The changed rows (maps with their new tags and updateTime), for the caller to hand on.
    QCoro::Task<QList<Json>> removeTagFromAllDocNodes(QString tagName);
    QCoro::Task<QList<Json>> removeTagFromAllDocRepos(QString tagName);
    QCoro::Task<QList<Json>> renameTagInAllDocNodes(QString oldName, QString newName);
    QCoro::Task<QList<Json>> renameTagInAllDocRepos(QString oldName, QString newName);

    // Live contents of live repositories, newest first, at most 500. The keyword
    // matches literally in title or text; tag names keep contents whose node
    // carries one of them; a day text keeps one local calendar day.
    QCoro::Task<QList<ZorvDocNodeContent>> queryDocList(QString keyword, QStringList tagNames, QString day,
                                                        std::optional<DocListCursor> cursor);
    // Data {"allTotal", "weekTotal"}.
    QCoro::Task<ZorvResponse> queryCount();
    // Live contents per local creation day of the last 365 days: data {"data": [{date, count}]}.
    QCoro::Task<ZorvResponse> queryHeartMap();

    // Local midnight of the day a search's day text names ("2025-3-7",
    // "2025/03/07", or an ISO-8601 date); none for anything else.
    static std::optional<Moment> dayStart(const QString &day);

    static constexpr int kDocListLimit = 500;
    // Uuids bound per statement when nodes are deleted by list.
    static constexpr int kDeleteChunk = 500;

private:
    explicit LocalZorvDocService(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::shared_ptr<SqliteDatabase>> db();
    QString _path;
};

} // namespace zorv
