/*
 * Creates tasks from notes through ZorvNoteProvider::createTaskFromContent and checks the steps
 * that end up in the test space's task store. The steps come from one of three inputs: the
 * rich-text JSON in provider.content, an outline passed as the second argument, or the mind-map
 * controller passed as the first. The fixture builds the notes and reads the stored steps back as
 * short sorted strings, so a test compares plain lists. The last test takes the same path through
 * ZorvRichContentController, with its UI hooks replaced by recorders.
 */
#include "note_editor_fixtures.h"

#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "parts/editor/provider/note_task_outline.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node_info.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"

#include <QUuid>

using namespace zorv;
using namespace zorv::test::noteeditor;

namespace {

class NoteTaskCreationTest : public NoteEditorTest {
protected:
    TaskServiceImpl &tasks() { return TaskServiceImpl::getInstance(spaceId); }

    // Each step as "name<parent" ("name<" at the top), with "!" for a completed one; sorted.
    QStringList stepsOf(const QString &taskId) {
        const QList<ZorvTaskNode> nodes = test::run(tasks().queryTaskNodeListByTaskId(taskId));
        // Names are collected in a pass of their own, since a child may be listed before its
        // parent. A parent uuid that is not among this task's nodes shows up as "?".
        QMap<QString, QString> names;
        for (const ZorvTaskNode &n : nodes)
            names[n.uuid] = n.name.value_or(QString());
        QStringList out;
        for (const ZorvTaskNode &n : nodes) {
            QString line = n.name.value_or(QString()) + u'<' + (n.puuid ? names.value(*n.puuid, QStringLiteral("?")) : QString());
            if (n.isCompleted.value_or(false))
                line += u'!';
            out << line;
        }
        // Sorting makes the result independent of the query's order, so the order of steps is not
        // checked here. Expected lists must follow character order: '1' sorts before '<', so
        // "A1<A" comes before "A<".
        out.sort();
        return out;
    }

    // Runs the whole creation for one list of blocks. The body is set straight on provider.content
    // instead of being fetched, and both the editor and the outline are null, so only the JSON can
    // supply steps.
    std::optional<ZorvTask> fromRichText(std::vector<richtext::BlockPtr> blocks, const QString &title = QStringLiteral("笔记")) {
        ZorvNote note;
        note.title = title;
        note.tags = QStringLiteral("a,b");
        note.noteType = QStringLiteral("richtext");
        ZorvNoteProvider provider(note, std::nullopt, spaceId);
        ZorvNote content = note;
        content.noteContent = documentJson(std::move(blocks));
        provider.content = content;
        return test::run(provider.createTaskFromContent(nullptr, nullptr, tasks()));
    }
};

// An empty level leaves the attribute unset, which is a case of its own below. Each block gets a
// fresh uuid, so equal texts stay separate blocks.
richtext::BlockPtr heading(const QString &text, std::optional<int> level) {
    richtext::BlockAttributes a;
    a.level = level;
    return textBlock(QUuid::createUuid().toString(QUuid::WithoutBraces), text, richtext::BlockType::heading, a);
}

// checked has three states: true for done, false for open, and empty for an item that carries no
// check state at all. In that last state listType decides whether it is a step.
richtext::BlockPtr todo(const QString &text, std::optional<int> indent, std::optional<bool> checked,
                        std::optional<QString> listType = std::nullopt) {
    richtext::BlockAttributes a;
    a.indent = indent;
    a.checked = checked;
    a.listType = listType;
    return textBlock(QUuid::createUuid().toString(QUuid::WithoutBraces), text, richtext::BlockType::listItem, a);
}

} // namespace

TEST_F(NoteTaskCreationTest, RichTextHeadingsAndToDoItemsNest) {
    struct Case {
        const char *name;
        std::vector<richtext::BlockPtr> blocks;
        QStringList steps;
    };
    // In the first case C (level 2) skips B (level 3), which is not shallower, and lands under A.
    // In the third, q has indent 1 but no shallower item in its own section, so it goes under H
    // and not under p. In the fourth, Q's 9 becomes 6, equal to N's, which makes them siblings;
    // left at 9 it would give "Q<N". V without a level counts as 1, so W at 2 nests under it.
    const std::vector<Case> cases = {
        {"a level-3 heading after level 1 hangs under it",
         {heading("A", 1), heading("B", 3), heading("C", 2)},
         {"A<", "B<A", "C<A"}},
        {"to-do items nest by indent under the nearest shallower item",
         {heading("A", 1), todo("x", 0, false), todo("y", 1, true), todo("z", 0, false)},
         {"A<", "x<A", "y<x!", "z<A"}},
        {"items before the first heading are top-level; sections do not mix",
         {todo("p", 0, false), heading("H", 1), todo("q", 1, false)},
         {"H<", "p<", "q<H"}},
        {"level 9 counts as 6, unset as 1",
         {heading("N", 6), heading("Q", 9), heading("T", 2), heading("V", std::nullopt), heading("W", 2)},
         {"N<", "Q<", "T<", "V<", "W<V"}},
        {"a task paragraph without checked is an open step; other paragraphs are no steps",
         {todo("open", std::nullopt, std::nullopt, QStringLiteral("task")), todo("plain", 0, std::nullopt),
          todo("done", std::nullopt, true)},
         {"done<!", "open<"}},
        {"a blank heading is skipped and the next attaches to the nearest remaining one",
         {heading("A", 1), heading("  ", 2), heading("C", 3), todo("   ", 0, false)},
         {"A<", "C<A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ZorvTask> task = fromRichText(c.blocks);
        ASSERT_TRUE(task);
        EXPECT_EQ(stepsOf(task->uuid), c.steps);
        // The task is read again from the store, so the fields checked are the saved ones and not
        // just those of the returned object.
        const auto stored = test::run(tasks().queryTask(task->uuid));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name, QStringLiteral("笔记"));
        EXPECT_EQ(stored->tags, QStringLiteral("a,b"));
        // The note's text becomes steps only; the description stays empty.
        EXPECT_EQ(stored->description, QString());
    }
}

TEST_F(NoteTaskCreationTest, BlockEditorOutlineHeadingsAndCheckItems) {
    // Not the current rich-text JSON: the outline decides.
    ZorvNote note;
    // The spaces around the title are there to be trimmed: the task's name is expected without
    // them.
    note.title = QStringLiteral("  旧笔记  ");
    note.noteType = QStringLiteral("richtext");
    ZorvNoteProvider provider(note, std::nullopt, spaceId);
    ZorvNote content = note;
    content.noteContent = QStringLiteral("[{\"type\":\"text\"}]");
    provider.content = content;

    // Headings only: a blank heading drops its whole subtree.
    auto headingsOnly = std::make_shared<NoteTaskOutline>();
    // The number after each text counts the headings in document order and is not a depth: A1
    // carries 3 yet hangs directly under A, and B carries 4 yet stays at the top because it is a
    // root. X is lost with its blank parent, while A1, the blank heading's sibling, remains.
    headingsOnly->roots = {{QStringLiteral("A"), 0, {{QStringLiteral(" "), 1, {{QStringLiteral("X"), 2, {}}}}, {QStringLiteral("A1"), 3, {}}}},
                           {QStringLiteral("B"), 4, {}}};
    std::optional<ZorvTask> task = test::run(provider.createTaskFromContent(nullptr, headingsOnly, tasks()));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->name, QStringLiteral("旧笔记"));
    EXPECT_EQ(stepsOf(task->uuid), (QStringList{"A1<A", "A<", "B<"}));

    // Bound to an editor: check items under the heading in force; items above the first
    // heading go under the last heading.
    auto bound = std::make_shared<NoteTaskOutline>();
    bound->boundToEditor = true;
    // The numbers are the headings' positions in the blocks below: H1 is at index 1 and H2 at
    // index 3.
    bound->roots = {{QStringLiteral("H1"), 1, {}}, {QStringLiteral("H2"), 3, {}}};
    auto check = [](const QString &text, int indent, bool checked) {
        return NoteTaskOutline::Block{true, QStringLiteral("check"), checked, indent, text};
    };
    // "a" follows H1 and "b" follows H2, so each goes under its own heading; "c" with indent 1
    // goes under "b" with indent 0. "top" precedes both headings and ends under H2. The blank item
    // gives no step, and neither does the last block, whose first field is false although it is a
    // checked item with text.
    bound->blocks = {check(QStringLiteral("top"), 0, false), {true, QString(), std::nullopt, std::nullopt, QStringLiteral("H1")},
                     check(QStringLiteral("a"), 0, false),   {true, QString(), std::nullopt, std::nullopt, QStringLiteral("H2")},
                     check(QStringLiteral("b"), 0, true),     check(QStringLiteral("c"), 1, false),
                     check(QStringLiteral("  "), 0, false),   {false, QStringLiteral("check"), true, 0, QStringLiteral("image")}};
    task = test::run(provider.createTaskFromContent(nullptr, bound, tasks()));
    ASSERT_TRUE(task);
    EXPECT_EQ(stepsOf(task->uuid), (QStringList{"H1<", "H2<", "a<H1", "b<H2!", "c<b", "top<H2"}));

    // Neither rich text nor an outline: a task without steps.
    task = test::run(provider.createTaskFromContent(nullptr, nullptr, tasks()));
    ASSERT_TRUE(task);
    EXPECT_TRUE(stepsOf(task->uuid).isEmpty());
}

TEST_F(NoteTaskCreationTest, MindMapsGiveTheirFirstThreeLevels) {
    ZorvNote note;
    note.title = QStringLiteral("导图");
    note.noteType = QStringLiteral("mindmap");
    ZorvNoteProvider provider(note, std::nullopt, spaceId);
    // The content has no body, so the nodes can only come from the controller given to the call.
    provider.content = note;

    // Without an editor nothing is created.
    EXPECT_FALSE(test::run(provider.createTaskFromContent(nullptr, nullptr, tasks())));

    auto info = [](const QString &uuid, std::optional<QString> parent, const QString &text) {
        auto node = std::make_shared<mindmap::MindNodeInfo>(uuid);
        node->parentId = parent;
        node->content = text;
        return node;
    };
    auto document = std::make_shared<mindmap::MindDocument>();
    document->primaryRootId = QStringLiteral("r");
    // The list order matters for b1: A stands before it and C after it, so A is the parent
    // expected once the blank b drops out. "deep" is at depth 4, one below the deepest level
    // taken.
    document->nodes = {info("r", std::nullopt, "root"), info("a", "r", "A"),    info("a1", "a", "A1"),
                       info("a11", "a1", "A11"),        info("deep", "a11", "D"), info("b", "r", ""),
                       info("b1", "b", "B1"),           info("c", "r", "C"),    info("c1", "c", "C1")};
    mindmap::MindMapController editor;
    editor.setContent(document, nullptr, true);
    const std::optional<ZorvTask> task = test::run(provider.createTaskFromContent(&editor, nullptr, tasks()));
    ASSERT_TRUE(task);
    // The root is no step, depth 4 is left out, and B1 (its parent has no text) hangs
    // under the nearest earlier depth-1 node with text.
    EXPECT_EQ(stepsOf(task->uuid), (QStringList{"A11<A1", "A1<A", "A<", "B1<A", "C1<C", "C<"}));

    // A map with only a root gives a task without steps.
    auto lone = std::make_shared<mindmap::MindDocument>();
    lone->primaryRootId = QStringLiteral("only");
    lone->nodes = {info("only", std::nullopt, "root")};
    mindmap::MindMapController loneEditor;
    loneEditor.setContent(lone, nullptr, true);
    const std::optional<ZorvTask> empty = test::run(provider.createTaskFromContent(&loneEditor, nullptr, tasks()));
    // Contrast with the call without an editor above: a map that has no steps to give still yields
    // a task.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(stepsOf(empty->uuid).isEmpty());
}

TEST_F(NoteTaskCreationTest, AFailureMidRunKeepsWhatWasStored) {
    // The first task makes the database exist; then a trigger refuses one step.
    ASSERT_TRUE(fromRichText({heading("warm up", 1)}));
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    std::shared_ptr<SqliteDatabase> db = test::run(LocalDatabase::getInstance(path));
    // The trigger is part of the database's schema, so it also applies to the inserts made by the
    // task service. ABORT fails the one insert of "boom" and leaves rows stored earlier alone.
    test::run(db->execute(QStringLiteral("CREATE TRIGGER refuse_step BEFORE INSERT ON zorv_task_node WHEN NEW.name = 'boom' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;")));

    ZorvNote note;
    note.title = QStringLiteral("中途失败");
    note.noteType = QStringLiteral("richtext");
    ZorvNoteProvider provider(note, std::nullopt, spaceId);
    ZorvNote content = note;
    // "boom" stands third so that there are steps on both sides of the failure: A and B are stored
    // before it, and C would come after it.
    content.noteContent = documentJson({heading("A", 1), heading("B", 2), heading("boom", 2), heading("C", 2)});
    provider.content = content;
    EXPECT_THROW(test::run(provider.createTaskFromContent(nullptr, nullptr, tasks())), std::exception);
    // The exception leaves no returned task to inspect, so the task is looked up by its title,
    // which differs from that of the warm-up task.
    const QList<ZorvTask> created =
        test::run(tasks().queryTaskList(QStringLiteral("中途失败"), {}, QString(), std::nullopt));
    ASSERT_EQ(created.size(), 1);
    // Neither the task nor its first two steps are rolled back, and C is missing because the run
    // stops at the first refused step.
    EXPECT_EQ(stepsOf(created.first().uuid), (QStringList{"A<", "B<A"}));
}

TEST_F(NoteTaskCreationTest, TheControllerShowsTheDialogOrTheFailure) {
    QStringList toasts;
    std::vector<ZorvTask> shown;
    RichContentControllerUi ui;
    ui.toast = [&](const QString &text, QWidget *) { toasts << text; };
    // The task is taken by value, so the coroutine owns its copy; the co_return makes the lambda a
    // coroutine, as the hook's type needs.
    ui.showTaskCreated = [&](QWidget *, ZorvTask task) -> QCoro::Task<> {
        shown.push_back(task);
        co_return;
    };
    setRichContentControllerUi(ui);
    const ZorvNote note = storedNote(QStringLiteral("带任务"), documentJson({heading("A", 1), todo("x", 0, false)}));
    auto controller = std::make_unique<ZorvRichContentController>(std::make_shared<ZorvNoteProvider>(note, std::nullopt, spaceId));
    controller->onInit(nullptr, nullptr);
    // The note loads asynchronously after onInit, so the test waits for the editor's bootstrap
    // before asking for a task.
    ASSERT_TRUE(test::waitUntil([&] { return controller->richTextBootstrap() != nullptr; }));
    QWidget context;
    test::run(controller->createTaskFromContent(&context));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().name, QStringLiteral("带任务"));
    EXPECT_EQ(stepsOf(shown.front().uuid), (QStringList{"A<", "x<A"}));
    EXPECT_TRUE(toasts.isEmpty());
    // The controller is destroyed while the hooks are still set. The hooks are emptied next,
    // because they hold references to toasts and shown, which end with this test.
    controller.reset();
    setRichContentControllerUi({});
}
