#pragma once
// The task workspace over a fixture, a debug page of the screenshot mode:
// "/debug/task-workspace/<scene>" with the scene "table" or "cards" (the task list),
// "difficulty" (the table's difficulty popup open), "tree" (the item tree popup of a
// row), "create" and "edit" (the dialogs over the list), "detail" (the task detail of
// the item pages' fixture task, an item opened) or "stop" (the detail asking "停止计时"
// while the task's countdown runs). "-dark" after the scene shows it dark without
// storing the brightness. The fixture (45 tasks with Chinese names, tags, flags,
// estimates and items) is added to the current space once; the countdown of the
// "stop" scene runs in a store of its own.
#include "kit/theme/debug_brightness.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

class ConfigService;

class TaskWorkspaceDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/task-workspace/:scene");
    static constexpr int kFixtureTasks = 45;
    static void registerRoutes();
    // The fixture's tasks in the current space (made the first time); answers their uuids.
    static QCoro::Task<QStringList> seedCurrentSpace();

    explicit TaskWorkspaceDebugPage(const QString &scene, QWidget *parent = nullptr);
    ~TaskWorkspaceDebugPage() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> build(QString scene);
    std::unique_ptr<DebugBrightness> _brightness;
    std::unique_ptr<ConfigService> _timerStore;
    QPointer<QWidget> _window;
};

} // namespace zorv
