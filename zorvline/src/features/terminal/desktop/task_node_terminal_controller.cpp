/*
 * Points the page at the opened item's terminal, creating a controller for that id when none is
 * live.
 */
#include "features/terminal/desktop/task_node_terminal_controller.h"
#include "moc_task_node_terminal_controller.cpp"

#include "features/terminal/desktop/terminal_controller.h"

namespace zorv {

void TaskNodeTerminalController::setTaskNodeId(const QString &id) {
    taskNodeId = id;
    terminalController = TerminalController::of(id);
    updateView();
}

} // namespace zorv
