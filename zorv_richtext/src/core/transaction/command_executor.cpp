/*
 * Runs a command against the session, normalizes the resulting document and records the step in
 * the history, merged into the previous one when the two belong together. If the command or the
 * normalizing throws, document and selection are put back and the exception goes on to the caller.
 */
#include "zorv_richtext/command_executor.h"

#include "zorv_richtext/document_session.h"

namespace zorv::richtext {

ChangeSet CommandExecutor::execute(const EditorCommandPtr &command) {
    const DocumentPtr before = _session.document();
    const std::optional<DocumentSelection> selectionBefore = _session.selection();

    CommandResult result;
    DocumentPtr after;
    try {
        result = command->execute(_session);
        if (result.selection)
            _session.setSelection(result.selection);
        after = _session.schema().normalize(_session.document());
        // With a persistent list on both sides, the change summary can try its short paths.
        if (!after->persistentBlocks())
            after = after->asPersistentSnapshot();
    } catch (...) {
        // Nothing half-done stays behind: the document would be unrecorded and unnormalised.
        _session.setDocument(before);
        _session.setSelection(selectionBefore);
        throw;
    }
    _session.setDocument(after);
    const std::optional<DocumentSelection> selectionAfter = _session.selection();

    ChangeSet changeSet{before,
                        after,
                        selectionBefore,
                        selectionAfter,
                        command->description(),
                        result.metadata,
                        DocumentChangeSummary::between(before, after, after != before)};

    if (result.changed && _recordsHistory) {
        // hasMergeCandidate comes first because it guards the dereference of _lastCommand.
        if (hasMergeCandidate() && command->canMergeWith(*_lastCommand) && isContiguous(selectionBefore))
            _session.history().merge(changeSet);
        else
            _session.history().push(changeSet);
    }

    if (command->endsMergeChain()) {
        clearMergeCandidate();
    } else {
        // Remembered even when the command changed nothing and no history entry was made.
        _lastCommand = command;
        _lastSelection = _session.selection();
        _lastJumpCount = _session.historyJumpCount();
    }
    return changeSet;
}

void CommandExecutor::clearMergeCandidate() {
    _lastCommand.reset();
    _lastSelection.reset();
}

bool CommandExecutor::hasMergeCandidate() const {
    // A jump count that has moved since the last command rules out merging.
    return _lastCommand && _lastJumpCount == _session.historyJumpCount();
}

// The caret must be collapsed and exactly where the last command left it: after typing ends at
// offset 6, the next command merges only from offset 6.
bool CommandExecutor::isContiguous(const std::optional<DocumentSelection> &selectionBefore) const {
    return _lastSelection && selectionBefore && selectionBefore->isCollapsed() &&
           selectionBefore->extent == _lastSelection->extent;
}

} // namespace zorv::richtext
