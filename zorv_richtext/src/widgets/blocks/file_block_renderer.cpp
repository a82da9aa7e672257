// The file block: the app's own view of the file when its media resolver gives one, else the
// attachment card with its action menu.
#include "widgets/blocks/block_text_painting.h"
#include "widgets/blocks/object_block_renderers.h"
#include "widgets/editor_text_styles.h"
#include "widgets/media/media_display_metrics.h"
#include "widgets/object/object_block_toolbar.h"
#include "widgets/popup/block_toolbar_icon_button.h"
#include "widgets/row/block_object_selection_surface.h"
#include "widgets/row/block_semantics.h"
#include "widgets/row/child_forwarding_render_node.h"
#include "widgets/table/table_grid_metrics.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <typeinfo>

namespace zorv::richtext {

// ---- texts ----

QString fileSubtitle(const FileBlockNode &block) { return block.mimeType.trimmed(); }

// Keeps ASCII letters and digits only, then the first four of them in upper case: "markdown"
// becomes MARK and "7z" becomes 7Z. Text without any such character gives an empty string, which
// callers treat as no label.
QString normalizeFileTypeLabel(const QString &text) {
    QString kept;
    for (QChar c : text)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            kept += c;
    return kept.trimmed().left(4).toUpper();
}

QString fileTypeSegment(const QString &fileName) {
    QString name = fileName;
    // The query part is cut before the last dot is searched, since it may contain dots itself:
    // "report.pdf?v=1.2" gives PDF, not 2.
    const int query = int(name.indexOf(u'?'));
    if (query >= 0)
        name = name.left(query);
    name = name.trimmed();
    const int dot = int(name.lastIndexOf(u'.'));
    // No dot, or a dot as the last character, means there is no extension. A leading dot does
    // count, so ".env" gives ENV.
    if (dot < 0 || dot + 1 >= name.size())
        return {};
    return normalizeFileTypeLabel(name.mid(dot + 1));
}

// Tries the file name first, then the MIME subtype, then the fixed text FILE, so the badge is
// never blank. An extension made only of non-ASCII characters counts as none and moves on to the
// MIME type.
QString fileTypeLabel(const FileBlockNode &block) {
    const QString fromName = fileTypeSegment(block.displayName().trimmed());
    if (!fromName.isEmpty())
        return fromName;
    QString mime = block.mimeType.trimmed();
    if (mime.isEmpty())
        return QStringLiteral("FILE");
    const int slash = int(mime.indexOf(u'/'));
    if (slash >= 0)
        mime = mime.mid(slash + 1);
    // indexOf gives -1 when nothing is found, which as uint becomes the largest value, so std::min
    // picks whichever separator exists, or the earlier of two. "svg+xml" is cut at 3 and gives
    // SVG. With neither present the result turns back into -1 and the test below skips the cut.
    const int cut = int(std::min(uint(mime.indexOf(u'+')), uint(mime.indexOf(u';'))));
    if (cut >= 0 && cut < mime.size())
        mime = mime.left(cut);
    const QString label = normalizeFileTypeLabel(mime);
    return label.isEmpty() ? QStringLiteral("FILE") : label;
}

// Copying a reference stays enabled in a read-only document; the other actions depend on editable,
// and the two moves also on the block's place among its siblings. Disabled entries remain in the
// list, so the menu keeps the same shape.
std::vector<EditorPopupMenuEntry> fileBlockMenuEntries(int blockIndex, int blockCount, bool editable) {
    auto item = [](ObjectBlockAction action, const char *icon, const QString &label, bool enabled,
                   bool destructive = false) {
        EditorPopupMenuEntry entry;
        // The value carries the enum's integer, and openMenu passes it on to
        // dispatchObjectMenuSelection when the entry is picked. The format and the enum's
        // numbering therefore have to stay in step with that function.
        entry.value = QStringLiteral("action:%1").arg(int(action));
        entry.content.icon = QString::fromLatin1(icon);
        entry.content.label = label;
        entry.content.enabled = enabled;
        entry.content.destructive = destructive;
        return entry;
    };
    return {
        item(ObjectBlockAction::copyReference, "link_outlined", QStringLiteral("复制块引用"), true),
        EditorPopupMenuEntry::divider(),
        item(ObjectBlockAction::duplicate, "copy_all_outlined", QStringLiteral("创建块副本"), editable),
        EditorPopupMenuEntry::divider(),
        item(ObjectBlockAction::moveUp, "arrow_upward", QStringLiteral("上移块"),
             BlockDragHandleSpec::canMoveUp(blockCount, blockIndex, editable)),
        item(ObjectBlockAction::moveDown, "arrow_downward", QStringLiteral("下移块"),
             BlockDragHandleSpec::canMoveDown(blockCount, blockIndex, editable)),
        EditorPopupMenuEntry::divider(),
        item(ObjectBlockAction::markFileUploading, "cloud_upload_outlined", QStringLiteral("标记为上传中"), editable),
        item(ObjectBlockAction::markFileUploaded, "cloud_done_outlined", QStringLiteral("标记为已上传"), editable),
        item(ObjectBlockAction::markFileFailed, "cloud_off_outlined", QStringLiteral("标记为失败"), editable),
        EditorPopupMenuEntry::divider(),
        item(ObjectBlockAction::delete_, "delete_outlined", QStringLiteral("删除块"), editable, true),
    };
}

namespace {

// Stock error roles of the scheme's brightness; the editor's scheme carries none.
QColor fileCardError(const EditorTheme &theme) { return popupMenuErrorColor(theme); }
// Fill of the badge after a failed upload. It pairs with fileCardOnErrorContainer, the text colour
// on top of it; both switch on isDark, so change them together to keep the label readable.
QColor fileCardErrorContainer(const EditorTheme &theme) {
    return theme.isDark ? QColor(0xFF8C1D18u) : QColor(0xFFF9DEDCu);
}
QColor fileCardOnErrorContainer(const EditorTheme &theme) {
    return theme.isDark ? QColor(0xFFF9DEDCu) : QColor(0xFF410E0Bu);
}

constexpr double kFileCardHorizontalPadding = 14;
constexpr double kFileCardVerticalPadding = 12;
constexpr double kFileBadgeSide = 40;

// Draws the attachment card. The constructor turns the block into plain strings and a failed flag,
// layout places them, and paint and the pointer code work from the stored rectangles. After
// construction and layout only the hover flags and the press state change.
class FileBlockContentNode final : public BlockRenderNode {
public:
    FileBlockContentNode(const EditorViewContext &view, const BlockRenderContext &context,
                         std::shared_ptr<const FileBlockNode> block, bool selected)
        : _block(std::move(block)), _theme(view.themeOrDefault()), _tokens(view.tokensOrDefault()),
          _view(view.view), _selected(selected) {
        _blockIndex = context.blockIndex;
        _blockCount = context.blockCount;
        _editable = context.editable;
        _onObjectAction = context.onObjectBlockAction;
        // This one flag switches the badge fill, the badge text, and the colour of the status and
        // size texts.
        _failed = _block->uploadStatus == FileUploadStatus::failed;
        _badgeLabel = fileTypeLabel(*_block);
        _name = _block->displayName();
        if (_name.isEmpty())
            _name = QStringLiteral("Untitled file");
        _subtitle = fileSubtitle(*_block);
        _status = fileStatusText(*_block);
        // A size of zero or less leaves the string empty, and layout and paint then leave out the
        // size text and give its space to the name.
        if (_block->size > 0)
            _size = formatFileSize(_block->size);
    }

    // Places the menu button in a row of its own, then badge, text column and size side by side
    // below it. The button's row is reserved at all times, so the card does not change height on
    // hover or selection.
    double layout(double width) override {
        const double w = std::max(0.0, std::isfinite(width) ? width : 600);
        const double button = _tokens.toolbarButtonSize;
        // The action menu sits above the content row at the end edge, 6 above it.
        _menuButton = QRectF(w - kFileCardHorizontalPadding - button, kFileCardVerticalPadding, button, button);
        // With a button size of 28 the button spans y 12 to 40 and the content row starts at 46.
        const double rowTop = _menuButton.bottom() + 6;
        _badge = QRectF(kFileCardHorizontalPadding, rowTop, kFileBadgeSide, kFileBadgeSide);
        double right = w - kFileCardHorizontalPadding;
        const QFont sizeFont = cardFont(_theme, 11, 600);
        _sizeText = layoutCardText(_size, sizeFont, 400, 1);
        if (!_size.isEmpty()) {
            _sizeRect = QRectF(right - _sizeText.width, rowTop, _sizeText.width, _sizeText.lineHeight);
            // The size text is placed first because it narrows the text column. At width 600 a
            // size 50 wide starts at 536, so the column ends at 524; with the column's left edge
            // at 68 that leaves 456.
            right = _sizeRect.left() - 12;
        }
        const double columnLeft = _badge.right() + 14;
        // Kept at 1 or more, because on a narrow card the badge and the size can use up the whole
        // width.
        const double columnWidth = std::max(1.0, right - columnLeft);
        _nameText = layoutCardText(_name, cardFont(_theme, 14, 700), columnWidth, 2);
        _subtitleText = layoutCardText(_subtitle, cardFont(_theme, 11, 500), columnWidth, 2);
        _statusText = layoutCardText(_status, cardFont(_theme, 11, 500), columnWidth, 2);
        double y = rowTop;
        _nameTop = y;
        y += _nameText.size().height();
        // An absent subtitle or status takes neither height nor its gap of 4, so the next text
        // moves up. Paint tests the same strings, which is why the top positions may stay unset
        // here.
        if (!_subtitle.isEmpty()) {
            _subtitleTop = y + 4;
            y = _subtitleTop + _subtitleText.size().height();
        }
        if (!_status.isEmpty()) {
            _statusTop = y + 4;
            y = _statusTop + _statusText.size().height();
        }
        _columnLeft = columnLeft;
        // The tallest of text column, badge and size decides the height. Without a size its
        // rectangle is still empty with a bottom of 0 and has no effect. With a button size of 28
        // the badge ends at 86, so the card is at least 98 high.
        const double rowBottom = std::max({y, _badge.bottom(), _sizeRect.bottom()});
        const double height = rowBottom + kFileCardVerticalPadding;
        _card = QRectF(0, 0, w, height);
        box()->setSize(_card.size());
        return height;
    }

    void paint(QPainter &painter, const QRectF &) const override {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (_hovered) {
            // Two soft shadows, one below the other.
            for (const auto &[alpha, grow] : {std::pair{0x14, 1.5}, std::pair{0x0F, 1.0}}) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0x14, 0x14, 0x28, alpha));
                // The corner radius grows with the rectangle, so the shadow's edge stays parallel
                // to the card's. The shift of 1 down plus a growth of 1.5 makes it reach 2.5 below
                // the card.
                painter.drawRoundedRect(_card.translated(0, 1).adjusted(-grow, -grow / 2, grow, grow), 8 + grow,
                                        8 + grow);
            }
        }
        painter.setPen(QPen(borderColor(), 1));
        painter.setBrush(_theme.surface);
        // Inset by half the pen width so that the border stays inside the card.
        painter.drawRoundedRect(_card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Badge.
        painter.setPen(Qt::NoPen);
        painter.setBrush(badgeFill());
        painter.drawRoundedRect(_badge, 10, 10);
        painter.setFont(cardFont(_theme, 11, 700));
        painter.setPen(_failed ? fileCardOnErrorContainer(_theme) : _theme.primary);
        painter.drawText(_badge, Qt::AlignCenter, _badgeLabel);
        // Texts.
        const QColor muted = _theme.onSurfaceVariant.value_or(_theme.onSurface);
        _nameText.paint(painter, QPointF(_columnLeft, _nameTop), _theme.onSurface);
        if (!_subtitle.isEmpty())
            _subtitleText.paint(painter, QPointF(_columnLeft, _subtitleTop), muted);
        if (!_status.isEmpty())
            _statusText.paint(painter, QPointF(_columnLeft, _statusTop), statusColor());
        if (!_size.isEmpty())
            _sizeText.paint(painter, _sizeRect.topLeft(), statusColor());
        // The action menu's button.
        paintBlockIconButton(painter, _menuButton, QStringLiteral("more_horiz"), _tokens.toolbarIconSize,
                             blockToolbarIconColor(_theme),
                             _menuHovered ? std::optional(minimalToolbarHoverOverlayColor(_theme)) : std::nullopt);
        painter.restore();
    }

    bool pointerEvent(const RowPointerEvent &event) override {
        // Only the menu button reacts to presses here; presses elsewhere on the card are left to
        // the tracker's return value.
        return _menuPress.handle(event, _menuButton, true, [this] { openMenu(); });
    }


    void hoverEvent(const RowHoverEvent &event) override {
        // Any event kind other than move counts as leaving, whatever its position, and clears both
        // flags. The menu flag can only be true while the card flag is.
        const bool inside = event.kind == RowHoverEvent::Kind::move && _card.contains(event.localPosition);
        const bool overMenu = inside && _menuButton.contains(event.localPosition);
        // Most moves stay within the same region, and returning here spares a notification and a
        // repaint for each of them.
        if (inside == _hovered && overMenu == _menuHovered)
            return;
        _hovered = inside;
        _menuHovered = overMenu;
        // The flags are set before this point so that hover() already gives the new answer when
        // the host is told. Without a host there is nobody to notify, but the flags are still
        // kept.
        if (host()) {
            host()->hoverChanged(*this);
            // The area is widened by 4 because the hover shadows reach outside the card, by up to
            // 2.5 at the bottom. Repainting just the card would leave traces of them behind.
            host()->repaintBox(*box(), _card.adjusted(-4, -4, 4, 4));
        }
    }

    // The button gives a pointing hand with a tooltip, the rest of the card the hand alone, and
    // anywhere else no cursor, so the host's own applies.
    RowHover hover() const override {
        if (_menuHovered)
            return RowHover{Qt::PointingHandCursor, QStringLiteral("附件操作")};
        return RowHover{_hovered ? std::optional(Qt::PointingHandCursor) : std::nullopt, QString()};
    }

    // Called by the button press and by openFileBlockMenu. Position and count are those from
    // construction, so the move entries reflect the document as it was when this node was built.
    bool openMenu() {
        EditorPopupMenuOptions options;
        options.theme = _theme;
        ObjectBlockToolbarSettings settings;
        settings.blockIndex = _blockIndex;
        settings.blockCount = _blockCount;
        settings.editable = _editable;
        settings.onObjectAction = _onObjectAction;
        // A copy of the settings is captured, not this node, so the callback holds all it needs by
        // itself.
        options.onSelected = [settings](const QString &value) { dispatchObjectMenuSelection(settings, value); };
        std::vector<EditorPopupMenuEntry> entries = fileBlockMenuEntries(_blockIndex, _blockCount, _editable);
        // The width limits are set here and not in fileBlockMenuEntries, so other users of that
        // list get entries without them.
        for (EditorPopupMenuEntry &entry : entries) {
            entry.content.minWidth = 184;
            entry.content.maxWidth = 320;
        }
        return showPopupMenuBelow(_view, *box(), _menuButton, std::move(entries), std::move(options));
    }

    // Reports the full strings, not the lines as wrapped or shortened, and takes the colours from
    // the same helpers that paint uses. The rectangles are empty until layout has run.
    FileBlockRowProbe probe() const {
        FileBlockRowProbe p;
        p.card = _card;
        p.badge = _badge;
        p.menuButton = _menuButton;
        p.badgeLabel = _badgeLabel;
        p.name = _name;
        p.subtitle = _subtitle;
        p.status = _status;
        p.size = _size;
        p.failed = _failed;
        p.hovered = _hovered;
        p.borderColor = borderColor();
        p.statusColor = statusColor();
        p.badgeFill = badgeFill();
        return p;
    }

private:
    // Hover and selection give the same border; only the shadows tell a hovered card from a
    // selected one.
    QColor borderColor() const { return _selected || _hovered ? _theme.primary : tableBorderColor(_theme); }
    QColor statusColor() const {
        return _failed ? fileCardError(_theme) : _theme.onSurfaceVariant.value_or(_theme.onSurface);
    }
    QColor badgeFill() const {
        return _failed ? fileCardErrorContainer(_theme) : _theme.primaryContainer.value_or(_theme.primary);
    }

    std::shared_ptr<const FileBlockNode> _block;
    EditorTheme _theme;
    EditorTokens _tokens;
    // Becomes null by itself once the widget is gone, so the node can outlive the view without a
    // dangling pointer.
    QPointer<const QWidget> _view;
    bool _selected = false;
    int _blockIndex = 0;
    int _blockCount = 0;
    bool _editable = false;
    std::function<void(const ObjectBlockActionIntent &)> _onObjectAction;
    bool _failed = false;
    QString _badgeLabel, _name, _subtitle, _status, _size;
    CardTextBlock _nameText, _subtitleText, _statusText, _sizeText;
    QRectF _card, _badge, _menuButton, _sizeRect;
    double _columnLeft = 0, _nameTop = 0, _subtitleTop = 0, _statusTop = 0;
    bool _hovered = false;
    bool _menuHovered = false;
    ButtonPressTracker _menuPress;
};

// The resolver's own view of the file, outlined while selected.
class ResolvedFileMediaNode final : public ChildForwardingRenderNode {
public:
    // The resolved node arrives as a shared pointer, so it is wrapped in a SharedChildRenderNode
    // that this node can own alone. Its box is parented to this one, which ties the child's
    // coordinates to this node's.
    ResolvedFileMediaNode(std::shared_ptr<BlockRenderNode> media, bool selected, QColor primary)
        : _child(std::make_unique<SharedChildRenderNode>(std::move(media))), _selected(selected),
          _primary(primary) {
        _child->box()->setParent(box());
    }
    // This node is mounted before its child, and unmount runs in the reverse order, so the child
    // is only mounted while its parent is. The child gets null as its previous node, even when
    // this node replaces another.
    void mount(RenderNodeHost &host, BlockRenderNode *previous) override {
        BlockRenderNode::mount(host, previous);
        _child->mount(host, nullptr);
    }
    void unmount() override {
        _child->unmount();
        BlockRenderNode::unmount();
    }
    double layout(double width) override {
        // The child sets the height, and the box takes the same size, so the selection stroke
        // encloses the whole media view.
        const double height = _child->layout(width);
        box()->setSize(QSizeF(width, height));
        return height;
    }
    void paint(QPainter &painter, const QRectF &clip) const override {
        // The child is painted first; otherwise the media would cover the selection stroke.
        ChildForwardingRenderNode::paint(painter, clip);
        if (_selected)
            paintMediaSelectionStroke(painter, QRectF(QPointF(), box()->size()), _primary);
    }

protected:
    BlockRenderNode *forwardTarget() const override { return _child.get(); }

private:
    std::unique_ptr<SharedChildRenderNode> _child;
    bool _selected;
    QColor _primary;
};

class DefaultFileBlockRenderer final : public BlockRenderer {
public:
    std::unique_ptr<BlockRenderNode> build(const EditorViewContext &view,
                                           const BlockRenderContext &context) const override {
        // Null and blocks of another type both fail the cast and raise std::bad_cast, so the block
        // can be dereferenced from here on.
        auto block = context.block ? std::dynamic_pointer_cast<const FileBlockNode>(context.block) : nullptr;
        if (!block)
            throw std::bad_cast();
        const bool selected = objectBlockSelected(*block, context);
        MediaResolveResult media = resolveMediaWithStatus(view, context);
        // The resolver's view wins whenever there is one. It has no action menu of its own from
        // this file; the card, which has, is built only when the media pointer is null.
        if (media.media)
            return withSelectableObjectBlock(
                *block, context, view,
                std::make_unique<ResolvedFileMediaNode>(std::move(media.media), selected, view.themeOrDefault().primary),
                false);
        return withSelectableObjectBlock(*block, context, view,
                                         std::make_unique<FileBlockContentNode>(view, context, block, selected), true);
    }
};

// Looks through one selection surface, if the node is wrapped in one, so that the probes and the
// menu call reach the real content.
BlockRenderNode *fileBlockInner(BlockRenderNode &node) {
    if (auto *surface = dynamic_cast<BlockObjectSelectionSurface *>(&node))
        return surface->child();
    return &node;
}

} // namespace

BlockRendererPtr defaultFileBlockRenderer() {
    static const BlockRendererPtr renderer = std::make_shared<const DefaultFileBlockRenderer>();
    return renderer;
}

// Tells three cases apart: the card gives its full state, a resolved view gives a probe with only
// resolvedMedia set, and any other node gives nullopt.
std::optional<FileBlockRowProbe> fileBlockRowProbe(BlockRenderNode &node) {
    BlockRenderNode *inner = fileBlockInner(node);
    if (auto *card = dynamic_cast<FileBlockContentNode *>(inner))
        return card->probe();
    if (dynamic_cast<ResolvedFileMediaNode *>(inner)) {
        FileBlockRowProbe p;
        p.resolvedMedia = true;
        return p;
    }
    return std::nullopt;
}

// Returns false when the node shows resolved media or is not a file block, and otherwise whatever
// showing the menu returned.
bool openFileBlockMenu(BlockRenderNode &node) {
    auto *card = dynamic_cast<FileBlockContentNode *>(fileBlockInner(node));
    return card && card->openMenu();
}

} // namespace zorv::richtext
