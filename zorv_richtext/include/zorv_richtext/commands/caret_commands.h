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

// One step left or right; an object block is entered whole.
class MoveCaretCommand : public EditorCommand {
public:
    explicit MoveCaretCommand(CaretMovementDirection direction, bool expandSelection = false)
        : _direction(direction), _expandSelection(expandSelection) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override;
    bool endsMergeChain() const override { return true; }
    ZorvEditorPermission requiredPermission() const override { return ZorvEditorPermission::edit; }

private:
    CaretMovementDirection _direction;
    bool _expandSelection;
};

// To the next or previous block (forward is down); lines inside a block are the view's.
class MoveCaretVerticalCommand : public EditorCommand {
public:
    explicit MoveCaretVerticalCommand(CaretMovementDirection direction, bool expandSelection = false)
        : _direction(direction), _expandSelection(expandSelection) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override;
    bool endsMergeChain() const override { return true; }
    ZorvEditorPermission requiredPermission() const override { return ZorvEditorPermission::edit; }

private:
    CaretMovementDirection _direction;
    bool _expandSelection;
};

// Tab and Shift+Tab in a table.
class MoveTableCellCommand : public EditorCommand {
public:
    explicit MoveTableCellCommand(CaretMovementDirection direction) : _direction(direction) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override;
    bool endsMergeChain() const override { return true; }
    ZorvEditorPermission requiredPermission() const override { return ZorvEditorPermission::edit; }

private:
    CaretMovementDirection _direction;
};

// The cell above or below in the same column, passing over covered cells.
class MoveTableCellVerticalCommand : public EditorCommand {
public:
    explicit MoveTableCellVerticalCommand(CaretMovementDirection direction) : _direction(direction) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override;
    bool endsMergeChain() const override { return true; }

private:
    CaretMovementDirection _direction;
};

class MoveCaretByWordCommand : public EditorCommand {
public:
    explicit MoveCaretByWordCommand(CaretMovementDirection direction, bool expandSelection = false)
        : _direction(direction), _expandSelection(expandSelection) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override;
    bool endsMergeChain() const override { return true; }
    ZorvEditorPermission requiredPermission() const override { return ZorvEditorPermission::edit; }

private:
    CaretMovementDirection _direction;
    bool _expandSelection;
};

class MoveCaretToBlockBoundaryCommand : public EditorCommand {
public:
    explicit MoveCaretToBlockBoundaryCommand(CaretMovementDirection direction, bool expandSelection = false)
        : _direction(direction), _expandSelection(expandSelection) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override;
    bool endsMergeChain() const override { return true; }

private:
    CaretMovementDirection _direction;
    bool _expandSelection;
};

class MoveCaretToDocumentBoundaryCommand : public EditorCommand {
public:
    explicit MoveCaretToDocumentBoundaryCommand(CaretMovementDirection direction, bool expandSelection = false)
        : _direction(direction), _expandSelection(expandSelection) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override;
    bool endsMergeChain() const override { return true; }

private:
    CaretMovementDirection _direction;
    bool _expandSelection;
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
// One horizontal step, or one word step.
std::optional<DocumentPosition> moveCaretFrom(const RichTextDocument &document, const DocumentPosition &position,
                                              CaretMovementDirection direction);
std::optional<DocumentPosition> moveWordFrom(const RichTextDocument &document, const DocumentPosition &position,
                                             CaretMovementDirection direction);

} // namespace zorv::richtext
