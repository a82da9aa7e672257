#pragma once
// The tag rows and tag relations of one space database.
#include "zorvline_local/zorv_tag.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;
class SqlExecutor;

class LocalTagService {
public:
    static LocalTagService &getInstance(const QString &path);
    const QString &path() const { return _path; }

    // Insert or update by name. A name that only a deleted tag holds brings that
    // tag back (same uuid) instead of leaving the name unusable.
    QCoro::Task<ZorvTag> saveTag(ZorvTag tag);
    QCoro::Task<std::optional<ZorvTag>> getTagByName(QString name);
    // The row of that name, live or deleted (names are unique over both).
    QCoro::Task<std::optional<ZorvTag>> getTagByNameAnyState(QString name);
    QCoro::Task<QList<ZorvTag>> queryAllTags();
    QCoro::Task<QList<TagStatistics>> getAllTagStatistics(bool orderByTotal);
    // Merged rows, replacing on conflict; a local row of the same name under
    // another uuid hands its relations to the incoming row.
    QCoro::Task<> batchInsertTags(QList<ZorvTag> tags, SqlExecutor *in = nullptr); // in the caller's transaction when `in` is given
    QCoro::Task<std::int64_t> deleteTag(QString name);
    // Marks the live tag of the name deleted, stamped after its stored time as deleteTime and
    // updateTime with `by` as deleteBy and updateBy; the row as stored after it, none when no live
    // tag has the name.
    QCoro::Task<std::optional<ZorvTag>> deleteTagAs(QString name, std::optional<QString> by);
    // Renaming onto a name that only a deleted tag holds brings that row back with
    // the renamed tag's fields and relations; the renamed row is retired.
    QCoro::Task<TagOperationResult> renameTag(QString oldName, QString newName);

    QCoro::Task<> addTagRelation(QString tagUuid, QString targetType, QString targetId);
    QCoro::Task<> removeAllTagsByTarget(QString targetType, QString targetId);
    QCoro::Task<> removeAllRelationsByTagUuid(QString tagUuid);
    // Marks the target's relations deleted and relates it to the named tags,
    // creating the tags that do not exist (or bringing a deleted one back). The
    // tag rows it created, for the caller to hand on after its commit.
    QCoro::Task<QList<ZorvTag>> refreshTagsForTarget(QStringList names, QString targetType, QString targetId);

    // The same steps inside a transaction the caller holds (so that a note and
    // its tag steps commit once). The transaction keeps every other writer of
    // the file out, so these take neither of the two locks.
    QCoro::Task<std::optional<ZorvTag>> getTagByName(SqlExecutor &db, QString name);
    QCoro::Task<ZorvTag> saveTag(SqlExecutor &db, ZorvTag tag);
    QCoro::Task<> addTagRelation(SqlExecutor &db, QString tagUuid, QString targetType, QString targetId);
    QCoro::Task<> removeAllTagsByTarget(SqlExecutor &db, QString targetType, QString targetId);
    QCoro::Task<QList<ZorvTag>> refreshTagsForTarget(SqlExecutor &db, QStringList names, QString targetType,
                                                     QString targetId);
    // refreshTagsForTarget for many targets of one type, in list order, with the
    // relation writes in one batch (for merges of many rows).
    QCoro::Task<QList<ZorvTag>> refreshTagsForTargets(SqlExecutor &db, QList<std::pair<QString, QStringList>> targets,
                                                      QString targetType);

    static QStringList parseTags(const QString &text);
    static QString serializeTags(const QStringList &names);
    static std::optional<QString> updateTagsField(const std::optional<QString> &tags,
                                                  const std::optional<QString> &newName,
                                                  const std::optional<QString> &oldName,
                                                  const std::optional<QString> &removeName);
    // Renames or removes one whole tag name in the tags text of every live row of
    // one item table; the changed rows (with new tags and updateTime).
    static QCoro::Task<QList<Json>> batchUpdateEntityTags(std::shared_ptr<SqliteDatabase> db, QString table,
                                                          bool remove, QString tagName,
                                                          std::optional<QString> newTagName = std::nullopt);

private:
    explicit LocalTagService(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::shared_ptr<SqliteDatabase>> db();
    QCoro::Task<std::optional<ZorvTag>> tagByNameAnyState(SqlExecutor &db, QString name);

    QString _path;
    AsyncMutex _tagLock;
    AsyncMutex _relationLock;
};

} // namespace zorv
