#pragma once
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/model_enums.h"
#include "zorvline_shared/json.h"

#include <memory>
#include <optional>

namespace zorv::richtext {

class DocumentSession;

// What a command reports: the selection after it (absent keeps the current one),
// whether it wants a history entry, and optional details.
struct CommandResult {
    std::optional<DocumentSelection> selection;
    bool changed = false;
    std::optional<Json> metadata;

    static CommandResult unchanged() { return {}; }
    static CommandResult changedWith(std::optional<DocumentSelection> selection = std::nullopt,
                                     std::optional<Json> metadata = std::nullopt) {
        return {std::move(selection), true, std::move(metadata)};
    }
    // The caret or selection moves; the document stays.
    static CommandResult selectionOnly(DocumentSelection selection) { return {std::move(selection), false, {}}; }
};

// The contract of every edit. A command reads the session's document and selection,
// stores a new document in the session when it changes anything, and never changes
// the values it was given; bad positions and wrong block kinds give an unchanged
// result, not an error.
class EditorCommand {
public:
    virtual ~EditorCommand() = default;

    virtual CommandResult execute(DocumentSession &session) = 0;
    // A short lower-camel-case name, the history entry's description.
    virtual QString description() const = 0;
    // Whether this command's change may fold into the history entry of the previous one.
    virtual bool canMergeWith(const EditorCommand &previous) const { return false; }
    // True for the commands that only move the caret or the selection; they end a
    // typing run, so the next edit starts a new history entry.
    virtual bool endsMergeChain() const { return false; }
    // By default a command that only moves the caret or selection needs read, any other
    // edit; moves that may append a paragraph or a row override this.
    virtual ZorvEditorPermission requiredPermission() const {
        return endsMergeChain() ? ZorvEditorPermission::read : ZorvEditorPermission::edit;
    }
};

using EditorCommandPtr = std::shared_ptr<EditorCommand>;

// Whether an editor with the given permission may run the command.
inline bool permits(ZorvEditorPermission granted, const EditorCommand &command) {
    return int(granted) >= int(command.requiredPermission());
}

} // namespace zorv::richtext
