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

enum class TextBlockInsertionDirection { above, below };

// An empty paragraph above the selection's start block or below its end block.
class InsertTextBlockAtSelectionCommand : public EditorCommand {
public:
    InsertTextBlockAtSelectionCommand(QString blockId, TextBlockInsertionDirection direction)
        : _blockId(std::move(blockId)), _direction(direction) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override {
        return _direction == TextBlockInsertionDirection::above ? QStringLiteral("insertTextBlockAbove")
                                                                : QStringLiteral("insertTextBlockBelow");
    }

private:
    QString _blockId;
    TextBlockInsertionDirection _direction;
};

// A video block inserted at an index and selected as an object.
class InsertVideoBlockCommand : public EditorCommand {
public:
    struct Fields {
        QString assetId;
        QString playbackUrl;
        QString file;
        QString title;
        std::optional<double> aspectRatio;
    };
    InsertVideoBlockCommand(int index, QString blockId, Fields fields)
        : _index(index), _blockId(std::move(blockId)), _fields(std::move(fields)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("insertVideoBlock"); }

private:
    int _index;
    QString _blockId;
    Fields _fields;
};

class EnterCommand : public EditorCommand {
public:
    explicit EnterCommand(QString newBlockId) : _newBlockId(std::move(newBlockId)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("enter"); }

private:
    QString _newBlockId;
};

// Puts a slice of clipboard blocks at the caret: the first pasted text block joins the
// text before the caret, the last one takes the text after it, and every pasted block
// and table cell gets a fresh id drawn from the prefix ("paste" when empty).
class PasteBlocksCommand : public EditorCommand {
public:
    PasteBlocksCommand(std::vector<BlockPtr> blocks, QString idPrefix)
        : _blocks(std::move(blocks)), _idPrefix(std::move(idPrefix)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("pasteBlocks"); }

private:
    std::vector<BlockPtr> _blocks;
    QString _idPrefix;
};

// The first of base, base-1, base-2, ... used by no block of the document or of the
// given blocks (table cells and their blocks included).
QString uniqueBlockId(const RichTextDocument &document, const std::vector<BlockPtr> &inserted, const QString &base);
// Caret at the start of a text, code or callout block, the first uncovered cell of a
// table, else the whole block as an object.
DocumentSelection defaultSelectionForInsertedBlock(int index, const BlockPtr &block);
// The index is in the document, the block there has the position's id and takes that path kind.
bool isValidTopLevelSelectionPosition(const RichTextDocument &document, const DocumentPosition &position);

} // namespace zorv::richtext
