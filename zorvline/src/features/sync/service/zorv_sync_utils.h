#pragma once
// One-line entry points that queue a data sync of the current space.
#include <QCoro/QCoroTask>

namespace zorv {

class ZorvSyncUtils {
public:
    // Each completes once its task is queued (not when it has run); without a
    // current space it prints its line and queues nothing.
    static QCoro::Task<> syncFull();
    static QCoro::Task<> syncNoteList();
    static QCoro::Task<> syncDocList();
    static QCoro::Task<> syncTaskList();
    // The sync after an import: its upload includes the current hour.
    static QCoro::Task<> uploadImportData();
};

} // namespace zorv
