/*
 * Turns a list of sources into one running batch and keeps its state in currentTask.
 * startBatchImport adds up the expected records, publishes a preparing task and starts run, which
 * makes an importer per source, attaches the callbacks, awaits prepare and import, and adds the
 * result to the task. The callbacks, the timer tick and run all change the task through publish.
 * The Run object is shared by the coroutine and the callbacks, while _running spans the whole
 * batch and keeps a second one out.
 */
#include "features/import_export/service/import/data_import_coordinator.h"

#include "features/import_export/service/import/import_kinds.h"
#include "features/import_export/service/import/local_data_importer.h"
#include "features/import_export/service/import/server_data_importer.h"
#include "features/import_export/service/import/space_data_importer.h"
#include "core/space/space_util.h"
#include "features/sync/service/sync_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <cmath>

namespace zorv {

namespace {

// The expected size of a source, which is also its share of the batch total.
int importCoordinatorSum(const DataStats &s) { return s.noteCount + s.taskCount + s.docCount + s.linkCount + s.fileCount; }

} // namespace

// What one run keeps of its own: the space it writes into, its total and what was handled.
struct DataImportCoordinator::Run {
    QString targetSpaceId;
    // Equals the sum of expected; onTotalChanged adjusts both together.
    int batchTotal = 0;
    // Grows only when a source has finished; the count shown while one is at work is estimated
    // from its fraction.
    int processed = 0;
    QList<int> expected; // the records each source is expected to hold
};

DataImportCoordinator &DataImportCoordinator::instance() {
    static DataImportCoordinator coordinator;
    return coordinator;
}

DataImportCoordinator::DataImportCoordinator() = default;
// Defined here, where QTimer is a complete type, because the header only declares it and the
// unique_ptr needs the full type to delete it.
DataImportCoordinator::~DataImportCoordinator() = default;

void DataImportCoordinator::setTimingForTests(std::chrono::milliseconds startDelay, std::chrono::milliseconds tick) {
    _startDelay = startDelay;
    _tickInterval = tick;
}

void DataImportCoordinator::resetForTests() {
    _factory = {};
    _clock = {};
    _sync = {};
    _startDelay = std::chrono::milliseconds(100);
    _tickInterval = std::chrono::milliseconds(1000);
    currentTask.setValue(nullptr);
}

void DataImportCoordinator::publish(const std::function<void(ImportTask &)> &change) {
    const std::shared_ptr<const ImportTask> published = currentTask.value();
    if (!published)
        return;
    // The change is made on a copy, so a reader still holding the earlier snapshot never sees it
    // alter.
    auto next = std::make_shared<ImportTask>(*published);
    change(*next);
    currentTask.setValue(std::move(next));
}

std::unique_ptr<BaseImporter> DataImportCoordinator::makeImporter(const ImportSource &source,
                                                                  const QString &targetSpaceId) const {
    // A factory that is set takes precedence over the choice by source type below.
    if (_factory)
        return _factory(source, targetSpaceId);
    if (const auto *space = dynamic_cast<const SpaceImportSource *>(&source))
        return std::make_unique<SpaceDataImporter>(*space, targetSpaceId);
    if (const auto *server = dynamic_cast<const ServerImportSource *>(&source))
        return std::make_unique<ServerDataImporter>(*server, targetSpaceId);
    if (const auto *local = dynamic_cast<const LocalImportSource *>(&source))
        return std::make_unique<LocalDataImporter>(*local, targetSpaceId);
    // Thrown inside run's try block, so an unknown source ends the batch as failed.
    throw std::invalid_argument("unknown import source " + source.sourceId().toStdString());
}

QCoro::Task<QString> DataImportCoordinator::startBatchImport(ImportSourceList sources) {
    // As this is a coroutine, the refusal reaches the caller when the returned task is awaited.
    if (_running)
        throw std::runtime_error("已有导入任务正在进行");
    const Moment start = now();
    // Microseconds are floored to milliseconds: 1700000000123456 gives "import_1700000000123".
    const QString id = QStringLiteral("import_") + QString::number(Moment::floorDiv(start.microsecondsSinceEpoch(), 1000));
    auto state = std::make_shared<Run>();
    // Every step of the batch writes into this space, whatever becomes current meanwhile.
    state->targetSpaceId = SpaceUtil::getCurrentSpaceId();
    for (const auto &source : sources) {
        const int n = importCoordinatorSum(source->stats);
        state->expected << n;
        state->batchTotal += n;
    }
    auto task = std::make_shared<ImportTask>();
    task->id = id;
    task->status = ImportStatus::preparing;
    task->total = state->batchTotal;
    task->startTime = start.toLocal();
    // The task has to be published before run starts, since publish only changes a snapshot that
    // already exists.
    currentTask.setValue(std::move(task));
    _running = true;
    fireAndForget(run(std::move(sources), state));
    co_return id;
}

// The callbacks hold the shared Run, so totals changed by one source are seen by run and by the
// sources after it. The index and count place this source within the batch.
void DataImportCoordinator::attach(BaseImporter &importer, std::shared_ptr<Run> state, int index, int count) {
    importer.onProgress = [this, state, index, count](double fraction, const QString &) {
        if (!currentTask.value() || state->batchTotal <= 0)
            return;
        // Each source gets an equal slice of the bar here, whatever its size. With 4 sources, the
        // second (index 1) at fraction 0.5 gives 1.5 / 4 = 0.375, and a batch of 200 records then
        // shows 75 as current.
        const double progress = (index + fraction) / count;
        const int current = int(std::llround(state->batchTotal * progress));
        const int total = state->batchTotal;
        publish([&](ImportTask &t) {
            t.status = ImportStatus::processing;
            t.progress = progress;
            t.current = current;
            t.total = total;
        });
    };
    importer.onLog = [this](ImportLogLevel level, const QString &message) {
        ImportLog log;
        log.level = level;
        log.message = message;
        log.timestamp = now().toLocal();
        publish([&](ImportTask &t) {
            t.logs.append(log);
            t.status = ImportStatus::processing;
        });
    };
    // With a batch total of 100 and 40 expected from this source, a reported 55 gives 100 - 40 +
    // 55 = 115. Storing the 55 as the new expectation lets a later report replace it instead of
    // adding to it.
    importer.onTotalChanged = [this, state, index](int total) {
        // The importer's own total replaces what its source was expected to hold.
        const int batchTotal = state->batchTotal - state->expected[index] + total;
        state->expected[index] = total;
        if (batchTotal == state->batchTotal)
            return;
        state->batchTotal = batchTotal;
        publish([&](ImportTask &t) { t.total = batchTotal; });
    };
}

void DataImportCoordinator::elapsedTick() {
    const std::shared_ptr<const ImportTask> task = currentTask.value();
    // A finished task has its end time set, and its elapsed time must not move any more.
    if (!task || task->endTime)
        return;
    const std::chrono::microseconds elapsed(now().microsecondsSinceEpoch() - task->startTime.microsecondsSinceEpoch());
    // An unchanged value publishes nothing, which spares listeners a snapshot with no news.
    if (elapsed == task->elapsed)
        return;
    publish([&](ImportTask &t) { t.elapsed = elapsed; });
}

QCoro::Task<> DataImportCoordinator::run(ImportSourceList sources, std::shared_ptr<Run> state) {
    std::optional<QString> failure;
    try {
        // The run is suspended here, so startBatchImport can return the id before any source is
        // touched.
        co_await QCoro::sleepFor(_startDelay);
        _ticker = std::make_unique<QTimer>();
        QObject::connect(_ticker.get(), &QTimer::timeout, [this] { elapsedTick(); });
        _ticker->start(_tickInterval);
        // Checked within the try block, so an empty space id shows up as a failed task with a log
        // line, not as an exception from startBatchImport.
        if (state->targetSpaceId.isEmpty())
            throw std::invalid_argument("spaceId不能为空");
        const int total = state->batchTotal;
        publish([&](ImportTask &t) {
            t.status = ImportStatus::processing;
            t.progress = 0;
            t.current = 0;
            t.failed = 0;
            t.total = total;
        });
        const int count = int(sources.size());
        for (int k = 0; k < count; ++k) {
            if (currentTask.value() && currentTask.value()->status == ImportStatus::cancelled)
                break;
            std::unique_ptr<BaseImporter> importer = makeImporter(*sources[k], state->targetSpaceId);
            // Must come before prepare, because reports made without callbacks are lost.
            attach(*importer, state, k, count);
            co_await importer->prepare();
            const ImportResult result = co_await importer->import();
            // A source whose importer failed counts what it was expected to hold as failed.
            const int failedNow = result.isSuccess ? result.failed : state->expected[k];
            // A successful result with 8 imported and 2 failed adds 10. A failure result from a
            // source expected to hold 40 adds 40 here and 40 to the failed count, so the source
            // still counts as handled in full.
            state->processed += result.isSuccess ? result.imported + result.failed : failedNow;
            if (!currentTask.value())
                continue;
            // Counts are added per kind across sources: 3 of a kind from one source and 4 from the
            // next give 7. A failure result adds nothing.
            ImportKindCounts details = currentTask.value()->details;
            if (result.isSuccess)
                for (const auto &[kind, n] : result.details)
                    details.set(kind, details.value(kind, 0) + n);
            const int processed = state->processed;
            const int batchTotal = state->batchTotal;
            publish([&](ImportTask &t) {
                t.status = ImportStatus::processing;
                // After a source the progress goes by records: 30 handled of 120 gives 0.25. The
                // guard avoids dividing by zero when the sources hold no records.
                t.progress = batchTotal >= 1 ? double(processed) / batchTotal : 0.0;
                t.current = processed;
                t.total = batchTotal;
                t.failed += failedNow;
                t.details = details;
            });
        }
        // The imported rows go to the space's sync back end with the next sync.
        if (_sync)
            _sync(state->targetSpaceId);
        else
            fireAndForget(SyncServiceImpl::getInstance(state->targetSpaceId).syncData(SyncOperation::syncImport));
        // The ticker stops before the closing snapshot, which sets the final elapsed time from the
        // end time itself.
        _ticker.reset();
        const std::shared_ptr<const ImportTask> task = currentTask.value();
        if (task && task->status != ImportStatus::cancelled) {
            const Moment end = now();
            const int processed = state->processed;
            const int batchTotal = state->batchTotal;
            publish([&](ImportTask &t) {
                // Sources that returned a failure result do not prevent this status; their records
                // appear in the failed count. Only an exception makes the batch failed.
                t.status = ImportStatus::completed;
                t.progress = 1.0;
                t.current = processed;
                t.total = batchTotal;
                t.elapsed = std::chrono::microseconds(end.microsecondsSinceEpoch() - t.startTime.microsecondsSinceEpoch());
                t.endTime = end.toLocal();
            });
        }
    } catch (...) {
        // The text has to be taken inside the handler, as std::current_exception returns null once
        // it is left.
        failure = importErrorText(std::current_exception());
    }
    if (failure) {
        // The exception may have skipped the reset above; if no ticker was made yet, this does
        // nothing.
        _ticker.reset();
        ImportLog log;
        log.level = ImportLogLevel::error;
        log.message = *failure;
        log.timestamp = now().toLocal();
        const Moment end = now();
        const int processed = state->processed;
        const int batchTotal = state->batchTotal;
        // Progress and elapsed keep their last published values, while current counts the sources
        // finished before the error.
        publish([&](ImportTask &t) {
            t.logs.append(log);
            t.status = ImportStatus::failed;
            t.current = processed;
            t.total = batchTotal;
            t.endTime = end.toLocal();
        });
    }
    // Both outcomes arrive here because the handler catches everything; otherwise one failed batch
    // would block all later ones.
    _running = false;
}

} // namespace zorv
