// The task tools on what hangs under a task item or a task: the item's note, its files,
// issues and links, and the task's event records.
#include "features/mcp/service/tools/task_tools.h"

#include "features/mcp/service/tools/mcp_tool_support.h"
#include "features/mcp/service/tools/task_tool_support.h"
#include "features/note/service/note_utils.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"

#include <QDateTime>

namespace zorv {
namespace {

// One tool creates and updates: it looks for a note on the node, converts the Markdown, then picks
// the matching write. The service reference is taken once, so the read and the write go to the
// same space even if the current space changes during an await.
QCoro::Task<Json> createTaskNoteBody(Json arguments) {
    const QString nodeId = taskText(arguments, "taskNodeId").value_or(QString());
    const QString content = taskText(arguments, "content").value_or(QString());
    TaskServiceImpl &service = currentTaskService();
    auto reading = service.queryTaskNodeNote(nodeId);
    const std::optional<ZorvTaskNodeNoteRecord> existing = co_await std::move(reading);
    auto converting = NoteUtils::convertMarkdownToNote(content);
    const std::optional<QString> json = co_await std::move(converting);
    // The conversion comes before both writes, so content that cannot be converted leaves a stored
    // note as it was.
    if (!json)
        throw TaskToolRefusal{QStringLiteral("笔记内容转换失败")};
    std::optional<ZorvTaskNodeNoteRecord> stored;
    if (existing) {
        auto updating = service.updateTaskNodeNote(nodeId, *json);
        stored = co_await std::move(updating);
    } else {
        auto creating = service.createTaskNodeNote(nodeId, *json);
        stored = co_await std::move(creating);
    }
    Json data = Json::object();
    // The id comes from the record the write hands back, not from the one read earlier; without
    // such a record it is null.
    data["noteId"] = stored ? Json(stored->uuid) : Json();
    data["taskNodeId"] = nodeId;
    Json answer = taskDataAnswer(std::move(data));
    // taskDataAnswer sets no message, so it is added afterwards. The wording rests on the lookup
    // made before the write and so names the branch that ran.
    answer["message"] = existing ? "笔记更新成功" : "笔记创建成功";
    co_return answer;
}

QCoro::Task<Json> queryTaskNoteBody(Json arguments) {
    const QString nodeId = taskText(arguments, "taskNodeId").value_or(QString());
    auto reading = currentTaskService().queryTaskNodeNote(nodeId);
    const std::optional<ZorvTaskNodeNoteRecord> note = co_await std::move(reading);
    Json data = Json::object();
    // A node without a note is a success with null content and a message. The noteId and
    // updateTime keys are left out here, so a reader must not count on them.
    if (!note) {
        data["taskNodeId"] = nodeId;
        data["content"] = nullptr;
        Json answer = taskDataAnswer(std::move(data));
        answer["message"] = "该任务节点暂无笔记";
        co_return answer;
    }
    // A note row without content is converted as empty text. A conversion that yields nothing
    // gives null content, not a failure of the tool.
    auto converting = NoteUtils::convertNoteToMarkdown(note->content.value_or(QString()));
    const std::optional<QString> markdown = co_await std::move(converting);
    data["noteId"] = note->uuid;
    data["taskNodeId"] = nodeId;
    data["content"] = markdown ? Json(*markdown) : Json();
    data["updateTime"] = mcpTime(note->updateTime);
    co_return taskDataAnswer(std::move(data));
}

Json taskFileObject(const ZorvTaskNodeFile &file) {
    Json o = Json::object();
    // A record without a file id of its own is reported under its row uuid, so the key has a value
    // in either case.
    o["fileId"] = file.fileId.value_or(file.uuid);
    o["taskNodeId"] = taskTextOrEmpty(file.taskNodeId);
    o["fileName"] = taskTextOrEmpty(file.fileName);
    o["filePath"] = taskTextOrEmpty(file.filePath);
    o["fileUrl"] = taskTextOrEmpty(file.fileUrl);
    o["createTime"] = mcpTime(file.createTime);
    return o;
}

QCoro::Task<Json> queryTaskFilesBody(Json arguments) {
    const QString nodeId = taskText(arguments, "taskNodeId").value_or(QString());
    // Both spellings of the flag are accepted. Left out, it is false, and the service gets it
    // together with the node id.
    const bool all = taskFlag(arguments, "isAll", "is_all").value_or(false);
    auto reading = currentTaskRecordsService().queryTaskFile(nodeId, all);
    const QList<ZorvTaskNodeFile> files = co_await std::move(reading);
    Json list = Json::array();
    for (const ZorvTaskNodeFile &file : files)
        list.push_back(taskFileObject(file));
    co_return taskListAnswer(std::move(list));
}

QCoro::Task<Json> attachTaskFileBody(Json arguments) {
    const QString nodeId = taskText(arguments, "taskNodeId").value_or(QString());
    const QString path = taskText(arguments, "filePath").value_or(QString());
    // The description, when not empty, serves as the file name. Otherwise the name is what follows
    // the last slash: in "a/b/c.txt" that slash is at 3, so mid(4) gives "c.txt". A path without a
    // slash gives -1 + 1 = 0 and is taken whole.
    const QString description = taskText(arguments, "description").value_or(QString());
    // An id sent by the caller is kept, though the tool's schema does not list one. Without it the
    // current time in milliseconds since the epoch, written as decimal digits, becomes the id.
    const QString fileId =
        taskText(arguments, "fileId").value_or(QString::number(QDateTime::currentMSecsSinceEpoch()));
    ZorvTaskNodeFile file;
    file.fileId = fileId;
    file.taskNodeId = nodeId;
    // The path is only recorded: the file is neither read nor copied.
    file.fileName = description.isEmpty() ? path.mid(path.lastIndexOf(u'/') + 1) : description;
    file.filePath = path;
    file.createTime = Moment::now();
    // Copied from the creation time, not read from the clock again, so a new record shows two
    // equal times.
    file.updateTime = file.createTime;
    auto creating = currentTaskRecordsService().createTaskFile(file);
    co_await std::move(creating);
    // The answer names the file id and not the row's uuid, because detach_task_file looks records
    // up by file id.
    co_return taskChanged("fileId", fileId, "文件关联成功");
}

QCoro::Task<Json> updateTaskFileBody(Json) {
    throw TaskToolRefusal{QStringLiteral("更新文件功能待完善")};
    co_return Json();
}

QCoro::Task<Json> detachTaskFileBody(Json arguments) {
    const QString id = taskText(arguments, "fileId").value_or(QString());
    TaskRecordsServiceImpl &service = currentTaskRecordsService();
    // The tools report an attachment by its file id: detach the records that carry it.
    auto finding = service.queryTaskFilesById(id);
    const QList<ZorvTaskNodeFile> files = co_await std::move(finding);
    // The service deletes by row uuid, so each record found is deleted in turn, and attachments
    // that share a file id go together. With no match the loop does nothing and the answer is the
    // same. A delete that throws ends the loop and leaves the later records in place.
    for (const ZorvTaskNodeFile &file : files) {
        auto deleting = service.deleteTaskFile(file.uuid);
        co_await std::move(deleting);
    }
    co_return taskChanged("fileId", id, "文件关联已取消");
}

QCoro::Task<Json> createTaskIssueBody(Json arguments) {
    ZorvTaskNodeIssue issue;
    // A missing argument is stored as empty text, since the body itself does not refuse it; the
    // same holds for the title.
    issue.taskNodeId = taskText(arguments, "taskNodeId").value_or(QString());
    issue.title = taskText(arguments, "title").value_or(QString());
    issue.createTime = Moment::now();
    issue.updateTime = issue.createTime;
    auto creating = currentTaskRecordsService().createTaskIssue(issue);
    co_await std::move(creating);
    // The id is read from the local record once the await is over, not from a result of the
    // service.
    co_return taskChanged("issueId", issue.uuid, "问题创建成功");
}

QCoro::Task<Json> queryTaskIssuesBody(Json arguments) {
    // The query accepts the snake_case spelling as well, while create_task_issue reads taskNodeId
    // alone. A missing id goes to the service as empty text.
    const QString nodeId = taskText(arguments, "taskNodeId", "task_node_id").value_or(QString());
    auto reading = currentTaskRecordsService().queryTaskIssue(nodeId);
    const QList<ZorvTaskNodeIssue> issues = co_await std::move(reading);
    Json list = Json::array();
    for (const ZorvTaskNodeIssue &issue : issues) {
        Json o = Json::object();
        o["issueId"] = issue.uuid;
        o["taskNodeId"] = taskTextOrEmpty(issue.taskNodeId);
        o["title"] = taskTextOrEmpty(issue.title);
        o["answer"] = taskTextOrEmpty(issue.answer);
        list.push_back(std::move(o));
    }
    co_return taskListAnswer(std::move(list));
}

// The update loads the stored issue, changes it in memory and writes it back. A title or answer
// that is absent or null keeps its stored value; an empty text replaces it.
QCoro::Task<Json> updateTaskIssueBody(Json arguments) {
    const QString id = taskText(arguments, "issueId").value_or(QString());
    const std::optional<QString> title = taskText(arguments, "title");
    const std::optional<QString> answerText = taskText(arguments, "answer");
    TaskRecordsServiceImpl &service = currentTaskRecordsService();
    auto finding = service.queryTaskIssueByUuid(id);
    std::optional<ZorvTaskNodeIssue> issue = co_await std::move(finding);
    // Thrown as a runtime_error and not as a TaskToolRefusal, so this text is answered behind the
    // tool's prefix.
    if (!issue)
        throw std::runtime_error("Exception: 问题不存在");
    if (title)
        issue->title = *title;
    if (answerText)
        issue->answer = *answerText;
    issue->updateTime = Moment::now();
    // The whole record is written back, so fields the call did not name carry the values read a
    // moment before.
    auto updating = service.updateTaskIssue(*issue);
    co_await std::move(updating);
    co_return taskChanged("issueId", id, "问题更新成功");
}

QCoro::Task<Json> deleteTaskIssueBody(Json arguments) {
    const QString id = taskText(arguments, "issueId").value_or(QString());
    auto deleting = currentTaskRecordsService().deleteTaskIssue(id);
    // A failure of the deletion surfaces at this await. Without it the success answer would be
    // built before the outcome is known.
    co_await std::move(deleting);
    co_return taskChanged("issueId", id, "问题删除成功");
}

QCoro::Task<Json> createTaskLinkBody(Json arguments) {
    ZorvTaskNodeLink link;
    link.taskNodeId = taskText(arguments, "taskNodeId").value_or(QString());
    // The url argument lives in the record's link field; query_task_links reports it under url
    // again.
    link.link = taskText(arguments, "url").value_or(QString());
    link.title = taskText(arguments, "title").value_or(QString());
    link.createTime = Moment::now();
    link.updateTime = link.createTime;
    auto creating = currentTaskRecordsService().createTaskLink(link);
    co_await std::move(creating);
    co_return taskChanged("linkId", link.uuid, "链接创建成功");
}

QCoro::Task<Json> queryTaskLinksBody(Json arguments) {
    // As with the issues, both spellings are accepted and a missing id is passed on as empty text.
    const QString nodeId = taskText(arguments, "taskNodeId", "task_node_id").value_or(QString());
    auto reading = currentTaskRecordsService().queryTaskLink(nodeId);
    const QList<ZorvTaskNodeLink> links = co_await std::move(reading);
    Json list = Json::array();
    for (const ZorvTaskNodeLink &link : links) {
        Json o = Json::object();
        o["linkId"] = link.uuid;
        o["taskNodeId"] = taskTextOrEmpty(link.taskNodeId);
        o["url"] = taskTextOrEmpty(link.link);
        o["title"] = taskTextOrEmpty(link.title);
        list.push_back(std::move(o));
    }
    co_return taskListAnswer(std::move(list));
}

QCoro::Task<Json> deleteTaskLinkBody(Json arguments) {
    // A missing id becomes empty text and is handed to the service, whose throw, if there is one,
    // makes the failure answer.
    const QString id = taskText(arguments, "linkId").value_or(QString());
    auto deleting = currentTaskRecordsService().deleteTaskLink(id);
    co_await std::move(deleting);
    co_return taskChanged("linkId", id, "链接删除成功");
}

QCoro::Task<Json> createTaskRecordBody(Json arguments) {
    ZorvTaskNodeRecord record;
    record.taskId = taskText(arguments, "taskId").value_or(QString());
    // The event type is stored as given; the names in the tool's description are examples, not a
    // fixed set checked here.
    record.eventType = taskText(arguments, "eventType").value_or(QString());
    record.createTime = Moment::now();
    record.updateTime = record.createTime;
    auto creating = currentTaskRecordsService().createTaskNodeRecord(record);
    co_await std::move(creating);
    // The record's own uuid is answered, which is the id delete_task_record takes.
    co_return taskChanged("recordId", record.uuid, "记录创建成功");
}

QCoro::Task<Json> queryTaskRecordsBody(Json arguments) {
    const QString taskId = taskText(arguments, "taskId", "task_id").value_or(QString());
    QList<ZorvTaskNodeRecord> records;
    // Without a task id the service is not asked, and the answer is an empty list with count 0.
    // The issue and link queries differ here: they pass an empty id on.
    if (!taskId.isEmpty()) {
        auto reading = currentTaskRecordsService().queryTaskNodeRecordList(taskId);
        records = co_await std::move(reading);
    }
    Json list = Json::array();
    for (const ZorvTaskNodeRecord &record : records) {
        Json o = Json::object();
        o["recordId"] = record.uuid;
        o["taskId"] = taskTextOrEmpty(record.taskId);
        o["eventType"] = taskTextOrEmpty(record.eventType);
        o["createTime"] = mcpTime(record.createTime);
        list.push_back(std::move(o));
    }
    co_return taskListAnswer(std::move(list));
}

QCoro::Task<Json> deleteTaskRecordBody(Json arguments) {
    const QString id = taskText(arguments, "recordId").value_or(QString());
    auto deleting = currentTaskRecordsService().deleteTaskNodeRecord(id);
    co_await std::move(deleting);
    co_return taskChanged("recordId", id, "记录删除成功");
}

} // namespace

void registerTaskItemRecordTools(McpServer &server) {
    // Description text shared by the tools that take a node. addTaskTool copies it into a QString,
    // so the pointer is needed only while this function runs.
    const char *node = "任务节点ID（任务项ID）";
    addTaskTool(server, "create_task_note",
                "创建或更新任务节点笔记。当用户想要为任务项（子任务）添加、创建或更新笔记内容时使用此工具。",
                "操作笔记失败: ",
                {{"taskNodeId", "string", node, true}, {"content", "string", "笔记内容（Markdown格式）", true}},
                createTaskNoteBody);
    addTaskTool(server, "query_task_note", "查询任务节点笔记。当用户想要查看任务项（子任务）的笔记内容时使用此工具。",
                "查询笔记失败: ", {{"taskNodeId", "string", node, true}}, queryTaskNoteBody);
    // isAll is optional, and queryTaskFilesBody reads its absence as false.
    addTaskTool(server, "query_task_files",
                "查询任务项关联的文件列表。当用户想要查看某个任务项关联了哪些文件时使用此工具。", "查询文件失败: ",
                {{"taskNodeId", "string", node, true}, {"isAll", "boolean", "是否查询全部文件，包括已删除的"}},
                queryTaskFilesBody);
    // The description is optional because attachTaskFileBody can take the file name from the path.
    addTaskTool(server, "attach_task_file", "为任务项关联文件。当用户想要将某个文件关联到任务项时使用此工具。",
                "关联文件失败: ",
                {{"taskNodeId", "string", node, true},
                 {"filePath", "string", "文件路径", true},
                 {"description", "string", "文件描述（可选）"}},
                attachTaskFileBody);
    addTaskTool(server, "update_task_file", "更新任务文件的描述信息。当用户想要修改已关联文件的描述时使用此工具。",
                "更新文件失败: ",
                {{"fileId", "string", "文件ID", true}, {"description", "string", "新的文件描述", true}},
                updateTaskFileBody);
    // The id expected here is the fileId that attach_task_file and query_task_files report.
    addTaskTool(server, "detach_task_file", "取消任务项的文件关联。当用户想要移除任务项关联的某个文件时使用此工具。",
                "取消关联文件失败: ", {{"fileId", "string", "要取消关联的文件ID", true}}, detachTaskFileBody);
    addTaskTool(server, "create_task_issue", "为任务项创建问题记录。当用户想要记录、追踪任务项中遇到的问题时使用此工具。",
                "创建问题失败: ", {{"taskNodeId", "string", node, true}, {"title", "string", "问题标题", true}},
                createTaskIssueBody);
    // The node is optional in this schema and in that of query_task_links, unlike those of the
    // note and file queries.
    addTaskTool(server, "query_task_issues", "查询任务项的问题列表。当用户想要查看某个任务项存在的所有问题时使用此工具。",
                "查询问题失败: ", {{"taskNodeId", "string", node}}, queryTaskIssuesBody);
    // Only the issue id is required. A call with neither title nor answer still writes the issue
    // back, with a new update time.
    addTaskTool(server, "update_task_issue", "更新任务问题的标题或答案。当用户想要修改问题标题或添加解决方案时使用此工具。",
                "更新问题失败: ",
                {{"issueId", "string", "问题ID", true},
                 {"title", "string", "问题标题"},
                 {"answer", "string", "问题答案/解决方案"}},
                updateTaskIssueBody);
    addTaskTool(server, "delete_task_issue", "删除任务问题记录。当用户想要删除某个问题时使用此工具。", "删除问题失败: ",
                {{"issueId", "string", "要删除的问题ID", true}}, deleteTaskIssueBody);
    addTaskTool(server, "create_task_link", "为任务项创建链接。当用户想要为任务项添加网址链接时使用此工具。",
                "创建链接失败: ",
                {{"taskNodeId", "string", node, true},
                 {"url", "string", "链接地址", true},
                 {"title", "string", "链接标题"}},
                createTaskLinkBody);
    addTaskTool(server, "query_task_links", "查询任务项的链接列表。当用户想要查看某个任务项的所有链接时使用此工具。",
                "查询链接失败: ", {{"taskNodeId", "string", node}}, queryTaskLinksBody);
    addTaskTool(server, "delete_task_link", "删除任务链接。当用户想要删除某个任务链接时使用此工具。", "删除链接失败: ",
                {{"linkId", "string", "要删除的链接ID", true}}, deleteTaskLinkBody);
    // Event records hang on the task, so these three tools take a task id or a record id and no
    // node id.
    addTaskTool(server, "create_task_record",
                "为任务创建事件记录。当用户想要记录任务的某个事件（如开始计时、停止计时等）时使用此工具。",
                "创建记录失败: ",
                {{"taskId", "string", "任务ID", true}, {"eventType", "string", "事件类型（如startTimer, stopTimer等）", true}},
                createTaskRecordBody);
    addTaskTool(server, "query_task_records", "查询任务的工作记录列表。当用户想要查看某个任务的所有工作记录时使用此工具。",
                "查询记录失败: ", {{"taskId", "string", "任务ID"}}, queryTaskRecordsBody);
    addTaskTool(server, "delete_task_record", "删除任务工作记录。当用户想要删除某条工作记录时使用此工具。",
                "删除记录失败: ", {{"recordId", "string", "要删除的记录ID", true}}, deleteTaskRecordBody);
}

} // namespace zorv
