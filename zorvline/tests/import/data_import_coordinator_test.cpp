// The batch import coordinator with an injected clock and scripted importers, and
// with a real space importer between two real spaces.
#include "import_fixture.h"
#include "features/import_export/service/import/base_importer.h"
#include "features/import_export/service/import/data_import_coordinator.h"
#include "features/import_export/service/import/space_data_importer.h"
#include "features/import_export/service/import/space_data_source_service.h"

#include <QCoro/QCoroTimer>

using namespace zorv;
using namespace zorv::importtest;

namespace {

// An importer that does what its script says.
struct ScriptedImport {
    // Left empty, a step is skipped. Both hooks receive the running importer, so a script can
    // report progress, change the total or log just as a real importer would.
    std::function<void(BaseImporter &)> onPrepare; // may throw
    std::function<QCoro::Task<>(BaseImporter &)> during;
    // The arguments are imported rows, rows per data type and failed rows, so an unset script
    // succeeds with nothing imported and nothing failed.
    ImportResult result = ImportResult::success(0, {}, 0);
};

// Plays one script as an importer. It owns its copy of the script, so the hooks and whatever they
// captured live as long as the importer does.
class ScriptedImporter : public BaseImporter {
public:
    ScriptedImporter(ScriptedImport script, QString target) : BaseImporter(target), _script(std::move(script)) {}
    QCoro::Task<> prepare() override {
        if (_script.onPrepare)
            _script.onPrepare(*this);
        // This makes prepare a coroutine, so an exception from the hook is kept in the task and
        // surfaces where the task is awaited, not at the call itself.
        co_return;
    }
    QCoro::Task<ImportResult> import() override {
        // A hook that keeps waiting holds the whole batch open here. Its closure sits in _script,
        // so its captures stay valid across each suspension.
        if (_script.during)
            co_await _script.during(*this);
        co_return _script.result;
    }

private:
    ScriptedImport _script;
};

// The number given is the row count the batch expects from this source; batch totals are sums of
// these, so sources of 3 and 4 give 7. Sources made with the default name share one id, which the
// scripted factory ignores.
std::shared_ptr<const ImportSource> coordinatorSource(int total, const QString &name = QStringLiteral("s")) {
    auto s = std::make_shared<SpaceImportSource>();
    s->spaceId = name;
    s->spaceName = name;
    s->stats = DataStats(total);
    return s;
}

// Drives the one shared coordinator and records what it publishes. Its hooks capture the fixture,
// so none of them may be called once the fixture is gone.
class DataImportCoordinatorTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        DataImportCoordinator &c = coordinator();
        c.resetForTests();
        // The clock is read through the fixture on each call, so a test moves time simply by
        // assigning to the member.
        c.setClockForTests([this] { return clock; });
        c.setTimingForTests(std::chrono::milliseconds(1), std::chrono::milliseconds(10));
        // The hook collects the space ids it is given, so an empty list means that no sync was
        // queued.
        c.setSyncForTests([this](const QString &id) { synced << id; });
        // The notification carries no value, so the task is read back from the coordinator. Each
        // snapshot is kept by shared pointer and stays readable after the coordinator has moved on
        // to the next.
        listener = c.currentTask.addListener([this] {
            if (auto t = coordinator().currentTask.value())
                snapshots.append(t);
        });
    }
    void TearDown() override {
        coordinator().currentTask.removeListener(listener);
        // A batch still running would go on calling the clock and sync hooks, which point into
        // this fixture, so it has to end before the reset and the base teardown.
        ASSERT_TRUE(test::waitUntil([] { return !coordinator().isRunning(); }));
        coordinator().resetForTests();
        ImportTest::TearDown();
    }
    static DataImportCoordinator &coordinator() { return DataImportCoordinator::instance(); }
    // Scripts are handed out by position: the first importer created gets the first script,
    // whatever its source is. The list is behind a shared pointer so that copies of the factory
    // drain the same queue. It must hold a script for each importer the batch creates, as
    // takeFirst needs a non-empty list.
    void script(QList<ScriptedImport> scripts) {
        auto queue = std::make_shared<QList<ScriptedImport>>(std::move(scripts));
        coordinator().setImporterFactoryForTests([queue](const ImportSource &, const QString &target) -> std::unique_ptr<BaseImporter> {
            return std::make_unique<ScriptedImporter>(queue->takeFirst(), target);
        });
    }
    // startBatchImport returns while the batch is still working, so results are read only after
    // this wait. A task that is still null keeps it waiting; running out of time is recorded as a
    // failure and the last value is returned anyway.
    std::shared_ptr<const ImportTask> finish() {
        EXPECT_TRUE(test::waitUntil([] {
            auto t = coordinator().currentTask.value();
            return t && (t->endTime || !coordinator().isRunning());
        }));
        return coordinator().currentTask.value();
    }

    // Stands still unless a test moves it. The batch id is built from it, hence
    // import_1709600707123.
    Moment clock = Moment::fromMillisecondsSinceEpoch(1709600707123);
    QList<std::shared_ptr<const ImportTask>> snapshots;
    QStringList synced;
    ui::ChangeNotifier::ListenerId listener = 0;
};

} // namespace

TEST_F(DataImportCoordinatorTest, AnEmptySourceListCompletesWithFullProgressAndStillQueuesTheSync) {
    // No script is set, because without a source there is no importer to create.
    const QString id = test::run(coordinator().startBatchImport({}));
    EXPECT_EQ(id, QStringLiteral("import_1709600707123"));
    ASSERT_FALSE(snapshots.isEmpty());
    EXPECT_EQ(snapshots.first()->status, ImportStatus::preparing);
    EXPECT_EQ(snapshots.first()->id, id);
    const auto task = finish();
    EXPECT_EQ(task->status, ImportStatus::completed);
    // 0 of 0 has no ratio, so the full progress comes from completion and not from a division.
    EXPECT_EQ(task->progress, 1.0);
    EXPECT_EQ(task->current, 0);
    EXPECT_EQ(task->total, 0);
    EXPECT_TRUE(task->endTime);
    // Repeats of a status are collapsed, so preparing, processing, processing, completed counts as
    // three steps and the number of progress reports does not matter.
    QList<ImportStatus> path;
    for (const auto &s : snapshots)
        if (path.isEmpty() || path.last() != s->status)
            path << s->status;
    EXPECT_EQ(path, (QList<ImportStatus>{ImportStatus::preparing, ImportStatus::processing, ImportStatus::completed}));
    EXPECT_EQ(synced, QStringList{current});
}

// With an expected total of 0 there is nothing to take a share of, so the reported half must leave
// progress at 0.0. The 2 rows of the result still count in current, and completion alone lifts
// progress to 1.0.
TEST_F(DataImportCoordinatorTest, ABatchTotalOf0KeepsProgressAt0UntilTheEnd) {
    ScriptedImport reporting;
    reporting.during = [](BaseImporter &i) -> QCoro::Task<> {
        i.updateProgress(QStringLiteral("x"), 0.5);
        co_return;
    };
    reporting.result = ImportResult::success(2, {}, 0);
    script({reporting});
    test::run(coordinator().startBatchImport({coordinatorSource(0)}));
    const auto task = finish();
    for (const auto &s : snapshots)
        if (s->status == ImportStatus::processing) {
            EXPECT_EQ(s->progress, 0.0);
        }
    EXPECT_EQ(task->current, 2);
    EXPECT_EQ(task->progress, 1.0);
}

TEST_F(DataImportCoordinatorTest, TheSecondOfTwoSourcesReportingHalfGivesThreeQuartersAndTheRoundedCurrent) {
    ScriptedImport first;
    first.result = ImportResult::success(5, {}, 0);
    ScriptedImport second;
    second.during = [](BaseImporter &i) -> QCoro::Task<> {
        i.updateProgress(QStringLiteral("dropped text"), 0.5);
        co_return;
    };
    second.result = ImportResult::success(5, {}, 0);
    script({first, second});
    test::run(coordinator().startBatchImport({coordinatorSource(5), coordinatorSource(5)}));
    finish();
    // Without this flag the test would also pass if no snapshot ever reached 0.75.
    bool seen = false;
    for (const auto &s : snapshots) {
        if (s->progress == 0.75) {
            seen = true;
            EXPECT_EQ(s->current, 8); // 7.5 rounds away from zero
            EXPECT_EQ(s->total, 10);
            EXPECT_EQ(s->status, ImportStatus::processing);
            EXPECT_TRUE(s->logs.isEmpty()); // the importer's text is not kept
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(DataImportCoordinatorTest, ALogLinePublishesProcessingWhateverTheSnapshotSaid) {
    ScriptedImport logging;
    logging.onPrepare = [](BaseImporter &i) {
        // Published tasks are const and shared with the recorded snapshots, so the odd status goes
        // into a copy. The log call that follows must then set the status itself and not carry
        // uploading over.
        auto odd = std::make_shared<ImportTask>(*coordinator().currentTask.value());
        odd->status = ImportStatus::uploading;
        coordinator().currentTask.setValue(odd);
        i.log(ImportLogLevel::warning, QStringLiteral("注意 ⚠"));
    };
    script({logging});
    test::run(coordinator().startBatchImport({coordinatorSource(1)}));
    finish();
    bool seen = false;
    for (const auto &s : snapshots) {
        if (!s->logs.isEmpty() && s->logs.last().message == QStringLiteral("注意 ⚠")) {
            seen = true;
            EXPECT_EQ(s->status, ImportStatus::processing);
            EXPECT_EQ(s->logs.last().level, ImportLogLevel::warning);
            // Log lines take their time from the injected clock, which this test never moves.
            EXPECT_EQ(s->logs.last().timestamp, clock);
            // Only the first snapshot ending in this line is judged, since later ones may already
            // have another status.
            break;
        }
    }
    EXPECT_TRUE(seen);
}

// An exception, unlike a returned failure, stops the batch: the second source must not even be
// prepared, and the exception's UTF-8 text becomes the last log line.
TEST_F(DataImportCoordinatorTest, APrepareThatThrowsEndsTheBatchAsFailedWithItsTextLast) {
    ScriptedImport throwing;
    throwing.onPrepare = [](BaseImporter &) { throw std::runtime_error("空间数据库不存在: /gone/zorvline_local.db"); };
    ScriptedImport never;
    never.onPrepare = [](BaseImporter &) { ADD_FAILURE() << "a source after the failure ran"; };
    script({throwing, never});
    test::run(coordinator().startBatchImport({coordinatorSource(3), coordinatorSource(4)}));
    const auto task = finish();
    EXPECT_EQ(task->status, ImportStatus::failed);
    ASSERT_FALSE(task->logs.isEmpty());
    EXPECT_EQ(task->logs.last().level, ImportLogLevel::error);
    EXPECT_EQ(task->logs.last().message, QStringLiteral("空间数据库不存在: /gone/zorvline_local.db"));
    EXPECT_TRUE(task->endTime);
    // The total of 3 + 4 covers both sources although the second never ran, so it is summed from
    // the sources and not from what was processed.
    EXPECT_EQ(task->total, 7);
    EXPECT_TRUE(synced.isEmpty());
}

TEST_F(DataImportCoordinatorTest, DetailsSumSuccessfulImportersAndAFailedSourceCountsItsRowsAsFailed) {
    OrderedMap<ZorvkeepDataType, int> a, c;
    a.set(ZorvkeepDataType::note, 2);
    c.set(ZorvkeepDataType::note, 3);
    c.set(ZorvkeepDataType::task, 1);
    ScriptedImport first, failing, third;
    first.result = ImportResult::success(2, a, 1);
    // This failure is returned and not thrown, so the batch goes on and the third importer still
    // runs.
    failing.result = ImportResult::failure(QStringLiteral("用户不存在"));
    third.result = ImportResult::success(4, c, 0);
    script({first, failing, third});
    test::run(coordinator().startBatchImport({coordinatorSource(3), coordinatorSource(6), coordinatorSource(4)}));
    const auto task = finish();
    EXPECT_EQ(task->status, ImportStatus::completed);
    // 2 notes from the first source and 3 from the third; the failed source adds nothing to the
    // details.
    EXPECT_EQ(task->details.value(QStringLiteral("note")), 5);
    EXPECT_EQ(task->details.value(QStringLiteral("task")), 1);
    EXPECT_EQ(task->details.size(), 2u);
    // One row failed inside the first source, and the second source counts with all 6 rows it was
    // expected to hold.
    EXPECT_EQ(task->failed, 1 + 6);
    // Failed rows count as processed too: 2 + 1 from the first source, 6 from the second and 4
    // from the third make 13, the whole total.
    EXPECT_EQ(task->current, 3 + 6 + 4);

    // A batch whose only source failed is not a batch without failures.
    ScriptedImport only;
    only.result = ImportResult::failure(QStringLiteral("用户不存在"));
    script({only});
    test::run(coordinator().startBatchImport({coordinatorSource(9)}));
    const auto alone = finish();
    EXPECT_EQ(alone->status, ImportStatus::completed);
    EXPECT_EQ(alone->failed, 9);
}

TEST_F(DataImportCoordinatorTest, TheElapsedTimeTicksWhileTheBatchRunsAndASecondBatchIsRefused) {
    // Shared by pointer, so the hook sees the change the test makes later.
    auto release = std::make_shared<bool>(false);
    ScriptedImport waiting;
    waiting.during = [release](BaseImporter &) -> QCoro::Task<> {
        // Sleeping hands control back to the event loop; a plain loop would block the ticks and
        // the test itself.
        while (!*release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    script({waiting});
    test::run(coordinator().startBatchImport({coordinatorSource(1)}));
    // The waiting script reports nothing, so the elapsed time can reach 3 seconds only if the
    // coordinator keeps publishing it from the clock on its own.
    clock = clock.addSeconds(3);
    ASSERT_TRUE(test::waitUntil([] {
        auto t = coordinator().currentTask.value();
        return t && t->elapsed == std::chrono::seconds(3);
    }));
    EXPECT_EQ(coordinator().currentTask.value()->status, ImportStatus::processing);
    try {
        test::run(coordinator().startBatchImport({coordinatorSource(1)}));
        FAIL() << "a second batch started";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("已有导入任务正在进行"));
    }
    // The clock moves before the release, so the batch ends at 3000 + 1500 = 4500 ms after its
    // start.
    clock = clock.addMilliseconds(1500);
    *release = true;
    const auto task = finish();
    EXPECT_EQ(task->elapsed, std::chrono::milliseconds(4500));
    EXPECT_EQ(task->endTime, clock);
    // Once it ended, a new batch starts.
    script({ScriptedImport{}});
    // The source list is empty, so the script stays unused; what counts is that the call is no
    // longer refused.
    test::run(coordinator().startBatchImport({}));
    finish();
}

TEST_F(DataImportCoordinatorTest, TheTargetSpaceIsFixedWhenTheBatchStarts) {
    // With no scripted factory the batch builds its real importer, which reads and writes the
    // databases below.
    coordinator().setImporterFactoryForTests({});
    const QString other = addSpace(QStringLiteral("来源"));
    QList<SqlStatement> rows = everyRowKind(QStringLiteral("x"), 0, false);
    rows << fileRow(uid(QStringLiteral("file")), 0, QStringLiteral("f.bin"), QStringLiteral("/none"), std::nullopt, 1);
    addRows(other, rows);
    const QString elsewhere = addSpace(QStringLiteral("另一个"));
    // An empty batch is enough to open this space's database, whose tables are later expected to
    // hold no rows.
    addRows(elsewhere, {});
    QList<std::shared_ptr<const ImportSource>> sources;
    // Both added spaces are listed here, and only the one with rows may become a source.
    for (const SpaceImportSource &s : test::run(SpaceDataSourceService::instance().getOtherSpaces()))
        if (s.spaceId == other)
            sources << std::make_shared<SpaceImportSource>(s);
    ASSERT_EQ(sources.size(), 1);
    // The user switches spaces once the first kind is done.
    const auto switcher = coordinator().currentTask.addListener([&] {
        // This runs on every change of the task, so the same value is written again for as long as
        // that line stays the last one.
        auto t = coordinator().currentTask.value();
        if (t && !t->logs.isEmpty() && t->logs.last().message.startsWith(QStringLiteral("已导入 0 个文件")))
            configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, elsewhere);
    });
    test::run(coordinator().startBatchImport(sources));
    const auto task = finish();
    // The listener refers to local variables and must be gone before they are.
    coordinator().currentTask.removeListener(switcher);
    ASSERT_EQ(task->status, ImportStatus::completed);
    // Confirms that the switch really happened; otherwise the counts below would prove nothing.
    EXPECT_EQ(SpaceUtil::getCurrentSpaceId(), elsewhere);
    for (const QString &table : rowKindTables()) {
        EXPECT_EQ(rowCount(current, table), 1) << table.toStdString();
        EXPECT_EQ(rowCount(elsewhere, table), 0) << table.toStdString();
    }
    EXPECT_EQ(rowCount(current, QStringLiteral("zorv_file_info")), 1);
    // The sync, like the rows, belongs to the space that was current at the start.
    EXPECT_EQ(synced, QStringList{current});
}

// The batch starts with 3 + 0 expected rows. Once the second importer reports 5, that replaces its
// 0 and the total becomes 8.
TEST_F(DataImportCoordinatorTest, AnImportersOwnTotalReplacesWhatItsSourceWasExpectedToHold) {
    ScriptedImport counted, learning;
    counted.result = ImportResult::success(3, {}, 0);
    learning.onPrepare = [](BaseImporter &i) {
        i.updateTotal(5); // a server account listed with empty counts learns its own
        i.updateTotal(5); // the same again changes nothing
    };
    learning.result = ImportResult::success(5, {}, 0);
    script({counted, learning});
    test::run(coordinator().startBatchImport({coordinatorSource(3), coordinatorSource(0)}));
    const auto task = finish();
    EXPECT_EQ(task->total, 8);
    EXPECT_EQ(task->current, 8);
    int totalChanges = 0;
    // Neighbouring snapshots are compared, so the one permitted change is the step from 3 to 8;
    // the repeated call must not add another.
    for (int i = 1; i < snapshots.size(); ++i)
        totalChanges += snapshots[i]->total != snapshots[i - 1]->total ? 1 : 0;
    EXPECT_EQ(totalChanges, 1);
}
