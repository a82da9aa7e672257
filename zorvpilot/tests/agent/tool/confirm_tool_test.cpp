#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/confirm_tool.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

Json confirmArgs(const char *json) { return Json::parse(json); }

const char *kTwoOptions = R"({"title":"部署","message":"选一个","options":[{"key":"a","label":"A"},{"key":"b","label":"B","description":"乙"}]})";

} // namespace

TEST(ConfirmTool, RefusesBadQuestionsWithoutAsking) {
    int asked = 0;
    ConfirmTool confirm;
    confirm.onConfirmRequest = [&](AgentConfirmRequest) -> QCoro::Task<QString> {
        ++asked;
        co_return QStringLiteral("a");
    };
    const std::vector<std::pair<const char *, const char *>> cases = {
        {R"({"message":"m","options":[{"key":"a","label":"A"},{"key":"b","label":"B"}]})", "title 不能为空"},
        {R"({"title":"t","options":[{"key":"a","label":"A"}]})", "options 至少需要2个选项"},
        {R"({"title":"t"})", "options 至少需要2个选项"},
        {R"({"title":"t","options":[{"key":"a","label":"A"},{"key":"a","label":"B"}]})", "options 中的 key 不能重复"},
        {R"({"title":"t","options":[{"key":"a","label":"A"},{"key":"b","label":"B"}],"defaultOption":"c"})",
         "defaultOption \"c\" 不在 options 中"},
    };
    for (const auto &[args, text] : cases)
        EXPECT_EQ(test::run(confirm.execute(confirmArgs(args))), tool::ToolResult::error(QString::fromUtf8(text))) << args;
    for (const char *broken : {R"({"title":"t","options":[{"key":"a"},{"key":"b","label":"B"}]})",
                               R"({"title":"t","options":[{"key":"a","label":1},{"key":"b","label":"B"}]})",
                               R"({"title":"t","options":["a","b"]})"}) {
        const tool::ToolResult result = test::run(confirm.execute(confirmArgs(broken)));
        EXPECT_TRUE(result.isError);
        EXPECT_TRUE(result.content.startsWith(QStringLiteral("options 格式错误: "))) << result.content.toStdString();
    }
    EXPECT_THROW(test::run(confirm.execute(confirmArgs(R"({"title":5})"))), Json::type_error);
    EXPECT_THROW(test::run(confirm.execute(confirmArgs(R"({"title":"t","options":"x"})"))), Json::type_error);
    EXPECT_EQ(asked, 0);

    ConfirmTool unwired;
    EXPECT_EQ(test::run(unwired.execute(confirmArgs(kTwoOptions))),
              tool::ToolResult::error(QStringLiteral("confirm 工具未初始化（回调未注入）")));
}

TEST(ConfirmTool, AsksAndReportsTheChoice) {
    std::vector<AgentConfirmRequest> requests;
    QString answer = QStringLiteral("b");
    ConfirmTool confirm;
    confirm.onConfirmRequest = [&](AgentConfirmRequest request) -> QCoro::Task<QString> {
        requests.push_back(request);
        if (answer == u"!")
            throw std::runtime_error("Session cleared");
        co_return answer;
    };
    const tool::ToolResult chosen = test::run(confirm.execute(confirmArgs(kTwoOptions)));
    ASSERT_EQ(requests.size(), 1u);
    const AgentConfirmRequest &request = requests[0];
    EXPECT_EQ(chosen.content, QStringLiteral("用户选择了: B (key: b)"));
    EXPECT_FALSE(chosen.isError);
    EXPECT_EQ(chosen.metadata->dump(),
              (R"({"selectedOption":"b","selectedLabel":"B","requestId":")" + request.requestId.toStdString() + R"("})"));
    EXPECT_EQ(request.title, QStringLiteral("部署"));
    EXPECT_EQ(request.options[1], (ConfirmOption{QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("乙")}));
    EXPECT_TRUE(request.requestId.startsWith(QStringLiteral("confirm_")));

    answer = QStringLiteral("x");
    const tool::ToolResult unknown = test::run(confirm.execute(confirmArgs(kTwoOptions)));
    EXPECT_EQ(unknown.content, QStringLiteral("用户选择了未知选项: x"));
    EXPECT_FALSE(unknown.isError);
    EXPECT_FALSE(unknown.metadata->contains("selectedLabel"));
    // Questions asked within one millisecond keep distinct ids.
    EXPECT_NE(requests[0].requestId, requests[1].requestId);

    answer = QStringLiteral("!");
    EXPECT_EQ(test::run(confirm.execute(confirmArgs(kTwoOptions))),
              tool::ToolResult::error(QStringLiteral("等待用户确认时出错: Session cleared")));
}

TEST(ConfirmTool, RequestMapForms) {
    AgentConfirmRequest request;
    request.requestId = QStringLiteral("confirm_1");
    request.title = QStringLiteral("t");
    request.message = QStringLiteral("m");
    request.options = {ConfirmOption{QStringLiteral("a"), QStringLiteral("A"), std::nullopt}};
    request.createTime = Moment::local(2026, 5, 6, 7, 8, 9);
    EXPECT_EQ(request.toMap().dump(), R"({"requestId":"confirm_1","title":"t","message":"m",)"
                                      R"("options":[{"key":"a","label":"A"}],"createTime":"2026-05-06T07:08:09.000"})");
    request.defaultOption = QStringLiteral("a");
    request.data = Json{{"k", 1}};
    const AgentConfirmRequest back = AgentConfirmRequest::fromMap(request.toMap());
    EXPECT_EQ(back.toMap(), request.toMap());
    EXPECT_EQ(back.createTime, request.createTime);

    const Moment before = Moment::now();
    const AgentConfirmRequest stamped =
        AgentConfirmRequest::fromMap(Json::parse(R"({"requestId":"r","title":"t","message":"m","options":[]})"));
    EXPECT_GE(stamped.createTime, before);
    EXPECT_THROW(AgentConfirmRequest::fromMap(Json::parse(R"({"requestId":"r","title":"t","message":"m","options":[],"data":[1]})")),
                 Json::type_error);
}

TEST(EndTool, ContentOrTheReason) {
    EndTool end;
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"{}", "对话已结束: "},
        {R"({"reason":"完成"})", "对话已结束: 完成"},
        {R"({"content":"方案","reason":"完成"})", "方案"},
        {R"({"content":""})", "对话已结束: "},
    };
    for (const auto &[args, text] : cases)
        EXPECT_EQ(test::run(end.execute(Json::parse(args))), tool::ToolResult::success(QString::fromUtf8(text))) << args;
    EXPECT_THROW(test::run(end.execute(Json::parse(R"({"content":1})"))), Json::type_error);
    const Json schema = end.inputJsonSchema();
    EXPECT_EQ(schema.begin().key(), "type");
    EXPECT_EQ(schema["properties"].begin().key(), "reason");
    EXPECT_EQ(schema["required"], Json::array());
    EXPECT_TRUE(end.description().endsWith(QStringLiteral("通过content输出。\n\n")));
}
