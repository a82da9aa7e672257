#pragma once
// The file rows of one space database: the table access (ZorvFileInfoDao) and
// the table service the file service and the sync facade call.
#include "zorvline_local/zorv_file_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;
class SqlExecutor;

class ZorvFileInfoDao {
public:
    static ZorvFileInfoDao &getInstance(const QString &path);

    // Fills a missing createdOn with now; replaces a row of the same uuid; the new row id.
    QCoro::Task<std::int64_t> insert(ZorvFileInfo record);
    // Throws std::invalid_argument "文件信息必须包含id字段" without an id; the changed rows.
    QCoro::Task<std::int64_t> update(ZorvFileInfo record);
    QCoro::Task<std::optional<ZorvFileInfo>> queryByUuid(QString uuid);       // not deleted
    QCoro::Task<std::optional<ZorvFileInfo>> queryByUuidNoFilter(QString uuid); // deleted too
    QCoro::Task<QList<ZorvFileInfo>> queryAll();                               // newest first, deleted too
    QCoro::Task<std::int64_t> softDelete(QString uuid);

private:
    explicit ZorvFileInfoDao(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::shared_ptr<SqliteDatabase>> db();
    QString _path;
};

class LocalZorvFileInfoService {
public:
    static LocalZorvFileInfoService &getInstance(const QString &path, std::int64_t localUserId = 0);
    std::int64_t localUserId() const { return _localUserId; }

    // Sets the user id, fills createdOn and modifiedOn; the record with its new row id.
    QCoro::Task<ZorvFileInfo> createFileInfo(ZorvFileInfo record);
    // Own edits: stamps modifiedOn; the record must carry its row id.
    QCoro::Task<> updateFileInfo(ZorvFileInfo record);
    // Merged copies: the whole row over the row of its uuid, nothing stamped.
    // The row id is the local one: a record's own id is never written.
    QCoro::Task<> updateFileInfoFromMerge(ZorvFileInfo record);
    // This device's place of the file's bytes, over the row as stored (a deletion merged
    // meanwhile stays); the row as stored then, none when there is none of the uuid.
    QCoro::Task<std::optional<ZorvFileInfo>> updateFileInfoPath(QString uuid, QString path);
    QCoro::Task<> deleteFileInfo(QString uuid);
    QCoro::Task<std::optional<ZorvFileInfo>> queryFileInfo(QString uuid);
    QCoro::Task<std::optional<ZorvFileInfo>> queryFileInfoNoFilter(QString uuid);
    QCoro::Task<QList<ZorvFileInfo>> queryAllFileInfos();
    // Replaces rows of the same uuid; the row ids are always this database's own.
    QCoro::Task<> batchInsertFiles(QList<ZorvFileInfo> records, SqlExecutor *in = nullptr); // in the caller's transaction when `in` is given
    // createFileInfo of each of `created` and updateFileInfoFromMerge of each of `updated`, all
    // in one transaction (all or none); the created records with their new row ids.
    QCoro::Task<QList<ZorvFileInfo>> createAndUpdateFileInfos(QList<ZorvFileInfo> created, QList<ZorvFileInfo> updated);

private:
    LocalZorvFileInfoService(QString path, std::int64_t localUserId)
        : _path(std::move(path)), _localUserId(localUserId) {}
    QString _path;
    std::int64_t _localUserId;
};

} // namespace zorv
