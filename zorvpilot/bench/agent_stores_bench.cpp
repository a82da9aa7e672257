// The agent stores at the sizes a busy device reaches: a page of a long conversation,
// the session list over many conversations, one stored message with its summary, and
// merges of many peer rows.
#include "testsupport/run_task.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/process_memory.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/message_mapper.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/persistence/stores/project_store.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"
#include "zorvpilot/service/message_store_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// Opens a database of its own on construction. A benchmark that makes its own BenchDevice starts
// with no rows and cannot disturb the shared conversation below.
struct BenchDevice {
    QTemporaryDir dir;
    QString id = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    DatabaseManager &manager() { return DatabaseManager::getInstance(id); }
    BenchDevice() { zorv::test::run(manager().initialize(dir.path())); }
};

// Everything follows from the index: even ones are user messages, odd ones assistant messages,
// with time and seq rising together. The id includes the employee, so msg-10-busy and msg-10-other
// can be in one table. The benchmark with writes below finds its rows by these ids and times, so
// changing either form means changing its SQL.
ChatMessage benchMessage(int i, const QString &employee) {
    ChatMessage m;
    m.id = QStringLiteral("msg-%1-").arg(i) + employee;
    m.employeeId = employee;
    m.role = i % 2 ? MessageRole::assistant : MessageRole::user;
    m.content = QStringLiteral("第 %1 条消息：这是一段普通长度的回复内容，带一点 emoji 😀 和英文 text。").arg(i);
    m.createdAt = Moment::fromMillisecondsSinceEpoch(1700000000000 + i);
    m.seq = i + 1;
    // Every tenth message has metadata and every seventh a tool call, so messages 0, 70 and 140
    // have both while most have neither.
    if (i % 10 == 0)
        m.metadata = Json{{"trigger", "scheduled_task"}, {"taskId", "t1"}};
    if (i % 7 == 0)
        m.toolCalls = QList<ToolCall>{{QStringLiteral("c%1").arg(i), QStringLiteral("file_read"), Json{{"path", "/tmp/a"}}}};
    return m;
}

// One conversation of `count` messages written in a few transactions.
void fillConversation(BenchDevice &device, const QString &employee, int count) {
    // Rows go in by batches of 5,000, and the last batch stops at count: 2,000 messages make one
    // batch, 100,000 make twenty.
    auto db = device.manager().db();
    // The number 21 must agree with columns() and with the values from toSqlParams.
    const QString sql = QStringLiteral("INSERT INTO messages (") + MessageMapper::columns().join(QStringLiteral(", ")) +
                        QStringLiteral(") VALUES (") + placeholders(21) + u')';
    for (int start = 0; start < count; start += 5000) {
        QList<SqlStatement> statements;
        for (int i = start; i < std::min(count, start + 5000); ++i)
            statements.append({sql, MessageMapper::toSqlParams(benchMessage(i, employee), device.id)});
        zorv::test::run(db->batch(statements));
    }
}

// Filled on the first call and shared by every benchmark that asks for it, so the slow inserts
// happen once. A benchmark that changes these rows must put them back. Because the static is a
// plain pointer, no destructor runs for the device after main has returned.
BenchDevice &longConversation() {
    static BenchDevice *device = [] {
        auto *d = new BenchDevice;
        fillConversation(*d, QStringLiteral("busy"), 100000);
        // A second conversation in the same table, so that the queries have rows of another
        // employee to leave out.
        fillConversation(*d, QStringLiteral("other"), 2000);
        return d;
    }();
    return *device;
}

void BM_MessagePage(benchmark::State &state) {
    BenchDevice &device = longConversation();
    MessageStore store(device.manager());
    // The offset counts from the oldest message: 99800 plus a page of 200 reaches exactly the
    // 100,000th.
    const std::int64_t offset = state.range(0);
    for (auto _ : state) {
        const QList<ChatMessage> page = zorv::test::run(store.getMessages(device.id, QStringLiteral("busy"), 200, offset));
        // Fewer than 200 rows would make the read look faster than it is, so the run is marked as
        // failed.
        if (page.size() != 200)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
}
// The newest page, one in the middle and the oldest-but-one of 100,000 messages.
BENCHMARK(BM_MessagePage)->Arg(99800)->Arg(50000)->Arg(0)->Unit(benchmark::kMillisecond);

// The same page after a write to the file before each read: a read mark in another
// conversation (Arg 0), a message added to this one (1), a row before the page deleted
// and brought back in turn (2). The first read of an offset after a write it cannot
// account for walks the rows before it.
void BM_MessagePageAfterAWrite(benchmark::State &state) {
    BenchDevice &device = longConversation();
    MessageStore store(device.manager());
    auto db = device.manager().db();
    // The first argument is the page's offset, the second the kind of write made before each read.
    const std::int64_t offset = state.range(0);
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        switch (state.range(1)) {
        // Writing 1 - is_read flips the mark each time, so every iteration changes the row's
        // value.
        case 0:
            zorv::test::run(db->execute(QStringLiteral("UPDATE messages SET is_read = 1 - is_read WHERE uuid = 'msg-1-other'")));
            break;
        case 1: {
            // Indexes from 200000 cannot meet the seeded ids, which end at 99999. Their times
            // start at 1700000200000, above the last seeded time of 1700000099999, which is how
            // the clean-up at the end finds just these rows.
            ChatMessage m = benchMessage(200000 + added++, QStringLiteral("busy"));
            m.seq = 0;
            zorv::test::run(store.addWithDeviceId(device.id, m));
            break;
        }
        // The first iteration marks message 10 as deleted, the second restores it, and so on. The
        // row lies before both offsets used, so each flip moves the page by one row.
        default:
            zorv::test::run(db->execute(QStringLiteral("UPDATE messages SET deleted = 1 - deleted WHERE uuid = 'msg-10-busy'")));
        }
        state.ResumeTiming();
        const QList<ChatMessage> page = zorv::test::run(store.getMessages(device.id, QStringLiteral("busy"), 200, offset));
        if (page.size() != 200)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
    // The conversation as the other benchmarks expect it.
    zorv::test::run(db->execute(QStringLiteral("DELETE FROM messages WHERE employee_id = 'busy' AND create_time >= ?"),
                                sqlArgs(1700000000000LL + 200000)));
    // After an odd number of flips the row is still marked as deleted, so it is set to 0 outright
    // instead of being flipped once more.
    zorv::test::run(db->execute(QStringLiteral("UPDATE messages SET deleted = 0 WHERE uuid = 'msg-10-busy'")));
}
// The deleting case uses 99700, not 99800: with one row hidden 99,999 remain, and a page at 99800
// would hold only 199 and fail the size check. Added messages only make the conversation longer,
// so 99800 is fine for them.
BENCHMARK(BM_MessagePageAfterAWrite)
    ->Args({99800, 0})
    ->Args({50000, 0})
    ->Args({99800, 1})
    ->Args({99700, 2})
    ->Args({50000, 2})
    ->Unit(benchmark::kMillisecond);

// Scrolling back from the newest page, 200 messages at a time (one page per iteration).
void BM_ScrollBackThroughAConversation(benchmark::State &state) {
    BenchDevice &device = longConversation();
    MessageStore store(device.manager());
    std::int64_t offset = 99800;
    for (auto _ : state) {
        const QList<ChatMessage> page = zorv::test::run(store.getMessages(device.id, QStringLiteral("busy"), 200, offset));
        if (page.size() != 200)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
        // Steps back one page at a time; after offset 200 it starts again at 99800.
        offset = offset > 200 ? offset - 200 : 99800;
    }
}
// From 99800 down to 200 in steps of 200 there are 499 offsets, so the fixed count makes one pass
// without wrapping.
BENCHMARK(BM_ScrollBackThroughAConversation)->Unit(benchmark::kMillisecond)->Iterations(499);

// Seq runs from 1 to 100,000, so 1,000 messages lie after 99000 and the limit of 200 decides how
// many come back.
void BM_MessagesAfterSeq(benchmark::State &state) {
    BenchDevice &device = longConversation();
    MessageStore store(device.manager());
    for (auto _ : state) {
        const QList<ChatMessage> page =
            zorv::test::run(store.getMessagesAfterSeq(QStringLiteral("busy"), 99000, device.id, 200));
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_MessagesAfterSeq)->Unit(benchmark::kMillisecond);

// The cost of one statement's trip to the database's worker thread and back, for
// reading the figures above on a busy machine.
void BM_StatementRoundTrip(benchmark::State &state) {
    // The statement reads no table, so an empty database is enough.
    BenchDevice device;
    auto db = device.manager().db();
    for (auto _ : state)
        benchmark::DoNotOptimize(zorv::test::run(db->query(QStringLiteral("SELECT 1"))));
}
BENCHMARK(BM_StatementRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_AllSummaries(benchmark::State &state) {
    // Each message belongs to a different employee, which is what makes 1,000 summaries out of
    // 1,000 messages. Every third comes from a peer, 334 in all, and the size check below counts
    // those as well.
    BenchDevice device;
    QList<Json> added;
    for (int i = 0; i < 1000; ++i)
        added.append(Json{{"employeeId", QStringLiteral("emp-%1").arg(i).toStdString()},
                          {"deviceId", i % 3 ? device.id.toStdString() : "peer-device"},
                          {"role", "assistant"},
                          {"messageId", QStringLiteral("m-%1").arg(i).toStdString()},
                          {"createTime", 1700000000000 + i},
                          {"seq", i + 1},
                          {"content", QString(180, QChar(u'字')).toStdString()}});
    SessionSummaryStore summaries(device.manager());
    zorv::test::run(summaries.onMessagesAdded(added));
    // Both arguments use the same rows, so the time for 0 less the time for 1 is about what
    // turning rows into records costs.
    if (state.range(0) == 1) { // the statement alone, without making records
        auto db = device.manager().db();
        for (auto _ : state)
            benchmark::DoNotOptimize(zorv::test::run(
                db->query(QStringLiteral("SELECT * FROM session_summary ORDER BY last_msg_time DESC"))));
        return;
    }
    for (auto _ : state) {
        const QList<SessionSummaryEntity> all = zorv::test::run(summaries.getAllSummaries());
        if (all.size() != 1000)
            state.SkipWithError("missing rows");
        benchmark::DoNotOptimize(all);
    }
}
BENCHMARK(BM_AllSummaries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// addMessage, then a read that runs only after the summary update started with it.
void BM_AddMessageWithSummary(benchmark::State &state) {
    BenchDevice device;
    MessageStoreService &service = MessageStoreService::getInstance(device.id);
    int i = 0;
    for (auto _ : state) {
        // The rising index gives each message a new id.
        ChatMessage m = benchMessage(i++, QStringLiteral("emp"));
        m.seq = 0;
        zorv::test::run(service.addMessage(device.id, m));
        benchmark::DoNotOptimize(zorv::test::run(service.getUnreadCount(device.id, QStringLiteral("emp"))));
    }
}
// The conversation grows with every iteration; the fixed count lets each run cover the same sizes,
// from empty to 2,000 messages.
BENCHMARK(BM_AddMessageWithSummary)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The same index gives the same id, so a peer's copy meets the stored one and only the update time
// tells them apart.
TodoTopicEntity benchTopic(int i, std::int64_t updated) {
    TodoTopicEntity t;
    t.id = QStringLiteral("topic_%1").arg(i);
    t.employeeId = QStringLiteral("emp");
    t.title = QStringLiteral("主题 %1").arg(i);
    t.description = QStringLiteral("说明");
    t.createTime = Moment::fromMillisecondsSinceEpoch(1700000000000);
    t.updateTime = Moment::fromMillisecondsSinceEpoch(updated);
    return t;
}

// 10,000 peer topics, half of them known here (older copies), merged one by one.
void BM_MergeTenThousandTodoTopics(benchmark::State &state) {
    for (auto _ : state) {
        // Each iteration needs a new database: after one merge the stored topics are as new as the
        // peer's, and the same list would no longer find older copies. All this preparation is
        // untimed.
        state.PauseTiming();
        BenchDevice device;
        TodoStore store(device.manager());
        for (int i = 0; i < 5000; ++i)
            zorv::test::run(store.saveTopic(benchTopic(i, 1700000000000)));
        QList<TodoTopicEntity> peer;
        // The peer's copies are one second newer. Topics 0 to 4999 replace stored ones and 5000 to
        // 9999 are new, so all 10,000 count as written.
        for (int i = 0; i < 10000; ++i)
            peer.append(benchTopic(i, 1700000001000));
        state.ResumeTiming();
        const std::int64_t written = zorv::test::run(store.upsertAllTopicsFromRemote(peer));
        if (written != 10000)
            state.SkipWithError("not every row was merged");
    }
}
BENCHMARK(BM_MergeTenThousandTodoTopics)->Unit(benchmark::kMillisecond)->Iterations(3);

// The delete time is filled in only for a deleted project, and then equals the update time.
ProjectEntity benchProject(int i, std::int64_t updated, std::int64_t deleted) {
    ProjectEntity p;
    p.uuid = QStringLiteral("project-%1").arg(i);
    p.title = QStringLiteral("项目 %1").arg(i);
    p.workPath = QStringLiteral("/home/u/项目%1").arg(i);
    p.deleted = deleted;
    if (deleted)
        p.deleteTime = Moment::fromMillisecondsSinceEpoch(updated);
    p.createTime = Moment::fromMillisecondsSinceEpoch(1700000000000);
    p.updateTime = Moment::fromMillisecondsSinceEpoch(updated);
    return p;
}

// 10,000 peer projects by the delete-state rule: new, newer, and deleted on the peer;
// merged as one list (Arg 0) or one by one (Arg 1).
void BM_MergeTenThousandProjects(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        BenchDevice device;
        ProjectStore store(device.manager());
        for (int i = 0; i < 5000; ++i)
            zorv::test::run(store.saveProject(benchProject(i, 1700000000000, 0)));
        // Every fourth peer project is deleted, 2,500 in all: 1,250 of them are stored here and
        // 1,250 are not.
        QList<ProjectEntity> peer;
        for (int i = 0; i < 10000; ++i)
            peer.append(benchProject(i, 1700000001000, i % 4 == 0 ? 1 : 0));
        state.ResumeTiming();
        if (state.range(0) == 0) {
            // The expected count leaves out projects that are deleted on the peer and unknown
            // here: 10,000 less 1,250 is 8,750. Changing the number of stored projects or the
            // share of deleted ones changes this figure.
            if (zorv::test::run(store.upsertAllFromRemote(peer)) != 8750)
                state.SkipWithError("not every row was merged");
            continue;
        }
        // The lambda holds its captures by reference, and its coroutine uses them through the
        // lambda object. It therefore has a name and is run to its end before peer and store leave
        // scope.
        auto mergeAll = [&]() -> QCoro::Task<> {
            for (const ProjectEntity &p : peer)
                co_await store.upsertFromRemote(p);
        };
        zorv::test::run(mergeAll());
    }
}
BENCHMARK(BM_MergeTenThousandProjects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The application object stays alive until all benchmarks have run, since their tasks depend on
// it.
int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
