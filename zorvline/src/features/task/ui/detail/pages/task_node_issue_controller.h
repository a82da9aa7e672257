#pragma once
// The questions of a task item, oldest first, each with an answer written in
// the block editor; and the controller of one shown answer editor.
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_node_items.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <memory>
#include <optional>

namespace zorv {

class DesktopTextController;
class TaskNodeBlockEditor;
class TaskNodeDraft;

class TaskNodeIssueController : public ui::MvcController {
    Q_OBJECT
public:
    explicit TaskNodeIssueController(QObject *parent = nullptr);

    std::optional<QString> taskNodeId;
    QList<ZorvTaskNodeIssue> issueList;
    QSet<QString> expandedIds;
    DesktopTextController *inputController = nullptr;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    void setTaskNodeId(std::optional<QString> id);
    QCoro::Task<> fetchIssueList();
    // Adds the input's text as a question (not trimmed; an empty text adds nothing).
    QCoro::Task<> addIssueText();
    QCoro::Task<> deleteTaskIssue(ZorvTaskNodeIssue issue);
    // The trimmed title is stored; a blank one is refused (false) and nothing changes.
    QCoro::Task<bool> renameIssue(ZorvTaskNodeIssue issue, QString title);
    bool isExpanded(const ZorvTaskNodeIssue &issue) const { return expandedIds.contains(issue.uuid); }
    void toggleExpand(const ZorvTaskNodeIssue &issue);

    // Asks the view to give the input the focus.
    std::function<void()> focusInput;

private:
    TaskNodeLoadGuard _loads;
};

class TaskIssueEditorController : public ui::MvcController {
    Q_OBJECT
public:
    explicit TaskIssueEditorController(ZorvTaskNodeIssue issue, QObject *parent = nullptr);
    ~TaskIssueEditorController() override;

    ZorvTaskNodeIssue issue;
    // The answer's document and local copy; none before fetchNote.
    std::shared_ptr<TaskNodeDraft> draft;
    std::shared_ptr<TaskNodeBlockEditor> editor;

    bool hasChanges() const;
    bool isLoaded() const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    void fetchNote();
    void contentChanged();
    void saveCache();
    QCoro::Task<> saveNote();
};

} // namespace zorv
