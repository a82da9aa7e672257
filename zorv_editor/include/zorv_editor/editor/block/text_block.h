#pragma once
// The view of a text, quote or heading block: its runs laid out as one paragraph with
// QTextLayout, a list marker column, indentation and quote paddings.
#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/entity/zov_text_element.h"

#include <memory>

#include <QColor>

class QTextLayout;

namespace zorv::richtext {
class MathFormula;
}

namespace zorv::editor {

class TextBlock : public ZorvBlock {
public:
    TextBlock(ZorvEditController *controller, ZovTextElement element);
    ~TextBlock() override;

    BlockType blockType() const override { return BlockType::text; }
    ZovElement &element() override { return element_; }
    ZovTextElement &textElement() { return element_; }
    const ZovTextElement &textElement() const { return element_; }
    void setElement(ZovTextElement element);
    // The heading level the view draws (the element's level); nothing is laid out.
    void setLevel(int level);

    void layout(const QSizeF &size) override;
    void paint(QPainter &painter) const override;
    std::optional<TextPosition> getPositionForOffset(QPointF point) const override;
    std::optional<QRectF> getCursorRect(TextPosition position) const override;
    std::vector<QRectF> getBoxesForSelection(TextPosition base, TextPosition extent) const override;
    std::optional<TextRange> getWordBoundary(TextPosition position) const override;
    std::optional<TextRange> getLineBoundary(TextPosition position) const override;
    void inputText(const QString &text, bool composing) override;
    void deleteRange(int start, int end) override;
    int length() const override { return element_.length; }
    bool isEmpty() const override;
    QString positionText() const override;
    std::optional<BlockLink> getLink(TextPosition position) override;
    std::vector<PopupPositionWidget> buildFloatWidgets() const override;
    std::unique_ptr<ZovElement> copyElement(TextPosition start, TextPosition end) const override;
    void visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) override;

    static inline const QString checkKeyPrefix = QStringLiteral("todo-check:");
    QString checkKey() const;
    // The marker column's width: 32 for a to-do or bullet, the number's digits for an ordered item.
    double checkItemWidth() const;
    // A tap on the to-do's check box: the opposite of the shown value, written into the document
    // as one undo step; nothing in a read-only editor.
    void toggleChecked();
    // How many times the paragraph was laid out (a layout skipped as unchanged does not count).
    int layoutPasses() const { return layoutPasses_; }
    // How many of its lines the last paint drew (those within the painter's clip).
    int paintedLines() const { return paintedLines_; }

    // Geometry of the last layout.
    double textPainterWidth() const;
    double textOriginX() const;
    double quotePaddingTop() const;
    double quotePaddingBottom() const;
    double fontPixelSize() const;
    int lineCount() const;
    // The inline formulas of the last layout: offset and the size of the placeholder.
    std::vector<std::pair<int, QSizeF>> formulaBoxes() const;
    // The inline formulas where the last layout drew them: offset, source and box in block
    // coordinates; and the one under a block point, with a margin of 2.
    struct ShownFormula {
        int offset = 0;
        QString source;
        QRectF box;
    };
    std::vector<ShownFormula> shownFormulas() const;
    std::optional<ShownFormula> formulaAt(QPointF point) const;
    // A tap on an inline formula of an editable block: its dialog, whose answer replaces the
    // formula's source as one undo step. True when the point was on a formula.
    bool editFormulaAt(QPointF point);
    bool onTap(QPointF point) override { return editFormulaAt(point); }
    // The widest line of the last layout without wrapping, with the marker column.
    double naturalTextWidth() const;

private:
    int lineIndexFor(TextPosition position) const;
    double lineTop(int line) const;
    double lineHeight(int line) const;

    ZovTextElement element_;
    std::unique_ptr<QTextLayout> layout_;
    std::vector<double> lineTops_;
    std::vector<double> lineHeights_;
    QString text_;
    QColor laidOutColor_;
    struct InlineFormula {
        int offset = 0;
        QString source;
        std::shared_ptr<const richtext::MathFormula> formula;
        QSizeF size;
    };
    // Where an inline formula is drawn, in block coordinates (none while its line is unknown).
    std::optional<QRectF> formulaRect(const InlineFormula &formula) const;
    std::vector<InlineFormula> formulas_;
    // What the last layout was made from.
    struct LaidOut;
    std::unique_ptr<LaidOut> laidOut_;
    int layoutPasses_ = 0;
    mutable int paintedLines_ = 0;
};

class TitleBlock : public TextBlock {
public:
    using TextBlock::TextBlock;
};

// The divider: positions 0 (before the line) and 1 (after it).
class LineBlock : public ZorvBlock {
public:
    LineBlock(ZorvEditController *controller, std::unique_ptr<ZovElement> element);
    bool deleted = false;

    BlockType blockType() const override { return BlockType::line; }
    ZovElement &element() override { return *element_; }
    void layout(const QSizeF &size) override;
    void paint(QPainter &painter) const override;
    std::optional<TextPosition> getPositionForOffset(QPointF point) const override;
    std::optional<QRectF> getCursorRect(TextPosition position) const override;
    std::vector<QRectF> getBoxesForSelection(TextPosition base, TextPosition extent) const override;
    void deleteRange(int start, int end) override;
    int length() const override { return deleted ? 0 : 1; }
    double indentWidth() const;

private:
    std::unique_ptr<ZovElement> element_;
};

// A plain block of one object (image, code or table) with two positions, 0 before it
// and 1 after it, until their own views replace it; a code block keeps the offsets of
// its code (0 to its length) so that a caret in the code survives a round trip.
class ObjectBlock : public ZorvBlock {
public:
    ObjectBlock(ZorvEditController *controller, BlockType type, std::unique_ptr<ZovElement> element);

    BlockType blockType() const override { return type_; }
    ZovElement &element() override { return *element_; }
    void setElement(std::unique_ptr<ZovElement> element);
    bool updateElement(std::unique_ptr<ZovElement> &element) override;
    // A table's cell replaced in place; false (nothing changed) when the cell is not there.
    bool replaceTableCell(int row, int col, std::unique_ptr<ZovElement> cell);
    void layout(const QSizeF &size) override;
    void paint(QPainter &painter) const override;
    std::optional<TextPosition> getPositionForOffset(QPointF point) const override;
    std::optional<QRectF> getCursorRect(TextPosition position) const override;
    std::vector<QRectF> getBoxesForSelection(TextPosition base, TextPosition extent) const override;
    int length() const override;
    bool isEmpty() const override { return false; }
    QString positionText() const override;
    std::unique_ptr<ZovElement> copyElement(TextPosition start, TextPosition end) const override;

private:
    BlockType type_;
    std::unique_ptr<ZovElement> element_;
};

} // namespace zorv::editor
