// The callout: a tinted box with its icon, title and variant picker over editable text. A press
// anywhere in the box places the caret in the text.
#include "widgets/blocks/block_text_painting.h"
#include "widgets/blocks/object_block_renderers.h"
#include "widgets/editor_text_styles.h"
#include "widgets/inline_text_layout.h"
#include "widgets/text_selection_surface.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <typeinfo>

namespace zorv::richtext {

namespace {

// Stock roles of the scheme's brightness that the editor's scheme carries none of.
struct CalloutSchemeRoles {
    // calloutSchemeRoles fills these by position, so a role added or moved here has to change in
    // its lists too.
    QColor secondaryContainer, onSecondaryContainer, onTertiaryContainer, error, errorContainer, onErrorContainer,
        surfaceContainerHighest;
};

CalloutSchemeRoles calloutSchemeRoles(const EditorTheme &theme) {
    if (theme.isDark)
        return {QColor(0xFF4A4458u), QColor(0xFFE8DEF8u), QColor(0xFFFFD8E4u), QColor(0xFFF2B8B5u),
                QColor(0xFF8C1D18u), QColor(0xFFF9DEDCu), QColor(0xFF36343Bu)};
    return {QColor(0xFFE8DEF8u), QColor(0xFF1D192Bu), QColor(0xFF31111Du), QColor(0xFFB3261Eu),
            QColor(0xFFF9DEDCu), QColor(0xFF410E0Bu), QColor(0xFFE6E0E9u)};
}

constexpr double kCalloutHorizontalPadding = 16;
constexpr double kCalloutVerticalPadding = 14;
constexpr double kCalloutIconSize = 20;
constexpr double kCalloutIconGap = 12;

// One callout row. The constructor takes what it needs from the contexts, mount ties the boxes and
// the text surface to a host, and layout stores the rectangles that paint, pointerEvent,
// hoverEvent, openMenu and probe read, so it has to run before them. The inner surface handles the
// editable text; this class handles the frame, the header and the variant menu.
class CalloutRenderNode final : public BlockRenderNode {
public:
    CalloutRenderNode(const EditorViewContext &view, const BlockRenderContext &context)
        : _block(context.block ? std::dynamic_pointer_cast<const CalloutBlockNode>(context.block) : nullptr) {
        // Thrown for a missing block as well as for a block of another type.
        if (!_block)
            throw std::bad_cast();
        _theme = view.themeOrDefault();
        _view = view.view;
        _registry = context.geometryRegistry;
        _onVariantChanged = context.onCalloutVariantChanged;
        const CalloutBlockNode &block = *_block;
        // The normalized value is kept, because the colours, the label and the menu's selected
        // entry must go by the same name.
        _variant = CalloutBlockNode::normalizeVariant(block.variant());
        _colors = calloutColors(_theme, _variant);
        _title = block.effectiveTitle();
        _icon = block.effectiveIcon();
        const PositionPath path = PositionPath::blockText(block.id());
        // A node that isn't a text run takes one position: runs of 5 and 3 characters around one
        // embed give 5 + 1 + 3 = 9. The selection, the find ranges and the surface all get this
        // length, so they have to count alike.
        int length = 0;
        for (const InlinePtr &node : block.content())
            length += node->isTextRun() ? node->length() : 1;
        _selected = selectionRangeForPath(context.selection, context.blockIndex, path, length).has_value();

        const TextStyleSpec body = richTextBodyStyle(_theme, context.textStyle, view.tokensOrDefault());
        TextStyleSpec content = body;
        content.color = argbOf(_colors.foreground);
        _titleStyle = content;
        _titleStyle.fontWeight = 700;
        InlineTextLayout layout =
            inlineTextLayoutFor(view, block.content(), content,
                                localCompositionRange(context.composition, block.id(), context.blockIndex, path),
                                context.inlineEmbedRenderers, block.id(), context.blockIndex, path);
        _boxKey = std::make_shared<RenderBox>();
        _menuKey = std::make_shared<RenderBox>();
        TextSelectionSurfaceConfig config;
        config.blockId = block.id();
        config.blockIndex = context.blockIndex;
        config.path = path;
        config.textLength = length;
        config.text = InlineSpan::text(QString(), content, std::move(layout.spans));
        config.mapper = layout.mapper;
        config.textAlign = Qt::AlignLeading;
        // Leaves room for a line in an empty callout: 14 * 1.35 = 18.9 when the style has no size.
        config.minHeight = content.fontSize.value_or(14) * 1.35;
        config.selection = context.selection;
        config.showCaret = context.showCaret;
        config.registry = context.geometryRegistry;
        config.findRanges = findRangesForPath(context.findMatches, context.activeFindMatch, context.blockIndex, path,
                                              length);
        config.paintSelection = true;
        // layout gives _boxKey the size of the whole callout, so presses on the padding reach the
        // text too.
        config.hitTestKey = _boxKey;
        config.clampHitsToViewport = false;
        // The surface belongs to this node, so the captured pointer lasts as long as the surface
        // does. host() is null while unmounted, when nobody can be asked for a layout.
        config.onLaidOutMore = [this] {
            if (host())
                host()->requestLayout(*this);
        };
        _surface = std::make_unique<TextSelectionSurface>(view, std::move(config));
    }

    // Cleans up while the members still exist. After an earlier unmount, _registeredIn and the
    // host are already null, so neither the registry nor the host is told twice.
    ~CalloutRenderNode() override { CalloutRenderNode::unmount(); }

    void mount(RenderNodeHost &host, BlockRenderNode *previous) override {
        BlockRenderNode::mount(host, previous);
        // Null when there is no previous node or it is of another kind; otherwise the new surface
        // is handed the old one.
        auto *before = dynamic_cast<CalloutRenderNode *>(previous);
        _boxKey->setParent(box());
        _menuKey->setParent(box());
        _surface->mount(host, box(), before ? before->_surface.get() : nullptr);
        if (_registry) {
            _registry->registerSelectionExclusion(_menuKey);
            // Records that the registration took place, so unmount undoes it once and skips it for
            // a node that was never mounted.
            _registeredIn = _registry;
        }
    }

    void unmount() override {
        // The exclusion is withdrawn while the menu box is still attached; the base class comes
        // last because it clears the host.
        if (_registeredIn) {
            _registeredIn->unregisterSelectionExclusion(_menuKey);
            _registeredIn = nullptr;
        }
        if (_surface)
            _surface->unmount();
        if (_boxKey)
            _boxKey->detach();
        if (_menuKey)
            _menuKey->detach();
        BlockRenderNode::unmount();
    }

    double layout(double width) override {
        // An infinite or NaN width falls back to 600, and a negative one becomes 0.
        const double w = std::max(0.0, std::isfinite(width) ? width : 600);
        const double left = kCalloutHorizontalPadding;
        // The column starts at 16 + 20 * 1.2 + 12 = 52, so a width of 600 leaves it 600 - 52 - 16
        // = 532. Below a width of 68 it stays at 0.
        const double columnLeft = left + kCalloutIconSize * 1.2 + kCalloutIconGap;
        const double columnWidth = std::max(0.0, w - columnLeft - kCalloutHorizontalPadding);
        // Header: the title taking the width, the variant drop-down at its end.
        const QFont menuFont = cardFont(_theme, 11, 600);
        const QFontMetricsF menuMetrics(menuFont);
        const QString label = CalloutBlockNode::defaultTitleFor(_variant);
        // The 30 added to the label match the offsets in paint: 4 before the label, 4 spare after
        // it, 2 to the arrow, 18 for the arrow and 2 behind it. Change both together or the label
        // may be cut off.
        const double menuWidth = menuMetrics.horizontalAdvance(label) + 4 + 18 + 8;
        const double headerHeight = std::max(24.0, QFontMetricsF(titleFont()).height());
        _menu = QRectF(columnLeft + columnWidth - menuWidth, kCalloutVerticalPadding, menuWidth, headerHeight);
        // The title gets what the menu leaves, less a gap of 8: a 70 wide menu in a 532 wide
        // column leaves 454. A narrow box makes this negative, hence the minimum of 1.
        _titleText = layoutCardText(_title, titleFont(), std::max(1.0, _menu.left() - columnLeft - 8), 1);
        _titleTop = kCalloutVerticalPadding + (headerHeight - _titleText.lineHeight) / 2;
        _columnLeft = columnLeft;
        const double textTop = kCalloutVerticalPadding + headerHeight + 2;
        _textOrigin = QPointF(columnLeft, textTop);
        const QSizeF text = _surface->layout(columnWidth, _textOrigin);
        const double height = textTop + text.height() + kCalloutVerticalPadding;
        _box = QRectF(0, 0, w, height);
        // Both boxes are children of box(), so their offsets count from the callout's corner, and
        // each layout has to refresh them.
        _boxKey->setOffset(QPointF());
        _boxKey->setSize(_box.size());
        _menuKey->setOffset(_menu.topLeft());
        _menuKey->setSize(_menu.size());
        box()->setSize(_box.size());
        return height;
    }

    void paint(QPainter &painter, const QRectF &clip) const override {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const double border = _selected ? 1.5 : 1;
        painter.setPen(QPen(_selected ? _theme.primary : _colors.border, border));
        painter.setBrush(_colors.tint);
        // Half the pen width is taken off each side so that the stroke stays inside the box: 0.75
        // for the selected border of 1.5.
        painter.drawRoundedRect(_box.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);
        // Icon: 20 with a height factor of 1.4, 2 below the top.
        QFont iconFont = cardFont(_theme, kCalloutIconSize, 400);
        painter.setFont(iconFont);
        painter.setPen(_colors.foreground);
        const QFontMetricsF iconMetrics(iconFont);
        const double iconLine = kCalloutIconSize * 1.4;
        // drawText wants a baseline: with a font height of 24 and an ascent of 19 it is 14 + 2 +
        // (28 - 24) / 2 + 19 = 37.
        painter.drawText(QPointF(kCalloutHorizontalPadding,
                                 kCalloutVerticalPadding + 2 + (iconLine - iconMetrics.height()) / 2 + iconMetrics.ascent()),
                         _icon);
        _titleText.paint(painter, QPointF(_columnLeft, _titleTop), _colors.foreground);
        // Variant drop-down: its label and arrow; muted while disabled.
        const QColor menuColor = _onVariantChanged ? _colors.foreground : withAlpha(_colors.foreground, 97);
        painter.setFont(cardFont(_theme, 11, 600));
        painter.setPen(menuColor);
        painter.drawText(_menu.adjusted(4, 0, -22, 0), Qt::AlignVCenter | Qt::AlignLeading,
                         CalloutBlockNode::defaultTitleFor(_variant));
        const QImage arrow = renderMaterialIcon(QStringLiteral("expand_more"), 36, menuColor);
        if (!arrow.isNull())
            painter.drawImage(QRectF(_menu.right() - 20, _menu.center().y() - 9, 18, 18), arrow);
        painter.restore();
        const QPointF origin = _textOrigin;
        painter.save();
        painter.translate(origin);
        // The painter now starts at the text origin, so the clip moves the other way: at an origin
        // of (52, 40) a clip top of 100 becomes 60.
        _surface->paint(painter, clip.isValid() ? clip.translated(-origin) : QRectF());
        painter.restore();
    }

    bool pointerEvent(const RowPointerEvent &event) override {
        // Without a callback the tracker never accepts a press. A press outside the menu returns
        // false too, so the node doesn't claim it from the text.
        return _menuPress.handle(event, _menu, bool(_onVariantChanged), [this] { openMenu(); });
    }


    void hoverEvent(const RowHoverEvent &event) override {
        // An event kind other than move counts as having left the menu; the host hears only of
        // changes.
        const bool over = event.kind == RowHoverEvent::Kind::move && _menu.contains(event.localPosition);
        if (over != _menuHovered) {
            _menuHovered = over;
            if (host())
                host()->hoverChanged(*this);
        }
    }

    RowHover hover() const override {
        if (!_menuHovered)
            return {};
        return RowHover{_onVariantChanged ? Qt::PointingHandCursor : Qt::ArrowCursor, QStringLiteral("提示块类型")};
    }

    bool openMenu() {
        if (!_onVariantChanged)
            return false;
        std::vector<EditorPopupMenuEntry> entries;
        for (const char *value : {"info", "success", "warning", "danger"}) {
            EditorPopupMenuEntry entry;
            entry.value = QString::fromLatin1(value);
            entry.content.label = CalloutBlockNode::defaultTitleFor(entry.value);
            entry.content.selected = entry.value == _variant;
            entries.push_back(std::move(entry));
        }
        EditorPopupMenuOptions options;
        options.theme = _theme;
        // Callback and variant are captured by value and this is not, so a choice still works
        // after the node is gone.
        options.onSelected = [callback = _onVariantChanged, current = _variant](const QString &value) {
            // The same value changes nothing.
            if (callback && value != current)
                callback(value);
        };
        // _view turns null when the widget is destroyed, and the menu is then not shown.
        return showPopupMenuBelow(_view, *box(), _menu, std::move(entries), std::move(options), 2);
    }

    CalloutRowProbe probe() const {
        CalloutRowProbe p;
        p.variant = _variant;
        p.title = _title;
        p.icon = _icon;
        p.box = _box;
        p.variantMenu = _menu;
        p.variantMenuEnabled = bool(_onVariantChanged);
        // Same rule as in paint; the two have to change together.
        p.borderWidth = _selected ? 1.5 : 1;
        p.colors = _colors;
        p.boxKey = _boxKey;
        p.variantMenuKey = _menuKey;
        return p;
    }
    TextSelectionSurface &surface() { return *_surface; }

private:
    QFont titleFont() const {
        return cardFont(_theme, _titleStyle.fontSize.value_or(16), _titleStyle.fontWeight.value_or(700));
    }

    std::shared_ptr<const CalloutBlockNode> _block;
    EditorTheme _theme;
    QPointer<const QWidget> _view;
    // Neither registry pointer owns its target, so the registry has to outlive the mounted node:
    // unmount calls through _registeredIn.
    BlockGeometryRegistry *_registry = nullptr;
    BlockGeometryRegistry *_registeredIn = nullptr;
    std::function<void(const QString &)> _onVariantChanged;
    QString _variant, _title, _icon;
    CalloutColors _colors;
    bool _selected = false;
    TextStyleSpec _titleStyle;
    std::unique_ptr<TextSelectionSurface> _surface;
    std::shared_ptr<RenderBox> _boxKey, _menuKey;
    CardTextBlock _titleText;
    QRectF _box, _menu;
    double _columnLeft = 0, _titleTop = 0;
    QPointF _textOrigin;
    ButtonPressTracker _menuPress;
    bool _menuHovered = false;
};

class DefaultCalloutBlockRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        return std::make_unique<CalloutRenderNode>(view, context);
    }
};

} // namespace

CalloutColors calloutColors(const EditorTheme &theme, const QString &variant) {
    const QString v = CalloutBlockNode::normalizeVariant(variant);
    if (!theme.isDark) {
        // fromRgba keeps the alpha byte, here 0x99 or 153 of 255, a tint at 60 percent. QColor
        // built from the plain number ignores alpha and is opaque.
        if (v == u"success")
            return {QColor::fromRgba(0x99D6E4E0u), QColor(0xFF0E1F1Bu), QColor(0xFFBCD8D0u)};
        if (v == u"warning")
            return {QColor(0xFFFFF8E1u), QColor(0xFFC97B00u), QColor(0xFFFFE082u)};
        if (v == u"danger")
            return {QColor::fromRgba(0xB3FFDAD6u), QColor(0xFF410002u), QColor(0xFFF5B8B0u)};
        return {QColor(0xFFF2F0F7u), QColor(0xFF46464Fu), QColor(0xFFD8D5E2u)};
    }
    const CalloutSchemeRoles roles = calloutSchemeRoles(theme);
    if (v == u"success")
        return {withAlpha(theme.tertiaryContainer, 96), roles.onTertiaryContainer, theme.tertiary.value_or(theme.secondary)};
    if (v == u"warning")
        return {withAlpha(roles.secondaryContainer, 104), roles.onSecondaryContainer, theme.secondary};
    if (v == u"danger")
        return {withAlpha(roles.errorContainer, 104), roles.onErrorContainer, roles.error};
    // Reached by info and by a value not matched above; theme colours that are optional fall back
    // to ones that are not.
    return {withAlpha(roles.surfaceContainerHighest, 96), theme.onSurfaceVariant.value_or(theme.onSurface),
            theme.outlineVariant.value_or(theme.onSurface)};
}

BlockRendererPtr defaultCalloutBlockRenderer() {
    // Built on the first call and shared by later ones, which works because the renderer holds no
    // state.
    static const BlockRendererPtr renderer = std::make_shared<const DefaultCalloutBlockRenderer>();
    return renderer;
}

std::optional<CalloutRowProbe> calloutRowProbe(BlockRenderNode &node) {
    auto *callout = dynamic_cast<CalloutRenderNode *>(&node);
    if (!callout)
        return std::nullopt;
    return callout->probe();
}

// The surface belongs to the node, so the pointer must not be kept beyond it; null for a node of
// another kind.
TextSelectionSurface *calloutSurfaceOf(BlockRenderNode &node) {
    auto *callout = dynamic_cast<CalloutRenderNode *>(&node);
    return callout ? &callout->surface() : nullptr;
}

bool openCalloutVariantMenu(BlockRenderNode &node) {
    auto *callout = dynamic_cast<CalloutRenderNode *>(&node);
    return callout && callout->openMenu();
}

} // namespace zorv::richtext
