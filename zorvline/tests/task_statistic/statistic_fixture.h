/*
 * Fills a space's task database with plain INSERTs, so a test decides names, completion times and
 * durations itself. Set-up makes the space the current one, and every row helper reaches the
 * tables through the same lookup, which resolves the database path and then waits for the
 * connection. Tests can add single rows or fill a whole year; times start as local wall-clock
 * values and are stored as epoch milliseconds. Tear-down also drops the static query override,
 * which would otherwise outlast the fixture object.
 */
#pragma once
// A current space whose task database holds a year of recorded time and
// completions, stored straight into the tables (as synced rows would be).
#include "../service/service_fixture.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/task/desktop/statistic/charts/statistic_chart_controllers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/moment.h"

#include <QDate>

namespace zorv::statistictest {

class StatisticSpaceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, spaceId);
    }
    void TearDown() override {
        // Goes before the base teardown, because an installed query may hold a pointer to this
        // fixture.
        StatisticChartController::setQueryOverrideForTests({});
        ServiceTest::TearDown();
    }
    std::shared_ptr<SqliteDatabase> db() {
        const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
        return test::run(LocalDatabase::getInstance(path));
    }
    static long long at(int y, int m, int d, int h = 10, int min = 0) {
        return Moment::local(y, m, d, h, min).millisecondsSinceEpoch();
    }
    // The flag and the date both come from the one optional, so they cannot disagree: a time gives
    // isCompleted 1, no time gives 0 and an empty date.
    void task(const QString &uuid, std::optional<QString> name, std::optional<long long> completed = std::nullopt) {
        test::run(db()->execute(
            QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, isCompleted, completeDate, deleted) "
                           "VALUES (?, 0, ?, ?, ?, 0)"),
            sqlArgs(uuid, name, completed ? 1 : 0, completed)));
    }
    void item(const QString &uuid, const QString &taskId, std::optional<QString> name,
              std::optional<long long> completed = std::nullopt) {
        test::run(db()->execute(
            QStringLiteral("INSERT INTO zorv_task_node (uuid, userId, taskId, name, isCompleted, completeDate, "
                           "deleted) VALUES (?, 0, ?, ?, ?, ?, 0)"),
            sqlArgs(uuid, taskId, name, completed ? 1 : 0, completed)));
    }
    void record(const QString &taskId, const QString &itemId, long long when, long long actualMs,
                const QString &type = QStringLiteral("progress")) {
        // Pre-increment makes the ids r1, r2 and so on. gtest builds a new fixture object for each
        // test, so the count restarts there.
        test::run(db()->execute(QStringLiteral("INSERT INTO zorv_task_node_record (uuid, userId, taskId, taskNodeId, "
                                               "eventType, eventTime, actualTime, deleted) VALUES (?, 0, ?, ?, ?, ?, "
                                               "?, 0)"),
                                sqlArgs(QStringLiteral("r%1").arg(++_records), taskId, itemId, type, when, actualMs)));
    }
    // Six tasks of one item each (one task and one item without a name); for every
    // third day of the year a record on one of them, 30 to 180 minutes long; timer
    // records that count nothing; completions spread over the year.
    void fillYear(int year) {
        const QStringList names = {QStringLiteral("写作"), QStringLiteral("阅读"), QStringLiteral("编码"),
                                   QString(), QStringLiteral("设计"), QStringLiteral("运动")};
        for (int i = 0; i < names.size(); ++i) {
            const QString t = QStringLiteral("t%1").arg(i), n = QStringLiteral("n%1").arg(i);
            const std::optional<QString> name = names[i].isEmpty() ? std::nullopt : std::optional<QString>(names[i]);
            // Only even indexes are completed: t0 on 3 January, t2 on 5 May, t4 on 7 September.
            // Every item is completed, from n0 on 10 February to n5 on 15 July.
            task(t, name, i % 2 == 0 ? std::optional<long long>(at(year, 1 + i * 2, 3 + i)) : std::nullopt);
            item(n, t, name ? std::optional<QString>(*name + QStringLiteral("·一")) : std::nullopt,
                 std::optional<long long>(at(year, 2 + i, 10 + i)));
        }
        const QDate first(year, 1, 1);
        for (QDate d = first; d.year() == year; d = d.addDays(3)) {
            // Counts the three-day steps since 1 January and wraps at six: 1 January gives t0 with
            // 30 minutes, 4 January t1 with 60, 16 January t5 with 180, and 19 January t0 again.
            const int i = int(first.daysTo(d) / 3) % names.size();
            record(QStringLiteral("t%1").arg(i), QStringLiteral("n%1").arg(i), at(year, d.month(), d.day(), 9),
                   (30 + 30 * (i % 6)) * 60000LL);
            record(QStringLiteral("t%1").arg(i), QStringLiteral("n%1").arg(i), at(year, d.month(), d.day(), 11),
                   3600000, QStringLiteral("stopTimer"));
        }
    }

private:
    int _records = 0;
};

} // namespace zorv::statistictest
