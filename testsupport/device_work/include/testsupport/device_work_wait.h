#pragma once
// For the device layer's and the App's fixtures whose device clients join a LAN hub: turns the loop until what the devices'
// connects started without waiting (the full pull, the device list, the employees' online
// states) has ended and no database job is queued. Call it after the disconnects and before the
// hub stops, so the work ends with the case instead of being left holding the devices' parts.
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/detached_writes.h"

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

// The devices end as the program's exit ends them: their work above has ended, and so have the
// agent database writes started without waiting (read marks, summaries), then every agent
// database closes. Nothing of theirs is left suspended holding a database once the loop no
// longer turns. Call it once the case's pages and controllers are gone and the devices have
// disconnected; false when the work had not ended in time (the databases close all the same).
inline bool endDevicesAsTheProgramDoes(const QStringList &deviceIds) {
    const bool settled = waitForDeviceWorkToSettle(deviceIds) &&
                         waitUntil([] { return pilot::detachedWritesRunning() == 0 && sqliteJobsInFlight() == 0; });
    run(pilot::DatabaseManager::closeAll());
    return settled;
}

} // namespace zorv::test
