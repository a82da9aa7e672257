/*
 * Tests how a sub-agent run is put together, streamed and ended, using scripted versions of the
 * adapter, tool registry and permission manager. The fixture installs factories in the executor;
 * execute builds the parts through them, passes provider, context, tools and checker to the
 * adapter, and reads the stream until it ends. A script of Steps decides what that stream does,
 * and a shared AdapterLog keeps what the adapter was given, so it can be examined after the run.
 * Factories read the fixture's fields when called, so script, rules and runtime must be set before
 * execute. Time moves only through the fake clock, which drives the silence limit and the reported
 * duration.
 */
#include "fake_agent_clock.h"
#include "test_printers.h"
#include "testsupport/test_support.h"
#include "zorvpilot/agent/adapter/sub_agent_llm_chat_adapter.h"
#include "zorvpilot/agent/tool/builtin/bg_command_tool.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/service/permission_forwarder.h"
#include "zorvpilot/service/sub_agent_executor.h"

#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>

#include <coroutine>
#include <map>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;
using namespace std::chrono_literals;

namespace {

// Stand-ins for objects the agent package makes; the executor only passes them on.
int gPoolObject = 0;
int gRulesObject = 0;
// Shares no ownership: the aliasing constructor with an empty shared_ptr yields a non-null pointer
// that deletes nothing. It points at an int, so it may be compared and passed on but not
// dereferenced.
std::shared_ptr<CommandSessionPool> somePool() {
    return std::shared_ptr<CommandSessionPool>(std::shared_ptr<int>(), reinterpret_cast<CommandSessionPool *>(&gPoolObject));
}
// Repeated calls give equal pointers, which lets a case compare the configuration it finds with a
// fresh someRules().
std::shared_ptr<const PermissionConfig> someRules() {
    return std::shared_ptr<const PermissionConfig>(std::shared_ptr<int>(), reinterpret_cast<const PermissionConfig *>(&gRulesObject));
}

// Wraps a finished decision in a task. Handlers can then be plain lambdas that do their recording
// at once and return this, instead of coroutines that depend on their captures.
QCoro::Task<PermissionDecision> decidedPermission(PermissionDecision decision) { co_return decision; }

class NamedTool : public AgentTool {
public:
    explicit NamedTool(QString name) : _name(std::move(name)) {}
    QString name() const override { return _name; }
    bool requiresPermission() const override { return false; }

private:
    QString _name;
};

class BackgroundTool final : public BgCommandTool {
public:
    QString name() const override { return QStringLiteral("bg_command"); }
    bool requiresPermission() const override { return true; }
    // Keeps the pool so that a case can check that it is the very one the executor was given.
    void setSessionPool(std::shared_ptr<CommandSessionPool> p) override { pool = std::move(p); }
    std::shared_ptr<CommandSessionPool> pool;
};

class ScriptedRegistry final : public ToolRegistry {
public:
    // Checks names one by one, so tools before a duplicate stay registered when it throws. The
    // exception serves as a set-up failure inside the executor.
    void registerTools(const QList<std::shared_ptr<AgentTool>> &tools) override {
        for (const auto &tool : tools) {
            if (byName.count(tool->name()))
                throw std::invalid_argument(
                    (QStringLiteral("工具 \"") + tool->name() + QStringLiteral("\" 已注册，不能重复注册")).toStdString());
            byName[tool->name()] = tool;
            order << tool->name();
        }
    }
    std::shared_ptr<AgentTool> getTool(const QString &name) const override {
        const auto it = byName.find(name);
        return it == byName.end() ? nullptr : it->second;
    }
    std::map<QString, std::shared_ptr<AgentTool>> byName;
    // The map sorts by name, so the order of registration is kept separately.
    QStringList order;
};

// Rules by path: a fixed answer, or a question for the user through the callback.
class ScriptedPermissions final : public ToolPermissionManager {
public:
    void configure(std::shared_ptr<const PermissionConfig> c) override { configured = std::move(c); }
    void setOnPermissionRequest(PermissionRequestCallback c) override { callback = std::move(c); }
    // Records the check first, whatever the outcome. A rule for the path decides alone; without
    // one the question goes to the callback, and without a callback the answer is deny. A call
    // without a "path" argument is looked up under the empty string.
    QCoro::Task<PermissionDecision> checkPermission(std::shared_ptr<AgentTool> tool, Json arguments) override {
        checks.push_back({tool->name(), tool->permissionType(), tool->permissionArgKey().value_or(QString()),
                          QString::fromStdString(arguments.value("path", std::string()))});
        // A copy, because later checks may grow the vector and move its elements while the
        // callback is awaited.
        const QString path = checks.back().path;
        if (rules.count(path))
            co_return rules[path];
        if (!callback)
            co_return PermissionDecision::deny;
        AgentPermissionRequest request;
        request.functionName = tool->name();
        request.permissionArgValue = path;
        co_return co_await callback(request);
    }
    // Goes through checkPermission, so such calls are recorded and decided by the same rules.
    QCoro::Task<ToolCallPermission> checkCall(std::shared_ptr<AgentTool> tool, Json arguments) override {
        ToolCallPermission permission;
        permission.decision = co_await checkPermission(std::move(tool), std::move(arguments));
        co_return permission;
    }
    std::optional<QString> lastDenyReason() const override { return std::nullopt; }

    struct Check {
        QString tool, type, argKey, path;
    };
    std::map<QString, PermissionDecision> rules;
    std::vector<Check> checks;
    std::shared_ptr<const PermissionConfig> configured;
    PermissionRequestCallback callback;
};

// One step of a scripted sub-agent turn.
struct Step {
    // Decides which other member counts: text is the tool name for startTool and endTool and the
    // exception message for fail, response is used by item alone, and hang needs neither.
    enum Kind { startTool, endTool, item, hang, fail } kind;
    QString text;
    StreamResponse response;
};
Step stepToolStarts(const char *name) { return {Step::startTool, QString::fromLatin1(name), {}}; }
Step stepToolEnds(const char *name) { return {Step::endTool, QString::fromLatin1(name), {}}; }
Step stepContent(const QString &text) { return {Step::item, {}, StreamResponse{text, false, std::nullopt}}; }
Step stepDone() { return {Step::item, {}, StreamResponse{std::nullopt, true, std::nullopt}}; }
// An error arrives as a final item: done is set together with the error text, which may be empty.
Step stepError(const char *text) { return {Step::item, {}, StreamResponse{std::nullopt, true, QString::fromUtf8(text)}}; }
Step stepPause() { return {Step::hang, {}, {}}; }
Step stepThrow(const char *text) { return {Step::fail, QString::fromLatin1(text), {}}; }

// Held jointly by the fixture and the adapter. The executor owns the adapter, so the record has to
// live apart from it to be read once the run is over.
struct AdapterLog {
    QString sessionId;
    std::optional<Json> provider;
    Json context = Json::object();
    std::shared_ptr<ToolRegistry> registry;
    std::shared_ptr<ToolPermissionManager> checker;
    std::optional<MessageInput> input;
    int stops = 0;
    int disposals = 0;
    bool hanging = false;
    std::coroutine_handle<> hangWaiter;

    // Lets a paused stream go on, as a late model reply would.
    void resumeStream() {
        // Clears the handle before resuming, because the stream may reach its next pause during
        // the resume and store a new handle, which must not be overwritten afterwards.
        if (auto h = std::exchange(hangWaiter, {}))
            h.resume();
        zorv::test::pump();
    }
};

// Suspends without exception and notes it in the log, so a case can tell that the stream has
// reached a pause. The handle stays there until resumeStream or stopStreaming takes it.
class HangAwaiter {
public:
    explicit HangAwaiter(std::shared_ptr<AdapterLog> log) : _log(std::move(log)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept {
        _log->hanging = true;
        _log->hangWaiter = h;
    }
    void await_resume() const noexcept { _log->hanging = false; }

private:
    std::shared_ptr<AdapterLog> _log;
};

class ScriptedAdapter final : public SubAgentLlmChatAdapter {
public:
    ScriptedAdapter(std::shared_ptr<AdapterLog> log, std::vector<Step> script) : _log(std::move(log)), _script(std::move(script)) {}

    void initSession(const QString &id) override { _log->sessionId = id; }
    void updateProvider(const Json &provider) override {
        // Throws before the provider is recorded, giving a case a way to make set-up fail after
        // the adapter exists.
        if (provider.value("provider", std::string()) == "broken")
            throw std::invalid_argument("unknown provider: broken");
        _log->provider = provider;
    }
    void setContext(const Json &context) override {
        // Merges key by key, so keys from earlier calls remain and the size of the logged context
        // counts all that were ever set.
        for (auto it = context.begin(); it != context.end(); ++it)
            _log->context[it.key()] = it.value();
    }
    void setToolRegistry(std::shared_ptr<ToolRegistry> r) override { _log->registry = std::move(r); }
    void setPermissionChecker(std::shared_ptr<ToolPermissionManager> c) override { _log->checker = std::move(c); }
    void setToolEventCallback(std::function<void(const AgentToolEvent &)> c) override { _callback = std::move(c); }
    // Not a coroutine itself: the input is logged as soon as it is called, even if nobody reads
    // the stream. An unset input therefore proves that no stream was requested.
    QCoro::AsyncGenerator<StreamResponse> streamMessage(MessageInput input) override {
        _log->input = input;
        return run(_log, _script, _callback);
    }
    QCoro::Task<> stopStreaming() override {
        // Counted before the stream is resumed, since the resumed stream looks at stops to decide
        // between going on and ending as cancelled.
        ++_log->stops;
        if (auto h = std::exchange(_log->hangWaiter, {}))
            h.resume();
        co_return;
    }
    QCoro::Task<> dispose() override {
        // Counted before the possible throw, so a failing dispose still shows up as one attempt.
        ++_log->disposals;
        if (failDispose)
            throw std::runtime_error("already gone");
        co_return;
    }
    bool failDispose = false;

private:
    // Static, with its parameters taken by value: the coroutine frame holds its own copies of
    // script and callback and shares the log, so the stream does not reach into the adapter while
    // suspended.
    static QCoro::AsyncGenerator<StreamResponse> run(std::shared_ptr<AdapterLog> log, std::vector<Step> script,
                                                     std::function<void(const AgentToolEvent &)> callback) {
        int call = 0;
        for (const Step &step : script) {
            switch (step.kind) {
            case Step::startTool:
                // A start takes a new number and an end repeats the latest one. Starts of
                // file_read and web_fetch after one finished call thus become call-2 and call-3,
                // and the next end reports call-3.
                callback(ToolCallStartEvent{QStringLiteral("call-%1").arg(++call), step.text, Json::object()});
                break;
            case Step::endTool:
                callback(ToolCallResultEvent{QStringLiteral("call-%1").arg(call), step.text, QStringLiteral("ok"), false});
                break;
            case Step::item: {
                // The step is const, so it is copied to have something to move into the yield.
                StreamResponse response = step.response;
                co_yield std::move(response);
                break;
            }
            case Step::hang: {
                HangAwaiter wait(log);
                co_await wait;
                // Woken by stopStreaming, the stream gives one last "Cancelled" item and skips the
                // remaining steps; woken by resumeStream, it continues with the next step.
                if (log->stops > 0) {
                    StreamResponse cancelled{std::nullopt, true, QStringLiteral("Cancelled")};
                    co_yield std::move(cancelled);
                    co_return;
                }
                break;
            }
            case Step::fail:
                throw std::runtime_error(step.text.toStdString());
            }
        }
    }

    std::shared_ptr<AdapterLog> _log;
    std::vector<Step> _script;
    std::function<void(const AgentToolEvent &)> _callback;
};

class SubAgentExecutorTest : public ::testing::Test {
protected:
    SubAgentExecutorTest() : clock(std::make_shared<FakeAgentClock>(Moment::local(2024, 5, 6, 10, 0))), executor(clock) {
        runtime.providerConfig = Json::parse(R"({"provider":"openai","model":"m"})");
        // Notes the id before answering, so a case can check it even when no configuration is
        // returned.
        executor.runtimeConfigProvider = [this](const QString &id) -> std::optional<AgentRuntimeConfig> {
            askedFor = id;
            return hasRuntime ? std::optional<AgentRuntimeConfig>(runtime) : std::nullopt;
        };
        executor.createAdapter = [this] {
            ++adaptersMade;
            // Takes the log that is current at this moment. A case that runs the executor several
            // times replaces the log beforehand to count each run on its own.
            auto adapter = std::make_unique<ScriptedAdapter>(log, script);
            adapter->failDispose = failDispose;
            return adapter;
        };
        executor.createToolRegistry = [] { return std::make_unique<ScriptedRegistry>(); };
        executor.createPermissionManager = [this] {
            auto manager = std::make_unique<ScriptedPermissions>();
            manager->rules = rules;
            // The executor receives ownership; the fixture keeps only an observing pointer to the
            // manager made last.
            permissions = manager.get();
            return manager;
        };
        // Only forwards to a static coroutine, which keeps the fixture pointer and the path as
        // parameters in its frame instead of relying on this lambda's captures.
        executor.readFileContent = [this](QString path) -> QCoro::Task<std::optional<QString>> {
            return readFile(this, std::move(path));
        };
    }

    static QCoro::Task<std::optional<QString>> readFile(SubAgentExecutorTest *self, QString path) {
        // Lists the path before looking it up, so reads shows attempts on missing files as well.
        self->reads << path;
        const auto it = self->files.find(path);
        co_return it == self->files.end() ? std::nullopt : std::optional<QString>(it->second);
    }

    // Runs to the end with a single file_read tool unless told otherwise. Cases that must act
    // during a run call the executor directly.
    SubAgentResult execute(std::optional<QStringList> files = std::nullopt, std::optional<QString> prompt = std::nullopt,
                           QList<std::shared_ptr<AgentTool>> tools = {std::make_shared<NamedTool>(QStringLiteral("file_read"))}) {
        return zorv::test::run(executor.execute(std::move(files), QStringLiteral("e1"), std::move(prompt),
                                                QStringLiteral("总结仓库"), std::move(tools)));
    }

    std::shared_ptr<FakeAgentClock> clock;
    SubAgentExecutor executor;
    AgentRuntimeConfig runtime;
    bool hasRuntime = true;
    QString askedFor;
    std::shared_ptr<AdapterLog> log = std::make_shared<AdapterLog>();
    // The default run succeeds with the summary "done".
    std::vector<Step> script{stepContent(QStringLiteral("done")), stepDone()};
    bool failDispose = false;
    int adaptersMade = 0;
    std::map<QString, PermissionDecision> rules;
    ScriptedPermissions *permissions = nullptr;
    std::map<QString, QString> files;
    QStringList reads;
};

} // namespace

TEST_F(SubAgentExecutorTest, WithoutARuntimeConfigurationNothingIsBuilt) {
    hasRuntime = false;
    const SubAgentResult result = execute();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, QStringLiteral("Agent e1 not found"));
    EXPECT_EQ(askedFor, QStringLiteral("e1"));
    EXPECT_EQ(adaptersMade, 0);
    // A provider function that is not set gives the same error as one that returns no
    // configuration.
    executor.runtimeConfigProvider = nullptr;
    EXPECT_EQ(execute().error, QStringLiteral("Agent e1 not found"));
}

TEST_F(SubAgentExecutorTest, WithoutAProviderTheRunEndsAtOnceAndTheAdapterIsDisposed) {
    runtime.providerConfig.reset();
    const SubAgentResult result = execute();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, QStringLiteral("LLM Provider not configured, cannot execute sub-agent"));
    EXPECT_TRUE(result.summary.isEmpty());
    EXPECT_TRUE(result.toolCalls.empty());
    // The adapter is made and given its session id before the missing provider is noticed, so it
    // must also be disposed; the unset input shows that no message was sent.
    EXPECT_EQ(adaptersMade, 1);
    EXPECT_EQ(log->disposals, 1);
    EXPECT_FALSE(log->input);
    // The session id consists of a fixed prefix, the clock's time in milliseconds and eight
    // hexadecimal digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^__sub_agent_\\d+_[0-9a-f]{8}$")).match(log->sessionId).hasMatch())
        << log->sessionId.toStdString();
    EXPECT_TRUE(log->sessionId.startsWith(QStringLiteral("__sub_agent_%1_").arg(clock->now().millisecondsSinceEpoch())));
}

TEST_F(SubAgentExecutorTest, ASuccessfulRunGathersItsTextAndCountsStartedToolCalls) {
    // file_read starts three times but ends once, and counts as 3. The empty text adds nothing,
    // and the text after the done item must not appear in the summary.
    script = {stepToolStarts("file_read"), stepToolEnds("file_read"), stepContent(QStringLiteral("读了 ")), stepToolStarts("file_read"),
              stepToolStarts("web_fetch"), stepToolEnds("web_fetch"), stepContent(QString()), stepToolStarts("file_read"),
              stepContent(QStringLiteral("三个文件 🎉")), stepDone(), stepContent(QStringLiteral("after done"))};
    const SubAgentResult result = execute();
    EXPECT_TRUE(result.success);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.summary, QStringLiteral("读了 三个文件 🎉"));
    ASSERT_EQ(result.toolCalls.size(), 2u);
    EXPECT_EQ(result.toolCalls.value(QStringLiteral("file_read")), 3);
    EXPECT_EQ(result.toolCalls.value(QStringLiteral("web_fetch")), 1);
    EXPECT_EQ(log->disposals, 1);
    ASSERT_TRUE(log->input);
    EXPECT_EQ(log->input->type, QStringLiteral("text"));
    EXPECT_EQ(log->input->content, QStringLiteral("总结仓库"));
    EXPECT_FALSE(QUuid::fromString(log->input->idOrEmpty()).isNull());
    EXPECT_EQ(*log->provider, runtime.providerConfig);
    // The fake clock does not move during the run, hence a duration of 0s.
    EXPECT_EQ(result.toString(), QStringLiteral("SubAgentResult(success: true, duration: 0s, toolCalls: {file_read: 3, web_fetch: 1}, "
                                                "summary: 读了 三个文件 🎉)"));
}

TEST_F(SubAgentExecutorTest, EndingsWithoutTextOrWithAnError) {
    struct Case {
        std::vector<Step> script;
        bool success;
        std::optional<QString> error;
        QString summary;
    };
    // A run succeeds if it gathered text and saw no error. A done item is not required, as the
    // last case shows, but without text the run fails with no error set. Text that came before an
    // error is kept as the summary, and an empty error text becomes "Unknown error".
    const Case cases[] = {
        {{stepDone()}, false, std::nullopt, {}},
        {{}, false, std::nullopt, {}}, // the stream simply ends
        {{stepContent(QStringLiteral("partial ")), stepError("LLM 请求失败: 502")}, false, QStringLiteral("LLM 请求失败: 502"),
         QStringLiteral("partial ")},
        {{stepContent(QStringLiteral("x")), stepError("")}, false, QStringLiteral("Unknown error"), QStringLiteral("x")},
        {{stepContent(QStringLiteral("y")), stepThrow("connection reset")}, false, QStringLiteral("connection reset"), QStringLiteral("y")},
        {{stepContent(QStringLiteral("z"))}, true, std::nullopt, QStringLiteral("z")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.value_or(QStringLiteral("<no error>")).toStdString() + " / " + c.summary.toStdString());
        script = c.script;
        log = std::make_shared<AdapterLog>();
        const SubAgentResult result = execute();
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.summary, c.summary);
        EXPECT_EQ(log->disposals, 1);
    }
}

TEST_F(SubAgentExecutorTest, PromptAndContextAreBuiltFromTheParent) {
    const QString defaultPrompt = QStringLiteral(
        "你是一个子 Agent，负责完成分配的任务。返回结构化的结果摘要，而非完整对话。\n\n要求：\n- 简洁地总结你的发现和结果\n"
        "- 列出关键信息和数据\n- 如遇到问题，说明原因并建议解决方案\n- 不要包含原始工具调用输出，仅总结关键信息");
    EXPECT_EQ(SubAgentExecutor::defaultSystemPrompt(), defaultPrompt);
    struct Case {
        std::optional<QString> parent;
        std::optional<QString> given;
        QString expected;
    };
    // The parent's prompt, if there is one, comes first and is set off by a blank line; then
    // follows the given prompt or, failing that, the default one.
    const Case cases[] = {
        {QStringLiteral("P"), std::nullopt, QStringLiteral("P\n\n") + defaultPrompt},
        {std::nullopt, QStringLiteral("G"), QStringLiteral("G")},
        {QStringLiteral("P"), QStringLiteral("G"), QStringLiteral("P\n\nG")},
        {std::nullopt, std::nullopt, defaultPrompt},
    };
    for (const Case &c : cases) {
        log = std::make_shared<AdapterLog>();
        runtime.systemPrompt = c.parent;
        runtime.extraContext = Json::parse(R"({"projectName":"仓库","workPath":"/w"})");
        execute(std::nullopt, c.given);
        // Two keys from the extra context plus systemPrompt. In the second loop there is no extra
        // context, so only systemPrompt remains.
        EXPECT_EQ(log->context.size(), 3u);
        EXPECT_EQ(QString::fromStdString(log->context["systemPrompt"].get<std::string>()), c.expected);
        EXPECT_EQ(QString::fromStdString(log->context["projectName"].get<std::string>()), QStringLiteral("仓库"));
        EXPECT_EQ(log->context["workPath"], "/w");
    }
    for (const Case &c : cases) {
        log = std::make_shared<AdapterLog>();
        runtime.systemPrompt = c.parent;
        runtime.extraContext.reset();
        execute(std::nullopt, c.given);
        EXPECT_EQ(log->context.size(), 1u);
        EXPECT_EQ(QString::fromStdString(log->context["systemPrompt"].get<std::string>()), c.expected);
    }
}

TEST_F(SubAgentExecutorTest, PreloadedFilesComeBeforeTheTask) {
    files[QStringLiteral("/w/a.md")] = QStringLiteral("# A\n内容");
    // Even the missing file needs a rule: no handler is set here, so an undecided path would be
    // denied before the reader is asked. allowAlways permits the read just as allow does.
    rules[QStringLiteral("/w/a.md")] = PermissionDecision::allow;
    rules[QStringLiteral("/w/missing.txt")] = PermissionDecision::allowAlways;
    execute(QStringList{QStringLiteral("/w/a.md"), QStringLiteral("/w/missing.txt")});
    ASSERT_TRUE(log->input);
    // Files keep the order of the list, a readable one inside a fence and a missing one as a bare
    // heading with a note. The rule line separates them from the task.
    EXPECT_EQ(log->input->content, QStringLiteral("## Preloaded File Contents\n\n"
                                                  "### /w/a.md\n```\n# A\n内容\n```\n\n"
                                                  "### /w/missing.txt (file not found or read failed)\n\n"
                                                  "---\n\n总结仓库"));
    EXPECT_EQ(reads, (QStringList{"/w/a.md", "/w/missing.txt"}));
    // An empty list is no list.
    execute(QStringList{});
    EXPECT_EQ(log->input->content, QStringLiteral("总结仓库"));
}

// A context file is read only when the sub-agent's own check allows reading it.
TEST_F(SubAgentExecutorTest, ContextFilesAreReadOnlyWhereAFileReadIsAllowed) {
    files[QStringLiteral("/w/ok.txt")] = QStringLiteral("fine");
    files[QStringLiteral("/home/u/.ssh/id_rsa")] = QStringLiteral("PRIVATE KEY");
    files[QStringLiteral("/w/asked.txt")] = QStringLiteral("answered");
    rules[QStringLiteral("/w/ok.txt")] = PermissionDecision::allow;
    rules[QStringLiteral("/home/u/.ssh/id_rsa")] = PermissionDecision::deny;
    QStringList asked;
    // Asked only about paths without a rule. It collects the path and allows just one of the two,
    // so the four files cover allowed, denied, asked and allowed, asked and denied.
    executor.permissionHandler = [&asked](AgentPermissionRequest request) {
        asked << *request.permissionArgValue;
        return decidedPermission(request.permissionArgValue == QStringLiteral("/w/asked.txt") ? PermissionDecision::allow
                                                                                  : PermissionDecision::deny);
    };
    execute(QStringList{QStringLiteral("/w/ok.txt"), QStringLiteral("/home/u/.ssh/id_rsa"), QStringLiteral("/w/asked.txt"),
                        QStringLiteral("/etc/shadow")});
    // A refused file gets the same note as a missing one, so the text does not tell the sub-agent
    // which of the two it was.
    EXPECT_EQ(log->input->content, QStringLiteral("## Preloaded File Contents\n\n"
                                                  "### /w/ok.txt\n```\nfine\n```\n\n"
                                                  "### /home/u/.ssh/id_rsa (file not found or read failed)\n\n"
                                                  "### /w/asked.txt\n```\nanswered\n```\n\n"
                                                  "### /etc/shadow (file not found or read failed)\n\n"
                                                  "---\n\n总结仓库"));
    EXPECT_EQ(reads, (QStringList{"/w/ok.txt", "/w/asked.txt"}));
    EXPECT_EQ(asked, (QStringList{"/w/asked.txt", "/etc/shadow"}));
    ASSERT_EQ(permissions->checks.size(), 4u);
    // The executor asks in the name of the file_read tool with the file as its "path" argument, so
    // preloaded files fall under the same rules as a read made by the sub-agent.
    for (const auto &check : permissions->checks) {
        EXPECT_EQ(check.tool, QStringLiteral("file_read"));
        EXPECT_EQ(check.type, QStringLiteral("file_read"));
        EXPECT_EQ(check.argKey, QStringLiteral("path"));
    }
    // Without anyone to ask, an undecided file stays unread.
    reads.clear();
    executor.permissionHandler = nullptr;
    execute(QStringList{QStringLiteral("/w/asked.txt")});
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_TRUE(log->input->content.contains(QStringLiteral("### /w/asked.txt (file not found or read failed)")));
}

TEST_F(SubAgentExecutorTest, ToolsPermissionsAndTheParentsPoolAreHandedToTheAdapter) {
    auto background = std::make_shared<BackgroundTool>();
    executor.commandSessionPool = somePool();
    executor.permissionConfigProvider = [] { return someRules(); };
    execute(std::nullopt, std::nullopt,
            {std::make_shared<NamedTool>(QStringLiteral("file_read")), background, std::make_shared<NamedTool>(QStringLiteral("end"))});
    auto *registry = dynamic_cast<ScriptedRegistry *>(log->registry.get());
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->order, (QStringList{"file_read", "bg_command", "end"}));
    // The tool gets the parent's pool itself; the pointers are equal, not merely two pools alike.
    EXPECT_EQ(background->pool, executor.commandSessionPool);
    // The adapter is not given the permission manager directly but a PermissionForwarder, while
    // the configuration still reaches the manager made by the factory.
    auto *forwarder = dynamic_cast<PermissionForwarder *>(log->checker.get());
    ASSERT_TRUE(forwarder);
    EXPECT_EQ(permissions->configured, someRules());
    EXPECT_EQ(log->disposals, 1);
}

TEST_F(SubAgentExecutorTest, SetUpFailuresAreReportedAndTheAdapterIsStillDisposed) {
    const SubAgentResult duplicate = execute(std::nullopt, std::nullopt,
                                             {std::make_shared<NamedTool>(QStringLiteral("file_read")),
                                              std::make_shared<NamedTool>(QStringLiteral("file_read"))});
    EXPECT_FALSE(duplicate.success);
    EXPECT_TRUE(duplicate.summary.isEmpty());
    // The prefix marks failures during set-up. An exception thrown by the running stream is
    // reported with its bare message, as with "connection reset".
    EXPECT_EQ(duplicate.error, QStringLiteral("SubAgentExecutor error: 工具 \"file_read\" 已注册，不能重复注册"));
    EXPECT_EQ(log->disposals, 1);
    EXPECT_FALSE(log->input);

    log = std::make_shared<AdapterLog>();
    runtime.providerConfig = Json::parse(R"({"provider":"broken"})");
    const SubAgentResult broken = execute();
    EXPECT_EQ(broken.error, QStringLiteral("SubAgentExecutor error: unknown provider: broken"));
    EXPECT_EQ(log->disposals, 1);

    // A failing dispose changes nothing in the result.
    log = std::make_shared<AdapterLog>();
    runtime.providerConfig = Json::parse(R"({"provider":"openai"})");
    failDispose = true;
    zorv::test::LogCapture capture;
    const SubAgentResult result = execute();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(log->disposals, 1);
    EXPECT_TRUE(capture.lines().isEmpty()); // the debug line is not printed
}

TEST_F(SubAgentExecutorTest, AStreamSilentForThirtyMinutesTimesOut) {
    script = {stepContent(QStringLiteral("before ")), stepPause()};
    // Started without test::run, because the case has to move the clock while the stream is
    // paused. The pump brings the run as far as that pause.
    auto running = executor.execute(std::nullopt, QStringLiteral("e1"), std::nullopt, QStringLiteral("t"), {});
    zorv::test::pump();
    ASSERT_TRUE(log->hanging);
    clock->advance(29min + 59s);
    zorv::test::pump();
    EXPECT_TRUE(log->hanging);
    EXPECT_EQ(log->stops, 0);
    // Completes the thirty minutes after 29 minutes 59 seconds, at which nothing had been stopped
    // yet.
    clock->advance(1s);
    const SubAgentResult result = zorv::test::run(std::move(running));
    EXPECT_FALSE(result.success);
    // Stopping makes the stream yield "Cancelled", but the result names the timeout and keeps the
    // text received before it.
    EXPECT_EQ(result.error, QStringLiteral("Execution timed out (30 min)"));
    EXPECT_EQ(result.summary, QStringLiteral("before "));
    EXPECT_EQ(result.duration, std::chrono::microseconds(30min));
    EXPECT_EQ(log->stops, 1);
    EXPECT_EQ(log->disposals, 1);
    // The timer for the silence limit must be gone once the run is over.
    EXPECT_EQ(clock->activeTimers(), 0u);
}

TEST_F(SubAgentExecutorTest, EveryItemRestartsTheThirtyMinutes) {
    // A stream that is silent for 29 minutes before each of its items never times out.
    script = {stepPause(), stepContent(QStringLiteral("a")), stepPause(), stepContent(QStringLiteral("b")), stepDone()};
    auto running = executor.execute(std::nullopt, QStringLiteral("e1"), std::nullopt, QStringLiteral("t"), {});
    for (int i = 0; i < 2; ++i) {
        // The pause must have been reached before the clock moves, otherwise the minutes would not
        // count as silence of the stream.
        ASSERT_TRUE(log->hanging) << i;
        clock->advance(29min);
        log->resumeStream();
    }
    const SubAgentResult result = zorv::test::run(std::move(running));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.summary, QStringLiteral("ab"));
    // Two silences of 29 minutes add up to well over thirty, so the limit applies to the gap
    // between items and not to the whole run.
    EXPECT_EQ(result.duration, std::chrono::microseconds(58min));
    EXPECT_EQ(log->stops, 0);
    EXPECT_EQ(clock->activeTimers(), 0u);
}

TEST(SubAgentResult, TextFormCutsTheSummaryAtFiftyCharacters) {
    SubAgentResult result;
    // Whole seconds are cut off, not rounded: 61.999 seconds print as 61s.
    result.duration = std::chrono::milliseconds(61999);
    result.summary = QString(60, u'x');
    EXPECT_EQ(result.toString(), QStringLiteral("SubAgentResult(success: false, duration: 61s, toolCalls: {}, summary: ") +
                                     QString(50, u'x') + QStringLiteral("...)"));
    // Exactly fifty characters are printed whole and without dots; the cut begins with the
    // fifty-first.
    result.summary = QString(50, u'y');
    result.error = QStringLiteral("boom");
    EXPECT_EQ(result.toString(), QStringLiteral("SubAgentResult(success: false, duration: 61s, toolCalls: {}, error: boom, summary: ") +
                                     QString(50, u'y') + u')');
    // An emoji across the cut is not split in half.
    result.summary = QString(49, u'z') + QStringLiteral("😀 and more");
    EXPECT_TRUE(result.toString().endsWith(QString(49, u'z') + QStringLiteral("...)")));
    EXPECT_FALSE(result.toString().contains(QChar(0xD83D)));
}

TEST(PermissionForwarder, QuestionsGoToTheParentOrAreDenied) {
    auto rules = std::make_unique<ScriptedPermissions>();
    // The forwarder takes ownership of the inner manager, so the case keeps a plain pointer to
    // look at what was configured.
    ScriptedPermissions *inner = rules.get();
    PermissionForwarder forwarder(std::move(rules), someRules());
    EXPECT_EQ(inner->configured, someRules());
    auto tool = std::make_shared<NamedTool>(QStringLiteral("command_execute"));
    // No rule matches and no handler is set yet: the inner manager puts its question to the
    // forwarder, which denies it.
    EXPECT_EQ(zorv::test::run(forwarder.checkPermission(tool, Json::object())), PermissionDecision::deny);
    QStringList forwarded;
    // Set after construction and still used by the next check, so the forwarder consults the
    // handler when a question arrives.
    forwarder.forwardHandler = [&forwarded](AgentPermissionRequest request) {
        forwarded << request.functionName;
        return decidedPermission(PermissionDecision::allowAlways);
    };
    EXPECT_EQ(zorv::test::run(forwarder.checkPermission(tool, Json::object())), PermissionDecision::allowAlways);
    EXPECT_EQ(forwarded, QStringList{"command_execute"});

    auto bare = std::make_unique<ScriptedPermissions>();
    ScriptedPermissions *bareInner = bare.get();
    // Null rules leave the inner manager without a configuration, but the callback is installed
    // all the same.
    PermissionForwarder withoutRules(std::move(bare), nullptr);
    EXPECT_FALSE(bareInner->configured);
    EXPECT_TRUE(bareInner->callback); // questions always pass through the forwarder
}
