#pragma once
// The bottom sheet that names and creates a task from the notes tab's task segment. It answers
// true once the task was stored; closing it any other way answers nothing. A failed creation
// keeps it open with the typed name and shows "创建任务失败，请重试".
#include <QCoro/QCoroTask>
#include <QWidget>

namespace zorv {

class DesktopTextField;
class TaskPageButton;
class TaskServiceImpl;

class CreateTaskSheet : public QWidget {
    Q_OBJECT
public:
    CreateTaskSheet(TaskServiceImpl *service, QWidget *context = nullptr);
    static constexpr double heightShare = 0.5;

    DesktopTextField *nameField() const { return _name; }
    TaskPageButton *closeButton() const { return _close; }
    TaskPageButton *clearButton() const { return _clear; }
    TaskPageButton *createButton() const { return _create; }
    bool isSubmitting() const { return _isSubmitting; }
    // Creates the task named by the trimmed text; nothing while one is being created or the text is blank.
    QCoro::Task<> submit();
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void syncState();

    TaskServiceImpl *_service;
    DesktopTextField *_name = nullptr;
    TaskPageButton *_close = nullptr;
    TaskPageButton *_clear = nullptr;
    TaskPageButton *_create = nullptr;
    QWidget *_form = nullptr;
    QWidget *_spinner = nullptr;
    bool _isSubmitting = false;
};

// Shows the sheet over the page of `context`: true when it created a task.
QCoro::Task<bool> showCreateTaskSheet(QWidget *context, TaskServiceImpl *service);

} // namespace zorv
