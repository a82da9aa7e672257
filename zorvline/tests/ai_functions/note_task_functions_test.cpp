// The note and task functions on a real space database.
#include "functions_fixture.h"
#include "../task_items/outside_writers.h"
#include "../service/picture_request_hook.h"
#include "fake_maker_server/fake_maker_server.h"

#include "features/note/service/note_service.h"
#include "features/task/service/task_service.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

using namespace zorv;
using namespace zorv::test;

namespace {

// Starts from an object, so an empty list gives {} and not null. A key given twice keeps its last
// value.
Json args(std::initializer_list<std::pair<const char *, Json>> values) {
    Json j = Json::object();
    for (const auto &[k, v] : values)
        j[k] = v;
    return j;
}

// Joined by blank lines, which makes each part a Markdown paragraph of its own; paragraphs(2)
// gives two of them, numbered from 1.
QString paragraphs(int count) {
    QStringList parts;
    for (int i = 1; i <= count; ++i)
        parts.append(QStringLiteral("第%1段 paragraph").arg(i));
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace

TEST_F(FunctionsTest, CreatedNotesAreStoredFromMarkdownAndFoundBySearch) {
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
    struct Case {
        const char *name;
        Json arguments;
        const char *title;
        // nullopt means no tags are stored at all; an array is stored as one string joined by
        // commas, so ["a", "b"] becomes "a,b".
        std::optional<QString> tags;
    } cases[] = {
        {"no title", args({{"content", "正文 alpha"}}), "无标题", std::nullopt},
        {"empty title", args({{"title", ""}, {"content", "正文 beta"}}), "", std::nullopt},
        {"tags", args({{"title", "标签 🏷"}, {"content", "正文 gamma"}, {"tags", Json::array({"a", "b"})}}), "标签 🏷",
         QStringLiteral("a,b")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json data = ok("create_note", c.arguments);
        const ZorvNote stored = *run(notes.queryNoteByUuid(data["noteId"].get<QString>()));
        EXPECT_EQ(stored.title.value_or(QStringLiteral("<none>")), fnText(c.title));
        EXPECT_EQ(data["title"], c.title);
        EXPECT_EQ(stored.tags, c.tags);
        EXPECT_EQ(stored.noteType, QStringLiteral("rich"));
        // These contents have no Markdown marks, so the plain text equals what was passed in.
        EXPECT_EQ(stored.textContent, c.arguments["content"].get<QString>());
        // The detail page of the new note is open.
        EXPECT_EQ(currentRoute(), QStringLiteral("/note/detail/") + stored.uuid);
    }
    // A title alone is not enough: content is the required argument of create_note, while title
    // may be left out.
    EXPECT_EQ(failure("create_note", args({{"title", "x"}})), fnText("content 参数不能为空"));

    // The preview: the first six non-empty texts; headings and quotes count, code and pictures do not
    // (a picture stored as the note's asset, served on 127.0.0.1).
    test::FakeMakerServer pictures(false);
    QImage png(4, 3, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray pngBytes;
    {
        // The inner scope closes the buffer before pngBytes is copied into the route's handler.
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
    }
    pictures.route("GET", QStringLiteral("a.png"),
                   [pngBytes](const test::FakeRequest &) { return test::FakeReply::raw(pngBytes, 200, "image/png"); });
    // The text puts a heading, a code block, a quote and a picture ahead of 20 paragraphs, so the
    // preview has to skip two kinds of block and still stop early.
    const QString markdown = QStringLiteral("# 标题\n\n```\ncode\n```\n\n> 引用\n\n![](%1a.png)\n\n").arg(pictures.baseUrl()) +
                             paragraphs(20);
    const Json created = ok("create_note", args({{"title", "预览"}, {"content", markdown}}));
    const ZorvNote withPreview = *run(notes.queryNoteByUuid(created["noteId"].get<QString>()));
    // Heading and quote take two of the six places, which leaves four for the paragraphs: the
    // fifth to the twentieth are cut.
    EXPECT_EQ(withPreview.previewContent.value_or(QString()),
              QStringLiteral("标题\n引用\n第1段 paragraph\n第2段 paragraph\n第3段 paragraph\n第4段 paragraph"));

    // Search: keyword in the Markdown, the service's cap of 20, the default of 10, previews of 100.
    for (int i = 0; i < 22; ++i)
        ok("create_note", args({{"title", QStringLiteral("批量 %1").arg(i)}, {"content", QString(150, u'长') + "needle"}}));
    // 22 notes match and 50 are asked for, so a count of 20 can only come from the cap.
    const Json found = ok("search_notes", args({{"keyword", "needle"}, {"limit", 50}}));
    EXPECT_EQ(found["count"], 20);
    // The keyword stands after 150 characters and the preview ends at 100, so a match is made on
    // the whole text and the preview need not show the keyword.
    EXPECT_EQ(found["notes"][0]["preview"].get<QString>(), QString(100, u'长'));
    EXPECT_EQ(ok("search_notes", args({{"keyword", "needle"}}))["count"], 10);
    // Finds the note of the third case above by a word that is only in its content.
    EXPECT_EQ(ok("search_notes", args({{"keyword", "gamma"}}))["notes"][0]["title"], "标签 🏷");
    // Deleting an id that has no note still succeeds and gives the id back.
    EXPECT_EQ(ok("delete_note", args({{"noteId", "no-such-note"}}))["noteId"], "no-such-note");
}

TEST_F(FunctionsTest, UpdateNoteReplacesOrAppendsTextAndRefusesOtherKinds) {
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
    const QString id = ok("create_note", args({{"title", "原文"}, {"content", "旧的 words"}}))["noteId"].get<QString>();

    // Without append the new content takes the place of the old, and the answer says so with
    // appended false.
    const Json replaced = ok("update_note", args({{"noteId", id}, {"content", "新的 text"}}));
    EXPECT_EQ(replaced["appended"], false);
    ZorvNote note = *run(notes.queryNoteByUuid(id));
    EXPECT_EQ(note.textContent, QStringLiteral("新的 text"));
    EXPECT_EQ(note.previewContent, QStringLiteral("新的 text"));
    // A keyword search no longer finds the old words.
    EXPECT_EQ(ok("search_notes", args({{"keyword", "words"}}))["count"], 0);

    EXPECT_EQ(ok("update_note", args({{"noteId", id}, {"content", "追加"}, {"append", true}}))["appended"], true);
    note = *run(notes.queryNoteByUuid(id));
    // Appended text starts on a new line after the existing text, and the preview is built again
    // from both.
    EXPECT_EQ(note.textContent, QStringLiteral("新的 text\n追加"));
    EXPECT_EQ(note.previewContent, QStringLiteral("新的 text\n追加"));
    // Neither update passed a title, so the original one must still be there.
    EXPECT_EQ(note.title, QStringLiteral("原文"));

    // Stored through the service, since create_note makes notes of type "rich" and the refusal
    // needs another kind.
    ZorvNote mindMap;
    mindMap.title = QStringLiteral("导图");
    mindMap.noteType = QStringLiteral("mindmap");
    mindMap.noteContent = QStringLiteral(R"({"root":{}})");
    const ZorvNote storedMap = *run(notes.createNote(mindMap));
    // A missing noteId and an empty one fail with different texts: the first as an absent
    // argument, the second as a note that is not found.
    struct Case {
        Json arguments;
        const char *error;
    } cases[] = {
        {args({{"content", "x"}}), "笔记ID不存在"},
        {args({{"noteId", id}}), "content 参数不能为空"},
        {args({{"noteId", ""}, {"content", "x"}}), "笔记不存在"},
        {args({{"noteId", storedMap.uuid}, {"content", "x"}}), "不支持修改此类型的笔记"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failure("update_note", c.arguments), fnText(c.error)) << c.arguments.dump();
    // The refused call must leave the mind map's JSON exactly as it was.
    EXPECT_EQ(run(notes.queryNoteByUuid(storedMap.uuid))->noteContent, mindMap.noteContent);
}

// A note deleted or gone while update_note converts its Markdown (a picture it names is being
// fetched) is not written back, and the call says so instead of reporting success.
TEST_F(FunctionsTest, UpdateNoteOfANoteRemovedMeanwhileFailsAndWritesNothing) {
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
    struct Case {
        const char *name;
        // The uuid is taken by value, so the coroutine owns its copy across each co_await.
        std::function<QCoro::Task<>(QString uuid)> remove;
    };
    // These lambdas are coroutines that reach their captures through the closure object. Keeping
    // them in this vector keeps the closures alive until the removal has finished; a temporary
    // lambda would be gone at the first suspension.
    const std::vector<Case> cases = {
        {"deleted in the note list",
         [&](QString uuid) -> QCoro::Task<> {
             const QStringList uuids{uuid};
             co_await notes.deleteNote(uuids);
         }},
        {"row gone from the database",
         [&](QString uuid) -> QCoro::Task<> {
             // Goes around NoteServiceImpl and removes the row with plain SQL, so the update can
             // learn of it only from the database.
             const QString path = co_await SpaceUtil::getDatabasePath(spaceId);
             auto db = co_await LocalDatabase::getInstance(path);
             co_await db->execute(QStringLiteral("DELETE FROM zorv_note WHERE uuid = ?"), sqlArgs(uuid));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = ok("create_note", args({{"title", "将删"}, {"content", "原来的"}}))["noteId"].get<QString>();
        // The id is captured by value and the case by reference; both outlast the hook, which
        // lives in the same loop pass.
        std::function<QCoro::Task<>()> step = [&c, id]() { return c.remove(id); };
        PictureRequestHook pictures(step);
        EXPECT_EQ(failure("update_note", args({{"noteId", id}, {"content", pictures.markdown(QStringLiteral("新的"))}})),
                  fnText("笔记不存在"));
        // One request proves that the conversion had begun, so the failure comes from the removal
        // on the way and not from a first lookup that found nothing.
        EXPECT_EQ(pictures.requests(), 1);
        // Checks that the update did not insert the note again.
        EXPECT_FALSE(run(notes.queryNoteByUuid(id)));
    }
}

TEST_F(FunctionsTest, CurrentNoteComesFromThePageThenFromTheSessionContext) {
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
    const QString rich = ok("create_note", args({{"title", "富文本"}, {"content", "# 标题\n\n内容"}, {"tags", Json::array({"x", "y"})}}))["noteId"].get<QString>();
    ZorvNote mindMap;
    mindMap.title = QStringLiteral("导图");
    mindMap.noteType = QStringLiteral("mindmap");
    mindMap.noteContent = QStringLiteral(R"({"root":{}})");
    const QString map = run(notes.createNote(mindMap))->uuid;

    // The page is opened with its noteId parameter, and that page answers before any session
    // context is asked.
    openPage(QStringLiteral("/note/detail/") + rich, QVariantMap{{QStringLiteral("noteId"), rich}});
    Json data = ok("current_note");
    EXPECT_EQ(data["noteType"], "rich");
    // A rich note is handed back as Markdown, heading mark included, and its tags as an array
    // again although they are stored as one string.
    EXPECT_EQ(data["content"].get<QString>(), QStringLiteral("# 标题\n\n内容"));
    EXPECT_EQ(data["tags"], Json::array({"x", "y"}));

    openPage(QStringLiteral("/note/detail/") + map, QVariantMap{{QStringLiteral("noteId"), map}});
    // A mind map has no Markdown form here; its stored JSON comes back as a string.
    EXPECT_EQ(ok("current_note")["content"], R"({"root":{}})");

    // On a task page the session's note context answers, without "noteType".
    openPage(QStringLiteral("/task"));
    EXPECT_EQ(failure("current_note"), fnText("当前没有打开的笔记")); // no context service yet
    setSessionContext(FunctionContextType::note, rich);
    data = ok("current_note");
    // The missing key shows that the answer came from the session context, because the page's
    // answer above carries noteType.
    EXPECT_FALSE(data.contains("noteType"));
    EXPECT_EQ(data["noteId"].get<QString>(), rich);
    // The lookup would answer for any session, so this failure shows that a call without a session
    // id does not use the context.
    EXPECT_EQ(failure("current_note", Json::object(), std::nullopt, std::nullopt), fnText("当前没有打开的笔记"));
    // Three different failures are kept apart: no context at all, a note context without an id,
    // and an id whose note does not exist.
    setSessionContext(FunctionContextType::note, std::nullopt);
    EXPECT_EQ(failure("current_note"), fnText("笔记ID不存在"));
    setSessionContext(FunctionContextType::note, QStringLiteral("gone"));
    EXPECT_EQ(failure("current_note"), fnText("笔记不存在"));
}

TEST_F(FunctionsTest, TaskPriorityStatusAndDatesFollowTheirRules) {
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
    // "high" stores difficulty 5 and sets both urgency and importance; "low" stores 1. No priority
    // and an unknown word both fall back to 3 with the flags off.
    struct Create {
        const char *priority;
        qint64 difficulty;
        bool urgent;
    } creates[] = {{"high", 5, true}, {"low", 1, false}, {nullptr, 3, false}, {"urgent!", 3, false}};
    QStringList ids;
    for (const Create &c : creates) {
        // The third case has a null priority, which must not be streamed as a string.
        SCOPED_TRACE(c.priority ? c.priority : "none");
        Json a = args({{"title", "任务"}, {"dueDate", "2025-03-01"}});
        if (c.priority)
            a["priority"] = c.priority;
        const Json data = ok("create_task", a);
        EXPECT_EQ(data["status"], "pending");
        const ZorvTask task = *run(tasks.queryTask(data["taskId"].get<QString>()));
        EXPECT_EQ(task.difficulty, c.difficulty);
        // An unset flag counts as false here, so the test does not tell null from false.
        EXPECT_EQ(task.urgency.value_or(false), c.urgent);
        EXPECT_EQ(task.importance.value_or(false), c.urgent);
        EXPECT_TRUE(task.completeDate.has_value());
        ids.append(task.uuid);
    }
    // The open task page reports "in_progress" and "high" for the urgent one; the search "pending".
    openPage(QStringLiteral("/task/detail/") + ids[0]);
    Json current = ok("current_task");
    EXPECT_EQ(current["status"], "in_progress");
    EXPECT_EQ(current["priority"], "high");
    EXPECT_EQ(current["taskId"].get<QString>(), ids[0]);
    // All four tasks match and were created as pending, so whichever comes first gives the same
    // status.
    EXPECT_EQ(ok("search_tasks", args({{"keyword", "任务"}}))["tasks"][0]["status"], "pending");

    // The rows are applied one after another to the same task, created as "low", so each
    // expectation includes what the earlier rows left. "high" sets difficulty 5 and urgent, and
    // the status turns to "in_progress" without being asked for. "low" then brings difficulty back
    // to 1 but leaves urgent set, so the status stays. Reordering the rows changes the expected
    // values.
    struct Update {
        Json arguments;
        const char *status;
        qint64 difficulty;
        bool urgent;
        bool dated;
    } updates[] = {
        {args({{"status", "cancelled"}}), "pending", 1, false, true},
        {args({{"status", "in_progress"}, {"priority", "urgent!"}}), "pending", 1, false, true},
        {args({{"priority", "high"}}), "in_progress", 5, true, true},
        {args({{"priority", "low"}, {"title", nullptr}}), "in_progress", 1, true, true},
        {args({{"dueDate", "not a date"}}), "in_progress", 1, true, false},
        {args({{"status", "completed"}}), "completed", 1, true, false},
    };
    for (const Update &u : updates) {
        SCOPED_TRACE(u.arguments.dump());
        Json a = u.arguments;
        a["taskId"] = ids[1];
        EXPECT_EQ(ok("update_task", a)["status"], u.status);
        const ZorvTask task = *run(tasks.queryTask(ids[1]));
        EXPECT_EQ(task.difficulty, u.difficulty);
        EXPECT_EQ(task.urgency.value_or(false), u.urgent);
        // A date that cannot be read clears the stored one, and the following update without
        // dueDate does not bring it back.
        EXPECT_EQ(task.completeDate.has_value(), u.dated);
        // No row changes the name: a null title counts as not given.
        EXPECT_EQ(task.name, QStringLiteral("任务"));
    }
    // As with notes, a missing id is an argument error, while an empty one is looked up and not
    // found.
    EXPECT_EQ(failure("update_task", args({{"title", "x"}})), fnText("taskId 参数不能为空"));
    EXPECT_EQ(failure("update_task", args({{"taskId", ""}})), fnText("任务不存在"));
    EXPECT_EQ(failure("create_task", args({{"title", ""}})), fnText("title 参数不能为空"));
}

TEST_F(FunctionsTest, TaskItemsBelongToATaskAndFormItsTree) {
    const QString task = ok("create_task", args({{"title", "树"}}))["taskId"].get<QString>();
    // Items of a task or parent that is not there are refused.
    EXPECT_EQ(failure("create_task_item", args({{"taskId", "no-task"}, {"title", "a"}})), fnText("任务不存在"));
    EXPECT_EQ(failure("create_task_item", args({{"taskId", task}, {"title", "a"}, {"parentNodeId", "no-item"}})),
              fnText("父任务项不存在"));
    EXPECT_EQ(failure("create_task_item", args({{"title", "a"}})), fnText("taskId 参数不能为空"));
    // Without a parent the key is left out altogether, which makes the item a root of the task's
    // tree.
    const auto item = [&](const char *title, const QString &parent = QString()) {
        Json a = args({{"taskId", task}, {"title", title}});
        if (!parent.isEmpty())
            a["parentNodeId"] = parent;
        return ok("create_task_item", a)["taskItemId"].get<QString>();
    };
    const QString a = item("a");
    const QString a1 = item("a1", a);
    const QString a1x = item("a1x", a1);
    const QString b = item("b");
    item("b1", b);
    // a1 is completed while its child a1x stays open; the filtered tree below depends on this
    // pair.
    ok("update_task_item", args({{"taskItemId", a1}, {"completed", true}}));

    const Json tree = ok("query_task_tree", args({{"taskId", task}}));
    // totalItems counts every depth, a, a1, a1x, b and b1, while taskTree holds only the two
    // roots.
    EXPECT_EQ(tree["totalItems"], 5);
    ASSERT_EQ(tree["taskTree"].size(), 2u);
    EXPECT_EQ(tree["taskTree"][0]["title"], "a");
    EXPECT_EQ(tree["taskTree"][0]["children"][0]["children"][0]["title"], "a1x");
    // A leaf has no "children" key at all, rather than an empty array.
    EXPECT_FALSE(tree["taskTree"][0]["children"][0]["children"][0].contains("children"));
    // A completed item hides with its descendants, which still count when open.
    const Json open = ok("query_task_tree", args({{"taskId", task}, {"includeCompleted", false}}));
    // Only a1 is left out of the count: 5 - 1 = 4. a1x is counted although the tree no longer
    // shows it, since its parent is hidden and a has no visible child left.
    EXPECT_EQ(open["totalItems"], 4);
    EXPECT_FALSE(open["taskTree"][0].contains("children"));
    EXPECT_EQ(failure("query_task_tree", args({{"taskId", "none"}})), fnText("任务不存在"));

    // search_task_items: by task, by completion, default limit 50.
    EXPECT_EQ(ok("search_task_items", args({{"taskId", task}}))["count"], 5);
    EXPECT_EQ(ok("search_task_items", args({{"taskId", task}, {"completed", true}}))["count"], 1);
    EXPECT_EQ(ok("search_task_items", args({{"taskId", task}, {"completed", false}}))["count"], 4);
    for (int i = 0; i < 55; ++i)
        item("many");
    // The task now has 5 + 55 = 60 items, so the default limit of 50 is what stops the count.
    EXPECT_EQ(ok("search_task_items")["count"], 50);
    // Items are not tasks: the search still finds the one task.
    EXPECT_EQ(ok("search_tasks")["count"], 1);

    // update_task_item finds any item by id, also one behind the 500 newest.
    for (int i = 0; i < 500; ++i)
        item("filler");
    // a1x was the third item created, with b, b1, 55 and 500 more after it, so 557 newer items
    // stand before it.
    EXPECT_EQ(ok("update_task_item", args({{"taskItemId", a1x}, {"title", "改名"}}))["title"], "改名");
    // Only the prefix is compared; the reason follows it.
    EXPECT_TRUE(failure("update_task_item", args({{"taskItemId", "none"}})).startsWith(fnText("更新任务项失败: ")));

    // The selected item of the task page.
    openPage(QStringLiteral("/task/detail/") + task,
             QVariantMap{{QStringLiteral("task_id"), task}, {QStringLiteral("task_node_id"), b}});
    EXPECT_EQ(ok("current_task_item")["title"], "b");
    // The same item without the task_id parameter: the item does not count as selected, although
    // the task id is in the route.
    openPage(QStringLiteral("/task/detail/") + task, QVariantMap{{QStringLiteral("task_node_id"), b}});
    EXPECT_EQ(failure("current_task_item"), fnText("当前没有选中的任务项"));
    EXPECT_EQ(ok("current_task")["taskId"].get<QString>(), task); // from the route path
    EXPECT_EQ(ok("delete_task_item", args({{"taskItemId", b}}))["taskItemId"].get<QString>(), b);
}

// The assistant gives and reads estimated times in minutes; the rows hold milliseconds, which the
// task pages show.
TEST_F(FunctionsTest, EstimatedTimesAreMinutesToTheAssistantAndMillisecondsInTheRows) {
    const QString task = ok("create_task", args({{"title", "估时"}}))["taskId"].get<QString>();
    const Json made = ok("create_task_item", args({{"taskId", task}, {"title", "收集销售数据"}, {"estimatedTime", 30}}));
    const QString id = made["taskItemId"].get<QString>();
    // Reads the row through the service, past the function's own conversion. A missing item gives
    // nullopt, so the comparison fails instead of reading an empty list.
    auto stored = [&]() -> std::optional<std::int64_t> {
        const QList<ZorvTaskNode> items = test::run(TaskServiceImpl::getInstance(spaceId).queryTaskNodesByUuids(QStringList{id}));
        if (items.isEmpty())
            return std::nullopt;
        return items.first().estimatedTime;
    };
    // 30 minutes are 30 * 60000 = 1,800,000 milliseconds.
    EXPECT_EQ(stored(), 30 * 60000);
    ok("update_task_item", args({{"taskItemId", id}, {"estimatedTime", 90}}));
    EXPECT_EQ(stored(), 90 * 60000);
    // Reading converts back: the stored 5,400,000 is reported as 90.
    EXPECT_EQ(ok("search_task_items", args({{"taskId", task}}))["taskItems"][0]["estimatedTime"], 90);
    EXPECT_EQ(failure("update_task_item", args({{"taskItemId", id}, {"estimatedTime", -5}})), fnText("estimatedTime 参数无效"));
    // The refused negative value must not have touched the row.
    EXPECT_EQ(stored(), 90 * 60000);
}

// The assistant's update functions read a task or item and write it an await later; meanwhile
// another device renames or deletes it. Each writes only the fields it was given over the row as
// stored, so the rename stays and its answer shows the stored row; a row deleted meanwhile stays
// deleted and the function fails as for a missing one. With nothing in between, as before.
TEST_F(FunctionsTest, UpdatesWriteOnlyTheirFieldsOverAnOutsideChangeAndNeverReviveADeletedRow) {
    using Change = outside::ChangeBeforeNextWrite::Change;
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
    const QString otherName = QStringLiteral("另一台设备的名字 😀");
    enum class Between { nothing, renamed, deleted };
    // Two functions times three kinds of interference make six runs, each with a new task and
    // item.
    for (const bool onItem : {false, true}) {
        for (const Between between : {Between::nothing, Between::renamed, Between::deleted}) {
            SCOPED_TRACE(std::string(onItem ? "update_task_item" : "update_task") + " / " + std::to_string(int(between)));
            const QString task = ok("create_task", args({{"title", "助手的任务"}}))["taskId"].get<QString>();
            const QString item =
                ok("create_task_item", args({{"taskId", task}, {"title", "助手的任务项"}}))["taskItemId"].get<QString>();
            const QString id = onItem ? item : task;
            // Created only after both rows are stored, so their own writes do not set off the
            // outside change. It stays empty in the undisturbed run.
            std::optional<outside::ChangeBeforeNextWrite> elsewhere;
            if (between != Between::nothing)
                elsewhere.emplace(spaceId, onItem ? QStringLiteral("taskNode") : QStringLiteral("task"), id,
                                  between == Between::deleted ? Change::remove : Change::rename, otherName);
            // No title is passed, so any change of name can only come from outside.
            const Json arguments = onItem ? args({{"taskItemId", item}, {"estimatedTime", 45}})
                                          : args({{"taskId", task}, {"priority", "high"}});
            const char *function = onItem ? "update_task_item" : "update_task";
            if (between == Between::deleted) {
                const QString error = failure(function, arguments);
                // The failure for an id that was never stored.
                Json missing = arguments;
                // The same arguments with an unknown id give the reference text: a row that
                // vanishes halfway must fail just like one that never existed.
                missing[onItem ? "taskItemId" : "taskId"] = "never-stored";
                EXPECT_EQ(error, failure(function, missing));
                EXPECT_TRUE(error.contains(onItem ? fnText("任务项不存在") : fnText("任务不存在"))) << error.toStdString();
                if (elsewhere) {
                    // Without this check the test could pass although the outside change never
                    // took place.
                    EXPECT_TRUE(elsewhere->landed());
                }
                if (onItem)
                    EXPECT_TRUE(run(tasks.queryTaskNodesByUuids({item})).isEmpty());
                else
                    EXPECT_FALSE(run(tasks.queryTask(task)));
                // The checks below read a successful answer and a stored row, and a deleted one
                // has neither.
                continue;
            }
            const Json data = ok(function, arguments);
            if (elsewhere) {
                EXPECT_TRUE(elsewhere->landed());
            }
            const QString expectedName =
                between == Between::renamed ? otherName : fnText(onItem ? "助手的任务项" : "助手的任务");
            // The answer must show the row as it is now stored, so after a rename it carries the
            // other device's name and not the one read at the start.
            EXPECT_EQ(data["title"].get<QString>(), expectedName);
            if (onItem) {
                const QList<ZorvTaskNode> now = run(tasks.queryTaskNodesByUuids({item}));
                // Fatal, because first() below needs an item in the list.
                ASSERT_EQ(now.size(), 1);
                EXPECT_EQ(now.first().name, expectedName);
                EXPECT_EQ(now.first().estimatedTime, 45 * 60000); // minutes given, milliseconds stored
            } else {
                const ZorvTask now = *run(tasks.queryTask(task));
                EXPECT_EQ(now.name, expectedName);
                // "high" is stored as difficulty 5 with urgent set, next to the name that was
                // kept.
                EXPECT_EQ(now.difficulty, 5);
                EXPECT_EQ(now.urgency, true);
            }
        }
    }
}

TEST_F(FunctionsTest, NavigationPushesPageItemsWithoutAsking) {
    // The open functions do not check that their target exists: "n-unknown" is navigated to all
    // the same. Only a missing or empty id or an unknown page name fails.
    struct Case {
        const char *name;
        Json arguments;
        const char *route; // nullptr: fails with `error`
        const char *error;
    } cases[] = {
        {"navigate_to", args({{"page", "设置"}}), "/settings", nullptr},
        {"navigate_to", args({{"page", "笔记"}}), "/note", nullptr},
        {"navigate_to", args({{"page", "文档"}}), "/doc", nullptr},
        {"navigate_to", args({{"page", "任务详情"}, {"params", args({{"taskId", "t1"}})}}), "/task/detail/t1", nullptr},
        {"navigate_to", args({{"page", "笔记详情"}}), nullptr, "导航到笔记详情需要 noteId"},
        {"navigate_to", args({{"page", "文档详情"}}), nullptr, "导航到文档详情需要 docGroupId"},
        {"navigate_to", args({{"page", "首页"}}), nullptr, "未知的页面: 首页"},
        {"open_note", args({{"noteId", "n-unknown"}}), "/note/detail/n-unknown", nullptr},
        {"open_task", args({{"taskId", "t2"}}), "/task/detail/t2", nullptr},
        {"open_doc", args({{"docId", "d1"}}), "/doc/group/d1", nullptr},
        {"open_task", args({{"taskId", ""}}), nullptr, "任务ID不能为空"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        // Cleared for each case, so a request can be tied to the call that raised it.
        asked.clear();
        const QString before = currentRoute();
        const FunctionResult r = call(c.name, c.arguments);
        // Lets queued events run, so that a permission request raised late would be seen by the
        // next check.
        pump();
        EXPECT_TRUE(asked.isEmpty());
        if (c.route) {
            ASSERT_TRUE(r.isSuccess) << r.error.value_or(QString()).toStdString();
            // The route may change after the call has already returned, so it is waited for.
            EXPECT_TRUE(waitUntil([&] { return currentRoute() == fnText(c.route); }, std::chrono::seconds(5)))
                << currentRoute().toStdString();
        } else {
            EXPECT_EQ(r.error.value_or(QString()), fnText(c.error));
            // A failed call must leave the user on the page that was open.
            EXPECT_EQ(currentRoute(), before);
        }
    }
    EXPECT_EQ(ok("navigate_to", args({{"page", "设置"}})),
              Json::parse(R"({"action":"navigated","page":"设置","message":"已导航到 设置"})"));
    const Json doc = ok("open_doc", args({{"docId", "d9"}}));
    EXPECT_EQ(doc["docGroupId"], "d9");
    const auto &params = GlobalRouteHistoryService::instance().currentItem()->params;
    // The one docId fills both roles: it is returned as docGroupId and also passed to the page as
    // docNodeId.
    EXPECT_EQ(params->value(QStringLiteral("docNodeId")).toString(), QStringLiteral("d9"));
}

// A damaged space database: the assistant's note and task functions fail with the text that
// names the damage and what to do, never SQLite's own phrase, and the file stays as it is.
TEST_F(FunctionsTest, FunctionsOverADamagedSpaceSayThatItIsDamaged) {
    // Thirty notes give the file some content, so that cutting it in half takes away pages the
    // database still refers to.
    for (int i = 0; i < 30; ++i)
        ok("create_note", args({{"title", QStringLiteral("周报 %1").arg(i)}, {"content", "正文"}}));
    const QString path = run(SpaceUtil::getDatabasePath(spaceId));
    // The database is closed before the file is cut, so the next call has to open the damaged file
    // afresh and cannot answer from an open connection.
    run(LocalDatabase::close());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The first half stays, and with it SQLite's header at the start, so the file still looks
        // like a database and fails only when its pages are read.
        f.resize(f.size() / 2);
    }
    // Taken after the cut, to show at the end that neither function repaired, replaced or extended
    // the file.
    const qint64 size = QFileInfo(path).size();
    // No task was ever created here, yet search_tasks must report the damage too and not an empty
    // result.
    for (const char *function : {"search_notes", "search_tasks"}) {
        const QString text = failure(function, args({{"keyword", "周报"}}));
        EXPECT_TRUE(text.contains(fnText("空间数据库已损坏"))) << function << ": " << text.toStdString();
        // "malformed" is from SQLite's own message for a corrupt file, which must not reach the
        // assistant.
        EXPECT_FALSE(text.contains(QStringLiteral("malformed"))) << text.toStdString();
    }
    EXPECT_EQ(QFileInfo(path).size(), size);
}
