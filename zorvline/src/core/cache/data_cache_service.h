#pragma once
// The local upload cache of a space: before a new sync server takes a space
// that already holds data, the rows of every synced table are packed into the box
// "local_upload_cache" of the space's cache folder, read back for the sync
// engine in groups, and cleared after the upload.
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace zorv {

class Box;

// A row handed to the sync engine.
struct BackupDataRow {
    std::optional<QString> type;
    std::optional<QString> content;
};

class DataCacheServiceImpl;

class DataCacheService {
public:
    virtual ~DataCacheService() = default;
    // A new service for the space on every call.
    static std::unique_ptr<DataCacheServiceImpl> create(const QString &spaceId);

    virtual QCoro::Task<bool> packLocalData() = 0;
    virtual QCoro::Task<QList<BackupDataRow>> readCachedData() = 0;
    virtual QCoro::Task<bool> hasCache() = 0;
    virtual QCoro::Task<> clearCache() = 0;
};

class DataCacheServiceImpl : public DataCacheService {
public:
    static inline const QString kBoxName = QStringLiteral("local_upload_cache");
    static constexpr int kPageSize = 500;

    explicit DataCacheServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {}

    // Replaces the box's contents with the space's rows; true when at least one row was packed.
    QCoro::Task<bool> packLocalData() override;
    // The entries in key order ("data_10" before "data_2"); an unreadable entry is skipped.
    QCoro::Task<QList<BackupDataRow>> readCachedData() override;
    QCoro::Task<bool> hasCache() override;
    QCoro::Task<> clearCache() override;

    // The open box; none before the first operation.
    std::shared_ptr<Box> box() const { return _box; }

private:
    struct PackedTable;
    QCoro::Task<std::shared_ptr<Box>> initCacheBox();
    QCoro::Task<> packTable(const PackedTable &table, std::map<QString, Json> &entries, int &number);

    QString _spaceId;
    std::shared_ptr<Box> _box;
};

} // namespace zorv
