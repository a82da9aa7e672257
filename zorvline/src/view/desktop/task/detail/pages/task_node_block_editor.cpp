/*
 * Creates the block editor of a task page through a factory that is installed elsewhere, so this
 * code needs no knowledge of the concrete editor.
 */
#include "view/desktop/task/detail/pages/task_node_block_editor.h"

#include "zorv_editor/zorv_assets_file_manager.h"

#include <QDebug>

namespace zorv {

TaskNodeBlockEditor::~TaskNodeBlockEditor() = default;

TaskNodeBlockEditorSlot::Factory TaskNodeBlockEditorSlot::factory;

std::unique_ptr<TaskNodeBlockEditor> TaskNodeBlockEditorSlot::make(std::shared_ptr<crdt::YDoc> document,
                                                                   std::function<void()> onChange,
                                                                   TaskNodeBlockEditorOptions options) {
    // Without a factory the result is null, which callers must handle; the message is logged once
    // per process.
    if (!factory) {
        static bool told = false;
        if (!told) {
            told = true;
            qInfo() << "task item pages: no block editor is installed; notes and answers show no editor";
        }
        return nullptr;
    }
    return factory(std::move(document), std::move(onChange), std::move(options));
}

} // namespace zorv
