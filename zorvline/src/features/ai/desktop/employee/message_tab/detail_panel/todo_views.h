#pragma once
// The to-do tabs of the detail panel: the list of topics as collapsible sections with their
// task rows, and one topic's detail with its progress, description and tasks. A topic is
// deleted after a confirmation, a task at once.
#include "features/ai/service/entity/ai_work_items.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

#include <functional>

class QVBoxLayout;

namespace zorv {

class TodoDetailController;
class TodoListController;

// A thin bar of a fraction: tertiary while below 1, primary when full.
class TodoProgressBar : public QWidget {
    Q_OBJECT
public:
    TodoProgressBar(double value, QSize size, QWidget *parent = nullptr);
    double value() const { return _value; }
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _value;
};

// Asks "删除待办主题"; true only for "删除".
QCoro::Task<bool> confirmTodoTopicDeletion(QWidget *context, QString title);

class TodoTopicSection : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        TodoTopicData topic;
        QList<TodoItemData> items;
        int completed = 0;
        int total = 0;
        bool expanded = false;
        std::function<void()> onToggleExpand;
        std::function<void(const TodoItemData &)> onToggleTask, onDeleteTask;
        std::function<void()> onDeleteTopic;
    };
    explicit TodoTopicSection(Inputs inputs, QWidget *parent = nullptr);
    const Inputs &inputs() const { return _inputs; }
    QWidget *header() const { return _header; }
    QWidget *deleteIcon() const { return _delete; }
    // "2/3 已完成", empty without items.
    QString countText() const;
    TodoProgressBar *progressBar() const { return _bar; }
    bool isHovered() const { return _hovered; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Inputs _inputs;
    QWidget *_header = nullptr;
    QWidget *_delete = nullptr;
    TodoProgressBar *_bar = nullptr;
    bool _hovered = false;
};

class TodoListView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TodoListView(TodoListController *controller, QWidget *parent = nullptr);
    TodoListController *listController() const;
    QList<TodoTopicSection *> sections() const;
    QWidget *emptyState() const { return _empty; }

protected:
    void build() override;

private:
    QWidget *_empty = nullptr;
    QWidget *_list = nullptr;
};

class TodoDetailView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TodoDetailView(TodoDetailController *controller, QWidget *parent = nullptr);
    TodoDetailController *detailController() const;
    QWidget *deleteIcon() const { return _delete; }
    TodoProgressBar *progressBar() const { return _bar; }
    QString countText() const;

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_body = nullptr;
    QWidget *_header = nullptr;
    QWidget *_delete = nullptr;
    TodoProgressBar *_bar = nullptr;
};

} // namespace zorv
