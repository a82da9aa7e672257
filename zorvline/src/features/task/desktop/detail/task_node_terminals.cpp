/*
 * Keeps one TaskNodeTerminals for the whole process, built on first use.
 */
#include "features/task/desktop/detail/task_node_terminals.h"

namespace zorv {

TaskNodeTerminals &TaskNodeTerminals::instance() {
    static TaskNodeTerminals terminals;
    return terminals;
}

} // namespace zorv
