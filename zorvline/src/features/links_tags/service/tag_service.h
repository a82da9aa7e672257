#pragma once
// The tags of one space: lists and usage, tags that saved items name, merges
// of tag rows from other devices, and rename and delete across tagged items.
#include "core/event/data_change_notifier.h"
#include "zorvline_local/zorv_tag.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace zorv {

class LocalTagService;
class SqlExecutor;
class TagServiceImpl;

struct TagService {
    static TagServiceImpl &get(std::optional<QString> spaceId = std::nullopt);
};

class TagServiceImpl {
public:
    static TagServiceImpl &getInstance(const QString &spaceId); // an empty id is accepted

    QCoro::Task<QList<ZorvTag>> queryAllTags();
    QCoro::Task<QList<TagStatistics>> getAllTagStatistics(bool orderByTotal);
    QCoro::Task<QStringList> queryNoteTags();
    // Creates the tag (or brings back a deleted one of that name) and hands it on.
    QCoro::Task<> ensureTagExists(QString name);
    // The same inside a transaction the caller holds; the tag it stored, which
    // the caller hands on after the commit.
    QCoro::Task<std::optional<ZorvTag>> ensureTagExists(SqlExecutor &db, QString name);
    QCoro::Task<> syncTagsFromData(QStringList names);
    // Hands on, one by one and without waiting, the tag rows a save of a tagged
    // item created in its transaction (the store reports them).
    void sendCreatedTags(const QList<ZorvTag> &created);
    QCoro::Task<> mergeRows(QList<Json> rows);
    QCoro::Task<> sendToZorvkeep(QList<Json> rows, DataChangeType changeType);

    QCoro::Task<ZorvTag> saveTag(ZorvTag tag);
    // Whole names only: "work" never touches "homework".
    QCoro::Task<TagOperationResult> renameTag(QString oldName, QString newName);
    QCoro::Task<std::int64_t> deleteTag(QString name);

private:
    explicit TagServiceImpl(QString spaceId);
    QCoro::Task<LocalTagService *> store();
    QCoro::Task<> syncUpdatedRecords(QList<Json> notes, QList<Json> tasks, QList<Json> repos, QList<Json> nodes);

    QString _spaceId;
    LocalTagService *_store = nullptr;
    AsyncMutex _mergeLock;
    AsyncMutex _initLock;
};

// Tags typed into a text as "#name".
struct TagUtils {
    static QStringList extractTags(const QString &text);
};

} // namespace zorv
