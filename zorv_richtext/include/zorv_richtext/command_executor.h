#pragma once
#include "zorv_richtext/change_set.h"
#include "zorv_richtext/editor_command.h"

#include <optional>

namespace zorv::richtext {

class DocumentSession;

// Runs commands on a session: normalises the result, keeps the block list persistent,
// summarises the change and records it, folding consecutive typing into one entry.
class CommandExecutor {
public:
    explicit CommandExecutor(DocumentSession &session) : _session(session) {}

    // The step's change set, also when nothing was recorded. A command's exception
    // reaches the caller with the session's document and selection as they were.
    ChangeSet execute(const EditorCommandPtr &command);

    DocumentSession &documentSession() const { return _session; }
    // Forget the merge candidate: the next edit starts a new history entry.
    void clearMergeCandidate();
    bool hasMergeCandidate() const;
    // Off while a composition runs: its steps are recorded as one entry at its end.
    void setRecordsHistory(bool on) { _recordsHistory = on; }

private:
    bool isContiguous(const std::optional<DocumentSelection> &selectionBefore) const;

    DocumentSession &_session;
    EditorCommandPtr _lastCommand;
    std::optional<DocumentSelection> _lastSelection;
    quint64 _lastJumpCount = 0;
    bool _recordsHistory = true;
};

} // namespace zorv::richtext
