#pragma once
// This device's block index: the blocks it has put on the back end, each with
// its checksum. Kept as a plain text file on the device and, gzipped, as the
// device's index file on the back end, where the other devices read it.
#include "zorvkeep/ordered_string_map.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zorvkeep {

class ZorvkeepBlockIndexesService {
public:
    virtual ~ZorvkeepBlockIndexesService() = default;

    // One service per local root and key id (the configuration's upload key),
    // made with the first configuration that asks for it and kept for the process.
    static std::shared_ptr<ZorvkeepBlockIndexesService> getInstance(const ZorvkeepConfig &config);

    // Path to checksum, as it stands after loading (a copy: callers change the
    // index through addIndex and removeIndex only).
    virtual QCoro::Task<OrderedStringMap> getIndexes() = 0;
    virtual QCoro::Task<> readIndexes() = 0;
    virtual QCoro::Task<> addIndex(QString path, QString checksum) = 0;
    virtual QCoro::Task<> removeIndex(QString path) = 0;
    virtual QCoro::Task<> writeIndexes() = 0;
    virtual QCoro::Task<> uploadIndexes() = 0;
    virtual QString getIndexesString() const = 0;
};

class ZorvkeepBlockIndexesServiceImpl : public ZorvkeepBlockIndexesService {
public:
    explicit ZorvkeepBlockIndexesServiceImpl(ZorvkeepConfig config);

    QCoro::Task<OrderedStringMap> getIndexes() override;
    // Loads the local index file once; a failed read leaves it to be tried again.
    QCoro::Task<> readIndexes() override;
    QCoro::Task<> addIndex(QString path, QString checksum) override;
    QCoro::Task<> removeIndex(QString path) override;
    // Replaces the local index file with the index text.
    QCoro::Task<> writeIndexes() override;
    // Replaces this device's remote index with the gzipped index text; nothing
    // without a configured storage.
    QCoro::Task<> uploadIndexes() override;
    QString getIndexesString() const override;

    bool isLoaded() const { return _loaded; }
    const ZorvkeepConfig &config() const { return _config; }

private:
    ZorvkeepConfig _config;
    bool _loaded = false;
    OrderedStringMap _indexes;
    zorv::AsyncMutex _lock;
};

} // namespace zorvkeep
