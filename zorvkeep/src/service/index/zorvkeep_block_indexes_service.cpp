/*
 * Keeps the list of this device's blocks, path to checksum, in memory, in a local file and as a
 * gzipped copy on the back end. The local file is loaded once, on first use. Adding and removing
 * entries changes memory alone; callers then run writeIndexes and uploadIndexes to carry the
 * change further.
 */
#include "zorvkeep/zorvkeep_block_indexes_service.h"

#include "zorvkeep/file_utils.h"
#include "zorvkeep/gzip_util.h"
#include "zorvkeep/index_util.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include <QHash>

namespace zorvkeep {

std::shared_ptr<ZorvkeepBlockIndexesService> ZorvkeepBlockIndexesService::getInstance(const ZorvkeepConfig &config) {
    // Every engine client of one local root and key shares the index, so that
    // their uploads and merges never write two versions of one file.
    static QHash<QString, std::shared_ptr<ZorvkeepBlockIndexesService>> indexesServices;
    const QString key = config.getUploadKey();
    auto it = indexesServices.find(key);
    // The first config seen for a key serves all later callers with that key, and the map keeps
    // the service alive.
    if (it == indexesServices.end())
        it = indexesServices.insert(key, std::make_shared<ZorvkeepBlockIndexesServiceImpl>(config));
    return *it;
}

ZorvkeepBlockIndexesServiceImpl::ZorvkeepBlockIndexesServiceImpl(ZorvkeepConfig config) : _config(std::move(config)) {}

// The lock makes simultaneous first callers wait for one load. `_loaded` is set even without a
// file, since a later reload would overwrite entries added in memory.
QCoro::Task<> ZorvkeepBlockIndexesServiceImpl::readIndexes() {
    auto guard = co_await _lock.lock();
    if (_loaded)
        co_return;
    const QString path = _config.getLocalBlockIndexPath();
    if (FileUtils::exist(path)) {
        OrderedStringMap loaded;
        for (const QString &line : FileUtils::readLines(path)) {
            // Split at the first blank, so a path may hold blanks: "ab12 /data/my file.gz" gives
            // the checksum "ab12" and the path "/data/my file.gz".
            const qsizetype blank = line.indexOf(u' ');
            if (blank < 0)
                continue;
            loaded.insert(line.mid(blank + 1), line.left(blank));
        }
        _indexes = std::move(loaded);
    }
    _loaded = true;
}

// Hands out a copy, so a caller can walk the entries while a merge changes the index.
QCoro::Task<OrderedStringMap> ZorvkeepBlockIndexesServiceImpl::getIndexes() {
    co_await readIndexes();
    OrderedStringMap copy = _indexes;
    co_return copy;
}

QCoro::Task<> ZorvkeepBlockIndexesServiceImpl::addIndex(QString path, QString checksum) {
    co_await readIndexes();
    _indexes.insert(path, checksum);
}

QCoro::Task<> ZorvkeepBlockIndexesServiceImpl::removeIndex(QString path) {
    co_await readIndexes();
    _indexes.remove(path);
}

QString ZorvkeepBlockIndexesServiceImpl::getIndexesString() const { return IndexUtil::toIndexString(_indexes); }

// Does not load the index itself: addIndex, removeIndex or readIndexes must have run, or an empty
// map would replace the file.
QCoro::Task<> ZorvkeepBlockIndexesServiceImpl::writeIndexes() {
    auto guard = co_await _lock.lock();
    FileUtils::writeAll(_config.getLocalBlockIndexPath(), getIndexesString().toUtf8());
}

QCoro::Task<> ZorvkeepBlockIndexesServiceImpl::uploadIndexes() {
    auto storage = ZorvkeepStorageClientService::getInstance(_config);
    if (!storage)
        co_return;
    const QByteArray packed = GZipUtil::compressBytes(getIndexesString().toUtf8());
    co_await storage->writeFile(_config.getRemoteCurrentBlockIndexPath(), packed);
}

} // namespace zorvkeep
