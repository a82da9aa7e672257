#pragma once
// The view of a text, quote or heading block: its runs laid out as one paragraph with
// QTextLayout, a list marker column, indentation and quote paddings.
#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/entity/zov_text_element.h"

#include <memory>

#include <QColor>

class QTextLayout;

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
    std::unique_ptr<ZovElement> copyElement(TextPosition start, TextPosition end) const override;
    void visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) override;

    // Geometry of the last layout.
    double textPainterWidth() const;
    double textOriginX() const;
    double quotePaddingTop() const;
    double quotePaddingBottom() const;
    double fontPixelSize() const;
    int lineCount() const;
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
