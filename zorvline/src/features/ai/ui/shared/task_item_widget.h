#pragma once
// One row of a to-do topic's task list: the item's status icon, its title, a preview
// of its description, an expand control and a delete control; expanded, the whole
// description rendered as Markdown under the title. The desktop to-do panel and the
// phone to-do page each have their variant; the hosts supply the three actions.
#include "features/ai/ui/chat_summary_card/summary_items.h"

#include <QWidget>

#include <functional>
#include <memory>

class QVariantAnimation;

class QVBoxLayout;

namespace zorv {

class MarkdownViewerController;

struct TaskItemRowInputs {
    TodoItemData item;
    bool expanded = false;
    std::function<void()> onStatus;
    std::function<void()> onDelete;
    std::function<void()> onExpand; // only used when the item has a description
};

// What both variants share: the title's look, the preview, the tap rule.
class TaskItemWidgetBase : public QWidget {
    Q_OBJECT
public:
    bool hasDescription() const { return !_inputs.item.content.isEmpty(); }
    bool isCompleted() const;
    const TaskItemRowInputs &inputs() const { return _inputs; }
    virtual bool expanded() const { return _inputs.expanded; }
    QWidget *statusIcon() const { return _status; }
    QWidget *titleLabel() const { return _title; }
    // The muted three-line preview while collapsed, else null.
    QWidget *preview() const { return _preview; }
    // The expand indicator, else null.
    QWidget *expandIcon() const { return _expand; }
    QWidget *deleteControl() const { return _delete; }
    // The rendered description while expanded, else null.
    QWidget *descriptionView() const { return _description; }
    MarkdownViewerController *descriptionController() const { return _controller.get(); }

protected:
    TaskItemWidgetBase(TaskItemRowInputs inputs, QWidget *parent);
    ~TaskItemWidgetBase() override;
    void keepDescription();
    void mouseReleaseEvent(QMouseEvent *event) override;
    void buildTitleColumn(QVBoxLayout *column, int titleSize);
    QWidget *buildDescription(QColor background, std::optional<QColor> textColor, std::optional<double> fontSize);

    TaskItemRowInputs _inputs;
    QWidget *_status = nullptr;
    QWidget *_title = nullptr;
    QWidget *_preview = nullptr;
    QWidget *_expand = nullptr;
    QWidget *_delete = nullptr;
    QWidget *_description = nullptr;
    QWidget *_keptDescription = nullptr;
    std::shared_ptr<MarkdownViewerController> _controller;
};

namespace desktop_todo {

// The desktop variant: the delete control shows only while the pointer is over the row.
class TaskItemWidget : public TaskItemWidgetBase {
    Q_OBJECT
public:
    explicit TaskItemWidget(TaskItemRowInputs inputs, QWidget *parent = nullptr);
    void setInputs(TaskItemRowInputs inputs);
    bool isHovered() const { return _hover; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void build();
    bool _hover = false;
};

} // namespace desktop_todo

namespace mobile_todo {

// The phone variant: keeps its own copy of the expanded flag; delete always shown;
// the chevron turns by half a turn over 200 ms.
class TaskItemWidget : public TaskItemWidgetBase {
    Q_OBJECT
public:
    explicit TaskItemWidget(TaskItemRowInputs inputs, QWidget *parent = nullptr);
    void setInputs(TaskItemRowInputs inputs);
    bool expanded() const override { return _expanded; }
    double chevronTurn() const; // 0 collapsed, 0.5 expanded

private:
    void build();
    bool _expanded;
    QVariantAnimation *_turn;
};

} // namespace mobile_todo

} // namespace zorv
