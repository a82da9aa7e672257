// The catalogue the model is offered, the routing of a call by its name and the
// permission gate in front of every group but navigation.
#include "functions_fixture.h"

#include "features/ai/service/ai_provider/base_ai_provider.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// Follows a function from the list offered to the model, through the choice of a group by its
// name, to the permission gate that decides whether its body runs. The first tests compare names,
// order and schemas exactly, because the model is given just these definitions. The later ones
// call functions with missing or wrong arguments and tell from the error text how far a call got.
// The registered groups, the replaceable permission check and the stored global rules are shared
// state, so a test that adds a group or replaces the check takes it out again.
QStringList catalogueNames() {
    QStringList names;
    for (const FunctionDefinition &d : AssistantFunctions::allDefinitions())
        names.append(d.name);
    return names;
}

// The keys are set in the order name, description, parameters, and the dump is compared as text,
// so this order is part of the result. An unknown name gives a null Json, which matches no
// expected schema.
Json definitionOf(const char *name) {
    for (const FunctionDefinition &d : AssistantFunctions::allDefinitions())
        if (d.name == QLatin1String(name)) {
            Json j = Json::object();
            j["name"] = d.name;
            j["description"] = d.description;
            j["parameters"] = d.parameters;
            return j;
        }
    return Json();
}

} // namespace

TEST_F(FunctionsTest, TheCatalogueHoldsTheFortyNineDefinitionsInGroupOrder) {
    // The pieces join into one string that is split at single spaces, so each line but the last
    // needs its closing space. A lost one would merge two names and a doubled one would add an
    // empty name; the count of 49 catches either.
    const QStringList expected = fnText(
        "create_note search_notes delete_note current_note update_note "
        "create_task search_tasks delete_task current_task current_task_item update_task create_task_item "
        "search_task_items update_task_item delete_task_item query_task_tree "
        "create_doc_repository search_doc_repositories delete_doc_repository create_doc_group search_doc_groups "
        "delete_doc_group current_doc_repository current_doc_group current_doc_node current_doc_node_content "
        "create_doc_node update_doc_node delete_doc_node get_doc_node_content set_doc_node_content "
        "search_doc_node_content search_docs get_doc_tree current_page "
        "navigate_to open_note open_task open_doc "
        "read_file write_file list_files delete_file file_exists get_file_info grep bash "
        "get_project_skills get_project_skill_detail").split(u' ');
    ASSERT_EQ(expected.size(), 49);
    EXPECT_EQ(catalogueNames(), expected);
    // What the providers hand to the model is the same list, in the same order.
    QStringList offered;
    for (const FunctionDefinition &d : ChatFunctions::allDefinitions())
        offered.append(d.name);
    // The comparison covers the order as well, so a group that is registered at another place
    // fails here even with the same names.
    EXPECT_EQ(offered, expected);
    // Built anew on every read: changing one copy leaves the next read as it was.
    QList<FunctionDefinition> first = AssistantFunctions::allDefinitions();
    first[0].parameters["type"] = "changed";
    EXPECT_EQ(AssistantFunctions::allDefinitions()[0].parameters["type"], "object");
}

// A group's definitions are made at their first read, once: the program installs its groups as
// it starts, and the schemas of its catalogue took some 0.4 ms before the window showed.
TEST_F(FunctionsTest, AGroupsDefinitionsAreMadeAtTheirFirstReadAndOnce) {
    int made = 0;
    ChatFunctionGroup group;
    // Who owns a name is answered by this predicate and not by the definitions, so a group can be
    // registered without building its schemas.
    group.owns = [](const QString &name) { return name == u"later_one"; };
    // The counter is captured by reference. It is declared before the guard that removes the
    // group, so it still exists when the group goes.
    group.makeDefinitions = [&made] {
        ++made;
        return QList<FunctionDefinition>{{QStringLiteral("later_one"), QStringLiteral("made later"), Json::object()}};
    };
    const int id = ChatFunctions::addGroup(std::move(group));
    // Used as a scope guard: a shared_ptr given a deleter calls it even for a null pointer, which
    // a unique_ptr would not do. The group thus leaves the registry also when the ASSERT below
    // ends the test early, and later tests see 49 definitions again.
    const std::shared_ptr<void> remove(nullptr, [id](void *) { ChatFunctions::removeGroup(id); });
    // Registering alone must not build anything.
    EXPECT_EQ(made, 0);
    // The second read has to return the same 50 entries without another call of makeDefinitions,
    // which the counter confirms after the loop.
    for (int read = 0; read < 2; ++read) {
        const QList<FunctionDefinition> all = ChatFunctions::allDefinitions();
        ASSERT_FALSE(all.isEmpty());
        EXPECT_EQ(all.size(), 50); // the catalogue's 49, then this group's
        EXPECT_EQ(all.back().name, QStringLiteral("later_one"));
    }
    EXPECT_EQ(made, 1);
}

TEST_F(FunctionsTest, SchemasAreByteForByteWhatTheModelReads) {
    // The rows are compared as text, so a property that moves, a default that goes missing or a
    // changed word in a description fails, even where the JSON would mean the same. They cover the
    // shapes in use: no properties at all, enums, arrays with item types, defaults, and schemas
    // with and without required.
    struct Case {
        const char *name;
        // The raw strings use the delimiter J because some descriptions end in a bracket followed
        // by a quote, as in (markdown格式)", which would close a plain raw string too early.
        const char *json;
    } cases[] = {
        {"create_note",
         R"J({"name":"create_note","description":"创建新笔记","parameters":{"type":"object","properties":{"title":{"type":"string","description":"笔记标题"},"content":{"type":"string","description":"笔记内容(markdown格式)"},"tags":{"type":"array","items":{"type":"string"},"description":"笔记标签列表"}},"required":["title","content"]}})J"},
        {"current_note",
         R"J({"name":"current_note","description":"获取当前打开的笔记信息","parameters":{"type":"object","properties":{}}})J"},
        {"search_tasks",
         R"J({"name":"search_tasks","description":"搜索任务","parameters":{"type":"object","properties":{"keyword":{"type":"string","description":"搜索关键词"},"limit":{"type":"number","description":"返回结果数量限制"}}}})J"},
        {"update_task",
         R"J({"name":"update_task","description":"更新任务","parameters":{"type":"object","properties":{"taskId":{"type":"string","description":"任务ID"},"title":{"type":"string","description":"新的任务标题"},"description":{"type":"string","description":"新的任务描述"},"status":{"type":"string","enum":["pending","in_progress","completed","cancelled"],"description":"任务状态"},"priority":{"type":"string","enum":["low","medium","high"],"description":"任务优先级"},"dueDate":{"type":"string","description":"截止日期 (ISO 8601格式)"},"tags":{"type":"array","items":{"type":"string"},"description":"任务标签列表"}},"required":["taskId"]}})J"},
        {"create_doc_node",
         R"J({"name":"create_doc_node","description":"创建文档节点（文档仓库>文档分组>文档节点）","parameters":{"type":"object","properties":{"groupId":{"type":"string","description":"文档分组ID"},"title":{"type":"string","description":"节点标题"},"tags":{"type":"array","items":{"type":"string"},"description":"任务标签列表"},"parentNodeId":{"type":"string","description":"父节点ID（用于创建层级结构）"},"orderIndex":{"type":"number","description":"排序索引"}},"required":["groupId","title"]}})J"},
        {"current_page",
         R"J({"name":"current_page","description":"获取当前页面的路由信息、参数和状态数据","parameters":{"type":"object","properties":{"includeState":{"type":"boolean","description":"是否包含页面控制器状态数据（默认false）"}}}})J"},
        {"navigate_to",
         R"J({"name":"navigate_to","description":"导航到指定页面","parameters":{"type":"object","properties":{"page":{"type":"string","description":"目标页面名称","enum":["笔记","任务","文档","设置","笔记详情","任务详情","文档详情"]},"params":{"type":"object","description":"导航参数（如笔记ID、任务ID、文档ID、搜索关键词、标签等）"}},"required":["page"]}})J"},
        {"write_file",
         R"J({"name":"write_file","description":"写入文件内容（需要写入权限）","parameters":{"type":"object","properties":{"path":{"type":"string","description":"文件路径（绝对路径或相对路径）"},"content":{"type":"string","description":"要写入的内容"},"encoding":{"type":"string","description":"文件编码，默认 utf-8","default":"utf-8"},"createDir":{"type":"boolean","description":"是否自动创建父目录","default":false}},"required":["path","content"]}})J"},
        {"list_files",
         R"J({"name":"list_files","description":"列出目录中的文件（需要列表权限）","parameters":{"type":"object","properties":{"path":{"type":"string","description":"目录路径（绝对路径或相对路径），默认为当前目录"},"pattern":{"type":"string","description":"文件匹配模式，如 *.cpp, **/*.json"},"recursive":{"type":"boolean","description":"是否递归列出子目录","default":false}}}})J"},
        {"grep",
         R"J({"name":"grep","description":"在文件中搜索内容（需要搜索权限）","parameters":{"type":"object","properties":{"pattern":{"type":"string","description":"搜索模式（支持正则表达式）"},"path":{"type":"string","description":"搜索路径（文件或目录）"},"recursive":{"type":"boolean","description":"是否递归搜索子目录","default":true},"caseSensitive":{"type":"boolean","description":"是否区分大小写","default":true},"includePattern":{"type":"string","description":"文件包含模式，如 *.cpp, *.json"},"maxResults":{"type":"number","description":"最大返回结果数","default":100}},"required":["pattern"]}})J"},
        {"bash",
         R"J({"name":"bash","description":"执行 shell 命令（需要命令执行权限，默认禁用）","parameters":{"type":"object","properties":{"command":{"type":"string","description":"要执行的命令"},"workingDir":{"type":"string","description":"工作目录，默认为当前目录"},"timeout":{"type":"number","description":"超时时间（秒），默认30秒","default":30}},"required":["command"]}})J"},
        {"get_project_skill_detail",
         R"J({"name":"get_project_skill_detail","description":"获取指定技能的详细信息（标题、描述、类型等）","parameters":{"type":"object","properties":{"skillUuid":{"type":"string","description":"技能UUID"}},"required":["skillUuid"]}})J"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(definitionOf(c.name).dump(), std::string(c.json));
    }
    // The form a provider receives keeps name, description and parameters in that order.
    for (const FunctionDefinition &d : AssistantFunctions::allDefinitions()) {
        const Json j = FunctionCallDefinition{d.name, d.description, d.parameters}.toJson();
        // Sorted keys would put description first, so this also shows that the order of insertion
        // is kept.
        EXPECT_EQ(j.begin().key(), "name");
        EXPECT_EQ(j["parameters"]["type"], "object") << d.name.toStdString();
        // Required is either absent, as for current_note, or names at least one parameter; an
        // empty array is not accepted.
        EXPECT_TRUE(!j["parameters"].contains("required") || !j["parameters"]["required"].empty());
    }
}

TEST_F(FunctionsTest, ACallReachesTheGroupItsNameSelects) {
    struct Case {
        // Each name is called without arguments. Names such as create_taskx and grepx show that a
        // known beginning is not enough to be routed.
        const char *name;
        const char *error; // the failure that shows which group answered
        // True together with a parameter error means that the request was raised and the function
        // still got to check its arguments. False with an error of its own, as for open_note or
        // get_project_skills, means that the call ended without a question.
        bool asks;         // whether a permission request was raised
    } cases[] = {
        {"query_task_tree", "taskId 参数不能为空", true},
        {"update_doc_node", "nodeId 参数不能为空", true},
        {"get_doc_tree", "groupId 参数不能为空", true},
        {"search_doc_nodes", "未知函数: search_doc_nodes", false},
        {"create_taskx", "未知函数: create_taskx", false},
        {"open_x", "未知函数: open_x", false},
        {"open_note", "笔记ID不能为空", false},
        {"navigate_to", "请指定要导航的页面", false},
        {"grepx", "未知函数: grepx", false},
        {"bashx", "未知函数: bashx", false},
        {"get_project_skills", "未指定项目，请先选择一个项目", false},
        {"get_project_skill_detail", "未指定项目，请先选择一个项目", false},
        {"update_doc_nodes", "未知函数: update_doc_nodes", false},
        {"nothing_at_all", "未知函数: nothing_at_all", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's list grows over the rows, so it is emptied before each call.
        asked.clear();
        const FunctionResult r = call(c.name);
        EXPECT_FALSE(r.isSuccess);
        EXPECT_EQ(r.functionName, fnText(c.name));
        EXPECT_EQ(r.error.value_or(QString()), fnText(c.error));
        // Pending events run before the list is read; otherwise a request that arrives late would
        // be missed and a row with asks false could pass wrongly.
        pump();
        EXPECT_EQ(!asked.isEmpty(), c.asks) << asked.join(u';').toStdString();
    }
}

TEST_F(FunctionsTest, TheGateRunsNothingUntilItMayAndSaysWhyItRefused) {
    // No request may be approved on its own here, as each case has to end in a refusal.
    autoApprove = false;
    int ran = 0;
    // A QCoro task starts running as soon as its function is called, so the gate is given this
    // callable and not a finished task. The counter therefore goes up exactly when the gate lets
    // the body begin.
    const auto runs = [&]() -> QCoro::Task<FunctionResult> {
        ++ran;
        co_return FunctionResult::success(fnText("x"), Json::object());
    };
    // A refusing rule of the global level carries its reason.
    const PermissionType noteType = *PermissionService::getPermissionType(fnText("create_note"));
    // The key is made of the prefix, the space id, an underscore and the code of the global type
    // that the note permission maps to. The rule has to be stored before the call, and its pattern
    // .* matches whatever the request is about.
    configService().writeConfig<QString>(
        fnText("global_permission_") + spaceId + u'_' +
            GlobalPermissionTypes::code(*GlobalPermissionTypes::forPermissionType(noteType)),
        fnText(R"({"enabled":true,"rules":[{"pattern":".*","description":"","isAllowed":false}]})"));
    // Stays empty until the gate has answered, which is what the wait below looks at.
    std::optional<FunctionResult> refused;
    fireAndForget([&]() -> QCoro::Task<> {
        auto gated = FunctionExecutor::executeWithPermission(Json{{"title", "t"}}, runs, fnText("create_note"),
                                                             std::nullopt, {});
        refused = co_await std::move(gated);
    });
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(refused->error.value_or(QString()), fnText("该权限在全局配置中已被禁用或拒绝"));
    EXPECT_EQ(ran, 0);

    // A refused request without a reason, and a user's no without one.
    struct Case {
        PermissionRequestStatus status;
        bool userDenies;
        const char *error;
    } cases[] = {
        {PermissionRequestStatus::denied, false, "权限已被拒绝"},
        {PermissionRequestStatus::pending, true, "权限被用户拒绝"},
    };
    for (const Case &c : cases) {
        // The test and the replaced check share this one object, so the test can answer the
        // request while the gate is still waiting on it.
        auto request = std::make_shared<PermissionRequest>(fnText("read_file"), Json::object(), PermissionType::fileRead,
                                                           fnText("d"), PermissionRequest::generateId());
        // The status is set before the gate sees the request: denied ends the call without a wait,
        // while pending leaves it open until someone answers.
        request->status = c.status;
        // The replacement returns the prepared request whatever it is asked, so neither stored
        // rules nor the arguments have a say and the status alone decides.
        FunctionExecutor::setPermissionCheckForTests(
            [request](QString, Json, std::optional<QString>, std::optional<QString>)
                -> QCoro::Task<std::shared_ptr<PermissionRequest>> { co_return request; });
        std::optional<FunctionResult> result;
        fireAndForget([&]() -> QCoro::Task<> {
            auto gated = FunctionExecutor::executeWithPermission(Json::object(), runs, fnText("read_file"),
                                                                 std::nullopt, fnText("s"));
            result = co_await std::move(gated);
        });
        pump();
        if (c.userDenies) {
            EXPECT_FALSE(result.has_value()) << "a pending request waits for its answer";
            // An empty reason makes the gate use its own text for a user's refusal, which differs
            // from the one for a request that was already denied.
            request->deny(QString());
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->error.value_or(QString()), fnText(c.error));
        EXPECT_EQ(ran, 0);
    }
    // Without this the replacement would stay in place and answer the calls below with the last
    // refused request.
    FunctionExecutor::setPermissionCheckForTests({});

    // An error no function handles becomes the dispatcher's failure.
    autoApprove = true;
    // Approval is on again, so the call gets past the gate and fails in the function, as it has no
    // id to delete.
    const FunctionResult missing = call("delete_note", Json::object());
    EXPECT_TRUE(missing.error.value_or(QString()).startsWith(fnText("执行函数失败: "))) << missing.error->toStdString();
    // The limit is the text 5 and not a number. The error comes back as a failed result with the
    // same prefix as above and does not reach the caller as an exception.
    const FunctionResult wrongKind = call("search_tasks", Json{{"limit", "5"}});
    EXPECT_TRUE(wrongKind.error.value_or(QString()).startsWith(fnText("执行函数失败: "))) << wrongKind.error.value_or(QString()).toStdString() << (wrongKind.data ? wrongKind.data->dump() : "none") << wrongKind.isSuccess;
}
