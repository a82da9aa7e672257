#pragma once
// What the engine client needs of the block data service (the hour cache files,
// block uploads, merges and downloads), and the types it hands to the app's row
// receivers.
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorvkeep {

// One line of block data: the JSON text of one backup row.
struct ZorvkeepDataLine {
    std::optional<zorv::Moment> time; // selects the hour file; empty = now
    QString line;
};

// Receives downloaded block lines in batches of at most 500, with one end call per block.
class ZorvkeepDataReceiver {
public:
    virtual ~ZorvkeepDataReceiver() = default;
    virtual QCoro::Task<> onReceive(const QList<ZorvkeepDataLine> &batch) = 0;
    virtual QCoro::Task<> onReceiveEnd() = 0;
};

using ZorvkeepDataReceivers = QList<std::shared_ptr<ZorvkeepDataReceiver>>;

class ZorvkeepBlockDataService {
public:
    virtual ~ZorvkeepBlockDataService() = default;
    virtual QCoro::Task<> addBackupDataList(QList<ZorvkeepDataLine> lines) = 0;
    virtual QCoro::Task<> uploadAllData(bool onlyPastHours) = 0;
    virtual QCoro::Task<> mergeHistoryData() = 0;
    virtual QCoro::Task<> downloadAllData(ZorvkeepDataReceivers receivers) = 0;
    virtual QCoro::Task<> reloadAllData(ZorvkeepDataReceivers receivers) = 0;
};

} // namespace zorvkeep
