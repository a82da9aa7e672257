#include "features/ai/service/functions/note/note_functions.h"

#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "features/ai/service/functions/function_executor.h"
#include "features/ai/service/functions/function_markdown.h"
#include "features/ai/service/functions/function_session_context.h"
#include "features/ai/service/functions/function_support.h"
#include "core/event/data_change_notifier.h"
#include "features/note/service/note_markdown_update.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_utils.h"
#include "core/space/space_util.h"
#include "zorvline_client/note_kind.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

namespace {

Json noteTagsOf(const ZorvNote &note) { return fn::splitTags(note.tags); }

bool isRichNoteType(const std::optional<QString> &noteType) {
    return noteType && noteType->toLower().contains(QStringLiteral("rich"));
}

QCoro::Task<Json> noteMarkdownOf(ZorvNote note) {
    if (!note.noteContent)
        co_return Json();
    auto converting = NoteUtils::convertNoteToMarkdown(*note.noteContent);
    const std::optional<QString> markdown = co_await std::move(converting);
    co_return fn::orNull(markdown);
}

} // namespace

QList<FunctionDefinition> NoteFunctions::definitions() {
    using namespace fn;
    return {
        {QStringLiteral("create_note"), QStringLiteral("创建新笔记"),
         schema({{"title", prop("string", QStringLiteral("笔记标题"))},
                 {"content", prop("string", QStringLiteral("笔记内容(markdown格式)"))},
                 {"tags", arrayProp(QStringLiteral("笔记标签列表"))}},
                {"title", "content"})},
        {QStringLiteral("search_notes"), QStringLiteral("搜索笔记"),
         schema({{"keyword", prop("string", QStringLiteral("搜索关键词"))},
                 {"tags", arrayProp(QStringLiteral("按标签筛选"))},
                 {"limit", prop("number", QStringLiteral("返回结果数量限制"))}})},
        {QStringLiteral("delete_note"), QStringLiteral("删除笔记"),
         schema({{"noteId", prop("string", QStringLiteral("要删除的笔记ID"))}}, {"noteId"})},
        {QStringLiteral("current_note"), QStringLiteral("获取当前打开的笔记信息"), schema({})},
        {QStringLiteral("update_note"), QStringLiteral("修改、更新笔记"),
         schema({{"noteId", prop("string", QStringLiteral("笔记id，如果上下文没有，则可以通过current_note获取"))},
                 {"content", prop("string", QStringLiteral("新的笔记内容（Markdown格式）"))},
                 {"append", prop("boolean", QStringLiteral("是否追加内容而不是替换"))}},
                {"noteId", "content"})},
    };
}

QCoro::Task<FunctionResult> NoteFunctions::execute(QString functionName, Json arguments, QString spaceId,
                                                   std::optional<QString> projectUuid,
                                                   std::optional<QString> sessionId) {
    FunctionAction action = [functionName, arguments, spaceId, sessionId]() {
        return _executeInternal(functionName, arguments, spaceId, sessionId);
    };
    auto running = FunctionExecutor::executeWithPermission(arguments, std::move(action), functionName, projectUuid,
                                                           sessionId.value_or(QString()));
    FunctionResult result = co_await std::move(running);
    co_return result;
}

QCoro::Task<FunctionResult> NoteFunctions::_executeInternal(QString functionName, Json arguments, QString spaceId,
                                                            std::optional<QString> sessionId) {
    if (functionName == u"create_note")
        return _createNote(std::move(arguments), std::move(spaceId));
    if (functionName == u"search_notes")
        return _searchNotes(std::move(arguments), std::move(spaceId));
    if (functionName == u"delete_note")
        return _deleteNote(std::move(arguments), std::move(spaceId));
    if (functionName == u"current_note")
        return _currentNote(std::move(spaceId), std::move(sessionId));
    if (functionName == u"update_note")
        return _updateNote(std::move(arguments), std::move(spaceId));
    return [](QString name) -> QCoro::Task<FunctionResult> {
        co_return FunctionResult::failure(name, QStringLiteral("未知函数: ") + name);
    }(functionName);
}

QCoro::Task<FunctionResult> NoteFunctions::_createNote(Json arguments, QString spaceId) {
    NoteServiceImpl &service = NoteServiceImpl::getInstance(spaceId);
    const QString name = QStringLiteral("create_note");
    std::function<QCoro::Task<FunctionResult>()> work = [&service, arguments, spaceId,
                                                          name]() -> QCoro::Task<FunctionResult> {
        const std::optional<QString> content = fn::text(arguments, "content");
        if (!fn::nonEmpty(content))
            co_return FunctionResult::failure(name, QStringLiteral("content 参数不能为空"));
        const std::optional<QString> title = fn::text(arguments, "title");
        const std::optional<QStringList> tags = fn::textList(arguments, "tags");
        auto converting = FunctionMarkdown::convert(*content, spaceId);
        const StoredMarkdown stored = co_await std::move(converting);
        ZorvNote note;
        note.title = title.value_or(QStringLiteral("无标题"));
        note.noteType = QString::fromUtf16(NoteTypeCode::rich);
        note.noteContent = stored.json;
        note.textContent = *content;
        note.previewContent = stored.preview;
        if (tags)
            note.tags = tags->join(u',');
        note.createTime = note.updateTime = Moment::now();
        auto creating = service.createNote(note);
        const std::optional<ZorvNote> created = co_await std::move(creating);
        if (!created)
            co_return FunctionResult::failure(name, QStringLiteral("创建笔记失败"));
        NavigationHelper::navigateToNoteDetail(fn::navigationContext(), created->uuid);
        Json data = Json::object();
        data["noteId"] = created->uuid;
        data["title"] = fn::orNull(created->title);
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("创建笔记失败: "), std::move(work), false);
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

QCoro::Task<FunctionResult> NoteFunctions::_searchNotes(Json arguments, QString spaceId) {
    const std::optional<QString> keyword = fn::text(arguments, "keyword");
    const QStringList tags = fn::textList(arguments, "tags").value_or(QStringList());
    const qint64 limit = fn::integer(arguments, "limit").value_or(10);
    auto querying = NoteServiceImpl::getInstance(spaceId).queryNoteList(keyword.value_or(QString()), tags, QString(),
                                                                        std::nullopt);
    const QList<ZorvNote> notes = co_await std::move(querying);
    Json list = Json::array();
    for (const ZorvNote &note : notes) {
        if (qint64(list.size()) >= limit)
            break;
        Json item = Json::object();
        item["noteId"] = note.uuid;
        item["title"] = fn::orNull(note.title);
        const QString preview = note.textContent.value_or(note.previewContent.value_or(QString()));
        item["preview"] = fn::cut(preview, 100);
        list.push_back(item);
    }
    Json data = Json::object();
    data["count"] = list.size();
    data["notes"] = list;
    co_return FunctionResult::success(QStringLiteral("search_notes"), data);
}

QCoro::Task<FunctionResult> NoteFunctions::_deleteNote(Json arguments, QString spaceId) {
    const QString noteId = fn::requiredText(arguments, "noteId");
    auto deleting = NoteServiceImpl::getInstance(spaceId).deleteNote(QStringList{noteId});
    co_await std::move(deleting);
    Json data = Json::object();
    data["noteId"] = noteId;
    co_return FunctionResult::success(QStringLiteral("delete_note"), data);
}

QCoro::Task<FunctionResult> NoteFunctions::_currentNote(QString spaceId, std::optional<QString> sessionId) {
    const QString name = QStringLiteral("current_note");
    NoteServiceImpl &service = NoteServiceImpl::getInstance(spaceId);
    const std::optional<PageItem> page = GlobalRouteHistoryService::instance().currentItem();
    if (page && page->params && page->params->value(QStringLiteral("noteId")).typeId() == QMetaType::QString) {
        auto looking = service.queryNoteByUuid(page->params->value(QStringLiteral("noteId")).toString());
        const std::optional<ZorvNote> note = co_await std::move(looking);
        if (note) {
            Json content;
            if (isRichNoteType(note->noteType)) {
                auto converting = noteMarkdownOf(*note);
                content = co_await std::move(converting);
            } else {
                content = fn::orNull(note->noteContent);
            }
            Json data = Json::object();
            data["noteId"] = note->uuid;
            data["noteType"] = fn::orNull(note->noteType);
            data["title"] = fn::orNull(note->title);
            data["content"] = content;
            data["tags"] = noteTagsOf(*note);
            co_return FunctionResult::success(name, data);
        }
    }
    if (sessionId) {
        const std::optional<FunctionChatContext> context = FunctionSessionContext::getContextForSession(sessionId);
        if (context && context->type == FunctionContextType::note) {
            if (!context->entityId)
                co_return FunctionResult::failure(name, QStringLiteral("笔记ID不存在"));
            const QString entityId = *context->entityId;
            std::function<QCoro::Task<FunctionResult>()> work = [&service, entityId,
                                                                  name]() -> QCoro::Task<FunctionResult> {
                auto looking = service.queryNoteByUuid(entityId);
                const std::optional<ZorvNote> note = co_await std::move(looking);
                if (!note)
                    co_return FunctionResult::failure(name, QStringLiteral("笔记不存在"));
                auto converting = noteMarkdownOf(*note);
                const Json content = co_await std::move(converting);
                Json data = Json::object();
                data["noteId"] = note->uuid;
                data["title"] = fn::orNull(note->title);
                data["content"] = content;
                data["tags"] = noteTagsOf(*note);
                co_return FunctionResult::success(name, data);
            };
            auto guarded = fn::guard(name, QStringLiteral("获取笔记失败: "), std::move(work), false);
            FunctionResult result = co_await std::move(guarded);
            co_return result;
        }
    }
    co_return FunctionResult::failure(name, QStringLiteral("当前没有打开的笔记"));
}

QCoro::Task<FunctionResult> NoteFunctions::_updateNote(Json arguments, QString spaceId) {
    const QString name = QStringLiteral("update_note");
    const std::optional<QString> noteId = fn::text(arguments, "noteId");
    if (!noteId)
        co_return FunctionResult::failure(name, QStringLiteral("笔记ID不存在"));
    const std::optional<QString> content = fn::text(arguments, "content");
    if (!fn::nonEmpty(content))
        co_return FunctionResult::failure(name, QStringLiteral("content 参数不能为空"));
    const bool append = fn::flag(arguments, "append").value_or(false);
    const QString id = *noteId;
    const QString newText = *content;
    std::function<QCoro::Task<FunctionResult>()> work = [id, newText, append, spaceId,
                                                          name]() -> QCoro::Task<FunctionResult> {
        // The operation the MCP tool uses too; the note service announces the write to an
        // open editor of the note.
        auto updating = updateNoteFromMarkdown(spaceId, id, newText, append);
        const NoteMarkdownUpdate update = co_await std::move(updating);
        switch (update.outcome) {
        case NoteMarkdownUpdate::Outcome::notFound:
            co_return FunctionResult::failure(name, QStringLiteral("笔记不存在"));
        case NoteMarkdownUpdate::Outcome::notRichText:
            co_return FunctionResult::failure(name, QStringLiteral("不支持修改此类型的笔记"));
        case NoteMarkdownUpdate::Outcome::notWritten:
            co_return FunctionResult::failure(name, QStringLiteral("更新笔记失败: ") + update.refusal());
        case NoteMarkdownUpdate::Outcome::updated:
            break;
        }
        Json data = Json::object();
        data["noteId"] = update.note->uuid;
        data["title"] = fn::orNull(update.note->title);
        data["appended"] = append;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("更新笔记失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

} // namespace zorv
