#pragma once
// Character formatting: toggle a mark, apply attributes, clear styles, colour, background.
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/editor_command.h"
#include "zorv_richtext/model_enums.h"
#include "zorv_richtext/text_attributes.h"

#include <optional>

namespace zorv::richtext {

// Inside one block: removes the mark when any run of the range has it, else sets it.
class ToggleMarkCommand : public EditorCommand {
public:
    explicit ToggleMarkCommand(TextMark mark) : _mark(mark) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("toggleMark:") + name(_mark); }

private:
    TextMark _mark;
};

// Merges attributes into every text block of the selection (all blocks in one step).
class FormatTextCommand : public EditorCommand {
public:
    explicit FormatTextCommand(TextAttributes attributes, std::optional<DocumentSelection> selection = std::nullopt)
        : _attributes(std::move(attributes)), _selection(std::move(selection)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("formatText"); }

private:
    TextAttributes _attributes;
    std::optional<DocumentSelection> _selection;
};

// Removes all formatting (links, comment and revision ids included), the colour or the background.
class ClearStyleCommand : public EditorCommand {
public:
    enum class Kind { all, color, background };
    explicit ClearStyleCommand(Kind kind = Kind::all) : _kind(kind) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override;

private:
    Kind _kind;
};

class ClearTextColorCommand : public ClearStyleCommand {
public:
    ClearTextColorCommand() : ClearStyleCommand(Kind::color) {}
};

class ClearTextBackgroundCommand : public ClearStyleCommand {
public:
    ClearTextBackgroundCommand() : ClearStyleCommand(Kind::background) {}
};

CommandResult toggleTableCellMark(DocumentSession &session, int blockIndex, int row, int column, int start, int end,
                                  TextMark mark);
CommandResult formatTableCellInlineRange(DocumentSession &session, int blockIndex, int row, int column, int start,
                                         int end, const TextAttributes &attributes);

} // namespace zorv::richtext
