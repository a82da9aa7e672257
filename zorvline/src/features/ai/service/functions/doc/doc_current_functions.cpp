/*
 * Answers the model's questions about what the user has open: the page itself, or the document
 * repository, group, node or node text behind it. An id is taken from the navigation history's
 * current page first; the repository, group and node lookups then fall back to the document
 * context of the chat session. The id found is looked up through the DocServiceImpl of the given
 * space, and the record is flattened into the JSON of a FunctionResult. The node text lookup
 * builds on the node lookup and reads its nodeId field, so the shape of that answer is shared
 * between the two.
 */
#include "features/ai/service/functions/doc/doc_functions.h"

#include "core/navigation/global_route_history_service.h"
#include "features/ai/service/functions/function_session_context.h"
#include "features/ai/service/functions/function_support.h"
#include "features/doc/service/doc_service.h"

#include <QJsonDocument>
#include <QUrl>

namespace zorv {

namespace {

// A page parameter that is there and not none, in its text form.
std::optional<QString> pageParam(const PageItem &page, const char *key) {
    // A page without parameters, a missing key and a null value all come back as nullopt. An empty
    // text does not: it is returned as a value, so callers test with fn::nonEmpty and not just for
    // presence. A number such as 7 becomes "7".
    if (!page.params)
        return std::nullopt;
    const QVariant value = page.params->value(QString::fromLatin1(key));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// The last segment of the route's path (no query); "" for a path ending in "/".
QString routeLastSegment(const QString &route) {
    const QString path = QUrl(route).path();
    // For "/doc/group/g1?tab=2" the path is "/doc/group/g1" and the result is "g1". With no slash
    // at all lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The closing slash is part of both prefixes, so "/doc/groups" does not match. "/doc/group/" with
// nothing after it does match, and routeLastSegment then yields "".
bool isDocGroupRoute(const QString &route) {
    return route.startsWith(QStringLiteral("/doc/group/")) || route.startsWith(QStringLiteral("/mobile/doc/group/"));
}

// QJsonDocument holds only an array or an object at its top, so a bare value is wrapped in a
// one-element list, written out, parsed and unwrapped again: 5 becomes "[5]" and then 5. An empty
// list after the round trip reads as null.
Json variantToJson(const QVariant &value) {
    const QJsonDocument doc = QJsonDocument::fromVariant(QVariantList{value});
    const Json list = Json::parse(doc.toJson(QJsonDocument::Compact).toStdString()); // own data: written just now
    return list.empty() ? Json() : list.at(0);
}

// A missing map and an empty one give the same empty object, so the answer's field is an object in
// both cases.
Json variantMapToJson(const std::optional<QVariantMap> &map) {
    Json out = Json::object();
    if (!map)
        return out;
    for (auto it = map->begin(); it != map->end(); ++it)
        out[it.key().toStdString()] = variantToJson(it.value());
    return out;
}

// Tells apart a value that is not there (no object, no key or null: nullopt) from one of the wrong
// type, which raises FunctionArgumentError naming the key. Callers run it inside the work they
// hand to fn::guard, because it can throw.
std::optional<QString> contextText(const FunctionChatContext &context, const char *key) {
    if (!context.data.is_object() || !context.data.contains(key) || context.data.at(key).is_null())
        return std::nullopt;
    if (!context.data.at(key).is_string())
        throw FunctionArgumentError(std::string("会话上下文 ") + key + " 应为文本");
    return context.data.at(key).get<QString>();
}

// Lets through only a context of the document type. A session that is about something else gives
// nullopt, just like no session, so its entityId is never taken for a document node's id.
std::optional<FunctionChatContext> documentContext(const std::optional<QString> &sessionId) {
    if (!sessionId)
        return std::nullopt;
    std::optional<FunctionChatContext> context = FunctionSessionContext::getContextForSession(sessionId);
    if (!context || context->type != FunctionContextType::document)
        return std::nullopt;
    return context;
}

// The one shape for a node's answer, used by both branches of _currentDocNode. The group and
// repository ids come in as ready Json because the branches differ in what stands for a missing
// one; the title falls back to "" here. _currentDocNodeContent reads nodeId back out of it, so
// that key must stay.
Json docNodeData(const ZorvDocNode &node, const std::optional<ZorvDocNodeContent> &content, Json groupId,
                 Json repositoryId) {
    Json data = Json::object();
    data["nodeId"] = node.uuid;
    data["title"] = node.title.value_or(QString());
    data["content"] = DocFunctions::storedText(content);
    data["groupId"] = groupId;
    data["repositoryId"] = repositoryId;
    data["parentNodeId"] = fn::orNull(node.puuid);
    return data;
}

} // namespace

// Needs no space and no session: it reports the navigation history's current item as it is, and
// fails if there is none. The route in the answer is the item's key, the same text the other
// lookups match their route prefixes against.
QCoro::Task<FunctionResult> DocFunctions::_currentPage(Json arguments) {
    const QString name = QStringLiteral("current_page");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, name]() -> QCoro::Task<FunctionResult> {
        const bool includeState = fn::flag(arguments, "includeState").value_or(false);
        const std::optional<PageItem> page = GlobalRouteHistoryService::instance().currentItem();
        if (!page)
            co_return FunctionResult::failure(name, QStringLiteral("无法获取当前页面信息"));
        Json data = Json::object();
        data["route"] = page->key;
        data["name"] = page->name;
        data["params"] = variantMapToJson(page->params);
        if (includeState) {
            data["state"] = variantMapToJson(page->stateMap);
        } else {
            // Without includeState the answer lists only the names of the state values. The key
            // differs too, stateKeys instead of state, so a reader can tell a list of names from
            // the values. A page without state gives an empty array.
            Json keys = Json::array();
            if (page->stateMap)
                for (auto it = page->stateMap->begin(); it != page->stateMap->end(); ++it)
                    keys.push_back(it.key());
            data["stateKeys"] = keys;
        }
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("获取当前页面信息失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Tries the sources from nearest to farthest and stops at the first usable id: the docRepoId
// parameter, the id in a repository route, the repository of the group in a group route, then the
// session's repoId, and last the repository of the session's node. The id is then looked up once
// more, so an id whose repository is gone ends in a failure.
QCoro::Task<FunctionResult> DocFunctions::_currentDocRepository(QString spaceId, std::optional<QString> sessionId) {
    const QString name = QStringLiteral("current_doc_repository");
    std::function<QCoro::Task<FunctionResult>()> work = [spaceId, sessionId, name]() -> QCoro::Task<FunctionResult> {
        DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
        std::optional<QString> repoId;
        // A copy kept in the coroutine frame. If the user moves to another page while a query
        // below is awaited, the answer still belongs to the page that was open at the start.
        const std::optional<PageItem> page = GlobalRouteHistoryService::instance().currentItem();
        if (page) {
            repoId = pageParam(*page, "docRepoId");
            if (!fn::nonEmpty(repoId)) {
                repoId.reset();
                if (page->key.startsWith(QStringLiteral("/doc/repo/"))) {
                    repoId = routeLastSegment(page->key);
                } else if (isDocGroupRoute(page->key)) {
                    // A group route carries the group's id, not the repository's, so the group has
                    // to be fetched to learn which repository it belongs to. If it is not found,
                    // or names no repository, the search goes on with the session.
                    auto looking = service.queryDocGroup(routeLastSegment(page->key));
                    const std::optional<ZorvDocGroup> group = co_await std::move(looking);
                    if (group)
                        repoId = group->docRepoId;
                }
            }
        }
        if (!fn::nonEmpty(repoId)) {
            if (const std::optional<FunctionChatContext> context = documentContext(sessionId)) {
                repoId = contextText(*context, "repoId");
                // The session may name just the node the chat is about. Its repository is then
                // read from the node record.
                if (!repoId && context->entityId) {
                    auto looking = service.queryNode(*context->entityId);
                    const std::optional<ZorvDocNode> node = co_await std::move(looking);
                    if (node)
                        repoId = node->docRepoId;
                }
            }
        }
        if (!fn::nonEmpty(repoId))
            co_return FunctionResult::failure(name, QStringLiteral("当前没有打开的文档仓库"));
        auto looking = service.queryDocRepo(*repoId);
        const std::optional<ZorvDocRepository> repository = co_await std::move(looking);
        if (!repository)
            co_return FunctionResult::failure(name, QStringLiteral("文档仓库不存在"));
        Json data = Json::object();
        data["repositoryId"] = repository->uuid;
        data["title"] = repository->title.value_or(QString());
        data["description"] = repository->description.value_or(QString());
        data["tags"] = fn::splitTags(repository->tags);
        data["createTime"] = fn::localTime(repository->createTime);
        data["updateTime"] = fn::localTime(repository->updateTime);
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("获取文档仓库失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Follows the same path as _currentDocRepository but needs no query for the page part, since a
// group route already holds the id: "/mobile/doc/group/g7" gives "g7". Only the session's node may
// need a lookup to find its group.
QCoro::Task<FunctionResult> DocFunctions::_currentDocGroup(QString spaceId, std::optional<QString> sessionId) {
    const QString name = QStringLiteral("current_doc_group");
    std::function<QCoro::Task<FunctionResult>()> work = [spaceId, sessionId, name]() -> QCoro::Task<FunctionResult> {
        DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
        std::optional<QString> groupId;
        const std::optional<PageItem> page = GlobalRouteHistoryService::instance().currentItem();
        if (page) {
            groupId = pageParam(*page, "docGroupId");
            // Overwrites an empty parameter with the route's segment, or with nullopt on any other
            // route. An empty segment is caught by the next test, which turns to the session.
            if (!fn::nonEmpty(groupId))
                groupId = isDocGroupRoute(page->key) ? std::optional<QString>(routeLastSegment(page->key))
                                                     : std::nullopt;
        }
        if (!fn::nonEmpty(groupId)) {
            if (const std::optional<FunctionChatContext> context = documentContext(sessionId)) {
                groupId = contextText(*context, "groupId");
                if (!groupId && context->entityId) {
                    auto looking = service.queryNode(*context->entityId);
                    const std::optional<ZorvDocNode> node = co_await std::move(looking);
                    if (node)
                        groupId = node->docGroupId;
                }
            }
        }
        if (!fn::nonEmpty(groupId))
            co_return FunctionResult::failure(name, QStringLiteral("当前没有打开的文档分组"));
        auto looking = service.queryDocGroup(*groupId);
        const std::optional<ZorvDocGroup> group = co_await std::move(looking);
        if (!group)
            co_return FunctionResult::failure(name, QStringLiteral("文档分组不存在"));
        Json data = Json::object();
        data["groupId"] = group->uuid;
        data["title"] = group->title.value_or(QString());
        data["description"] = group->description.value_or(QString());
        data["repositoryId"] = group->docRepoId.value_or(QString());
        data["orderIndex"] = fn::orNull(group->orderIndex);
        data["createTime"] = fn::localTime(group->createTime);
        data["updateTime"] = fn::localTime(group->updateTime);
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("获取文档分组失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// A node id on the page wins over the session. When the page has none, whatever the route, the
// session's entityId is taken as the node. The page branch answers directly, while the session
// branch runs its queries through fn::guard.
QCoro::Task<FunctionResult> DocFunctions::_currentDocNode(QString spaceId, std::optional<QString> sessionId) {
    const QString name = QStringLiteral("current_doc_node");
    DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
    const std::optional<PageItem> page = GlobalRouteHistoryService::instance().currentItem();
    if (page) {
        const std::optional<QString> nodeId = pageParam(*page, "docNodeId");
        std::optional<QString> groupId = pageParam(*page, "docGroupId");
        const std::optional<QString> repoId = pageParam(*page, "docRepoId");
        if (!fn::nonEmpty(groupId) && isDocGroupRoute(page->key))
            groupId = routeLastSegment(page->key);
        if (fn::nonEmpty(nodeId)) {
            auto looking = service.queryNode(*nodeId);
            const std::optional<ZorvDocNode> node = co_await std::move(looking);
            // The page names a node that cannot be found. This counts as a success: the answer
            // carries the group, the repository and a message but no nodeId, and
            // _currentDocNodeContent depends on that missing key to notice that there is nothing
            // to read.
            if (!node) {
                Json data = Json::object();
                data["groupId"] = fn::orNull(groupId);
                data["repositoryId"] = fn::orNull(repoId);
                data["message"] = QStringLiteral("当前在文档分组页面，但没有打开具体的文档节点");
                co_return FunctionResult::success(name, data);
            }
            auto reading = service.queryNodeContent(*nodeId);
            const std::optional<ZorvDocNodeContent> content = co_await std::move(reading);
            // The node's own ids come before those of the page, which only fill in what the record
            // lacks. A missing group ends as the result of fn::orNull, a missing repository as "".
            const Json group = node->docGroupId ? Json(*node->docGroupId) : fn::orNull(groupId);
            const Json repo = node->docRepoId ? Json(*node->docRepoId) : Json(repoId.value_or(QString()));
            co_return FunctionResult::success(name, docNodeData(*node, content, group, repo));
        }
    }
    std::optional<FunctionChatContext> context;
    if (sessionId)
        context = documentContext(sessionId);
    if (context) {
        if (!context->entityId)
            co_return FunctionResult::failure(name, QStringLiteral("文档节点ID不存在"));
        const QString entityId = *context->entityId;
        // The service is captured by reference, which refers to the instance getInstance returned
        // and not to a local of this frame. The id and name are copied into the closure.
        std::function<QCoro::Task<FunctionResult>()> work = [&service, entityId,
                                                              name]() -> QCoro::Task<FunctionResult> {
            auto looking = service.queryNode(entityId);
            const std::optional<ZorvDocNode> node = co_await std::move(looking);
            auto reading = service.queryNodeContent(entityId);
            const std::optional<ZorvDocNodeContent> content = co_await std::move(reading);
            if (!node)
                co_return FunctionResult::failure(name, QStringLiteral("文档节点不存在"));
            const Json group = node->docGroupId.value_or(QString());
            const Json repo = node->docRepoId.value_or(QString());
            co_return FunctionResult::success(name, docNodeData(*node, content, group, repo));
        };
        auto guarded = fn::guard(name, QStringLiteral("获取文档节点失败: "), std::move(work));
        FunctionResult result = co_await std::move(guarded);
        co_return result;
    }
    co_return FunctionResult::failure(name, QStringLiteral("当前没有打开的文档节点"));
}

// Lets _currentDocNode decide which node is current and then reads that node's content record
// itself, because contentResult works on the record and applies maxLength, while the first answer
// holds only plain text.
QCoro::Task<FunctionResult> DocFunctions::_currentDocNodeContent(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("current_doc_node_content");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<qint64> maxLength = fn::integer(arguments, "maxLength");
        auto finding = _currentDocNode(spaceId);
        const FunctionResult current = co_await std::move(finding);
        // The inner failure is repackaged under this function's name, so the model sees the
        // function it called and still gets the inner reason.
        if (!current.isSuccess)
            co_return FunctionResult::failure(name, current.error.value_or(QStringLiteral("无法获取当前文档节点")));
        // A success does not prove that a node is open: on a page whose node was not found the
        // data has no nodeId, and the call ends here.
        const std::optional<QString> nodeId = current.data ? fn::textOf(*current.data, "nodeId") : std::nullopt;
        if (!fn::nonEmpty(nodeId))
            co_return FunctionResult::failure(name, QStringLiteral("文档节点ID不存在"));
        auto reading = DocServiceImpl::getInstance(spaceId).queryNodeContent(*nodeId);
        const std::optional<ZorvDocNodeContent> content = co_await std::move(reading);
        if (!content)
            co_return FunctionResult::failure(name, QStringLiteral("文档内容不存在"));
        co_return FunctionResult::success(name, contentResult(*nodeId, content, maxLength));
    };
    auto guarded = fn::guard(name, QStringLiteral("获取文档内容失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

} // namespace zorv
