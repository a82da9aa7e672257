/*
 * Hands out block editors through a replaceable static factory: a caller asks the slot, which
 * forwards the document, the change callback and the options, or answers null while no factory is
 * set. A function-local flag limits the log line about the empty slot to one until the test reset
 * clears it together with the factory.
 */
#include "features/task/ui/detail/pages/task_node_block_editor.h"

#include "zorv_editor/zorv_assets_file_manager.h"

#include "zorvline_shared/log_util.h"

namespace zorv {

TaskNodeBlockEditor::~TaskNodeBlockEditor() = default;

TaskNodeBlockEditorSlot::Factory TaskNodeBlockEditorSlot::factory;

namespace {
bool &taskNodeEditorSlotTold() {
    static bool told = false;
    return told;
}
} // namespace

void TaskNodeBlockEditorSlot::resetForTests() {
    factory = {};
    taskNodeEditorSlotTold() = false;
}

std::unique_ptr<TaskNodeBlockEditor> TaskNodeBlockEditorSlot::make(std::shared_ptr<crdt::YDoc> document,
                                                                   std::function<void()> onChange,
                                                                   TaskNodeBlockEditorOptions options) {
    if (!factory) {
        if (!taskNodeEditorSlotTold()) {
            taskNodeEditorSlotTold() = true;
            LogUtil::info(QStringLiteral("task item pages: no block editor is installed; notes and answers show no editor"));
        }
        return nullptr;
    }
    return factory(std::move(document), std::move(onChange), std::move(options));
}

} // namespace zorv
