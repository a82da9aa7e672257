#pragma once
// Turns the loop until the space work a case started without waiting has ended: no save holds a
// token, no space's sync runner is under way (it may sit in a pause between two of its writes)
// and no database job is queued, twice around a turn of the loop (the resume of a finished
// job is delivered by the loop, between two jobs of one chain). Call it before the space's
// database closes, so that no save is left half done and no page's read stays suspended holding
// the database once the loop no longer turns; false when the work had not ended in time.
#include "core/lifecycle/pending_writes.h"
#include "features/sync/service/sync_service.h"
#include "testsupport/test_support.h"
#include "zorvline_local/sqlite_database.h"

#include <QCoreApplication>
#include <QEvent>

namespace zorv::test {

inline bool waitForSpaceWorkToEnd() {
    int quietTurns = 0;
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const bool quiet = PendingWrites::instance().running() == 0 && !SyncServiceImpl::anyBusy() && sqliteJobsInFlight() == 0;
        quietTurns = quiet ? quietTurns + 1 : 0;
        return quietTurns >= 2;
    });
}

} // namespace zorv::test
