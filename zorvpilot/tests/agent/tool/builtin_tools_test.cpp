#include "test_printers.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/builtin_tools.h"
#include "zorvpilot/agent/tool/builtin/file_tools.h"
#include "zorvpilot/agent/tool/builtin/todo_spec_tools.h"
#include "zorvpilot/agent/tool/tool_registry.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

TEST(BuiltinTools, TwentyFiveFreshToolsInCatalogueOrder) {
    const QList<std::shared_ptr<AgentTool>> first = BuiltinTools::all();
    const QList<std::shared_ptr<AgentTool>> second = BuiltinTools::all();
    const QStringList expected = {
        "end",          "confirm",        "file_read",       "file_write",     "file_list",
        "content_search", "command_execute", "bg_command",   "git_operations", "file_info",
        "file_copy",    "file_delete",    "directory_create", "schedule_task", "spawn_sub_agent",
        "web_fetch",    "web_search_prime", "env_info",      "file_patch",     "code_symbols",
        "todo_manage",  "spec_manage",    "project_list",    "send_file_message", "query_conversation_history"};
    ASSERT_EQ(first.size(), 25);
    QStringList names;
    for (qsizetype i = 0; i < first.size(); ++i) {
        names << first[i]->name();
        EXPECT_NE(first[i].get(), second[i].get()) << i;
    }
    EXPECT_EQ(names, expected);

    // One agent's slots are its own.
    auto todo = std::dynamic_pointer_cast<TodoManageTool>(first[20]);
    ASSERT_TRUE(todo);
    todo->employeeId = QStringLiteral("e1");
    EXPECT_TRUE(std::dynamic_pointer_cast<TodoManageTool>(second[20])->employeeId.isEmpty());

    ToolRegistry registry;
    registry.registerTools(first);
    EXPECT_FALSE(registry.getTool(QStringLiteral("web_search")));
    EXPECT_EQ(registry.getTool(QStringLiteral("web_search_prime")), first[16]);
    EXPECT_EQ(registry.getLlmClientTools(LlmProvider::Anthropic).size(), 25);
}

TEST(BuiltinTools, SchemasAndPermissionData) {
    const QList<std::shared_ptr<AgentTool>> tools = BuiltinTools::all();
    std::map<QString, std::shared_ptr<AgentTool>> byName;
    for (const auto &tool : tools)
        byName[tool->name()] = tool;
    for (const auto &tool : tools) {
        const Json schema = tool->inputJsonSchema();
        std::vector<std::string> keys;
        for (auto it = schema.begin(); it != schema.end(); ++it)
            keys.push_back(it.key());
        if (tool->name() == u"query_conversation_history")
            EXPECT_EQ(keys, (std::vector<std::string>{"type", "properties"}));
        else
            EXPECT_EQ(keys, (std::vector<std::string>{"type", "properties", "required"})) << tool->name().toStdString();
        EXPECT_FALSE(schema.dump().find("\"default\"") != std::string::npos) << tool->name().toStdString();
        EXPECT_FALSE(tool->description().isEmpty()) << tool->name().toStdString();
        for (const auto &[key, property] : schema.at("properties").items())
            EXPECT_TRUE(property.contains("type") && property.contains("description"))
                << tool->name().toStdString() << '.' << key;
    }
    EXPECT_EQ(byName[QStringLiteral("end")]->inputJsonSchema().at("required"), Json::array());

    const Json patches = byName[QStringLiteral("file_patch")]->inputJsonSchema().at("properties").at("patches");
    EXPECT_EQ(patches.at("items").at("required"), Json::array({"old_text", "new_text"}));
    const Json spawn = byName[QStringLiteral("spawn_sub_agent")]->inputJsonSchema().at("properties");
    for (const char *key : {"tools", "context_files"}) {
        EXPECT_EQ(spawn.at(key).at("type"), "array");
        EXPECT_EQ(spawn.at(key).at("items").at("type"), "string");
    }
    EXPECT_EQ(byName[QStringLiteral("git_operations")]->inputJsonSchema().at("properties").at("action").at("enum").size(), 9u);

    // Which tools ask first, under which category and argument.
    struct Permission {
        const char *tool;
        const char *type;
        const char *argKey;
    };
    const std::vector<Permission> asking = {
        {"file_read", "file_read", "path"},           {"file_write", "file_write", "path"},
        {"file_patch", "file_patch", "path"},         {"file_delete", "file_delete", "path"},
        {"directory_create", "directory_create", "path"}, {"file_copy", "file_write", "destination"},
        {"send_file_message", "file_read", "path"},   {"command_execute", "command_execute", "command"},
        {"bg_command", "command_execute", "command"}, {"git_operations", "git_operations", "action"},
        {"code_symbols", "file_read", "path"}};
    QStringList askingNames;
    for (const Permission &p : asking) {
        const auto &tool = byName[QString::fromUtf8(p.tool)];
        askingNames << tool->name();
        EXPECT_TRUE(tool->requiresPermission()) << p.tool;
        EXPECT_EQ(tool->permissionType(), QString::fromUtf8(p.type)) << p.tool;
        EXPECT_EQ(tool->permissionArgKey(), QString::fromUtf8(p.argKey)) << p.tool;
    }
    for (const auto &tool : tools)
        if (!askingNames.contains(tool->name())) {
            EXPECT_FALSE(tool->requiresPermission()) << tool->name().toStdString();
            EXPECT_EQ(tool->permissionType(), tool->name());
            EXPECT_FALSE(tool->permissionArgKey()) << tool->name().toStdString();
        }
}
