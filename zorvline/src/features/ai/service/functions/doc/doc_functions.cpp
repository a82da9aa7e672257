/*
 * Declares the document functions a model may call and carries out those that create, search and
 * delete repositories and groups. A call enters at execute, which hands it to FunctionExecutor
 * with an action; that action runs _executeInternal, which picks the method by name. Each method
 * unpacks its JSON arguments, refuses empty required ones, works through the DocServiceImpl of the
 * given space and answers with a FunctionResult under its own function name. The names offered by
 * definitions and those matched in _executeInternal are separate literals and must be kept the
 * same.
 */
#include "features/ai/service/functions/doc/doc_functions.h"

#include "core/navigation/navigation_helper.h"
#include "features/ai/service/functions/function_executor.h"
#include "features/ai/service/functions/function_support.h"
#include "features/doc/service/doc_service.h"

#include <QPointer>

namespace zorv {

namespace {

// Wraps a failure in a task. _executeInternal is a plain function that returns the tasks of
// others, so it cannot co_return a result itself and needs a finished answer in task form.
QCoro::Task<FunctionResult> docFailure(QString name, QString text) { co_return FunctionResult::failure(name, text); }

// The texts are UTF-8 literals with Chinese in them, hence fromUtf8; a Latin-1 conversion would
// garble what the model reads.
FunctionDefinition docDefinition(const char *name, const char *description, Json parameters) {
    return {QString::fromUtf8(name), QString::fromUtf8(description), std::move(parameters)};
}

// Ignores case by lowering both sides, so "API" finds "api notes". A hit in the title or the
// description is enough, and a missing field counts as "". An empty keyword would match every
// item; the searches test for that before they call.
bool docMatches(const Json &item, const QString &keyword) {
    const QString k = keyword.toLower();
    return fn::textOf(item, "title").value_or(QString()).toLower().contains(k) ||
           fn::textOf(item, "description").value_or(QString()).toLower().contains(k);
}

// The rows sit one level down, in the "data" array inside the response's data object. Any other
// code than 200, or any other shape, gives an empty array, so the searches can loop without checks
// and then report a count of 0.
Json docListOf(const ZorvResponse &response) {
    if (response.code != 200 || !response.data || !response.data->is_object())
        return Json::array();
    const Json &data = *response.data;
    if (!data.contains("data") || !data.at("data").is_array())
        return Json::array();
    return data.at("data");
}

} // namespace

// The second argument of schema lists the parameters the model has to send. It is only a statement
// to the model: the methods check their required texts again, since the arguments arrive as free
// JSON.
QList<FunctionDefinition> DocFunctions::definitions() {
    using namespace fn;
    // Short names for the property kinds keep the table below readable: text, number, boolean and
    // list.
    const auto s = [](const char *d) { return prop("string", QString::fromUtf8(d)); };
    const auto n = [](const char *d) { return prop("number", QString::fromUtf8(d)); };
    const auto b = [](const char *d) { return prop("boolean", QString::fromUtf8(d)); };
    const auto a = [](const char *d) { return arrayProp(QString::fromUtf8(d)); };
    // Each name here has its branch in _executeInternal. A new entry without one would be offered
    // to the model and then answered as an unknown function; a changed parameter name must also be
    // changed where the method reads it.
    return {
        docDefinition("create_doc_repository", "创建新的文档仓库",
                      schema({{"title", s("仓库名称")}, {"description", s("仓库描述")}, {"tags", a("标签列表")}},
                             {"title"})),
        docDefinition("search_doc_repositories", "搜索文档仓库",
                      schema({{"keyword", s("搜索关键词")}, {"tags", a("按标签筛选")}, {"limit", n("返回结果数量限制")}})),
        docDefinition("delete_doc_repository", "删除文档仓库",
                      schema({{"repositoryId", s("要删除的仓库ID")}}, {"repositoryId"})),
        docDefinition("create_doc_group", "在指定文档仓库中创建文档分组（层级关系docRepo/docGroup）",
                      schema({{"repositoryId", s("文档仓库ID")},
                              {"title", s("分组名称")},
                              {"description", s("分组描述")},
                              {"orderIndex", n("排序索引")}},
                             {"repositoryId", "title"})),
        docDefinition("search_doc_groups", "搜索文档分组(文档仓库内部分组)",
                      schema({{"repositoryId", s("限制在指定仓库内")},
                              {"keyword", s("搜索关键词")},
                              {"limit", n("返回结果数量限制")}})),
        docDefinition("delete_doc_group", "删除文档分组(文档仓库内部分组)",
                      schema({{"groupId", s("要删除的分组ID")}}, {"groupId"})),
        docDefinition("current_doc_repository", "获取当前打开的文档仓库信息", schema({})),
        docDefinition("current_doc_group", "获取当前打开的文档分组信息", schema({})),
        docDefinition("current_doc_node", "获取当前打开的文档节点信息", schema({})),
        docDefinition("current_doc_node_content", "获取当前打开的文档节点内容(markdown)",
                      schema({{"maxLength", n("返回内容的最大长度（默认返回全部内容）")}})),
        docDefinition("create_doc_node", "创建文档节点（文档仓库>文档分组>文档节点）",
                      schema({{"groupId", s("文档分组ID")},
                              {"title", s("节点标题")},
                              {"tags", a("任务标签列表")},
                              {"parentNodeId", s("父节点ID（用于创建层级结构）")},
                              {"orderIndex", n("排序索引")}},
                             {"groupId", "title"})),
        docDefinition("update_doc_node", "更新文档节点",
                      schema({{"nodeId", s("文档节点ID")}, {"title", s("新的标题")}, {"tags", a("任务标签列表")}},
                             {"nodeId"})),
        docDefinition("delete_doc_node", "删除文档节点",
                      schema({{"nodeId", s("要删除的节点ID")}, {"recursive", b("是否递归删除子节点（默认true）")}},
                             {"nodeId"})),
        docDefinition("get_doc_node_content", "获取文档节点的内容",
                      schema({{"nodeId", s("文档节点ID")}, {"maxLength", n("返回内容的最大长度（默认返回全部内容）")}},
                             {"nodeId"})),
        docDefinition("set_doc_node_content", "写入/更新文档节点的内容",
                      schema({{"nodeId", s("文档节点ID")},
                              {"content", s("要写入的内容（Markdown格式）")},
                              {"append", b("是否追加内容而不是替换（默认false）")}},
                             {"nodeId", "content"})),
        docDefinition("search_doc_node_content", "在文档内容中搜索关键词",
                      schema({{"keyword", s("搜索关键词")},
                              {"repositoryId", s("限制在指定仓库内搜索")},
                              {"groupId", s("限制在指定分组内搜索")},
                              {"limit", n("返回结果数量限制")},
                              {"contextLines", n("返回匹配行前后的上下文行数（默认3行）")}},
                             {"keyword"})),
        docDefinition("search_docs", "搜索文档（向后兼容）",
                      schema({{"keyword", s("搜索关键词")}, {"limit", n("返回结果数量限制")}})),
        docDefinition("get_doc_tree", "获取文档树形结构",
                      schema({{"groupId", s("文档分组ID")},
                              {"includeContent", b("是否包含文档内容（默认false）")},
                              {"maxDepth", n("最大深度限制（默认无限制）")}},
                             {"groupId"})),
        docDefinition("current_page", "获取当前页面的路由信息、参数和状态数据",
                      schema({{"includeState", b("是否包含页面控制器状态数据（默认false）")}})),
    };
}

// The single way in that passes the executor. Calling _executeInternal directly would leave out
// executeWithPermission. The project id goes to the executor alone and does not reach the methods,
// which work by space.
QCoro::Task<FunctionResult> DocFunctions::execute(QString functionName, Json arguments, QString spaceId,
                                                  std::optional<QString> projectUuid,
                                                  std::optional<QString> sessionId) {
    // Captures copies, so the action does not depend on this call's parameters. The lambda is no
    // coroutine: it copies its captures into _executeInternal's parameters and returns the task
    // made there.
    FunctionAction action = [functionName, arguments, spaceId, sessionId]() {
        return _executeInternal(functionName, arguments, spaceId, sessionId);
    };
    // The executor takes the session as plain text, so no session becomes "" here, while the
    // action keeps the optional and can still tell the two apart.
    auto running = FunctionExecutor::executeWithPermission(arguments, std::move(action), functionName, projectUuid,
                                                           sessionId.value_or(QString()));
    FunctionResult result = co_await std::move(running);
    co_return result;
}

// Not a coroutine: it returns the chosen method's task as it is. The parameters are moved into
// that method, whose coroutine frame keeps them until the task ends, so nothing here has to
// outlive the return. Since each branch returns, nothing is used after being moved.
QCoro::Task<FunctionResult> DocFunctions::_executeInternal(QString functionName, Json arguments, QString spaceId,
                                                           std::optional<QString> sessionId) {
    // Refers to the parameter, which stays unmoved through all comparisons and is still whole for
    // the failure text at the end.
    const QString &n = functionName;
    if (n == u"create_doc_repository")
        return _createDocRepository(std::move(arguments), std::move(spaceId));
    if (n == u"search_doc_repositories")
        return _searchDocRepositories(std::move(arguments), std::move(spaceId));
    if (n == u"delete_doc_repository")
        return _deleteDocRepository(std::move(arguments), std::move(spaceId));
    if (n == u"create_doc_group")
        return _createDocGroup(std::move(arguments), std::move(spaceId));
    if (n == u"search_doc_groups")
        return _searchDocGroups(std::move(arguments), std::move(spaceId));
    if (n == u"delete_doc_group")
        return _deleteDocGroup(std::move(arguments), std::move(spaceId));
    // The three lookups of the open repository, group and node take the session as well, because
    // they fall back to its document context when the page gives no id.
    if (n == u"current_doc_repository")
        return _currentDocRepository(std::move(spaceId), std::move(sessionId));
    if (n == u"current_doc_group")
        return _currentDocGroup(std::move(spaceId), std::move(sessionId));
    if (n == u"current_doc_node")
        return _currentDocNode(std::move(spaceId), std::move(sessionId));
    if (n == u"current_doc_node_content")
        return _currentDocNodeContent(std::move(arguments), std::move(spaceId));
    if (n == u"create_doc_node")
        return _createDocNode(std::move(arguments), std::move(spaceId));
    if (n == u"update_doc_node")
        return _updateDocNode(std::move(arguments), std::move(spaceId));
    if (n == u"delete_doc_node")
        return _deleteDocNode(std::move(arguments), std::move(spaceId));
    if (n == u"get_doc_node_content")
        return _getDocContent(std::move(arguments), std::move(spaceId));
    if (n == u"set_doc_node_content")
        return _setDocContent(std::move(arguments), std::move(spaceId));
    if (n == u"search_doc_node_content")
        return _searchDocContent(std::move(arguments), std::move(spaceId));
    if (n == u"search_docs")
        return _searchDocs(std::move(arguments), std::move(spaceId));
    if (n == u"get_doc_tree")
        return _getDocTree(std::move(arguments), std::move(spaceId));
    if (n == u"current_page")
        return _currentPage(std::move(arguments));
    // The same wording that the dispatcher's contract in chat_functions.h gives for a name no
    // group owns, so the model reads one message for both cases.
    return docFailure(functionName, QStringLiteral("未知函数: ") + functionName);
}

// Stores the new repository, opens it if there is a window to do so, and returns its id for
// follow-up calls such as create_doc_group. The work is made as a lambda and handed to fn::guard
// with the text for a failure.
QCoro::Task<FunctionResult> DocFunctions::_createDocRepository(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("create_doc_repository");
    // This lambda is itself a coroutine, and its captures live in the closure, not in the
    // coroutine frame. Whoever runs it must keep the std::function alive until the task is done;
    // capturing by value means that nothing refers back to this method's parameters.
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> title = fn::text(arguments, "title");
        if (!fn::nonEmpty(title))
            co_return FunctionResult::failure(name, QStringLiteral("title 参数不能为空"));
        const QString description = fn::text(arguments, "description").value_or(QString());
        const std::optional<QStringList> tags = fn::textList(arguments, "tags");
        ZorvDocRepository repository;
        repository.title = *title;
        repository.description = description;
        // Tags are stored as one text: the list a, b becomes "a,b". Without a tags argument the
        // field keeps the record's default, while an empty list sets it to an empty text.
        if (tags)
            repository.tags = tags->join(u',');
        // One reading of the clock for both fields, so a fresh repository has equal creation and
        // update times.
        repository.createTime = repository.updateTime = Moment::now();
        auto creating = DocServiceImpl::getInstance(spaceId).createDocRepository(repository);
        const ZorvResponse response = co_await std::move(creating);
        if (response.code != 200)
            co_return FunctionResult::failure(name, QStringLiteral("创建文档仓库失败"));
        // QPointer turns null when its widget is destroyed, so the test covers both no window and
        // one that has gone. Opening the repository is an extra: without a window the call still
        // succeeds.
        QPointer<QWidget> context = fn::navigationContext();
        if (context)
            NavigationHelper::navigateToDocRepo(context, repository.uuid);
        Json data = Json::object();
        data["repositoryId"] = repository.uuid;
        data["title"] = *title;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("创建文档仓库失败: "), std::move(work), false);
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Tags are filtered by the service, the keyword here, on the rows that come back. Without a limit
// argument 10 is used, and without a keyword each row passes.
QCoro::Task<FunctionResult> DocFunctions::_searchDocRepositories(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("search_doc_repositories");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const QString keyword = fn::text(arguments, "keyword").value_or(QString());
        const QStringList tags = fn::textList(arguments, "tags").value_or(QStringList());
        const qint64 limit = fn::integer(arguments, "limit").value_or(10);
        // No tags is passed on as nullopt, not as an empty list, so the query can tell "no filter"
        // from a filter.
        std::optional<QStringList> tagNames;
        if (!tags.isEmpty())
            tagNames = tags;
        // The clamp comes before the narrowing to int, so a huge number cannot wrap: 5000000000
        // becomes 100000 and -3 becomes 0.
        auto querying = DocServiceImpl::getInstance(spaceId).queryDocRepositoryList(
            std::nullopt, int(std::clamp<qint64>(limit, 0, 100000)), tagNames);
        const ZorvResponse response = co_await std::move(querying);
        const Json candidates = docListOf(response);
        Json list = Json::array();
        for (const Json &item : candidates) {
            // Tested before a row is added, so the list never grows past the limit. With a limit
            // of 2 the loop stops at the row after the second hit; with 0 or less it stops at once
            // and the answer is empty.
            if (qint64(list.size()) >= limit)
                break;
            if (!keyword.isEmpty() && !docMatches(item, keyword))
                continue;
            Json entry = Json::object();
            entry["repositoryId"] = fn::textOf(item, "uuid").value_or(QString());
            entry["title"] = fn::textOf(item, "title").value_or(QString());
            entry["description"] = fn::textOf(item, "description").value_or(QString());
            entry["tags"] = fn::splitTags(fn::textOf(item, "tags"), true);
            list.push_back(entry);
        }
        Json data = Json::object();
        // Counts the entries in this answer, after filter and limit, not all repositories that
        // exist.
        data["count"] = list.size();
        data["repositories"] = list;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("搜索文档仓库失败: "), std::move(work), false);
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// The record is fetched first for two reasons: the service deletes by record and not by id, and an
// unknown id can be reported as a failure instead of passing as a deletion.
QCoro::Task<FunctionResult> DocFunctions::_deleteDocRepository(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("delete_doc_repository");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> id = fn::text(arguments, "repositoryId");
        if (!fn::nonEmpty(id))
            co_return FunctionResult::failure(name, QStringLiteral("repositoryId 参数不能为空"));
        DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
        auto looking = service.queryDocRepo(*id);
        const std::optional<ZorvDocRepository> repository = co_await std::move(looking);
        if (!repository)
            co_return FunctionResult::failure(name, QStringLiteral("文档仓库不存在"));
        auto deleting = service.deleteDocRepository(*repository);
        co_await std::move(deleting);
        Json data = Json::object();
        data["repositoryId"] = *id;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("删除文档仓库失败: "), std::move(work), false);
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Checks the arguments before any query, so a call with an empty repositoryId or title costs no
// lookup. The order index is 0 when none is given, which means that several groups may share it.
QCoro::Task<FunctionResult> DocFunctions::_createDocGroup(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("create_doc_group");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> repositoryId = fn::text(arguments, "repositoryId");
        if (!fn::nonEmpty(repositoryId))
            co_return FunctionResult::failure(name, QStringLiteral("repositoryId 参数不能为空"));
        const std::optional<QString> title = fn::text(arguments, "title");
        if (!fn::nonEmpty(title))
            co_return FunctionResult::failure(name, QStringLiteral("title 参数不能为空"));
        const QString description = fn::text(arguments, "description").value_or(QString());
        const qint64 orderIndex = fn::integer(arguments, "orderIndex").value_or(0);
        DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
        // A group of a repository that is not there would be seen nowhere.
        auto looking = service.queryDocRepo(*repositoryId);
        const std::optional<ZorvDocRepository> repository = co_await std::move(looking);
        if (!repository)
            co_return FunctionResult::failure(name, QStringLiteral("文档仓库不存在"));
        // Built only after the repository has been found. The record stays in the coroutine frame
        // across the awaits, and its uuid is read from it afterwards for the navigation and the
        // answer.
        ZorvDocGroup group;
        group.docRepoId = *repositoryId;
        group.title = *title;
        group.description = description;
        group.orderIndex = orderIndex;
        group.createTime = group.updateTime = Moment::now();
        auto creating = service.createDocGroup(group);
        co_await std::move(creating);
        QPointer<QWidget> context = fn::navigationContext();
        // Navigation to a group is a task, unlike the one to a repository, and it is awaited: the
        // answer goes out only when the navigation has finished. Without a window the step is
        // skipped and the group is still reported.
        if (context) {
            auto navigating = NavigationHelper::navigateToDocGroup(context, group.uuid);
            co_await std::move(navigating);
        }
        Json data = Json::object();
        data["groupId"] = group.uuid;
        data["title"] = *title;
        data["repositoryId"] = *repositoryId;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("创建文档分组失败: "), std::move(work), false);
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Works like the repository search, with the repository as an extra bound. The limit is not given
// to the query here; it is applied only in the loop, after the filters, so rows that are skipped
// do not use it up.
QCoro::Task<FunctionResult> DocFunctions::_searchDocGroups(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("search_doc_groups");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> repositoryId = fn::text(arguments, "repositoryId");
        const QString keyword = fn::text(arguments, "keyword").value_or(QString());
        const qint64 limit = fn::integer(arguments, "limit").value_or(10);
        // An empty repositoryId from the model means the same as none: repo stays nullopt and
        // groups of all repositories are looked at.
        std::optional<QString> repo;
        if (fn::nonEmpty(repositoryId))
            repo = repositoryId;
        auto querying = DocServiceImpl::getInstance(spaceId).queryDocGroupList(repo, std::nullopt);
        const ZorvResponse response = co_await std::move(querying);
        const Json candidates = docListOf(response);
        Json list = Json::array();
        for (const Json &item : candidates) {
            if (qint64(list.size()) >= limit)
                break;
            // Compares optional with optional. A row without docRepoId gives nullopt, which
            // differs from any set value, so it is dropped when a repository is asked for and kept
            // when none is.
            if (repo && fn::textOf(item, "docRepoId") != repo)
                continue;
            if (!keyword.isEmpty() && !docMatches(item, keyword))
                continue;
            Json entry = Json::object();
            entry["groupId"] = fn::textOf(item, "uuid").value_or(QString());
            entry["title"] = fn::textOf(item, "title").value_or(QString());
            entry["repositoryId"] = fn::textOf(item, "docRepoId").value_or(QString());
            entry["description"] = fn::textOf(item, "description").value_or(QString());
            list.push_back(entry);
        }
        Json data = Json::object();
        data["count"] = list.size();
        data["groups"] = list;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("搜索文档分组失败: "), std::move(work), false);
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Follows the steps of _deleteDocRepository: an empty id is refused, an unknown one fails, and the
// fetched record is what the service gets to delete. The answer repeats the id, so the model can
// match it to its request.
QCoro::Task<FunctionResult> DocFunctions::_deleteDocGroup(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("delete_doc_group");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> id = fn::text(arguments, "groupId");
        if (!fn::nonEmpty(id))
            co_return FunctionResult::failure(name, QStringLiteral("groupId 参数不能为空"));
        DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
        auto looking = service.queryDocGroup(*id);
        const std::optional<ZorvDocGroup> group = co_await std::move(looking);
        if (!group)
            co_return FunctionResult::failure(name, QStringLiteral("文档分组不存在"));
        auto deleting = service.deleteDocGroup(*group);
        co_await std::move(deleting);
        Json data = Json::object();
        data["groupId"] = *id;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("删除文档分组失败: "), std::move(work), false);
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

} // namespace zorv
