/*
 * Lets an MCP client create, search, delete, open and update notes, and create and open documents,
 * through NoteService and DocService. The handlers are coroutines that take their arguments by
 * value, so the JSON stays alive across the awaits. They read arguments with the mcpArg functions
 * inside a try block, so a wrong kind or a service exception becomes an answer with the error flag
 * instead of leaving the handler. The two register functions tie the handlers to their tool names
 * and input schemas. Lists and maps are answered as mcpTextForm text after a success prefix.
 */
#include "features/mcp/service/tools/note_tools.h"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/ai/service/functions/function_markdown.h"
#include "features/mcp/service/tools/mcp_tool_support.h"
#include "features/doc/service/doc_service.h"
#include "features/note/service/note_markdown_update.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_utils.h"

namespace zorv {
namespace {

using Prop = McpSchemaProperty;

Json noteTagList(const std::optional<QString> &tags) {
    Json list = Json::array();
    if (!tags)
        return list;
    for (const QString &tag : tags->split(u','))
        list.push_back(tag);
    return list;
}

// The block-editor JSON of the Markdown: an empty list for empty Markdown.
QCoro::Task<QString> noteJsonOfMarkdown(QString markdown) {
    auto converting = NoteUtils::convertMarkdownToNote(std::move(markdown));
    const std::optional<QString> json = co_await std::move(converting);
    co_return json.value_or(QStringLiteral("[]"));
}

// Stores the same content in three forms: the block-editor JSON as the note itself, the Markdown
// as its plain text, and a preview drawn from the JSON. The conversion must therefore finish
// before the note is filled in.
QCoro::Task<McpCallResult> createNoteTool(Json arguments) {
    try {
        const QString title = mcpArgText(arguments, "title").value_or(QString());
        const QString content = mcpArgText(arguments, "content").value_or(QString());
        const std::optional<QStringList> tags = mcpArgTextList(arguments, "tags");
        auto converting = noteJsonOfMarkdown(content);
        const QString json = co_await std::move(converting);
        ZorvNote note;
        note.title = title;
        note.noteType = QStringLiteral("rich");
        note.noteContent = json;
        note.textContent = content;
        note.previewContent = NoteUtils::previewOfNote(json);
        if (tags)
            note.tags = tags->join(u',');
        note.createTime = Moment::now();
        // Copied rather than read from the clock again, so that a new note has equal creation and
        // update times.
        note.updateTime = note.createTime;
        auto creating = NoteService::get().createNote(note);
        const std::optional<ZorvNote> stored = co_await std::move(creating);
        // The service can report failure without throwing, by returning no note. The uuid in the
        // answer is read from the stored note, so this check has to come first.
        if (!stored)
            co_return McpCallResult::text(QStringLiteral("创建笔记失败"), true);
        co_return McpCallResult::text(QStringLiteral("笔记创建成功: ") + stored->uuid);
    } catch (...) {
        co_return mcpFailure(QStringLiteral("创建笔记失败: "), std::current_exception());
    }
}

// Absent filters are passed on as an empty keyword and an empty tag list. The limit plays no part
// in the query; it only cuts the list that comes back.
QCoro::Task<McpCallResult> searchNotesTool(Json arguments) {
    try {
        const QString keyword = mcpArgText(arguments, "keyword").value_or(QString());
        const QStringList tags = mcpArgTextList(arguments, "tags").value_or(QStringList());
        const qint64 limit = mcpArgInt(arguments, "limit").value_or(10);
        auto querying = NoteService::get().queryNoteList(keyword, tags, QString(), std::nullopt);
        const QList<ZorvNote> notes = co_await std::move(querying);
        Json entries = Json::array();
        for (const ZorvNote &note : notes) {
            // Checked before an entry is added: with a limit of 2 and five notes, sizes 0 and 1
            // pass and size 2 stops the loop. The cast keeps the comparison signed, so a zero or
            // negative limit gives an empty list rather than turning into a huge unsigned number.
            if (qint64(entries.size()) >= limit)
                break;
            Json entry = Json::object();
            entry["noteId"] = note.uuid;
            // A missing title is shown as null, while a missing preview becomes an empty text.
            entry["title"] = note.title ? Json(*note.title) : Json();
            entry["preview"] = note.previewContent.value_or(QString());
            entry["tags"] = noteTagList(note.tags);
            entry["createTime"] = mcpTime(note.createTime);
            entry["updateTime"] = mcpTime(note.updateTime);
            entries.push_back(std::move(entry));
        }
        co_return McpCallResult::text(QStringLiteral("操作成功: ") + mcpTextForm(entries));
    } catch (...) {
        co_return mcpFailure(QStringLiteral("搜索笔记失败: "), std::current_exception());
    }
}

QCoro::Task<McpCallResult> deleteNoteTool(Json arguments) {
    try {
        const QString id = mcpArgText(arguments, "note_id").value_or(QString());
        // The service deletes by list, so the single id is wrapped in a list of one.
        auto deleting = NoteService::get().deleteNote(QStringList{id});
        co_await std::move(deleting);
        co_return McpCallResult::text(QStringLiteral("笔记删除成功: ") + id);
    } catch (...) {
        co_return mcpFailure(QStringLiteral("删除笔记失败: "), std::current_exception());
    }
}

// Does two things for one call: answers with the note's content and brings the note's detail page
// up in the app.
QCoro::Task<McpCallResult> openNoteTool(Json arguments) {
    try {
        const QString id = mcpArgText(arguments, "note_id").value_or(QString());
        auto looking = NoteService::get().queryNoteByUuid(id);
        const std::optional<ZorvNote> note = co_await std::move(looking);
        if (!note)
            co_return McpCallResult::text(QStringLiteral("笔记不存在"), true);
        QString content;
        // Matches any type whose name contains "rich" in whatever case, including the "rich" that
        // createNoteTool writes. Such content is block-editor JSON and is converted back to
        // Markdown; other types, or a note without a type, are answered with their content as
        // stored.
        if (note->noteType.value_or(QString()).contains(u"rich", Qt::CaseInsensitive)) {
            auto converting = NoteUtils::convertNoteToMarkdown(note->noteContent.value_or(QString()));
            const std::optional<QString> markdown = co_await std::move(converting);
            content = markdown.value_or(QString());
        } else {
            content = note->noteContent.value_or(QString());
        }
        Json map = Json::object();
        map["noteId"] = note->uuid;
        map["title"] = note->title ? Json(*note->title) : Json();
        map["content"] = content;
        map["tags"] = noteTagList(note->tags);
        map["createTime"] = mcpTime(note->createTime);
        map["updateTime"] = mcpTime(note->updateTime);
        map["message"] = "笔记获取成功";
        // Comes after the lookup and the conversion, so the app's page does not change when the
        // note is missing or its content could not be converted.
        NavigationHelper::navigateToNoteDetail(Routes::currentContext(), note->uuid);
        co_return McpCallResult::text(QStringLiteral("操作成功: ") + mcpTextForm(map));
    } catch (...) {
        co_return mcpFailure(QStringLiteral("获取笔记失败: "), std::current_exception());
    }
}

// Leaves the work to updateNoteFromMarkdown and translates its outcome into an answer. Expected
// refusals arrive as outcomes, and exceptions go through the catch block.
QCoro::Task<McpCallResult> updateNoteTool(Json arguments) {
    try {
        const QString id = mcpArgText(arguments, "note_id").value_or(QString());
        const QString content = mcpArgText(arguments, "content").value_or(QString());
        // Without the argument the new content replaces the old. A text such as "true" is not
        // taken for a boolean and throws.
        const bool append = mcpArgBool(arguments, "append").value_or(false);
        // The operation the assistant's update_note uses too.
        auto updating = updateNoteFromMarkdown(NoteService::get().spaceId(), id, content, append);
        const NoteMarkdownUpdate update = co_await std::move(updating);
        // Only the updated outcome may leave the switch, because the line after it reads
        // update.note. There is no default branch, so a new outcome needs its own returning case
        // here; without one it would be answered as a success.
        switch (update.outcome) {
        case NoteMarkdownUpdate::Outcome::notFound:
            co_return McpCallResult::text(QStringLiteral("笔记不存在"), true);
        case NoteMarkdownUpdate::Outcome::notRichText:
            // Block-editor JSON would make a mind map or drawboard unreadable.
            co_return McpCallResult::text(QStringLiteral("不支持修改此类型的笔记"), true);
        case NoteMarkdownUpdate::Outcome::notWritten:
            co_return McpCallResult::text(QStringLiteral("更新笔记失败: ") + update.refusal(), true);
        case NoteMarkdownUpdate::Outcome::updated:
            break;
        }
        co_return McpCallResult::text(QStringLiteral("笔记更新成功: ") + update.note->uuid);
    } catch (...) {
        co_return mcpFailure(QStringLiteral("更新笔记失败: "), std::current_exception());
    }
}

// The "uuid" of the first entry of a list the document service answers under "data".
std::optional<QString> firstDocUuid(const ZorvResponse &response) {
    // The checks run from the outside in, since reading a missing key from a const JSON object is
    // not allowed. An answer of an unexpected shape therefore gives none instead of failing.
    if (!response.data || !response.data->contains("data") || !(*response.data)["data"].is_array())
        return std::nullopt;
    const Json &list = (*response.data)["data"];
    // Only the first entry is looked at: if it has no text uuid the result is none, even when
    // later entries have one.
    if (list.empty() || !list[0].is_object() || !list[0].contains("uuid") || !list[0]["uuid"].is_string())
        return std::nullopt;
    return list[0]["uuid"].get<QString>();
}

// Works down the hierarchy: settles the repository, then a group inside it, then creates the node,
// and last writes the content that belongs to the node. Each step needs the ids from the ones
// before, so the order is fixed.
QCoro::Task<McpCallResult> createDocumentTool(Json arguments) {
    try {
        std::optional<QString> repoId = mcpArgText(arguments, "repo_id");
        std::optional<QString> groupId = mcpArgText(arguments, "group_id");
        const QString title = mcpArgText(arguments, "title").value_or(QString());
        const QString content = mcpArgText(arguments, "content").value_or(QString());
        DocServiceImpl &service = DocService::get();
        // An empty id counts as not given, since a client may send "" for an optional argument.
        // The first repository in the listing is then used.
        if (!repoId || repoId->isEmpty()) {
            auto listing = service.queryDocRepositoryList(std::nullopt, 10, std::nullopt);
            const ZorvResponse repos = co_await std::move(listing);
            repoId = firstDocUuid(repos);
            if (!repoId) {
                ZorvDocRepository repo;
                repo.title = QStringLiteral("默认文档库");
                repo.createTime = Moment::now();
                repo.updateTime = repo.createTime;
                auto creating = service.createDocRepository(repo);
                co_await std::move(creating);
                co_return McpCallResult::text(QStringLiteral("请提供有效的文档仓库ID"), true);
            }
        }
        // Has to follow the repository step, because the groups are listed for the repository
        // settled there.
        if (!groupId || groupId->isEmpty()) {
            auto listing = service.queryDocGroupList(*repoId, 10);
            const ZorvResponse groups = co_await std::move(listing);
            groupId = firstDocUuid(groups);
            if (!groupId) {
                ZorvDocGroup group;
                group.title = QStringLiteral("默认分组");
                group.docRepoId = *repoId;
                group.orderIndex = 0;
                group.createTime = Moment::now();
                group.updateTime = group.createTime;
                auto creating = service.createDocGroup(group);
                co_await std::move(creating);
                co_return McpCallResult::text(QStringLiteral("请提供有效的文档分组ID"), true);
            }
        }
        // The node carries the place and title of the document; its text goes into a separate
        // content record that refers to the node by uuid.
        ZorvDocNode node;
        node.docGroupId = *groupId;
        node.docRepoId = *repoId;
        node.title = title;
        node.orderIndex = 0;
        node.createTime = Moment::now();
        node.updateTime = node.createTime;
        auto creating = service.createDocNode(node);
        co_await std::move(creating);
        // The page shows its rich content: the Markdown is read into it, and kept as its text.
        auto converting = FunctionMarkdown::convert(content, service.spaceId());
        const StoredMarkdown stored = co_await std::move(converting);
        // Keeps the Markdown as received in textContent and the converted form in docNodeContent.
        // openDocumentTool reads textContent first, so a client gets back the Markdown it sent.
        // The group and repository ids repeat those of the node and must agree with them.
        ZorvDocNodeContent record;
        record.docNodeId = node.uuid;
        record.docGroupId = *groupId;
        record.docRepoId = *repoId;
        record.title = node.title;
        record.docNodeType = QStringLiteral("richtext");
        record.textContent = content;
        record.docNodeContent = stored.json;
        record.previewContent = stored.preview;
        record.updateTime = Moment::now();
        auto writing = service.updateDocNodeContent(record);
        co_await std::move(writing);
        co_return McpCallResult::text(QStringLiteral("文档创建成功: ") + node.uuid);
    } catch (...) {
        co_return mcpFailure(QStringLiteral("创建文档失败: "), std::current_exception());
    }
}

// Needs two lookups by the same node id: the content record, without which the document counts as
// not existing, and the node, which only supplies the title.
QCoro::Task<McpCallResult> openDocumentTool(Json arguments) {
    try {
        const QString id = mcpArgText(arguments, "document_id").value_or(QString());
        DocServiceImpl &service = DocService::get();
        auto reading = service.queryNodeContent(id);
        const std::optional<ZorvDocNodeContent> record = co_await std::move(reading);
        if (!record)
            co_return McpCallResult::text(QStringLiteral("文档不存在"), true);
        auto looking = service.queryNode(id);
        const std::optional<ZorvDocNode> node = co_await std::move(looking);
        QString content = record->textContent.value_or(QString());
        // Falls back to the stored rich form when the record has no plain text, so the content may
        // then be editor data rather than Markdown.
        if (content.isEmpty())
            content = record->docNodeContent.value_or(QString());
        Json map = Json::object();
        // The two ids differ: "id" is that of the content record, "node_id" the one the client
        // asked with. Only the latter can be passed to open_document again.
        map["id"] = record->uuid;
        map["node_id"] = id;
        // A missing node or title gives an empty text here, where open_note gives null.
        map["title"] = node ? node->title.value_or(QString()) : QString();
        map["content"] = content;
        map["created_on"] = mcpTime(record->createTime);
        map["modified_on"] = mcpTime(record->updateTime);
        map["message"] = "文档获取成功";
        co_return McpCallResult::text(QStringLiteral("操作成功: ") + mcpTextForm(map));
    } catch (...) {
        co_return mcpFailure(QStringLiteral("获取文档失败: "), std::current_exception());
    }
}

// Takes narrow literals and decodes them as UTF-8, which the Chinese descriptions need. The
// property list is turned into the tool's input schema before registration.
void addTool(McpServer &server, const char *name, const char *description, const std::vector<Prop> &properties,
             McpToolHandler handler) {
    server.registerTool(McpTool{QString::fromUtf8(name), QString::fromUtf8(description), mcpInputSchema(properties),
                                std::move(handler)});
}

} // namespace

// The property names must match the names the handlers read, letter for letter. If "note_id" were
// renamed on one side only, the handler would see the argument as absent and go on with an empty
// id.
void registerNoteTools(McpServer &server) {
    const QString s = QStringLiteral("string");
    addTool(server, "create_note", "创建新笔记。当用户想要创建、新建笔记时使用此工具。",
            {{QStringLiteral("title"), s, QStringLiteral("笔记标题"), true},
             {QStringLiteral("content"), s, QStringLiteral("笔记内容（Markdown格式）"), true},
             {QStringLiteral("tags"), QStringLiteral("array"), QStringLiteral("笔记标签列表")}},
            createNoteTool);
    // The schema says "number" for the limit, but the handler reads it with mcpArgInt: 5 and 5.0
    // are accepted, 5.5 is answered as an error.
    addTool(server, "search_notes", "搜索笔记。当用户想要查找、搜索笔记时使用此工具。",
            {{QStringLiteral("keyword"), s, QStringLiteral("搜索关键词")},
             {QStringLiteral("tags"), QStringLiteral("array"), QStringLiteral("按标签筛选")},
             {QStringLiteral("limit"), QStringLiteral("number"), QStringLiteral("返回结果数量限制")}},
            searchNotesTool);
    addTool(server, "delete_note", "删除笔记。当用户想要删除某个笔记时使用此工具。",
            {{QStringLiteral("note_id"), s, QStringLiteral("要删除的笔记ID"), true}}, deleteNoteTool);
    addTool(server, "open_note", "打开笔记。当用户想要查看某个笔记的内容时使用此工具。",
            {{QStringLiteral("note_id"), s, QStringLiteral("要打开的笔记ID"), true}}, openNoteTool);
    addTool(server, "update_note", "更新笔记内容。当用户想要修改、更新某个笔记时使用此工具。",
            {{QStringLiteral("note_id"), s, QStringLiteral("笔记ID"), true},
             {QStringLiteral("content"), s, QStringLiteral("新的笔记内容（Markdown格式）"), true},
             {QStringLiteral("append"), QStringLiteral("boolean"), QStringLiteral("是否追加内容而不是替换")}},
            updateNoteTool);
}

// As with the note tools, these names are the ones the handlers look up. The repository and group
// ids may be left out, in which case createDocumentTool looks for the first listed ones.
void registerDocumentTools(McpServer &server) {
    const QString s = QStringLiteral("string");
    addTool(server, "create_document", "创建新文档。当用户想要创建、新建文档时使用此工具。",
            {{QStringLiteral("repo_id"), s, QStringLiteral("文档仓库ID（可选，不提供则使用默认仓库）")},
             {QStringLiteral("group_id"), s, QStringLiteral("文档分组ID（可选，不提供则使用默认分组）")},
             {QStringLiteral("title"), s, QStringLiteral("文档标题"), true},
             {QStringLiteral("content"), s, QStringLiteral("文档内容")}},
            createDocumentTool);
    addTool(server, "open_document", "打开文档。当用户想要查看某个文档时使用此工具。",
            {{QStringLiteral("document_id"), s, QStringLiteral("要打开的文档ID"), true}}, openDocumentTool);
}

} // namespace zorv
