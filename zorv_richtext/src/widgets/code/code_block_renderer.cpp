/*
 * Draws a code block as a rounded card: a toolbar with a language tag and buttons, a gutter of
 * line numbers, and unwrapped code that scrolls sideways. The constructor turns the block and
 * context into a text surface plus a line count and natural width; mount then links the boxes,
 * layout places them, and painting and hit tests read the rectangles that layout left behind. The
 * scroll offset is shared state: the wheel and the caret change it, the scroll box and the painter
 * apply it, and a rebuilt node of the same block takes it over. The free functions at the end
 * reach the node through its base type, so the class itself stays private.
 */
#include "widgets/code/code_block_renderer.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include "widgets/blocks/block_text_painting.h"
#include "widgets/code/code_syntax_highlighter.h"
#include "widgets/editor_text_styles.h"
#include "widgets/inline_text_layout.h"
#include "widgets/popup/block_toolbar_icon_button.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/text_selection_surface.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <typeinfo>

namespace zorv::richtext {

namespace {

// The paddings add up from the top: the body starts at 18 + 36 + 14 = 68 below the card's upper
// edge.
constexpr double kCodeCardRadius = 12;
constexpr double kCodeVerticalPadding = 18;
constexpr double kCodeToolbarHeight = 36;
constexpr double kCodeToolbarStartPadding = 10;
constexpr double kCodeToolbarEndPadding = 4;
constexpr double kCodeToolbarGap = 14;
constexpr double kCodeLineNumberSize = 13.5;
// Shared by the code style and the gutter's line boxes.
constexpr double kCodeLineHeightFactor = 1.6;

QStringList codeFontFamilies() {
    return {QStringLiteral("JetBrains Mono"), QStringLiteral("Fira Code"), QStringLiteral("Consolas"),
            QStringLiteral("monospace")};
}

// QFont takes whole pixels, so a size is rounded (13.5 becomes 14) and kept at 1 or more, because
// setPixelSize rejects zero and negative values.
QFont codeFontOf(double pixelSize, int weight = 400) {
    QFont font;
    font.setFamilies(codeFontFamilies());
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The tag's label style: the label-medium text of the theme, accent, weight 600.
QFont codeTagFont(const EditorTheme &theme) {
    QFont font = popupFont(theme, 12, 600);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return font;
}

// The widest line of the code plus 1, in the code style's font. Code fonts are monospaced in
// every weight and style, so the plain font's advance is the laid-out width of a coloured line;
// widths are kept by line text, so that a keystroke measures one line.
double codeNaturalWidth(const QString &code, const TextStyleSpec &style) {
    // This font has to match the one the surface lays out, or the measured width says nothing
    // about the real lines.
    QFont font;
    font.setFamilies(withFixedPitchFamilies(style.fontFamilies));
    font.setPixelSize(std::max(1, int(std::lround(style.fontSize.value_or(14)))));
    static QFont cachedFont;
    static QHash<QString, double> widths;
    // Widths hold for one font only, so a different font empties the cache. The size is checked
    // once per call, so a single long block may still push it past 20000 until the next call. The
    // statics have no lock: calls must stay on one thread.
    if (!(font == cachedFont) || widths.size() > 20000) {
        widths.clear();
        cachedFont = font;
    }
    const QFontMetricsF metrics(font);
    double widest = 0;
    qsizetype start = 0;
    // The <= gives the text after a final newline its own turn: for "a\n" the second pass starts
    // at 2, finds an empty line and ends the loop. Empty code passes once and yields a width of 1.
    while (start <= code.size()) {
        qsizetype end = code.indexOf(u'\n', start);
        if (end < 0)
            end = code.size();
        if (end > start) {
            const QString line = code.mid(start, end - start);
            auto found = widths.constFind(line);
            if (found == widths.constEnd())
                found = widths.insert(line, metrics.horizontalAdvance(line));
            widest = std::max(widest, *found);
        }
        start = end + 1;
    }
    return widest + 1;
}

class CodeBlockRenderNode final : public BlockRenderNode {
public:
    // Throws std::bad_cast for a null block or one of another type, so the rest of the class can
    // use _block without a check.
    CodeBlockRenderNode(const EditorViewContext &view, const BlockRenderContext &context)
        : _block(context.block ? std::dynamic_pointer_cast<const CodeBlockNode>(context.block) : nullptr) {
        if (!_block)
            throw std::bad_cast();
        _theme = view.themeOrDefault();
        _tokens = view.tokensOrDefault();
        _direction = view.direction;
        _screenWidth = view.screenWidth;
        _view = view.view;
        _registry = context.geometryRegistry;
        _onLanguageChanged = context.onCodeLanguageChanged;
        _onCopyText = context.onCopyText;
        _onShowSourcePreview = context.onShowSourcePreview;

        const CodeBlockNode &block = *_block;
        TextStyleSpec style = _theme.bodyMedium;
        style.color = argbOf(codeBlockTextColor(_theme));
        style.fontFamilies = codeFontFamilies();
        style.fontSize = _tokens.codeFontSize * editorTextScale(_theme);
        style.height = kCodeLineHeightFactor;
        _codeStyle = style;

        const PositionPath path = PositionPath::blockCode(block.id());
        const int length = int(block.code.size());
        const std::optional<LocalSelectionRange> composing =
            localCompositionRange(context.composition, block.id(), context.blockIndex, path);
        // Decides the card's border only; the selected text itself is painted by the surface.
        _selected = selectionTouchesPath(context.selection, context.blockIndex, block.id(), path, length);
        InlineSpan span = codeSpan(block.code, block.language, style, composing);
        // The gutter's labels are painted from the count; a long block makes no list of them.
        _lineCount = ZorvCodeBlockLineNumbers::lineCount(block.code);
        // The digit count of the largest label sets the gutter's width: 120 lines give 3.
        _digits = int(QString::number(_lineCount).size());
        // A lower bound for the body's height, so that empty code still shows a line: at a font
        // size of 20 it is 27.
        _lineExtent = style.fontSize.value_or(_tokens.codeFontSize) * 1.35;
        _naturalWidth = codeNaturalWidth(block.code, style);

        TextSelectionSurfaceConfig config;
        config.blockId = block.id();
        config.blockIndex = context.blockIndex;
        config.path = path;
        config.textLength = length;
        config.text = std::move(span);
        // Code is shown character for character, so an offset in the laid-out text is the same
        // offset in the block's code.
        config.mapper = std::make_shared<const InlineOffsetMapper>(InlineOffsetMapper::identity(length));
        config.textAlign = Qt::AlignLeading;
        config.minHeight = _lineExtent;
        config.selection = context.selection;
        config.showCaret = context.showCaret;
        config.registry = context.geometryRegistry;
        config.findRanges =
            findRangesForPath(context.findMatches, context.activeFindMatch, context.blockIndex, path, length);
        config.selectionColor = QColor::fromRgba(0x944C7DFFu);
        config.paintSelection = true;
        config.clampHitsToViewport = true;
        // Code never wraps: short pieces, so that a keystroke lays out a few lines.
        config.pieceLength = 512;
        // The boxes must exist before the surface is built, since its config takes the frame box
        // as the hit test key. That is the visible window on the code, not the wider scrolled
        // content.
        _frameBox = std::make_shared<RenderBox>();
        _scrollBox = std::make_shared<RenderBox>();
        _gutterBox = std::make_shared<RenderBox>();
        _toolbarBox = std::make_shared<RenderBox>();
        config.hitTestKey = _frameBox;
        // More laid-out text can change the row's height, so the host is asked for a new layout;
        // without a host the request is dropped.
        config.onLaidOutMore = [this] {
            if (host())
                host()->requestLayout(*this);
        };
        _surface = std::make_unique<TextSelectionSurface>(view, std::move(config));
    }

    // The qualified call names the version that runs, as a destructor does not dispatch to a
    // further override. After an ordinary unmount this is the second run, so each step of unmount
    // has to bear repeating.
    ~CodeBlockRenderNode() override { CodeBlockRenderNode::unmount(); }

    void mount(RenderNodeHost &host, BlockRenderNode *previous) override {
        // The previous node may be null or of another kind; the cast gives null in both cases and
        // nothing is taken over.
        BlockRenderNode::mount(host, previous);
        auto *before = dynamic_cast<CodeBlockRenderNode *>(previous);
        // The sideways scroll of the same block lives on across rebuilds.
        if (before && before->_block && before->_block->id() == _block->id())
            _scrollX = before->_scrollX;
        // Frame, gutter and toolbar hang on the row's box, the scroll box on the frame, and the
        // surface on the scroll box. Moving the scroll box alone therefore shifts the code and
        // leaves the line numbers where they are.
        for (const auto &child : {_frameBox, _gutterBox, _toolbarBox})
            child->setParent(box());
        _scrollBox->setParent(_frameBox);
        _surface->mount(host, _scrollBox, before ? before->_surface.get() : nullptr);
        if (_registry) {
            _registry->registerSelectionExclusion(_gutterBox);
            _registry->registerSelectionExclusion(_toolbarBox);
            // Remembers where the boxes were registered, so that unmount removes them there and
            // does so once.
            _registeredIn = _registry;
        }
    }

    void unmount() override {
        if (_registeredIn) {
            _registeredIn->unregisterSelectionExclusion(_gutterBox);
            _registeredIn->unregisterSelectionExclusion(_toolbarBox);
            _registeredIn = nullptr;
        }
        if (_surface)
            _surface->unmount();
        for (const auto &child : {_frameBox, _scrollBox, _gutterBox, _toolbarBox})
            if (child)
                child->detach();
        BlockRenderNode::unmount();
    }

    double layout(double width) override {
        // An infinite or NaN width falls back to the screen's width, and a negative one becomes 0.
        const double w = std::isfinite(width) ? std::max(0.0, width) : _screenWidth;
        const double hpad = _tokens.codeBlockHorizontalPadding;
        // The height is unknown until the code has been laid out; it is filled in at the end.
        _card = QRectF(0, 0, w, 0);
        const double innerLeft = hpad;
        const double innerWidth = std::max(0.0, w - 2 * hpad);
        double y = kCodeVerticalPadding;

        // Toolbar.
        _toolbar = QRectF(innerLeft, y, innerWidth, kCodeToolbarHeight);
        const double button = _tokens.toolbarButtonSize;
        // The buttons are placed from the right edge inwards and the tag gets what is left. With a
        // button size of 28 and right at 776, the preview button takes 748 to 776 and the copy
        // button 720 to 748; without a preview the copy button moves to 748.
        double right = _toolbar.right() - kCodeToolbarEndPadding;
        _previewButton.reset();
        if (_onShowSourcePreview) {
            _previewButton = QRectF(right - button, _toolbar.center().y() - button / 2, button, button);
            right -= button;
        }
        _copyButton = QRectF(right - button, _toolbar.center().y() - button / 2, button, button);
        right -= button;
        const QFontMetricsF tagMetrics(codeTagFont(_theme));
        const QString label = codeLanguageLabel(_block->language);
        const double tagRoom = std::max(0.0, right - (_toolbar.left() + kCodeToolbarStartPadding));
        // The 16 is 8 of padding on either side, which paintToolbar takes off again when it draws
        // the label. A tag with too little room shrinks and its label is elided to fit.
        const double tagWidth = std::min(tagRoom, tagMetrics.horizontalAdvance(label) + 16 + 0.2 * label.size());
        const double tagHeight = tagMetrics.height() + 8;
        _tag = QRectF(_toolbar.left() + kCodeToolbarStartPadding, _toolbar.center().y() - tagHeight / 2, tagWidth,
                      tagHeight);
        _tagLabel = tagMetrics.elidedText(label, Qt::ElideRight, std::max(0.0, tagWidth - 16));
        y += kCodeToolbarHeight + kCodeToolbarGap;

        // Body: gutter, gap, the visible frame of the code.
        const QFontMetricsF numberMetrics(codeFontOf(kCodeLineNumberSize));
        // A row of eights stands for the widest label, so the gutter keeps its width while the
        // number of digits stays the same. In a very narrow card it takes the whole inner width at
        // most.
        const double gutter = std::min(numberMetrics.horizontalAdvance(QString(_digits, u'8')) + 1, innerWidth);
        // The gap gives way before anything goes negative: an inner width of 50 and a gutter of 45
        // leave a gap of 5 and a frame of 0.
        _gap = std::clamp(innerWidth - gutter, 0.0, 12.0);
        const double frameWidth = std::max(0.0, innerWidth - gutter - _gap);
        _contentWidth = std::max(frameWidth, _naturalWidth);
        // Code never wraps, so the width the text is laid out at only has to hold its widest
        // line: wider than the frame it grows in steps, and typing on the widest line does not
        // lay the whole text out again for every character. The measure of a line falls short
        // of its laid-out tokens by up to a pixel in a hundred: some room for that, or the
        // widest line would wrap.
        const double needed = _naturalWidth * 1.02 + 8;
        // For a natural width of 600, needed is 620: a frame of 700 is used as it is, while a
        // frame of 500 leads to a layout at 1024. The scroll range comes from _contentWidth
        // instead, so it is 600 - 500 = 100 and the rounding adds no empty space to scroll
        // through.
        const double layoutWidth = needed <= frameWidth + 0.5 ? frameWidth : std::ceil(needed / 512.0) * 512.0;
        const QSizeF text = _surface->layout(layoutWidth, QPointF(0, 0));
        const double bodyHeight = std::max(text.height(), _lineExtent);
        const double gutterHeight =
            std::max(_lineCount * TextLayoutService::lineBoxHeight(kCodeLineNumberSize, kCodeLineHeightFactor),
                     _lineExtent);
        // Code and numbers are measured separately, so either may be the taller; the card's height
        // below follows the larger one.
        _gutter = QRectF(innerLeft, y, gutter, std::max(bodyHeight, gutterHeight));
        _frame = QRectF(innerLeft + gutter + _gap, y, frameWidth, bodyHeight);
        // A caret out of the frame after a rebuild (typing at the end of a long line, moving
        // along it) brings the frame to it; the user's own scrolling moves no caret.
        if (const std::optional<int> caret = _surface->caretOffset()) {
            const QRectF rect = _surface->localCaretRectAt(*caret);
            // The 24 leaves some code visible beyond the caret. With a frame of 500 and no scroll,
            // a caret whose right edge is at 520 gives a scroll of 44 and then stands at 476.
            // Going left, a caret at 100 under a scroll of 200 gives 76.
            if (rect.left() < _scrollX)
                _scrollX = rect.left() - 24;
            else if (rect.right() > _scrollX + frameWidth)
                _scrollX = rect.right() - frameWidth + 24;
        }
        // Must come after the caret step, which can go below 0 or past the end. It also pulls back
        // an offset taken over from the previous node when the code has become shorter or the
        // frame wider.
        _scrollX = std::clamp(_scrollX, 0.0, std::max(0.0, _contentWidth - frameWidth));
        _frameBox->setOffset(_frame.topLeft());
        _frameBox->setSize(_frame.size());
        // The negative offset is relative to the frame box and must match the translation in
        // paint, or hits would land on other characters than the ones shown.
        _scrollBox->setOffset(QPointF(-_scrollX, 0));
        _scrollBox->setSize(QSizeF(_contentWidth, bodyHeight));
        _gutterBox->setOffset(_gutter.topLeft());
        _gutterBox->setSize(_gutter.size());
        _toolbarBox->setOffset(_toolbar.topLeft());
        _toolbarBox->setSize(_toolbar.size());
        y += std::max(_frame.height(), _gutter.height()) + kCodeVerticalPadding;
        _card.setHeight(y);
        box()->setSize(QSizeF(w, y));
        return y;
    }

    void paint(QPainter &painter, const QRectF &clip) const override {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const double border = _selected ? 1.5 : 1;
        // A pen straddles its path, so the rectangle is inset by half the border and the stroke
        // stays inside the card: 0.75 when selected, 0.5 otherwise.
        const QRectF card = _card.adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.setPen(QPen(_selected ? _theme.primary : codeBlockBorderColor(_theme), border));
        painter.setBrush(codeBlockBackgroundColor(_theme));
        painter.drawRoundedRect(card, kCodeCardRadius, kCodeCardRadius);
        paintToolbar(painter);
        paintGutter(painter, clip);
        painter.save();
        // Intersecting keeps the clip the caller has set and also cuts off code scrolled out of
        // the frame, which would otherwise run over the gutter.
        painter.setClipRect(_frame, Qt::IntersectClip);
        painter.translate(_frame.topLeft() - QPointF(_scrollX, 0));
        // The surface expects the clip in its own coordinates. With the frame's left edge at 60
        // and a scroll of 100, row position 60 becomes 60 - 60 + 100 = 100. An invalid clip stands
        // for the whole visible frame.
        const QRectF codeClip = clip.isValid() ? clip.translated(-_frame.topLeft() + QPointF(_scrollX, 0))
                                               : QRectF(QPointF(_scrollX, 0), _frame.size());
        _surface->paint(painter, codeClip.intersected(QRectF(QPointF(_scrollX, 0), _frame.size())));
        // Drops the frame's clip first, because the scroll indicator lies below the frame.
        painter.restore();
        paintScrollIndicator(painter);
        painter.restore();
    }

    bool pointerEvent(const RowPointerEvent &event) override {
        // A control acts on release, and only if press and release hit the same one: pressing copy
        // and releasing over the tag does nothing. A press outside the controls returns false, as
        // does one with another button, and a move returns true while a control is held.
        if (event.kind == RowPointerEvent::Kind::down) {
            _pressed = Control::none;
            if (!event.isPrimary())
                return false;
            _pressed = controlAt(event.localPosition);
            return _pressed != Control::none;
        }
        if (event.kind == RowPointerEvent::Kind::up) {
            // The press is cleared before the action runs, so it is over whatever the callback
            // does.
            const Control pressed = std::exchange(_pressed, Control::none);
            if (pressed == Control::none || controlAt(event.localPosition) != pressed)
                return false;
            activate(pressed);
            return true;
        }
        if (event.kind == RowPointerEvent::Kind::cancel)
            _pressed = Control::none;
        return _pressed != Control::none;
    }

    void wheelEvent(const RowWheelEvent &event) override {
        if (!_frame.contains(event.localPosition) || !event.resolver)
            return;
        // Shift turns a vertical wheel into a sideways one, but a real sideways delta wins.
        double dx = event.scrollDelta.x();
        if (dx == 0 && (event.modifiers & Qt::ShiftModifier))
            dx = event.scrollDelta.y();
        const double max = std::max(0.0, _contentWidth - _frame.width());
        // No handler is registered when there is nothing to scroll sideways, so this block makes
        // no claim on a plain vertical wheel.
        if (dx == 0 || max <= 0)
            return;
        // The delta and limit are fixed now, but the scroll offset is read when the handler runs,
        // so it adds to whatever the offset is by then.
        event.resolver->registerHandler([this, dx, max] { scrollTo(std::clamp(_scrollX + dx, 0.0, max)); });
    }

    void hoverEvent(const RowHoverEvent &event) override {
        const Control over = event.kind == RowHoverEvent::Kind::move ? controlAt(event.localPosition) : Control::none;
        // Moves within one control cause no work; only a change of control informs the host and
        // repaints the toolbar, where the hover overlays are drawn.
        if (over != _hovered) {
            _hovered = over;
            if (host()) {
                host()->hoverChanged(*this);
                host()->repaintBox(*box(), _toolbar);
            }
        }
    }

    RowHover hover() const override {
        switch (_hovered) {
        case Control::tag: return RowHover{Qt::PointingHandCursor, QStringLiteral("切换代码语言")};
        case Control::copy: return RowHover{Qt::PointingHandCursor, QStringLiteral("复制代码内容")};
        case Control::preview: return RowHover{Qt::PointingHandCursor, QStringLiteral("预览 Mermaid 图表")};
        case Control::none: break;
        }
        // The toolbar's free area and the gutter hold no editable text, so they ask for the arrow;
        // elsewhere the default RowHover is returned. This reads the point that controlAt stored
        // last.
        if (_toolbar.contains(_lastHover) || _gutter.contains(_lastHover))
            return RowHover{Qt::ArrowCursor, QString()};
        return {};
    }

    CodeBlockRowProbe probe() const {
        CodeBlockRowProbe p;
        p.card = _card;
        p.tag = _tag;
        p.tagLabel = _tagLabel;
        p.copyButton = _copyButton;
        p.previewButton = _previewButton;
        p.gutter = _gutter;
        // The list of labels is built only here; painting makes its labels one at a time.
        p.gutterLabels = ZorvCodeBlockLineNumbers::labelsForCode(_block->code).join(u'\n');
        p.gap = _gap;
        p.frame = _frame;
        p.contentWidth = _contentWidth;
        p.lineExtent = _lineExtent;
        p.scrollOffset = _scrollX;
        p.borderWidth = _selected ? 1.5 : 1;
        p.selected = _selected;
        p.languageMenuEnabled = bool(_onLanguageChanged);
        return p;
    }
    TextSelectionSurface &surface() { return *_surface; }

    bool openLanguageMenu() {
        if (!_onLanguageChanged)
            return false;
        const QString current = _block->language;
        std::vector<EditorPopupMenuEntry> entries;
        // Options are compared with the current language exactly, without trimming. The current
        // one is marked and disabled, so picking it again cannot trigger the callback. A blank
        // option reads "Plain text", but its value is passed on unchanged.
        for (const QString &option : codeLanguageOptions(current)) {
            EditorPopupMenuEntry entry;
            entry.value = option;
            entry.content.icon = QStringLiteral("code");
            const QString trimmed = option.trimmed();
            entry.content.label = trimmed.isEmpty() ? QStringLiteral("Plain text") : trimmed;
            entry.content.selected = option == current;
            entry.content.enabled = option != current;
            entry.content.minWidth = 176;
            entry.content.maxWidth = 312;
            entry.content.labelMaxWidth = 212;
            entries.push_back(std::move(entry));
        }
        EditorPopupMenuOptions options;
        options.theme = _theme;
        // The callback is copied into the closure, so the choice does not depend on this node,
        // which may be rebuilt while the menu is open.
        options.onSelected = [callback = _onLanguageChanged](const QString &value) {
            if (callback)
                callback(value);
        };
        return showPopupMenuBelow(_view, *box(), _tag, std::move(entries), std::move(options));
    }

private:
    enum class Control { none, tag, copy, preview };

    // Also records the point for hover(), so it is not a pure query. The buttons are tested before
    // the tag, and the tag counts as a control only when the language can be changed.
    Control controlAt(const QPointF &point) {
        _lastHover = point;
        if (_copyButton.contains(point))
            return Control::copy;
        if (_previewButton && _previewButton->contains(point))
            return Control::preview;
        if (_onLanguageChanged && _tag.contains(point))
            return Control::tag;
        return Control::none;
    }

    void activate(Control control) {
        switch (control) {
        case Control::copy:
            // The copy button is shown and takes presses even without a callback; the press then
            // has no effect.
            if (_onCopyText)
                _onCopyText(_block->code);
            break;
        case Control::tag: openLanguageMenu(); break;
        // The function is copied out of the node and moved into the timer, so the delayed call
        // works even if the node is gone by then.
        case Control::preview:
            // The preview replaces this source view: switch after the event has left it.
            if (std::function<void()> show = _onShowSourcePreview)
                QTimer::singleShot(0, qApp, std::move(show));
            break;
        case Control::none: break;
        }
    }

    // Expects a position already within range. Scrolling needs no new layout: the scroll box moves
    // and the row is repainted, which covers both the code and the indicator. Changes under 0.01
    // are ignored.
    void scrollTo(double x) {
        if (std::abs(x - _scrollX) < 0.01)
            return;
        _scrollX = x;
        _scrollBox->setOffset(QPointF(-_scrollX, 0));
        if (host())
            host()->repaintBox(*box(), QRectF(QPointF(), box()->size()));
    }

    void paintToolbar(QPainter &painter) const {
        const QColor accent = codeBlockAccentColor(_theme);
        // Language tag.
        painter.setPen(QPen(withAlpha(accent, 54), 1));
        painter.setBrush(withAlpha(accent, 22));
        // Half a pixel of inset keeps the one-pixel outline inside the tag's rectangle.
        painter.drawRoundedRect(_tag.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.setFont(codeTagFont(_theme));
        painter.setPen(accent);
        painter.drawText(_tag.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeading, _tagLabel);
        // Buttons.
        auto drawButton = [&](const QRectF &rect, const QString &iconName, bool hovered) {
            paintBlockIconButton(painter, rect, iconName, _tokens.toolbarIconSize, accent,
                                 hovered ? std::optional(minimalToolbarHoverOverlayColor(_theme)) : std::nullopt);
        };
        drawButton(_copyButton, QStringLiteral("content_copy"), _hovered == Control::copy);
        if (_previewButton)
            drawButton(*_previewButton, QStringLiteral("visibility_outlined"), _hovered == Control::preview);
        // Painted last, so the overlay covers the label as well as the tag's fill.
        if (_hovered == Control::tag) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(minimalToolbarHoverOverlayColor(_theme));
            painter.drawRoundedRect(_tag, 7, 7);
        }
    }

    void paintGutter(QPainter &painter, const QRectF &clip) const {
        const double lineHeight = TextLayoutService::lineBoxHeight(kCodeLineNumberSize, kCodeLineHeightFactor);
        const QFont font = codeFontOf(kCodeLineNumberSize);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(0x8AE6E6F0u));
        // Only the labels inside the clip: a long block paints a screenful.
        int first = 0, last = _lineCount - 1;
        if (clip.isValid()) {
            // With a line box of 22 and the gutter's top at 68, a clip from 200 to 288 gives first
            // = 6 and last = 10, the labels 7 to 11. A clip wholly above the gutter makes last
            // negative, and the loop does not run.
            first = std::max(0, int(std::floor((clip.top() - _gutter.top()) / lineHeight)));
            last = std::min(_lineCount - 1, int(std::ceil((clip.bottom() - _gutter.top()) / lineHeight)));
        }
        // Centres the font's height in the line box: for a box of 22, a height of 18 and an ascent
        // of 14 the baseline is 2 + 14 = 16 below the line's top.
        const double baselineInLine = (lineHeight - metrics.height()) / 2 + metrics.ascent();
        for (int i = first; i <= last; ++i) {
            const QString label = QString::number(i + 1);
            // Labels are aligned on the right, so that units stand under units.
            const double x = _gutter.right() - metrics.horizontalAdvance(label);
            painter.drawText(QPointF(x, _gutter.top() + i * lineHeight + baselineInLine), label);
        }
    }

    void paintScrollIndicator(QPainter &painter) const {
        const double max = _contentWidth - _frame.width();
        // An overflow of half a pixel or less shows no indicator. Past this check max is positive,
        // so the division below is sound.
        if (max <= 0.5 || _frame.width() <= 0)
            return;
        // The thumb's share of the frame is the frame's share of the content, but at least 24. A
        // frame of 500 over content of 1000 gives a thumb of 250; at a scroll of 250 out of 500 it
        // starts 125 from the frame's left edge.
        const double thumb = std::max(24.0, _frame.width() * _frame.width() / _contentWidth);
        const double x = _frame.left() + (_frame.width() - thumb) * (_scrollX / max);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(codeBlockAccentColor(_theme), 90));
        // Uses 8 of the 18 of padding under the code: 4 of space and 4 of thumb.
        painter.drawRoundedRect(QRectF(x, _frame.bottom() + 4, thumb, 4), 2, 2);
    }

    std::shared_ptr<const CodeBlockNode> _block;
    EditorTheme _theme;
    EditorTokens _tokens = EditorTokens::desktop();
    Qt::LayoutDirection _direction = Qt::LeftToRight;
    double _screenWidth = 1920;
    // Becomes null by itself when the widget is destroyed.
    QPointer<const QWidget> _view;
    // Neither registry pointer is owned. The second is set only from mount to unmount, and the
    // registry must live at least that long.
    BlockGeometryRegistry *_registry = nullptr;
    BlockGeometryRegistry *_registeredIn = nullptr;
    std::function<void(const QString &)> _onLanguageChanged;
    std::function<void(const QString &)> _onCopyText;
    std::function<void()> _onShowSourcePreview;
    TextStyleSpec _codeStyle;
    std::unique_ptr<TextSelectionSurface> _surface;
    std::shared_ptr<RenderBox> _frameBox, _scrollBox, _gutterBox, _toolbarBox;
    int _digits = 1;
    int _lineCount = 1;
    double _lineExtent = 0;
    double _naturalWidth = 0;
    bool _selected = false;
    // In the row's own coordinates and valid only after a layout; until then they are empty and
    // contain no point.
    QRectF _card, _toolbar, _tag, _copyButton, _gutter, _frame;
    std::optional<QRectF> _previewButton;
    QString _tagLabel;
    double _gap = 0;
    double _contentWidth = 0;
    // From 0 to the content's width minus the frame's, once layout has clamped it.
    double _scrollX = 0;
    Control _pressed = Control::none;
    Control _hovered = Control::none;
    // Starts outside the toolbar and the gutter, so hover() gives the default before the first
    // event.
    QPointF _lastHover{-1, -1};
};

class DefaultCodeBlockRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        return std::make_unique<CodeBlockRenderNode>(view, context);
    }
};

} // namespace

BlockRendererPtr defaultCodeBlockRenderer() {
    // The renderer has no state of its own, so a single instance, created on first use, serves all
    // callers.
    static const BlockRendererPtr renderer = std::make_shared<const DefaultCodeBlockRenderer>();
    return renderer;
}

// Empty for a node of another kind. The values are a copy and do not follow later layouts or
// scrolling.
std::optional<CodeBlockRowProbe> codeBlockRowProbe(BlockRenderNode &node) {
    auto *code = dynamic_cast<CodeBlockRenderNode *>(&node);
    if (!code)
        return std::nullopt;
    return code->probe();
}

// The node keeps ownership, so the pointer must not be used after the node is gone.
TextSelectionSurface *codeBlockSurfaceOf(BlockRenderNode &node) {
    auto *code = dynamic_cast<CodeBlockRenderNode *>(&node);
    return code ? &code->surface() : nullptr;
}

// False for a node of another kind, and also for a code block whose language cannot be changed.
bool openCodeLanguageMenu(BlockRenderNode &node) {
    auto *code = dynamic_cast<CodeBlockRenderNode *>(&node);
    return code && code->openLanguageMenu();
}

} // namespace zorv::richtext
