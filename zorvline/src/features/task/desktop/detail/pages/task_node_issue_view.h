/*
 * Declares a page view, an answer editor view and a rename dialog, each working with a controller
 * passed in at construction. The page keeps its rows and at most one editor per question id, while
 * build() is the hook where a view brings its widgets in line with its controller. Child widgets
 * start as null pointers, and those that may vanish earlier sit in QPointers. The dialog holds its
 * own copy of the question.
 */
#pragma once
// The questions page of a task item: the input row and the questions, an
// expanded one showing its answer editor.
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/task_node_items.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopTextField;
class TaskIssueEditorController;
class TaskNodeIssueController;

class TaskIssueEditorView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TaskIssueEditorView(TaskIssueEditorController *controller, QWidget *parent = nullptr);
    TaskIssueEditorController *editorController() const;
    DesktopButton *saveButton() const { return _save; }
    QWidget *loadingState() const { return _loading; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_loading = nullptr;
    QWidget *_editorHost = nullptr;
    DesktopButton *_save = nullptr;
    // Turns null once the widget is destroyed, so it can be compared with another editor without
    // touching freed memory.
    QPointer<QWidget> _shownEditor;
};

class TaskNodeIssueView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TaskNodeIssueView(TaskNodeIssueController *controller, QWidget *parent = nullptr);
    TaskNodeIssueController *issueController() const;

    DesktopTextField *inputField() const { return _input; }
    DesktopButton *addButton() const { return _add; }
    QList<QWidget *> rows() const;
    // The answer editor shown under a question, or null.
    TaskIssueEditorView *editorView(const QString &issueUuid) const;

    // The question comes in by value, so the coroutine frame owns a copy that stays valid across a
    // suspension.
    QCoro::Task<> showEditIssueDialog(ZorvTaskNodeIssue issue);

protected:
    void build() override;

private:
    QWidget *buildIssueItem(const ZorvTaskNodeIssue &issue);

    DesktopTextField *_input = nullptr;
    DesktopButton *_add = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QList<QPointer<QWidget>> _rows;
    // A destroyed editor leaves its key behind with a null value, so a lookup has to test the
    // pointer, not just the key.
    QHash<QString, QPointer<TaskIssueEditorView>> _editors;
};

class TaskIssueRenameDialog : public QWidget {
    Q_OBJECT
public:
    TaskIssueRenameDialog(TaskNodeIssueController *controller, ZorvTaskNodeIssue issue, QWidget *parent = nullptr);
    DesktopTextField *titleField() const { return _title; }
    DesktopButton *confirmButton() const { return _confirm; }
    QCoro::Task<> submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<TaskNodeIssueController> _controller;
    ZorvTaskNodeIssue _issue;
    DesktopTextField *_title = nullptr;
    DesktopButton *_confirm = nullptr;
    bool _focused = false;
    bool _saving = false;
};

} // namespace zorv
