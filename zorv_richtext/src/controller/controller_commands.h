#pragma once
// Commands the controller builds for itself: a paste of text or text runs as one step,
// a command run at a selection of its own, and the image placeholder insert.
#include "zorv_richtext/commands/block_commands.h"
#include "zorv_richtext/document_session.h"
#include "zorv_richtext/editor_command.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/text_attributes.h"

#include <vector>

namespace zorv::richtext {

// The typing a paste is made of (text, Enter and inline embeds in order), run as one
// command: one history entry, one undo step, one notification. Text is typed without
// Markdown shortcuts; auto-linking follows typed text as it does when typing (unless
// turned off). A selection that is not collapsed is deleted first.
class ClipboardTypingCommand : public EditorCommand {
public:
    struct Step {
        enum class Kind { text, enter, embed };
        Kind kind = Kind::text;
        QString text;             // text: what is typed; enter: the new block's id; embed: the type
        TextAttributes attributes; // text
        Json data;                // embed
    };

    ClipboardTypingCommand(QString description, std::vector<Step> steps, bool applyAutoLinkUrls)
        : _description(std::move(description)), _steps(std::move(steps)), _applyAutoLinkUrls(applyAutoLinkUrls) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return _description; }

private:
    QString _description;
    std::vector<Step> _steps;
    bool _applyAutoLinkUrls;
};

// Runs the wrapped command at its own selection; the previous selection comes back when
// the command leaves the selection to its caller.
class SelectionScopedCommand : public EditorCommand {
public:
    SelectionScopedCommand(EditorCommandPtr command, std::optional<DocumentSelection> selection)
        : _command(std::move(command)), _selection(std::move(selection)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return _command->description(); }
    ZorvEditorPermission requiredPermission() const override { return ZorvEditorPermission::edit; }

private:
    EditorCommandPtr _command;
    std::optional<DocumentSelection> _selection;
};

// An empty image block inserted at an index, then selected as an object.
class InsertImageBlockCommand : public InsertBlocksCommand {
public:
    InsertImageBlockCommand(QString blockId, int index);
    CommandResult execute(DocumentSession &session) override;

private:
    QString _blockId;
};

} // namespace zorv::richtext
