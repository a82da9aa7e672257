#include "zorvpilot/agent/tool/builtin/todo_spec_tools.h"

#include "../unique_milliseconds.h"
#include "tool_arguments.h"
#include "zorvline_shared/moment.h"

#include <QUuid>

namespace zorv::pilot {
namespace {

// A text argument that is present (not absent or null), possibly empty.
std::optional<QString> givenText(const Json &arguments, const char *key) {
    // The presence test comes first because the text alone can't tell a missing argument from an
    // empty one. For {"content": ""} the result holds an empty string, while for {} it is nullopt,
    // and the update actions pass that difference on to storage.
    if (!tool_args::present(arguments, key))
        return std::nullopt;
    return tool_args::text(arguments, key);
}

// Builds the payload of a change event as a flat JSON object of strings. A key listed twice would
// keep its last value, and an empty list still gives an object rather than null.
Json changeData(std::initializer_list<std::pair<const char *, QString>> entries) {
    Json data = Json::object();
    for (const auto &[key, value] : entries)
        data[key] = value.toStdString();
    // toStdString converts to UTF-8, which keeps titles in Chinese or other scripts intact in the
    // JSON.
    return data;
}

// Gives 36 characters without the surrounding braces, so an id such as "topic_" plus this text
// stays readable inside the square brackets that the replies put around ids.
QString randomUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

// ---- todo_manage

QString TodoManageTool::name() const { return QStringLiteral("todo_manage"); }

// The action and scope words quoted in this text are the literals that execute compares against,
// so a renamed action has to change here, in the schema and in execute together.
QString TodoManageTool::description() const {
    return QStringLiteral(
        "管理持久化的待办任务列表。数据跨 Agent 重启持久保存。\n\n待办任务由主题和任务子项组成：\n- "
        "主题（Topic）：一个待办任务的主题/标题\n- 任务子项（TaskItem）：主题下的具体执行项，包含标题和内容（markdown）\n\n"
        "操作：\n- \"add\"：创建新待办主题（需要 title）\n- \"add_task\"：向主题添加任务子项（需要 topic_id 和 title）\n- "
        "\"list\"：按范围查看主题（current/pending/all）\n- \"update\"：修改主题标题或描述\n- "
        "\"update_task\"：修改任务子项（状态、标题、内容）\n- \"remove\"：删除主题（及其所有子项）\n- "
        "\"remove_task\"：删除任务子项\n- \"clear\"：清除所有已完成主题\n\nscope 说明：\n- "
        "\"current\"：当前正在进行的待办（有子项处于进行中状态）\n- \"pending\"：所有未完成的待办\n- "
        "\"all\"：全部待办（含已完成）\n\n待办列表持久化在数据库中。");
}

// Only "action" is marked as required, because the other arguments depend on the action chosen.
// Those conditional needs are written into the property texts and checked again in execute, which
// answers a missing one with an error naming the argument.
Json TodoManageTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["action"] = tool_args::enumProperty(
        "要对待办列表执行的操作。", {"add", "add_task", "list", "update", "update_task", "remove", "remove_task", "clear"});
    properties["title"] = tool_args::property("string", "主题标题。\"add\" 时必需。");
    properties["content"] = tool_args::property("string", "主题描述。\"add\" 时可选。");
    properties["id"] = tool_args::property("string", "主题 ID。\"update\"、\"remove\" 时必需。");
    properties["scope"] = tool_args::enumProperty("列表显示范围。默认：\"current\"。", {"current", "pending", "all"});
    properties["topic_id"] = tool_args::property("string", "主题 ID。\"add_task\" 时必需。");
    properties["task_id"] = tool_args::property("string", "任务子项 ID。\"update_task\"、\"remove_task\" 时必需。");
    properties["task_title"] = tool_args::property("string", "任务子项标题。\"add_task\" 时必需。");
    properties["task_content"] = tool_args::property("string", "任务子项内容（markdown）。\"add_task\"、\"update_task\" 时可选。");
    // These three words are also tested by hand in the update_task branch, and the list branch
    // picks its check marks by them. A new status needs a change in all three places.
    properties["status"] =
        tool_args::enumProperty("状态。\"update_task\" 时可选。", {"pending", "in_progress", "completed"});
    return tool_args::schema(std::move(properties), {"action"});
}

// Works as a chain of separate branches, one per action, each ending in co_return, so reaching the
// bottom means the action is unknown. The arguments are taken by value, which keeps them alive in
// the coroutine frame across every co_await. The tool object is not copied, so it must outlive the
// running task.
QCoro::Task<tool::ToolResult> TodoManageTool::execute(Json arguments) {
    const QString action = tool_args::text(arguments, "action");
    if (action.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("action is required"));
    // The owner id has to be set before any action runs, since new entities are stored under it
    // and the lists are fetched by it.
    if (employeeId.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("Todo tool not initialized"));
    // Wraps the optional listener so that the branches need no test of their own. It captures
    // this, which is another reason why the tool must live until the coroutine ends.
    const auto notify = [this](const char *event, Json data) {
        if (onTodoChanged)
            onTodoChanged(QString::fromUtf8(event), std::move(data));
    };
    const QString title = tool_args::text(arguments, "title");
    const QString content = tool_args::text(arguments, "content");
    const QString id = tool_args::text(arguments, "id");
    const QString topicId = tool_args::text(arguments, "topic_id");
    const QString taskId = tool_args::text(arguments, "task_id");
    const QString taskTitle = tool_args::text(arguments, "task_title");
    const QString taskContent = tool_args::text(arguments, "task_content");
    // Status and scope are kept as optionals because being absent has a meaning of its own: no
    // status change, or the default scope. The plain texts above are only tested for being empty.
    const std::optional<QString> status = givenText(arguments, "status");
    const std::optional<QString> scopeGiven = givenText(arguments, "scope");

    if (action == u"add") {
        if (title.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("title is required for add action"));
        TodoTopicEntity topic;
        // The prefix tells topic ids from task ids at sight, and the random part needs no counter
        // or lookup in storage.
        topic.id = QStringLiteral("topic_") + randomUuid();
        topic.employeeId = employeeId;
        topic.title = title;
        topic.description = content;
        topic.createTime = Moment::now();
        // Copies the creation time instead of reading the clock again, so a new topic has exactly
        // equal create and update times.
        topic.updateTime = topic.createTime;
        if (saveTopic)
            co_await saveTopic(topic);
        // Sent after the awaited save, so a listener that reads storage on this event finds the
        // topic there. If the save throws, the coroutine is left before this line and no event
        // goes out.
        notify("todoTopicChanged", changeData({{"action", QStringLiteral("added")}, {"topicId", topic.id}, {"title", title}}));
        co_return tool::ToolResult::success(QStringLiteral("Todo topic added: [") + topic.id + QStringLiteral("] ") + title);
    }
    if (action == u"add_task") {
        if (topicId.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("topic_id is required for add_task action"));
        if (taskTitle.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("task_title is required for add_task action"));
        TodoTaskItemEntity item;
        item.id = QStringLiteral("task_") + randomUuid();
        item.employeeId = employeeId;
        // The item is tied to its topic only by this id. The branch does not look the topic up
        // first; it checks only that the id is not empty.
        item.topicId = topicId;
        item.title = taskTitle;
        item.content = taskContent;
        item.createTime = Moment::now();
        item.updateTime = item.createTime;
        if (saveTaskItem)
            co_await saveTaskItem(item);
        // Has to follow the save, because a topic status worked out from its items would otherwise
        // miss the new one. It also comes before the event, so listeners see the item and the
        // recalculated topic together.
        if (recalculateTopicStatus)
            co_await recalculateTopicStatus(topicId);
        notify("todoTaskItemChanged", changeData({{"action", QStringLiteral("added")},
                                                  {"taskId", item.id},
                                                  {"topicId", topicId},
                                                  {"title", taskTitle}}));
        co_return tool::ToolResult::success(QStringLiteral("Task added: [") + item.id + QStringLiteral("] ") + taskTitle +
                                            QStringLiteral(" (topic: ") + topicId + u')');
    }
    if (action == u"list") {
        if (!getCurrentTopics)
            co_return tool::ToolResult::error(QStringLiteral("Todo list is not available"));
        // With no scope given, only the current topics are shown. An empty string counts as given
        // and does not fall back to "current".
        const QString scope = scopeGiven.value_or(QStringLiteral("current"));
        QList<TodoTopicEntity> main;
        QList<TodoTopicEntity> completed;
        if (scope == u"current") {
            main = co_await getCurrentTopics(employeeId);
        } else if (scope == u"pending" || scope == u"all") {
            // "pending" and "all" share this fetch, and "all" adds the completed topics in a
            // second list. The two stay apart because completed topics are printed later in a
            // shorter form, without description or items.
            if (getPendingTopics)
                main = co_await getPendingTopics(employeeId);
            if (scope == u"all" && getCompletedTopics)
                completed = co_await getCompletedTopics(employeeId, 50);
        }
        if (main.isEmpty() && completed.isEmpty())
            co_return tool::ToolResult::success(QStringLiteral("Todo list is empty."));
        QString text;
        if (scope == u"current")
            text = QStringLiteral("## Current Todos (") + QString::number(main.size()) + QStringLiteral(" topics)\n");
        else if (scope == u"pending")
            text = QStringLiteral("## Pending Todos (") + QString::number(main.size()) + QStringLiteral(" topics)\n");
        else
            text = QStringLiteral("## All Todos (") + QString::number(main.size() + completed.size()) +
                   QStringLiteral(" topics)\n");
        for (const TodoTopicEntity &topic : main) {
            text += u'\n';
            // The marker and its blank replacement are both three characters wide, so the titles
            // line up. A topic "topic_1" named Build that is in progress prints as ">>>
            // **[topic_1] Build**".
            text += (topic.status == u"in_progress" ? QStringLiteral(">>>") : QStringLiteral("   ")) +
                    QStringLiteral(" **[") + topic.id + QStringLiteral("] ") + topic.title + QStringLiteral("**\n");
            if (!topic.description.isEmpty())
                text += QStringLiteral("   ") + topic.description + u'\n';
            // Items are fetched topic by topic, one awaited call after the other, so the output
            // keeps the topic order and a long list costs as many calls as it has topics. Without
            // the callback the topics are printed with no items.
            QList<TodoTaskItemEntity> items;
            if (getTaskItemsByTopic)
                items = co_await getTaskItemsByTopic(topic.id);
            for (const TodoTaskItemEntity &item : items) {
                // Any status other than completed or in_progress falls through to the empty box.
                // An item "task_1" named Compile that is in progress prints as "[~] [task_1]
                // Compile", indented by three spaces.
                const QString mark = item.status == u"completed"     ? QStringLiteral("[x]")
                                     : item.status == u"in_progress" ? QStringLiteral("[~]")
                                                                     : QStringLiteral("[ ]");
                text += QStringLiteral("   ") + mark + QStringLiteral(" [") + item.id + QStringLiteral("] ") + item.title + u'\n';
                if (!item.content.isEmpty())
                    text += QStringLiteral("      ") + item.content + u'\n';
            }
        }
        if (!completed.isEmpty()) {
            text += QStringLiteral("\n### Completed (") + QString::number(completed.size()) + QStringLiteral(")\n");
            for (const TodoTopicEntity &topic : completed)
                text += QStringLiteral("  - [") + topic.id + QStringLiteral("] ") + topic.title + u'\n';
        }
        // Trimming drops the last line break. The text starts with "##", so the indentation of the
        // topic lines below is not touched.
        co_return tool::ToolResult::success(text.trimmed());
    }
    if (action == u"update") {
        if (id.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("id is required for update action"));
        if (title.isEmpty() && content.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("At least one of title or content is required for update action"));
        // Read again as optionals so that storage can tell a field to leave alone from one given
        // as empty. With title "A" and no content, the callback gets "A" and nullopt, and the
        // reply ends in " title=A".
        const std::optional<QString> newTitle = givenText(arguments, "title");
        const std::optional<QString> newDescription = givenText(arguments, "content");
        if (updateTopicContent)
            co_await updateTopicContent(id, newTitle, newDescription);
        notify("todoTopicChanged", changeData({{"action", QStringLiteral("updated")}, {"topicId", id}}));
        QString text = QStringLiteral("Todo topic updated: [") + id + u']';
        if (newTitle)
            text += QStringLiteral(" title=") + *newTitle;
        if (newDescription)
            text += QStringLiteral(" description updated");
        co_return tool::ToolResult::success(text);
    }
    if (action == u"update_task") {
        if (taskId.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("task_id is required for update_task action"));
        if (!status && taskTitle.isEmpty() && taskContent.isEmpty())
            co_return tool::ToolResult::error(
                QStringLiteral("At least one of status, task_title, or task_content is required for update_task action"));
        const std::optional<QString> newTitle = givenText(arguments, "task_title");
        const std::optional<QString> newContent = givenText(arguments, "task_content");
        // A call that only changes the status skips the content update altogether, so the callback
        // is not run with nothing to write.
        if ((!taskTitle.isEmpty() || !taskContent.isEmpty()) && updateTaskItemContent)
            co_await updateTaskItemContent(taskId, newTitle, newContent);
        if (status) {
            if (*status != u"pending" && *status != u"in_progress" && *status != u"completed")
                co_return tool::ToolResult::error(QStringLiteral("Invalid status: ") + *status +
                                                  QStringLiteral(". Use pending, in_progress, or completed."));
            if (updateTaskItemStatus)
                co_await updateTaskItemStatus(taskId, *status);
        }
        // The status key is added only when a status was given, so a listener can tell a status
        // change from a change of text by whether the key exists.
        Json data = changeData({{"action", QStringLiteral("updated")}, {"taskId", taskId}});
        if (status)
            data["status"] = status->toStdString();
        // The payload is moved away here and must not be read afterwards; the reply below is built
        // from the optionals instead.
        notify("todoTaskItemChanged", std::move(data));
        QString text = QStringLiteral("Task updated: [") + taskId + u']';
        if (status)
            text += QStringLiteral(" status=") + *status;
        if (newTitle)
            text += QStringLiteral(" title=") + *newTitle;
        if (newContent)
            text += QStringLiteral(" content updated");
        co_return tool::ToolResult::success(text);
    }
    if (action == u"remove") {
        if (id.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("id is required for remove action"));
        // Storage gets only the topic id, so removing the task items that belong to the topic is
        // left to this callback; nothing here deletes them one by one.
        if (deleteTopic)
            co_await deleteTopic(id);
        notify("todoTopicChanged", changeData({{"action", QStringLiteral("removed")}, {"topicId", id}}));
        co_return tool::ToolResult::success(QStringLiteral("Todo topic removed: [") + id + u']');
    }
    if (action == u"remove_task") {
        if (taskId.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("task_id is required for remove_task action"));
        if (deleteTaskItem)
            co_await deleteTaskItem(taskId);
        notify("todoTaskItemChanged", changeData({{"action", QStringLiteral("removed")}, {"taskId", taskId}}));
        co_return tool::ToolResult::success(QStringLiteral("Task removed: [") + taskId + u']');
    }
    if (action == u"clear") {
        // Clearing cannot go ahead without its callback: the call ends in an error and no event is
        // sent.
        if (!clearCompletedTopics)
            co_return tool::ToolResult::error(QStringLiteral("Todo operations not available"));
        co_await clearCompletedTopics(employeeId);
        // The event carries no topic ids, so a listener learns that completed topics were cleared
        // but not which ones.
        notify("todoTopicChanged", changeData({{"action", QStringLiteral("cleared")}}));
        co_return tool::ToolResult::success(QStringLiteral("All completed topics cleared."));
    }
    co_return tool::ToolResult::error(QStringLiteral("Unknown action: ") + action +
                                      QStringLiteral(". Use add, add_task, list, update, update_task, remove, "
                                                     "remove_task, or clear."));
}

// ---- spec_manage

QString SpecManageTool::name() const { return QStringLiteral("spec_manage"); }

QString SpecManageTool::description() const {
    return QStringLiteral("管理持久化的规格说明文档，类似笔记的规格书。数据跨 Agent 重启持久保存。\n\n操作：\n- "
                          "\"add\"：创建新规格项（需要 title；可选：content、priority、tags）\n- "
                          "\"list\"：按范围查看项目（active/completed/all）\n- \"update\"：修改项目状态、标题或内容\n- "
                          "\"remove\"：删除指定项目\n- \"clear\"：清除所有已完成项\n\n规格说明持久化在数据库中。");
}

Json SpecManageTool::inputJsonSchema() const {
    Json properties = Json::object();
    properties["action"] =
        tool_args::enumProperty("要对规格列表执行的操作。", {"add", "list", "update", "remove", "clear"});
    properties["title"] = tool_args::property("string", "规格项标题。\"add\" 时必需，\"update\" 时可选用于修改标题。");
    properties["content"] = tool_args::property("string", "规格项内容/描述。\"add\" 和 \"update\" 时可选。");
    properties["id"] = tool_args::property("string", "规格项 ID。\"update\" 和 \"remove\" 时必需。");
    properties["status"] = tool_args::enumProperty("项目的新状态。用于 \"update\" 操作。",
                                                   {"draft", "pending", "in_progress", "completed"});
    properties["priority"] = tool_args::enumProperty("\"add\" 操作的优先级。默认：\"medium\"。", {"low", "medium", "high"});
    properties["tags"] = tool_args::property("string", "\"add\" 操作的标签，逗号分隔。");
    properties["scope"] = tool_args::enumProperty("列表显示范围。默认：\"active\"。", {"active", "completed", "all"});
    return tool_args::schema(std::move(properties), {"action"});
}

QCoro::Task<tool::ToolResult> SpecManageTool::execute(Json arguments) {
    const QString action = tool_args::text(arguments, "action");
    if (action.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("action is required"));
    if (employeeId.isEmpty())
        co_return tool::ToolResult::error(QStringLiteral("Spec tool not initialized"));
    const auto notify = [this](Json data) {
        if (onSpecChanged)
            onSpecChanged(QStringLiteral("specChanged"), std::move(data));
    };
    const QString title = tool_args::text(arguments, "title");
    const QString content = tool_args::text(arguments, "content");
    const QString id = tool_args::text(arguments, "id");
    const std::optional<QString> status = givenText(arguments, "status");
    const std::optional<QString> priority = givenText(arguments, "priority");
    const std::optional<QString> tags = givenText(arguments, "tags");
    const std::optional<QString> scopeGiven = givenText(arguments, "scope");

    if (action == u"add") {
        if (title.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("title is required for add action"));
        // The clock is read once, and the same moment feeds the id and both time fields. The
        // number in the id may still differ from the creation time, since it goes through
        // nextUniqueMilliseconds.
        const Moment now = Moment::now();
        SpecItemEntity spec;
        // Two specs added within one millisecond still get ids of their own.
        spec.id = QStringLiteral("spec_") +
                  QString::number(nextUniqueMilliseconds(QStringLiteral("spec_"), now.millisecondsSinceEpoch()));
        spec.employeeId = employeeId;
        spec.title = title;
        spec.content = content;
        spec.priority = priority.value_or(QStringLiteral("medium"));
        // The tags are stored as the one text that was passed in, commas included; nothing here
        // splits them.
        spec.tags = tags.value_or(QString());
        spec.createTime = now;
        spec.updateTime = now;
        if (saveSpec)
            co_await saveSpec(spec);
        notify(changeData({{"action", QStringLiteral("added")}, {"specId", spec.id}, {"title", title}}));
        co_return tool::ToolResult::success(QStringLiteral("Spec added: [") + spec.id + QStringLiteral("] ") + title);
    }
    if (action == u"list") {
        if (!getActiveSpecs)
            co_return tool::ToolResult::error(QStringLiteral("Spec list is not available"));
        const QString scope = scopeGiven.value_or(QStringLiteral("active"));
        QList<SpecItemEntity> active;
        QList<SpecItemEntity> completed;
        // "all" satisfies both this test and the next, so it fills both lists, while "active" and
        // "completed" fill one each. The empty reply below is therefore given only when neither
        // fetch returned anything.
        if (scope == u"active" || scope == u"all")
            active = co_await getActiveSpecs(employeeId);
        if ((scope == u"completed" || scope == u"all") && getCompletedSpecs)
            completed = co_await getCompletedSpecs(employeeId, 50);
        if (active.isEmpty() && completed.isEmpty())
            co_return tool::ToolResult::success(QStringLiteral("Spec list is empty."));
        QString text = QStringLiteral("## Spec List (") + QString::number(active.size() + completed.size()) +
                       QStringLiteral(" items)\n");
        // The order of this array is the order of the sections in the output, with work in
        // progress first. The first word of each pair must match the stored status exactly.
        const std::pair<const char *, const char *> groups[] = {
            {"in_progress", "### In Progress"}, {"pending", "### Pending"}, {"draft", "### Draft"}};
        for (const auto &[groupStatus, heading] : groups) {
            // Lines are collected apart from the main text so that a heading is written only for a
            // group that has entries. Each group passes over the whole active list again, which
            // keeps the fetched order within the group.
            QString lines;
            for (const SpecItemEntity &spec : active) {
                if (spec.status != QLatin1String(groupStatus))
                    continue;
                lines += QStringLiteral("  - [") + spec.id + QStringLiteral("] ") + spec.title;
                // Medium is the default set by add, so only a differing priority is shown: "  -
                // [spec_7] Login [high]" against "  - [spec_8] Logout".
                if (spec.priority != u"medium")
                    lines += QStringLiteral(" [") + spec.priority + u']';
                lines += u'\n';
            }
            if (!lines.isEmpty())
                text += u'\n' + QString::fromUtf8(heading) + u'\n' + lines;
        }
        if (!completed.isEmpty()) {
            text += QStringLiteral("\n### Completed (") + QString::number(completed.size()) + QStringLiteral(")\n");
            for (const SpecItemEntity &spec : completed)
                text += QStringLiteral("  - [") + spec.id + QStringLiteral("] ") + spec.title + u'\n';
        }
        co_return tool::ToolResult::success(text.trimmed());
    }
    if (action == u"update") {
        if (id.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("id is required for update action"));
        // A status given as an empty string passes this test, because the optional is set, and is
        // then turned down below as an invalid status.
        if (!status && title.isEmpty() && content.isEmpty())
            co_return tool::ToolResult::error(
                QStringLiteral("At least one of status, title, or content is required for update action"));
        // The status is checked before anything is written, so a bad value leaves the title and
        // content untouched as well. Keep this block ahead of the content update.
        if (status) {
            if (*status != u"draft" && *status != u"pending" && *status != u"in_progress" && *status != u"completed")
                co_return tool::ToolResult::error(QStringLiteral("Invalid status: ") + *status +
                                                  QStringLiteral(". Use draft, pending, in_progress, or completed."));
            if (updateSpecStatus)
                co_await updateSpecStatus(id, *status);
        }
        const std::optional<QString> newTitle = givenText(arguments, "title");
        const std::optional<QString> newContent = givenText(arguments, "content");
        // Mind the argument order: this callback takes content before title, whereas
        // updateTopicContent takes the title first. Both are optional strings, so the compiler
        // would not notice a swap.
        if ((!title.isEmpty() || !content.isEmpty()) && updateSpecContent)
            co_await updateSpecContent(id, newContent, newTitle);
        Json data = changeData({{"action", QStringLiteral("updated")}, {"specId", id}});
        if (status)
            data["status"] = status->toStdString();
        notify(std::move(data));
        QString text = QStringLiteral("Spec updated: [") + id + u']';
        if (status)
            text += QStringLiteral(" status=") + *status;
        if (newTitle)
            text += QStringLiteral(" title=") + *newTitle;
        if (newContent)
            text += QStringLiteral(" content updated");
        co_return tool::ToolResult::success(text);
    }
    if (action == u"remove") {
        if (id.isEmpty())
            co_return tool::ToolResult::error(QStringLiteral("id is required for remove action"));
        // The event and the reply below follow the awaited delete and use the id from the
        // arguments; nothing is read back from storage to build them.
        if (deleteSpec)
            co_await deleteSpec(id);
        notify(changeData({{"action", QStringLiteral("removed")}, {"specId", id}}));
        co_return tool::ToolResult::success(QStringLiteral("Spec removed: [") + id + u']');
    }
    if (action == u"clear") {
        if (!clearCompletedSpecs)
            co_return tool::ToolResult::error(QStringLiteral("Spec operations not available"));
        co_await clearCompletedSpecs(employeeId);
        notify(changeData({{"action", QStringLiteral("cleared")}}));
        co_return tool::ToolResult::success(QStringLiteral("All completed spec items cleared."));
    }
    // Reached only when no branch matched. The comparison is exact and case-sensitive, so "List"
    // ends here too, and the reply names the accepted words so that the caller can try again.
    co_return tool::ToolResult::error(QStringLiteral("Unknown action: ") + action +
                                      QStringLiteral(". Use add, list, update, remove, or clear."));
}

} // namespace zorv::pilot
