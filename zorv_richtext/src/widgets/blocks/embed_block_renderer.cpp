// Block embeds (a dashed card with a type chip, the embed's text and up to four data pills;
// formulas through the formula views) and dividers (a line with a dot).
#include "widgets/blocks/block_text_painting.h"
#include "widgets/blocks/object_block_renderers.h"
#include "widgets/editor_text_styles.h"
#include "widgets/object/object_block_toolbar.h"
#include "widgets/popup/block_toolbar_icon_button.h"
#include "widgets/row/block_object_selection_surface.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorvline_shared/json.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <typeinfo>

namespace zorv::richtext {

namespace {

// Holds the one builder shared by the whole process, created empty on first use. It is returned by
// reference so that setFormulaBlockContentBuilder can swap it in place and the next build sees the
// new one.
FormulaBlockContentBuilder &formulaBlockContentBuilder() {
    static FormulaBlockContentBuilder builder;
    return builder;
}

// A string is shown without quotes, while any other value is shown as its JSON text: "a" gives a,
// 3 gives 3 and true gives true.
QString embedValueText(const Json &value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

constexpr double kEmbedCardPadding = 16;
// Added once above and once below the card. Both strips belong to the node's box, so the height
// from layout is 16 more than the card's own.
constexpr double kEmbedCardMargin = 8;
constexpr double kEmbedPillGap = 6;

// Draws one embed as a card. The constructor fixes the texts and the selection, layout turns them
// into rectangles, and paint, the pointer code and the probe only read those rectangles, so layout
// has to run before any of them.
class EmbedCardNode final : public BlockRenderNode {
public:
    EmbedCardNode(const EditorViewContext &view, const BlockRenderContext &context,
                  std::shared_ptr<const BlockEmbedNode> block, bool selected)
        : _block(std::move(block)), _theme(view.themeOrDefault()), _tokens(view.tokensOrDefault()), _view(view.view),
          _selected(selected) {
        _settings.blockIndex = context.blockIndex;
        _settings.blockCount = context.blockCount;
        _settings.editable = context.editable;
        _settings.onObjectAction = context.onObjectBlockAction;
        const QString type = _block->embedType().trimmed();
        // A blank type still gets a chip, reading CUSTOM. A type such as " chart " is trimmed and
        // shown as CHART.
        _chip = (type.isEmpty() ? QStringLiteral("custom") : type).toUpper();
        _title = _block->fallbackText().trimmed();
        if (_title.isEmpty())
            _title = _block->displayText();
        const Json &data = _block->data();
        // Only a JSON object yields pills; an array, a plain value or null leaves the list empty.
        // The loop stops after four entries, so an object with six keys shows the first four in
        // its iteration order.
        if (data.is_object()) {
            int count = 0;
            for (auto it = data.begin(); it != data.end() && count < 4; ++it, ++count)
                _pills << QString::fromStdString(it.key()) + QStringLiteral(": ") + embedValueText(it.value());
        }
    }

    double layout(double width) override {
        // A width that is not finite falls back to 600, and a negative one is raised to 0, so the
        // rectangles below are always built from a usable number.
        const double w = std::max(0.0, std::isfinite(width) ? width : 600);
        // The card starts with zero height; its bottom is set at the end of layout, once chip,
        // title and pills are placed.
        _card = QRectF(0, kEmbedCardMargin, w, 0);
        double y = _card.top() + kEmbedCardPadding;
        // The object toolbar above the content row at the end edge, while selected.
        _toolbar.reset();
        // The toolbar takes a row of its own and pushes the content down, so selecting a card
        // makes it taller. With a button size of 28 it is 36 by 32, placed at y 24; the content
        // then starts at 56 + 6 = 62 instead of 24.
        if (_selected && _settings.hasMoreMenu()) {
            const double button = _tokens.toolbarButtonSize;
            const QSizeF size(button + 8, button + 4);
            _toolbar = QRectF(QPointF(_card.right() - kEmbedCardPadding - size.width(), y), size);
            y = _toolbar->bottom() + 6;
        }
        // Chip.
        const QFont chipFont = cardFont(_theme, 11, 700, 0.6);
        const QFontMetricsF chipMetrics(chipFont);
        _chipRect = QRectF(kEmbedCardPadding, y, chipMetrics.horizontalAdvance(_chip) + 16, chipMetrics.height() + 6);
        const double columnLeft = _chipRect.right() + 12;
        // The title and the pills share the column right of the chip. At width 600 with a chip 56
        // wide, the chip ends at 72, the column starts at 84 and is 600 - 16 - 84 = 500 wide. The
        // lower limit of 1 keeps the width positive on very narrow views.
        const double columnWidth = std::max(1.0, w - kEmbedCardPadding - columnLeft);
        _titleText = layoutCardText(_title, cardFont(_theme, 14, 600), columnWidth, 3);
        _titleTop = y;
        double bottom = y + _titleText.size().height();
        // Pills wrap; 6 between pills and runs.
        _pillRects.clear();
        if (!_pills.isEmpty()) {
            const QFontMetricsF pillMetrics(cardFont(_theme, 11, 500));
            double x = columnLeft;
            double rowTop = bottom + 10;
            const double pillHeight = pillMetrics.height() + 8;
            for (const QString &pill : _pills) {
                // The 16 is 8 of inner space on each side. A pill is never wider than the column;
                // paint elides text that no longer fits.
                const double pillWidth = std::min(columnWidth, pillMetrics.horizontalAdvance(pill) + 16);
                // The first test keeps a pill at the start of a row from wrapping again, which
                // would leave an empty row. In a column from 84 to 584, pills 200 wide land at 84
                // and 290; the third would start at 496 and end at 696, so it goes to 84 on the
                // next row.
                if (x > columnLeft && x + pillWidth > columnLeft + columnWidth) {
                    x = columnLeft;
                    rowTop += pillHeight + kEmbedPillGap;
                }
                _pillRects.push_back(QRectF(x, rowTop, pillWidth, pillHeight));
                x += pillWidth + kEmbedPillGap;
            }
            bottom = rowTop + pillHeight;
        }
        _columnLeft = columnLeft;
        // A short title without pills can end above the chip's lower edge, so the taller of the
        // two decides the card's height.
        bottom = std::max(bottom, _chipRect.bottom());
        _card.setBottom(bottom + kEmbedCardPadding);
        const double height = _card.bottom() + kEmbedCardMargin;
        box()->setSize(QSizeF(w, height));
        return height;
    }

    // Paints back to front: fill, dashed outline, chip, title, pills, toolbar. The fonts must
    // match those used in layout, because the chip and pill rectangles were measured with them.
    void paint(QPainter &painter, const QRectF &) const override {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(embedBlockBackgroundColor(_theme));
        painter.drawRoundedRect(_card, 12, 12);
        painter.save();
        // The border painter is given only a size, so the origin is moved to the card's corner
        // first. The inner save and restore keep that shift away from everything painted later,
        // which uses box coordinates.
        painter.translate(_card.topLeft());
        DashedRRectBorderPainter{outline()}.paint(painter, _card.size());
        painter.restore();
        // Chip.
        painter.setPen(Qt::NoPen);
        painter.setBrush(_theme.primaryContainer.value_or(_theme.primary));
        painter.drawRoundedRect(_chipRect, 6, 6);
        painter.setFont(cardFont(_theme, 11, 700, 0.6));
        painter.setPen(_theme.primary);
        painter.drawText(_chipRect, Qt::AlignCenter, _chip);
        _titleText.paint(painter, QPointF(_columnLeft, _titleTop), _theme.onSurface);
        // Pills.
        const QFont pillFont = cardFont(_theme, 11, 500);
        const QFontMetricsF pillMetrics(pillFont);
        painter.setFont(pillFont);
        for (size_t i = 0; i < _pillRects.size(); ++i) {
            // Rectangle i belongs to pill i: layout pushes exactly one rectangle for each pill, in
            // the same order.
            const QRectF &rect = _pillRects[i];
            painter.setPen(QPen(_theme.outlineVariant.value_or(_theme.onSurface), 1));
            painter.setBrush(_theme.surface);
            // The pen is 1 wide and centred on the path, so moving the path in by half a pixel
            // keeps the whole stroke inside the rectangle.
            painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter.setPen(_theme.onSurfaceVariant.value_or(_theme.onSurface));
            // The text area loses 8 on each side, and the elide width of rect.width() - 16 matches
            // it.
            painter.drawText(rect.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeading,
                             pillMetrics.elidedText(_pills[int(i)], Qt::ElideRight, rect.width() - 16));
        }
        if (_toolbar) {
            // The floating toolbar surface with the more button.
            painter.setPen(QPen(minimalMenuBorderColor(_theme), 1));
            painter.setBrush(minimalMenuSurfaceColor(_theme));
            painter.drawRoundedRect(_toolbar->adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            paintBlockIconButton(painter, *_toolbar, QStringLiteral("more_horiz"), _tokens.toolbarIconSize,
                                 blockToolbarIconColor(_theme));
        }
        painter.restore();
    }

    // Without a toolbar the tracker gets an empty rectangle and false, so the rest of the card has
    // no press handling here.
    bool pointerEvent(const RowPointerEvent &event) override {
        return _press.handle(event, _toolbar.value_or(QRectF()), _toolbar.has_value(), [this] { openMenu(); });
    }


    // Returns false when layout placed no toolbar, which is the case for an unselected card or one
    // whose settings offer no menu. The menu is anchored to the toolbar rectangle of the latest
    // layout.
    bool openMenu() {
        if (!_toolbar)
            return false;
        EditorPopupMenuOptions options;
        options.theme = _theme;
        options.registerForDismissal = true;
        // The settings are captured by copy, so the callback does not refer back to this node when
        // an entry is chosen.
        options.onSelected = [settings = _settings](const QString &value) {
            dispatchObjectMenuSelection(settings, value);
        };
        return showPopupMenuBelow(_view, *box(), *_toolbar, objectMoreMenuEntries(_settings), std::move(options));
    }

    EmbedRowProbe probe() const {
        return EmbedRowProbe{_chip, _title, _pills, _selected, _toolbar, _card, outline()};
    }

private:
    // Used by both paint and probe, so the reported colour is the one drawn.
    QColor outline() const { return _selected ? _theme.primary : embedBlockBorderColor(_theme); }

    std::shared_ptr<const BlockEmbedNode> _block;
    EditorTheme _theme;
    EditorTokens _tokens;
    // A QPointer turns null by itself when the widget is destroyed, so it never dangles if this
    // node outlives the view.
    QPointer<const QWidget> _view;
    bool _selected = false;
    ObjectBlockToolbarSettings _settings;
    QString _chip, _title;
    QStringList _pills;
    CardTextBlock _titleText;
    QRectF _card, _chipRect;
    // Set only by layout. Its presence is the single test for whether the toolbar is painted, can
    // be pressed and can open the menu.
    std::optional<QRectF> _toolbar;
    std::vector<QRectF> _pillRects;
    double _columnLeft = 0, _titleTop = 0;
    ButtonPressTracker _press;
};

class DefaultBlockEmbedRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        // A missing block and a block of another type both end up as null here and raise
        // std::bad_cast, so the code below can dereference it freely.
        auto block = context.block ? std::dynamic_pointer_cast<const BlockEmbedNode>(context.block) : nullptr;
        if (!block)
            throw std::bad_cast();
        const bool selected = objectBlockSelected(*block, context);
        std::unique_ptr<BlockRenderNode> content;
        // The match is exact after trimming and is case sensitive. If no builder is set, or the
        // builder returns null, the content stays empty and the ordinary card is used, so a
        // formula embed always has something to show.
        if (block->embedType().trimmed() == u"formula")
            if (const FormulaBlockContentBuilder &formula = formulaBlockContentBuilder())
                content = formula(view, context, selected);
        if (!content)
            content = std::make_unique<EmbedCardNode>(view, context, block, selected);
        return withSelectableObjectBlock(*block, context, view, std::move(content), true);
    }
};

// ---- divider ----

constexpr double kDividerSpace = 25.6;
// Height of the strip that holds the line and the dot. The dot fills it, and the line sits in its
// middle: 2.5 above, 1 for the line, 2.5 below.
constexpr double kDividerBand = 6;

// Draws the divider from three rectangles computed in layout. The selection is fixed at
// construction and changes the size as well as the look.
class DividerNode final : public BlockRenderNode {
public:
    DividerNode(const EditorViewContext &view, bool selected) : _theme(view.themeOrDefault()), _selected(selected) {}

    double layout(double width) override {
        const double w = std::max(0.0, std::isfinite(width) ? width : 600);
        // Selection adds 8 on every side of the band, so the height grows from 25.6 + 6 + 25.6 =
        // 57.2 to 73.2 and the line becomes 16 shorter.
        const double pad = _selected ? 8 : 0;
        _shell = QRectF(0, kDividerSpace, w, kDividerBand + 2 * pad);
        const QRectF band(pad, _shell.top() + pad, std::max(0.0, w - 2 * pad), kDividerBand);
        _line = QRectF(band.left(), band.top() + 2.5, band.width(), 1);
        _dot = QRectF(band.center().x() - 3, band.top(), 6, 6);
        const double height = _shell.bottom() + kDividerSpace;
        box()->setSize(QSizeF(w, height));
        return height;
    }

    void paint(QPainter &painter, const QRectF &) const override {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (_selected) {
            painter.setPen(QPen(_theme.primary, 1.5));
            painter.setBrush(Qt::NoBrush);
            // The inset is half of the 1.5 pen, which keeps the outline within the shell.
            painter.drawRoundedRect(_shell.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        }
        painter.fillRect(_line, dividerLineColor(_theme));
        painter.setPen(Qt::NoPen);
        painter.setBrush(_theme.primary);
        painter.drawEllipse(_dot);
        painter.restore();
    }

    DividerRowProbe probe() const { return DividerRowProbe{_shell, _line, _dot, _selected, box()->size().height()}; }

private:
    EditorTheme _theme;
    bool _selected;
    QRectF _shell, _line, _dot;
};

class DefaultDividerBlockRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        auto block = context.block ? std::dynamic_pointer_cast<const DividerBlockNode>(context.block) : nullptr;
        if (!block)
            throw std::bad_cast();
        return withSelectableObjectBlock(*block, context, view,
                                         std::make_unique<DividerNode>(view, objectBlockSelected(*block, context)),
                                         false);
    }
};

// Built nodes may come wrapped in a selection surface, so the probes look through one such layer.
// A null child is harmless to them, as dynamic_cast on a null pointer gives null.
BlockRenderNode *embedBlockInner(BlockRenderNode &node) {
    if (auto *surface = dynamic_cast<BlockObjectSelectionSurface *>(&node))
        return surface->child();
    return &node;
}

} // namespace

// Hands back the previous builder so that a caller can put it back later. Nodes that are already
// built keep their content; only later builds use the new builder.
FormulaBlockContentBuilder setFormulaBlockContentBuilder(FormulaBlockContentBuilder builder) {
    return std::exchange(formulaBlockContentBuilder(), std::move(builder));
}

// Dark themes take the colour from the theme, with onSurface as the fallback when no
// outlineVariant is set. Light themes use a fixed colour whatever the theme holds.
QColor embedBlockBorderColor(const EditorTheme &theme) {
    return theme.isDark ? theme.outlineVariant.value_or(theme.onSurface) : QColor(0xFFCFCBE0u);
}

QColor embedBlockBackgroundColor(const EditorTheme &theme) {
    // The editor's scheme has no highest surface container: the surface stands in.
    return theme.isDark ? withAlpha(theme.surface, 72) : QColor(0xFFFAFAFFu);
}

QColor dividerLineColor(const EditorTheme &theme) {
    return theme.isDark ? theme.outlineVariant.value_or(theme.onSurface) : QColor(0xFFE4E1EEu);
}

// The renderer has no fields, so one immutable instance, created on first call, serves all
// callers.
BlockRendererPtr defaultBlockEmbedRenderer() {
    static const BlockRendererPtr renderer = std::make_shared<const DefaultBlockEmbedRenderer>();
    return renderer;
}

BlockRendererPtr defaultDividerBlockRenderer() {
    static const BlockRendererPtr renderer = std::make_shared<const DefaultDividerBlockRenderer>();
    return renderer;
}

// Gives nullopt for any content other than the card, including an embed drawn by the formula
// builder.
std::optional<EmbedRowProbe> embedRowProbe(BlockRenderNode &node) {
    auto *card = dynamic_cast<EmbedCardNode *>(embedBlockInner(node));
    if (!card)
        return std::nullopt;
    return card->probe();
}

std::optional<DividerRowProbe> dividerRowProbe(BlockRenderNode &node) {
    auto *divider = dynamic_cast<DividerNode *>(embedBlockInner(node));
    if (!divider)
        return std::nullopt;
    return divider->probe();
}

} // namespace zorv::richtext
