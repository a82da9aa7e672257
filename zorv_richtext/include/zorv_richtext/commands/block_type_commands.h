#pragma once
// Block type (paragraph, heading, list item, quoted) of the text blocks under a
// selection, and the alignment of every block under it. Each is one step.
#include "zorv_richtext/block_attributes.h"
#include "zorv_richtext/editor_command.h"
#include "zorv_richtext/model_enums.h"

#include <optional>

namespace zorv::richtext {

// Only paragraph, heading, quote and listItem are targets. Quote sets the quoted
// attribute and keeps the block's type; other block kinds under the selection stay.
class SetBlockTypeCommand : public EditorCommand {
public:
    struct Options {
        std::optional<DocumentSelection> selection;
        std::optional<int> level;
        std::optional<QString> listType;
        std::optional<bool> checked;
    };
    explicit SetBlockTypeCommand(BlockType type, Options options = {}) : _type(type), _options(std::move(options)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("setBlockType"); }

    // The attributes one text block gets.
    BlockAttributes attributesForType(const BlockAttributes &attributes) const;
    std::optional<bool> checkedForListType(const BlockAttributes &attributes) const;

private:
    BlockType _type;
    Options _options;
};

// Sets (or clears, for none) the alignment attribute of every block from the selection's
// start block to its end block, whatever its kind. A selection inside one table is left
// to the cell-range alignment command.
class SetAlignmentCommand : public EditorCommand {
public:
    explicit SetAlignmentCommand(std::optional<QString> alignment,
                                 std::optional<DocumentSelection> selection = std::nullopt)
        : _alignment(std::move(alignment)), _selection(std::move(selection)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("setAlignment"); }

private:
    std::optional<QString> _alignment;
    std::optional<DocumentSelection> _selection;
};

} // namespace zorv::richtext
