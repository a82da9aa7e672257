#pragma once
// What the item note and the question answers need of the block editor, and
// the slot that makes one. The block editor comes with a later piece of work;
// until its factory is set the pages keep the document, its local copy, its
// saves and its copies, and show no editor (the empty slot logs one line).
#include <QMargins>

#include <functional>
#include <memory>

class QWidget;

namespace crdt {
class YDoc;
}

namespace zorv {

namespace editor {
class ZorvAssetsFileManager;
}
class OutlineEditSource;

enum class TaskNodePasteMode { automatic, text, markdown, html };

// One block editor over one document.
class TaskNodeBlockEditor {
public:
    virtual ~TaskNodeBlockEditor();
    // The editor's view; the page takes it as a child.
    virtual QWidget *widget() = 0;
    // Pastes the system clipboard at the caret.
    virtual void paste(TaskNodePasteMode mode) = 0;
    // What the outline reads; none when the editor offers no outline.
    virtual OutlineEditSource *outlineSource() { return nullptr; }
};

struct TaskNodeBlockEditorOptions {
    QMargins margins;
    std::shared_ptr<editor::ZorvAssetsFileManager> assets;
};

struct TaskNodeBlockEditorSlot {
    // Makes an editor over the document; `onChange` runs after every change of its content.
    using Factory = std::function<std::unique_ptr<TaskNodeBlockEditor>(
        std::shared_ptr<crdt::YDoc> document, std::function<void()> onChange, TaskNodeBlockEditorOptions options)>;
    static Factory factory;
    // No factory, and the empty slot's line told again.
    static void resetForTests();
    // Null while no factory is set.
    static std::unique_ptr<TaskNodeBlockEditor> make(std::shared_ptr<crdt::YDoc> document,
                                                     std::function<void()> onChange,
                                                     TaskNodeBlockEditorOptions options);
};

} // namespace zorv
