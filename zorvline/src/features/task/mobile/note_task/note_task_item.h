#pragma once
// One task of the notes tab's task segment: a card with the completion button, the name, its
// scope and day, a progress bar and the task's menu (edit, start or stop the countdown, copy,
// delete). Every change goes through the segment's task service and ends with a reload.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class MobileKitText;
class MobileTaskController;
class TaskCardBox;
class TaskListController;
class TaskPageButton;

// A text field of a task row ("" when missing), and its "isCompleted".
QString taskRowText(const Json &row, const char *key);
bool taskRowCompleted(const Json &row);

// The hairline around a task card.
QColor noteTaskCardBorder(const QWidget *context);

// The first tag of a row's "tags" (a list, a JSON-array text or a comma text); "任务" when none.
QString taskScopeLabel(const Json &row);
// Milliseconds since the epoch (local), or an ISO-8601 text; none otherwise.
std::optional<Moment> readTaskDate(const Json &value);
// "今天", "明天", "昨天" or "3 月 7 日" for the completion day of a completed task, else its creation day.
QString taskDateLabel(const Json &row, const QDate &today = QDate::currentDate());
// 100 when completed; else a "N%" or "(done/total)" text as a whole percentage, 0 otherwise.
int taskProgressPercent(const QString &progress, bool completed);

class NoteTaskItem : public QWidget {
    Q_OBJECT
public:
    NoteTaskItem(Json row, TaskListController *list, MobileTaskController *tasks, std::function<void()> onTap,
                 QWidget *parent = nullptr);

    const Json &row() const { return _row; }
    QString uuid() const;
    bool isCompleted() const;
    QString progressText() const;
    int percentage() const;
    // The name, scope and date as shown.
    QString nameText() const;
    QString scopeText() const;
    QString dateText() const;
    TaskCardBox *card() const { return _card; }
    TaskPageButton *checkButton() const { return _check; }
    TaskPageButton *menuButton() const { return _menu; }
    // The menu's action codes as the sheet would offer them now.
    QStringList menuActions() const;

    // The completion button's action: asks first when completing a task whose countdown runs.
    QCoro::Task<> toggleTaskCompleted(bool completed);
    QCoro::Task<> openMenu();
    QCoro::Task<> handleMenuAction(QString action);

private:
    void makeParts();
    // Drops the parts and makes them again (their colours come from the scheme).
    void remakeParts();
    // The countdown's task id and flag as stored now.
    static std::optional<QString> timerTaskId();
    static bool timerRunning();

    Json _row;
    TaskListController *_list;
    MobileTaskController *_tasks;
    std::function<void()> _onTap;
    TaskCardBox *_card = nullptr;
    TaskPageButton *_check = nullptr;
    TaskPageButton *_menu = nullptr;
    MobileKitText *_name = nullptr;
    MobileKitText *_scope = nullptr;
    MobileKitText *_date = nullptr;
    QWidget *_bar = nullptr;
};

} // namespace zorv
