// The per-space upgrade steps on real space databases and the real configuration store.
#include "service_fixture.h"
#include "core/event/data_change_notifier.h"
#include "core/lifecycle/pending_writes.h"
#include "core/space/space_util.h"
#include "core/upgrade/app_upgrade_service.h"
#include "core/upgrade/upgrade_migration_runner.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/persistence/database_manager.h"

#include <QCoro/QCoroTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

using namespace zorv;

namespace {

// Runs the upgrade service and its migration runner on real databases and judges them by the
// stored version, the captured log lines and the rows left behind. Coroutines are driven to their
// end with test::run, or left running with spawnTask and fireAndForget where overlap is the point.
// The upgrade cases set a starting version, call checkAndUpgrade and compare. The quit cases
// install a callback through stopViewsBeforeQuit, start work that is still suspended, and run
// finishWritesBeforeQuit, which must let that work end before the databases close. A database
// asked for after that opens again, which is how these cases check what was kept.
class UpgradeServiceTest : public ServiceTest {
protected:
    AppUpgradeServiceImpl &upgrade(const QString &id) { return AppUpgradeServiceImpl::getInstance(id); }
    // An empty result means that no version is stored, which is not the same as a stored 0; the
    // service itself logs such a space as version 0.
    std::optional<int> stored(const QString &id) { return configService().readConfig<int>(AppUpgradeServiceImpl::versionKey(id)); }
    void store(const QString &id, int version) { configService().writeConfig<int>(AppUpgradeServiceImpl::versionKey(id), version); }
    // Asks for the database on each call instead of keeping a handle, so a call after an exit gets
    // an open database and not the closed one.
    std::shared_ptr<SqliteDatabase> db(const QString &id) {
        return test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(id))));
    }
    // Without a server type the space has no back end; the reload case passes one to get a space
    // whose reload must succeed.
    QString otherSpace(std::optional<QString> serverType = std::nullopt) {
        auto dir = std::make_shared<QTemporaryDir>();
        // QTemporaryDir deletes its directory when it is destroyed, so the fixture holds it;
        // otherwise the space would lose its storage as soon as this function returns.
        dirs.push_back(dir);
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.storagePath = dir->path();
        c.serverType = serverType;
        test::run(SpaceConfigService::instance().addConfig(c));
        return *c.uuid;
    }
    // The bracketed lines of the steps, in order.
    static QStringList stepLines(const test::LogCapture &log) {
        // The pattern is anchored at the start of the line, so a message that merely mentions one
        // of these names later on is left out.
        return log.lines().filter(QRegularExpression(QStringLiteral("^\\[(AppUpgradeService|UpgradeMigrationRunner|V21TagMigration)\\]")));
    }
    // Turns a failure into its text so that a case can compare it with the log. The marker for a
    // normal end keeps success apart from an exception with an empty message.
    static QString failureOf(QCoro::Task<> &&task) {
        try {
            test::run(std::move(task));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("<no failure>");
    }
    std::vector<std::shared_ptr<QTemporaryDir>> dirs;
};

} // namespace

TEST_F(UpgradeServiceTest, ANewSpaceRunsBothStepsInOrderAndStoresTwentyFour) {
    // One note with two tags fixes the numbers expected below: two tags created, two relations,
    // and a use count of 1 for each tag. The emoji lies outside the basic Unicode plane and has to
    // come through JSON and database unchanged.
    test::run(db(spaceId)->execute(QStringLiteral("INSERT INTO zorv_note (uuid, tags, deleted, createTime) VALUES ('n1', ?, 0, 1)"),
                                   sqlArgs(QStringLiteral(R"(["工作","🙂"])"))));
    test::LogCapture log;
    test::run(upgrade(spaceId).checkAndUpgrade());
    const QString s = QStringLiteral("[AppUpgradeService][") + spaceId + QStringLiteral("] ");
    const QStringList expected = {
        s + QStringLiteral("Checking for upgrades..."),
        s + QStringLiteral("Current version: 0, Target version: 24"),
        s + QStringLiteral("Upgrade required: 0 -> 24"),
        s + QStringLiteral("Performing upgrade: 0 -> 24"),
        QStringLiteral("[UpgradeMigrationRunner] Running migrations: 0 -> 24 (spaceId: %1)").arg(spaceId),
        QStringLiteral("[UpgradeMigrationRunner] Pending migrations: [21, 24]"),
        QStringLiteral("[UpgradeMigrationRunner] Running migration 21 (spaceId: %1)").arg(spaceId),
        QStringLiteral("[V21TagMigration] Step 2: Scanning tags (zorv_tag)..."),
        QStringLiteral("[V21TagMigration] Step 2 completed: 2 tags created, 0 tags updated"),
        QStringLiteral("[V21TagMigration] Step 3: Scanning tag relations (zorv_tag_relation)..."),
        QStringLiteral("[V21TagMigration] Step 3 completed: 2 relations created"),
        QStringLiteral("[V21TagMigration] Step 4: Refreshing tag use count..."),
        QStringLiteral("[V21TagMigration] Step 4 completed."),
        QStringLiteral("[V21TagMigration] ✅ Tag system upgrade completed for space: %1.").arg(spaceId),
        QStringLiteral("[V21TagMigration] Summary: Tags[2+0], Relations[2]"),
        QStringLiteral("[UpgradeMigrationRunner] Migration 21 completed"),
        QStringLiteral("[UpgradeMigrationRunner] Running migration 24 (spaceId: %1)").arg(spaceId),
        QStringLiteral("[UpgradeMigrationRunner] Migration 24 completed"),
        QStringLiteral("[UpgradeMigrationRunner] All migrations completed"),
        s + QStringLiteral("Version updated to 24"),
        s + QStringLiteral("Upgrade completed successfully"),
    };
    // Comparing the whole list checks the order and also fails on an extra or missing line: step
    // 21 completes before step 24 starts, and the version is written after both.
    EXPECT_EQ(stepLines(log), expected);
    // The reload message starts with none of the bracketed names, so stepLines drops it and the
    // full log is searched instead.
    EXPECT_TRUE(log.contains(QStringLiteral("正在重载数据...")));
    EXPECT_EQ(stored(spaceId), 24);
    // The names sort by their bytes, which puts the Chinese tag at index 0 and the emoji at index
    // 1.
    const SqlRows tags = test::run(db(spaceId)->query(QStringLiteral("SELECT name, useCount FROM zorv_tag ORDER BY name")));
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags.at(1).value(QStringLiteral("name")).toText(), QStringLiteral("🙂"));
    EXPECT_EQ(tags.at(0).value(QStringLiteral("useCount")).toInt(), 1);
}

TEST_F(UpgradeServiceTest, StoredVersionsRunWhatIsPendingOnly) {
    // A step is pending when its number is above the stored version and not above the target. From
    // 21, 22 or 23 that leaves step 24; from 5 it leaves 21 and 24.
    const struct {
        int from;
        const char *pending;
        int after;
    } cases[] = {{21, "[24]", 24}, {22, "[24]", 24}, {23, "[24]", 24}, {5, "[21, 24]", 24}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        // A new space for each row keeps the version and tags of an earlier row out of the next
        // one.
        const QString id = otherSpace();
        store(id, c.from);
        test::LogCapture log;
        test::run(upgrade(id).checkAndUpgrade());
        EXPECT_TRUE(log.lines().contains(QStringLiteral("[UpgradeMigrationRunner] Pending migrations: ") + QString::fromUtf8(c.pending)));
        // Of the four rows only 5 is below 21, so it expects one such line and the others expect
        // none.
        EXPECT_EQ(log.lines().filter(QStringLiteral("Running migration 21")).size(), c.from < 21 ? 1 : 0);
        EXPECT_EQ(stored(id), c.after);
    }
}

TEST_F(UpgradeServiceTest, UpToDateAndHigherVersionsRunNothing) {
    const QString s = QStringLiteral("[AppUpgradeService][") + spaceId + QStringLiteral("] ");
    store(spaceId, 24);
    {
        // The inner scope ends this capture before the second half, so the lines of the two runs
        // do not mix.
        test::LogCapture log;
        test::run(upgrade(spaceId).checkAndUpgrade());
        // Being the last of the bracketed lines, this message also shows that no step was
        // announced after it.
        EXPECT_EQ(stepLines(log).last(), s + QStringLiteral("Application is up to date (version 24)"));
        EXPECT_TRUE(log.lines().filter(QStringLiteral("Running migration")).isEmpty());
    }
    // A version above the target is left as it is: the service warns, runs no step and does not
    // lower 30 to 24.
    store(spaceId, 30);
    test::LogCapture log;
    test::run(upgrade(spaceId).checkAndUpgrade());
    EXPECT_EQ(stepLines(log).last(), s + QStringLiteral("Warning: Current version (30) is higher than target (24)"));
    EXPECT_EQ(stored(spaceId), 30);
}

TEST_F(UpgradeServiceTest, AFailingTagStepStopsBeforeStepTwentyFourAndKeepsTheStoredVersion) {
    // With 7 stored, step 21 is pending, and a version written by mistake would show as a
    // different number.
    store(spaceId, 7);
    // Makes step 21 fail inside SQLite, whose message names the missing table; the check on the
    // failure text relies on that.
    test::run(db(spaceId)->execute(QStringLiteral("DROP TABLE zorv_tag")));
    test::LogCapture log;
    const QString failure = failureOf(upgrade(spaceId).checkAndUpgrade());
    EXPECT_TRUE(failure.contains(QStringLiteral("zorv_tag"))) << failure.toStdString();
    EXPECT_EQ(stored(spaceId), 7);
    const QStringList lines = stepLines(log);
    EXPECT_TRUE(lines.filter(QStringLiteral("Running migration 24")).isEmpty());
    // The runner and the service both log the failure and pass it on, so the text the caller
    // catches must appear unchanged in both lines.
    EXPECT_TRUE(lines.contains(QStringLiteral("[UpgradeMigrationRunner] Migration 21 failed: ") + failure));
    EXPECT_EQ(lines.last(), QStringLiteral("[AppUpgradeService][") + spaceId + QStringLiteral("] Upgrade failed: ") + failure);
    // The reload belongs to step 24, so its message would show that the runner went on after the
    // failure.
    EXPECT_FALSE(log.contains(QStringLiteral("正在重载数据...")));
}

// For a space with a back end the reload must happen; until it can, the step fails and
// runs again at the next start. Without a back end there is nothing to reload.
TEST_F(UpgradeServiceTest, AReloadThatDidNotHappenFailsTheStepOfASpaceWithABackEnd) {
    const QString synced = otherSpace(QStringLiteral("webdav"));
    // Starting at 21 leaves step 24 alone to run, so the failure can come from no other step.
    store(synced, 21);
    EXPECT_TRUE(failureOf(upgrade(synced).checkAndUpgrade()).contains(QStringLiteral("could not be reloaded")));
    // The version is written after the steps have succeeded. Staying at 21 is what makes step 24
    // pending again at the next call.
    EXPECT_EQ(stored(synced), 21);
    test::LogCapture log;
    EXPECT_NE(failureOf(upgrade(synced).checkAndUpgrade()), QStringLiteral("<no failure>"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[UpgradeMigrationRunner] Running migration 24 (spaceId: %1)").arg(synced)));

    // The fixture's own space takes the same step from the same version and gets through, so the
    // failure above depends on the back end and not on the step alone.
    store(spaceId, 21);
    test::run(upgrade(spaceId).checkAndUpgrade());
    EXPECT_EQ(stored(spaceId), 24);
}

// With the configuration store closed the version can be neither read nor kept.
TEST_F(UpgradeServiceTest, AClosedConfigurationStoreFailsBeforeAnyStep) {
    configService().resetForTests();
    test::LogCapture log;
    EXPECT_THROW(test::run(upgrade(spaceId).checkAndUpgrade()), UpgradeStoreClosedError);
    // Not even the line about checking for upgrades is there: the closed store is noticed before
    // the service logs anything.
    EXPECT_TRUE(stepLines(log).isEmpty());
    // The getter answers with an empty value where checkAndUpgrade throws.
    EXPECT_FALSE(upgrade(spaceId).getCurrentVersion());
    // Opens the store on the same directory again, so that whatever runs after this body finds it
    // open.
    test::run(configService().init(configDir.path()));
}

// The range leaves out its start and includes its end: 24 to 24 holds nothing, while 0 to 21 holds
// step 21 and not 24.
TEST_F(UpgradeServiceTest, TheRunnerRunsTheRangeAndNothingForAnEmptyOne) {
    EXPECT_EQ(UpgradeMigrationRunner::currentVersion(), 24);
    {
        test::LogCapture log;
        test::run(UpgradeMigrationRunner::run(24, 24, spaceId));
        // An empty range returns before the runner's first message, not merely without running a
        // step.
        EXPECT_TRUE(log.lines().isEmpty());
    }
    test::LogCapture log;
    test::run(UpgradeMigrationRunner::run(0, 21, spaceId));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[UpgradeMigrationRunner] Pending migrations: [21]")));
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Running migration 24")).isEmpty());
    EXPECT_FALSE(stored(spaceId)); // the runner stores nothing itself
}

TEST_F(UpgradeServiceTest, TwoSpacesUpgradeOneAfterTheOther) {
    const QString other = otherSpace();
    test::LogCapture log;
    int done = 0;
    // The three tasks start in this order without waiting for each other, so any order in the log
    // comes from the service and not from the test.
    auto first = test::spawnTask([&]() -> QCoro::Task<> {
        co_await upgrade(spaceId).checkAndUpgrade();
        ++done;
    });
    auto second = test::spawnTask([&]() -> QCoro::Task<> {
        co_await upgrade(other).checkAndUpgrade();
        ++done;
    });
    // The same space again waits and then finds itself up to date.
    auto again = test::spawnTask([&]() -> QCoro::Task<> {
        co_await upgrade(spaceId).checkAndUpgrade();
        ++done;
    });
    // The log is complete only when all three tasks have ended; reading it earlier could miss the
    // lines of the last one.
    ASSERT_TRUE(test::waitUntil([&] { return done == 3; }));
    const QStringList lines = stepLines(log);
    int lastOfFirst = -1, firstOfSecond = -1;
    // Finds the first line that names the second space and the last line before it that names the
    // first. Once the former is set, later lines of the first space, which come from the third
    // task, no longer move the latter. Lines without an id are passed over.
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(other) && firstOfSecond < 0)
            firstOfSecond = i;
        if (lines.at(i).contains(spaceId) && firstOfSecond < 0)
            lastOfFirst = i;
    }
    // Without a line of the second space the index would still be -1, and the lookups below would
    // read outside the list.
    ASSERT_GE(firstOfSecond, 0);
    // If the two upgrades overlapped, the last line of the first space before the second one
    // starts would be some earlier step and not its completion.
    EXPECT_EQ(lines.at(lastOfFirst), QStringLiteral("[AppUpgradeService][") + spaceId + QStringLiteral("] Upgrade completed successfully"));
    EXPECT_EQ(lines.at(firstOfSecond), QStringLiteral("[AppUpgradeService][") + other + QStringLiteral("] Checking for upgrades..."));
    EXPECT_EQ(lines.last(), QStringLiteral("[AppUpgradeService][") + spaceId + QStringLiteral("] Application is up to date (version 24)"));
    EXPECT_EQ(stored(spaceId), 24);
    EXPECT_EQ(stored(other), 24);
}

// The program quits while a space upgrades and while its views still run: the exit waits for the
// steps, stops the views while the databases are open and waits for the save their end started,
// and only then closes the databases. Nothing meets a closed database and nothing is lost.
TEST_F(UpgradeServiceTest, AQuitWhileTheStepsRunWaitsForThemAndForTheViewsLastSave) {
    test::run(db(spaceId)->execute(QStringLiteral("INSERT INTO zorv_note (uuid, tags, deleted, createTime) VALUES ('n1', ?, 0, 1)"),
                                   sqlArgs(QStringLiteral(R"(["工作","🙂"])"))));
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    // Taken before the exit, so that the callback can ask this very database whether it is still
    // open.
    const std::shared_ptr<SqliteDatabase> open = db(spaceId);
    // Stays empty if the callback does not run, which the check below tells apart from a database
    // found closed.
    std::optional<bool> openWhenStopped;
    stopViewsBeforeQuit() = [&] {
        openWhenStopped = open->isOpen();
        // A view's last save, started as it goes.
        PendingWrites::instance().track([](QString at) -> QCoro::Task<> {
            // The path arrives as a parameter because parameters are copied into the coroutine's
            // frame, while captures would be gone with the lambda object at the first suspension.
            std::shared_ptr<SqliteDatabase> handle = co_await LocalDatabase::getInstance(at);
            // Suspends between taking the database and using it, so an exit that closed without
            // waiting would close it under the insert.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            co_await handle->execute(QStringLiteral("INSERT INTO zorv_note (uuid, deleted, createTime) VALUES ('n2', 0, 2)"));
        }(path));
    };
    test::LogCapture log;
    bool upgraded = false;
    // Counted beforehand, so the check below measures what the upgrade adds and not what was
    // already running.
    const int held = PendingWrites::instance().running();
    fireAndForget([&]() -> QCoro::Task<> {
        co_await upgrade(spaceId).checkAndUpgrade();
        upgraded = true;
    });
    EXPECT_EQ(PendingWrites::instance().running(), held + 1) << "the running steps hold the quit";
    // The upgrade is still suspended here; this call alone has to see it to its end, and the test
    // does not wait for it separately.
    test::run(finishWritesBeforeQuit());
    EXPECT_TRUE(upgraded);
    EXPECT_EQ(openWhenStopped, std::optional<bool>(true)) << "the views stop before the databases close";
    // The callback refers to locals of this test, so it must not stay installed after the exit.
    EXPECT_FALSE(stopViewsBeforeQuit()) << "the exit stops the views once";
    EXPECT_FALSE(log.contains(QStringLiteral("database is closed"))) << log.text().toStdString();
    EXPECT_EQ(stored(spaceId), 24);
    // Opened again, as at the next start: the steps' tags and the last save are there.
    EXPECT_EQ(test::run(db(spaceId)->query(QStringLiteral("SELECT name FROM zorv_tag"))).size(), 2);
    // The row comes from the save that the callback started, so finding it shows that the exit
    // also waited for work added during the exit.
    EXPECT_EQ(test::run(db(spaceId)->query(QStringLiteral("SELECT uuid FROM zorv_note WHERE uuid = 'n2'"))).size(), 1);
}

// A view's last save announces its note without waiting, and the listeners of that announcement
// and of the data change take the database and read it a little later: the exit lets them end before it
// closes it, so none of them meets a closed database.
TEST_F(UpgradeServiceTest, AQuitWaitsForTheListenersOfWhatTheLastSaveAnnounced) {
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    int read = 0;
    // Its address is the key under which both listeners are added and removed; the value plays no
    // part.
    const int owner = 0;
    auto readLater = [](QString at, int *count) -> QCoro::Task<> {
        std::shared_ptr<SqliteDatabase> handle = co_await LocalDatabase::getInstance(at);
        // Puts the query well after the end of the save that announced the note. An exit that
        // waited for the save alone would have closed the database by then.
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        const SqlRows rows = co_await handle->query(QStringLiteral("SELECT uuid FROM zorv_note WHERE uuid = 'last'"));
        *count += int(rows.size());
    };
    // The listener returns its task instead of detaching it, so the announcement can wait for the
    // read to end.
    EditServiceImpl::getInstance(spaceId).addListener(&owner, [&](const EditEvent &) { return readLater(path, &read); });
    DataChangeNotifier::getInstance(spaceId).addListener(&owner, [&](const DataChangeEvent &) { return readLater(path, &read); });
    const QString space = spaceId;
    stopViewsBeforeQuit() = [path, space] {
        PendingWrites::instance().track([](QString at, QString id) -> QCoro::Task<> {
            std::shared_ptr<SqliteDatabase> handle = co_await LocalDatabase::getInstance(at);
            co_await handle->execute(QStringLiteral("INSERT INTO zorv_note (uuid, deleted, createTime) VALUES ('last', 0, 3)"));
            // Both announcements start after the insert, so the listeners can find the row, and
            // neither is awaited, so the save ends while they still sleep.
            fireAndForget(EditServiceImpl::getInstance(id).notifyNoteUpdated(QStringLiteral("last"), std::nullopt));
            fireAndForget(DataChangeNotifier::getInstance(id).notifyUpdate(ZorvkeepDataType::note, {}));
        }(path, space));
    };
    test::LogCapture log;
    test::run(finishWritesBeforeQuit());
    // The listeners refer to locals of this test but are registered with objects that are not its
    // own, so they are removed before those locals go.
    EditServiceImpl::getInstance(spaceId).removeListener(&owner);
    DataChangeNotifier::getInstance(spaceId).removeListener(&owner);
    // Each of the two listeners finds the one row and adds 1. A smaller sum means that one was cut
    // off or did not run.
    EXPECT_EQ(read, 2) << log.text().toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("database is closed"))) << log.text().toStdString();
}

// A read that holds no write token (a page's load, its view gone, between two of its steps) is
// still going as the exit closes the space's database and asks for it again: it is refused then,
// instead of opening the file anew and being left suspended with it past the end of the loop, and
// the exit returns only once it has ended. The file opens again afterwards, as at the next start.
TEST_F(UpgradeServiceTest, AReadStillGoingAsTheExitClosesTheSpaceEndsWithoutOpeningItAgain) {
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    // State shared between the test and the reader: the test sets stop, the reader writes the
    // rest.
    struct Reader {
        int reads = 0;
        bool stop = false;
        bool ended = false;
        QString failure;
    };
    auto reader = std::make_shared<Reader>(); // shared: a failed case leaves the reader behind
    fireAndForget([](QString at, std::shared_ptr<Reader> state) -> QCoro::Task<> {
        try {
            // Takes the database anew on every turn, so the reader asks for it again while the
            // exit is closing it.
            while (!state->stop) {
                std::shared_ptr<SqliteDatabase> handle = co_await LocalDatabase::getInstance(at);
                co_await handle->query(QStringLiteral("SELECT uuid FROM zorv_note"));
                ++state->reads;
            }
        } catch (const std::exception &e) {
            // The refusal arrives here as an exception; keeping its text lets the test tell it
            // from a query that met a closed database.
            state->failure = QString::fromUtf8(e.what());
        }
        state->ended = true;
    }(path, reader));
    // Shows that the reader is suspended in the middle of its work when the exit begins.
    ASSERT_FALSE(reader->ended);
    test::run(finishWritesBeforeQuit());
    // Recorded before stop is set. Afterwards the reader could end because of the flag, and the
    // check would say nothing about the exit.
    const bool endedByTheExit = reader->ended;
    reader->stop = true;
    // Also waits for the SQLite jobs under way, so none is left running when the file is opened
    // again below.
    ASSERT_TRUE(test::waitUntil([&] { return reader->ended && zorv::sqliteJobsInFlight() == 0; }));
    EXPECT_TRUE(endedByTheExit) << "the exit returned with the read still going (" << reader->reads << " reads)";
    // At least one turn succeeded, so the reader was refused in the middle of its work and not at
    // its first request.
    EXPECT_GT(reader->reads, 0);
    EXPECT_TRUE(reader->failure.contains(QStringLiteral("the program is ending"))) << reader->failure.toStdString();
    // A count query gives one row however many notes there are, so this checks that the file opens
    // and answers, not what it holds.
    EXPECT_EQ(test::run(db(spaceId)->query(QStringLiteral("SELECT count(*) FROM zorv_note"))).size(), 1);
}

// The agent databases close in the same exit, after the views stopped and behind the last write
// their end started; the file opened again at the next start holds that write.
TEST_F(UpgradeServiceTest, AQuitClosesTheAgentDatabasesBehindTheViewsLastWrite) {
    QTemporaryDir agentDir;
    // A new device name on each run gives the test a manager that no other test has used.
    const QString device = QStringLiteral("quit-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    pilot::DatabaseManager &agent = pilot::DatabaseManager::getInstance(device);
    test::run(agent.initialize(agentDir.path()));
    const std::shared_ptr<SqliteDatabase> open = agent.db();
    test::run(open->execute(QStringLiteral("CREATE TABLE quit_marks (mark TEXT)")));
    std::optional<bool> openWhenStopped;
    stopViewsBeforeQuit() = [&] {
        openWhenStopped = open->isOpen();
        PendingWrites::instance().track([](std::shared_ptr<SqliteDatabase> handle) -> QCoro::Task<> {
            // Keeps the write pending when the callback returns, so the exit has to wait for it
            // before it closes the agent database.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            co_await handle->execute(QStringLiteral("INSERT INTO quit_marks (mark) VALUES ('最后一笔')"));
        }(open));
    };
    test::LogCapture log;
    test::run(finishWritesBeforeQuit());
    EXPECT_EQ(openWhenStopped, std::optional<bool>(true)) << "the views stop before the databases close";
    EXPECT_FALSE(open->isOpen()) << "the exit closes the agent database";
    EXPECT_FALSE(agent.isInitialized());
    // After the exit the manager refuses to hand out a database instead of returning the closed
    // one.
    EXPECT_THROW(agent.db(), pilot::StateError);
    EXPECT_FALSE(log.contains(QStringLiteral("database is closed"))) << log.text().toStdString();
    // Opened again, as at the next start.
    test::run(agent.initialize(agentDir.path()));
    // Asks the manager again because the earlier handle still refers to the database that the exit
    // closed.
    const SqlRows rows = test::run(agent.db()->query(QStringLiteral("SELECT mark FROM quit_marks")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(QStringLiteral("mark")).toText(), QStringLiteral("最后一笔"));
}
