#pragma once
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/document_schema.h"
#include "zorv_richtext/history_manager.h"
#include "zorv_richtext/rich_text_document.h"

#include <optional>

namespace zorv::richtext {

// One editor's current document, selection and undo history. Between commands the
// document is normalised and its blocks are a persistent block list.
class DocumentSession {
public:
    // Starts with one empty paragraph, no selection and an empty history.
    DocumentSession();

    const DocumentSchema &schema() const { return DocumentSchema::defaultSchema(); }
    const DocumentPtr &document() const { return _document; }
    // For commands: the new document they built.
    void setDocument(DocumentPtr document) { _document = std::move(document); }
    const std::optional<DocumentSelection> &selection() const { return _selection; }
    void setSelection(std::optional<DocumentSelection> selection) { _selection = std::move(selection); }
    HistoryManager &history() { return _history; }
    const HistoryManager &history() const { return _history; }

    // Takes a normalised persistent snapshot of the document and clears the selection;
    // the history stays (the controller clears it). A failure keeps the old state.
    void replaceDocument(const DocumentPtr &document);
    // Restore the newest undo / redo entry; false when there is none.
    bool undo();
    bool redo();
    bool canUndo() const { return _history.canUndo(); }
    bool canRedo() const { return _history.canRedo(); }

    // Grows on every undo, redo and document replacement: a command remembered for
    // merging before such a jump must not merge with what comes after it.
    quint64 historyJumpCount() const { return _historyJumps; }

private:
    DocumentPtr _document;
    std::optional<DocumentSelection> _selection;
    HistoryManager _history;
    quint64 _historyJumps = 0;
};

} // namespace zorv::richtext
