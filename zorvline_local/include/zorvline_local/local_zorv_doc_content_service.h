#pragma once
// The page contents of one space database: one content row per page node,
// saved with a history version from the second save on, and the keyword search.
#include "zorvline_client/records/doc_history_records.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_local/note_record_size.h"
#include "zorvline_local/read_version.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;
struct ZorvTag;

class LocalZorvDocContentService {
public:
    static LocalZorvDocContentService &getInstance(const QString &path);

    // The live node of that uuid, of any user.
    QCoro::Task<std::optional<ZorvDocNode>> queryNode(QString uuid);
    // The live nodes of these uuids, of any user, in no particular order; one
    // statement per 500 uuids.
    QCoro::Task<QList<ZorvDocNode>> queryNodes(QStringList uuids);
    // The live content of the node; of several (merged from two devices) the
    // one updated last, then the one stored last.
    QCoro::Task<std::optional<ZorvDocNodeContent>> queryNodeContent(QString nodeUuid);
    // Inserts the page's first content, or rewrites its stored content (same
    // row id and uuid, a deleted one revived) and adds a history version. The
    // read, the write, the page's tag relations and the version commit together,
    // so overlapping saves of a page cannot make two rows. The content is left
    // as written: its times, user id 0, and the stored uuid when there was a row.
    // The tag rows the save created go to `createdTags` when given.
    // With `onlyOver`, the write is made only over the page as the caller read it: when its node
    // is no longer live or its live content's update time is not the one read (none: it had no
    // live content), nothing is written and the code is kChangedSinceRead, for the caller to read
    // the page again.
    static constexpr int kChangedSinceRead = 409;
    QCoro::Task<ZorvResponse> updateDocNodeContent(ZorvDocNodeContent &content, QList<ZorvTag> *createdTags = nullptr,
                                                   std::optional<ReadVersion> onlyOver = std::nullopt);
    // A saved version of the content as it is (made now), without touching the page row;
    // unlike the versions saves make, it keeps the content's title, tags and kind too (it is
    // another writer's version that an editor's save replaced).
    QCoro::Task<> keepVersion(ZorvDocNodeContent content);
    // The live saved versions of the node's page, newest first (ties by row), for a list: no
    // body, and at most the first 4,096 characters of the text and the pictures.
    QCoro::Task<QList<ZorvDocNodeContentRecord>> queryContentRecords(QString nodeUuid);
    // The whole sizes of those versions' texts by version uuid (white space at both ends left out).
    QCoro::Task<QHash<QString, NoteRecordSize>> queryContentRecordSizes(QString nodeUuid);
    // One live saved version, whole; none when there is none.
    QCoro::Task<std::optional<ZorvDocNodeContentRecord>> queryContentRecord(QString recordUuid);
    // The content rows of these nodes follow their node's group and repository
    // (a page moved to another group): rows that differ are rewritten with a new
    // update time, no history version. Answers those rows as stored.
    QCoro::Task<QList<ZorvDocNodeContent>> moveNodeContents(QList<ZorvDocNode> nodes);
    // The live content rows of a node take its title (a page renamed outside its editor):
    // rows that differ are rewritten with a new update time, no history version. Answers
    // those rows as stored.
    QCoro::Task<QList<ZorvDocNodeContent>> renameNodeContents(QString nodeUuid, QString title);
    // Live contents of live repositories whose title, text, preview or body
    // holds the keyword literally, newest first; the limit only when given.
    QCoro::Task<QList<ZorvDocNodeContent>> searchDocByKeyword(std::optional<QString> groupUuid,
                                                              std::optional<QString> repoUuid, QString keyword,
                                                              std::optional<int> limit);

private:
    explicit LocalZorvDocContentService(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::shared_ptr<SqliteDatabase>> db();
    QString _path;
};

} // namespace zorv
