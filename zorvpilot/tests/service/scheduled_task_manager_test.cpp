/*
 * Tests the scheduled task manager with the device's database, a clock moved by hand and agents
 * that record what they are asked. A case creates tasks, calls tick to make them due and waits for
 * the events; in between, the manager looks up the employee's agent, hands it the text and stores
 * the outcome. The case then compares the recorded calls, the events, the log lines and the row
 * read back from the store. Tasks run only after start, so a case that expects a run must start
 * the manager and then advance the clock.
 */
#include "fake_agent_clock.h"
#include "persistence/agent_database_fixture.h"
#include "test_printers.h"
#include "zorvpilot/persistence/stores/scheduled_task_store.h"
#include "zorvpilot/service/scheduled_task_manager.h"

#include <coroutine>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;
using namespace std::chrono_literals;

namespace {

// Holds a call until the test lets it go.
struct CallGate {
    // Open by default, so a reminder passes straight through unless a case closes the gate before
    // the run begins.
    bool open = true;
    std::coroutine_handle<> waiter;
    void release() {
        open = true;
        // The handle is taken out before it is resumed. A second release, such as the one in
        // TearDown after a case has already let the call go, then finds no waiter and does not
        // resume a finished coroutine.
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

class CallGateAwaiter {
public:
    explicit CallGateAwaiter(std::shared_ptr<CallGate> gate) : _gate(std::move(gate)) {}
    bool await_ready() const noexcept { return _gate->open; }
    // There is room for one handle, so a case that closes a gate must let at most one call of that
    // agent wait on it at a time.
    void await_suspend(std::coroutine_handle<> h) noexcept { _gate->waiter = h; }
    void await_resume() const noexcept {}

private:
    // Shares ownership, so the gate outlives the suspended call even if the agent drops it.
    std::shared_ptr<CallGate> _gate;
};

// The local agent of an employee, recording what the scheduler asks of it.
class RecordingAgent final : public ScheduledTaskAgent {
public:
    struct Call {
        QString kind;
        QString text;
        QString taskId;
        QString taskName;
    };

    // The call is recorded before the wait, so a case can see that a run has reached the agent
    // while it is still held there. The disposed flag is read only afterwards: a held call answers
    // according to the agent's state at release. The id counts the recorded calls, "msg-1" for the
    // first.
    QCoro::Task<std::optional<QString>> injectReminderMessage(QString text, QString taskId, QString taskName) override {
        calls.push_back({QStringLiteral("reminder"), text, taskId, taskName});
        auto held = gate;
        CallGateAwaiter wait(held);
        co_await wait;
        co_return disposed ? std::nullopt : std::optional<QString>(QStringLiteral("msg-%1").arg(calls.size()));
    }
    // System tasks do not pass the gate and finish at once; they carry no task id, so the record
    // holds an empty one.
    QCoro::Task<std::optional<QString>> triggerSystemTask(QString text, QString taskName) override {
        calls.push_back({QStringLiteral("system"), text, QString(), taskName});
        co_return disposed ? std::nullopt : std::optional<QString>(QStringLiteral("sys-%1").arg(calls.size()));
    }

    std::vector<Call> calls;
    bool disposed = false;
    std::shared_ptr<CallGate> gate = std::make_shared<CallGate>();
};

// A free coroutine instead of a coroutine lambda: its parameters are copied into the frame, while
// the captures of a lambda live in the lambda object and would have to outlast the call. An
// unknown employee gives a null agent, not an exception.
QCoro::Task<std::shared_ptr<ScheduledTaskAgent>> agentLookup(std::map<QString, std::shared_ptr<RecordingAgent>> *agents,
                                                            QString employeeId) {
    const auto it = agents->find(employeeId);
    co_return it == agents->end() ? nullptr : std::shared_ptr<ScheduledTaskAgent>(it->second);
}

class ScheduledTaskManagerTest : public AgentDatabaseTest {
protected:
    // The clock must exist before makeManager passes it on. Cases that do not set it themselves
    // start at 08:00 on 6 May 2024, from which their expected times are counted.
    void SetUp() override {
        initialize();
        clock = std::make_shared<FakeAgentClock>(Moment::local(2024, 5, 6, 8, 0));
        makeManager();
    }
    // A run the case left waiting on its agent goes on and ends, its outcome stored, before
    // the device's database goes.
    void TearDown() override {
        for (auto &[id, agent] : agents)
            agent->gate->release();
        if (manager) {
            EXPECT_TRUE(zorv::test::waitUntil([&] { return manager->isIdle(); })) << "a run outlived the case";
        }
    }

    // The lookup reads the agents map when a run asks for it, so a case may add agents after the
    // manager was made or even started.
    void makeManager() {
        manager = std::make_unique<ScheduledTaskManagerImpl>(deviceId(), clock);
        manager->setGetAgent([this](QString id) { return agentLookup(&agents, std::move(id)); });
        subscription = manager->events().subscribe([this](const ScheduledTaskEvent &e) { events.push_back(e); });
    }

    // Builds an enabled-by-default task of employee "e1" without startAt, endAt or next run. The
    // taskType is left at its default, which the manager treats as a reminder.
    AiScheduledTaskEntity task(const QString &uuid, const QString &type, const QString &expression,
                               const QString &config = QStringLiteral(R"({"message":"stand up"})")) {
        AiScheduledTaskEntity t;
        t.uuid = uuid;
        t.employeeId = QStringLiteral("e1");
        t.name = QStringLiteral("站会");
        t.scheduleType = type;
        t.scheduleExpression = expression;
        t.taskConfig = config;
        return t;
    }

    // Reads the row past the manager, so deleted tasks are found too, which getTasks hides. The
    // result is dereferenced without a test: the uuid must have been stored.
    AiScheduledTaskEntity stored(const QString &uuid) {
        ScheduledTaskStore store(DatabaseManager::getInstance(deviceId()));
        return *zorv::test::run(store.find(uuid));
    }

    void tick(std::chrono::seconds by = 1s) { clock->advance(by); }
    // Waits for at least this many events. Cases that must rule out extra ones compare eventTexts
    // or the size afterwards.
    bool waitForEvents(std::size_t count) {
        return zorv::test::waitUntil([&] { return events.size() >= count; });
    }
    QStringList eventTexts() const {
        QStringList out;
        for (const auto &e : events)
            out << e.toString();
        return out;
    }

    std::shared_ptr<FakeAgentClock> clock;
    std::unique_ptr<ScheduledTaskManagerImpl> manager;
    std::map<QString, std::shared_ptr<RecordingAgent>> agents;
    std::vector<ScheduledTaskEvent> events;
    // Declared after events and therefore destroyed before it, since the callback appends to that
    // vector.
    Subscription subscription;
};

} // namespace

TEST_F(ScheduledTaskManagerTest, CreateTaskSetsTimesAndTheFirstRun) {
    struct Case {
        const char *type;
        const char *expression;
        Moment now;
        std::optional<Moment> startAt;
        Moment expected;
    };
    // The daily cron entry created at 08:00 runs the same day at 09:00, but created at 09:30 it
    // moves to the next day. An interval counts from now, 08:00 plus 30 minutes, unless startAt is
    // given: the hourly task then first runs at startAt itself, not at 09:00.
    const Case cases[] = {
        {"cron", "0 9 * * *", Moment::local(2024, 5, 6, 8, 0), std::nullopt, Moment::local(2024, 5, 6, 9, 0)},
        {"cron", "0 9 * * *", Moment::local(2024, 5, 6, 9, 30), std::nullopt, Moment::local(2024, 5, 7, 9, 0)},
        {"interval", "PT30M", Moment::local(2024, 5, 6, 8, 0), std::nullopt, Moment::local(2024, 5, 6, 8, 30)},
        {"interval", "PT1H", Moment::local(2024, 5, 6, 8, 0), Moment::local(2024, 5, 7, 7, 0), Moment::local(2024, 5, 7, 7, 0)},
        // Without any matching minute the first run is a minute away.
        {"cron", "0 0 30 2 *", Moment::local(2024, 5, 6, 8, 0), std::nullopt, Moment::local(2024, 5, 6, 8, 1)},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        // The clock is set before the task is created, because both the first run and the create
        // and update times are taken from it.
        clock->set(c.now);
        AiScheduledTaskEntity t = task(QStringLiteral("t%1").arg(++n), QString::fromLatin1(c.type), QString::fromLatin1(c.expression));
        t.startAt = c.startAt;
        const AiScheduledTaskEntity created = zorv::test::run(manager->createTask(t));
        EXPECT_EQ(*created.nextExecutionAt, c.expected);
        EXPECT_EQ(created.createTime, c.now);
        EXPECT_EQ(created.updateTime, c.now);
        EXPECT_EQ(stored(t.uuid), created);
    }
    ASSERT_TRUE(waitForEvents(5));
    EXPECT_EQ(events[0], (ScheduledTaskEvent{ScheduledTaskEventType::created, QStringLiteral("t1"), QStringLiteral("e1")}));
    EXPECT_EQ(events[0].toString(), QStringLiteral("ScheduledTaskEvent(ScheduledTaskEventType.created, taskId: t1, employeeId: e1)"));
    // An event without an employee leaves that part out of its text instead of printing an empty
    // one.
    EXPECT_EQ((ScheduledTaskEvent{ScheduledTaskEventType::disabled, QStringLiteral("x"), std::nullopt}).toString(),
              QStringLiteral("ScheduledTaskEvent(ScheduledTaskEventType.disabled, taskId: x)"));
}

// PT30S is well-formed ISO 8601 but is refused as an interval, and 61 lies outside the minutes 0
// to 59. The expression is checked before the write, so a refusal leaves neither a row nor an
// event.
TEST_F(ScheduledTaskManagerTest, BadExpressionsAreRefusedAndNothingIsStored) {
    const std::pair<AiScheduledTaskEntity, const char *> cases[] = {
        {task(QStringLiteral("d"), QStringLiteral("interval"), QStringLiteral("PT30S")), "非法的 Duration 表达式: PT30S"},
        {task(QStringLiteral("c"), QStringLiteral("cron"), QStringLiteral("61 * * * *")), "非法的 Cron 表达式: 61 * * * *"},
    };
    for (const auto &[t, message] : cases) {
        try {
            zorv::test::run(manager->createTask(t));
            // Reached only if createTask did not throw; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "created";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    ScheduledTaskStore store(DatabaseManager::getInstance(deviceId()));
    EXPECT_TRUE(zorv::test::run(store.findAll()).isEmpty());
    // Lets pending deliveries run first, otherwise an event still on its way would be missed by
    // the check for none.
    zorv::test::pump();
    EXPECT_TRUE(events.empty());
}

TEST_F(ScheduledTaskManagerTest, AReminderIsPostedByTheEmployeesAgentAndRecorded) {
    agents[QStringLiteral("e1")] = std::make_shared<RecordingAgent>();
    zorv::test::run(manager->start());
    zorv::test::run(manager->createTask(task(QStringLiteral("r"), QStringLiteral("interval"), QStringLiteral("PT1M"))));
    zorv::test::LogCapture capture;
    // Created at 08:00 with an interval of one minute, the task falls due at 08:01. The stored row
    // then shows that minute as the last run and 08:02 as the next.
    tick(60s);
    ASSERT_TRUE(waitForEvents(2));
    const auto &calls = agents[QStringLiteral("e1")]->calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, QStringLiteral("reminder"));
    EXPECT_EQ(calls[0].text, QStringLiteral("stand up"));
    EXPECT_EQ(calls[0].taskId, QStringLiteral("r"));
    EXPECT_EQ(calls[0].taskName, QStringLiteral("站会"));
    EXPECT_EQ(eventTexts(), (QStringList{"ScheduledTaskEvent(ScheduledTaskEventType.created, taskId: r, employeeId: e1)",
                                         "ScheduledTaskEvent(ScheduledTaskEventType.executed, taskId: r, employeeId: e1)"}));
    const AiScheduledTaskEntity row = stored(QStringLiteral("r"));
    EXPECT_EQ(row.lastExecutionResult, QStringLiteral("success"));
    EXPECT_EQ(*row.lastExecutedAt, Moment::local(2024, 5, 6, 8, 1));
    EXPECT_EQ(*row.nextExecutionAt, Moment::local(2024, 5, 6, 8, 2));
    EXPECT_TRUE(capture.contains(QStringLiteral("[INF][ScheduledTaskManager] 执行任务: 站会 (r), taskType: reminder")));
}

TEST_F(ScheduledTaskManagerTest, TheTextOfAReminderAndOfATask) {
    auto agent = std::make_shared<RecordingAgent>();
    agents[QStringLiteral("e1")] = agent;
    zorv::test::run(manager->start());
    // The text comes from preRenderedMessage, then message, then taskPrompt, whichever is first
    // present. A JSON null counts as absent, so the last entry falls through to "p".
    const std::pair<const char *, const char *> reminders[] = {
        {R"({"preRenderedMessage":"pre","message":"m","taskPrompt":"p"})", "pre"},
        {R"({"message":"m","taskPrompt":"p"})", "m"},
        {R"({"taskPrompt":"p"})", "p"},
        {R"({"message":null,"taskPrompt":"p"})", "p"},
    };
    int n = 0;
    for (const auto &[config, text] : reminders)
        zorv::test::run(manager->createTask(task(QStringLiteral("r%1").arg(++n), QStringLiteral("interval"), QStringLiteral("PT1M"),
                                                 QString::fromUtf8(config))));
    AiScheduledTaskEntity work = task(QStringLiteral("work"), QStringLiteral("interval"), QStringLiteral("PT1M"),
                                      QStringLiteral(R"({"taskPrompt":"整理周报","message":null})"));
    // This type sends the run to triggerSystemTask instead of injectReminderMessage, and the
    // prompt is wrapped in a heading with the task's name and an instruction to begin.
    work.taskType = QStringLiteral("task");
    work.name = QStringLiteral("周报");
    zorv::test::run(manager->createTask(work));
    tick(60s);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return agent->calls.size() == 5; }));
    // Compares by position: tasks due at the same moment are expected to reach the agent in the
    // order they were created.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(agent->calls[i].text, QString::fromUtf8(reminders[i].second));
    EXPECT_EQ(agent->calls[4].kind, QStringLiteral("system"));
    EXPECT_EQ(agent->calls[4].taskName, QStringLiteral("周报"));
    EXPECT_EQ(agent->calls[4].text, QStringLiteral("【定时任务执行：周报】\n\n以下是需要执行的定时任务，请根据任务资料和要求开始执行：\n\n整理周报"));
    // Five created and five executed events. Waiting for them ensures the outcome is stored before
    // the row is read.
    ASSERT_TRUE(waitForEvents(10));
    EXPECT_EQ(stored(QStringLiteral("work")).lastExecutionResult, QStringLiteral("success"));
}

TEST_F(ScheduledTaskManagerTest, RunsThatCannotBeDeliveredCountAsFailures) {
    auto disposed = std::make_shared<RecordingAgent>();
    // The agent still records the call but answers with nullopt, which the manager counts as a
    // failed delivery.
    disposed->disposed = true;
    agents[QStringLiteral("gone")] = disposed;
    zorv::test::run(manager->start());
    struct Case {
        const char *uuid;
        std::optional<QString> employee;
        std::optional<QString> config;
        const char *log; // the line the run leaves, if any
    };
    // The cases follow a run from its first check to its last: employee, configuration, agent,
    // JSON syntax, JSON object, text of string type, non-empty text, and finally the agent's
    // answer. The entries that expect an exception use an agent that exists, so they fail on their
    // configuration and not on the lookup. The last two fail without a log line being expected.
    const Case cases[] = {
        {"no-employee", std::nullopt, QStringLiteral(R"({"message":"x"})"), "[WRN][ScheduledTaskManager] 任务无 employeeId，跳过"},
        {"empty-employee", QString(), QStringLiteral(R"({"message":"x"})"), "[WRN][ScheduledTaskManager] 任务无 employeeId，跳过"},
        {"no-config", QStringLiteral("e1"), std::nullopt, "[WRN][ScheduledTaskManager] 任务无 taskConfig，跳过"},
        {"no-agent", QStringLiteral("nobody"), QStringLiteral(R"({"message":"x"})"), "[WRN][ScheduledTaskManager] Agent nobody 不存在"},
        {"not-json", QStringLiteral("gone"), QStringLiteral("{oops"), "[ERR][ScheduledTaskManager] 任务执行异常: "},
        {"not-object", QStringLiteral("gone"), QStringLiteral("[1]"), "[ERR][ScheduledTaskManager] 任务执行异常: "},
        {"not-text", QStringLiteral("gone"), QStringLiteral(R"({"message":5})"), "[ERR][ScheduledTaskManager] 任务执行异常: "},
        {"empty-text", QStringLiteral("gone"), QStringLiteral(R"({"message":""})"), nullptr},
        {"disposed", QStringLiteral("gone"), QStringLiteral(R"({"message":"hi"})"), nullptr},
    };
    for (const Case &c : cases) {
        AiScheduledTaskEntity t = task(QString::fromLatin1(c.uuid), QStringLiteral("interval"), QStringLiteral("PT1M"));
        t.employeeId = c.employee;
        t.taskConfig = c.config;
        zorv::test::run(manager->createTask(t));
    }
    zorv::test::LogCapture capture;
    tick(60s);
    // Nine tasks with one created and one executed event apiece, so 18: a run that could not be
    // delivered still announces executed.
    ASSERT_TRUE(waitForEvents(2 * std::size(cases)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uuid);
        const AiScheduledTaskEntity row = stored(QString::fromLatin1(c.uuid));
        EXPECT_EQ(row.lastExecutionResult, QStringLiteral("failed"));
        EXPECT_EQ(row.consecutiveFailures, 1);
        if (c.log) {
            EXPECT_TRUE(capture.contains(QString::fromUtf8(c.log))) << capture.text().toStdString();
        }
    }
    EXPECT_EQ(disposed->calls.size(), 1u); // only "disposed" reached the agent
}

TEST_F(ScheduledTaskManagerTest, FiveBrokenRunsDisableTheTaskWithEvents) {
    zorv::test::run(manager->start());
    zorv::test::run(manager->createTask(task(QStringLiteral("bad"), QStringLiteral("interval"), QStringLiteral("PT1M"),
                                             QStringLiteral("not json"))));
    for (int run = 1; run <= 5; ++run) {
        // One second more than the interval, so a single tick makes exactly the next run due, even
        // when the previous one was counted from a slightly later moment.
        tick(61s);
        // The created event comes first, so after run 1 there must be two events and after run 5
        // at least six; the disabled event is the seventh.
        ASSERT_TRUE(waitForEvents(1 + run)) << run;
    }
    ASSERT_TRUE(waitForEvents(7));
    // Skips the created event and the first four runs, leaving the fifth run followed by the
    // disabling it causes.
    EXPECT_EQ(eventTexts().mid(5), (QStringList{"ScheduledTaskEvent(ScheduledTaskEventType.executed, taskId: bad, employeeId: e1)",
                                                "ScheduledTaskEvent(ScheduledTaskEventType.disabled, taskId: bad, employeeId: e1)"}));
    const AiScheduledTaskEntity row = stored(QStringLiteral("bad"));
    EXPECT_EQ(row.enabled, 0);
    EXPECT_EQ(row.consecutiveFailures, 5);
    EXPECT_EQ(row.lastExecutionError, QStringLiteral("连续失败 5 次，自动禁用"));
    // Time for ten more runs if the task were still scheduled.
    tick(10min);
    EXPECT_EQ(stored(QStringLiteral("bad")).consecutiveFailures, 5); // queued behind any late write
    EXPECT_EQ(events.size(), 7u);
}

TEST_F(ScheduledTaskManagerTest, DeleteTask) {
    zorv::test::run(manager->start());
    // Deleting an id that was never stored does not throw and announces nothing: the three events
    // awaited below all belong to "t".
    zorv::test::run(manager->deleteTask(QStringLiteral("nothing")));
    zorv::test::run(manager->createTask(task(QStringLiteral("t"), QStringLiteral("interval"), QStringLiteral("PT1M"))));
    // Deletion only marks the row: it stays readable in the store with deleted set and enabled
    // cleared, while getTasks no longer returns it.
    zorv::test::run(manager->deleteTask(QStringLiteral("t")));
    const AiScheduledTaskEntity first = stored(QStringLiteral("t"));
    EXPECT_EQ(first.deleted, 1);
    EXPECT_EQ(first.enabled, 0);
    EXPECT_EQ(first.updateTime, clock->now());
    EXPECT_TRUE(zorv::test::run(manager->getTasks(QStringLiteral("e1"))).isEmpty());
    // Moves the clock so that a second deletion of the same row can be told apart: it stamps a new
    // update time and is announced again.
    clock->set(clock->now().addSeconds(5));
    zorv::test::run(manager->deleteTask(QStringLiteral("t")));
    EXPECT_EQ(stored(QStringLiteral("t")).updateTime, clock->now());
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(eventTexts(), (QStringList{"ScheduledTaskEvent(ScheduledTaskEventType.created, taskId: t, employeeId: e1)",
                                         "ScheduledTaskEvent(ScheduledTaskEventType.deleted, taskId: t, employeeId: e1)",
                                         "ScheduledTaskEvent(ScheduledTaskEventType.deleted, taskId: t, employeeId: e1)"}));
    // Deleted, it never runs.
    agents[QStringLiteral("e1")] = std::make_shared<RecordingAgent>();
    tick(5min);
    EXPECT_TRUE(agents[QStringLiteral("e1")]->calls.empty());
}

// A run that ends after its task was deleted must not bring the row back.
TEST_F(ScheduledTaskManagerTest, ARunEndingAfterItsTaskWasDeletedLeavesItDeleted) {
    auto agent = std::make_shared<RecordingAgent>();
    // Closed before the clock moves, so the run stops inside the agent and the deletion below
    // falls between its start and its end.
    agent->gate->open = false;
    agents[QStringLiteral("e1")] = agent;
    zorv::test::run(manager->start());
    zorv::test::run(manager->createTask(task(QStringLiteral("t"), QStringLiteral("interval"), QStringLiteral("PT1M"))));
    tick(60s);
    ASSERT_EQ(agent->calls.size(), 1u); // the run waits inside the agent
    zorv::test::run(manager->deleteTask(QStringLiteral("t")));
    ASSERT_TRUE(waitForEvents(2));
    // The late outcome is handed to the database before this read, which queues behind it.
    agent->gate->release();
    const AiScheduledTaskEntity row = stored(QStringLiteral("t"));
    EXPECT_EQ(row.deleted, 1);
    EXPECT_EQ(row.enabled, 0);
    // The late outcome is dropped as a whole: no result is written to the deleted row, and no
    // executed event follows.
    EXPECT_FALSE(row.lastExecutionResult);
    EXPECT_EQ(eventTexts(), (QStringList{"ScheduledTaskEvent(ScheduledTaskEventType.created, taskId: t, employeeId: e1)",
                                         "ScheduledTaskEvent(ScheduledTaskEventType.deleted, taskId: t, employeeId: e1)"}));
    EXPECT_TRUE(zorv::test::run(manager->getTasks(QStringLiteral("e1"))).isEmpty());
}

TEST_F(ScheduledTaskManagerTest, StartLoadsLiveTasksAndCatchesUpOnce) {
    ScheduledTaskStore store(DatabaseManager::getInstance(deviceId()));
    const Moment now = Moment::local(2024, 5, 6, 15, 0);
    clock->set(now);
    AiScheduledTaskEntity missed = task(QStringLiteral("missed"), QStringLiteral("interval"), QStringLiteral("PT1H"));
    // This run was due at 11:00 the day before, 28 hours ago, so 29 hourly runs were missed. They
    // are made up for by a single one.
    missed.lastExecutedAt = Moment::local(2024, 5, 5, 10, 0);
    missed.nextExecutionAt = Moment::local(2024, 5, 5, 11, 0);
    missed.sortOrder = 1;
    AiScheduledTaskEntity expired = task(QStringLiteral("expired"), QStringLiteral("interval"), QStringLiteral("PT1H"));
    // The end lies before now, so start neither loads the task nor gives it a next run, but leaves
    // it enabled.
    expired.endAt = Moment::local(2024, 5, 5, 12, 0);
    AiScheduledTaskEntity off = task(QStringLiteral("off"), QStringLiteral("interval"), QStringLiteral("PT1H"));
    off.enabled = 0;
    AiScheduledTaskEntity fresh = task(QStringLiteral("fresh"), QStringLiteral("interval"), QStringLiteral("PT1H"));
    fresh.sortOrder = 2;
    // Saved through the store and not by createTask, so no created events are sent and no first
    // run is calculated. The first event seen later is therefore the executed one.
    for (const auto &t : {missed, expired, off, fresh})
        zorv::test::run(store.save(t));

    agents[QStringLiteral("e1")] = std::make_shared<RecordingAgent>();
    zorv::test::LogCapture capture;
    zorv::test::run(manager->start());
    EXPECT_TRUE(manager->isStarted());
    // Two of the four: "expired" is past its end and "off" is disabled.
    EXPECT_TRUE(capture.contains(QStringLiteral("[INF][ScheduledTaskManager] 已启动，加载 2 个定时任务")));
    // Start keeps an overdue time as it is and fills in only a missing one: "fresh" gets 15:00
    // plus one hour.
    EXPECT_EQ(*stored(QStringLiteral("missed")).nextExecutionAt, Moment::local(2024, 5, 5, 11, 0));
    EXPECT_EQ(*stored(QStringLiteral("fresh")).nextExecutionAt, Moment::local(2024, 5, 6, 16, 0));
    EXPECT_EQ(stored(QStringLiteral("expired")).enabled, 1);
    EXPECT_FALSE(stored(QStringLiteral("expired")).nextExecutionAt);

    tick(1s); // 15:00:01: the missed task runs once
    ASSERT_TRUE(waitForEvents(1));
    const auto &calls = agents[QStringLiteral("e1")]->calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].taskId, QStringLiteral("missed"));
    // The next run is counted from the late run at 15:00:01, not from the time it had missed.
    EXPECT_EQ(*stored(QStringLiteral("missed")).nextExecutionAt, Moment::local(2024, 5, 6, 16, 0, 1));
    // It is now 15:30:01, before the next run of either loaded task, so a repeated catch-up would
    // show as an extra call.
    tick(30min);
    EXPECT_EQ(calls.size(), 1u);
    // A second start does nothing.
    zorv::test::run(manager->start());
    EXPECT_EQ(capture.lines().filter(QStringLiteral("已启动")).size(), 1);
}

TEST_F(ScheduledTaskManagerTest, TasksCreatedBeforeStartWaitForIt) {
    agents[QStringLiteral("e1")] = std::make_shared<RecordingAgent>();
    zorv::test::run(manager->createTask(task(QStringLiteral("early"), QStringLiteral("interval"), QStringLiteral("PT1M"))));
    // The first run, due at 08:01, passes while the manager is not started. Starting at 08:05
    // moves it to 08:06, so 59 seconds later nothing has run, and one second more brings the call.
    tick(5min);
    EXPECT_TRUE(agents[QStringLiteral("e1")]->calls.empty());
    // Its first run, never made, is counted from the start.
    zorv::test::run(manager->start());
    EXPECT_EQ(*stored(QStringLiteral("early")).nextExecutionAt, Moment::local(2024, 5, 6, 8, 6));
    tick(59s);
    EXPECT_TRUE(agents[QStringLiteral("e1")]->calls.empty());
    tick(1s);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return agents[QStringLiteral("e1")]->calls.size() == 1; }));
}

// Idle means no run is under way and none's outcome is still being written: a reminder the
// agent still holds keeps the manager busy, and once idle the run's outcome is stored.
TEST_F(ScheduledTaskManagerTest, TheManagerIsIdleOnlyOnceARunsOutcomeIsStored) {
    agents[QStringLiteral("e1")] = std::make_shared<RecordingAgent>();
    zorv::test::run(manager->start());
    zorv::test::run(manager->createTask(task(QStringLiteral("t"), QStringLiteral("interval"), QStringLiteral("PT1M"))));
    // A task that is scheduled but not yet due does not make the manager busy.
    EXPECT_TRUE(manager->isIdle());
    tick(60s);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return agents[QStringLiteral("e1")]->calls.size() == 1; }));
    EXPECT_FALSE(manager->isIdle()) << "the agent still holds the reminder";
    agents[QStringLiteral("e1")]->gate->release();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return manager->isIdle(); }));
    EXPECT_EQ(stored(QStringLiteral("t")).lastExecutionResult, QStringLiteral("success"));
}

TEST_F(ScheduledTaskManagerTest, WithoutAnAgentLookupEveryRunFails) {
    // Replaces the fixture's manager by one that never gets setGetAgent. The subscription belonged
    // to the old manager's events and has to be made again.
    manager = std::make_unique<ScheduledTaskManagerImpl>(deviceId(), clock);
    subscription = manager->events().subscribe([this](const ScheduledTaskEvent &e) { events.push_back(e); });
    zorv::test::run(manager->start());
    zorv::test::run(manager->createTask(task(QStringLiteral("t"), QStringLiteral("interval"), QStringLiteral("PT1M"))));
    zorv::test::LogCapture capture;
    tick(60s);
    // The run is still carried through without a lookup: it ends with an executed event and a
    // stored failure.
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_TRUE(capture.contains(QStringLiteral("[ERR][ScheduledTaskManager] getAgent 未注入")));
    EXPECT_EQ(stored(QStringLiteral("t")).lastExecutionResult, QStringLiteral("failed"));
}
