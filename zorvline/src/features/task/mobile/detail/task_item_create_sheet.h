#pragma once
// The bottom sheet that names a new task item, at the root of the tree or under a parent:
// a title (required) and an optional description. It only collects them; the caller creates
// the item.
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace zorv {

class DesktopTextField;
class MobileKitText;
class TaskPageButton;
class TaskTreeNode;

struct TaskItemDraft {
    QString title;       // trimmed, never empty
    QString description; // trimmed, may be empty
};

class TaskItemCreateSheet : public QWidget {
    Q_OBJECT
public:
    // The parent's name is read once, at construction.
    explicit TaskItemCreateSheet(const TaskTreeNode *parent, QWidget *context = nullptr);
    static constexpr double heightShare = 0.76;
    static constexpr int maxHeight = 560;

    DesktopTextField *titleField() const { return _title; }
    QWidget *descriptionField() const { return _description; }
    QWidget *closeButton() const { return _close; }
    TaskPageButton *submitButton() const { return _submit; }
    QString headerTitle() const;
    QString headerSubtitle() const;
    // The parent summary row's name ("未命名任务项" for an empty name); empty without a parent.
    QString parentSummary() const;
    // Validates the title; closes the sheet with the draft when it passes.
    void submit();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void finish(const std::optional<TaskItemDraft> &draft);

    DesktopTextField *_title = nullptr;
    QWidget *_description = nullptr;
    QWidget *_close = nullptr;
    TaskPageButton *_submit = nullptr;
    MobileKitText *_headerTitle = nullptr;
    MobileKitText *_headerSubtitle = nullptr;
    MobileKitText *_summary = nullptr;
};

// Opens the sheet over the page of `context`; the draft, or none when it was dismissed.
QCoro::Task<std::optional<TaskItemDraft>> showTaskItemCreateSheet(QWidget *context, const TaskTreeNode *parent = nullptr);

} // namespace zorv
