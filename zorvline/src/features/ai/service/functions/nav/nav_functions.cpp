#include "features/ai/service/functions/nav/nav_functions.h"

#include "core/navigation/navigation_helper.h"
#include "features/ai/service/functions/function_support.h"
#include "zorvline_shared/fire_and_forget.h"

namespace zorv {

namespace {

FunctionResult navGuarded(const QString &name, const QString &prefix, const std::function<FunctionResult()> &work) {
    try {
        return work();
    } catch (...) {
        return FunctionResult::failure(name, prefix + fn::errorText(std::current_exception()));
    }
}

} // namespace

QList<FunctionDefinition> NavFunctions::definitions() {
    using namespace fn;
    Json page = Json::object();
    page["type"] = "string";
    page["description"] = "目标页面名称";
    page["enum"] = Json::array({"笔记", "任务", "文档", "设置", "笔记详情", "任务详情", "文档详情"});
    return {
        {QStringLiteral("navigate_to"), QStringLiteral("导航到指定页面"),
         schema({{"page", page},
                 {"params", prop("object", QStringLiteral("导航参数（如笔记ID、任务ID、文档ID、搜索关键词、标签等）"))}},
                {"page"})},
        {QStringLiteral("open_note"), QStringLiteral("打开指定笔记"),
         schema({{"noteId", prop("string", QStringLiteral("笔记ID"))}}, {"noteId"})},
        {QStringLiteral("open_task"), QStringLiteral("打开指定任务"),
         schema({{"taskId", prop("string", QStringLiteral("任务ID"))}}, {"taskId"})},
        {QStringLiteral("open_doc"), QStringLiteral("打开指定文档"),
         schema({{"docId", prop("string", QStringLiteral("文档ID"))},
                 {"docGroupId", prop("string", QStringLiteral("文档分组ID（可选）"))},
                 {"docNodeId", prop("string", QStringLiteral("文档节点ID（可选）"))}},
                {"docId"})},
    };
}

QCoro::Task<FunctionResult> NavFunctions::execute(QString functionName, Json arguments) {
    if (functionName == u"navigate_to")
        co_return _navigateTo(arguments);
    if (functionName == u"open_note")
        co_return _openNote(arguments);
    if (functionName == u"open_task")
        co_return _openTask(arguments);
    if (functionName == u"open_doc")
        co_return _openDoc(arguments);
    co_return FunctionResult::failure(functionName, QStringLiteral("未知函数: ") + functionName);
}

FunctionResult NavFunctions::_navigateTo(const Json &arguments) {
    const QString name = QStringLiteral("navigate_to");
    const std::optional<QString> page = fn::text(arguments, "page");
    const Json params = fn::object(arguments, "params").value_or(Json::object());
    if (!page)
        return FunctionResult::failure(name, QStringLiteral("请指定要导航的页面"));
    return navGuarded(name, QStringLiteral("导航失败: "), [&]() -> FunctionResult {
        QWidget *context = fn::navigationContext();
        const QString &p = *page;
        if (p == u"笔记") {
            NavigationHelper::navigateToNote(context);
        } else if (p == u"任务") {
            NavigationHelper::navigateToTask(context);
        } else if (p == u"文档") {
            NavigationHelper::navigateToDoc(context, false);
        } else if (p == u"笔记详情") {
            const std::optional<QString> noteId = fn::text(params, "noteId");
            if (!noteId)
                return FunctionResult::failure(name, QStringLiteral("导航到笔记详情需要 noteId"));
            NavigationHelper::navigateToNoteDetail(context, *noteId);
        } else if (p == u"任务详情") {
            const std::optional<QString> taskId = fn::text(params, "taskId");
            if (!taskId)
                return FunctionResult::failure(name, QStringLiteral("导航到任务详情需要 taskId"));
            NavigationHelper::navigateToTaskDetail(context, *taskId, false);
        } else if (p == u"文档详情") {
            const std::optional<QString> groupId = fn::text(params, "docGroupId");
            if (!groupId)
                return FunctionResult::failure(name, QStringLiteral("导航到文档详情需要 docGroupId"));
            fireAndForget(NavigationHelper::navigateToDocGroup(context, *groupId, fn::text(params, "docNodeId")));
        } else if (p == u"设置") {
            NavigationHelper::navigateToSettings(context);
        } else {
            return FunctionResult::failure(name, QStringLiteral("未知的页面: ") + p);
        }
        Json data = Json::object();
        data["action"] = "navigated";
        data["page"] = p;
        data["message"] = QStringLiteral("已导航到 ") + p;
        return FunctionResult::success(name, data);
    });
}

FunctionResult NavFunctions::_openNote(const Json &arguments) {
    const QString name = QStringLiteral("open_note");
    const std::optional<QString> noteId = fn::text(arguments, "noteId");
    if (!fn::nonEmpty(noteId))
        return FunctionResult::failure(name, QStringLiteral("笔记ID不能为空"));
    return navGuarded(name, QStringLiteral("打开笔记失败: "), [&] {
        NavigationHelper::navigateToNoteDetail(fn::navigationContext(), *noteId);
        Json data = Json::object();
        data["noteId"] = *noteId;
        data["message"] = "已打开笔记";
        return FunctionResult::success(name, data);
    });
}

FunctionResult NavFunctions::_openTask(const Json &arguments) {
    const QString name = QStringLiteral("open_task");
    const std::optional<QString> taskId = fn::text(arguments, "taskId");
    if (!fn::nonEmpty(taskId))
        return FunctionResult::failure(name, QStringLiteral("任务ID不能为空"));
    return navGuarded(name, QStringLiteral("打开任务失败: "), [&] {
        NavigationHelper::navigateToTaskDetail(fn::navigationContext(), *taskId, false);
        Json data = Json::object();
        data["taskId"] = *taskId;
        data["message"] = "已打开任务";
        return FunctionResult::success(name, data);
    });
}

FunctionResult NavFunctions::_openDoc(const Json &arguments) {
    const QString name = QStringLiteral("open_doc");
    const std::optional<QString> docId = fn::text(arguments, "docId");
    if (!fn::nonEmpty(docId))
        return FunctionResult::failure(name, QStringLiteral("文档ID不能为空"));
    return navGuarded(name, QStringLiteral("打开文档失败: "), [&] {
        const QString groupId = fn::text(arguments, "docGroupId").value_or(*docId);
        fireAndForget(NavigationHelper::navigateToDocGroup(fn::navigationContext(), groupId, *docId));
        Json data = Json::object();
        data["docId"] = *docId;
        data["docGroupId"] = groupId;
        data["message"] = "已打开文档";
        return FunctionResult::success(name, data);
    });
}

} // namespace zorv
