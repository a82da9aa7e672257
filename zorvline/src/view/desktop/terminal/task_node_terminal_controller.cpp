/*
 * Switches a controller to another task node by replacing its id and terminal together.
 */
#include "view/desktop/terminal/task_node_terminal_controller.h"
#include "moc_task_node_terminal_controller.cpp"

#include "view/desktop/terminal/terminal_controller.h"

namespace zorv {

void TaskNodeTerminalController::setTaskNodeId(const QString &id) {
    taskNodeId = id;
    terminalController = &TerminalController::of(id);
    // Comes last so that the view finds both fields already changed.
    updateView();
}

} // namespace zorv
