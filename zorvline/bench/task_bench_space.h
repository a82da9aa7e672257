/*
 * Fills a database by gathering rows into statements with many value groups and running them
 * inside one transaction. The space's constructor does all the work: it opens the transaction,
 * feeds one buffer for tasks and one for items, empties both and commits. The buffers share one
 * database handle with the transaction. A full buffer sends itself, but the remainder goes out
 * only through flush(), which must come before the commit. Ids are made from the loop counters, so
 * a benchmark can name a row without a query.
 */
#pragma once
// A space made current with generated tasks and items, written straight to its database, for
// the task benchmarks.
#include "bench_space.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/moment.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv::bench {

// Rows of one table written with one statement per 400 rows.
struct TaskBenchInsert {
    std::shared_ptr<SqliteDatabase> db;
    QString head;
    // Must equal both the number of columns named in `head` and the number of values in each row,
    // since the placeholders are counted from it: 3 gives (?,?,?).
    int columns;
    QStringList groups;
    SqlArgs args;
    void add(const SqlArgs &row) {
        QStringList marks;
        for (int i = 0; i < columns; ++i)
            marks << QStringLiteral("?");
        groups << u'(' + marks.join(u',') + u')';
        args += row;
        // Caps the values bound to one statement: 400 rows of 11 columns are 4,400, and of 8
        // columns 3,200.
        if (groups.size() == 400)
            flush();
    }
    void flush() {
        // A head without value groups is not valid SQL. This happens when the last full batch has
        // just gone out, as after exactly 400 tasks.
        if (groups.isEmpty())
            return;
        test::run(db->execute(head + groups.join(u','), args));
        // Groups and values are cleared together, as their placeholders and arguments must keep
        // matching.
        groups.clear();
        args.clear();
    }
};

// A space made current, with `tasks` tasks of three items each (every fourth item done) and
// `itemsOfFirst` items for the first, 40 to a branch; today's time recorded on the first.
struct TaskBenchSpace {
    bench::BenchSpace space;
    explicit TaskBenchSpace(int tasks, int itemsOfFirst = 3) {
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        const QString path = test::run(SpaceUtil::getDatabasePath(space.id));
        auto db = test::run(LocalDatabase::getInstance(path));
        test::run(db->execute(QStringLiteral("BEGIN")));
        const long long now = Moment::now().millisecondsSinceEpoch();
        TaskBenchInsert taskRows{db,
                                          QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, tags, difficulty, urgency, "
                                                         "importance, estimatedTime, isCompleted, createTime, deleted) VALUES "),
                                          11};
        TaskBenchInsert itemRows{db,
                                          QStringLiteral("INSERT INTO zorv_task_node (uuid, userId, taskId, puuid, name, "
                                                         "orderIndex, isCompleted, deleted) VALUES "),
                                          8};
        for (int t = 0; t < tasks; ++t) {
            // Padded to five digits, so task 7 is t00007 and ids sort as text in number order up
            // to 99999. The record at the end names t00000.
            const QString taskId = QStringLiteral("t%1").arg(t, 5, 10, QLatin1Char('0'));
            taskRows.add(sqlArgs(taskId, 0, QStringLiteral("任务 %1 · 季度复盘").arg(t), QStringLiteral("工作,标签%1").arg(t % 20),
                                 1 + t % 5, t % 2, t % 3 == 0 ? 1 : 0, 600000LL * (1 + t % 9), t % 4 == 0 ? 1 : 0,
                                 now - t * 60000LL, 0));
            const int items = t == 0 ? itemsOfFirst : 3;
            for (int n = 0; n < items; ++n) {
                // Items 0, 40, 80 have no parent and are stored with a null one; the others hang
                // under the latest of these. For the first task, item 85 gets parent n0-80 and
                // order index 5.
                const QString parent = n % 40 == 0 ? QString() : QStringLiteral("n%1-%2").arg(t).arg(n - n % 40);
                itemRows.add(sqlArgs(QStringLiteral("n%1-%2").arg(t).arg(n), 0, taskId,
                                     parent.isEmpty() ? std::optional<QString>() : std::optional<QString>(parent),
                                     QStringLiteral("任务项 %1 · 拆分与评审").arg(n), n % 40, n % 4 == 0 ? 1 : 0, 0));
            }
        }
        // Sends what is left in the buffers. With three items per task the item buffer fills
        // first, during the 134th task, so items can reach the database before their tasks.
        taskRows.flush();
        itemRows.flush();
        // Refers to item n0-1, which exists if there is at least one task and the first has two
        // items or more.
        test::run(db->execute(QStringLiteral("INSERT INTO zorv_task_node_record (uuid, userId, taskId, taskNodeId, eventType, "
                                             "eventTime, actualTime, createTime, deleted) VALUES ('r0', 0, 't00000', 'n0-1', "
                                             "'progress', ?, 1500000, ?, 0)"),
                              sqlArgs(now, now)));
        test::run(db->execute(QStringLiteral("COMMIT")));
    }
};

} // namespace zorv::bench
