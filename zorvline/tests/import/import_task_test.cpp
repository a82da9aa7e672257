// The records of a batch import: progress in percent, the JSON forms of log
// lines and snapshots, and importer results.
#include "features/import_export/service/import/import_task.h"
#include "zorvline_shared/json.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zorv;

// Progress is a fraction that an importer may report out of range. Finite values are clamped to 0
// to 1 and the percentage is cut, not rounded: 0.339 gives 33, and 0.999 gives 99, so 100 does not
// appear before the work is complete. NaN and both infinities give 0; positive infinity is not
// clamped to 100 like 1.5. They need a case of their own because C++ leaves the conversion of such
// values to int undefined.
TEST(ImportTaskModel, ProgressPercentClampsTruncatesAndTreatsNoNumberAsZero) {
    const struct {
        double progress;
        int percent;
    } cases[] = {{1.5, 100},
                 {-0.2, 0},
                 {0.339, 33},
                 {0.999, 99},
                 {1.0, 100},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {std::numeric_limits<double>::infinity(), 0},
                 {-std::numeric_limits<double>::infinity(), 0}};
    for (const auto &c : cases) {
        ImportTask task;
        task.progress = c.progress;
        EXPECT_EQ(task.progressPercent(), c.percent) << c.progress;
    }
}

// The level and the status are written as the numbers of their enumerators, 1 for warning and 4
// for completed, so reordering either enum changes the JSON. Times are local, without a zone and
// with three digits of milliseconds.
TEST(ImportTaskModel, TheJsonFormsOfALogLineAndASnapshot) {
    ImportLog log;
    log.level = ImportLogLevel::warning;
    log.message = QStringLiteral("文件不存在: /tmp/图片 😀.png");
    log.timestamp = Moment::local(2024, 3, 5, 9, 5, 7, 123);
    EXPECT_EQ(log.toJson(), (Json{{"level", 1},
                                  {"message", "文件不存在: /tmp/图片 😀.png"},
                                  {"timestamp", "2024-03-05T09:05:07.123"},
                                  {"details", nullptr}}));

    ImportTask task;
    task.id = QStringLiteral("import_1709600707123");
    task.status = ImportStatus::completed;
    task.progress = 0.5;
    task.current = 7;
    task.total = 14;
    task.failed = 2;
    task.logs = {log};
    // Elapsed time is written in whole milliseconds and cut: 2,345,999 microseconds become 2345,
    // where rounding would give 2346.
    task.elapsed = std::chrono::microseconds(2'345'999);
    task.startTime = Moment::local(2024, 3, 5, 9, 5, 7, 123);
    task.details.set(QStringLiteral("note"), 5);
    task.details.set(QStringLiteral("docNode"), 2);
    const Json json = task.toJson();
    EXPECT_EQ(json, (Json{{"id", "import_1709600707123"},
                          {"status", 4},
                          {"progress", 0.5},
                          {"current", 7},
                          {"total", 14},
                          {"failed", 2},
                          {"logs", Json::array({log.toJson()})},
                          {"elapsed", 2345},
                          {"startTime", "2024-03-05T09:05:07.123"},
                          {"endTime", nullptr},
                          {"details", {{"note", 5}, {"docNode", 2}}}}));
    // The number type is checked apart from the value, as readers expect progress to be a
    // floating-point number.
    EXPECT_TRUE(json["progress"].is_number_float());
    // The same task is written again with an end time: null gives way to a time, and zero
    // milliseconds still appear as ".000".
    task.endTime = Moment::local(2024, 3, 5, 9, 6);
    EXPECT_EQ(task.toJson()["endTime"], "2024-03-05T09:06:00.000");
}

// The per-kind counts come out as text keys in the order they were set, and a kind with count 0
// keeps its entry.
TEST(ImportTaskModel, ResultsOfSuccessAndFailure) {
    OrderedMap<ZorvkeepDataType, int> byKind;
    byKind.set(ZorvkeepDataType::taskNodeRecord, 3);
    byKind.set(ZorvkeepDataType::note, 0);

    const ImportResult counted = ImportResult::success(3, byKind, 1);
    EXPECT_TRUE(counted.isSuccess);
    EXPECT_EQ(counted.total, 4); // imported + failed
    EXPECT_FALSE(counted.message);
    ASSERT_EQ(counted.details.size(), 2u);
    EXPECT_EQ(counted.details.entries()[0], (std::pair<QString, int>(QStringLiteral("taskNodeRecord"), 3)));
    EXPECT_EQ(counted.details.entries()[1], (std::pair<QString, int>(QStringLiteral("note"), 0)));
    EXPECT_EQ(counted.toString(), QStringLiteral("ImportResult.success(imported: 3, failed: 1, total: 4)"));

    // An explicit total replaces the sum, so 10 stands although 3 + 1 is 4.
    const ImportResult given = ImportResult::success(3, byKind, 1, 10);
    EXPECT_EQ(given.total, 10);
    EXPECT_EQ(given.toString(), QStringLiteral("ImportResult.success(imported: 3, failed: 1, total: 10)"));

    // A failure carries only its message; all counts stay 0 and there are no details.
    const ImportResult failed = ImportResult::failure(QStringLiteral("用户不存在"));
    EXPECT_FALSE(failed.isSuccess);
    EXPECT_EQ(failed.imported, 0);
    EXPECT_EQ(failed.failed, 0);
    EXPECT_EQ(failed.total, 0);
    EXPECT_TRUE(failed.details.empty());
    EXPECT_EQ(failed.message, QStringLiteral("用户不存在"));
    EXPECT_EQ(failed.toString(), QStringLiteral("ImportResult.failure(用户不存在)"));
}
