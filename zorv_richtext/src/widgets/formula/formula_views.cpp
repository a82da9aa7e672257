/*
 * Turns formula sources into drawable content, either as a placeholder inside a line of text or as
 * a card of its own. Both forms draw through FormulaMathView, which holds the typeset formula or,
 * failing that, the raw source as text. An inline formula gets its box from an estimate made on
 * the source alone, and the typeset result is shrunk to fit; a card measures the real result and
 * scrolls it sideways. A click sends a FormulaEditTarget to the shared request controller, without
 * which a formula is display only. The last functions describe a built row for accessibility and
 * register the two builders.
 */
#include "widgets/formula/formula_views.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include "widgets/blocks/object_block_renderers.h"
#include "widgets/default_block_renderers.h"
#include "widgets/editor_text_styles.h"
#include "widgets/inline_text_layout.h"
#include "widgets/popup/block_toolbar_icon_button.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/row/block_object_selection_surface.h"
#include "widgets/text_selection_surface.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/widgets/editor_theme.h"
#include "zorvline_shared/json.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv::richtext {

namespace {

// Used by both the size estimate and the math view when the style names no size, so the box and
// its content start from the same value.
constexpr double kFormulaDefaultFontSize = 14;

// ASCII letters, digits and the underscore, matching how \b sees a word in the patterns below. Any
// other character ends a command name.
bool formulaWordCharacter(QChar c) { return c.isLetterOrNumber() ? c.unicode() < 128 : c == u'_'; }
bool formulaAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

QColor formulaStyleColor(const TextStyleSpec &style, const QColor &fallback) {
    return style.color ? colorOfArgb(*style.color) : fallback;
}

// No families leaves Qt's default font. The size is rounded and kept at 1 or more, as QFont
// rejects a pixel size of zero: 14.4 becomes 14 and 0.2 becomes 1.
QFont formulaFont(const QStringList &families, double pixelSize, int weight, bool italic = false) {
    QFont font;
    if (!families.isEmpty())
        font.setFamilies(withFixedPitchFamilies(families));
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

} // namespace

// ---- source and size ----

QString formulaSourceText(const Json &data, const QString &fallbackText) {
    // Despite its name, the fallback text wins when it is not blank; the embed's data is read when
    // it is.
    const QString fallback = fallbackText.trimmed();
    if (!fallback.isEmpty())
        return fallback;
    return formulaSource(data);
}

QString formulaDisplayText(const InlineEmbed &embed) {
    const QString source = formulaSourceText(embed.data());
    return source.isEmpty() ? QStringLiteral("[formula]") : source;
}

// The patterns of the estimate, matched by one pass each so that a long or hostile source
// costs linear time: fractions \\+(dfrac|tfrac|frac|binom|over|atop)\b counted; a big
// operator with limits \\+(sum|prod|int|lim)\b[^{}]*[_^]; a root \\+sqrt(\[[^\]]+\])?\{; a
// multi-row environment \\+begin\{(matrix|...|array)\}; a line break \\\\(?![A-Za-z]).
double inlineFormulaHeightFactor(const QString &raw) {
    // The result is a multiple of the font size between 1.45 and 3.2. Each fraction adds 0.75,
    // while the other features add their amount once however often they occur.
    const QString source = raw.trimmed();
    if (source.isEmpty())
        return 1.45;
    const qsizetype n = source.size();
    // the first brace or script character at or after each index
    std::vector<QChar> nextStop(size_t(n) + 1, QChar());
    // Index of the first closing bracket at or after each index, -1 when none follows. Both tables
    // have one slot more than the source, so a lookup just past its end finds the empty value.
    std::vector<qsizetype> nextClose(size_t(n) + 1, -1);
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QChar c = source.at(i);
        // Filled from the right, each slot reusing its neighbour's answer. This replaces a forward
        // search per command, which could take quadratic time on a source full of operators.
        nextStop[size_t(i)] = (c == u'{' || c == u'}' || c == u'_' || c == u'^') ? c : nextStop[size_t(i) + 1];
        nextClose[size_t(i)] = c == u']' ? i : nextClose[size_t(i) + 1];
    }
    int fractions = 0;
    bool bigOperator = false, root = false, environment = false, lineBreak = false;
    static const QStringList fractionWords = {QStringLiteral("dfrac"), QStringLiteral("tfrac"), QStringLiteral("frac"),
                                              QStringLiteral("binom"), QStringLiteral("over"), QStringLiteral("atop")};
    static const QStringList operatorWords = {QStringLiteral("sum"), QStringLiteral("prod"), QStringLiteral("int"),
                                              QStringLiteral("lim")};
    static const QStringList environments = {
        QStringLiteral("matrix"), QStringLiteral("pmatrix"), QStringLiteral("bmatrix"), QStringLiteral("vmatrix"),
        QStringLiteral("Vmatrix"), QStringLiteral("cases"), QStringLiteral("aligned"), QStringLiteral("array")};
    qsizetype i = 0;
    while (i < n) {
        if (source.at(i) != u'\\') {
            ++i;
            continue;
        }
        qsizetype start = i;
        // Takes the whole run of backslashes at once, so a command with doubled backslashes is
        // recognised like one with a single backslash.
        while (i < n && source.at(i) == u'\\')
            ++i;
        if (i - start >= 2 && (i >= n || !formulaAsciiLetter(source.at(i))))
            lineBreak = true;
        qsizetype end = i;
        while (end < n && formulaWordCharacter(source.at(end)))
            ++end;
        const QStringView word = QStringView(source).mid(i, end - i);
        // The whole word has to match, so \overline is not counted as \over.
        if (fractionWords.contains(word))
            ++fractions;
        if (operatorWords.contains(word)) {
            // Only the first brace or script character after the operator counts. \int x^2 stops
            // at the caret and qualifies; \int{x}^2 stops at the brace and does not.
            const QChar stop = nextStop[size_t(end)];
            bigOperator = bigOperator || stop == u'_' || stop == u'^';
        }
        if (word.startsWith(u"sqrt")) {
            const qsizetype after = i + 4;
            if (after < n && source.at(after) == u'{') {
                root = true;
            } else if (after < n && source.at(after) == u'[') {
                const qsizetype close = nextClose[size_t(after)];
                // The index in brackets must not be empty and a brace must follow at once. In
                // \sqrt[3]{x} the brackets are at 5 and 7 and the brace at 8, so it is a root;
                // \sqrt[]{x} is not.
                if (close > after + 1 && close + 1 < n && source.at(close + 1) == u'{')
                    root = true;
            }
        }
        if (word.startsWith(u"begin") && i + 5 < n && source.at(i + 5) == u'{') {
            for (const QString &name : environments) {
                const qsizetype nameStart = i + 6;
                // The closing brace is part of the test, so a longer name that merely starts with
                // a listed one does not match. Near the end of the source mid() returns a shorter
                // view, which compares unequal.
                if (QStringView(source).mid(nameStart, name.size()) == name && nameStart + name.size() < n &&
                    source.at(nameStart + name.size()) == u'}')
                    environment = true;
            }
        }
    }
    double x = 0.75 * fractions;
    if (bigOperator)
        x += 0.3;
    if (root)
        x += 0.2;
    if (environment || lineBreak)
        x += 0.9;
    // One fraction gives 1.45 + 0.75 = 2.2. Three give 3.7, which is cut to 3.2.
    return std::clamp(1.45 + x, 1.45, 3.2);
}

// Sizes the box without typesetting anything. For x^2 at size 14 the width is 14 * (0.62 * 3 + 1)
// = 40.04 and the height 14 * 1.45 = 20.3. A single x would come to 22.68 and is raised to the
// minimum of 30.8, and long sources stop at 32 * 14 = 448.
PlaceholderSize inlineFormulaPlaceholderSize(const QString &raw, const TextStyleSpec &style) {
    const double f = style.fontSize.value_or(kFormulaDefaultFontSize);
    const QString source = raw.trimmed();
    // Counts code points, so a character stored as a surrogate pair is one. An empty source is
    // sized as if it had seven.
    const qsizetype points = source.isEmpty() ? 7 : source.toUcs4().size();
    const double h = inlineFormulaHeightFactor(source);
    const double estimated = std::min(32 * f, f * (0.62 * double(points) + 1));
    // The smallest addition to the height factor is 0.2, giving 1.65, so any recognised feature
    // selects the wider minimum.
    const double minimum = f * (h > 1.6 ? 2.8 : 2.2);
    return {std::max(minimum, estimated), f * h};
}

// Built from the place in the document, so two formulas with the same source still get different
// keys.
QString inlineFormulaInstanceKey(const DocumentPosition &position) {
    return QStringLiteral("zorv-richtext-inline-formula:") + QString::number(position.blockIndex) + u':' +
           position.path.toString() + u':' + QString::number(position.offset);
}

// ---- math view ----

FormulaMathView::FormulaMathView(const QString &source, const TextStyleSpec &style, bool display,
                                 const EditorTheme &theme)
    : _source(source.trimmed()) {
    _color = formulaStyleColor(style, theme.onSurface);
    _fontSize = style.fontSize.value_or(kFormulaDefaultFontSize);
    _fallbackColor = theme.onErrorContainer.value_or(theme.onError);
    if (!_source.isEmpty()) {
        // The colour is not part of the lookup; it is handed over when painting, so formulas that
        // differ in colour alone make the same request.
        MathFormulaPtr formula = cachedMath(_source, display ? MathStyle::display : MathStyle::text, _fontSize);
        if (formula->isValid()) {
            _formula = std::move(formula);
            _size = QSizeF(_formula->width(), _formula->height());
            return;
        }
    }
    // Reached for an empty source and for one that does not typeset. _formula stays null here, and
    // paint() uses that to choose the text, so the fallback fields are filled on this path alone.
    _fallbackText = _source.isEmpty() ? QStringLiteral("[formula]") : _source;
    _fallbackFont = formulaFont({QStringLiteral("monospace")}, _fontSize, style.fontWeight.value_or(400),
                                style.italic.value_or(false));
    const QFontMetricsF metrics(_fallbackFont);
    _size = QSizeF(metrics.horizontalAdvance(_fallbackText), metrics.height());
}

void FormulaMathView::paint(QPainter &painter, const QPointF &topLeft) const {
    if (_formula) {
        _formula->paint(painter, topLeft, _color);
        return;
    }
    painter.save();
    painter.setFont(_fallbackFont);
    painter.setPen(_fallbackColor);
    painter.drawText(QRectF(topLeft, _size), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _fallbackText);
    painter.restore();
}

// ---- inline formula ----

InlineFormulaView::InlineFormulaView(QString source, TextStyleSpec style, PlaceholderSize size,
                                     DocumentPosition position, bool composing,
                                     std::shared_ptr<FormulaEditRequestController> requests, const EditorTheme &theme)
    : _source(std::move(source)), _style(std::move(style)), _size(size), _position(std::move(position)),
      _composing(composing), _requests(std::move(requests)), _content(_source, _style, false, theme) {
    // _content is built from the members _source and _style, because the parameters have been
    // moved from by then; both must therefore be declared before it in the class.
    _underline = formulaStyleColor(_style, theme.primary);
    _instanceKey = inlineFormulaInstanceKey(_position);
    // Built by appending: a paragraph with many formulas makes one per formula and frame.
    const QString sourceKey = _content.key();
    _key.reserve(_instanceKey.size() + sourceKey.size() + 64);
    // Holds the place, the content's key, the box size, the composing state, the colour, the font
    // size and whether taps are handled. A new input that changes the look must be added, or two
    // different views would share a key.
    _key += _instanceKey;
    _key += u'|';
    _key += sourceKey;
    _key += u'|';
    // The shortest form that reads back as the same double, so two different sizes do not collapse
    // into one text as they could with a fixed precision.
    _key += QString::number(_size.width, 'g', QLocale::FloatingPointShortest);
    _key += u'x';
    _key += QString::number(_size.height, 'g', QLocale::FloatingPointShortest);
    _key += _composing ? QStringLiteral("|1|") : QStringLiteral("|0|");
    _key += QString::number(_content.color().rgba());
    _key += u'|';
    _key += QString::number(_content.fontSize(), 'g', QLocale::FloatingPointShortest);
    _key += _requests ? QStringLiteral("|1") : QStringLiteral("|0");
}

double InlineFormulaView::contentScale() const {
    const QSizeF content = _content.size();
    // The 12 and 4 are the insets of 6 and 2 on each side that paint() applies; they have to stay
    // equal.
    const double width = _size.width - 12, height = _size.height - 4;
    if (content.width() <= 0 || content.height() <= 0 || width <= 0 || height <= 0)
        return 1;
    // Shrinks but never enlarges, with one factor for both directions to keep the proportions. A
    // 40 by 20 box leaves 28 by 16; content of 56 by 16 gives 0.5.
    return std::min({1.0, width / content.width(), height / content.height()});
}

void InlineFormulaView::paint(QPainter &painter, const QRectF &box) const {
    const QRectF inner = box.adjusted(6, 2, -6, -2);
    const double scale = contentScale();
    const QSizeF shown = _content.size() * scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The move comes before the scaling, so the centring offset is in box units. In the reverse
    // order it would be scaled as well.
    painter.translate(inner.center().x() - shown.width() / 2, inner.center().y() - shown.height() / 2);
    painter.scale(scale, scale);
    _content.paint(painter, QPointF(0, 0));
    painter.restore();
    if (_composing) {
        painter.save();
        painter.setPen(QPen(_underline, 1));
        // Drawn after restore(), so the line stays 1 thick whatever the formula's scale. The half
        // unit keeps it inside the bottom edge.
        painter.drawLine(QPointF(box.left(), box.bottom() - 0.5), QPointF(box.right(), box.bottom() - 0.5));
        painter.restore();
    }
}

QString InlineFormulaView::semanticsLabel() const {
    return _requests ? QStringLiteral("编辑行内公式") : QStringLiteral("行内公式");
}

QString InlineFormulaView::semanticsValue() const {
    const QString trimmed = _source.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("空公式") : trimmed;
}

// False means the tap was not used, as no controller is present. An inline target is identified by
// its position, whereas the card's pointerEvent fills in a block id.
bool InlineFormulaView::tap(const std::optional<QRectF> &globalBox, const QPointF &globalTap) const {
    if (!_requests)
        return false;
    FormulaEditTarget target;
    target.position = _position;
    target.source = _source;
    // Without a known box the anchor is an empty rectangle at the tapped point.
    target.anchor = globalBox ? *globalBox : QRectF(globalTap, QSizeF(0, 0));
    _requests->request(target);
    return true;
}

InlineSpan formulaInlineSpanFor(const EditorViewContext &view, const InlineEmbed &embed, const TextStyleSpec &style,
                                bool composing, const DocumentPosition &position) {
    const EditorTheme &theme = view.themeOrDefault();
    const QString source = formulaSourceText(embed.data());
    TextStyleSpec embedStyle = style;
    // Fixes the colour now, so the span, the formula and the composing underline all use the same
    // one.
    if (!embedStyle.color)
        embedStyle.color = argbOf(theme.onSurface);
    embedStyle.fontFamilies = QStringList{QStringLiteral("monospace")};
    // The same size goes to the span, which reserves the room, and to the view, which computes its
    // scale from it. If they differed, the formula would no longer fit its gap.
    const PlaceholderSize size = inlineFormulaPlaceholderSize(source, embedStyle);
    InlineSpan span = InlineSpan::measuredWidget(size, PlaceholderAlignment::middle, embedStyle);
    span.setView(std::make_shared<InlineFormulaView>(source, embedStyle, size, position, composing,
                                                     view.formulaEditRequests, theme));
    return span;
}

// ---- formula block ----

namespace {

// Space above and below the card; sideways the card fills the full width.
constexpr double kFormulaCardMargin = 8;
constexpr double kFormulaCardPadding = 16;
constexpr double kFormulaChipGap = 12;
constexpr double kFormulaCaptionGap = 10;
constexpr double kFormulaPreviewPadX = 16;
constexpr double kFormulaPreviewPadY = 18;
constexpr double kFormulaCaptionSize = 12; // the small body style
constexpr double kFormulaChipSize = 11;    // the small label style
constexpr double kFormulaTapSlop = 18;

TextStyleSpec formulaBlockMathStyle(const EditorTheme &theme) {
    // Starts from the theme's title style but fixes the size at 22. FormulaMathView takes the
    // colour and size from it, and the weight and slant for fallback text.
    TextStyleSpec style = theme.titleLarge;
    style.color = argbOf(theme.onSurface);
    style.fontSize = 22;
    style.italic = true;
    style.fontFamilies = {QStringLiteral("Cambria Math"), QStringLiteral("Times New Roman"), QStringLiteral("serif")};
    return style;
}

QColor formulaEmbedBorderColor(const EditorTheme &theme) {
    return theme.isDark ? theme.outlineVariant.value_or(theme.onSurface) : QColor(0xFFCFCBE0u);
}

} // namespace

FormulaBlockNode::FormulaBlockNode(const EditorViewContext &view, const BlockRenderContext &context)
    : _theme(view.themeOrDefault()), _math(QString(), TextStyleSpec(), true, view.themeOrDefault()) {
    // A missing block or one of another type leaves the id and the source empty, and the card then
    // shows its placeholder texts.
    const auto *embed = context.block ? context.block->as<BlockEmbedNode>() : nullptr;
    if (embed) {
        _blockId = embed->id();
        _source = formulaSourceText(embed->data(), embed->fallbackText());
    }
    _selected = context.block && objectBlockSelected(*context.block, context);
    _editable = context.editable;
    _view = view.view;
    const EditorTokens tokens = view.tokensOrDefault();
    _toolbarButtonSize = tokens.toolbarButtonSize;
    _toolbarIconSize = tokens.toolbarIconSize;
    _settings.blockIndex = context.blockIndex;
    _settings.blockCount = context.blockCount;
    _settings.editable = context.editable;
    _settings.onObjectAction = context.onObjectBlockAction;
    _requests = view.formulaEditRequests;
    // Replaces the empty formula from the initialiser list, since the source is known only from
    // this point on.
    _math = FormulaMathView(_source, formulaBlockMathStyle(_theme), true, _theme);
    _captionFont = popupFont(_theme, kFormulaCaptionSize, 400);
    _chipFont = popupFont(_theme, kFormulaChipSize, 700);
    _chipFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
}

QString FormulaBlockNode::caption() const { return _source.isEmpty() ? QStringLiteral("Formula") : _source; }

QString FormulaBlockNode::semanticsLabel() const {
    return isRequestable() ? QStringLiteral("编辑块级公式") : QStringLiteral("块级公式");
}

QString FormulaBlockNode::semanticsValue() const {
    return _source.trimmed().isEmpty() ? QStringLiteral("空公式") : _source.trimmed();
}

// How far the preview can move, zero when the formula fits. It reads _preview, so layout() has to
// run first. A 500 wide formula in a 400 wide preview gives 500 + 32 - 400 = 132.
double FormulaBlockNode::previewScrollExtent() const {
    return std::max(0.0, _math.size().width() + 2 * kFormulaPreviewPadX - _preview.width());
}

// Places everything from top to bottom in the node's own coordinates; painting and hit testing
// reuse these rectangles. With no toolbar, a caption 15 high and a formula 30 high, the row starts
// at 24, the preview spans 49 to 115, the card 8 to 131, and 139 is returned.
double FormulaBlockNode::layout(double width) {
    width = std::max(0.0, width);
    const QFontMetricsF chipMetrics(_chipFont);
    const QSizeF chipSize(chipMetrics.horizontalAdvance(QStringLiteral("FORMULA")) + 16, chipMetrics.height() + 6);
    const double top = kFormulaCardMargin;
    double rowTop = top + kFormulaCardPadding;
    // The object toolbar above the content row at the end edge, while selected.
    _toolbar.reset();
    if (_selected && _settings.hasMoreMenu()) {
        const QSizeF size(_toolbarButtonSize + 8, _toolbarButtonSize + 4);
        _toolbar = QRectF(QPointF(width - kFormulaCardPadding - size.width(), rowTop), size);
        // The chip, caption and preview all start from rowTop, so this moves the whole content
        // below the toolbar.
        rowTop = _toolbar->bottom() + 6;
    }
    const double contentLeft = kFormulaCardPadding + chipSize.width() + kFormulaChipGap;
    // At least 1, so a very narrow row does not ask for text wrapped to a zero or negative width.
    const double contentWidth = std::max(1.0, width - contentLeft - kFormulaCardPadding);
    _chip = QRectF(QPointF(kFormulaCardPadding, rowTop), chipSize);
    const QFontMetricsF captionMetrics(_captionFont);
    // The height is practically unlimited, so the width alone decides the wrapping. Lines may
    // break anywhere because a formula source can be long and without spaces. paint() must use the
    // same wrap flag, or the text would not match the measured height.
    const QRectF captionBounds = captionMetrics.boundingRect(QRectF(0, 0, contentWidth, 1e6),
                                                             Qt::TextWrapAnywhere | Qt::AlignLeft, caption());
    _caption = QRectF(contentLeft, rowTop, contentWidth, captionBounds.height());
    const double previewHeight = _math.size().height() + 2 * kFormulaPreviewPadY;
    _preview = QRectF(contentLeft, _caption.bottom() + kFormulaCaptionGap, contentWidth, previewHeight);
    // A wider row shortens the scroll range, so an offset kept from an earlier layout may now be
    // too large.
    _scroll = std::clamp(_scroll, 0.0, previewScrollExtent());
    // Measured from the card's inner top and not from rowTop, so the height taken by a toolbar is
    // included.
    const double inner = std::max(_chip.bottom(), _preview.bottom()) - (top + kFormulaCardPadding);
    _card = QRectF(0, top, width, inner + 2 * kFormulaCardPadding);
    const double height = _card.bottom() + kFormulaCardMargin;
    box()->setSize(QSizeF(width, height));
    return height;
}

void FormulaBlockNode::paint(QPainter &painter, const QRectF &) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // the dashed outline, primary while selected
    painter.save();
    // The border painter receives a size and no position, so the origin is moved to the card
    // first.
    painter.translate(_card.topLeft());
    DashedRRectBorderPainter{_selected ? _theme.primary : formulaEmbedBorderColor(_theme)}.paint(painter, _card.size());
    painter.restore();
    // the type chip
    QPainterPath chip;
    chip.addRoundedRect(_chip, 6, 6);
    painter.fillPath(chip, _theme.primaryContainer.value_or(_theme.primary));
    painter.setFont(_chipFont);
    painter.setPen(_theme.primary);
    painter.drawText(_chip, Qt::AlignCenter, QStringLiteral("FORMULA"));
    // the caption
    painter.setFont(_captionFont);
    painter.setPen(_theme.onSurfaceVariant.value_or(_theme.onSurface));
    painter.drawText(_caption, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, caption());
    // the preview: centred, scrolled sideways when wider than its box
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(_preview, 8, 8);
    painter.setClipPath(clip, Qt::IntersectClip);
    const QSizeF math = _math.size();
    // Free width after the padding. For a preview of 400, a formula of 300 leaves 68 and is
    // shifted by 34 to centre it. One of 500 gives -132 and follows _scroll instead; at the full
    // 132 its right end sits 16 inside the edge.
    const double slack = _preview.width() - 2 * kFormulaPreviewPadX - math.width();
    const double x = slack >= 0 ? _preview.left() + kFormulaPreviewPadX + slack / 2
                                : _preview.left() + kFormulaPreviewPadX - _scroll;
    _math.paint(painter, QPointF(x, _preview.top() + kFormulaPreviewPadY));
    painter.restore();
    if (_toolbar) {
        // the floating toolbar surface with the more button
        painter.setPen(QPen(minimalMenuBorderColor(_theme), 1));
        painter.setBrush(minimalMenuSurfaceColor(_theme));
        painter.drawRoundedRect(_toolbar->adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        paintBlockIconButton(painter, *_toolbar, QStringLiteral("more_horiz"), _toolbarIconSize,
                             blockToolbarIconColor(_theme));
    }
    painter.restore();
}

bool FormulaBlockNode::openToolbarMenu() {
    if (!_toolbar)
        return false;
    EditorPopupMenuOptions options;
    options.theme = _theme;
    options.registerForDismissal = true;
    // Copies the settings instead of capturing this, so a choice made in the menu does not depend
    // on the node still existing.
    options.onSelected = [settings = _settings](const QString &value) { dispatchObjectMenuSelection(settings, value); };
    return showPopupMenuBelow(_view, *box(), *_toolbar, objectMoreMenuEntries(_settings), std::move(options));
}

bool FormulaBlockNode::pointerEvent(const RowPointerEvent &event) {
    // The toolbar takes its own presses; they raise no edit request.
    if (_toolbar && (_toolbarPress.pressed || (event.kind == RowPointerEvent::Kind::down &&
                                               _toolbar->contains(event.localPosition)))) {
        _pressedPointer.reset();
        return _toolbarPress.handle(event, *_toolbar, true, [this] { openToolbarMenu(); });
    }
    if (!isRequestable())
        return false;
    switch (event.kind) {
    case RowPointerEvent::Kind::down:
        if (!event.isPrimary() || !_card.contains(event.localPosition))
            return false;
        // Remembers which pointer went down, so that the release of another one does not open the
        // editor.
        _pressedPointer = event.pointer;
        return true;
    case RowPointerEvent::Kind::move:
        return _pressedPointer == event.pointer;
    case RowPointerEvent::Kind::cancel:
        _pressedPointer.reset();
        return false;
    case RowPointerEvent::Kind::up: {
        if (_pressedPointer != event.pointer)
            return false;
        _pressedPointer.reset();
        // Releasing outside the card cancels the click, but the event still counts as handled
        // because the press was taken here.
        if (!_card.contains(event.localPosition))
            return true;
        FormulaEditTarget target;
        target.blockId = _blockId;
        target.source = _source;
        // The difference of the two positions is the node's origin on the screen. With global
        // (300, 500) and local (20, 30) it is (280, 470), so a card at (0, 8) is anchored at (280,
        // 478).
        const QPointF origin = event.globalPosition - event.localPosition;
        target.anchor = _card.translated(origin);
        _requests->request(target);
        return true;
    }
    }
    return false;
}

void FormulaBlockNode::wheelEvent(const RowWheelEvent &event) {
    if (!event.resolver || previewScrollExtent() <= 0 || !_preview.contains(event.localPosition))
        return;
    // Sideways movement scrolls the preview, and so does vertical movement with Shift held. Plain
    // vertical movement registers nothing and remains available for scrolling the document.
    double delta = event.scrollDelta.x();
    if (delta == 0 && (event.modifiers & Qt::ShiftModifier))
        delta = event.scrollDelta.y();
    if (delta == 0)
        return;
    // The offset changes when the resolver runs the handler, not here, so the range is computed
    // again at that time. From 120, a delta of 30 with a range of 132 ends at 132.
    event.resolver->registerHandler([this, delta] {
        _scroll = std::clamp(_scroll + delta, 0.0, previewScrollExtent());
        if (host())
            host()->repaintBox(*box(), _preview);
    });
}

RowHover FormulaBlockNode::hover() const {
    RowHover hover;
    if (isRequestable())
        hover.cursor = Qt::PointingHandCursor;
    return hover;
}

namespace {

// Wraps the card in the selectable surface, which formulaSemanticsOf has to take off again. Blocks
// that are not embeds yield no node.
class FormulaBlockRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        if (!context.block || !context.block->as<BlockEmbedNode>())
            return nullptr;
        return withSelectableObjectBlock(*context.block, context, view,
                                         std::make_unique<FormulaBlockNode>(view, context));
    }
};

} // namespace

// Gives one entry for a card, one per inline formula for a text or callout row, and an empty list
// for other rows.
std::vector<FormulaSemanticsNode> formulaSemanticsOf(BlockRenderNode &row) {
    std::vector<FormulaSemanticsNode> out;
    BlockRenderNode *node = &row;
    if (auto *surface = dynamic_cast<BlockObjectSelectionSurface *>(node))
        node = surface->child();
    if (auto *card = dynamic_cast<FormulaBlockNode *>(node)) {
        FormulaSemanticsNode item{card->semanticsLabel(), card->semanticsValue(), card->isRequestable(), QRectF()};
        // Without render geometry the entry is still returned, with an empty rectangle.
        if (const std::optional<RenderBoxGeometry> geometry = card->box()->renderBox())
            item.globalRect = geometry->transform.mapRect(card->cardRect());
        out.push_back(std::move(item));
        return out;
    }
    TextSelectionSurface *text = textSurfaceOf(row);
    if (!text)
        text = calloutSurfaceOf(row);
    if (!text)
        return out;
    // The placeholders of the text in reading order.
    std::vector<const InlineSpan *> stack{&text->config().text};
    std::vector<const InlineFormulaView *> views;
    while (!stack.empty()) {
        const InlineSpan *span = stack.back();
        stack.pop_back();
        if (const auto *view = dynamic_cast<const InlineFormulaView *>(span->view().get()))
            views.push_back(view);
        // Pushed in reverse because the stack hands back the last one first: children A, B, C go
        // in as C, B, A and come out as A, B, C.
        for (auto it = span->children().rbegin(); it != span->children().rend(); ++it)
            stack.push_back(&*it);
    }
    for (const InlineFormulaView *view : views) {
        FormulaSemanticsNode item{view->semanticsLabel(), view->semanticsValue(), view->isButton(), QRectF()};
        const int offset = view->position().offset;
        const std::optional<QRectF> start = text->caretRectAt(offset);
        const std::optional<QRectF> end = text->caretRectAt(offset + 1);
        // The formula takes up one offset, so its box lies between the caret before it and the
        // caret after it. When the second caret is on another line, the two do not enclose the
        // formula and the first caret's rectangle is used alone.
        if (start && end && end->top() == start->top())
            item.globalRect = QRectF(start->topLeft(), QPointF(end->left(), std::max(start->bottom(), end->bottom())));
        else if (start)
            item.globalRect = *start;
        out.push_back(std::move(item));
    }
    return out;
}

// This renderer returns the card already wrapped for selection, while the builder registered below
// returns the bare card.
BlockRendererPtr defaultFormulaBlockRenderer() { return std::make_shared<FormulaBlockRenderer>(); }

void installFormulaRenderers(BlockRendererRegistry &) {
    // The embed renderer wraps the card as a selectable object; the text rows place the
    // inline formulas' spans.
    setFormulaBlockContentBuilder([](const EditorViewContext &view, const BlockRenderContext &context,
                                     bool) -> std::unique_ptr<BlockRenderNode> {
        if (!context.block || !context.block->as<BlockEmbedNode>())
            return nullptr;
        return std::make_unique<FormulaBlockNode>(view, context);
    });
    // Text rows reach the span function through this pointer, so its parameters have to stay in
    // step with the builder's type.
    setInlineFormulaSpanBuilder(&formulaInlineSpanFor);
}

} // namespace zorv::richtext
