/*
 * Drives the to-do and spec tools through their JSON actions and checks the reply text, the calls
 * made to the store and the change events. Each tool reaches its store only through callbacks that
 * return coroutines, and here these work on lists in memory. A test first runs the tool unbound,
 * then binds the callbacks and goes through the actions, and sets some callbacks to null at the
 * very end. State carries over from step to step: ids made by an early add and statuses set on the
 * way decide what later lists must show, so the steps can't be reordered freely.
 */
#include "test_printers.h"
#include "tool_fixtures.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/builtin/todo_spec_tools.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::toolArgs;

namespace {

// The employee's to-do store in memory, bound into the tool as the agent binds its
// store; records every call and every change notification.
struct TodoMemory {
    // Topics stay in the order they were saved, which the tests rely on when they index them.
    QList<TodoTopicEntity> topics;
    QList<TodoTaskItemEntity> items;
    // One text line per write, in the order the tool made them. The getters leave no entry, so
    // listing never disturbs a comparison.
    QStringList calls;
    // Event name and payload as the tool sent them, oldest first.
    std::vector<std::pair<QString, Json>> events;

    // Derives the status of a topic from its items that aren't deleted. One item in progress is
    // enough for in_progress; completed needs at least one item and all of them completed;
    // anything else is pending. So one completed and one pending item give pending. An unknown id
    // changes nothing.
    void recalc(const QString &topicId) {
        for (TodoTopicEntity &t : topics) {
            if (t.id != topicId)
                continue;
            // allDone starts true and stays so for a topic without items, which is why the result
            // below also asks for any.
            bool any = false, allDone = true, running = false;
            for (const auto &i : items)
                if (i.topicId == topicId && !i.deleted) {
                    any = true;
                    allDone = allDone && i.status == u"completed";
                    running = running || i.status == u"in_progress";
                }
            // running is tested first, so an item in progress outweighs the completed ones beside
            // it.
            t.status = running ? QStringLiteral("in_progress") : any && allDone ? QStringLiteral("completed") : QStringLiteral("pending");
        }
    }
    // Returns copies, so what the tool does with the result can't alter the store.
    QList<TodoTopicEntity> withStatus(const QString &status) const {
        QList<TodoTopicEntity> out;
        for (const auto &t : topics)
            if (t.status == status && !t.deleted)
                out << t;
        return out;
    }

    // The callbacks capture this, so the memory must stay where it is and outlive every run of the
    // tool. The employee id handed to the getters is ignored, since the store serves one employee.
    void bind(TodoManageTool &tool) {
        tool.employeeId = QStringLiteral("e1");
        tool.getCurrentTopics = [this](QString) -> QCoro::Task<QList<TodoTopicEntity>> { co_return withStatus(QStringLiteral("in_progress")); };
        tool.getPendingTopics = [this](QString) -> QCoro::Task<QList<TodoTopicEntity>> { co_return withStatus(QStringLiteral("pending")); };
        // The limit cuts from the front of the saved order; when there are fewer topics than the
        // limit, all of them are returned.
        tool.getCompletedTopics = [this](QString, int limit) -> QCoro::Task<QList<TodoTopicEntity>> {
            co_return withStatus(QStringLiteral("completed")).mid(0, limit);
        };
        // Appends the topic exactly as the tool built it, without recalculating, so a test sees
        // the status the tool chose.
        tool.saveTopic = [this](TodoTopicEntity t) -> QCoro::Task<> {
            calls << QStringLiteral("saveTopic");
            topics << t;
            co_return;
        };
        // Only logs, which lets the tests update ids that the store doesn't hold. An argument that
        // was not given appears as a dash, so it can be told from an empty text.
        tool.updateTopicContent = [this](QString id, std::optional<QString> title, std::optional<QString> description) -> QCoro::Task<> {
            calls << QStringLiteral("updateTopicContent %1 %2 %3").arg(id, title.value_or("-"), description.value_or("-"));
            co_return;
        };
        // The topic stays in the list; the log entry is the only effect.
        tool.deleteTopic = [this](QString id) -> QCoro::Task<> {
            calls << QStringLiteral("deleteTopic ") + id;
            co_return;
        };
        tool.clearCompletedTopics = [this](QString e) -> QCoro::Task<> {
            calls << QStringLiteral("clearCompletedTopics ") + e;
            co_return;
        };
        // Items come back in the order they were added, which fixes the order of the task lines in
        // a listing.
        tool.getTaskItemsByTopic = [this](QString topicId) -> QCoro::Task<QList<TodoTaskItemEntity>> {
            QList<TodoTaskItemEntity> out;
            for (const auto &i : items)
                if (i.topicId == topicId && !i.deleted)
                    out << i;
            co_return out;
        };
        tool.saveTaskItem = [this](TodoTaskItemEntity i) -> QCoro::Task<> {
            calls << QStringLiteral("saveTaskItem");
            items << i;
            co_return;
        };
        tool.updateTaskItemContent = [this](QString id, std::optional<QString> title, std::optional<QString> content) -> QCoro::Task<> {
            calls << QStringLiteral("updateTaskItemContent %1 %2 %3").arg(id, title.value_or("-"), content.value_or("-"));
            co_return;
        };
        // Besides logging, this changes the item and at once recalculates its topic. That is how
        // setting a task to in_progress moves the topic from pending to current. An id not in the
        // store is logged and changes nothing.
        tool.updateTaskItemStatus = [this](QString id, QString status) -> QCoro::Task<> {
            calls << QStringLiteral("updateTaskItemStatus %1 %2").arg(id, status);
            for (auto &i : items)
                if (i.id == id) {
                    i.status = status;
                    recalc(i.topicId);
                }
            co_return;
        };
        // Like deleteTopic, it logs and leaves the item in place.
        tool.deleteTaskItem = [this](QString id) -> QCoro::Task<> {
            calls << QStringLiteral("deleteTaskItem ") + id;
            co_return;
        };
        // Uses the same rule as a status change, so calling it after one gives the same result
        // again.
        tool.recalculateTopicStatus = [this](QString id) -> QCoro::Task<> {
            calls << QStringLiteral("recalculateTopicStatus ") + id;
            recalc(id);
            co_return;
        };
        // The payload is stored as JSON and turned into text only when the test compares it.
        tool.onTodoChanged = [this](QString event, Json data) { events.push_back({event, data}); };
    }
};

} // namespace

// One long scenario: each block builds on the topics, items and log entries left by those before
// it.
TEST(TodoManageTool, TopicsAndTaskItemsThroughTheBoundStore) {
    TodoManageTool tool;
    // Captures the tool by reference, so callbacks bound or cleared later take effect in the next
    // run.
    const auto run = [&tool](Json args) { return test::run(tool.execute(std::move(args))); };
    // Has to run before bind, while the tool has neither an employee id nor callbacks.
    EXPECT_EQ(run(toolArgs({{"action", "list"}})), tool::ToolResult::error(QStringLiteral("Todo tool not initialized")));
    TodoMemory memory;
    memory.bind(tool);

    const tool::ToolResult added = run(toolArgs({{"action", "add"}, {"title", "发布 🙂"}, {"content", "第一版"}}));
    // The id differs on every run, so the pattern checks its form, 36 hex digits and hyphens after
    // the prefix, and captures it for the expected texts further down.
    const QRegularExpression topicForm(QStringLiteral("^Todo topic added: \\[(topic_[0-9a-f-]{36})\\] 发布 🙂$"));
    const QRegularExpressionMatch topicMatch = topicForm.match(added.content);
    // Stops the test here on a mismatch, because nearly everything below is built from the
    // captured id.
    ASSERT_TRUE(topicMatch.hasMatch()) << added.content.toStdString();
    const QString topicId = topicMatch.captured(1);
    // Another hard stop: the lines below index the first topic.
    ASSERT_EQ(memory.topics.size(), 1);
    EXPECT_EQ(memory.topics[0].status, QStringLiteral("pending"));
    EXPECT_EQ(memory.topics[0].description, QStringLiteral("第一版"));
    EXPECT_EQ(memory.topics[0].employeeId, QStringLiteral("e1"));

    const tool::ToolResult task = run(toolArgs({{"action", "add_task"}, {"topic_id", topicId.toStdString()}, {"task_title", "写说明"}, {"task_content", "**md**"}}));
    // value(0) gives a default item when the list is empty, so a failed add shows as a failed
    // check and not as an access out of range.
    const QString taskId = memory.items.value(0).id;
    EXPECT_TRUE(taskId.startsWith(QStringLiteral("task_")));
    EXPECT_EQ(task.content, QStringLiteral("Task added: [") + taskId + QStringLiteral("] 写说明 (topic: ") + topicId + u')');
    run(toolArgs({{"action", "add_task"}, {"topic_id", topicId.toStdString()}, {"task_title", "测试"}}));
    run(toolArgs({{"action", "add"}, {"title", "done topic"}}));
    const QString doneId = memory.topics[1].id;
    // Written straight into the store, because this topic has no items and recalc would make it
    // pending.
    memory.topics[1].status = QStringLiteral("completed");

    // A pending topic is indented by four spaces, the width of the mark and space that a current
    // one gets. The count of 2 includes the completed topic, which has a section of its own. The
    // second task has no content and so takes one line.
    const QString expectedAll = QStringLiteral("## All Todos (2 topics)\n\n    **[") + topicId +
                                QStringLiteral("] 发布 🙂**\n   第一版\n   [ ] [") + taskId +
                                QStringLiteral("] 写说明\n      **md**\n   [ ] [") + memory.items[1].id +
                                QStringLiteral("] 测试\n\n### Completed (1)\n  - [") + doneId + QStringLiteral("] done topic");
    EXPECT_EQ(run(toolArgs({{"action", "list"}, {"scope", "all"}})), tool::ToolResult::success(expectedAll));
    // Without a scope only topics in progress are listed, and so far there is none.
    EXPECT_EQ(run(toolArgs({{"action", "list"}})), tool::ToolResult::success(QStringLiteral("Todo list is empty.")));

    // A task in progress moves its topic to "current", with the ">>>" mark.
    EXPECT_EQ(run(toolArgs({{"action", "update_task"}, {"task_id", taskId.toStdString()}, {"status", "in_progress"}})).content,
              QStringLiteral("Task updated: [") + taskId + QStringLiteral("] status=in_progress"));
    // The first task now shows [~], the second keeps its empty box, and the default scope finds
    // the topic because recalc has made it in_progress.
    EXPECT_EQ(run(toolArgs({{"action", "list"}})).content,
              QStringLiteral("## Current Todos (1 topics)\n\n>>> **[") + topicId + QStringLiteral("] 发布 🙂**\n   第一版\n   [~] [") +
                  taskId + QStringLiteral("] 写说明\n      **md**\n   [ ] [") + memory.items[1].id + QStringLiteral("] 测试"));
    // Once the topic is in progress, its id no longer appears under scope all.
    EXPECT_EQ(run(toolArgs({{"action", "list"}, {"scope", "all"}})).content.count(topicId), 0);
    EXPECT_EQ(run(toolArgs({{"action", "list"}, {"scope", "pending"}})), tool::ToolResult::success(QStringLiteral("Todo list is empty.")));
    // An unknown scope gives the empty text, not an error.
    EXPECT_EQ(run(toolArgs({{"action", "list"}, {"scope", "later"}})), tool::ToolResult::success(QStringLiteral("Todo list is empty.")));

    // A title change stays done when the status is invalid.
    memory.calls.clear();
    // The title is written before the status is checked, so the reply is an error although the log
    // holds one write. The log was cleared just before, which lets the next line compare it whole.
    EXPECT_EQ(run(toolArgs({{"action", "update_task"}, {"task_id", "t9"}, {"task_title", "新"}, {"status", "done"}})),
              tool::ToolResult::error(QStringLiteral("Invalid status: done. Use pending, in_progress, or completed.")));
    EXPECT_EQ(memory.calls, QStringList{QStringLiteral("updateTaskItemContent t9 新 -")});
    // The reply repeats the new title but only mentions that the description changed. The id t1 is
    // not in the store; the tool passes it on without complaint.
    EXPECT_EQ(run(toolArgs({{"action", "update"}, {"id", "t1"}, {"title", "T"}, {"content", "D"}})).content,
              QStringLiteral("Todo topic updated: [t1] title=T description updated"));
    EXPECT_EQ(run(toolArgs({{"action", "update"}, {"id", "t1"}, {"content", "D"}})).content,
              QStringLiteral("Todo topic updated: [t1] description updated"));
    EXPECT_EQ(run(toolArgs({{"action", "update_task"}, {"task_id", "t9"}, {"task_content", "c"}})).content,
              QStringLiteral("Task updated: [t9] content updated"));
    EXPECT_EQ(run(toolArgs({{"action", "remove"}, {"id", "t1"}})).content, QStringLiteral("Todo topic removed: [t1]"));
    EXPECT_EQ(run(toolArgs({{"action", "remove_task"}, {"task_id", "t9"}})).content, QStringLiteral("Task removed: [t9]"));
    EXPECT_EQ(run(toolArgs({{"action", "clear"}})).content, QStringLiteral("All completed topics cleared."));
    // Clearing goes by employee, so the id set in bind must arrive here.
    EXPECT_EQ(memory.calls.last(), QStringLiteral("clearCompletedTopics e1"));

    QStringList events;
    for (const auto &[event, data] : memory.events)
        events << event + u' ' + QString::fromStdString(data.dump());
    // The last six events belong to the six successful calls since the rejected status, one event
    // each. They use fixed ids, so they can be compared as plain text.
    EXPECT_EQ(events.mid(events.size() - 6),
              (QStringList{QStringLiteral(R"(todoTopicChanged {"action":"updated","topicId":"t1"})"),
                           QStringLiteral(R"(todoTopicChanged {"action":"updated","topicId":"t1"})"),
                           QStringLiteral(R"(todoTaskItemChanged {"action":"updated","taskId":"t9"})"),
                           QStringLiteral(R"(todoTopicChanged {"action":"removed","topicId":"t1"})"),
                           QStringLiteral(R"(todoTaskItemChanged {"action":"removed","taskId":"t9"})"),
                           QStringLiteral(R"(todoTopicChanged {"action":"cleared"})")}));
    // Here title comes after topicId, so the payload keeps the order in which keys were set and
    // does not sort them. The emoji is written as it is, not as an escape.
    EXPECT_EQ(events[0], QStringLiteral(R"(todoTopicChanged {"action":"added","topicId":")") + topicId + QStringLiteral(R"(","title":"发布 🙂"})"));

    // Arguments that must be refused, with the exact message. Action names are case sensitive, and
    // an empty title counts as missing: an update with only an empty title has nothing to change.
    const std::vector<std::pair<Json, QString>> errors = {
        {Json::object(), QStringLiteral("action is required")},
        {toolArgs({{"action", "Add"}}), QStringLiteral("Unknown action: Add. Use add, add_task, list, update, update_task, remove, remove_task, or clear.")},
        {toolArgs({{"action", "add"}, {"title", ""}}), QStringLiteral("title is required for add action")},
        {toolArgs({{"action", "add_task"}, {"task_title", "x"}}), QStringLiteral("topic_id is required for add_task action")},
        {toolArgs({{"action", "add_task"}, {"topic_id", "x"}}), QStringLiteral("task_title is required for add_task action")},
        {toolArgs({{"action", "update"}}), QStringLiteral("id is required for update action")},
        {toolArgs({{"action", "update"}, {"id", "x"}, {"title", ""}}), QStringLiteral("At least one of title or content is required for update action")},
        {toolArgs({{"action", "update_task"}}), QStringLiteral("task_id is required for update_task action")},
        {toolArgs({{"action", "update_task"}, {"task_id", "x"}}), QStringLiteral("At least one of status, task_title, or task_content is required for update_task action")},
        {toolArgs({{"action", "remove"}}), QStringLiteral("id is required for remove action")},
        {toolArgs({{"action", "remove_task"}}), QStringLiteral("task_id is required for remove_task action")},
    };
    for (const auto &[args, text] : errors)
        EXPECT_EQ(run(args), tool::ToolResult::error(text)) << args.dump();
    // A title of the wrong JSON type is not turned into an error result; the exception leaves
    // execute and reaches the caller.
    EXPECT_THROW(run(toolArgs({{"action", "add"}, {"title", 5}})), Json::type_error);
    // Comes last because it takes callbacks away from the tool. With the employee id and other
    // callbacks still set, a single null callback gets a message of its own, different from that
    // of the unbound tool.
    tool.clearCompletedTopics = nullptr;
    EXPECT_EQ(run(toolArgs({{"action", "clear"}})), tool::ToolResult::error(QStringLiteral("Todo operations not available")));
    tool.getCurrentTopics = nullptr;
    EXPECT_EQ(run(toolArgs({{"action", "list"}})), tool::ToolResult::error(QStringLiteral("Todo list is not available")));
}

// Follows the same course as the to-do test, with a flat list of specs and the store written as
// local lambdas.
TEST(SpecManageTool, SpecItemsThroughTheBoundStore) {
    SpecManageTool tool;
    const auto run = [&tool](Json args) { return test::run(tool.execute(std::move(args))); };
    EXPECT_EQ(run(toolArgs({{"action", "list"}})), tool::ToolResult::error(QStringLiteral("Spec tool not initialized")));
    tool.employeeId = QStringLiteral("e1");
    // The lambdas below hold references to these three locals, so the tool may run only while they
    // are in scope.
    QList<SpecItemEntity> specs;
    QStringList calls;
    std::vector<Json> events;
    // Active means anything but completed, so drafts are included.
    tool.getActiveSpecs = [&specs](QString) -> QCoro::Task<QList<SpecItemEntity>> {
        QList<SpecItemEntity> out;
        for (const auto &s : specs)
            if (s.status != u"completed")
                out << s;
        co_return out;
    };
    tool.getCompletedSpecs = [&specs](QString, int limit) -> QCoro::Task<QList<SpecItemEntity>> {
        QList<SpecItemEntity> out;
        for (const auto &s : specs)
            if (s.status == u"completed")
                out << s;
        co_return out.mid(0, limit);
    };
    tool.saveSpec = [&specs](SpecItemEntity s) -> QCoro::Task<> {
        specs << s;
        co_return;
    };
    // Logs the call and also changes the spec, since the listing further down depends on the new
    // statuses.
    tool.updateSpecStatus = [&](QString id, QString status) -> QCoro::Task<> {
        calls << QStringLiteral("status %1 %2").arg(id, status);
        for (auto &s : specs)
            if (s.id == id)
                s.status = status;
        co_return;
    };
    // Takes content before title, the reverse of the to-do callbacks. Both have the same type, so
    // a swap would compile; the entry "content s C T" checked below is what catches it.
    tool.updateSpecContent = [&calls](QString id, std::optional<QString> content, std::optional<QString> title) -> QCoro::Task<> {
        calls << QStringLiteral("content %1 %2 %3").arg(id, content.value_or("-"), title.value_or("-"));
        co_return;
    };
    // The event name is checked on arrival, so only the payloads need to be kept.
    tool.onSpecChanged = [&events](QString event, Json data) {
        EXPECT_EQ(event, QStringLiteral("specChanged"));
        events.push_back(data);
    };

    // Specs added within one millisecond still get ids of their own.
    QStringList ids;
    // The title is wrapped in std::string for the comparison, because comparing two char pointers
    // would compare addresses. Only the second spec gets high priority, so the listing can show
    // how each priority is printed.
    for (const char *title : {"接口", "界面", "文档", "旧"}) {
        const tool::ToolResult r = run(toolArgs({{"action", "add"}, {"title", title}, {"priority", std::string(title) == "界面" ? "high" : "medium"}}));
        ids << specs.last().id;
        EXPECT_EQ(r.content, QStringLiteral("Spec added: [") + ids.last() + QStringLiteral("] ") + QString::fromUtf8(title));
        // The id is the prefix and exactly 13 digits, so two specs made in the same millisecond
        // must still get different numbers.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^spec_\\d{13}$")).match(ids.last()).hasMatch()) << ids.last().toStdString();
    }
    // A set drops duplicates, so a size of 4 proves that the four ids differ.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 4);
    // Qt treats a null and an empty string as equal, so either passes.
    EXPECT_EQ(specs[0].tags, QString());
    EXPECT_EQ(specs[0].status, QStringLiteral("pending"));

    // The second spec stays pending, which leaves one spec in each of the four statuses and fills
    // every section of the listing.
    run(toolArgs({{"action", "update"}, {"id", ids[0].toStdString()}, {"status", "in_progress"}}));
    run(toolArgs({{"action", "update"}, {"id", ids[2].toStdString()}, {"status", "draft"}}));
    run(toolArgs({{"action", "update"}, {"id", ids[3].toStdString()}, {"status", "completed"}}));
    // Sections run from in progress through pending and draft to completed, whatever the order of
    // adding. The heading counts all 4 specs. High priority is printed after the title, medium is
    // not.
    EXPECT_EQ(run(toolArgs({{"action", "list"}, {"scope", "all"}})).content,
              QStringLiteral("## Spec List (4 items)\n\n### In Progress\n  - [") + ids[0] + QStringLiteral("] 接口\n\n### Pending\n  - [") +
                  ids[1] + QStringLiteral("] 界面 [high]\n\n### Draft\n  - [") + ids[2] + QStringLiteral("] 文档\n\n### Completed (1)\n  - [") +
                  ids[3] + QStringLiteral("] 旧"));
    // Each spec line starts with the same bullet, so counting bullets counts specs: the three
    // active ones, without the completed one.
    EXPECT_EQ(run(toolArgs({{"action", "list"}})).content.count(QStringLiteral("  - [")), 3);
    EXPECT_EQ(run(toolArgs({{"action", "list"}, {"scope", "later"}})), tool::ToolResult::success(QStringLiteral("Spec list is empty.")));

    // An invalid status changes nothing.
    calls.clear();
    // Unlike the to-do tool, this one checks the status before it writes, so the valid title is
    // not stored either.
    EXPECT_EQ(run(toolArgs({{"action", "update"}, {"id", "s"}, {"status", "done"}, {"title", "T"}})),
              tool::ToolResult::error(QStringLiteral("Invalid status: done. Use draft, pending, in_progress, or completed.")));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(run(toolArgs({{"action", "update"}, {"id", "s"}, {"status", "pending"}, {"title", "T"}, {"content", "C"}})).content,
              QStringLiteral("Spec updated: [s] status=pending title=T content updated"));
    // One update makes two writes, first the status, then content and title together in a single
    // call.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("status s pending"), QStringLiteral("content s C T")}));
    // The payload carries the id and the new status, but neither the title nor the content.
    EXPECT_EQ(events.back().dump(), R"({"action":"updated","specId":"s","status":"pending"})");
    EXPECT_EQ(run(toolArgs({{"action", "remove"}, {"id", "s"}})).content, QStringLiteral("Spec removed: [s]"));
    // No callback for clearing has been bound up to this point, which gives the error; binding one
    // on the next line makes the same action succeed.
    EXPECT_EQ(run(toolArgs({{"action", "clear"}})), tool::ToolResult::error(QStringLiteral("Spec operations not available")));
    tool.clearCompletedSpecs = [](QString) -> QCoro::Task<> { co_return; };
    EXPECT_EQ(run(toolArgs({{"action", "clear"}})).content, QStringLiteral("All completed spec items cleared."));
    EXPECT_EQ(events.back().dump(), R"({"action":"cleared"})");

    // An empty action counts as a missing one, and a name with the wrong case is unknown.
    const std::vector<std::pair<Json, QString>> errors = {
        {toolArgs({{"action", ""}}), QStringLiteral("action is required")},
        {toolArgs({{"action", "Add"}}), QStringLiteral("Unknown action: Add. Use add, list, update, remove, or clear.")},
        {toolArgs({{"action", "add"}}), QStringLiteral("title is required for add action")},
        {toolArgs({{"action", "update"}}), QStringLiteral("id is required for update action")},
        {toolArgs({{"action", "update"}, {"id", "x"}}), QStringLiteral("At least one of status, title, or content is required for update action")},
        {toolArgs({{"action", "remove"}}), QStringLiteral("id is required for remove action")},
    };
    for (const auto &[args, text] : errors)
        EXPECT_EQ(run(args), tool::ToolResult::error(text)) << args.dump();
    // Left to the end, since the tool can no longer list active specs after it.
    tool.getActiveSpecs = nullptr;
    EXPECT_EQ(run(toolArgs({{"action", "list"}})), tool::ToolResult::error(QStringLiteral("Spec list is not available")));
}
