#pragma once
// What the phone notes tab needs of its task segment's views, filled by the task segment's
// install function (called in app_main.cpp). A slot left empty logs one line and the segment
// shows an empty box there.
#include <QWidget>

#include <functional>

namespace zorv {

class MobileTaskController;
class TaskListController;
class TaskServiceImpl;

// The segment's dashboard, status tabs and task lists. The notes tab keys it by the list
// controller: a new list controller gets a new view.
inline std::function<QWidget *(TaskListController *list, MobileTaskController *tasks, QWidget *parent)>
    mobileNoteTaskListBuilder;

// The running-timer view shown while "taskTimer.isRunning" is true.
inline std::function<QWidget *(MobileTaskController *tasks, QWidget *parent)> mobileNoteTaskTimerBuilder;

// Opens the create-task sheet over `host`; `done(true)` once it created a task, `done(false)`
// when it closed without one. `done` runs exactly once.
inline std::function<void(QWidget *host, TaskServiceImpl *service, std::function<void(bool created)> done)>
    showMobileNoteCreateTaskSheet;

} // namespace zorv
