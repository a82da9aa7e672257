/*
 * Builds and paints editor rows: text blocks with their list marker, to-do checkbox or quote
 * surface, and a plain-text row for other blocks. A text node settles its style, marker and flags
 * when constructed, makes its checkbox box in mount, places marker, checkbox and text surface in
 * layout, and reads those positions back when it paints or handles the pointer. The order is
 * therefore build, mount, layout, then paint and events, and a changed block needs a new node. The
 * list marker and quote position reach a node through its context, while the free functions
 * further down derive such values from the block list.
 */
#include "widgets/default_block_renderers.h"

#include "widgets/editor_text_styles.h"
#include "widgets/inline_text_layout.h"
#include "widgets/text_selection_surface.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/ordered_list_numbers.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QPainter>
#include <QPainterPath>

#include <set>

#include <cmath>
#include <typeinfo>

namespace zorv::richtext {

namespace {

// Marker box and gap add up to 26, the same as the inset per level of a list item in
// indentStartFor, so a nested marker starts where the text of its parent item starts.
constexpr double kMarkerBoxWidth = 18;
constexpr double kMarkerGap = 8;
constexpr double kTodoIndent = 4;
constexpr double kTodoGap = 6;
constexpr double kCheckboxSide = 18;

// An absent or unknown value falls through to leading, which follows the layout direction instead
// of meaning left.
Qt::Alignment textAlignmentFor(const BlockNode &block) {
    const QString alignment = block.attributes().alignment.value_or(QString());
    if (alignment == u"center")
        return Qt::AlignHCenter;
    if (alignment == u"right")
        return Qt::AlignRight;
    if (alignment == u"justify")
        return Qt::AlignJustify;
    return Qt::AlignLeading;
}

double fontSizeOf(const TextStyleSpec &style) { return style.fontSize.value_or(14); }

// Paragraphs, headings, quotes and list items.
class TextBlockRenderNode final : public BlockRenderNode {
public:
    // Everything taken from the context is copied into members or into the surface config here;
    // later calls never look at the context again.
    TextBlockRenderNode(const EditorViewContext &view, const BlockRenderContext &context)
        : _block(context.block ? std::dynamic_pointer_cast<const TextBlockNode>(context.block) : nullptr) {
        // A null block and a block of another class end up here alike, so the rest of the
        // constructor can use the block without checks.
        if (!_block)
            throw std::bad_cast();
        const EditorTheme &theme = view.themeOrDefault();
        _tokens = view.tokensOrDefault();
        const TextBlockNode &block = *_block;
        // _orderedTodo and _done both require _todo: a checked value on a block that is no list
        // item has no effect.
        _todo = isTodoBlock(block);
        _orderedTodo = _todo && block.attributes().listType == u"ordered";
        _done = _todo && block.attributes().checked.value_or(false);
        // The style is built in layers: the block style, then the to-do line height, then the
        // colour and strike-through of a finished to-do. The last layer leaves the height alone,
        // so ticking an item does not change its line height.
        TextStyleSpec style = blockTextStyle(view, block, context.textStyle);
        if (_todo)
            style = todoTextStyle(style, _tokens);
        if (_done)
            style = completedTodoTextStyle(theme, style);
        _style = style;
        const PositionPath path = PositionPath::blockText(block.id());
        const std::optional<LocalSelectionRange> composing =
            localCompositionRange(context.composition, block.id(), context.blockIndex, path);
        // Selection length of the block: a text run counts its own length, any other inline node
        // counts as one position. A run of 5, an embed and a run of 3 give 9. The same length
        // bounds the find ranges below.
        int length = 0;
        for (const InlinePtr &node : block.content())
            length += node->isTextRun() ? node->length() : 1;
        InlineTextLayout layout = inlineTextLayoutFor(view, block.content(), style, composing,
                                                      context.inlineEmbedRenderers, block.id(), context.blockIndex,
                                                      path);
        const double fontSize = fontSizeOf(style);
        double minHeight = fontSize * 1.35;
        if (_todo)
            minHeight = fontSize > 0 ? std::max(fontSize * style.height.value_or(1.35), _tokens.taskRowHeight)
                                     : _tokens.taskRowHeight;
        TextSelectionSurfaceConfig config;
        config.blockId = block.id();
        config.blockIndex = context.blockIndex;
        config.path = path;
        config.textLength = length;
        config.text = InlineSpan::text(QString(), style, std::move(layout.spans));
        config.mapper = layout.mapper;
        config.textAlign = textAlignmentFor(block);
        config.minHeight = minHeight;
        config.selection = context.selection;
        config.showCaret = context.showCaret;
        config.registry = context.geometryRegistry;
        config.findRanges = findRangesForPath(context.findMatches, context.activeFindMatch, context.blockIndex,
                                              path, length);
        // This node owns the surface that holds the callback, hence the plain this pointer. The
        // host is checked because a node outside a host has nobody to ask for a new layout.
        config.onLaidOutMore = [this] {
            if (host())
                host()->requestLayout(*this);
        };
        _surface = std::make_unique<TextSelectionSurface>(view, std::move(config));
        // The marker from the context wins, since it carries the real number or bullet; prefixFor
        // is the stand-by when none was given. For a task item that yields "[x]" or "[ ]", which
        // layout never places because the checkbox takes its role.
        _marker = context.listMarker ? context.listMarker : prefixFor(block);
        // The block index is captured when the node is built, so a node kept for a block that has
        // moved would report the old index. An empty _onTodoChanged is what marks the checkbox as
        // disabled in painting, hover and pointer handling.
        if (_todo && context.onTodoCheckedChanged)
            _onTodoChanged = [callback = context.onTodoCheckedChanged, index = context.blockIndex](bool checked) {
                callback(index, checked);
            };
        _disabledCheckbox = withAlpha(theme.onSurface, 97);
        _registry = context.geometryRegistry;
        _quote = isQuoteBlock(block);
        _quotePosition = context.quoteGroupPosition;
        _direction = view.direction;
        _primary = theme.primary;
        _quoteBackground = theme.surfaceContainer.value_or(theme.surface);
        _checkboxBorder = theme.onSurfaceVariant.value_or(theme.onSurface);
        _indent = indentStartFor(block);
    }

    // The qualified call states which unmount runs, as virtual dispatch in a destructor does not
    // go below this class. It also takes the checkbox out of the registry if the node is destroyed
    // while mounted.
    ~TextBlockRenderNode() override { TextBlockRenderNode::unmount(); }

    TextSelectionSurface &surface() { return *_surface; }
    std::shared_ptr<const RenderBox> checkboxBox() const { return _checkboxKey; }
    // The marker is reported only if layout gave it a position. Before layout, or for a task item
    // whose prefix is held but not drawn, it is absent.
    TextBlockRowProbe probe() const {
        return TextBlockRowProbe{_todo, _done, _markerX ? _marker : std::nullopt, _surface->config().minHeight, _style};
    }
    bool checkboxLive() const { return bool(_onTodoChanged); }

    // A toggle needs a primary press and a release that both fall inside the checkbox area. The
    // return value is true while the checkbox holds the press and for the release that toggles it;
    // releasing outside drops the press without a change.
    bool pointerEvent(const RowPointerEvent &event) override {
        if (!_checkboxX || !_onTodoChanged)
            return false;
        // The target is the whole checkbox column by the task row height, not just the square that
        // is drawn. hoverEvent and the selection exclusion use the same rectangle, so the three
        // must change together.
        const QRectF box(QPointF(*_checkboxX, _topPad), QSizeF(_tokens.taskCheckboxWidth, _tokens.taskRowHeight));
        switch (event.kind) {
        case RowPointerEvent::Kind::down:
            _checkboxPressed = event.isPrimary() && box.contains(event.localPosition);
            return _checkboxPressed;
        case RowPointerEvent::Kind::up:
            if (_checkboxPressed && box.contains(event.localPosition)) {
                // Cleared before the handler runs, so no member is touched after the call. _done
                // is not updated here: the tick changes only when a node is built from the changed
                // block.
                _checkboxPressed = false;
                // An absent value counts as unchecked: the press ticks it.
                _onTodoChanged(!_done);
                return true;
            }
            _checkboxPressed = false;
            return false;
        case RowPointerEvent::Kind::cancel:
            _checkboxPressed = false;
            return false;
        case RowPointerEvent::Kind::move:
            return _checkboxPressed;
        }
        return false;
    }

    void hoverEvent(const RowHoverEvent &event) override {
        // Any kind other than move counts as having left, and so does a row without a checkbox.
        const bool over = _checkboxX && event.kind == RowHoverEvent::Kind::move &&
                          QRectF(QPointF(*_checkboxX, _topPad), QSizeF(_tokens.taskCheckboxWidth, _tokens.taskRowHeight))
                              .contains(event.localPosition);
        // The host hears about a change of state only, not about each move within the checkbox.
        if (over != _overCheckbox) {
            _overCheckbox = over;
            if (host())
                host()->hoverChanged(*this);
        }
    }

    RowHover hover() const override {
        if (!_overCheckbox)
            return {};
        // A disabled checkbox asks for the arrow explicitly, whereas the empty result above leaves
        // the cursor open.
        return RowHover{_onTodoChanged ? Qt::PointingHandCursor : Qt::ArrowCursor, QString()};
    }

    // The base class is mounted first, because the surface and the checkbox hang below this node's
    // box. If the node being replaced is a text node too, its surface is handed to the new one;
    // any other or null previous node gives null.
    void mount(RenderNodeHost &host, BlockRenderNode *previous) override {
        BlockRenderNode::mount(host, previous);
        auto *before = dynamic_cast<TextBlockRenderNode *>(previous);
        _surface->mount(host, box(), before && before->_surface ? before->_surface.get() : nullptr);
        if (_todo) {
            // A fresh box for each mount, shared with the registry. It has no offset or size until
            // layout sets them.
            _checkboxKey = std::make_shared<RenderBox>();
            _checkboxKey->setParent(box());
            if (_registry)
                _registry->registerSelectionExclusion(_checkboxKey);
        }
    }

    // Undoes mount from the inside out: the exclusion leaves the registry before its box is
    // detached, and the base class goes last. Resetting the key makes a second call, such as the
    // one from the destructor, skip the checkbox part.
    void unmount() override {
        if (_checkboxKey) {
            if (_registry)
                _registry->unregisterSelectionExclusion(_checkboxKey);
            _checkboxKey->detach();
            _checkboxKey.reset();
        }
        if (_surface)
            _surface->unmount();
        BlockRenderNode::unmount();
    }

    // Places the parts from left to right by moving x along, then takes the tallest as the row
    // height. A bullet at indent level 1 has its marker at 26 and its text at 52. An ordered to-do
    // at that level has its number at 30 and its checkbox at 56.
    double layout(double width) override {
        double left = _indent;
        double right = 0;
        _topPad = 0;
        double bottomPad = 0;
        if (_quote) {
            // Only the paddings are needed here, and they do not depend on the rectangle. The real
            // one is not known before the height is, so paintQuote asks again.
            const QuoteSurfaceGeometry quote = quoteSurfaceGeometry(_quotePosition, QRectF(), _direction);
            left += quote.startPadding;
            right += quote.endPadding;
            _topPad = quote.topPadding;
            bottomPad = quote.bottomPadding;
        }
        double x = left;
        // Both positions double as "is shown" flags for painting, events and probe, so values from
        // an earlier layout must not survive.
        _markerX.reset();
        _checkboxX.reset();
        if (_todo) {
            x += kTodoIndent;
            if (_orderedTodo && _marker) {
                _markerX = x;
                x += kMarkerBoxWidth + kMarkerGap;
            }
            _checkboxX = x;
            x += _tokens.taskCheckboxWidth + kTodoGap;
        } else if (_marker) {
            _markerX = x;
            x += kMarkerBoxWidth + kMarkerGap;
        }
        // In a narrow view the insets can exceed the width; the text then gets 0 rather than a
        // negative width.
        const double textWidth = std::max(0.0, width - x - right);
        _surfaceOrigin = QPointF(x, _topPad);
        const QSizeF size = _surface->layout(textWidth, _surfaceOrigin);
        double height = size.height();
        // The checkbox box exists only between mount and unmount, so a to-do must be mounted
        // before it is laid out.
        if (_checkboxX) {
            height = std::max(height, _tokens.taskRowHeight);
            _checkboxKey->setOffset(QPointF(*_checkboxX, _topPad));
            _checkboxKey->setSize(QSizeF(_tokens.taskCheckboxWidth, _tokens.taskRowHeight));
        }
        if (_markerX) {
            // Trailing alignment in a box of fixed width puts the end of each marker next to the
            // gap, so the dots of "9." and "10." line up.
            _markerText = _markerService.layout(InlineSpan::text(*_marker, _style),
                                                Qt::AlignTrailing, _direction, kMarkerBoxWidth,
                                                kMarkerBoxWidth);
            height = std::max(height, _markerText->height());
        }
        _width = width;
        // Paddings go around the tallest part: a standalone quote with 20 of text is 8 + 20 + 8 =
        // 36 high.
        _height = _topPad + height + bottomPad;
        box()->setSize(QSizeF(width, _height));
        return _height;
    }

    // Painted from back to front, with the quote surface first so that it does not cover marker
    // and text. The surface paints from its own origin, so the painter and the clip are both
    // shifted by it; an invalid clip is passed on as an empty rectangle without shifting.
    void paint(QPainter &painter, const QRectF &clip) const override {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (_quote)
            paintQuote(painter);
        if (_markerX && _markerText)
            _markerText->draw(&painter, QPointF(*_markerX, _topPad));
        if (_checkboxX)
            paintCheckbox(painter);
        painter.translate(_surfaceOrigin);
        _surface->paint(painter, clip.isValid() ? clip.translated(-_surfaceOrigin) : QRectF());
        painter.restore();
    }

private:
    void paintQuote(QPainter &painter) const {
        // The background starts after the indent and spans the full height including the paddings,
        // so it relies on the width and height kept by the last layout.
        const QRectF rect(_indent, 0, std::max(0.0, _width - _indent), _height);
        const QuoteSurfaceGeometry quote = quoteSurfaceGeometry(_quotePosition, rect, _direction);
        const bool rtl = _direction == Qt::RightToLeft;
        const double top = quote.topEndRadius;
        const double bottom = quote.bottomEndRadius;
        // Square start corners; the end corners round where the run begins and ends.
        QPainterPath path;
        // Angles in arcTo run counter-clockwise, so a negative sweep turns clockwise. For a
        // rectangle 100 wide at the origin with radius 8, the line ends at (92, 0) and the arc
        // leads to (100, 8). A radius of 0 gives an empty arc rectangle and a square corner. The
        // right-to-left branch is the mirror image and sweeps the other way.
        if (!rtl) {
            path.moveTo(rect.topLeft());
            path.lineTo(rect.right() - top, rect.top());
            path.arcTo(QRectF(rect.right() - 2 * top, rect.top(), 2 * top, 2 * top), 90, -90);
            path.lineTo(rect.right(), rect.bottom() - bottom);
            path.arcTo(QRectF(rect.right() - 2 * bottom, rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
            path.lineTo(rect.bottomLeft());
        } else {
            path.moveTo(rect.topRight());
            path.lineTo(rect.left() + top, rect.top());
            path.arcTo(QRectF(rect.left(), rect.top(), 2 * top, 2 * top), 90, 90);
            path.lineTo(rect.left(), rect.bottom() - bottom);
            path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 180, 90);
            path.lineTo(rect.bottomRight());
        }
        path.closeSubpath();
        painter.fillPath(path, _quoteBackground);
        // The accent lies within the background, so it must be filled after it. The seams keep the
        // same order.
        painter.fillRect(quote.accent, _primary);
        for (const QRectF &seam : quote.seamBackgrounds)
            painter.fillRect(seam, _quoteBackground);
        for (const QRectF &seam : quote.seamAccents)
            painter.fillRect(seam, _primary);
    }

    void paintCheckbox(QPainter &painter) const {
        const double boxLeft = *_checkboxX + (_tokens.taskCheckboxWidth - kCheckboxSide) / 2;
        // Centred in the task row; if the row is lower than the square, the square starts at the
        // row's top instead of above it.
        const double boxTop = _topPad + std::max(0.0, (_tokens.taskRowHeight - kCheckboxSide) / 2);
        const QRectF square(boxLeft, boxTop, kCheckboxSide, kCheckboxSide);
        // Without a change handler the box is disabled: drawn muted, never toggled.
        const bool live = bool(_onTodoChanged);
        if (_done) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(live ? _primary : _disabledCheckbox);
            painter.drawRoundedRect(square, 2, 2);
            QPen tick(QColor(Qt::white), 2);
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            painter.setPen(tick);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(QPolygonF({square.topLeft() + QPointF(4, 9.5), square.topLeft() + QPointF(7.5, 13),
                                            square.topLeft() + QPointF(14, 5.5)}));
        } else {
            painter.setPen(QPen(live ? _checkboxBorder : _disabledCheckbox, 2));
            painter.setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on the outline, so an inset of 1 keeps the stroke
            // inside the square and matches the outer size of the filled, ticked box.
            painter.drawRoundedRect(square.adjusted(1, 1, -1, -1), 2, 2);
        }
    }

    std::shared_ptr<const TextBlockNode> _block;
    EditorTokens _tokens = EditorTokens::desktop();
    TextStyleSpec _style;
    std::unique_ptr<TextSelectionSurface> _surface;
    std::optional<QString> _marker;
    // Not owned. If set, it has to outlive the mounted time of this node, since unmount calls it.
    BlockGeometryRegistry *_registry = nullptr;
    std::shared_ptr<RenderBox> _checkboxKey;
    TextLayoutService _markerService;
    LaidOutTextPtr _markerText;
    bool _todo = false;
    bool _orderedTodo = false;
    bool _done = false;
    bool _quote = false;
    QuoteGroupPosition _quotePosition = QuoteGroupPosition::standalone;
    Qt::LayoutDirection _direction = Qt::LeftToRight;
    QColor _primary;
    QColor _quoteBackground;
    QColor _checkboxBorder;
    QColor _disabledCheckbox;
    std::function<void(bool)> _onTodoChanged;
    bool _checkboxPressed = false;
    bool _overCheckbox = false;
    double _indent = 0;
    double _width = 0;
    double _height = 0;
    double _topPad = 0;
    QPointF _surfaceOrigin;
    // Left edges in the node's coordinates, set by layout; empty means that the part is not shown.
    std::optional<double> _markerX;
    std::optional<double> _checkboxX;
};

// Any block without a renderer of its own: its plain text, unstyled.
class FallbackBlockRenderNode final : public BlockRenderNode {
public:
    FallbackBlockRenderNode(const EditorViewContext &view, const BlockRenderContext &context) {
        const EditorTheme &theme = view.themeOrDefault();
        _style = theme.bodyMedium;
        _style.color = argbOf(theme.onSurface);
        // A missing block is drawn as an empty one instead of throwing as the text node does.
        _text = context.block ? context.block->plainText() : QString();
        _direction = view.direction;
    }

    double layout(double width) override {
        _laidOut = _service.layout(InlineSpan::text(_text, _style), Qt::AlignLeading, _direction, width, width);
        // Keeps at least one line of height, so an empty block still takes up room: 16.8 for a
        // font size of 14 without a line height of its own.
        const double line = fontSizeOf(_style) * _style.height.value_or(1.2);
        const double height = std::max(_laidOut->height(), line);
        box()->setSize(QSizeF(width, height));
        return height;
    }

    void paint(QPainter &painter, const QRectF &) const override {
        if (_laidOut)
            _laidOut->draw(&painter, QPointF(0, 0));
    }

private:
    TextStyleSpec _style;
    QString _text;
    Qt::LayoutDirection _direction = Qt::LeftToRight;
    TextLayoutService _service;
    LaidOutTextPtr _laidOut;
};

class DefaultTextBlockRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        return std::make_unique<TextBlockRenderNode>(view, context);
    }
};

class DefaultBlockFallbackRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        return std::make_unique<FallbackBlockRenderNode>(view, context);
    }
};

} // namespace

BlockRendererPtr defaultTextBlockRenderer() {
    // One shared instance serves all callers. That works because the renderer has no state and
    // build puts everything that differs per row into the node.
    static const BlockRendererPtr renderer = std::make_shared<const DefaultTextBlockRenderer>();
    return renderer;
}

// The pointer is borrowed from the node and ends with it.
TextSelectionSurface *textSurfaceOf(BlockRenderNode &node) {
    auto *text = dynamic_cast<TextBlockRenderNode *>(&node);
    return text ? &text->surface() : nullptr;
}

// live is written for every node, and is false for one that is not a text node. The box is also
// null for a text row that is no to-do, and for a to-do that is not mounted.
std::shared_ptr<const RenderBox> todoCheckboxBoxOf(BlockRenderNode &node, bool *live) {
    auto *text = dynamic_cast<TextBlockRenderNode *>(&node);
    if (live)
        *live = text && text->checkboxLive();
    return text ? text->checkboxBox() : nullptr;
}

std::optional<TextBlockRowProbe> textBlockRowProbe(BlockRenderNode &node) {
    auto *text = dynamic_cast<TextBlockRenderNode *>(&node);
    if (!text)
        return std::nullopt;
    return text->probe();
}

// Padding and rounding depend on whether the row starts or ends its run. A first row has 8 above
// and 4 below with only the top end corner rounded; an interior row has 4 and 4 and no rounding.
QuoteSurfaceGeometry quoteSurfaceGeometry(QuoteGroupPosition position, const QRectF &rect,
                                          Qt::LayoutDirection direction) {
    QuoteSurfaceGeometry out;
    const bool startsRun = position == QuoteGroupPosition::standalone || position == QuoteGroupPosition::first;
    const bool endsRun = position == QuoteGroupPosition::standalone || position == QuoteGroupPosition::last;
    out.topPadding = startsRun ? 8 : 4;
    out.bottomPadding = endsRun ? 8 : 4;
    out.topEndRadius = startsRun ? 8 : 0;
    out.bottomEndRadius = endsRun ? 8 : 0;
    const bool rtl = direction == Qt::RightToLeft;
    // The start edge is on the right for right-to-left text, so the bar of 4 is moved in to stay
    // within the rectangle.
    const double startX = rtl ? rect.right() - 4 : rect.left();
    out.accent = QRectF(startX, rect.top(), 4, rect.height());
    // Strips 1 high just outside the edges that meet a neighbour of the run.
    auto seam = [&](double y) {
        out.seamBackgrounds.push_back(QRectF(rect.left(), y, rect.width(), 1));
        out.seamAccents.push_back(QRectF(startX, y, 4, 1));
    };
    // For an interior row from 0 to 40 the strips lie at -1 and at 40, outside the row's own
    // rectangle.
    if (position == QuoteGroupPosition::interior || position == QuoteGroupPosition::last)
        seam(rect.top() - 1);
    if (position == QuoteGroupPosition::first || position == QuoteGroupPosition::interior)
        seam(rect.bottom());
    return out;
}

BlockRendererPtr defaultBlockFallback() {
    static const BlockRendererPtr renderer = std::make_shared<const DefaultBlockFallbackRenderer>();
    return renderer;
}

// A checked value makes any list item a to-do, even when it is false and even on an ordered item,
// which then shows both number and checkbox.
bool isTodoBlock(const TextBlockNode &block) {
    return block.type() == BlockType::listItem &&
           (block.attributes().listType == u"task" || block.attributes().checked.has_value());
}

std::optional<QString> listMarkerFor(const BlockNode &block, std::optional<int> number) {
    if (block.type() != BlockType::listItem || !block.as<TextBlockNode>())
        return std::nullopt;
    const std::optional<QString> &listType = block.attributes().listType;
    // A missing number is shown as "1.".
    if (listType == u"ordered")
        return QString::number(number.value_or(1)) + u'.';
    if (listType == u"task")
        return std::nullopt;
    static const QString bullets[3] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA")};
    // The bullets repeat every three levels, so level 3 looks like level 0 again.
    return bullets[blockIndentLevel(block) % 3];
}

// Binary search, so the entries must be in index order: call sort after adding out of order and
// before looking up.
std::optional<QString> ListMarkerTable::at(int index) const {
    const auto found = std::lower_bound(_entries.begin(), _entries.end(), index,
                                        [](const std::pair<int, QString> &entry, int i) { return entry.first < i; });
    if (found == _entries.end() || found->first != index)
        return std::nullopt;
    return found->second;
}

void ListMarkerTable::sort() {
    std::sort(_entries.begin(), _entries.end(),
              [](const std::pair<int, QString> &a, const std::pair<int, QString> &b) { return a.first < b.first; });
}

// Carries the table over to a new version of the list without visiting all its blocks. With a
// splice of start 2, oldEnd 3 and newEnd 5, the entry at 2 is dropped, the one at 4 moves to 6,
// and the blocks at 2, 3 and 4 are marked afresh. An empty result tells the caller to build the
// table anew.
std::optional<ListMarkerTable> ListMarkerTable::followed(const PersistentBlockChanges &changes,
                                                        const BlockListRef &blocks) const {
    if (_numbered)
        return std::nullopt;
    // Indexes in the new version of the list. The set removes duplicates, so a block that is both
    // changed and spliced in gets one entry.
    std::set<int> touched(changes.changedIndexes.begin(), changes.changedIndexes.end());
    // Without a splice all three stay 0, so the loop below drops and moves nothing.
    int start = 0, oldEnd = 0, newEnd = 0;
    if (changes.splice) {
        start = changes.splice->start;
        oldEnd = changes.splice->oldEnd;
        newEnd = changes.splice->newEnd;
        for (int i = start; i < newEnd; ++i)
            touched.insert(i);
    }
    ListMarkerTable table;
    for (const auto &[index, marker] : _entries) {
        if (index >= start && index < oldEnd)
            continue;
        const int moved = index < start ? index : index + newEnd - oldEnd;
        // A touched entry is not copied, because its type or indent may have changed; the next
        // loop adds it again if it still has a marker.
        if (!touched.count(moved))
            table.add(moved, marker);
    }
    for (int i : touched) {
        if (i < 0 || i >= blocks.length())
            continue;
        const BlockNode &block = *blocks.at(i);
        if (block.type() != BlockType::listItem)
            continue;
        // A new number could also change the numbers of items after it, which this pass does not
        // look at.
        if (block.attributes().listType == u"ordered")
            return std::nullopt;
        if (std::optional<QString> marker = listMarkerFor(block, std::nullopt))
            table.add(i, *std::move(marker));
    }
    // The marked entries were appended behind the kept ones, so the order that at needs has to be
    // restored.
    table.sort();
    return table;
}

// Bullets depend on their own block alone and are added in the first pass. Ordered items are only
// collected there, since their numbers need the whole list.
ListMarkerTable listMarkerTableFor(const BlockListRef &blocks) {
    ListMarkerTable table;
    std::vector<int> ordered;
    blocks.forEach([&](int index, const BlockPtr &block) {
        if (block->type() != BlockType::listItem)
            return;
        const std::optional<QString> &listType = block->attributes().listType;
        if (listType == u"ordered")
            ordered.push_back(index);
        else if (std::optional<QString> marker = listMarkerFor(*block, std::nullopt))
            table.add(index, *std::move(marker));
    });
    if (!ordered.empty()) {
        table.setHasNumbers(true);
        // Copies the block pointers into a vector for the numbering, a cost paid only if an
        // ordered item exists. Using the index as position relies on forEach going through the
        // list in order.
        std::vector<BlockPtr> list;
        list.reserve(size_t(blocks.length()));
        blocks.forEach([&list](int, const BlockPtr &block) { list.push_back(block); });
        const std::vector<std::optional<int>> numbers = orderedListNumbersFor(list);
        for (int index : ordered)
            table.add(index, *listMarkerFor(*list[size_t(index)],
                                            size_t(index) < numbers.size() ? numbers[size_t(index)] : std::nullopt));
        // Numbers were added after all bullets: bullets at 0 and 3 with numbers at 1 and 2 arrive
        // as 0, 3, 1, 2.
        table.sort();
    }
    return table;
}

std::vector<std::optional<QString>> listMarkersFor(const BlockListRef &blocks) {
    const ListMarkerTable table = listMarkerTableFor(blocks);
    // Blocks without a marker keep an empty entry, so the result can be indexed by block.
    std::vector<std::optional<QString>> markers(size_t(blocks.length()));
    for (int i = 0; i < blocks.length(); ++i)
        markers[size_t(i)] = table.at(i);
    return markers;
}

// Looks at the block alone and knows no position in the list, so an ordered item gives "1."
// wherever it stands.
std::optional<QString> prefixFor(const TextBlockNode &block) {
    if (block.type() != BlockType::listItem)
        return std::nullopt;
    const std::optional<QString> &listType = block.attributes().listType;
    if (listType == u"ordered")
        return QStringLiteral("1.");
    if (listType == u"task")
        return block.attributes().checked.value_or(false) ? QStringLiteral("[x]") : QStringLiteral("[ ]");
    return QStringLiteral("-");
}

// Looks only at the direct neighbours, so any other block between two quotes ends the run. An
// index outside the list and a block that is no quote both count as standalone.
QuoteGroupPosition quoteGroupPositionFor(const BlockListRef &blocks, int index) {
    if (index < 0 || index >= blocks.length() || !isQuoteBlock(*blocks.at(index)))
        return QuoteGroupPosition::standalone;
    const bool previous = index > 0 && isQuoteBlock(*blocks.at(index - 1));
    const bool next = index + 1 < blocks.length() && isQuoteBlock(*blocks.at(index + 1));
    if (previous && next)
        return QuoteGroupPosition::interior;
    if (previous)
        return QuoteGroupPosition::last;
    if (next)
        return QuoteGroupPosition::first;
    return QuoteGroupPosition::standalone;
}

double indentStartFor(const BlockNode &block) {
    return blockIndentLevel(block) * (block.type() == BlockType::listItem ? 26.0 : 24.0);
}

// Raises the line height so that one line fills at least the task row. The height is a factor of
// the font size: with size 14, no height set and a row of 28, the extent is max(18.9, 28) = 28 and
// the factor becomes 2.
TextStyleSpec todoTextStyle(const TextStyleSpec &style, const EditorTokens &tokens) {
    const double fontSize = fontSizeOf(style);
    // The extent is divided by the font size below, so zero must not get that far.
    if (fontSize <= 0)
        return style;
    const double extent = std::max(fontSize * style.height.value_or(1.35), tokens.taskRowHeight);
    TextStyleSpec out = style;
    out.height = extent / fontSize;
    return out;
}

TextStyleSpec completedTodoTextStyle(const EditorTheme &theme, const TextStyleSpec &style) {
    TextStyleSpec out = style;
    // Falls back to the normal text colour if the theme has no variant; the strike-through then
    // still sets the finished item apart.
    out.color = argbOf(theme.onSurfaceVariant.value_or(theme.onSurface));
    out.lineThrough = true;
    return out;
}

} // namespace zorv::richtext
