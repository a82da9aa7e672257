#pragma once
// The hour cache files of block data that exist and are not uploaded yet: one
// file per calendar hour, listed in "block_file_cache.json" so that files
// written before a restart are still uploaded.
#include "zorvkeep/ordered_string_map.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvkeep {

class ZorvkeepBlockFileUploadCache {
public:
    virtual ~ZorvkeepBlockFileUploadCache() = default;
    // The hour cache file for the time's hour (now when empty), made known
    // (with its folder) when the hour has none yet.
    virtual QCoro::Task<QString> getCurrentCacheFile(std::optional<zorv::Moment> time) = 0;
    // Every cached file in list order; with `onlyPastHours` only existing files
    // of hours that are over.
    virtual QCoro::Task<QStringList> getUploadFiles(bool onlyPastHours) = 0;
    // Forgets every entry of the path, deletes the file and writes the list.
    virtual QCoro::Task<> removeFile(QString path) = 0;
    virtual QCoro::Task<> readCache() = 0;
    virtual QCoro::Task<> writeCache() = 0;
};

class ZorvkeepBlockFileUploadCacheImpl : public ZorvkeepBlockFileUploadCache {
public:
    using Clock = std::function<zorv::Moment()>;

    // Starts loading the cache list; every locked operation waits behind it.
    explicit ZorvkeepBlockFileUploadCacheImpl(ZorvkeepConfig config, Clock clock = {});

    QCoro::Task<QString> getCurrentCacheFile(std::optional<zorv::Moment> time) override;
    QCoro::Task<QStringList> getUploadFiles(bool onlyPastHours) override;
    QCoro::Task<> removeFile(QString path) override;
    // A list that cannot be read is logged and the map is rebuilt from the hour
    // files found in the data folder, so that none of them is left behind.
    QCoro::Task<> readCache() override;
    // Replaces the list file whole (written aside, then renamed); a failure is logged.
    QCoro::Task<> writeCache() override;

    QString _cacheFilePath() const;
    const OrderedStringMap &cacheMap() const { return _cacheMap; }

    // The hour key of a time in local calendar time: 2025-03-07-14.
    static QString hourKey(const zorv::Moment &time);
    // The hour key of an hour cache file name ("<hour key>-<uuid>.txt"), if it has one.
    static std::optional<QString> hourKeyOfFileName(const QString &name);

private:
    zorv::Moment now() const;
    void rebuildFromHourFiles();

    ZorvkeepConfig _config;
    Clock _clock;
    OrderedStringMap _cacheMap;
    zorv::AsyncMutex _lock;
};

} // namespace zorvkeep
