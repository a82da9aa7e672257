/*
 * Connects the diagram widget with the editor's rows in both directions. Row events go in as the
 * widget's own pointer and wheel events, along with layout and paint; the widget's requests for
 * repaint, layout, focus and cursor come back through the host interface that the node implements.
 * On mount, the widget of an earlier node for the same block may move into the new node, which
 * leaves the earlier one without a widget. The component at the end works the other way round: it
 * wraps a row node and turns widget events back into row events.
 */
#include "widgets/mermaid/mermaid_code_block_render_node.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QPainter>

namespace zorv::richtext::mermaid {

namespace {

// The row's selection exclusion, read from the node while it is mounted.
class MermaidExclusionKey final : public ViewKey {
public:
    // Holds a plain pointer that unmount sets to null, so a copy of the shared key that outlives
    // the mounting answers no box instead of reading the node.
    explicit MermaidExclusionKey(const MermaidCodeBlockRenderNode *node) : node(node) {}
    std::optional<RenderBoxGeometry> renderBox() const override {
        return node ? node->selectionExclusionBox() : std::nullopt;
    }
    const MermaidCodeBlockRenderNode *node;
};

MermaidPointerEvent::Type mermaidPointerType(RowPointerEvent::Kind kind) {
    switch (kind) {
    case RowPointerEvent::Kind::down:
        return MermaidPointerEvent::Type::press;
    case RowPointerEvent::Kind::move:
        return MermaidPointerEvent::Type::move;
    case RowPointerEvent::Kind::up:
    // A cancelled gesture also ends as a release, so the widget is not left with a press that has
    // no end.
    case RowPointerEvent::Kind::cancel:
        return MermaidPointerEvent::Type::release;
    }
    return MermaidPointerEvent::Type::move;
}

} // namespace

MermaidViewTheme mermaidViewThemeFor(const EditorViewContext &view) {
    const EditorTheme &theme = view.themeOrDefault();
    // The editor's theme has no error or outline-variant roles: those of the stock scheme
    // of its brightness stand in.
    MermaidViewTheme out = theme.isDark ? MermaidViewTheme::dark() : MermaidViewTheme::light();
    out.isDark = theme.isDark;
    out.primary = theme.primary.rgba();
    out.surface = theme.surface.rgba();
    out.surfaceContainerHighest.reset();
    out.onSurface = theme.onSurface.rgba();
    out.outlineVariant.reset();
    out.onBackground = theme.onSurface.rgba();
    // An empty family list keeps the fonts of the stock theme chosen above.
    if (!theme.fontFamilies.isEmpty())
        out.fontFamilies = theme.fontFamilies;
    return out;
}

MermaidCodeBlockMetrics mermaidMetricsFor(const EditorViewContext &view) {
    const EditorTokens &tokens = view.tokensOrDefault();
    // The values are matched by position, so their order has to follow that of
    // MermaidCodeBlockMetrics.
    return {tokens.codeBlockHorizontalPadding, tokens.codeFontSize, tokens.toolbarButtonSize, tokens.toolbarIconSize};
}

MermaidCodeBlockRenderNode::MermaidCodeBlockRenderNode(std::unique_ptr<MermaidCodeBlockWidget> widget, double screenWidth)
    : _widget(std::move(widget)), _screenWidth(screenWidth) {}

MermaidCodeBlockRenderNode::~MermaidCodeBlockRenderNode() {
    // The widget was given this node as its host and must let go of it before the node disappears.
    // It is null when a later node has taken it over.
    if (_widget)
        _widget->unmount();
}

void MermaidCodeBlockRenderNode::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *earlier = dynamic_cast<MermaidCodeBlockRenderNode *>(previous);
    // Takes over only when both nodes have a widget and a block, and the block ids are equal;
    // otherwise the widget this node was built with is used.
    if (earlier && earlier->_widget && _widget && earlier->_widget->configuration().block &&
        _widget->configuration().block &&
        earlier->_widget->configuration().block->id() == _widget->configuration().block->id()) {
        std::unique_ptr<MermaidCodeBlockWidget> kept = std::move(earlier->_widget);
        // The kept widget leaves its old host first, then takes the new configuration, which must
        // be read before the assignment below destroys the widget holding it. The earlier node
        // keeps a null pointer, so its own unmount no longer touches the widget.
        kept->unmount();
        kept->setConfiguration(_widget->configuration());
        _widget = std::move(kept);
    }
    _widget->mount(this);
    // The registry has to be set before mounting, since this is the one place where the key is
    // registered.
    if (_registry) {
        _exclusionKey = std::make_shared<MermaidExclusionKey>(this);
        _registry->registerSelectionExclusion(_exclusionKey);
    }
}

void MermaidCodeBlockRenderNode::unmount() {
    if (_exclusionKey) {
        // Cut the link first: from here on the key answers no box, whoever still holds it.
        static_cast<MermaidExclusionKey &>(*_exclusionKey).node = nullptr;
        if (_registry)
            _registry->unregisterSelectionExclusion(_exclusionKey);
        _exclusionKey.reset();
    }
    if (_widget)
        _widget->unmount();
    BlockRenderNode::unmount();
}

std::optional<RenderBoxGeometry> MermaidCodeBlockRenderNode::selectionExclusionBox() const {
    const std::optional<RenderBoxGeometry> row = box()->renderBox();
    if (!row || !_widget)
        return std::nullopt;
    // Outside the source view the whole row is excluded from text selection.
    if (_widget->content() != MermaidCodeBlockWidget::Content::editorSource)
        return row;
    // The editor's code view is text; only the mode button above it is not.
    const std::optional<QRectF> toggle = _widget->viewKeyRect(QString::fromLatin1(kMermaidToggleKey));
    if (!toggle)
        return std::nullopt;
    // The left factor applies first: a point moves from the button into the row, then through the
    // row's transform. With the button at (10, 4) and a row shifted by (0, 300), the button's
    // origin lands at (10, 304).
    return RenderBoxGeometry{toggle->size(), QTransform::fromTranslate(toggle->x(), toggle->y()) * row->transform};
}

bool MermaidCodeBlockRenderNode::pointerEvent(const RowPointerEvent &event) {
    if (!_widget)
        return false;
    return _widget->pointer(MermaidPointerEvent{mermaidPointerType(event.kind), event.localPosition, event.buttons});
}

void MermaidCodeBlockRenderNode::wheelEvent(const RowWheelEvent &event) {
    if (_widget)
        _widget->wheel(MermaidWheelEvent{event.localPosition, event.scrollDelta, event.resolver});
}

void MermaidCodeBlockRenderNode::hoverEvent(const RowHoverEvent &event) {
    if (!_widget)
        return;
    if (event.kind == RowHoverEvent::Kind::exit) {
        _hovering = false;
        _widget->pointer(MermaidPointerEvent{MermaidPointerEvent::Type::leave, event.localPosition, Qt::NoButton});
        // Reset after the leave event, so that a cursor the widget sets while handling it does not
        // remain.
        _cursor.reset();
        return;
    }
    // Row hover has no separate enter step here, so the first hover event after an exit is sent as
    // enter and then as move.
    if (!_hovering) {
        _hovering = true;
        _widget->pointer(MermaidPointerEvent{MermaidPointerEvent::Type::enter, event.localPosition, Qt::NoButton});
    }
    _widget->pointer(MermaidPointerEvent{MermaidPointerEvent::Type::move, event.localPosition, Qt::NoButton});
}

RowHover MermaidCodeBlockRenderNode::hover() const {
    RowHover out;
    if (_widget && _widget->content() == MermaidCodeBlockWidget::Content::editorSource) {
        // Over the editor's code view the text cursor stays, apart from the mode button.
        out.cursor = _cursor == Qt::PointingHandCursor ? _cursor : std::nullopt;
    } else {
        out.cursor = _cursor;
    }
    // The pointing hand doubles as the sign that the mode button is under the pointer, so the tool
    // tip depends on the widget using that shape for it.
    if (_widget && _cursor == Qt::PointingHandCursor)
        out.toolTip = _widget->toggleLabel();
    return out;
}

void MermaidCodeBlockRenderNode::requestFocus() {
    if (host())
        host()->requestKeyFocus(*this);
}

void MermaidCodeBlockRenderNode::setCursor(Qt::CursorShape shape) {
    // An unchanged shape returns early, which spares the host a hover update on each pointer move.
    if (_cursor == shape)
        return;
    _cursor = shape;
    if (host())
        host()->hoverChanged(*this);
}

double MermaidCodeBlockRenderNode::layout(double width) {
    // Remembered for requestRebuild. It starts at -1, so a rebuild without a host before the first
    // layout lays nothing out.
    _width = width;
    // The height is unbounded: the widget decides it, and the row takes the result as its own. A
    // widget must be present here and in paint.
    const QSizeF size = _widget->layout(MermaidConstraints{width, kMermaidUnbounded});
    box()->setSize(size);
    return size.height();
}

void MermaidCodeBlockRenderNode::paint(QPainter &painter, const QRectF &) const {
    _widget->paint(painter);
}

void MermaidCodeBlockRenderNode::requestRepaint() {
    if (host())
        host()->repaintBox(*box(), QRectF(QPointF(), box()->size()));
}

void MermaidCodeBlockRenderNode::requestRebuild() {
    // A new mode or render may change the height: the editor lays the row out again and
    // moves the rows after it in the same frame.
    if (host())
        host()->requestLayout(*this);
    else if (_width >= 0)
        _widget->layout(MermaidConstraints{_width, kMermaidUnbounded});
    requestRepaint();
}

void MermaidCodeBlockRenderNode::addPostFrameCallback(std::function<void()> callback) {
    // Without a host the callback is dropped, not run at once.
    if (host())
        host()->addPostFrameCallback(std::move(callback));
}

MermaidRenderNodeComponent::MermaidRenderNodeComponent(std::unique_ptr<BlockRenderNode> node,
                                                       std::weak_ptr<const RenderBox> parentBox, RenderNodeHost *host)
    : _node(std::move(node)), _host(host) {
    // The parent is set before mounting, so that the node's box is already placed below it when
    // mount runs.
    _node->box()->setParent(std::move(parentBox));
    if (_host) {
        // With no previous node given, the wrapped node has no earlier state to take over.
        _node->mount(*_host, nullptr);
        _mounted = true;
    }
}

MermaidRenderNodeComponent::~MermaidRenderNodeComponent() {
    // A node built without a host was not mounted, so it must not be unmounted either.
    if (_mounted)
        _node->unmount();
}

QSizeF MermaidRenderNodeComponent::layout(const MermaidConstraints &constraints) {
    // A row node needs a definite width, so an unbounded constraint becomes 600; a bounded one of,
    // say, 420 is used as it is.
    const double width = MermaidConstraints::isBounded(constraints.maxWidth) ? constraints.maxWidth : 600;
    setSize(QSizeF(width, _node->layout(width)));
    return size();
}

void MermaidRenderNodeComponent::paint(QPainter &painter) const {
    _node->paint(painter, QRectF(QPointF(), size()));
}

bool MermaidRenderNodeComponent::pointer(const MermaidPointerEvent &event) {
    const std::optional<RenderBoxGeometry> geometry = _node->box()->renderBox();
    // Falls back to the local position while the node has no geometry.
    const QPointF global = geometry ? geometry->localToGlobal(event.position) : event.position;
    // A move counts as hover when no button is down and no press was taken. After a taken press,
    // moves stay pointer moves even if the event reports no buttons, so the node sees the gesture
    // through to its release.
    if (event.type == MermaidPointerEvent::Type::enter || event.type == MermaidPointerEvent::Type::leave ||
        (event.type == MermaidPointerEvent::Type::move && event.buttons == Qt::NoButton && !_pressed)) {
        RowHoverEvent hover;
        // Enter is passed on as an ordinary hover move; leave becomes exit.
        hover.kind = event.type == MermaidPointerEvent::Type::leave ? RowHoverEvent::Kind::exit : RowHoverEvent::Kind::move;
        hover.localPosition = event.position;
        hover.globalPosition = global;
        _node->hoverEvent(hover);
        return false;
    }
    RowPointerEvent row;
    row.kind = event.type == MermaidPointerEvent::Type::press     ? RowPointerEvent::Kind::down
               : event.type == MermaidPointerEvent::Type::release ? RowPointerEvent::Kind::up
                                                                  : RowPointerEvent::Kind::move;
    row.pointer = 1;
    row.buttons = event.buttons;
    // Press and release are both reported as the left button, and a move as none. A press whose
    // button set is empty gets the left button added below, so that button and buttons agree.
    row.button = row.kind == RowPointerEvent::Kind::move ? Qt::NoButton : Qt::LeftButton;
    if (row.kind == RowPointerEvent::Kind::down)
        row.buttons |= Qt::LeftButton;
    row.localPosition = event.position;
    row.globalPosition = global;
    const bool taken = _node->pointerEvent(row);
    // Remembers whether the node took the press, which decides above how later moves are sent; a
    // release clears it whether or not the node takes it.
    if (row.kind == RowPointerEvent::Kind::down)
        _pressed = taken;
    else if (row.kind == RowPointerEvent::Kind::up)
        _pressed = false;
    return taken;
}

} // namespace zorv::richtext::mermaid
