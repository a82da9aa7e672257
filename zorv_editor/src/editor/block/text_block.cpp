/*
 * Shapes, measures, paints and hit-tests paragraphs, and gives rule lines and opaque objects
 * simpler versions of the same duties. A paragraph's element tree is flattened into one string in
 * which a leaf item takes one unit, so an offset in the string is also an offset in the element.
 * layout() breaks that string into lines and records their tops and heights, which painting,
 * caret, selection and hit-testing then read in coordinates relative to the block's top left
 * corner. Edits change the element first and set needLayout, so the geometry is current again only
 * after the next layout().
 */
#include "zorv_editor/editor/block/text_block.h"

#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/zorv_edit_controller.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/item_utils.h"

#include "zorv_richtext/math/math_typesetter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zorv::editor {
namespace {

constexpr QChar kObjectChar(0xFFFC);
constexpr QChar kFormulaChar(0x00A0);

struct RunStyle {
    std::optional<qint64> color;
    std::optional<qint64> background;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> lineThrough;
    std::optional<QString> url;
};

// The test is whether the optional holds something, so an explicit false beats the parent: inside
// a bold parent, a child with bold = false comes out regular and one with bold unset comes out
// bold.
RunStyle styleOf(const ZovTextElement &e, const RunStyle &parent) {
    RunStyle s;
    s.color = e.color ? e.color : parent.color;
    s.background = e.background ? e.background : parent.background;
    s.bold = e.bold ? e.bold : parent.bold;
    s.italic = e.italic ? e.italic : parent.italic;
    s.underline = e.underline ? e.underline : parent.underline;
    s.lineThrough = e.lineThrough ? e.lineThrough : parent.lineThrough;
    s.url = e.url ? e.url : parent.url;
    return s;
}

void appendRun(const QString &text, const RunStyle &style, const EditTheme &theme, QString &out,
               QList<QTextLayout::FormatRange> &formats) {
    if (text.isEmpty())
        return;
    QTextLayout::FormatRange range;
    // Taken before the text is appended below, so the range starts where this run will stand: with
    // 5 units already in out, a run of 3 gets start 5 and length 3.
    range.start = int(out.size());
    range.length = int(text.size());
    if (style.bold.value_or(false))
        range.format.setFontWeight(QFont::Bold);
    if (style.italic.value_or(false))
        range.format.setFontItalic(true);
    if (style.underline.value_or(false))
        range.format.setFontUnderline(true);
    if (style.lineThrough.value_or(false))
        range.format.setFontStrikeOut(true);
    // The stored number is cut to 32 bits and read as ARGB. A link takes the theme's cursor colour
    // only when neither it nor a parent sets a colour of its own.
    if (style.color)
        range.format.setForeground(QColor::fromRgba(QRgb(quint32(*style.color))));
    else if (style.url)
        range.format.setForeground(theme.cursorColor);
    if (style.background)
        range.format.setBackground(QColor::fromRgba(QRgb(quint32(*style.background))));
    out += text;
    formats.append(range);
}

// The element's text with one unit per position, and its formats.
void flatten(const ZovTextElement &e, const RunStyle &parent, const EditTheme &theme, QString &out,
             QList<QTextLayout::FormatRange> &formats, std::vector<std::pair<int, QString>> &formulas) {
    const RunStyle style = styleOf(e, parent);
    if (e.isLeafItem()) {
        if (e.itemType == QLatin1String("formula")) {
            // QTextLayout gives an object character no width without a document: a formula
            // stands on a no-break space widened to it.
            formulas.emplace_back(int(out.size()), e.text.value_or(QString()));
            // The formula's offset was recorded just before this append, so it names the unit
            // added here; layout() and formulaRect() find the formula by that offset.
            out += kFormulaChar;
            return;
        }
        out += kObjectChar;
        return;
    }
    if (e.text)
        appendRun(*e.text, style, theme, out, formats);
    for (const auto &child : e.children)
        flatten(child, style, theme, out, formats, formulas);
}

// The placeholder of an inline formula: the object character made as wide as the typeset
// formula and as tall (through its font size), drawn invisibly; the formula is painted over it.
QTextLayout::FormatRange formulaPlaceholder(int offset, const QSizeF &size, const QFont &base) {
    QTextLayout::FormatRange range;
    range.start = offset;
    range.length = 1;
    QFont font = base;
    // The division takes a line to be about 1.2 times its font's pixel size: a formula 40 high
    // over 16 px text asks for 34 px. The base size is the floor, so a low formula does not shrink
    // its line.
    font.setPixelSize(std::max(base.pixelSize(), int(std::ceil(size.height() / 1.2))));
    const double advance = QFontMetricsF(font).horizontalAdvance(kFormulaChar);
    range.format.setFont(font);
    range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    // The space's own advance plus this spacing adds up to the formula's width: for a formula 50
    // wide and an advance of 8, the spacing is 42. It turns negative when the formula is narrower
    // than the space.
    range.format.setFontLetterSpacing(size.width() - advance);
    range.format.setForeground(Qt::transparent);
    return range;
}

// Walks the tree in the same order as flatten() but collects text alone. A formula becomes the
// object character here and a no-break space there, so the two strings can differ in content while
// their offsets agree.
void flattenPlain(const ZovTextElement &e, QString &out) {
    if (e.isLeafItem()) {
        out += kObjectChar;
        return;
    }
    if (e.text)
        out += *e.text;
    for (const auto &child : e.children)
        flattenPlain(child, out);
}

// Accepts null, which previousBlock() and nextBlock() return at the ends of the column.
bool isQuoteBlock(const std::shared_ptr<ZorvBlock> &b) {
    return b && b->blockType() == BlockType::text && b->element().type == QLatin1String("quote");
}

bool isListItem(const ZovTextElement &e) {
    return e.itemType == QLatin1String("oli") || e.itemType == QLatin1String("li") || e.itemType == QLatin1String("check");
}

} // namespace

// The height is provisional, so the block takes up room in the column before its first layout().
// calcLength() brings the lengths and offsets in the element tree up to date, and has to run again
// whenever its text changes.
TextBlock::TextBlock(ZorvEditController *controller, ZovTextElement element)
    : ZorvBlock(controller), element_(std::move(element)) {
    height = 30;
    element_.calcLength();
}

// Everything the shaped lines and the block's height depend on, gathered so that layout() can
// compare two passes with one ==. A new input that affects wrapping, shaping or height has to
// become a field here, or layout() will take the old lines for current ones.
struct TextBlock::LaidOut {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    std::vector<std::pair<int, QString>> formulaRuns;
    QFont font;
    QString alignment;
    QColor color;
    double lineWidth = 0;
    double lineBox = 0;
    double top = 0;
    double bottom = 0;
    bool operator==(const LaidOut &) const = default;
};

// Defined here rather than in the header because the unique_ptr to LaidOut needs the complete type
// to destroy it.
TextBlock::~TextBlock() = default;

void TextBlock::setElement(ZovTextElement element) {
    element_ = std::move(element);
    element_.calcLength();
    needLayout = true;
}

void TextBlock::setLevel(int level) { element_.level = level; }

// Has the same length as the text that layout() shapes but does not depend on a layout, so it also
// works on a block that was never laid out.
QString TextBlock::positionText() const {
    QString out;
    flattenPlain(element_, out);
    return out;
}

double TextBlock::fontPixelSize() const {
    const EditTheme &theme = controller->viewContext.theme;
    const double base = theme.textStyle.fontSize.value_or(theme.fontSize);
    // Indexed by heading level, with an unused-by-headings 1.0 at 0 to line the others up. With a
    // base of 16, level 1 gives 32 and level 6 gives 17.6; levels outside 1 to 6 keep the base.
    static const double factors[] = {1.0, 2.0, 1.8, 1.6, 1.4, 1.2, 1.1};
    const int level = element_.level;
    return level >= 1 && level <= 6 ? base * factors[level] : base;
}

// Neighbouring quote blocks read as one quote: the first gets 10 above, the last gets 10 below,
// and the edges between them get nothing. A quote standing alone gets both.
double TextBlock::quotePaddingTop() const {
    if (element_.type != QLatin1String("quote"))
        return 0;
    return isQuoteBlock(previousBlock()) ? 0 : 10;
}

double TextBlock::quotePaddingBottom() const {
    if (element_.type != QLatin1String("quote"))
        return 0;
    return isQuoteBlock(nextBlock()) ? 0 : 10;
}

// Width of the marker column left of the text. A numbered item pays 12 per digit plus half a
// digit: number 7 gives 18 and number 12 gives 30. Numbers below 1 are measured as 1; bullets and
// check boxes take a fixed 32, other blocks 0.
double TextBlock::checkItemWidth() const {
    if (element_.itemType == QLatin1String("oli"))
        return (QString::number(std::max(element_.listNumber, 1)).size() + 0.5) * 12;
    if (element_.itemType == QLatin1String("check") || element_.itemType == QLatin1String("li"))
        return 32;
    return 0;
}

// Built from the object's address, so two live blocks cannot share a key, and a rebuilt view of
// the same paragraph may get a new one.
QString TextBlock::checkKey() const { return checkKeyPrefix + QString::number(quintptr(this), 16); }

// Offers the marker column of a check item as a floating widget. Nothing is returned before the
// first layout(), as the left edge is derived from the block's width.
std::vector<PopupPositionWidget> TextBlock::buildFloatWidgets() const {
    if (element_.itemType != QLatin1String("check") || width <= 0)
        return {};
    const QMarginsF padding = controller->padding();
    PopupPositionWidget box;
    box.key = checkKey();
    box.left = padding.left() + textOriginX() - checkItemWidth();
    // The block's top is a place in the scrolled column; taking off the scroll offset and adding
    // the padding turns it into a place in the view. The left edge needs only the padding.
    box.top = top - controller->scrollOffset() + padding.top() + quotePaddingTop();
    box.width = checkItemWidth();
    // Covers the first line but never more than 32, so a tall first line does not stretch the box.
    // Without lines yet, 32 is used.
    box.height = lineHeights_.empty() ? 32 : std::min(32.0, lineHeights_.front());
    return {box};
}

// Flips the tick in the element first, then passes the new value to the shared document if the
// controller is a YsEditController; with another controller the change stays in the element. An
// unset state counts as unticked, so the first toggle ticks the box. Read-only editors and other
// kinds of block are left alone.
void TextBlock::toggleChecked() {
    if (!controller->editable || element_.itemType != QLatin1String("check"))
        return;
    const bool value = !element_.checked.value_or(false);
    element_.checked = value;
    if (auto *host = controller->viewContext.host)
        host->requestFocus();
    if (auto *ys = dynamic_cast<YsEditController *>(controller))
        ys->changeBlockChecked(*this, value);
    needLayout = true;
    controller->updateWidgetState();
}

// What remains for text after indent, marker column, quote padding on both sides and the quote
// bar. In a block 600 wide, a quote with indent 1 keeps 600 - 10 - 20 - 4 = 566, and a check item
// with indent 1 keeps 600 - 32 - 32 = 536. Never negative, however narrow the block.
double TextBlock::textPainterWidth() const {
    const bool quote = element_.type == QLatin1String("quote");
    const double indentWidth = element_.indent.value_or(0) * (quote ? 10 : 32);
    const double checkWidth = checkItemWidth();
    const double quotePadding = quote ? 10 : 0;
    const double bar = quote ? 4 : 0;
    return std::max(0.0, width - indentWidth - checkWidth - 2 * quotePadding - bar);
}

// Works back from the right edge, so it stays in step with textPainterWidth(): the quote above
// starts at 600 - 566 - 10 = 24, which is its indent 10, bar 4 and left padding 10.
double TextBlock::textOriginX() const {
    const double quotePadding = element_.type == QLatin1String("quote") ? 10 : 0;
    return width - textPainterWidth() - quotePadding;
}

std::vector<std::pair<int, QSizeF>> TextBlock::formulaBoxes() const {
    std::vector<std::pair<int, QSizeF>> out;
    for (const InlineFormula &f : formulas_)
        out.emplace_back(f.offset, f.size);
    return out;
}

// Places the formula on its line's baseline, in block coordinates. Downstream affinity matters
// when the formula opens a wrapped line: upstream would pick the line before it. lineIndexFor()
// gives -1 without a layout, and the result is then empty.
std::optional<QRectF> TextBlock::formulaRect(const InlineFormula &f) const {
    const int line = lineIndexFor(TextPosition{f.offset, TextAffinity::downstream});
    if (!layout_ || line < 0)
        return std::nullopt;
    const QTextLine l = layout_->lineAt(line);
    const double x = textOriginX() + l.cursorToX(f.offset);
    const double baseline = l.y() + l.ascent();
    if (f.formula)
        return QRectF(x, baseline - f.formula->ascent(), f.formula->width(), f.formula->height());
    // A source that could not be typeset has no ascent, so its substitute box stands on the
    // baseline.
    return QRectF(x, baseline - f.size.height(), f.size.width(), f.size.height());
}

std::vector<TextBlock::ShownFormula> TextBlock::shownFormulas() const {
    std::vector<ShownFormula> out;
    for (const InlineFormula &f : formulas_)
        if (const std::optional<QRectF> box = formulaRect(f))
            out.push_back(ShownFormula{f.offset, f.source, *box});
    return out;
}

// The boxes are widened by 2 on each side to make small formulas easier to hit. Where two widened
// boxes overlap, the one listed first wins.
std::optional<TextBlock::ShownFormula> TextBlock::formulaAt(QPointF point) const {
    for (const ShownFormula &f : shownFormulas())
        if (f.box.adjusted(-2, -2, 2, 2).contains(point))
            return f;
    return std::nullopt;
}

// Returns true once the host has been asked to edit the formula under the point, and false when
// nothing was started and the click should be handled as usual.
bool TextBlock::editFormulaAt(QPointF point) {
    const std::optional<ShownFormula> hit = formulaAt(point);
    EditHost *host = controller->viewContext.host;
    // A read-only editor places the caret as on any text.
    if (!hit || !controller->editable || !host || !dynamic_cast<YsEditController *>(controller))
        return false;
    // The block may be gone (the document changed) by the time the dialog answers.
    std::weak_ptr<ZorvBlock> self = weak_from_this();
    const int offset = hit->offset;
    host->editFormula(hit->source, [self, offset](std::optional<QString> source) {
        const std::shared_ptr<ZorvBlock> block = self.lock();
        // An answer without a source means no change, so the block is not even marked for layout.
        if (!block || !source)
            return;
        block->needLayout = true;
        if (auto *ys = dynamic_cast<YsEditController *>(block->controller))
            ys->updateFormula(*block, offset, *source);
    });
    return true;
}

int TextBlock::lineCount() const { return layout_ ? layout_->lineCount() : 0; }

// The width the block would need to show its present lines: the widest line plus everything beside
// the text. A bullet item whose widest line is 120 needs 120 + 32 = 152.
double TextBlock::naturalTextWidth() const {
    double widest = 0;
    if (layout_)
        for (int i = 0; i < layout_->lineCount(); ++i)
            widest = std::max(widest, layout_->lineAt(i).naturalTextWidth());
    return widest + (width - textPainterWidth());
}

// Works in three stages: a cheap exit when nothing was marked, a comparison of all inputs with
// those of the last pass, and the shaping itself. Only the last stage replaces layout_, the line
// tables and the height. A width of zero or less changes nothing, not even needLayout, so the work
// is still due when a real width arrives.
void TextBlock::layout(const QSizeF &size) {
    const EditTheme &theme = controller->viewContext.theme;
    QColor color = theme.textStyle.color.value_or(theme.textColor);
    if (element_.type == QLatin1String("quote"))
        color.setAlphaF(color.alphaF() * 0.8);
    // Only the text colour is compared here. Other changes of the theme, such as the font size,
    // reach a built block through needLayout, which BlockManager::markBuiltForLayout() sets.
    const bool themeChanged = color != laidOutColor_;
    if (size.width() <= 0)
        return;
    if (!themeChanged && !needLayout && width == size.width() && layout_)
        return;
    needLayout = false;
    // Set before the inputs are gathered, because textPainterWidth() below reads it.
    width = size.width();
    laidOutColor_ = color;
    // Has to run before textPainterWidth(), which reads the list number through checkItemWidth():
    // going from 9 to 10 widens the marker column from 18 to 30 and can change where lines wrap.
    if (element_.itemType == QLatin1String("oli")) {
        // The marker column is as wide as the item's number.
        ItemUtils::calcDynamicBlockListIndex(controller->blockManager.blocks, controller->blockManager.indexOfBlockByBlock(*this));
    }

    LaidOut next;
    flatten(element_, RunStyle(), theme, next.text, next.formats, next.formulaRuns);
    next.font = QFont(theme.fontFamily());
    // QFont rejects pixel sizes of zero or less, so a tiny theme size ends at 1.
    next.font.setPixelSize(std::max(1, int(std::lround(fontPixelSize()))));
    // A heading's weight goes before the theme's, which applies to body text only.
    if (element_.level > 0)
        next.font.setWeight(QFont::DemiBold);
    else if (theme.textStyle.fontWeight)
        next.font.setWeight(QFont::Weight(*theme.textStyle.fontWeight));
    next.alignment = element_.alignment.value_or(QString());
    next.color = color;
    next.lineWidth = textPainterWidth();
    // The least height of a line: with a base of 16, body text gets 24 and a level 1 heading 32 *
    // 1.2 = 38.4. Taller content still grows its line further down.
    next.lineBox = fontPixelSize() * (element_.level > 0 ? 1.2 : 1.5);
    next.top = quotePaddingTop();
    next.bottom = quotePaddingBottom();
    // A caret move or the document echoing an edit already laid out marks the block without
    // changing what it shows: shaping a long paragraph again would cost a keystroke its frame.
    if (layout_ && laidOut_ && next == *laidOut_)
        return;
    laidOut_ = std::make_unique<LaidOut>(next);
    ++layoutPasses_;
    text_ = next.text;
    // The formula placeholders are added to this copy alone. laidOut_ keeps the formats as
    // flatten() made them, which is the form the next pass compares against; with placeholders in
    // it, a block with formulas would never compare equal.
    QList<QTextLayout::FormatRange> formats = next.formats;
    const std::vector<std::pair<int, QString>> &formulaRuns = next.formulaRuns;
    const QFont &font = next.font;
    formulas_.clear();
    for (const auto &[offset, source] : formulaRuns) {
        // Formulas are typeset at 24, once per source (the typesetter keeps them).
        richtext::MathFormulaPtr formula = richtext::cachedMath(source, richtext::MathStyle::text, 24);
        // A source that is not valid math still needs room on the line, so it gets a 30 by 20 box,
        // and a null formula tells paint() to outline it.
        const QSizeF size = formula && formula->isValid() ? QSizeF(formula->width(), formula->height()) : QSizeF(30, 20);
        formats.append(formulaPlaceholder(offset, size, font));
        formulas_.push_back(InlineFormula{offset, source, formula && formula->isValid() ? formula : nullptr, size});
    }
    layout_ = std::make_unique<QTextLayout>(text_, font);
    layout_->setFormats(formats);
    QTextOption option;
    // Breaks between words where possible and inside a word when it alone is wider than the line,
    // so long unbroken text cannot run out of the block.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (element_.alignment == QLatin1String("center"))
        option.setAlignment(Qt::AlignHCenter);
    else if (element_.alignment == QLatin1String("right"))
        option.setAlignment(Qt::AlignRight);
    else
        option.setAlignment(Qt::AlignLeft);
    layout_->setTextOption(option);
    // Keeps the shaped glyphs between calls, so repainting does not shape the text again.
    layout_->setCacheEnabled(true);

    const double box = next.lineBox;
    lineTops_.clear();
    lineHeights_.clear();
    double y = next.top;
    const double lineWidth = next.lineWidth;
    layout_->beginLayout();
    // createLine() returns an invalid line once the text is used up. For empty text it still gives
    // one line, so an empty paragraph keeps a line's height and a place for the caret.
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        // The width comes first: the line has no contents, and so no height to read, until it is
        // known how far it may run.
        line.setLineWidth(lineWidth);
        const double h = std::max(box, line.height());
        // Centres the glyphs in a line box taller than they are: with a box of 24 and a line of
        // 18, they start 3 lower. lineTops_ and lineHeights_ store the box, not the glyphs, so
        // carets and selections of consecutive lines touch without gaps.
        line.setPosition(QPointF(0, y + (h - line.height()) / 2));
        lineTops_.push_back(y);
        lineHeights_.push_back(h);
        y += h;
    }
    layout_->endLayout();
    // y began at the top padding, so only the bottom padding is still to add.
    height = y + next.bottom;
}

// Draws in block coordinates, back to front: quote ground, list marker, text, formulas. It reads
// the last layout and never creates one; before that, at most the quote ground appears.
void TextBlock::paint(QPainter &painter) const {
    const EditTheme &theme = controller->viewContext.theme;
    const bool quote = element_.type == QLatin1String("quote");
    if (quote) {
        // Reaches 5 beyond the block at both ends, towards the neighbouring blocks, so the ground
        // and bar of consecutive quotes can join up.
        painter.fillRect(QRectF(0, -5, width, height + 10), theme.quoteBgColor);
        painter.fillRect(QRectF(0, -5, 4, height + 10), theme.quoteBarColor);
    }
    if (!layout_)
        return;
    painter.save();
    painter.setPen(laidOutColor_);
    const double origin = textOriginX();
    // The marker is aligned with the first line only, so it stays at the top of an item that
    // wraps. An empty line table means there is nothing to align to.
    if (element_.itemType && !element_.itemType->isEmpty() && !lineHeights_.empty()) {
        const double markerRight = origin;
        const double mid = lineTops_.front() + lineHeights_.front() / 2;
        if (element_.itemType == QLatin1String("li")) {
            painter.setBrush(laidOutColor_);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(markerRight - 16, mid), 2.5, 2.5);
        } else if (element_.itemType == QLatin1String("oli")) {
            QFont f(theme.fontFamily());
            f.setPixelSize(14);
            painter.setFont(f);
            painter.setPen(QColor(0xFF9E9E9E));
            // The box ends where the text starts and the number is aligned to its right edge, so
            // numbers of different lengths all end at the text.
            painter.drawText(QRectF(markerRight - 40, lineTops_.front(), 40, lineHeights_.front()),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(element_.listNumber) + QStringLiteral(". "));
        } else if (element_.itemType == QLatin1String("check")) {
            const bool ticked = element_.checked.value_or(false);
            QColor ink = theme.cursorColor;
            ink.setAlphaF(0.8f);
            painter.setPen(QPen(ink, 1.5));
            painter.setBrush(ticked ? QBrush(ink) : QBrush());
            // 16 square and centred on the first line, ending 8 before the text; it lies inside
            // the 32 wide column that buildFloatWidgets() offers for clicks.
            const QRectF box(markerRight - 24, mid - 8, 16, 16);
            painter.drawRoundedRect(box, 3, 3);
            if (ticked) {
                // The tick, in the ground's colour.
                QPainterPath tick;
                tick.moveTo(box.left() + 3.5, box.center().y());
                tick.lineTo(box.left() + 6.8, box.bottom() - 4);
                tick.lineTo(box.right() - 3.5, box.top() + 4.5);
                painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(tick);
            }
        }
        // The marker branches change pen and brush, and text without a colour of its own is drawn
        // with the painter's pen, so the pen must be put back before the layout is drawn.
        painter.setPen(laidOutColor_);
        painter.setBrush(Qt::NoBrush);
    }
    // Only the lines within the painter's clip (the visible part of a long paragraph).
    const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    // The lines already carry their vertical positions, top padding included, so only the
    // horizontal origin is added. A null clip means all lines are drawn.
    layout_->draw(&painter, QPointF(origin, 0), {}, clip);
    paintedLines_ = 0;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QRectF line = layout_->lineAt(i).rect();
        paintedLines_ += clip.isNull() || (line.bottom() >= clip.top() && line.top() <= clip.bottom());
    }
    // Comes after the text, whose placeholder glyphs are transparent and only hold the space open.
    for (const InlineFormula &f : formulas_) {
        const std::optional<QRectF> box = formulaRect(f);
        if (!box)
            continue;
        if (f.formula) {
            f.formula->paint(painter, box->topLeft(), laidOutColor_);
        } else {
            // A source that does not parse: its box, outlined.
            painter.setPen(QPen(laidOutColor_, 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box->adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    painter.restore();
}

int TextBlock::lineIndexFor(TextPosition position) const {
    if (!layout_ || layout_->lineCount() == 0)
        return -1;
    const int offset = std::clamp(position.offset, 0, int(text_.size()));
    int index = layout_->lineCount() - 1;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        if (offset < line.textStart() + line.textLength()) {
            index = i;
            break;
        }
    }
    if (position.affinity == TextAffinity::upstream && index > 0 && offset == layout_->lineAt(index).textStart())
        --index;
    return index;
}

// Checked access: an index without a line, such as the -1 from lineIndexFor(), throws instead of
// reading outside the table.
double TextBlock::lineTop(int line) const { return lineTops_.at(std::size_t(line)); }

double TextBlock::lineHeight(int line) const { return lineHeights_.at(std::size_t(line)); }

std::optional<TextPosition> TextBlock::getPositionForOffset(QPointF point) const {
    if (!layout_ || layout_->lineCount() == 0)
        return std::nullopt;
    // A coordinate that is infinite or not a number cannot be compared with the lines, so it is
    // taken as the end of the text.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return TextPosition{int(text_.size()), TextAffinity::downstream};
    const QPointF p = point - QPointF(textOriginX(), 0);
    // Starts from the last line, so a point below the text lands there; a point above the text
    // satisfies the first test and lands on the first line.
    int index = layout_->lineCount() - 1;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        if (p.y() < lineTop(i) + lineHeight(i)) {
            index = i;
            break;
        }
    }
    const QTextLine line = layout_->lineAt(index);
    const int offset = line.xToCursor(p.x());
    // The end of a wrapped line has the same offset as the start of the next one. Upstream
    // affinity keeps the caret on the line that was hit; lineIndexFor() would otherwise put it on
    // the line below.
    const bool wrappedEnd = index + 1 < layout_->lineCount() && offset == line.textStart() + line.textLength();
    return TextPosition{offset, wrappedEnd ? TextAffinity::upstream : TextAffinity::downstream};
}

std::optional<QRectF> TextBlock::getCursorRect(TextPosition position) const {
    const double origin = textOriginX();
    const int index = lineIndexFor(position);
    // Without lines the caret fills the block between its paddings, so a block not laid out yet
    // can still show one.
    if (index < 0)
        return QRectF(origin, quotePaddingTop(), 2, std::max(0.0, height - quotePaddingTop() - quotePaddingBottom()));
    const QTextLine line = layout_->lineAt(index);
    const int offset = std::clamp(position.offset, 0, int(text_.size()));
    const double x = line.cursorToX(offset);
    // Shifted by 1 so that the 2 wide caret is centred on the character boundary.
    return QRectF(origin + x - 1, lineTop(index), 2, lineHeight(index));
}

std::vector<QRectF> TextBlock::getBoxesForSelection(TextPosition base, TextPosition extent) const {
    std::vector<QRectF> boxes;
    // An empty block has no characters to cover, so a narrow strip at the text's edge shows that
    // the selection runs through it. The block holding the caret gets none, since the caret is
    // already drawn there.
    if (isEmpty()) {
        const auto &caret = controller->cursorState.cursorPosition();
        if (caret && caret->block.get() == this)
            return boxes;
        boxes.emplace_back(QPointF(textOriginX(), quotePaddingTop()), QPointF(width - textPainterWidth() + 2, height));
        return boxes;
    }
    if (!layout_)
        return boxes;
    const int s = std::min(base.offset, extent.offset);
    const int e = std::max(base.offset, extent.offset);
    const double origin = textOriginX();
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        const int a = std::max(s, line.textStart());
        const int b = std::min(e, line.textStart() + line.textLength());
        if (a >= b)
            continue;
        const double x1 = line.cursorToX(a);
        const double x2 = line.cursorToX(b);
        // In right-to-left text the later offset lies further left, hence the smaller x as the
        // edge and the absolute width.
        boxes.emplace_back(origin + std::min(x1, x2), lineTop(i), std::abs(x2 - x1), lineHeight(i));
    }
    return boxes;
}

// In "ab cd", offset 1 gives 0 to 2. Offset 2 is already a boundary, so it gives the space, 2 to
// 3. The end of the text, offset 5, gives the word before it, 3 to 5.
std::optional<TextRange> TextBlock::getWordBoundary(TextPosition position) const {
    if (!layout_)
        return std::nullopt;
    const int offset = std::clamp(position.offset, 0, int(text_.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text_);
    finder.setPosition(offset);
    int start = offset;
    if (!finder.isAtBoundary() || offset == text_.size())
        start = std::max(0, int(finder.toPreviousBoundary()));
    // The search for the start may have moved the finder, so it is set back before looking for the
    // end.
    finder.setPosition(offset);
    int end = int(finder.toNextBoundary());
    // toNextBoundary() returns -1 when no boundary follows.
    if (end < 0)
        end = int(text_.size());
    if (offset == text_.size())
        end = offset;
    return TextRange{start, end};
}

std::optional<TextRange> TextBlock::getLineBoundary(TextPosition position) const {
    const int index = lineIndexFor(position);
    if (index < 0)
        return std::nullopt;
    const QTextLine line = layout_->lineAt(index);
    const int end = index + 1 < layout_->lineCount() ? line.textStart() + line.textLength() : int(text_.size());
    return TextRange{line.textStart(), end};
}

// Inserts the text at the caret as an underlined run of its own and moves the caret behind it.
// Without a caret that has a text position, nothing happens.
void TextBlock::inputText(const QString &text, bool) {
    const auto &caret = controller->cursorState.cursorPosition();
    if (!caret || !caret->textPosition)
        return;
    // Copied, because caret refers to the controller's own state, which the calls below can
    // change.
    const TextPosition at = *caret->textPosition;
    ZovTextElement run(text);
    run.underline = true;
    element_.insertElement(at.offset, run);
    element_.calcLength();
    needLayout = true;
    // Has to precede getCursorPosition(), which takes the caret's rectangle from the laid out
    // lines; asked earlier, it would measure text without the new run.
    controller->layoutCurrentBlock(*this);
    CursorPosition moved = getCursorPosition(TextPosition{at.offset + int(text.size()), at.affinity});
    controller->toPosition(moved, true, false);
}

// Changes the element only. The lines keep showing the old text until the next layout(), and
// moving the caret is left to the caller.
void TextBlock::deleteRange(int start, int end) {
    needLayout = true;
    element_.deleteRange(start, end);
    element_.calcLength();
}

// A list item without text still shows its marker, so it does not count as empty.
bool TextBlock::isEmpty() const { return ZorvBlock::isEmpty() && !isListItem(element_); }

std::optional<BlockLink> TextBlock::getLink(TextPosition position) {
    // The lookup and the offset stored in the link both rely on the runs' offsets, so these are
    // recomputed first.
    element_.calcLength();
    const ZovTextElement *run = element_.getElement(position);
    if (!run || !run->url)
        return std::nullopt;
    BlockLink link;
    link.block = shared_from_this();
    link.url = *run->url;
    link.text = run->text.value_or(QString());
    link.offset = run->offset;
    link.length = run->elementTextLength();
    return link;
}

std::unique_ptr<ZovElement> TextBlock::copyElement(TextPosition start, TextPosition end) const {
    const int from = std::min(start.offset, end.offset);
    const int to = std::max(start.offset, end.offset);
    return std::make_unique<ZovTextElement>(element_.subElement(from, to));
}

// Visits the whole element first, whatever the range, then its direct children that overlap the
// range. A child covering 3 to 6 is skipped for a range starting at 6 or ending at 3, but visited
// for the empty range 4 to 4 inside it.
void TextBlock::visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) {
    const int from = std::min(start.offset, end.offset);
    const int to = std::max(start.offset, end.offset);
    visitor(*this, element_);
    for (auto &child : element_.children) {
        const int childEnd = child.offset + child.elementTextLength();
        if (child.offset < to && childEnd > from)
            visitor(*this, child);
    }
}

// LineBlock.

LineBlock::LineBlock(ZorvEditController *controller, std::unique_ptr<ZovElement> element)
    : ZorvBlock(controller), element_(std::move(element)) {}

double LineBlock::indentWidth() const { return element_->indent.value_or(0) * 32; }

void LineBlock::layout(const QSizeF &size) {
    width = size.width();
    needLayout = false;
}

// A rule 1.2 thick, centred in the block's height. Its width is held at zero when the indent
// leaves no room.
void LineBlock::paint(QPainter &painter) const {
    if (deleted)
        return;
    const double w = width - indentWidth() - 2;
    painter.fillRect(QRectF(indentWidth() + 1, (height - 1.2) / 2, std::max(0.0, w), 1.2), controller->viewContext.theme.lineColor);
}

// A rule has two caret places, 0 before it and 1 after it, split at the middle of the part right
// of the indent. In a block 402 wide with indent 1 the middle is 32 + 184 = 216. A deleted rule
// has only place 0 left.
std::optional<TextPosition> LineBlock::getPositionForOffset(QPointF point) const {
    if (deleted)
        return TextPosition{0, TextAffinity::downstream};
    const double middle = indentWidth() + (width - 2 - indentWidth()) / 2;
    return TextPosition{point.x() > middle ? 1 : 0, TextAffinity::downstream};
}

// The caret reaches 4 above and below the block, as the rule itself is thin.
std::optional<QRectF> LineBlock::getCursorRect(TextPosition position) const {
    const double x = !deleted && position.offset != 0 ? width - 2 : indentWidth();
    return QRectF(QPointF(x, -4), QPointF(x + 2, height + 4));
}

std::vector<QRectF> LineBlock::getBoxesForSelection(TextPosition base, TextPosition extent) const {
    if (base.offset == 0 && extent.offset == 1)
        return {QRectF(QPointF(indentWidth() + 1, 1), QPointF(width - indentWidth() - 2, height - 2))};
    return {};
}

// A rule can only go as a whole. It is marked rather than removed: from then on paint() draws
// nothing and the caret stays at the start.
void LineBlock::deleteRange(int start, int end) {
    if (start == 0 && end == 1) {
        deleted = true;
        needLayout = true;
    }
}

// ObjectBlock.

ObjectBlock::ObjectBlock(ZorvEditController *controller, BlockType type, std::unique_ptr<ZovElement> element)
    : ZorvBlock(controller), type_(type), element_(std::move(element)) {
    height = 40;
}

// The type is not derived from the element, and layout(), length() and copyElement() cast by it
// without checking, so the new element must be of the kind that the type stands for.
void ObjectBlock::setElement(std::unique_ptr<ZovElement> element) {
    element_ = std::move(element);
    needLayout = true;
}

// Takes the element over, leaving the caller's pointer null, and reports that this block could
// show the change itself.
bool ObjectBlock::updateElement(std::unique_ptr<ZovElement> &element) {
    setElement(std::move(element));
    return true;
}

// Swaps one cell in place and keeps the rest of the table. It refuses, leaving the table as it
// was, when the block is no table, the cell is null or the row or column lies outside the table;
// the cell passed in is then discarded.
bool ObjectBlock::replaceTableCell(int row, int col, std::unique_ptr<ZovElement> cell) {
    if (type_ != BlockType::table || !cell || element_->kind() != ElementKind::table)
        return false;
    auto &table = static_cast<ZovTableElement &>(*element_);
    if (!table.rows || row < 0 || std::size_t(row) >= table.rows->size())
        return false;
    TableRow &cells = (*table.rows)[std::size_t(row)];
    if (col < 0 || std::size_t(col) >= cells.size())
        return false;
    cells[std::size_t(col)] = std::move(cell);
    needLayout = true;
    return true;
}

void ObjectBlock::layout(const QSizeF &size) {
    if (!needLayout && width == size.width())
        return;
    width = size.width();
    needLayout = false;
    height = 40;
    if (type_ == BlockType::image) {
        const auto &image = static_cast<const ZovImageElement &>(*element_);
        double w = image.showWidth.value_or(double(image.width));
        double h = image.showHeight.value_or(double(image.height));
        // Scales a picture down to the block's width and keeps its proportions: 1200 by 600 in a
        // block 600 wide becomes 600 by 300. Smaller pictures are not enlarged, and one without a
        // positive height keeps the default 40.
        if (w > width && w > 0) {
            h = h * width / w;
            w = width;
        }
        if (h > 0)
            height = h;
    } else if (type_ == BlockType::code) {
        const auto &code = static_cast<const ZovCodeElement &>(*element_);
        // One row of 24 per line of code plus 16 around them: three line breaks make four rows, 4
        // * 24 + 16 = 112. Long lines are not wrapped.
        height = 24.0 * (code.code.count(u'\n') + 1) + 16;
    }
}

void ObjectBlock::paint(QPainter &painter) const {
    const EditTheme &theme = controller->viewContext.theme;
    painter.fillRect(QRectF(0, 0, width, height), type_ == BlockType::code ? theme.codeBgColor : theme.quoteBgColor);
}

// Code counts its characters; other objects count as a single position, whatever they contain.
int ObjectBlock::length() const {
    return type_ == BlockType::code ? int(static_cast<const ZovCodeElement &>(*element_).code.size()) : 1;
}

// Code is cut to the range, which may come in either order and is clamped to the text. Other
// objects are copied whole, even for an empty range.
std::unique_ptr<ZovElement> ObjectBlock::copyElement(TextPosition start, TextPosition end) const {
    if (type_ != BlockType::code)
        return element_->clone();
    const auto &code = static_cast<const ZovCodeElement &>(*element_);
    const int from = std::clamp(std::min(start.offset, end.offset), 0, int(code.code.size()));
    const int to = std::clamp(std::max(start.offset, end.offset), 0, int(code.code.size()));
    auto copy = std::make_unique<ZovCodeElement>(code.code.mid(from, to - from), code.language);
    copy->copyProperties(code);
    return copy;
}

QString ObjectBlock::positionText() const {
    return type_ == BlockType::code ? static_cast<const ZovCodeElement &>(*element_).code : QString();
}

std::optional<TextPosition> ObjectBlock::getPositionForOffset(QPointF point) const {
    return TextPosition{point.x() > width / 2 ? length() : 0, TextAffinity::downstream};
}

std::optional<QRectF> ObjectBlock::getCursorRect(TextPosition position) const {
    const double x = position.offset != 0 ? width - 2 : 0;
    return QRectF(x, 0, 2, height);
}

std::vector<QRectF> ObjectBlock::getBoxesForSelection(TextPosition base, TextPosition extent) const {
    // The block is highlighted only when the range covers it completely. The minimum of 1 keeps an
    // empty range from counting as full cover of empty code.
    if (std::min(base.offset, extent.offset) == 0 && std::max(base.offset, extent.offset) >= std::max(1, length()))
        return {QRectF(0, 0, width, height)};
    return {};
}

} // namespace zorv::editor
