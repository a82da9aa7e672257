/*
 * Carries out the assistant's requests to create, change, delete, read and search pages, and to
 * lay out a group's pages as a tree. Most handlers check their arguments, do the work through the
 * space's DocServiceImpl inside a coroutine lambda, and hand that lambda to fn::guard with the
 * text that introduces a failure. Content for a new page goes through writeContent, content for an
 * existing page through writeContentOverStored. Both convert the Markdown first and store the
 * Markdown, the JSON and the preview together. Nothing is kept between calls in the functions
 * themselves.
 */
#include "features/ai/service/functions/doc/doc_functions.h"

#include "core/navigation/navigation_helper.h"
#include "features/ai/service/functions/function_markdown.h"
#include "features/ai/service/functions/function_support.h"
#include "features/doc/service/doc_service.h"
#include "core/event/data_change_notifier.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_zorv_doc_content_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zorv {
namespace {

// Reads of the page a content write makes at most while other writers keep committing under it.
constexpr int kContentWriteAttempts = 8;

} // namespace

// Takes the text from storedText, then cuts it. For "abcdef" a maxLength of 4 gives content
// "abcd", length 4 and truncated true, while 10 gives all six characters and truncated false. A
// missing, zero or negative maxLength cuts nothing.
Json DocFunctions::contentResult(const QString &nodeId, const std::optional<ZorvDocNodeContent> &content,
                                 const std::optional<qint64> &maxLength) {
    QString text = DocFunctions::storedText(content);
    if (maxLength && *maxLength > 0 && *maxLength < text.size())
        text = text.left(int(*maxLength));
    // Measured on the record, because `text` may already be cut here. The "length" field below is
    // that of the returned text, not of the stored one.
    const qint64 textLength = content && content->textContent ? content->textContent->size() : 0;
    Json data = Json::object();
    data["nodeId"] = nodeId;
    data["content"] = text;
    data["length"] = text.size();
    data["truncated"] = maxLength.has_value() && *maxLength < textLength;
    return data;
}

// Presence decides, not emptiness: a record whose textContent is set but empty yields "" and does
// not fall back to the JSON.
QString DocFunctions::storedText(const std::optional<ZorvDocNodeContent> &content) {
    if (!content)
        return QString();
    if (content->textContent)
        return *content->textContent;
    return content->docNodeContent.value_or(QString());
}

namespace {

// A page's rich-text content of the Markdown, placed, titled and tagged as the node says, so that
// the content searches find it and the node keeps its tags.
ZorvDocNodeContent docFunctionContent(const ZorvDocNode &node, const QString &markdown, const StoredMarkdown &stored,
                                      Moment time) {
    ZorvDocNodeContent content;
    // The record is tied to its page by the node's uuid. Repository, group, title and tags are
    // copies of the node's values, so they are only as fresh as the node passed in.
    content.docNodeId = node.uuid;
    content.docRepoId = node.docRepoId;
    content.docGroupId = node.docGroupId;
    content.title = node.title;
    content.tags = node.tags;
    content.docNodeType = QStringLiteral("richtext");
    // The Markdown is kept beside the JSON made from it because later appends start from
    // textContent and storedText prefers it. Both must come from the same Markdown, or readers of
    // the two would see different pages.
    content.textContent = markdown;
    content.docNodeContent = stored.json;
    content.previewContent = stored.preview;
    content.updateTime = time;
    return content;
}

} // namespace

// Writes without comparing against what is stored, which suits a page that was just created. To
// change a page that others may be editing, use writeContentOverStored.
QCoro::Task<> DocFunctions::writeContent(QString spaceId, QString markdown, ZorvDocNode node,
                                         std::optional<Moment> time) {
    auto converting = FunctionMarkdown::convert(markdown, spaceId);
    const StoredMarkdown stored = co_await std::move(converting);
    // With no time given the record is stamped with the present moment; _createDocNode passes the
    // node's createTime so that node and content carry the same time.
    const ZorvDocNodeContent content = docFunctionContent(node, markdown, stored, time.value_or(Moment::now()));
    auto updating = DocServiceImpl::getInstance(spaceId).updateDocNodeContent(content);
    co_await std::move(updating);
}

// An optimistic write: read, compose, convert, then store only if the content is still the one
// read. `compose` runs once per attempt, so it must be repeatable and depend on its argument
// alone. Appending "b" to "a" composes "a\nb"; if another writer stores "ac" first, the next
// attempt composes "ac\nb" and both changes survive.
QCoro::Task<std::optional<ZorvDocNode>> DocFunctions::writeContentOverStored(
    QString spaceId, QString nodeId, std::function<QString(const std::optional<ZorvDocNodeContent> &)> compose,
    QString *written) {
    DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
    for (int attempt = 1;; ++attempt) {
        // The node is read again on each attempt too, so a rename, a move or a deletion that
        // happened since the last attempt is taken into account.
        auto looking = service.queryNode(nodeId);
        const std::optional<ZorvDocNode> node = co_await std::move(looking);
        if (!node)
            co_return std::nullopt;
        auto reading = service.queryNodeContent(nodeId);
        const std::optional<ZorvDocNodeContent> current = co_await std::move(reading);
        // `current` is empty when the page has no content record yet, so `compose` must cope with
        // that.
        const QString markdown = compose(current);
        auto converting = FunctionMarkdown::convert(markdown, spaceId);
        const StoredMarkdown stored = co_await std::move(converting);
        // The node as read names the repository, group, title and tags.
        const ZorvDocNodeContent content = docFunctionContent(*node, markdown, stored, Moment::now());
        // The update time of the content as read stands for its version. It must come from the
        // same read that `compose` was given; a later one would hide a change made in between.
        const std::optional<Moment> read = current ? current->updateTime : std::nullopt;
        auto updating = service.updateDocNodeContentOver(content, read);
        const ZorvResponse answer = co_await std::move(updating);
        if (answer.code == LocalZorvDocContentService::kChangedSinceRead) {
            // Attempts 1 to 7 go round again, and the eighth conflict throws, so a page under
            // constant editing cannot hold the call for ever.
            if (attempt < kContentWriteAttempts)
                continue; // another writer came first: read again
            throw std::runtime_error("文档一直在别处修改，未写入");
        }
        // Other failures are not retried. The error text is the answer's message, else its error,
        // else the code, so an answer with only code 500 reads "code 500".
        if (!answer.isSuccess())
            throw std::runtime_error(
                answer.message.value_or(answer.error.value_or(QStringLiteral("code %1").arg(answer.code))).toStdString());
        // Set only after the write succeeded, so Markdown composed in a lost attempt never reaches
        // the caller. A null pointer means the caller does not want it.
        if (written)
            *written = markdown;
        // This is the node read in the attempt that succeeded; it is not fetched again after the
        // write.
        co_return node;
    }
}

// The node is created before its content is written, and the app navigates to it last, so that the
// page opened already has its text.
QCoro::Task<FunctionResult> DocFunctions::_createDocNode(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("create_doc_node");
    // A coroutine lambda reads its captures from the lambda object, not from its own frame. The
    // object must therefore outlive the coroutine, which is why `work` is moved into fn::guard and
    // the guard is awaited to its end. Captures are by value for the same reason.
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> groupId = fn::text(arguments, "groupId");
        if (!fn::nonEmpty(groupId))
            co_return FunctionResult::failure(name, QStringLiteral("groupId 参数不能为空"));
        const std::optional<QString> title = fn::text(arguments, "title");
        if (!fn::nonEmpty(title))
            co_return FunctionResult::failure(name, QStringLiteral("title 参数不能为空"));
        // Content is optional: when it is missing or empty the node is created and no content is
        // written for it.
        const QString content = fn::text(arguments, "content").value_or(QString());
        const std::optional<QString> parent = fn::text(arguments, "parentNodeId");
        const qint64 orderIndex = fn::integer(arguments, "orderIndex").value_or(0);
        DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
        auto looking = service.queryDocGroup(*groupId);
        const std::optional<ZorvDocGroup> group = co_await std::move(looking);
        if (!group)
            co_return FunctionResult::failure(name, QStringLiteral("文档分组不存在"));
        ZorvDocNode node;
        node.docGroupId = *groupId;
        // The repository comes from the stored group and not from the arguments, so the node
        // cannot name a repository other than its group's.
        node.docRepoId = group->docRepoId;
        node.title = *title;
        node.puuid = parent;
        node.orderIndex = orderIndex;
        node.createTime = node.updateTime = Moment::now();
        auto creating = service.createDocNode(node);
        co_await std::move(creating);
        if (!content.isEmpty()) {
            auto writing = writeContent(spaceId, content, node, node.createTime);
            co_await std::move(writing);
        }
        // There may be no window to navigate in; the page is created all the same. The QPointer
        // becomes null by itself if the widget is destroyed.
        QPointer<QWidget> context = fn::navigationContext();
        if (context) {
            auto navigating = NavigationHelper::navigateToDocGroup(context, *groupId, node.uuid);
            co_await std::move(navigating);
        }
        Json data = Json::object();
        data["nodeId"] = node.uuid;
        data["title"] = *title;
        data["groupId"] = *groupId;
        data["parentNodeId"] = fn::orNull(parent);
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("创建文档节点失败: "), std::move(work), false);
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Writes the title first and the content second. Content is required and may not be empty, so this
// function can neither rename a page alone nor clear one; _setDocContent accepts empty content.
QCoro::Task<FunctionResult> DocFunctions::_updateDocNode(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("update_doc_node");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> nodeId = fn::text(arguments, "nodeId");
        if (!fn::nonEmpty(nodeId))
            co_return FunctionResult::failure(name, QStringLiteral("nodeId 参数不能为空"));
        const std::optional<QString> content = fn::text(arguments, "content");
        if (!fn::nonEmpty(content))
            co_return FunctionResult::failure(name, QStringLiteral("content 参数不能为空"));
        const bool append = fn::flag(arguments, "append").value_or(false);
        const std::optional<QString> title = fn::text(arguments, "title");
        DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
        auto looking = service.queryNode(*nodeId);
        std::optional<ZorvDocNode> node = co_await std::move(looking);
        if (!node)
            co_return FunctionResult::failure(name, QStringLiteral("文档节点不存在"));
        // Only the title (when given) is written, over the node as stored: a change made
        // elsewhere since the node was read (a move, another device's edit) stays, and a node
        // deleted meanwhile stays deleted.
        ZorvDocNode values = *node;
        // The names of the fields to write. Without a title the list stays empty, but the call
        // below is still made, and its result tells whether the node is still there.
        QStringList fields;
        if (fn::nonEmpty(title)) {
            values.title = *title;
            fields << QStringLiteral("title");
        }
        // The title has to be stored before the content is written: writeContentOverStored reads
        // the node again and copies its title into the content record.
        auto updating = service.updateDocNodeFields(values, fields);
        node = co_await std::move(updating);
        if (!node)
            co_return FunctionResult::failure(name, QStringLiteral("文档节点不存在"));
        const QString added = *content;
        // Run inside writeContentOverStored, possibly several times, so it holds copies and
        // changes nothing. With append set, "a" and "b" give "a\nb"; without it the result is just
        // "b" whatever was stored.
        std::function<QString(const std::optional<ZorvDocNodeContent> &)> compose =
            [append, added](const std::optional<ZorvDocNodeContent> &current) {
                return append ? (current && current->textContent ? *current->textContent : QString()) + u'\n' + added
                              : added;
            };
        auto writing = writeContentOverStored(spaceId, *nodeId, std::move(compose), nullptr);
        node = co_await std::move(writing);
        if (!node)
            co_return FunctionResult::failure(name, QStringLiteral("文档节点不存在"));
        Json data = Json::object();
        data["nodeId"] = *nodeId;
        // Taken from the node as last read, so it shows the new title, or the existing one when
        // none was given.
        data["title"] = node->title.value_or(QString());
        data["appended"] = append;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("更新文档节点失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Removes the descendants first and the node itself last. When the first step throws, the node is
// still there and the same call can be made again.
QCoro::Task<FunctionResult> DocFunctions::_deleteDocNode(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("delete_doc_node");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> nodeId = fn::text(arguments, "nodeId");
        if (!fn::nonEmpty(nodeId))
            co_return FunctionResult::failure(name, QStringLiteral("nodeId 参数不能为空"));
        // Recursive unless the caller says otherwise. With false only this node is deleted, and
        // its children are left as they are.
        const bool recursive = fn::flag(arguments, "recursive").value_or(true);
        DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
        auto looking = service.queryNode(*nodeId);
        const std::optional<ZorvDocNode> node = co_await std::move(looking);
        if (!node)
            co_return FunctionResult::failure(name, QStringLiteral("文档节点不存在"));
        int deletedCount = 1;
        // Descendants are looked for among the nodes of the same group; a node without a group has
        // no such list and is deleted alone.
        if (recursive && node->docGroupId) {
            auto listing = service.queryDocNodeList(*node->docGroupId);
            const QList<ZorvDocNode> nodes = co_await std::move(listing);
            // Maps a parent's uuid to the positions of its children in `nodes`, so that the walk
            // does not scan the whole list for each node.
            QHash<QString, QList<int>> childrenOf;
            for (int i = 0; i < nodes.size(); ++i)
                if (nodes[i].puuid)
                    childrenOf[*nodes[i].puuid].append(i);
            // Depth first, each child before its descendants; synced rows may link in a
            // circle, so every node is taken once.
            QList<ZorvDocNode> collected;
            // Starts with the node itself, so a circle leading back to it does not collect it a
            // second time. If A and B name each other as parent, deleting A collects B, meets A
            // again, skips it and ends with a count of 2.
            QSet<QString> visited{*nodeId};
            // Each stack entry is a node and the position of its next child to visit. With
            // children B and C under A, and D under B, the collected order is B, D, C and the
            // count is 4.
            QList<QPair<QString, int>> stack{{*nodeId, 0}};
            while (!stack.isEmpty()) {
                // These are references into the stack's last entry, so `next++` is remembered for
                // the next round. They must not be used after the append below, which may move the
                // entries.
                auto &[parentId, next] = stack.last();
                const QList<int> &children = childrenOf.value(parentId);
                if (next >= children.size()) {
                    stack.removeLast();
                    continue;
                }
                // `next` moves on before the visited check; otherwise a child that is skipped
                // would be met again without end.
                const ZorvDocNode &child = nodes[children[next++]];
                if (visited.contains(child.uuid))
                    continue;
                visited.insert(child.uuid);
                collected.append(child);
                ++deletedCount;
                stack.append({child.uuid, 0});
            }
            if (!collected.isEmpty()) {
                auto deletingChildren = service.deleteDocNodeList(collected);
                co_await std::move(deletingChildren);
            }
        }
        auto deleting = service.deleteDocNode(*node);
        co_await std::move(deleting);
        Json data = Json::object();
        data["nodeId"] = *nodeId;
        data["deletedCount"] = deletedCount;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("删除文档节点失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Looks up only the content record, not the node, so a page that exists but has no content yet is
// reported as a failure and not as empty text.
QCoro::Task<FunctionResult> DocFunctions::_getDocContent(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("get_doc_content");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> nodeId = fn::text(arguments, "nodeId");
        if (!fn::nonEmpty(nodeId))
            co_return FunctionResult::failure(name, QStringLiteral("nodeId 参数不能为空"));
        const std::optional<qint64> maxLength = fn::integer(arguments, "maxLength");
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

// Replaces or extends the content and leaves the title alone.
QCoro::Task<FunctionResult> DocFunctions::_setDocContent(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("set_doc_content");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> nodeId = fn::text(arguments, "nodeId");
        if (!fn::nonEmpty(nodeId))
            co_return FunctionResult::failure(name, QStringLiteral("nodeId 参数不能为空"));
        const std::optional<QString> content = fn::text(arguments, "content");
        // Only a missing content is refused; an empty string is accepted and, without append,
        // clears the page.
        if (!content)
            co_return FunctionResult::failure(name, QStringLiteral("content 参数不能为空"));
        const bool append = fn::flag(arguments, "append").value_or(false);
        const QString added = *content;
        std::function<QString(const std::optional<ZorvDocNodeContent> &)> compose =
            [append, added](const std::optional<ZorvDocNodeContent> &current) {
                return append ? (current && current->textContent ? *current->textContent : QString()) + u'\n' + added
                              : added;
            };
        // The document service announces the content to an open editor of the page.
        QString markdown;
        // `markdown` receives the whole text as stored, so the length reported below is that of
        // the page and not of the added part: appending "de" to "abc" reports 6.
        auto writing = writeContentOverStored(spaceId, *nodeId, std::move(compose), &markdown);
        const std::optional<ZorvDocNode> node = co_await std::move(writing);
        if (!node)
            co_return FunctionResult::failure(name, QStringLiteral("文档节点不存在"));
        Json data = Json::object();
        data["nodeId"] = *nodeId;
        data["length"] = markdown.size();
        data["appended"] = append;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("写入文档内容失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// The service picks the content records; the lines that match, and the context around them, are
// worked out here from the stored text.
QCoro::Task<FunctionResult> DocFunctions::_searchDocContent(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("search_doc_content");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> keyword = fn::text(arguments, "keyword");
        if (!fn::nonEmpty(keyword))
            co_return FunctionResult::failure(name, QStringLiteral("keyword 参数不能为空"));
        std::optional<QString> repositoryId = fn::text(arguments, "repositoryId");
        std::optional<QString> groupId = fn::text(arguments, "groupId");
        const qint64 limit = fn::integer(arguments, "limit").value_or(20);
        const qint64 contextLines = fn::integer(arguments, "contextLines").value_or(3);
        // An empty id counts as no filter, the same as one that was left out.
        if (!fn::nonEmpty(repositoryId))
            repositoryId.reset();
        if (!fn::nonEmpty(groupId))
            groupId.reset();
        DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
        // The clamp keeps the conversion to int in range. A negative limit asks for 0 records, and
        // the loop below stops before its first entry.
        auto searching = service.searchDocByKeyword(repositoryId, *keyword, groupId,
                                                    int(std::clamp<qint64>(limit, 0, 100000)));
        const QList<ZorvDocNodeContent> records = co_await std::move(searching);
        const QString lowerKeyword = keyword->toLower();
        Json results = Json::array();
        for (const ZorvDocNodeContent &record : records) {
            // Counts the entries made, not the records seen, so fewer than `limit` may come back
            // when some records are skipped.
            if (qint64(results.size()) >= limit)
                break;
            const QString nodeId = record.docNodeId.value_or(QString());
            auto looking = service.queryNode(nodeId);
            const std::optional<ZorvDocNode> node = co_await std::move(looking);
            // A content record whose node is no longer found is left out, because title, group and
            // repository are taken from the node.
            if (!node)
                continue;
            const QString text = storedText(record);
            const QStringList lines = text.split(u'\n');
            Json matches = Json::array();
            for (int i = 0; i < lines.size(); ++i) {
                // Case is ignored by lowering both sides. Since the text is split at line breaks,
                // a keyword that spans two lines matches no line.
                if (!lines[i].toLower().contains(lowerKeyword))
                    continue;
                QStringList context;
                if (contextLines >= 0) {
                    const qint64 from = std::max<qint64>(0, i - contextLines);
                    const qint64 to = std::min<qint64>(lines.size(), i + contextLines + 1);
                    for (qint64 j = from; j < to; ++j)
                        context.append((j == i ? QStringLiteral(">>") : QStringLiteral("  ")) + u' ' +
                                       QString::number(j + 1) + QStringLiteral(": ") + lines[int(j)]);
                }
                Json match = Json::object();
                match["lineNumber"] = i + 1;
                match["line"] = lines[i];
                match["context"] = context.join(u'\n');
                matches.push_back(match);
            }
            Json entry = Json::object();
            entry["nodeId"] = nodeId;
            entry["title"] = node->title.value_or(QString());
            entry["groupId"] = node->docGroupId.value_or(QString());
            entry["repositoryId"] = node->docRepoId.value_or(QString());
            // May be 0: a record the service returned is kept even if no line of its text holds
            // the keyword.
            entry["matchCount"] = matches.size();
            entry["matches"] = matches;
            entry["preview"] = fn::cut(text, 200, QStringLiteral("..."));
            results.push_back(entry);
        }
        Json data = Json::object();
        data["keyword"] = *keyword;
        data["count"] = results.size();
        data["results"] = results;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("搜索文档内容失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

// Runs without fn::guard, so the argument error below and whatever the service throws go to the
// awaiting caller. A missing keyword is passed on as an empty one.
QCoro::Task<FunctionResult> DocFunctions::_searchDocs(Json arguments, QString spaceId) {
    const QString keyword = fn::text(arguments, "keyword").value_or(QString());
    const qint64 limit = fn::integer(arguments, "limit").value_or(10);
    if (limit < 0)
        throw FunctionArgumentError("参数 limit 不能为负数");
    auto querying = DocServiceImpl::getInstance(spaceId).queryDocList(keyword, QStringList(), QString(), std::nullopt);
    const QList<ZorvDocNodeContent> records = co_await std::move(querying);
    Json docs = Json::array();
    for (const ZorvDocNodeContent &record : records) {
        // The limit is applied while the answer is built; a limit of 0 gives an empty list.
        if (qint64(docs.size()) >= limit)
            break;
        Json entry = Json::object();
        // This is the uuid of the content record, whereas _searchDocContent reports the record's
        // docNodeId.
        entry["documentId"] = record.uuid;
        entry["groupId"] = fn::orNull(record.docGroupId);
        entry["title"] = record.fileName.value_or(record.title.value_or(QString()));
        entry["preview"] = fn::cut(record.textContent.value_or(QString()), 100);
        docs.push_back(entry);
    }
    Json data = Json::object();
    data["count"] = docs.size();
    data["docs"] = docs;
    co_return FunctionResult::success(QStringLiteral("search_docs"), data);
}

// Turns the group's flat node list into nested entries in two passes, first parents to children,
// then recursion from the roots. Siblings keep the order of the list.
QCoro::Task<FunctionResult> DocFunctions::_getDocTree(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("get_doc_tree");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> groupId = fn::text(arguments, "groupId");
        if (!fn::nonEmpty(groupId))
            co_return FunctionResult::failure(name, QStringLiteral("groupId 参数不能为空"));
        const bool includeContent = fn::flag(arguments, "includeContent").value_or(false);
        const std::optional<qint64> maxDepth = fn::integer(arguments, "maxDepth");
        DocServiceImpl &service = DocServiceImpl::getInstance(spaceId);
        auto listing = service.queryDocNodeList(*groupId);
        const QList<ZorvDocNode> nodes = co_await std::move(listing);
        QHash<QString, int> indexOf;
        // Runs parallel to `nodes` and is filled only when content is asked for. The previews are
        // read here because the recursion below is an ordinary function and cannot await; this
        // costs one read per node.
        QList<QString> contents;
        for (int i = 0; i < nodes.size(); ++i) {
            indexOf.insert(nodes[i].uuid, i);
            if (includeContent) {
                auto reading = service.queryNodeContent(nodes[i].uuid);
                const std::optional<ZorvDocNodeContent> content = co_await std::move(reading);
                contents.append(fn::cut(storedText(content), 200, QStringLiteral("...")));
            }
        }
        QHash<int, QList<int>> childrenOf;
        QList<int> roots;
        for (int i = 0; i < nodes.size(); ++i) {
            const std::optional<QString> &parent = nodes[i].puuid;
            // A node whose parent is not in this group's list becomes a root, so it still shows up
            // in the tree.
            if (parent && !parent->isEmpty() && indexOf.contains(*parent))
                childrenOf[indexOf.value(*parent)].append(i);
            else
                roots.append(i);
        }
        // Counts the entries put into the tree, so nodes below maxDepth are not part of
        // totalNodes.
        int total = 0;
        // Nodes whose parent links go round in a circle hang under no root.
        std::function<Json(const QList<int> &, qint64)> entries = [&](const QList<int> &list, qint64 depth) -> Json {
            Json out = Json::array();
            for (int i : list) {
                ++total;
                Json entry = Json::object();
                entry["nodeId"] = nodes[i].uuid;
                entry["title"] = nodes[i].title.value_or(QString());
                entry["depth"] = depth;
                const QList<int> children = childrenOf.value(i);
                // Roots have depth 0. A maxDepth of 0 gives the roots alone and 1 adds their
                // children. A node that is not expanded gets the same empty array as a leaf.
                if (!children.isEmpty() && (!maxDepth || depth < *maxDepth))
                    entry["children"] = entries(children, depth + 1);
                else
                    entry["children"] = Json::array();
                if (includeContent)
                    entry["content"] = contents[i];
                out.push_back(entry);
            }
            return out;
        };
        Json tree = entries(roots, 0);
        Json data = Json::object();
        data["groupId"] = *groupId;
        data["tree"] = tree;
        data["totalNodes"] = total;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("获取文档树失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

} // namespace zorv
