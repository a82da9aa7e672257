#pragma once
// Commands that put whole blocks into the document, and the Enter key.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/editor_command.h"

#include <optional>
#include <vector>

namespace zorv::richtext {

class RichTextDocument;

// Inserts copies of blocks at an index. One non-text block at a caret in an empty
// paragraph replaces it; a non-text first block at a caret in text or code splits that
// block around the inserted ones; otherwise the blocks go in front of the index.
class InsertBlocksCommand : public EditorCommand {
public:
    InsertBlocksCommand(int index, std::vector<BlockPtr> blocks, std::optional<DocumentSelection> selection = {})
        : _index(index), _blocks(std::move(blocks)), _selection(std::move(selection)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("insertBlocks"); }

private:
    int _index;
    std::vector<BlockPtr> _blocks;
    std::optional<DocumentSelection> _selection;
};

// Replaces count blocks (callers pass 1) at the index by copies of blocks.
class ReplaceBlocksCommand : public EditorCommand {
public:
    ReplaceBlocksCommand(int index, int count, std::vector<BlockPtr> blocks,
                         std::optional<DocumentSelection> selection = {})
        : _index(index), _count(count), _blocks(std::move(blocks)), _selection(std::move(selection)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("replaceBlocks"); }

private:
    int _index;
    int _count;
    std::vector<BlockPtr> _blocks;
    std::optional<DocumentSelection> _selection;
};

class EnterCommand : public EditorCommand {
public:
    explicit EnterCommand(QString newBlockId) : _newBlockId(std::move(newBlockId)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("enter"); }

private:
    QString _newBlockId;
};

// The first of base, base-1, base-2, ... used by no block of the document or of the
// given blocks (table cells and their blocks included).
QString uniqueBlockId(const RichTextDocument &document, const std::vector<BlockPtr> &inserted, const QString &base);
// Caret at the start of a text, code or callout block, the first uncovered cell of a
// table, else the whole block as an object.
DocumentSelection defaultSelectionForInsertedBlock(int index, const BlockPtr &block);

} // namespace zorv::richtext
