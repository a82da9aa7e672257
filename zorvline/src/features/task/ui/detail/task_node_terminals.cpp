#include "features/task/ui/detail/task_node_terminals.h"

namespace zorv {

TaskNodeTerminals &TaskNodeTerminals::instance() {
    static TaskNodeTerminals terminals;
    return terminals;
}

} // namespace zorv
