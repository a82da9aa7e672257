// The per-space log records on the space's real SQLite file.
#include "service_fixture.h"
#include "core/utils/argument_error.h"
#include "core/log/log_service.h"
#include "core/space/space_util.h"
#include "features/account/service/user_service.h"
#include "zorvline_local/sqlite_database.h"

#include <QDate>
#include <QFile>
#include <QUuid>

#include <set>

using namespace zorv;

namespace {

// Services live per space id and clear old records in the background when opened, so the fixture
// notes each id it opens and waits for that work to end before a test goes on or tears down.
class LogServiceTest : public ServiceTest {
protected:
    // The waiting comes before the base class tears down, because a check still running then would
    // work on a space whose surroundings are being taken away.
    void TearDown() override {
        for (const QString &id : opened)
            EXPECT_TRUE(test::waitUntil([&] { return !LogServiceImpl::getInstance(id).isChecking(); }));
        ServiceTest::TearDown();
    }
    // Opening a space can start its daily clearing. Waiting here means that records a test inserts
    // after this call cannot be taken by that first check, while records inserted before it are
    // there for the check to find.
    LogServiceImpl &service(const QString &id) {
        LogServiceImpl &s = LogServiceImpl::getInstance(id);
        opened.insert(id);
        EXPECT_TRUE(test::waitUntil([&] { return !s.isChecking(); }));
        return s;
    }
    // A second configured space with a folder of its own.
    QString otherSpace() {
        // QTemporaryDir deletes its folder when destroyed, so the shared pointer is kept in dirs
        // and the space's files last as long as the fixture.
        auto dir = std::make_shared<QTemporaryDir>();
        dirs.push_back(dir);
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.storagePath = dir->path();
        test::run(SpaceConfigService::instance().addConfig(c));
        return *c.uuid;
    }
    // Goes to the space's file by path and past the log service, so a test can prepare or inspect
    // rows that the service would filter.
    std::shared_ptr<SqliteDatabase> db(const QString &id) {
        const QString path = test::run(SpaceUtil::getDatabasePath(id));
        return test::run(LocalDatabase::getInstance(path));
    }
    // Records written straight into the table, `ageSeconds` old.
    void insertRecords(const QString &id, int count, std::int64_t ageSeconds, LogLevel level = LogLevel::error,
                       std::int64_t stepMs = 1) {
        // Record i gets the time base + i * stepMs, so a higher number means a newer record. With
        // 120 records of age 60, record 0 is 60 s old and record 119 is 119 ms younger.
        const std::int64_t base = Moment::now().millisecondsSinceEpoch() - ageSeconds * 1000;
        QList<SqlStatement> statements;
        for (int i = 0; i < count; ++i) {
            statements.append({QStringLiteral("INSERT INTO system_log (uuid, spaceId, level, message, timestamp, deleted) "
                                              "VALUES (?, ?, ?, ?, ?, 0)"),
                               sqlArgs(QUuid::createUuid().toString(QUuid::WithoutBraces), id, logLevelText(level),
                                       QStringLiteral("record %1").arg(i), static_cast<long long>(base + i * stepMs))});
        }
        // The rows go in as one batch, which matters for the test that inserts 12000 of them.
        test::run(db(id)->batch(statements));
    }
    // Counts rows whatever their deleted flag says, unlike queryLogs, so a result of 0 shows that
    // rows left the table and were not just flagged. COUNT yields one row even for an empty table,
    // so first() has something to return.
    int countRecords(const QString &id) {
        return int(test::run(db(id)->query(QStringLiteral("SELECT COUNT(*) AS n FROM system_log WHERE spaceId = ?"),
                                           sqlArgs(id)))
                       .first()
                       .value(QStringLiteral("n"))
                       .toInt());
    }
    std::set<QString> opened;
    std::vector<std::shared_ptr<QTemporaryDir>> dirs;
};

// Makes an exception pointer without a throw, which is enough for a logging call that just reads
// the failure's text.
std::exception_ptr failureNamed(const char *text) { return std::make_exception_ptr(std::runtime_error(text)); }

} // namespace

TEST_F(LogServiceTest, OneServiceAndOneTimerPerSpaceAndNoEmptyId) {
    // The count spans all spaces, so earlier tests may have raised it already; the checks below
    // compare against this starting value.
    const int timers = LogServiceImpl::autoClearTimerCount();
    LogServiceImpl &a = service(spaceId);
    EXPECT_EQ(&service(spaceId), &a);
    EXPECT_EQ(LogServiceImpl::autoClearTimerCount(), timers + 1);
    try {
        LogServiceImpl::getInstance(QString());
        // Reached only if the call returned instead of throwing, which would otherwise pass
        // unnoticed.
        ADD_FAILURE() << "an empty space id was taken";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("spaceId不能为空"));
    }
    // Still one more than at the start: neither the second opening of the same space nor the
    // refused id added a timer.
    EXPECT_EQ(LogServiceImpl::autoClearTimerCount(), timers + 1);
}

TEST_F(LogServiceTest, ErrorAndWarningRecordsCarryWhatTheCallerGave) {
    LogServiceImpl &logs = service(spaceId);
    // The login info holds the user id as the text "42", and the record below carries it as the
    // number 42.
    test::run(userCacheService().saveCurrentLoginInfo(Json{{"email", "a@b.c"}, {"userId", "42"}}));
    // The size is a number here but is read back as the text "12", so the later comparison expects
    // a string.
    const Json extra{{"file", "报告.pdf"}, {"size", 12}};

    // With an exception and no trace, the failure's text is appended to the message after a colon
    // and a trace is captured at the call.
    test::run(logs.error(QStringLiteral("下载失败"), failureNamed("disk full 🙁"), QStringLiteral("DownloadService")));
    test::run(logs.error(QStringLiteral("given trace"), failureNamed("x"), QStringLiteral("AI"), QStringLiteral("#0 here")));
    // Without an exception the message stays as given and no trace is made up for it.
    test::run(logs.error(QStringLiteral("plain"), nullptr, QStringLiteral("zorvkeep"), std::nullopt, extra));
    test::run(logs.warning(QStringLiteral("slow sync"), extra, QStringLiteral("SyncService")));
    // An info call leaves no row, so five calls give the four records expected below.
    logs.info(QStringLiteral("nothing stored"));

    const QList<SystemLog> all = test::run(logs.queryLogs(std::nullopt, 50));
    ASSERT_EQ(all.size(), 4);
    // Records written this quickly may share a millisecond, so they are looked up by module and
    // not by position. Each call used a different module, so none overwrites another in the map.
    std::map<QString, SystemLog> byModule;
    for (const SystemLog &l : all)
        byModule[*l.module] = l;

    const SystemLog &download = byModule[QStringLiteral("DownloadService")];
    EXPECT_EQ(download.message, QStringLiteral("下载失败: disk full 🙁"));
    EXPECT_EQ(download.level, LogLevel::error);
    EXPECT_EQ(download.spaceId, spaceId);
    EXPECT_EQ(download.userId, 42);
    ASSERT_TRUE(download.stackTrace);
    // glibc's frames of the logging call, one per line.
    EXPECT_GT(download.stackTrace->count(u'\n'), 2);
    EXPECT_TRUE(download.stackTrace->contains(QStringLiteral("[0x"))) << download.stackTrace->toStdString();
    EXPECT_TRUE(download.createTime && download.updateTime);
    EXPECT_EQ(QUuid::fromString(download.uuid).version(), QUuid::Random);

    EXPECT_EQ(byModule[QStringLiteral("AI")].stackTrace, QStringLiteral("#0 here"));
    EXPECT_EQ(byModule[QStringLiteral("zorvkeep")].message, QStringLiteral("plain"));
    EXPECT_FALSE(byModule[QStringLiteral("zorvkeep")].stackTrace);
    EXPECT_EQ(byModule[QStringLiteral("zorvkeep")].extra, Json::parse(R"({"file":"报告.pdf","size":"12"})"));
    const SystemLog &warning = byModule[QStringLiteral("SyncService")];
    EXPECT_EQ(warning.level, LogLevel::warning);
    EXPECT_FALSE(warning.stackTrace);

    EXPECT_EQ(test::run(logs.queryLogs(LogLevel::warning, 50)).size(), 1);
    // Three of the four records are errors: a limit of 2 returns two of them, and skipping 2 on
    // the next line leaves one.
    EXPECT_EQ(test::run(logs.queryLogs(LogLevel::error, 2)).size(), 2);
    EXPECT_EQ(test::run(logs.queryLogs(LogLevel::error, 50, 2)).size(), 1);
}

TEST_F(LogServiceTest, PagesAreNewestFirstAndSkipDeletedRecords) {
    LogServiceImpl &logs = service(spaceId);
    insertRecords(spaceId, 120, 60);
    // Flagging the newest row leaves 119 visible records, from 118 down to 0.
    test::run(db(spaceId)->execute(QStringLiteral("UPDATE system_log SET deleted = 1 WHERE message = 'record 119'")));
    const QList<SystemLog> first = test::run(logs.queryLogs(std::nullopt, 50));
    ASSERT_EQ(first.size(), 50);
    EXPECT_EQ(first.first().message, QStringLiteral("record 118"));
    // Skipping 100 of the 119 visible records leaves 19, numbers 18 to 0. Had the flagged row been
    // counted, there would be 20.
    const QList<SystemLog> third = test::run(logs.queryLogs(std::nullopt, 50, 100));
    ASSERT_EQ(third.size(), 19);
    EXPECT_EQ(third.last().message, QStringLiteral("record 0"));
}

TEST_F(LogServiceTest, ClearingKeepsSixDaysAndRemovesSevenDaysAndOneSecond) {
    // The service is opened before the records exist; otherwise its opening check could remove the
    // older one and clearOldLogs would return 0.
    LogServiceImpl &logs = service(spaceId);
    insertRecords(spaceId, 1, 7 * 86400 + 1);
    insertRecords(spaceId, 1, 6 * 86400);
    EXPECT_EQ(test::run(logs.clearOldLogs()), 1);
    const QList<SystemLog> left = test::run(logs.queryLogs(std::nullopt, 10));
    ASSERT_EQ(left.size(), 1);
    // The survivor was stamped six days before an earlier "now", so the bound gives 60 s of slack
    // for the time the test has taken since.
    EXPECT_GT(left.first().timestamp, Moment::now().addSeconds(-6 * 86400 - 60));

    test::run(logs.clearAllLogs());
    EXPECT_EQ(countRecords(spaceId), 0);
}

// The daily clearing date is kept per space: the second space opened on a day clears too.
TEST_F(LogServiceTest, EachSpaceClearsOnceADayOnItsOwnDate) {
    const QString other = otherSpace();
    // These rows are inserted before either service is opened, so it is the check at opening that
    // has to find them.
    insertRecords(spaceId, 3, 8 * 86400);
    insertRecords(other, 2, 8 * 86400);
    insertRecords(other, 1, 3600);

    service(spaceId);
    service(other);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(configService().readConfig<QString>(LogServiceImpl::clearDateKey(spaceId)), today);
    EXPECT_EQ(configService().readConfig<QString>(LogServiceImpl::clearDateKey(other)), today);
    // The key without a space id must stay unused: a date shared by both spaces would let the
    // first clearing suppress the second.
    EXPECT_FALSE(configService().readRaw(QStringLiteral("zorvline.log.clearLogDate")));
    EXPECT_EQ(countRecords(spaceId), 0);
    // Two of this space's three records were eight days old and went; the one from an hour ago
    // stays.
    EXPECT_EQ(countRecords(other), 1);

    // Later the same day nothing more is cleared; a stored older date clears again.
    insertRecords(other, 1, 8 * 86400);
    // The stored date is already today, so this check clears nothing and the new old record joins
    // the survivor, making two.
    test::run(LogServiceImpl::getInstance(other).checkAndClearOldLogs());
    EXPECT_EQ(countRecords(other), 2);
    // A date before today makes the next check clear again, which takes the eight-day-old record
    // and leaves one.
    configService().writeConfig<QString>(LogServiceImpl::clearDateKey(other), QStringLiteral("2001-01-01"));
    test::run(LogServiceImpl::getInstance(other).checkAndClearOldLogs());
    EXPECT_EQ(countRecords(other), 1);
}

TEST_F(LogServiceTest, AFailedDailyClearingBecomesAnErrorRecordAndDateStaysUnset) {
    // The trigger below fires per deleted row, so there must be an old record for the clearing to
    // fail on.
    insertRecords(spaceId, 1, 8 * 86400);
    // Deleting fails in the real database; inserting still works.
    test::run(db(spaceId)->execute(QStringLiteral(
        "CREATE TRIGGER no_log_delete BEFORE DELETE ON system_log BEGIN SELECT RAISE(FAIL, 'deleting is refused'); END")));
    LogServiceImpl &logs = service(spaceId);
    const QList<SystemLog> errors = test::run(logs.queryLogs(LogLevel::error, 10));
    // One is the old record that could not be deleted, itself of level error, and the other
    // reports the failure. The report is newer and so comes first.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors.first().module, QStringLiteral("LogService"));
    EXPECT_TRUE(errors.first().message.startsWith(QStringLiteral("自动清除旧日志失败: ")));
    EXPECT_TRUE(errors.first().message.contains(QStringLiteral("deleting is refused")));
    EXPECT_TRUE(errors.first().stackTrace);
    // A stored date is what holds back further clearing on the same day, so leaving it unset lets
    // a later check try again.
    EXPECT_FALSE(configService().readRaw(LogServiceImpl::clearDateKey(spaceId)));
}

TEST_F(LogServiceTest, ExportOfTwelveThousandRecordsHoldsTheNewestTenThousand) {
    LogServiceImpl &logs = service(spaceId);
    insertRecords(spaceId, 12000, 3600, LogLevel::error);
    // The warnings are newer than every error record, whose last one is about 3588 s old. They
    // must not appear in the export filtered by error, yet must lead the unfiltered one.
    insertRecords(spaceId, 5, 60, LogLevel::warning);
    const QString path = spaceDir.filePath(QStringLiteral("zorvline_logs_export.json"));
    {
        // The inner block destroys this QFile, which closes it and puts its bytes on disk before
        // the export writes to the same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(300000, 'x')); // replaced whole
    }
    test::run(logs.exportLogs(path, LogLevel::error));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Checked on the raw text, since parsing would lose the two-space indentation. Leftover bytes
    // from the old file at the front would fail here too.
    ASSERT_TRUE(text.startsWith("[\n  {\n    \"id\": ")) << text.left(40).toStdString();
    const Json rows = Json::parse(text.toStdString());
    ASSERT_EQ(rows.size(), 10000u);
    EXPECT_EQ(rows.front()["message"], "record 11999");
    // Records 0 to 11999 exist and the newest 10000 are kept, so the oldest exported is 12000 -
    // 10000 = 2000.
    EXPECT_EQ(rows.back()["message"], "record 2000");
    std::vector<std::string> keys;
    for (auto it = rows.front().begin(); it != rows.front().end(); ++it)
        keys.push_back(it.key());
    // The names are compared in sequence, so a field that moved fails this as much as one that is
    // missing.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "uuid", "spaceId", "level", "message", "stackTrace", "module",
                                              "timestamp", "extra", "userId", "deleted", "deleteTime", "createBy",
                                              "createTime", "updateBy", "updateTime"}));
    EXPECT_EQ(rows.front()["level"], "ERROR");
    EXPECT_TRUE(rows.front()["timestamp"].is_number_integer());
    EXPECT_EQ(rows.front()["deleted"], 0);
    // Every level when none is given.
    test::run(logs.exportLogs(path, std::nullopt));
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(again.readAll().toStdString()).front()["level"], "WARNING");
}

TEST_F(LogServiceTest, ExportIntoAMissingFolderFailsToTheCaller) {
    LogServiceImpl &logs = service(spaceId);
    insertRecords(spaceId, 1, 10);
    // The error has to reach the caller, who would otherwise take the export for written.
    EXPECT_THROW(test::run(logs.exportLogs(spaceDir.filePath(QStringLiteral("no/such/folder/x.json")), std::nullopt)),
                 std::runtime_error);
}
