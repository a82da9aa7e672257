// The questions page: adding, oldest first, renaming, deleting, and an answer's local copy and save.
#include "pages_fixture.h"

#include "core/config/config_service.h"
#include "features/task/ui/detail/pages/task_node_draft.h"
#include "features/task/ui/detail/pages/task_node_issue_controller.h"
#include "features/task/desktop/detail/pages/task_node_issue_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_editor/doc_utils.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QLineEdit>

namespace zorv::test::taskpages {
namespace {

// The stored answer and the locally edited one differ in their text, so a check on the shown text
// tells which of the two was loaded.
const QString kIssueAnswerJson = QStringLiteral(R"([{"type":"text","level":0,"text":"旧答案"}])");
const QString kIssueEditedJson = QStringLiteral(R"([{"type":"text","level":0,"text":"改过的答案 😀"}])");

// Each test starts with one stored task and one item in it. The controller stays null until
// showIssues() or the test itself makes one, so titles() and enter() may be called only after
// that.
class IssuePageTest : public TaskPagesTest {
protected:
    void SetUp() override {
        TaskPagesTest::SetUp();
        task = storeTask();
        item = storeNode(task, QStringLiteral("问题项"));
    }
    TaskNodeIssueView *showIssues() {
        controller = new TaskNodeIssueController;
        // The view needs the controller in its constructor, so the controller is made first and
        // becomes the view's child afterwards. From then on it is deleted with the view and a test
        // must not delete it.
        auto *view = show(new TaskNodeIssueView(controller));
        controller->setParent(view);
        controller->setTaskNodeId(item.uuid);
        // A query of the same database answers after the page's: the page has its list then.
        const qsizetype stored = run(records().queryTaskIssue(item.uuid)).size();
        // Both sizes are waited for, because the controller's list is filled before the view has
        // built its rows from it. With nothing stored both are 0.
        EXPECT_TRUE(waitUntil([&] { return controller->issueList.size() == stored && view->rows().size() == stored; }));
        return view;
    }
    // The creation time is passed in because the list is ordered by it. The returned record
    // carries the uuid that tests use for the editor and for the config keys.
    ZorvTaskNodeIssue storeIssue(const QString &title, Moment at, std::optional<QString> answer = std::nullopt) {
        ZorvTaskNodeIssue i;
        i.taskNodeId = item.uuid;
        i.title = title;
        i.createTime = at;
        i.answer = answer;
        run(records().createTaskIssue(i));
        return i;
    }
    QStringList titles() const {
        QStringList out;
        for (const ZorvTaskNodeIssue &i : controller->issueList)
            out << i.title.value_or(QStringLiteral("<none>"));
        return out;
    }
    // Goes through the real key handling of the inner line edit. The fixed pause is needed because
    // refused text changes nothing that could be waited for.
    void enter(TaskNodeIssueView *view, const QString &text) {
        view->inputField()->setText(text);
        view->inputField()->edit()->setFocus();
        QTest::keyClick(view->inputField()->edit(), Qt::Key_Return);
        pump(200ms);
    }
    ZorvTask task;
    ZorvTaskNode item;
    TaskNodeIssueController *controller = nullptr;
};

TEST_F(IssuePageTest, EnterAddsUntrimmedQuestionsListedOldestFirst) {
    // Stored newest first, so an unsorted list would come out in the wrong order and fail the
    // check below.
    storeIssue(QStringLiteral("第二个"), Moment::local(2026, 4, 2));
    storeIssue(QStringLiteral("第一个"), Moment::local(2026, 4, 1));
    TaskNodeIssueView *view = showIssues();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("第一个"), QStringLiteral("第二个")}));

    // Only a truly empty text is refused: the list stays at 2. Two spaces are not empty, are kept
    // as typed and make the third question.
    enter(view, QString());
    EXPECT_EQ(controller->issueList.size(), 2);
    enter(view, QStringLiteral("  "));
    ASSERT_TRUE(waitUntil([&] { return controller->issueList.size() == 3; }));
    EXPECT_EQ(titles().last(), QStringLiteral("  "));
    // After adding, the field is empty and still focused, so the next question can be typed at
    // once.
    EXPECT_EQ(view->inputField()->text(), QString());
    EXPECT_TRUE(view->inputField()->edit()->hasFocus());
    EXPECT_EQ(view->rows().size(), 3);
}

TEST_F(IssuePageTest, ABlankRenameIsRefusedAndATrimmedOneStored) {
    storeIssue(QStringLiteral("原标题"), Moment::local(2026, 4, 1));
    TaskNodeIssueView *view = showIssues();
    ASSERT_EQ(controller->issueList.size(), 1);
    // Started without waiting for its end, since the test has to work the dialog while it is open.
    fireAndForget(view->showEditIssueDialog(controller->issueList.first()));
    auto *dialog = openDialog<TaskIssueRenameDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleField()->text(), QStringLiteral("原标题"));
    // Three spaces trim to nothing, so the confirm is refused: the dialog remains and the store
    // still has the old title.
    dialog->titleField()->setText(QStringLiteral("   "));
    window->click(dialog->confirmButton());
    pump(200ms);
    EXPECT_TRUE(window->window.findChild<TaskIssueRenameDialog *>()) << "the dialog stays open";
    EXPECT_EQ(run(records().queryTaskIssue(item.uuid)).first().title, QStringLiteral("原标题"));

    // Only the outer spaces go; the one before the emoji is inside the title and stays.
    dialog->titleField()->setText(QStringLiteral("  新标题 ❓ "));
    window->click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return !window->window.findChild<TaskIssueRenameDialog *>(); }));
    EXPECT_EQ(run(records().queryTaskIssue(item.uuid)).first().title, QStringLiteral("新标题 ❓"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("新标题 ❓")});
}

TEST_F(IssuePageTest, DeletingAnExpandedQuestionRemovesItAndItsEditor) {
    const ZorvTaskNodeIssue issue = storeIssue(QStringLiteral("要删的"), Moment::local(2026, 4, 1));
    TaskNodeIssueView *view = showIssues();
    ASSERT_EQ(view->rows().size(), 1);
    window->click(view->rows().first());
    ASSERT_TRUE(waitUntil([&] { return controller->isExpanded(issue); }, 2s));
    ASSERT_NE(view->editorView(issue.uuid), nullptr);
    // Deleting while the editor is open is the harder case: the row and the editor view must both
    // go, and editorView() answers null for the uuid afterwards.
    run(controller->deleteTaskIssue(controller->issueList.first()));
    pump(50ms);
    EXPECT_TRUE(controller->issueList.isEmpty());
    EXPECT_TRUE(view->rows().isEmpty());
    EXPECT_EQ(view->editorView(issue.uuid), nullptr);
    // The set of expanded ids is not cleaned by a delete. It may therefore hold ids without a
    // question in the list, and code reading it must cope with that.
    EXPECT_TRUE(controller->expandedIds.contains(issue.uuid));
}

TEST_F(IssuePageTest, AnAnswerEditedButNotSavedShowsAsUnsavedAndASaveStoresIt) {
    const ZorvTaskNodeIssue issue = storeIssue(QStringLiteral("有答案"), Moment::local(2026, 4, 1), kIssueAnswerJson);
    // The flag marks a local copy that was not saved, and the second key holds its text. Both are
    // written before the page is shown, because the editor reads them when it loads.
    configService().writeConfig<bool>(QStringLiteral("issue.upload.") + issue.uuid, true);
    configService().writeConfig<QString>(QStringLiteral("issue.content.") + issue.uuid, kIssueEditedJson);
    TaskNodeIssueView *view = showIssues();
    window->click(view->rows().first());
    TaskIssueEditorView *editor = view->editorView(issue.uuid);
    ASSERT_NE(editor, nullptr);
    TaskIssueEditorController *answer = editor->editorController();
    ASSERT_TRUE(waitUntil([&] { return answer->isLoaded(); }));
    EXPECT_TRUE(answer->hasChanges());
    EXPECT_EQ(blockTexts(editor::yDocToJson(*answer->draft->document)), QStringLiteral("改过的答案 😀"));
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    // The list rebuilds: the editor view and its answer stay.
    controller->updateView();
    pump(50ms);
    // Compares the pointers: a new editor with the same text would not do.
    EXPECT_EQ(view->editorView(issue.uuid), editor);

    run(answer->saveNote());
    EXPECT_FALSE(answer->hasChanges());
    // The fallback is true, so a missing flag fails here as well; the save has to leave the flag
    // readable as false.
    EXPECT_FALSE(configService().readConfig<bool>(QStringLiteral("issue.upload.") + issue.uuid).value_or(true));
    EXPECT_EQ(blockTexts(run(records().queryTaskIssue(item.uuid)).first().answer.value_or(QString())),
              QStringLiteral("改过的答案 😀"));
    pump(50ms);
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    // Collapsed and expanded again: the stored answer, saved.
    window->click(view->rows().first());
    // The first click collapses the row, this one expands it. The editor is asked for again
    // afterwards, as the earlier pointer need not outlive the collapse.
    window->click(view->rows().first());
    TaskIssueEditorView *again = view->editorView(issue.uuid);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([&] { return again->editorController()->isLoaded(); }));
    EXPECT_FALSE(again->editorController()->hasChanges());
}

TEST_F(IssuePageTest, AListLoadedForAnItemNoLongerOpenIsDropped) {
    storeIssue(QStringLiteral("旧项的问题"), Moment::local(2026, 4, 1));
    controller = new TaskNodeIssueController;
    controller->setTaskNodeId(item.uuid);
    // Called before the first load could answer through the event loop, so that answer arrives
    // when no item is open and must not fill the list.
    controller->setTaskNodeId(std::nullopt);
    pump(200ms);
    EXPECT_TRUE(controller->issueList.isEmpty());
    // No view was made here that would own the controller.
    delete controller;
}

} // namespace
} // namespace zorv::test::taskpages
