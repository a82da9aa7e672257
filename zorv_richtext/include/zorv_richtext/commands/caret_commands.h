#pragma once
// Caret and selection movement: character steps, blocks up and down, table cells, words
// (with CJK runs), block and document boundaries, select-all. They never change text;
// a forward move off the document's trailing object or last table cell appends an empty
// paragraph, and Tab in a table's last cell appends a row (those are history entries).
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/editor_command.h"
#include "zorv_richtext/model_enums.h"

#include <optional>

namespace zorv::richtext {

class RichTextDocument;

// How far one caret move goes.
enum class CaretMovement {
    character,         // one character (a surrogate pair whole); an object block is entered whole
    block,             // to the next or previous block (forward is down); lines are the view's
    word,              // over a word or a CJK run
    blockBoundary,     // to the start or end of the block or table cell
    documentBoundary,  // to the document's first or last position
    tableCell,         // Tab and Shift+Tab in a table
    tableCellVertical, // the cell above or below in the same column, passing over covered cells
};

// One caret or selection move: its unit, its direction, and whether the selection's
// base stays (extending) or the caret collapses at the target. Block and document
// edges and cell-vertical moves run with read permission; the others need edit,
// because they may append a paragraph or a table row.
class MoveCaretCommand : public EditorCommand {
public:
    explicit MoveCaretCommand(CaretMovementDirection direction, bool expandSelection = false,
                              CaretMovement movement = CaretMovement::character)
        : _direction(direction), _expandSelection(expandSelection), _movement(movement) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override;
    bool endsMergeChain() const override { return true; }
    ZorvEditorPermission requiredPermission() const override;

    CaretMovement movement() const { return _movement; }
    CaretMovementDirection direction() const { return _direction; }
    bool expandSelection() const { return _expandSelection; }

private:
    CaretMovementDirection _direction;
    bool _expandSelection;
    CaretMovement _movement;
};

// The moves by their own names.
class MoveCaretVerticalCommand final : public MoveCaretCommand {
public:
    explicit MoveCaretVerticalCommand(CaretMovementDirection direction, bool expandSelection = false)
        : MoveCaretCommand(direction, expandSelection, CaretMovement::block) {}
};

class MoveCaretByWordCommand final : public MoveCaretCommand {
public:
    explicit MoveCaretByWordCommand(CaretMovementDirection direction, bool expandSelection = false)
        : MoveCaretCommand(direction, expandSelection, CaretMovement::word) {}
};

class MoveCaretToBlockBoundaryCommand final : public MoveCaretCommand {
public:
    explicit MoveCaretToBlockBoundaryCommand(CaretMovementDirection direction, bool expandSelection = false)
        : MoveCaretCommand(direction, expandSelection, CaretMovement::blockBoundary) {}
};

class MoveCaretToDocumentBoundaryCommand final : public MoveCaretCommand {
public:
    explicit MoveCaretToDocumentBoundaryCommand(CaretMovementDirection direction, bool expandSelection = false)
        : MoveCaretCommand(direction, expandSelection, CaretMovement::documentBoundary) {}
};

class MoveTableCellCommand final : public MoveCaretCommand {
public:
    explicit MoveTableCellCommand(CaretMovementDirection direction)
        : MoveCaretCommand(direction, false, CaretMovement::tableCell) {}
};

class MoveTableCellVerticalCommand final : public MoveCaretCommand {
public:
    explicit MoveTableCellVerticalCommand(CaretMovementDirection direction)
        : MoveCaretCommand(direction, false, CaretMovement::tableCellVertical) {}
};

class SelectAllCommand : public EditorCommand {
public:
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("selectAll"); }
    bool endsMergeChain() const override { return true; }
    static const std::shared_ptr<SelectAllCommand> &instance();
};

enum class WordCharacterClass { word, cjk, separator };
// ASCII letters, digits and "_" are word characters; kana, CJK ideographs, Hangul and
// half- and full-width forms are cjk; everything else separates.
WordCharacterClass wordCharacterClass(char16_t codeUnit);

// Navigation lookups, also used by the view: nothing when there is no such position.
std::optional<DocumentPosition> firstNavigablePosition(const RichTextDocument &document);
std::optional<DocumentPosition> lastNavigablePosition(const RichTextDocument &document);
std::optional<DocumentPosition> nextNavigablePosition(const RichTextDocument &document, int blockIndex);
std::optional<DocumentPosition> previousNavigablePosition(const RichTextDocument &document, int blockIndex);
// One horizontal step (a surrogate pair is one step), or one word step.
std::optional<DocumentPosition> moveCaretFrom(const RichTextDocument &document, const DocumentPosition &position,
                                              CaretMovementDirection direction);
std::optional<DocumentPosition> moveWordFrom(const RichTextDocument &document, const DocumentPosition &position,
                                             CaretMovementDirection direction);

} // namespace zorv::richtext
