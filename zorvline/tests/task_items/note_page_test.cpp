// The item note: local copy keys and flags, create then update, saves one at a
// time, stale loads, the editor slot and copies on the system clipboard.
#include "outside_writers.h"
#include "pages_fixture.h"

#include "core/config/config_service.h"
#include "crdt/crdt.h"
#include "core/space/space_util.h"
#include "features/task/ui/detail/pages/task_node_block_editor.h"
#include "features/task/ui/detail/pages/task_node_draft.h"
#include "features/task/ui/detail/pages/task_node_note_controller.h"
#include "features/task/desktop/detail/pages/task_node_note_view.h"
#include "features/task/desktop/detail/pages/task_node_zorv_editor.h"
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"
#include "kit/desktop/desktop_button.h"
#include "parts/editor/widget/outline_controller.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>

namespace zorv::test::taskpages {
namespace {

QString noteJson(const QString &text) {
    return QStringLiteral(R"([{"type":"text","level":0,"text":"%1"}])").arg(text);
}

// Stands in for the block editor: its widget, and the pastes asked of it.
class FakeNoteEditor : public TaskNodeBlockEditor {
public:
    explicit FakeNoteEditor(QList<TaskNodePasteMode> *pastes) : _pastes(pastes), _widget(new QLabel(QStringLiteral("编辑器"))) {}
    ~FakeNoteEditor() override { delete _widget.data(); }
    QWidget *widget() override { return _widget; }
    void paste(TaskNodePasteMode mode) override { _pastes->append(mode); }

private:
    QList<TaskNodePasteMode> *_pastes;
    QPointer<QLabel> _widget;
};

class TaskItemNoteTest : public TaskPagesTest {
protected:
    void SetUp() override {
        TaskPagesTest::SetUp();
        task = storeTask();
        first = storeNode(task, QStringLiteral("笔记项 一"));
        second = storeNode(task, QStringLiteral("笔记项 二"));
    }
    void TearDown() override {
        TaskNodeBlockEditorSlot::factory = {};
        TaskPagesTest::TearDown();
    }
    TaskNodeNoteView *showNote() {
        controller = new TaskNodeNoteController;
        auto *view = show(new TaskNodeNoteView(controller));
        controller->setParent(view);
        return view;
    }
    void open(const ZorvTaskNode &node) {
        controller->setTaskNodeId(node.uuid);
        ASSERT_TRUE(waitUntil([&] { return controller->isLoaded() && controller->draft->id == node.uuid; }));
    }
    // Types: the document now holds the text, and the editor tells the controller.
    void type(const QString &text) {
        controller->draft->document = editor::jsonToYDoc(noteJson(text));
        controller->contentChanged();
    }
    QString shown() const { return blockTexts(editor::yDocToJson(*controller->draft->document)); }
    bool flag(const ZorvTaskNode &node) {
        return configService().readConfig<bool>(QStringLiteral("note.upload.") + node.uuid).value_or(false);
    }
    QString content(const ZorvTaskNode &node) {
        return blockTexts(configService().readConfig<QString>(QStringLiteral("note.content.") + node.uuid).value_or(QString()));
    }
    QString stored(const ZorvTaskNode &node) {
        const auto note = run(tasks().queryTaskNodeNote(node.uuid));
        return note ? blockTexts(note->content.value_or(QString())) : QStringLiteral("<none>");
    }
    // The texts of every record the item's note has in the space database, current or not.
    QStringList everyStoredText(const ZorvTaskNode &node) {
        auto db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(spaceId))));
        QStringList out;
        for (const SqlRow &r : run(db->query(
                 QStringLiteral("SELECT content FROM zorv_task_node_note_record WHERE taskNodeId = ? ORDER BY id"),
                 sqlArgs(node.uuid))))
            out << blockTexts(r.at(0).toText());
        return out;
    }
    // The local copy a run left behind: flagged, its text, and the stored version it was based on.
    void leaveLocalCopy(const ZorvTaskNode &node, const QString &text,
                        const std::optional<ZorvTaskNodeNoteRecord> &base) {
        configService().writeConfig<bool>(QStringLiteral("note.upload.") + node.uuid, true);
        configService().writeConfig<QString>(QStringLiteral("note.content.") + node.uuid, noteJson(text));
        configService().writeRaw(QStringLiteral("note.base.") + node.uuid,
                                 base ? Json(base->updateTime->millisecondsSinceEpoch()) : Json());
    }
    // A body of the item's note as another device sends it: the stored one with a new text, later.
    Json remoteNoteBody(const ZorvTaskNode &node, const QString &text) {
        ZorvTaskNodeNoteRecord body = *run(tasks().queryTaskNodeNote(node.uuid));
        body.content = noteJson(text);
        body.updateTime = body.updateTime->addSeconds(30);
        return body.toJson();
    }
    ZorvTask task;
    ZorvTaskNode first, second;
    TaskNodeNoteController *controller = nullptr;
};

TEST_F(TaskItemNoteTest, EveryChangeGoesToTheLocalCopyAndASaveCreatesThenUpdates) {
    TaskNodeNoteView *view = showNote();
    EXPECT_TRUE(view->emptyState()->isVisible());
    open(first);
    pump(50ms);
    EXPECT_TRUE(view->editorArea()->isVisible());
    EXPECT_EQ(shown(), QString());
    EXPECT_FALSE(controller->hasChanges());
    EXPECT_FALSE(view->saveButton()->isEnabled());

    type(QStringLiteral("第一版"));
    EXPECT_TRUE(flag(first));
    EXPECT_EQ(content(first), QStringLiteral("第一版"));
    pump(20ms);
    EXPECT_TRUE(view->saveButton()->isEnabled());

    run(controller->saveNote());
    EXPECT_EQ(stored(first), QStringLiteral("第一版"));
    EXPECT_FALSE(flag(first));
    EXPECT_FALSE(controller->hasChanges());

    type(QStringLiteral("第二版"));
    run(controller->saveNote());
    EXPECT_EQ(stored(first), QStringLiteral("第二版"));
    // The local copy is kept, only ignored while its flag is false.
    EXPECT_EQ(content(first), QStringLiteral("第二版"));

    // Away and back: the stored note, saved.
    open(second);
    EXPECT_EQ(shown(), QString());
    open(first);
    EXPECT_EQ(shown(), QStringLiteral("第二版"));
    EXPECT_FALSE(controller->hasChanges());
}

TEST_F(TaskItemNoteTest, AFlaggedLocalCopyWinsAndAFlaggedEmptyOneLoadsTheStoredNoteAsUnsaved) {
    run(tasks().createTaskNodeNote(first.uuid, noteJson(QStringLiteral("库里的"))));
    configService().writeConfig<bool>(QStringLiteral("note.upload.") + first.uuid, true);
    configService().writeConfig<QString>(QStringLiteral("note.content.") + first.uuid, noteJson(QStringLiteral("本地的")));
    TaskNodeNoteView *view = showNote();
    open(first);
    EXPECT_EQ(shown(), QStringLiteral("本地的"));
    EXPECT_TRUE(controller->hasChanges());

    configService().writeConfig<QString>(QStringLiteral("note.content.") + first.uuid, QString());
    open(second);
    open(first);
    EXPECT_EQ(shown(), QStringLiteral("库里的"));
    EXPECT_TRUE(controller->hasChanges());
    pump(20ms);
    EXPECT_TRUE(view->saveButton()->isEnabled());
}

TEST_F(TaskItemNoteTest, TypingDuringASaveStaysUnsavedAndSavesRunOneAtATime) {
    showNote();
    open(first);
    type(QStringLiteral("保存时的文本"));
    // Two saves at once, and typing while they run.
    QCoro::Task<> firstSave = controller->saveNote();
    QCoro::Task<> secondSave = controller->saveNote();
    type(QStringLiteral("保存时又打的字"));
    run(std::move(firstSave));
    run(std::move(secondSave));
    // One note record, holding the text the second save took.
    EXPECT_EQ(stored(first), QStringLiteral("保存时又打的字"));
    const auto notes = run(tasks().queryTaskNodeNote(first.uuid));
    ASSERT_TRUE(notes.has_value());

    // Typing after a save took its text keeps the flag: the next load shows it unsaved.
    QCoro::Task<> lastSave = controller->saveNote();
    type(QStringLiteral("最后一次"));
    run(std::move(lastSave));
    EXPECT_TRUE(flag(first));
    EXPECT_TRUE(controller->hasChanges());
    open(second);
    open(first);
    EXPECT_EQ(shown(), QStringLiteral("最后一次"));
    EXPECT_TRUE(controller->hasChanges());
}

TEST_F(TaskItemNoteTest, ANoteLoadedForAnItemNoLongerOpenIsNeverInstalled) {
    // The second item loads from its local copy at once; the first one's store query answers later.
    configService().writeConfig<bool>(QStringLiteral("note.upload.") + second.uuid, true);
    configService().writeConfig<QString>(QStringLiteral("note.content.") + second.uuid, noteJson(QStringLiteral("二的草稿")));
    run(tasks().createTaskNodeNote(first.uuid, noteJson(QStringLiteral("一的笔记"))));
    showNote();
    controller->setTaskNodeId(first.uuid);
    controller->setTaskNodeId(second.uuid);
    ASSERT_TRUE(waitUntil([&] { return controller->isLoaded(); }));
    // A query of the same database answers after the first item's, which has come back by then.
    EXPECT_EQ(stored(first), QStringLiteral("一的笔记"));
    pump(50ms);
    ASSERT_TRUE(controller->isLoaded());
    EXPECT_EQ(controller->draft->id, second.uuid);
    EXPECT_EQ(shown(), QStringLiteral("二的草稿"));
    // Typing is written under the open item's uuid only.
    type(QStringLiteral("二的新字"));
    EXPECT_EQ(content(second), QStringLiteral("二的新字"));
    EXPECT_FALSE(flag(first));
}

TEST_F(TaskItemNoteTest, TheEditorSlotShowsItsWidgetTakesPastesAndReportsChanges) {
    QList<TaskNodePasteMode> pastes;
    std::function<void()> changed;
    TaskNodeBlockEditorOptions seen;
    TaskNodeBlockEditorSlot::factory = [&](std::shared_ptr<crdt::YDoc>, std::function<void()> onChange,
                                           TaskNodeBlockEditorOptions options) {
        changed = onChange;
        seen = options;
        return std::make_unique<FakeNoteEditor>(&pastes);
    };
    TaskNodeNoteView *view = showNote();
    open(first);
    pump(50ms);
    ASSERT_TRUE(controller->editor);
    EXPECT_TRUE(controller->editor->widget()->isVisible());
    EXPECT_TRUE(view->editorArea()->isAncestorOf(controller->editor->widget()));
    EXPECT_EQ(seen.margins, QMargins(16, 16, 32, 32));
    controller->pasteAsText();
    controller->pasteAsRichText();
    controller->pasteAsMarkdown();
    controller->pasteAsHtml();
    EXPECT_EQ(pastes, (QList<TaskNodePasteMode>{TaskNodePasteMode::text, TaskNodePasteMode::automatic,
                                                 TaskNodePasteMode::markdown, TaskNodePasteMode::html}));
    controller->draft->document = editor::jsonToYDoc(noteJson(QStringLiteral("编辑器里打的")));
    changed();
    EXPECT_TRUE(flag(first));
    EXPECT_EQ(content(first), QStringLiteral("编辑器里打的"));

    // A replaced editor's late change is not the new note's.
    std::function<void()> old = changed;
    open(second);
    old();
    EXPECT_FALSE(flag(second));
}

TEST_F(TaskItemNoteTest, TheInstalledBlockEditorShowsTheNoteAndTypingInItIsKeptAndSaved) {
    installTaskNodeBlockEditor();
    TaskNodeNoteView *view = showNote();
    QGuiApplication::clipboard()->setText(QStringLiteral("贴上的"));
    {
        // A stored note opens in the block editor.
        open(first);
        type(QStringLiteral("已有的"));
        run(controller->saveNote());
        open(second);
        open(first);
    }
    pump(50ms);
    ASSERT_TRUE(controller->editor);
    auto *edit = qobject_cast<editor::ZorvEditWidget *>(controller->editor->widget());
    ASSERT_TRUE(edit);
    EXPECT_TRUE(view->editorArea()->isAncestorOf(edit));
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible() && edit->layoutPasses() > 0; }));
    EXPECT_EQ(edit->controller()->blockManager.count(), 1);
    EXPECT_FALSE(controller->hasChanges());
    // Text pasted at the caret goes through the editor into the local copy, then the store.
    auto &c = *edit->controller();
    auto caret = c.blockManager.blocks.front()->getCursorPosition(editor::TextPosition{3});
    caret.blockIndex = 0;
    c.updateCursor(caret, false, true);
    controller->pasteAsText();
    ASSERT_TRUE(waitUntil([&] { return controller->hasChanges(); }));
    EXPECT_EQ(shown(), QStringLiteral("已有的贴上的"));
    EXPECT_EQ(content(first), QStringLiteral("已有的贴上的"));
    run(controller->saveNote());
    EXPECT_EQ(stored(first), QStringLiteral("已有的贴上的"));
    // Another item: the old editor and its view go, the new one shows that item's note.
    QPointer<QWidget> old(edit);
    open(second);
    pump(20ms);
    EXPECT_FALSE(old);
    ASSERT_TRUE(controller->editor);
    EXPECT_NE(controller->editor->widget(), nullptr);
    EXPECT_EQ(shown(), QString());
}

TEST_F(TaskItemNoteTest, TheBlockEditorsOutlineListsItsHeadingsFollowsEditsAndPutsTheCaretAtAHeading) {
    installTaskNodeBlockEditor();
    showNote();
    open(first);
    controller->draft->document = editor::jsonToYDoc(QStringLiteral(
        R"([{"type":"title","level":1,"text":"第一章"},{"type":"text","level":0,"text":"正文"},)"
        R"({"type":"title","level":2,"text":"小节 😀"},{"type":"code","level":0,"code":"x","language":"cpp"}])"));
    run(controller->saveNote());
    open(second);
    open(first);
    pump(50ms);
    ASSERT_TRUE(controller->editor);
    OutlineEditSource *outline = controller->editor->outlineSource();
    ASSERT_TRUE(outline);
    auto *edit = qobject_cast<editor::ZorvEditWidget *>(controller->editor->widget());
    ASSERT_TRUE(edit);
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible() && edit->layoutPasses() > 0; }));
    auto levels = [&] {
        std::vector<std::pair<int, QString>> out;
        for (const OutlineTextBlock &block : outline->textBlocks())
            out.emplace_back(block.level, block.text);
        return out;
    };
    using Levels = std::vector<std::pair<int, QString>>;
    EXPECT_EQ(levels(), (Levels{{1, QStringLiteral("第一章")}, {0, QStringLiteral("正文")}, {2, QStringLiteral("小节 😀")}}));
    const std::vector<OutlineTextBlock> blocks = outline->textBlocks();
    EXPECT_EQ(outline->indexOfBlock(blocks[2].block), 2);
    EXPECT_EQ(outline->indexOfBlock(nullptr), -1);
    // The caret at the end of the second heading.
    outline->moveCursorToBlockEnd(2);
    const auto &caret = edit->controller()->cursorState.cursorPosition();
    ASSERT_TRUE(caret && caret->block);
    EXPECT_EQ(edit->controller()->blockManager.indexOfBlockByBlock(*caret->block), 2);
    EXPECT_EQ(caret->offset(), QStringLiteral("小节 😀").size());
    outline->moveCursorToBlockEnd(9);
    // An edit tells the outline.
    int told = 0;
    outline->addListener([&] { ++told; });
    QGuiApplication::clipboard()->setText(QStringLiteral("新"));
    controller->pasteAsText();
    ASSERT_TRUE(waitUntil([&] { return told > 0; }));
    EXPECT_EQ(levels()[2], std::make_pair(2, QStringLiteral("小节 😀新")));
}

TEST_F(TaskItemNoteTest, WithoutABlockEditorTheNoteKeepsItsDocumentAndTheEmptySlotLogsOneLine) {
    // The block editor's view is not built yet: the slot stays empty.
    TaskNodeBlockEditorSlot::resetForTests();
    LogCapture log;
    TaskNodeNoteView *view = showNote();
    open(first);
    open(second);
    open(first);
    pump(20ms);
    EXPECT_EQ(controller->editor, nullptr);
    EXPECT_TRUE(view->editorArea()->isVisible());
    EXPECT_EQ(log.lines().filter(QStringLiteral("no block editor is installed")).size(), 1) << log.text().toStdString();
    // The document, its local copy and its saves work all the same.
    type(QStringLiteral("没有编辑器也能存"));
    EXPECT_TRUE(flag(first));
    run(controller->saveNote());
    EXPECT_EQ(stored(first), QStringLiteral("没有编辑器也能存"));
}

TEST_F(TaskItemNoteTest, CopiesPutTheWholeNoteOnTheSystemClipboard) {
    QTemporaryDir copyCache;
    editor::copyService().setFolder(copyCache.path());
    showNote();
    configService().writeConfig<bool>(QStringLiteral("note.upload.") + first.uuid, true);
    configService().writeConfig<QString>(
        QStringLiteral("note.content.") + first.uuid,
        QStringLiteral(R"([{"type":"text","level":1,"text":"标题"},{"type":"text","level":0,"text":"正文 😀","bold":true}])"));
    open(first);
    QClipboard *clipboard = QGuiApplication::clipboard();

    controller->copyAsText();
    ASSERT_TRUE(waitUntil([&] { return clipboard->text().contains(QStringLiteral("正文 😀")); }));
    EXPECT_EQ(clipboard->text(), QStringLiteral("标题\n正文 😀\n"));
    EXPECT_FALSE(clipboard->mimeData()->hasHtml());

    run(controller->copyAsRichText());
    ASSERT_TRUE(waitUntil([&] { return clipboard->mimeData()->hasHtml(); }));
    EXPECT_TRUE(clipboard->mimeData()->html().contains(QStringLiteral("正文 😀")));
    EXPECT_TRUE(clipboard->mimeData()->hasText());

    controller->copyAsMarkdown();
    ASSERT_TRUE(waitUntil([&] { return !clipboard->mimeData()->hasHtml(); }));
    EXPECT_TRUE(clipboard->text().startsWith(QStringLiteral("# 标题")));
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral("**正文 😀**")));
}

// The note is open with typing, a tool writes another text, the user saves: the typing is
// the note and the tool's text stays a version of it, and the user is told.
TEST_F(TaskItemNoteTest, ASaveOverAToolsWriteWhileTypingKeepsBothTexts) {
    outside::McpTools mcp;
    run(tasks().createTaskNodeNote(first.uuid, noteJson(QStringLiteral("原来的"))));
    showNote();
    open(first);
    type(QStringLiteral("我打的字 😀"));
    mcp.writeTaskNote(first.uuid, QStringLiteral("工具写的"));
    ASSERT_EQ(stored(first), QStringLiteral("工具写的"));
    pump(50ms);
    // Typing is never replaced by another writer's text.
    EXPECT_EQ(shown(), QStringLiteral("我打的字 😀"));
    EXPECT_TRUE(controller->hasChanges());

    run(controller->saveNote());
    EXPECT_EQ(stored(first), QStringLiteral("我打的字 😀"));
    EXPECT_TRUE(everyStoredText(first).contains(QStringLiteral("工具写的"))) << everyStoredText(first).join(u'|').toStdString();
    EXPECT_TRUE(toasts.contains(TaskNodeNoteController::keptAsideNotice())) << toasts.join(u'|').toStdString();
    EXPECT_FALSE(flag(first));
    EXPECT_FALSE(controller->hasChanges());
    // The versions list both texts that were replaced, newest first.
    QStringList versions;
    for (const ZorvTaskNodeNoteRecord &v : run(tasks().queryTaskNodeNoteVersions(first.uuid)))
        versions << blockTexts(v.content.value_or(QString()));
    EXPECT_EQ(versions, (QStringList{QStringLiteral("工具写的"), QStringLiteral("原来的")}));

    // A later save over its own text keeps its own text, and tells nothing.
    toasts.clear();
    type(QStringLiteral("再改一次"));
    run(controller->saveNote());
    EXPECT_EQ(stored(first), QStringLiteral("再改一次"));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
}

// The program ended with unsaved typing in an item's note; what happened to the stored
// note since decides what the next run shows, and nothing is lost either way.
TEST_F(TaskItemNoteTest, ALocalCopyLeftByAnEndedRunIsTakenOnlyOverTheNoteItWasBasedOn) {
    struct Case {
        const char *name;
        std::function<void(const ZorvTaskNode &)> after; // what happened after the run ended
        QString shown;
        bool unsaved;
        bool told;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const ZorvTaskNode &) {}, QStringLiteral("没存的字"), true, false},
        {"a tool wrote the note",
         [](const ZorvTaskNode &node) {
             outside::McpTools mcp;
             mcp.writeTaskNote(node.uuid, QStringLiteral("工具后来写的"));
         },
         QStringLiteral("工具后来写的"), false, true},
        {"another device's text arrived",
         [this](const ZorvTaskNode &node) {
             outside::mergeFromAnotherDevice(spaceId, QStringLiteral("taskNodeNote"),
                                             {remoteNoteBody(node, QStringLiteral("另一台设备的"))});
         },
         QStringLiteral("另一台设备的"), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        const ZorvTaskNode node = storeNode(task, QString::fromUtf8(c.name));
        const auto base = run(tasks().createTaskNodeNote(node.uuid, noteJson(QStringLiteral("存过的"))));
        ASSERT_TRUE(base);
        leaveLocalCopy(node, QStringLiteral("没存的字"), base);
        c.after(node);

        if (!controller)
            showNote();
        open(node);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(controller->hasChanges(), c.unsaved);
        EXPECT_EQ(flag(node), c.unsaved);
        EXPECT_EQ(toasts.contains(TaskNodeNoteController::keptAsideNotice()), c.told) << toasts.join(u'|').toStdString();
        // The typing is in a row of the note, or still the unsaved local copy.
        EXPECT_TRUE(c.unsaved ? content(node) == QStringLiteral("没存的字")
                              : everyStoredText(node).contains(QStringLiteral("没存的字")))
            << everyStoredText(node).join(u'|').toStdString();
        if (!c.unsaved) {
            EXPECT_EQ(stored(node), c.shown);
        }
    }
}

// An open note without unsaved typing shows what another writer stores, and its next save
// is an ordinary one.
TEST_F(TaskItemNoteTest, AnIdleNoteFollowsWhatAnotherWriterStores) {
    struct Case {
        const char *name;
        std::function<void(const ZorvTaskNode &)> write;
        QString text;
    };
    const std::vector<Case> cases = {
        {"a tool",
         [](const ZorvTaskNode &node) {
             outside::McpTools mcp;
             mcp.writeTaskNote(node.uuid, QStringLiteral("工具写的"));
         },
         QStringLiteral("工具写的")},
        {"another device",
         [this](const ZorvTaskNode &node) {
             outside::mergeFromAnotherDevice(spaceId, QStringLiteral("taskNodeNote"),
                                             {remoteNoteBody(node, QStringLiteral("另一台设备的 😀"))});
         },
         QStringLiteral("另一台设备的 😀")},
    };
    showNote();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        const ZorvTaskNode node = storeNode(task, QString::fromUtf8(c.name));
        run(tasks().createTaskNodeNote(node.uuid, noteJson(QStringLiteral("打开时的"))));
        open(node);
        ASSERT_EQ(shown(), QStringLiteral("打开时的"));
        c.write(node);
        ASSERT_TRUE(waitUntil([&] { return shown() == c.text; })) << shown().toStdString();
        EXPECT_FALSE(controller->hasChanges());
        EXPECT_FALSE(flag(node));

        type(QStringLiteral("接着打的"));
        run(controller->saveNote());
        EXPECT_EQ(stored(node), QStringLiteral("接着打的"));
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
    }
}

// A kept version made the note again from its version history: the text it replaces, and
// unsaved typing, stay versions in turn.
TEST_F(TaskItemNoteTest, RestoringAVersionKeepsTheTextItReplacesAndUnsavedTyping) {
    run(tasks().createTaskNodeNote(first.uuid, noteJson(QStringLiteral("第一版"))));
    run(tasks().updateTaskNodeNote(first.uuid, noteJson(QStringLiteral("第二版"))));
    showNote();
    open(first);
    type(QStringLiteral("还没存的"));
    const QList<ZorvTaskNodeNoteRecord> before = run(tasks().queryTaskNodeNoteVersions(first.uuid));
    ASSERT_EQ(before.size(), 1);
    ASSERT_TRUE(run(controller->restoreVersion(before.first().uuid)));
    EXPECT_EQ(shown(), QStringLiteral("第一版"));
    EXPECT_EQ(stored(first), QStringLiteral("第一版"));
    EXPECT_FALSE(controller->hasChanges());
    EXPECT_FALSE(flag(first));
    QStringList versions;
    for (const ZorvTaskNodeNoteRecord &v : run(tasks().queryTaskNodeNoteVersions(first.uuid)))
        versions << blockTexts(v.content.value_or(QString()));
    versions.sort();
    QStringList expected{QStringLiteral("第一版"), QStringLiteral("第二版"), QStringLiteral("还没存的")};
    expected.sort();
    EXPECT_EQ(versions, expected);
    // A version that is gone restores nothing.
    EXPECT_FALSE(run(controller->restoreVersion(QStringLiteral("00000000-0000-4000-8000-000000000000"))));
    EXPECT_EQ(stored(first), QStringLiteral("第一版"));
}

// Versions kept in one millisecond are listed in the order they were kept, the later first,
// whatever their uuids.
TEST_F(TaskItemNoteTest, VersionsKeptInOneMillisecondListTheLaterFirst) {
    run(tasks().createTaskNodeNote(first.uuid, noteJson(QStringLiteral("现在的"))));
    showNote();
    open(first);
    auto db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(spaceId))));
    const long long at = Moment::now().millisecondsSinceEpoch();
    const QList<std::pair<QString, QString>> kept{
        {QStringLiteral("ffffffff-0000-4000-8000-000000000001"), QStringLiteral("先存的版本")},
        {QStringLiteral("00000000-0000-4000-8000-000000000002"), QStringLiteral("后存的版本 😀")}};
    for (const auto &[uuid, text] : kept)
        run(db->execute(QStringLiteral("INSERT INTO zorv_task_node_note_record (uuid, userId, type, taskNodeId, content, "
                                       "deleted, createTime, updateTime) VALUES (?, 0, ?, ?, ?, 0, ?, ?)"),
                        sqlArgs(uuid, LocalZorvTaskService::taskNodeNoteVersionType(), first.uuid, noteJson(text), at, at)));
    fireAndForget(controller->showVersions(&window->window));
    auto *dialog = openDialog<DesktopNoteHistoryDialog>();
    ASSERT_TRUE(dialog);
    DesktopNoteHistoryController *history = dialog->historyController();
    ASSERT_TRUE(waitUntil([&] { return history->hasLoaded() && !history->isLoading(); }));
    QStringList texts;
    for (const ZorvNoteRecord &r : history->historyList())
        texts << r.textContent.value_or(QString());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("后存的版本 😀"), QStringLiteral("先存的版本")}));
    closePopups();
}

} // namespace
} // namespace zorv::test::taskpages
