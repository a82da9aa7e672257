#pragma once
// Typing, deleting a selection, backspace and delete.
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/editor_command.h"
#include "zorv_richtext/text_attributes.h"

#include <QHashFunctions>
#include <optional>

namespace zorv::richtext {

class DocumentSession;

struct TableCellRange {
    QString blockId;
    int blockIndex = 0;
    int startRow = 0;
    int endRow = 0;
    int startColumn = 0;
    int endColumn = 0;

    // Both ends in cell text of the same table, no index negative; rows and columns ordered.
    static std::optional<TableCellRange> fromSelection(const DocumentSelection &selection);
    bool isSingleCell() const { return startRow == endRow && startColumn == endColumn; }
    friend bool operator==(const TableCellRange &, const TableCellRange &) = default;
};

inline size_t qHash(const TableCellRange &value, size_t seed = 0) {
    return qHashMulti(seed, value.blockId, value.blockIndex, value.startRow, value.endRow, value.startColumn,
                      value.endColumn);
}

class InsertTextCommand : public EditorCommand {
public:
    explicit InsertTextCommand(QString text, TextAttributes attributes = {})
        : _text(std::move(text)), _attributes(std::move(attributes)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("insertText"); }
    bool canMergeWith(const EditorCommand &previous) const override;
    const QString &text() const { return _text; }
    const TextAttributes &attributes() const { return _attributes; }

private:
    QString _text;
    TextAttributes _attributes;
};

class DeleteSelectionCommand : public EditorCommand {
public:
    explicit DeleteSelectionCommand(std::optional<DocumentSelection> selection = std::nullopt)
        : _selection(std::move(selection)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("deleteSelection"); }

private:
    std::optional<DocumentSelection> _selection;
};

// Backspace: removes the character before the caret (a whole surrogate pair) or joins
// the block with the one before it.
// A command that replaces the selection (typing, Enter, paste, embeds) first removes a
// selection that is not collapsed and puts the caret where the removal left it.
// Whether that changed the document decides what the command reports when it then
// cannot insert: the removal as one undo step, never a change outside history.
class SelectionReplacement {
public:
    explicit SelectionReplacement(DocumentSession &session);
    bool deleted() const { return _deleted; }
    // The result when nothing is inserted after the removal.
    CommandResult notInserted() const;

private:
    bool _deleted = false;
};

class DeleteBackwardCommand : public EditorCommand {
public:
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("deleteBackward"); }
    bool canMergeWith(const EditorCommand &previous) const override;
};

class DeleteForwardCommand : public EditorCommand {
public:
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("deleteForward"); }
    bool canMergeWith(const EditorCommand &previous) const override;
};

CommandResult deleteTableCellInlineRange(DocumentSession &session, int blockIndex, int row, int column, int start,
                                         int end);
CommandResult clearTableCellRange(DocumentSession &session, const TableCellRange &range);

} // namespace zorv::richtext
