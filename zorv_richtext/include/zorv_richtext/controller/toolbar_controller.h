#pragma once
// The model behind the formatting toolbars: a summary of the selection (marks, colours,
// link, block type, alignment, table cell style) and which actions are allowed, kept
// up to date on every notification of the editor controller, and the toolbar's actions,
// each checked against that summary first.
#include "zorv_richtext/controller/change_notifier.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/model_enums.h"
#include "zorv_richtext/text_attributes.h"

#include <QHashFunctions>

#include <optional>

namespace zorv::richtext {

class ZorvRichTextController;

struct InlineAttributeSummary {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    bool remark = false;
    std::optional<QString> url;
    std::optional<qint64> color;
    bool colorMixed = false;
    std::optional<qint64> background;
    bool backgroundMixed = false;

    static InlineAttributeSummary single(const TextAttributes &attributes);
    friend bool operator==(const InlineAttributeSummary &, const InlineAttributeSummary &) = default;
};

struct ToolbarState {
    bool hasSelection = false;
    bool canFormatText = false;
    bool canToggleMarks = false;
    bool canSetLink = false;
    bool canSetBlockType = false;
    bool isInCodeBlock = false;
    bool canIndent = false;
    bool canOutdent = false;
    bool canEditTextBlocks = false;
    bool canToggleQuote = false;
    bool isQuote = false;
    bool isInTableCell = false;
    bool canSetAlignment = false;
    std::optional<bool> tableCellIsHeader;
    std::optional<qint64> tableCellBackground;
    std::optional<QString> alignment;
    bool alignmentMixed = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    bool remark = false;
    std::optional<qint64> textColor;
    bool textColorMixed = false;
    std::optional<qint64> textBackground;
    bool textBackgroundMixed = false;
    std::optional<QString> linkUrl;
    std::optional<BlockType> blockType;
    std::optional<QString> listType; // "ordered" or "task"
    std::optional<int> headingLevel;
    std::optional<QString> codeLanguage;
    bool canUndo = false;
    bool canRedo = false;

    bool isOrderedList() const { return blockType == BlockType::listItem && listType == QStringLiteral("ordered"); }
    bool isTodo() const { return blockType == BlockType::listItem && listType == QStringLiteral("task"); }
    ToolbarState copyWith(bool canUndo, bool canRedo) const {
        ToolbarState copy = *this;
        copy.canUndo = canUndo;
        copy.canRedo = canRedo;
        return copy;
    }
    friend bool operator==(const ToolbarState &, const ToolbarState &) = default;
};

size_t qHash(const ToolbarState &state, size_t seed = 0);

class ToolbarController : public ChangeNotifier {
public:
    explicit ToolbarController(ZorvRichTextController &controller);
    ~ToolbarController();

    const ToolbarState &state() const { return _state; }
    bool canInsertBlock() const;
    // Where inserted blocks go: after a table cell's table or an object's far side, else
    // at the caret's block; the end of the document without a selection.
    int currentBlockInsertionIndex() const;

    void toggleMark(TextMark mark);
    void setTextColorValue(qint64 color);
    void clearTextColor();
    void setTextBackgroundValue(qint64 color);
    void clearTextBackground();
    void clearStyle();
    // None (or the empty text) removes the link.
    void setLink(const std::optional<QString> &url);
    void toggleQuoteBlock();
    void setParagraph();
    void setHeading(int level);
    void setUnorderedList();
    void setOrderedList();
    void setTodo();
    void indent();
    void outdent();
    // None (or the empty text) removes the alignment.
    void setAlignment(const std::optional<QString> &alignment);
    void undo();
    void redo();
    void insertTable();
    void insertCallout();
    void insertCodeBlock();
    void insertDivider(std::optional<int> index = std::nullopt, std::optional<QString> blockId = std::nullopt,
                       std::optional<DocumentSelection> selection = std::nullopt);

    void dispose();
    bool isDisposed() const { return !_controller; }

private:
    void recompute();
    void setBlockType(BlockType type, std::optional<int> level = std::nullopt,
                      std::optional<QString> listType = std::nullopt, std::optional<bool> checked = std::nullopt);
    // prefix-<n> with the next n of one counter that no block of the document has.
    QString nextBlockId(const QString &prefix);

    ZorvRichTextController *_controller;
    quint64 _listenerId = 0;
    int _blockIdCounter = 0;
    ToolbarState _state;
};

} // namespace zorv::richtext
