/*
 * Checks three things about tools: how a registry keeps them, how it turns them into model
 * definitions, and how a cancellable executor passes on their outcome. The registry tests work on
 * plain return values, exceptions and captured log lines. The executor tests need the Qt event
 * loop, because a held tool is resumed through a queued call: each starts the call, spins the loop
 * until the tool reports that it started, then cancels or finishes it. Tool and test share one
 * HeldCall, so the test can see whether the tool ran on after the executor stopped waiting.
 */
#include "tool_fixtures.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvpilot/agent/processor/cancellation_token.h"
#include "zorvpilot/agent/tool/cancellable_tool_executor.h"
#include "zorvpilot/agent/tool/tool_registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::scriptTool;
using zorv::pilot::tool_test::ScriptTool;

namespace {

// Returns the refusal text, or an empty string when the tool was accepted. An exception that is
// not a std::invalid_argument passes through and fails the calling test.
std::string registryError(ToolRegistry &registry, std::shared_ptr<AgentTool> tool) {
    try {
        registry.registerTool(std::move(tool));
    } catch (const std::invalid_argument &e) {
        return e.what();
    }
    return {};
}

// Spins the event loop in slices of at most 20 ms until the condition holds or 10 seconds are
// over. A timeout is not reported, so the caller has to check the condition itself afterwards.
void processEventsUntil(const std::function<bool()> &done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

// Order matters here because toolNames() and tools() are compared as whole lists or by position,
// and each step builds on the registry left by the one before.
TEST(ToolRegistry, TakenNamesAreRefusedAndTheOrderIsKept) {
    ToolRegistry registry;
    auto first = scriptTool("file_read");
    registry.registerTool(first);
    EXPECT_EQ(registryError(registry, scriptTool("file_read")), "工具 \"file_read\" 已注册，不能重复注册");
    // Compares pointers: the refused second tool has the same name, so a lookup by name alone
    // would not show which of the two was kept.
    EXPECT_EQ(registry.getTool(QStringLiteral("file_read")), first);
    EXPECT_EQ(registry.length(), 1);

    // A taken name in the middle of a list: the tools before it stay, the rest are not added.
    EXPECT_THROW(registry.registerTools({scriptTool("a"), scriptTool("file_read"), scriptTool("b")}),
                 std::invalid_argument);
    EXPECT_EQ(registry.toolNames(), (QStringList{QStringLiteral("file_read"), QStringLiteral("a")}));
    EXPECT_FALSE(registry.contains(QStringLiteral("b")));

    // Replacing keeps the place; removing an unknown name changes nothing.
    auto replacement = scriptTool("file_read");
    registry.registerOrReplaceTool(replacement);
    registry.registerOrReplaceTool(scriptTool("c"));
    registry.unregisterTool(QStringLiteral("nothing"));
    EXPECT_EQ(registry.toolNames(),
              (QStringList{QStringLiteral("file_read"), QStringLiteral("a"), QStringLiteral("c")}));
    // The name list looks the same before and after a replacement; only the pointer at the front
    // proves that the new object took the old one's place.
    EXPECT_EQ(registry.tools().front(), replacement);
    registry.unregisterTool(QStringLiteral("a"));
    EXPECT_EQ(registry.toolNames(), (QStringList{QStringLiteral("file_read"), QStringLiteral("c")}));
    EXPECT_EQ(registry.getTool(QStringLiteral("web_search")), nullptr);
    EXPECT_FALSE(registry.isEmpty());
}

TEST(ToolRegistry, MapFormsHaveOnlyTheKeysThatAreSet) {
    ToolRegistry registry;
    auto plain = scriptTool("plain");
    // Its permission type differs from its name, so the map must take permissionType from the
    // tool's own answer and not copy the name.
    auto checked = scriptTool("file_copy");
    checked->needsPermission = true;
    checked->type = QStringLiteral("file_write");
    checked->argKey = QStringLiteral("destination");
    registry.registerTools({plain, checked});
    const Json maps = registry.toMapList();
    ASSERT_EQ(maps.size(), 2u);
    // The dump is compared as text, which also fixes the order of the keys. No permissionArgKey
    // appears, since this tool has none, while permissionType falls back to the name.
    EXPECT_EQ(maps[0].dump(), R"({"name":"plain","description":"","inputJsonSchema":{},)"
                              R"("requiresPermission":false,"permissionType":"plain"})");
    EXPECT_EQ(maps[1]["permissionType"], "file_write");
    EXPECT_EQ(maps[1]["permissionArgKey"], "destination");

    EXPECT_EQ(tool::ToolResult::success(QStringLiteral("x")).toMap().dump(), R"({"content":"x","isError":false})");
    EXPECT_EQ(tool::ToolResult::error(QStringLiteral("y")).toMap().dump(), R"({"content":"y","isError":true})");
    // The metadata key appears just when metadata was given; the two results above have none and
    // dump without it.
    EXPECT_EQ(tool::ToolResult::success(QStringLiteral("z"), Json{{"n", 1}}).toMap().dump(),
              R"({"content":"z","isError":false,"metadata":{"n":1}})");
}

TEST(ToolRegistry, SchemasBecomeTheClientDefinitions) {
    struct Case {
        const char *label;
        Json schema;
        const char *parameters;
    };
    // In the third case "a" has no type and becomes a string with an empty description, "b" loses
    // default and minimum but keeps its description, and "c" is dropped because its value is not
    // an object. In the nested case the same rules reach into items, where enum and the inner
    // required list survive.
    const std::vector<Case> cases = {
        {"empty schema", Json::object(), R"({"type":"object","properties":{},"required":[]})"},
        {"blank type", Json::parse(R"({"type":"  ","properties":{}})"), R"({"type":"object","properties":{},"required":[]})"},
        {"defaults and dropped keys",
         Json::parse(R"({"type":"object","properties":{"a":{},"b":{"type":"integer","default":3,"minimum":0,
                        "description":"数量"},"c":"not a map"},"required":["a"]})"),
         R"({"type":"object","properties":{"a":{"type":"string","description":""},)"
         R"("b":{"type":"integer","description":"数量"}},"required":["a"]})"},
        {"nested",
         Json::parse(R"({"type":"object","properties":{"list":{"type":"array","items":{"type":"object",
                        "properties":{"k":{"type":"string","enum":["x","y"]}},"required":["k"]}}}})"),
         R"({"type":"object","properties":{"list":{"type":"array","description":"","items":{"type":"object",)"
         R"("description":"","properties":{"k":{"type":"string","description":"","enum":["x","y"]}},)"
         R"("required":["k"]}}},"required":[]})"},
    };
    for (const auto &c : cases) {
        const LlmTool definition = ScriptTool(QStringLiteral("t"), c.schema).toLlmClientTool();
        EXPECT_EQ(definition.parameters.dump(), c.parameters) << c.label;
        // ScriptTool was given no description, so the definition falls back to the name followed
        // by " tool".
        EXPECT_EQ(definition.description, QStringLiteral("t tool")) << c.label;
    }
    // A wrongly typed value fails the conversion.
    EXPECT_THROW(ScriptTool(QStringLiteral("t"), Json::parse(R"({"properties":{"a":{"type":3}}})")).toLlmClientTool(),
                 Json::type_error);
    EXPECT_THROW(ScriptTool(QStringLiteral("t"), Json::parse(R"({"required":[1]})")).toLlmClientTool(),
                 Json::type_error);

    // A blank name gets a fallback name made from the object's identity.
    const LlmTool unnamed = ScriptTool(QStringLiteral(" ")).toLlmClientTool();
    EXPECT_TRUE(unnamed.name.startsWith(QStringLiteral("unnamed_tool_"))) << unnamed.name.toStdString();
}

TEST(ToolRegistry, AnthropicNamesAreCleanedAndBlankNamesLeftOut) {
    // Longer than a cleaned name may be: the prefix "skill_" takes 6 characters and 58 of the 100
    // are kept, which makes 64. Among the other cases, ".a..b." loses its outer separators and
    // joins the doubled one, "__a__b__" stays because underscores that were already there are not
    // merged, and a name with no usable character becomes "skill_unnamed".
    const QString hundred(100, u'a');
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("my tool.beta"), QStringLiteral("my_tool_beta")},
        {QStringLiteral(".a..b."), QStringLiteral("a_b")},
        {QStringLiteral("__a__b__"), QStringLiteral("__a__b__")},
        {QStringLiteral("工具"), QStringLiteral("skill_unnamed")},
        {QStringLiteral("文件 read 🚀"), QStringLiteral("read")},
        {hundred, QStringLiteral("skill_") + hundred.left(58)},
    };
    for (const auto &[given, cleaned] : cases)
        EXPECT_EQ(ToolRegistry::cleanAnthropicToolName(given), cleaned) << given.toStdString();
    EXPECT_EQ(ToolRegistry::cleanAnthropicToolName(hundred).size(), 64);

    ToolRegistry registry;
    registry.registerTools({scriptTool("my tool.beta"), scriptTool("   "), scriptTool("file_read")});
    // Must exist before the first conversion, since the checks below count the warnings of both
    // calls.
    test::LogCapture log;
    const QList<LlmTool> anthropic = registry.getLlmClientTools(LlmProvider::Anthropic);
    ASSERT_EQ(anthropic.size(), 2);
    EXPECT_EQ(anthropic[0].name, QStringLiteral("my_tool_beta"));
    EXPECT_EQ(anthropic[1].name, QStringLiteral("file_read"));
    EXPECT_TRUE(log.contains(QStringLiteral("getLlmClientTools: 跳过名称为空的工具 (")));
    EXPECT_TRUE(log.contains(QStringLiteral("getLlmClientTools: 共 2 个有效工具 (provider=anthropic)")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("getLlmClientTools: 工具 \"file_read\" 的 inputJsonSchema 为空 Map, 将使用默认空参数 schema")));
    // Same tools, other provider: the name keeps its space and dot, so cleaning belongs to the
    // Anthropic form and must not alter the registered tool.
    const QList<LlmTool> openAi = registry.getLlmClientTools(LlmProvider::OpenAi);
    ASSERT_EQ(openAi.size(), 2);
    EXPECT_EQ(openAi[0].name, QStringLiteral("my tool.beta"));
    // Each call logs its warnings, made once or not.
    EXPECT_EQ(log.lines().filter(QStringLiteral("跳过名称为空的工具")).size(), 2);
    EXPECT_EQ(log.lines().filter(QStringLiteral("\"file_read\" 的 inputJsonSchema 为空 Map")).size(), 2);

    // Every change of the tools shows in the next call: a replaced schema, one left out,
    // one added.
    registry.registerOrReplaceTool(scriptTool("file_read", Json::parse(R"({"type":"object","properties":{"path":{"type":"string"}}})")));
    QList<LlmTool> changed = registry.getLlmClientTools(LlmProvider::OpenAi);
    ASSERT_EQ(changed.size(), 2);
    // Index 1, because the replaced file_read kept its place behind "my tool.beta" and the blank
    // tool between them is left out.
    EXPECT_EQ(changed[1].parameters.at("properties").at("path").at("type"), "string");
    registry.unregisterTool(QStringLiteral("my tool.beta"));
    // Added at the end, so file_read moves up to index 0 and this one follows it.
    registry.registerTool(scriptTool("grep.v2"));
    changed = registry.getLlmClientTools(LlmProvider::Anthropic);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0].name, QStringLiteral("file_read"));
    EXPECT_EQ(changed[1].name, QStringLiteral("grep_v2"));
    // Asked right after the Anthropic list: a definition cleaned for one provider must not be
    // handed to the other.
    EXPECT_EQ(registry.getLlmClientTools(LlmProvider::OpenAi)[1].name, QStringLiteral("grep.v2"));
}

TEST(CancellableToolExecutor, ACancelEventEndsTheWaitAndTheToolRunsOn) {
    auto tool = scriptTool("slow");
    // Makes the tool suspend inside execute() until finish() or fail() wakes it, which leaves time
    // for a cancel.
    tool->immediate = false;
    auto token = std::make_shared<CancellationToken>();
    CancellableToolExecutor executor(tool, token);
    bool cancelledSeen = false;
    // The coroutine reaches its captures through this lambda object, so the lambda needs a name
    // and must outlive the coroutine; a temporary would be gone at the first resume.
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await executor.execute(Json::object());
        } catch (const ToolCancelledException &e) {
            cancelledSeen = QString::fromUtf8(e.what()) == QStringLiteral("Tool execution cancelled") &&
                            e.toString() == QStringLiteral("Tool execution cancelled");
        }
    };
    auto running = body();
    // The cancel has to arrive while the executor is already waiting. Sent earlier, it would be
    // the case of the next test, where the tool is allowed to finish.
    processEventsUntil([&] { return tool->held->started; });
    token->cancel();
    token->cancel(); // a second cancel sends nothing more
    processEventsUntil([&] { return cancelledSeen; });
    EXPECT_TRUE(cancelledSeen);
    EXPECT_FALSE(tool->held->ended); // the executor only ends the wait
    // Releases the coroutine that is still suspended in the tool. finish() only queues the resume,
    // so ended turns true once the loop has run.
    tool->held->finish(tool::ToolResult::success(QStringLiteral("late")));
    processEventsUntil([&] { return tool->held->ended; });
    EXPECT_TRUE(tool->held->ended);
}

// No cancel event can arrive after execute() began, so the executor waits for the tool in the
// usual way and returns its result. isCancelled() being true does not end the call by itself.
TEST(CancellableToolExecutor, ATokenCancelledBeforeTheCallLetsTheToolFinish) {
    auto tool = scriptTool("slow");
    tool->immediate = false;
    auto token = std::make_shared<CancellationToken>();
    token->cancel();
    EXPECT_TRUE(token->isCancelled());
    CancellableToolExecutor executor(tool, token);
    auto task = executor.execute(Json{{"x", 1}});
    processEventsUntil([&] { return tool->held->started; });
    tool->held->finish(tool::ToolResult::error(QStringLiteral("失败")));
    const tool::ToolResult result = test::run(std::move(task));
    // An error result is an ordinary return value here, not an exception, and comes back equal to
    // what the tool produced.
    EXPECT_EQ(result, tool::ToolResult::error(QStringLiteral("失败")));
    EXPECT_EQ(tool->lastArguments, (Json{{"x", 1}}));
}

TEST(CancellableToolExecutor, TheToolsOwnFailureReachesTheCallerUnchanged) {
    auto tool = scriptTool("broken");
    // The tool keeps its default immediate mode, so it never suspends and rethrows this error
    // straight from execute().
    tool->held->error = std::make_exception_ptr(std::runtime_error("disk full"));
    CancellableToolExecutor executor(tool, std::make_shared<CancellationToken>());
    try {
        test::run(executor.execute(Json::object()));
        // Reached when nothing was thrown; without it a swallowed error would let the test pass.
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    // A disposed token never cancels the wait.
    auto token = std::make_shared<CancellationToken>();
    // Disposed first, cancelled second: the cancel then has no effect on the executor below, and
    // the tool returns its default "done".
    token->dispose();
    token->cancel();
    CancellableToolExecutor second(scriptTool("fine"), token);
    EXPECT_EQ(test::run(second.execute(Json::object())).content, QStringLiteral("done"));
}
