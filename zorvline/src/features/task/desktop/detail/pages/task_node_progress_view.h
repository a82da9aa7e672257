#pragma once
// The progress log page: the note input row and the task's activity records.
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/task_node_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSpinBox>

class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopTextField;
class TaskNodeProgressController;

class TaskNodeProgressView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TaskNodeProgressView(TaskNodeProgressController *controller, QWidget *parent = nullptr);
    TaskNodeProgressController *progressController() const;

    DesktopTextField *inputField() const { return _input; }
    DesktopButton *addButton() const { return _add; }
    // The shown rows, in list order.
    QList<QWidget *> rows() const;

    // The spent-time dialog of a record; done when it closed.
    QCoro::Task<> showActualTimeDialog(ZorvTaskNodeRecord record);

protected:
    void build() override;

private:
    QWidget *buildProgressItem(const ZorvTaskNodeRecord &record);

    DesktopTextField *_input = nullptr;
    DesktopButton *_add = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QList<QPointer<QWidget>> _rows;
};

// A wheel of the spent-time dialog: its value as two digits at least.
class TaskNodeTimeWheel : public QSpinBox {
    Q_OBJECT
public:
    explicit TaskNodeTimeWheel(int maximum, bool wraps, QWidget *parent = nullptr);

protected:
    QString textFromValue(int value) const override;
};

class TaskNodeSpentTimeDialog : public QWidget {
    Q_OBJECT
public:
    TaskNodeSpentTimeDialog(TaskNodeProgressController *controller, ZorvTaskNodeRecord record,
                            QWidget *parent = nullptr);
    TaskNodeTimeWheel *hoursWheel() const { return _hours; }
    TaskNodeTimeWheel *minutesWheel() const { return _minutes; }
    TaskNodeTimeWheel *secondsWheel() const { return _seconds; }
    DesktopButton *confirmButton() const { return _confirm; }
    void confirm();

private:
    QPointer<TaskNodeProgressController> _controller;
    ZorvTaskNodeRecord _record;
    TaskNodeTimeWheel *_hours = nullptr;
    TaskNodeTimeWheel *_minutes = nullptr;
    TaskNodeTimeWheel *_seconds = nullptr;
    DesktopButton *_confirm = nullptr;
};

} // namespace zorv
