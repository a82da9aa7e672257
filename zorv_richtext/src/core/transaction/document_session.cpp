/*
 * Keeps one normalized document snapshot and its selection in step with an undo history, where
 * every jump swaps in a recorded state and raises a jump counter.
 */
#include "zorv_richtext/document_session.h"

namespace zorv::richtext {

DocumentSession::DocumentSession()
    : _document(schema().normalize(RichTextDocument::create())->asPersistentSnapshot()) {}

void DocumentSession::replaceDocument(const DocumentPtr &document) {
    // The new snapshot is finished before any member changes, so an exception thrown here leaves
    // the session as it was.
    DocumentPtr next = schema().normalize(document)->asPersistentSnapshot();
    _document = std::move(next);
    _selection.reset();
    ++_historyJumps;
}

bool DocumentSession::undo() {
    std::optional<ChangeSet> entry = _history.undo();
    if (!entry)
        return false;
    _document = entry->before;
    _selection = entry->selectionBefore;
    ++_historyJumps;
    return true;
}

bool DocumentSession::redo() {
    std::optional<ChangeSet> entry = _history.redo();
    if (!entry)
        return false;
    _document = entry->after;
    _selection = entry->selectionAfter;
    ++_historyJumps;
    return true;
}

} // namespace zorv::richtext
