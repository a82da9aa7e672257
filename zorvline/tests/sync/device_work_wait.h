#pragma once
// For the fixtures whose device clients join a LAN hub: turns the loop until what the devices'
// connects started without waiting (the full pull, the device list, the employees' online
// states) has ended and no database job is queued. Call it after the disconnects and before the
// hub stops, so the work ends with the case instead of being left holding the devices' parts.
#include "testsupport/test_support.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/device/device_background_work.h"

#include <QString>
#include <QStringList>

namespace zorv::test {

inline bool waitForDeviceWorkToSettle(const QStringList &deviceIds) {
    return waitUntil([&] {
        for (const QString &id : deviceIds)
            if (!pilot::DeviceBackgroundWork::settled(id) || pilot::DataSyncManager::getInstance(id).isPulling())
                return false;
        return sqliteJobsInFlight() == 0;
    });
}

} // namespace zorv::test
