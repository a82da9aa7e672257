#pragma once
// Runs a batch import: one importer per chosen source, one after another, into the
// space that was current when the batch started, and publishes the state of the
// batch as immutable ImportTask snapshots. One batch runs at a time.
#include "features/import_export/service/import/import_source.h"
#include "features/import_export/service/import/import_task.h"
#include "core/utils/value_notifier.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace zorv {

class BaseImporter;

class DataImportCoordinator {
public:
    static DataImportCoordinator &instance();
    ~DataImportCoordinator();

    // The snapshot of the latest batch (none before the first); every change is a new one.
    ValueNotifier<std::shared_ptr<const ImportTask>> currentTask;

    // Publishes the new task ("import_" + the epoch milliseconds) as preparing and returns
    // its id; the run goes on without being awaited. While a batch runs, a new one is
    // refused with "已有导入任务正在进行".
    QCoro::Task<QString> startBatchImport(ImportSourceList sources);
    bool isRunning() const { return _running; }

    // Tests: the importer made for each source, the clock, the wait before the run and the
    // interval of the elapsed tick, and the sync queued at the end (space id).
    using ImporterFactory = std::function<std::unique_ptr<BaseImporter>(const ImportSource &, const QString &targetSpaceId)>;
    void setImporterFactoryForTests(ImporterFactory factory) { _factory = std::move(factory); }
    void setClockForTests(std::function<Moment()> clock) { _clock = std::move(clock); }
    void setTimingForTests(std::chrono::milliseconds startDelay, std::chrono::milliseconds tick);
    void setSyncForTests(std::function<void(const QString &spaceId)> sync) { _sync = std::move(sync); }
    void resetForTests();

private:
    DataImportCoordinator();
    struct Run;
    QCoro::Task<> run(ImportSourceList sources, std::shared_ptr<Run> state);
    std::unique_ptr<BaseImporter> makeImporter(const ImportSource &source, const QString &targetSpaceId) const;
    void attach(BaseImporter &importer, std::shared_ptr<Run> state, int index, int count);
    void elapsedTick();
    Moment now() const { return _clock ? _clock() : Moment::now(); }
    // Publishes a copy of the current snapshot changed by `change`; nothing without one.
    void publish(const std::function<void(ImportTask &)> &change);

    bool _running = false;
    ImporterFactory _factory;
    std::function<Moment()> _clock;
    std::function<void(const QString &)> _sync;
    std::chrono::milliseconds _startDelay{100};
    std::chrono::milliseconds _tickInterval{1000};
    std::unique_ptr<QTimer> _ticker;
};

} // namespace zorv
