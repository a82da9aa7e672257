/*
 * Shows a block's drag handle and turns a press on it into either a menu or a reorder drag. The
 * press records the pointer and the movable range, movement past the slop starts the drag, and the
 * release submits the drop or, if the pointer stayed put, opens the menu. Whatever must outlive a
 * rebuilt handle sits in a shared state that mounting takes over from the previous handle. Timers
 * and menu callbacks hold that state weakly and reach the current handle through its owner.
 * Changes to the document leave only through the callbacks in the settings.
 */
#include "widgets/row/block_drag_handle.h"

#include "widgets/popup/editor_overlay_host.h"
#include "zorv_richtext/widgets/object_block_action.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace zorv::richtext {

namespace {

constexpr int kHandleOpacityMs = 120;
constexpr double kDropLineHeight = 3;
constexpr int kDropLineMargin = 6;    // room for the line's shadow
constexpr int kPreviewShadowMargin = 12; // room for the preview's shadow below and around

// One monotonic clock shared by all handles, started at first use. It does not go below zero,
// which leaves -1 free to mean that no fade runs.
qint64 handleClockMs() {
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// Ease-out over the animation's length.
double easedOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Cubic, quick at first: halfway through the time, 1 - 0.5 * 0.5 * 0.5 gives 0.875 of the
    // change.
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

EditorPopupMenuEntry handleMenuItem(const QString &value, const QString &icon, const QString &label,
                                    bool enabled = true) {
    EditorPopupMenuEntry entry;
    entry.value = value;
    entry.content.icon = icon;
    entry.content.label = label;
    entry.content.enabled = enabled;
    return entry;
}

// The number after the colon is the enum value that handleChoice() turns back into an action, so
// both sides must keep the same form.
QString actionChoice(ObjectBlockAction action) { return QStringLiteral("action:%1").arg(int(action)); }

// An overlay entry that shows only: the pointer and the keys pass through it.
void makePassive(QWidget &widget, const QString &name) {
    widget.setObjectName(name);
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both overlay widgets paint less than their full rectangle; without a system background the
    // margin around the shape stays see-through.
    widget.setAttribute(Qt::WA_NoSystemBackground);
    widget.setFocusPolicy(Qt::NoFocus);
}

// The drop line: 3 high in the primary colour with a soft glow of it, ignoring the pointer.
class BlockReorderDropIndicator final : public QWidget {
public:
    explicit BlockReorderDropIndicator(QColor primary) : _primary(std::move(primary)) {
        makePassive(*this, QStringLiteral("zorv-richtext-block-reorder-drop-indicator"));
    }
    // The line's rectangle in window coordinates.
    void place(const QRectF &line) {
        _line = line;
        // The widget is larger than the line to hold the glow. The fractional line is kept apart,
        // because the widget's own geometry is rounded outwards to whole pixels.
        setGeometry(line.toAlignedRect().adjusted(-kDropLineMargin, -kDropLineMargin, kDropLineMargin,
                                                  kDropLineMargin));
        update();
    }
    QRectF line() const { return _line; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The line is stored in window coordinates while painting is local, so the widget's own
        // position is taken off again.
        const QRectF line = _line.translated(-QPointF(geometry().topLeft()));
        // Spread 1 and blur 4: rings of falling alpha around the line, 72 of 255 at most.
        for (int ring = 4; ring >= 1; --ring) {
            QColor glow = _primary;
            // From the outer ring inwards the alphas are 7, 14, 21 and 28. The rings overlap, so
            // they add up to roughly 70 next to the line. The widest grows by 5, which still fits
            // the margin of 6.
            glow.setAlpha(int(72 * (5 - ring) / 5.0 / 2.0));
            const double grow = 1 + ring;
            painter.setBrush(glow);
            painter.drawRoundedRect(line.adjusted(-grow, -grow, grow, grow), 1.5 + grow, 1.5 + grow);
        }
        painter.setBrush(_primary);
        painter.drawRoundedRect(line, 1.5, 1.5);
    }

private:
    QColor _primary;
    QRectF _line;
};

// The dragged row's snapshot at the pointer: a white card at 0.85 with a soft shadow, the
// image fitted inside and clipped to the card's corners.
class BlockDragPreview final : public QWidget {
public:
    explicit BlockDragPreview(QImage image) : _image(std::move(image)) {
        makePassive(*this, QStringLiteral("zorv-richtext-block-drag-preview"));
    }
    void place(const QRect &card) {
        _card = card;
        setGeometry(card.adjusted(-kPreviewShadowMargin, -kPreviewShadowMargin, kPreviewShadowMargin,
                                  kPreviewShadowMargin));
        update();
    }
    QRect card() const { return _card; }
    const QImage &image() const { return _image; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF card = QRectF(_card).translated(-QPointF(geometry().topLeft()));
        painter.setPen(Qt::NoPen);
        // Black at 0.15, 4 down, blurred over 8.
        for (int ring = 8; ring >= 1; ring -= 1) {
            // Each of the eight layers has alpha 4, and they add up where they overlap. The widest
            // reaches 4 beyond the card and sits 4 lower, so 8 below it, inside the margin of 12.
            painter.setBrush(QColor(0, 0, 0, int(255 * 0.15 / 8)));
            const double grow = ring;
            painter.drawRoundedRect(card.translated(0, 4).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                    8 + grow / 2, 8 + grow / 2);
        }
        painter.setOpacity(0.85);
        // The white card goes under the image so that transparent parts of the snapshot do not
        // show the editor through.
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card, 8, 8);
        QPainterPath clip;
        clip.addRoundedRect(card, 8, 8);
        painter.setClipPath(clip);
        painter.drawImage(card, _image);
    }

private:
    QImage _image;
    QRect _card;
};

} // namespace

// ---- menus ----

std::vector<EditorPopupMenuEntry> blockMenuEntries(const BlockDragHandleSettings &s) {
    std::vector<EditorPopupMenuEntry> entries;
    EditorPopupMenuEntry copy = handleMenuItem(actionChoice(ObjectBlockAction::copyContent),
                                               QStringLiteral("content_copy_outlined"), QStringLiteral("复制块内容"),
                                               !s.plainText.isEmpty());
    copy.content.trailingText = QStringLiteral("Ctrl+C");
    entries.push_back(copy);
    entries.push_back(handleMenuItem(actionChoice(ObjectBlockAction::copyReference), QStringLiteral("link_outlined"),
                                     QStringLiteral("复制块引用")));
    if (s.canDuplicate) {
        entries.push_back(EditorPopupMenuEntry::divider());
        entries.push_back(handleMenuItem(actionChoice(ObjectBlockAction::duplicate),
                                         QStringLiteral("copy_all_outlined"), QStringLiteral("创建块副本")));
    }
    if ((s.onRowBlockFormatChanged && s.supportsRowFormat) || s.blockCount > 1) {
        // With a duplicate item, this one joins its group; without it, a divider is needed first.
        // Three blocks and no duplicate give copy, reference, divider, more, divider, delete.
        if (!s.canDuplicate && !entries.empty())
            entries.push_back(EditorPopupMenuEntry::divider());
        entries.push_back(handleMenuItem(QStringLiteral("more"), QStringLiteral("more_horiz"),
                                         QStringLiteral("更多块操作")));
    }
    entries.push_back(EditorPopupMenuEntry::divider());
    EditorPopupMenuEntry remove = handleMenuItem(actionChoice(ObjectBlockAction::delete_),
                                                 QStringLiteral("delete_outlined"), QStringLiteral("删除块"));
    remove.content.destructive = true;
    entries.push_back(remove);
    return entries;
}

// Builds the second menu: formats when the row supports them and someone listens, moves when there
// is more than one block. With neither the list is empty, and showMoreMenu() then opens nothing.
std::vector<EditorPopupMenuEntry> blockMoreMenuEntries(const BlockDragHandleSettings &s,
                                                       const std::optional<BlockMoveRange> &range) {
    std::vector<EditorPopupMenuEntry> entries;
    if (s.onRowBlockFormatChanged && s.supportsRowFormat) {
        struct Format {
            RowBlockFormat format;
            const char *icon;
            QString label;
        };
        for (const Format &f : {Format{RowBlockFormat::paragraph, "notes", QStringLiteral("普通文本")},
                                Format{RowBlockFormat::heading, "title", QStringLiteral("标题")},
                                Format{RowBlockFormat::code, "code", QStringLiteral("代码块")}}) {
            // The current format is ticked and disabled, so choosing it again cannot send a change
            // that changes nothing.
            const bool current = s.rowFormat == f.format;
            EditorPopupMenuEntry entry = handleMenuItem(QStringLiteral("format:%1").arg(int(f.format)),
                                                        QString::fromLatin1(f.icon), f.label, !current);
            entry.content.selected = current;
            entries.push_back(entry);
        }
        if (s.blockCount > 1)
            entries.push_back(EditorPopupMenuEntry::divider());
    }
    if (s.blockCount > 1) {
        // Without a movable range both move items stay visible but disabled, as they do in a
        // read-only editor or when the range cannot go further that way.
        entries.push_back(handleMenuItem(actionChoice(ObjectBlockAction::moveUp), QStringLiteral("arrow_upward"),
                                         QStringLiteral("上移块"),
                                         s.editable && range && range->canMoveUp(s.blockCount)));
        entries.push_back(handleMenuItem(actionChoice(ObjectBlockAction::moveDown), QStringLiteral("arrow_downward"),
                                         QStringLiteral("下移块"),
                                         s.editable && range && range->canMoveDown(s.blockCount)));
    }
    return entries;
}

// Fits the snapshot to at most 0.4 of the window's height, keeping its proportions and never
// enlarging it. A 600 by 800 image in a 1000 high window becomes 300 by 400; with the pointer at
// (200, 100) its top-left is (184, 88). An empty image leaves the rectangle unset.
BlockDragPreviewGeometry blockDragPreviewGeometry(const QPointF &pointer, const QSize &image, double windowHeight) {
    BlockDragPreviewGeometry g;
    g.imageSize = image;
    if (image.isEmpty())
        return g;
    const double limit = std::max(0.0, windowHeight * 0.4);
    double height = std::clamp(double(image.height()), 0.0, limit);
    double width = image.width();
    if (height < image.height())
        width = std::clamp(height / image.height() * image.width(), 0.0, double(image.width()));
    g.rect = QRectF(pointer.x() - 16, pointer.y() - 12, width, height).toAlignedRect();
    return g;
}

// ---- the handle ----

struct BlockDragHandle::State {
    BlockDragHandle *owner = nullptr; // the mounted handle using this state
    bool hovered = false;
    bool rowHovered = false;
    bool focused = false;
    bool menuOpen = false;
    bool dragging = false;
    std::optional<int> activePointer;
    std::optional<QPointF> pointerDownPosition;
    bool movedBeyondSlop = false;
    // The blocks that would move, read once at the press, so the drop line is judged against the
    // same range throughout the drag.
    std::optional<BlockMoveRange> pressRange;
    std::optional<ResolvedBlockReorderDropTarget> dropTarget;
    QImage snapshot;
    // Set even when the capture yields nothing, so a failed snapshot is not retried on each move.
    bool snapshotTaken = false;
    // Clears itself when the overlay host is destroyed, after which the entry ids below are no
    // longer looked up. An id of 0 stands for no entry.
    QPointer<EditorOverlayHost> overlay;
    quint64 dropLineEntry = 0;
    quint64 previewEntry = 0;
    QPointF lastPointerPosition;
    // opacity animation
    double fromOpacity = 0;
    double toOpacity = 0;
    // -1 while no fade runs; toOpacity is then the opacity shown.
    qint64 animationStart = -1;
    bool frameScheduled = false;

    QWidget *entry(quint64 id) const { return overlay && id ? overlay->entry(id) : nullptr; }
};

BlockDragHandle::BlockDragHandle(BlockDragHandleSettings settings)
    : _settings(std::move(settings)), _box(std::make_shared<RenderBox>()), _state(std::make_shared<State>()) {
    _state->owner = this;
    // Both ends start equal, so a new handle appears at its opacity without a fade.
    _state->toOpacity = _state->fromOpacity = targetOpacity();
}

BlockDragHandle::~BlockDragHandle() {
    // Unmounting ends a running drag, which would repaint and report through these callbacks; they
    // are dropped first so that a handle being destroyed calls nobody.
    onDragChanged = nullptr;
    onRepaint = nullptr;
    if (_host)
        unmount();
    // Covers a handle that was never mounted, for which no unmount has cleared the owner.
    if (_state && _state->owner == this)
        _state->owner = nullptr;
}

// Places the handle's box under the row's and, where the previous handle stood for the same block
// in the same place, carries on its drag, open menu or fade. A changed index, count or editability
// starts afresh, since the recorded range could then name other blocks.
void BlockDragHandle::mount(RenderNodeHost &host, const std::shared_ptr<RenderBox> &rowBox, BlockDragHandle *previous) {
    _host = &host;
    _box->setParent(rowBox);
    if (previous && previous->_state && previous->_settings.blockId == _settings.blockId &&
        previous->_settings.blockIndex == _settings.blockIndex &&
        previous->_settings.blockCount == _settings.blockCount &&
        previous->_settings.editable == _settings.editable) {
        // The same handle made again: what runs goes on here.
        _state = std::exchange(previous->_state, std::make_shared<State>());
        previous->_state->owner = previous;
        _state->owner = this;
    }
    if (_settings.geometryRegistry) {
        _registered = _settings.geometryRegistry;
        // The registry is remembered as well, so that unmounting takes the box out of the same one
        // it was added to.
        _registered->registerSelectionExclusion(_box);
    }
}

void BlockDragHandle::unmount() {
    if (_registered)
        _registered->unregisterSelectionExclusion(_box);
    _registered = nullptr;
    if (_state && _state->owner == this) {
        // A handle that goes away during a drag cancels it: the overlays are removed and no
        // reorder is submitted.
        resetGesture();
        _state->owner = nullptr;
    }
    _host = nullptr;
    _box->detach();
}

// Besides what the settings allow, a drag needs a range from the press that is neither empty nor
// the whole document: with 5 blocks, a range of 5 has nowhere to go.
bool BlockDragHandle::canDragSort() const {
    const std::optional<BlockMoveRange> &range = _state->pressRange;
    return BlockDragHandleSpec::canDragSort(_settings.blockCount, _settings.blockIndex, _settings.editable) && range &&
           range->isNotEmpty() && range->length() < _settings.blockCount;
}

// The opacity the handle should reach, strongest reason first: an open menu, focus or a drag shows
// it fully, a hover over it or its row only partly, and a disabled handle stays hidden whatever
// else is set.
double BlockDragHandle::targetOpacity() const {
    if (!enabled())
        return 0;
    if (_state->menuOpen || _state->focused || _state->dragging)
        return 1;
    if (_state->hovered || _state->rowHovered)
        return hoverOpacity;
    return 0;
}

double BlockDragHandle::opacity() const {
    if (_state->animationStart < 0)
        return _state->toOpacity;
    const double t = double(handleClockMs() - _state->animationStart) / kHandleOpacityMs;
    if (t >= 1)
        return _state->toOpacity;
    return _state->fromOpacity + (_state->toOpacity - _state->fromOpacity) * easedOut(t);
}

void BlockDragHandle::opacityMayChange() {
    const double target = targetOpacity();
    if (target != _state->toOpacity) {
        // Reads the opacity shown now, before the target and start time it depends on are
        // overwritten. A pointer that leaves halfway through a fade-in thus fades out from there
        // instead of jumping.
        _state->fromOpacity = opacity();
        _state->toOpacity = target;
        _state->animationStart = handleClockMs();
    }
    // Repaints even with an unchanged target, since the background can differ at equal opacity, as
    // when the pointer goes from the row onto the handle.
    repaint();
}

// Asks for a paint and, while a fade runs, schedules the next one about 16 ms later, some eight
// frames for a fade of 120 ms. The flag keeps a single timer pending however often this is called.
void BlockDragHandle::repaint() {
    if (onRepaint)
        onRepaint();
    // Frames of the fade while it runs.
    if (_state->animationStart < 0 || _state->frameScheduled)
        return;
    // The paint asked for above already shows the final value, because opacity() answers the
    // target once the time is up; the fade can end here.
    if (handleClockMs() - _state->animationStart >= kHandleOpacityMs) {
        _state->animationStart = -1;
        return;
    }
    _state->frameScheduled = true;
    // The timer keeps nothing alive. If the handle was replaced meanwhile, the state's new owner
    // carries the fade on; if it is gone, nothing happens.
    std::weak_ptr<State> weak = _state;
    QTimer::singleShot(16, [weak] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        state->frameScheduled = false;
        if (state->owner)
            state->owner->repaint();
    });
}

bool BlockDragHandle::isHovered() const { return _state->hovered; }
bool BlockDragHandle::isFocused() const { return _state->focused; }
bool BlockDragHandle::isMenuOpen() const { return _state->menuOpen; }
bool BlockDragHandle::isDragging() const { return _state->dragging; }
bool BlockDragHandle::movedBeyondSlop() const { return _state->movedBeyondSlop; }
std::optional<ResolvedBlockReorderDropTarget> BlockDragHandle::dropTarget() const { return _state->dropTarget; }
QWidget *BlockDragHandle::dropIndicator() const { return _state->entry(_state->dropLineEntry); }
QWidget *BlockDragHandle::dragPreview() const { return _state->entry(_state->previewEntry); }

void BlockDragHandle::setHovered(bool hovered) {
    if (_state->hovered == hovered)
        return;
    _state->hovered = hovered;
    opacityMayChange();
}

void BlockDragHandle::setRowHovered(bool hovered) {
    if (_state->rowHovered == hovered)
        return;
    _state->rowHovered = hovered;
    opacityMayChange();
}

void BlockDragHandle::setFocused(bool focused) {
    // A disabled handle cannot gain focus, but it can still lose it.
    focused = focused && enabled();
    if (_state->focused == focused)
        return;
    _state->focused = focused;
    opacityMayChange();
}

// Hovering only the row gives no background; that takes the pointer on the handle itself.
QColor BlockDragHandle::backgroundColor() const {
    if (_state->menuOpen || _state->focused || _state->dragging)
        return minimalMenuSelectedColor(_settings.theme);
    if (_state->hovered)
        return minimalMenuHoverColor(_settings.theme);
    return Qt::transparent;
}

void BlockDragHandle::paint(QPainter &painter) const {
    const double shown = opacity();
    if (shown <= 0 || !_box->isLaidOut())
        return;
    // The rectangle uses the box's offset, so the painter has to be in the coordinates of the row,
    // the box's parent.
    const QRectF rect(_box->offset(), _box->size());
    painter.save();
    // Multiplied rather than set, to keep an opacity the caller already applied.
    painter.setOpacity(painter.opacity() * shown);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = backgroundColor();
    if (background.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(rect, 6, 6);
    }
    const QColor color = _settings.theme.onSurfaceVariant.value_or(_settings.theme.onSurface);
    // Drawn at 36 pixels into a square of 18, which leaves enough detail for a screen scale of 2.
    const QImage icon = renderMaterialIcon(QStringLiteral("drag_indicator"), 36, color);
    if (!icon.isNull())
        painter.drawImage(QRectF(rect.center() - QPointF(9, 9), QSizeF(18, 18)), icon);
    painter.restore();
}

RowHover BlockDragHandle::hover() const {
    RowHover hover;
    hover.cursor = !enabled() ? Qt::ArrowCursor : _state->dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    hover.toolTip = QStringLiteral("块操作");
    return hover;
}

bool BlockDragHandle::keyEvent(const RowKeyEvent &event) {
    if (!enabled())
        return false;
    if (event.key != Qt::Key_Return && event.key != Qt::Key_Enter && event.key != Qt::Key_Space)
        return false;
    // The key counts as handled even when the menu declines to open, for instance because it is
    // open already.
    showMenu();
    return true;
}

// Runs the gesture from press to release. It answers true for each event, including those it
// ignores, such as moves of a pointer other than the one that pressed.
bool BlockDragHandle::pointerEvent(const RowPointerEvent &event) {
    State &s = *_state;
    switch (event.kind) {
    case RowPointerEvent::Kind::down: {
        if (!enabled()) {
            resetGesture();
            return true;
        }
        // A mouse counts with exactly its primary button; other pointers with none or the primary.
        const bool primary = event.device == RowPointerDevice::mouse
                                 ? event.buttons == Qt::LeftButton
                                 : (event.buttons == Qt::NoButton || event.buttons == Qt::LeftButton);
        if (!primary) {
            // Another button also cancels what is under way, so a right press during a left drag
            // drops the drag without moving anything.
            resetGesture();
            return true;
        }
        s.activePointer = event.pointer;
        s.pointerDownPosition = event.globalPosition;
        s.movedBeyondSlop = false;
        s.pressRange = _settings.moveRange ? _settings.moveRange() : std::nullopt;
        if (s.dragging) {
            setDragging(false);
            removeOverlays();
        }
        return true;
    }
    case RowPointerEvent::Kind::move: {
        if (s.activePointer != event.pointer || !s.pointerDownPosition)
            return true;
        const QPointF delta = event.globalPosition - *s.pointerDownPosition;
        if (std::hypot(delta.x(), delta.y()) < dragSlop)
            return true;
        // From now on the release does not open the menu, even when no drag can start.
        s.movedBeyondSlop = true;
        if (!canDragSort())
            return true;
        if (!s.dragging) {
            setDragging(true);
            if (captureRow && !s.snapshotTaken) {
                // Set before the capture runs, and the drag is checked again after it: should the
                // capture itself end the drag, its image is not kept.
                s.snapshotTaken = true;
                QImage image = captureRow();
                if (!image.isNull() && image.width() > 0 && image.height() > 0 && s.dragging)
                    s.snapshot = std::move(image);
            }
        }
        s.lastPointerPosition = event.globalPosition;
        syncDragPreview();
        updateDropTarget(event.globalPosition);
        return true;
    }
    case RowPointerEvent::Kind::up: {
        if (s.activePointer != event.pointer)
            return true;
        // These are read before the reset, which clears the drop target, the drag and the slop
        // flag. The overlays are then gone by the time the reorder or the menu runs.
        const std::optional<ResolvedBlockReorderDropTarget> target = s.dropTarget;
        const bool wasDragging = s.dragging;
        const bool menuDue = enabled() && !wasDragging && !s.movedBeyondSlop;
        resetGesture();
        if (wasDragging)
            submitReorder(target);
        else if (menuDue)
            showMenu();
        return true;
    }
    case RowPointerEvent::Kind::cancel:
        // A cancelled pointer submits nothing, even with a drop line showing.
        if (s.activePointer == event.pointer)
            resetGesture();
        return true;
    }
    return true;
}

// Ends the gesture from any stage and can be called when none runs. The drag flag goes last
// because its callback reaches outside code, which then finds the rest already cleared.
void BlockDragHandle::resetGesture() {
    State &s = *_state;
    s.activePointer.reset();
    s.pointerDownPosition.reset();
    s.dropTarget.reset();
    s.movedBeyondSlop = false;
    s.pressRange.reset();
    removeOverlays();
    setDragging(false);
}

// Acts on changes only, so listeners get one call for the start of a drag and one for its end.
// Ending also forgets the snapshot, so the next drag captures the row anew.
void BlockDragHandle::setDragging(bool dragging) {
    if (_state->dragging == dragging)
        return;
    _state->dragging = dragging;
    if (!dragging) {
        _state->snapshot = QImage();
        _state->snapshotTaken = false;
    }
    opacityMayChange();
    if (onDragChanged)
        onDragChanged(dragging);
}

void BlockDragHandle::removeOverlays() {
    State &s = *_state;
    if (s.overlay) {
        if (s.dropLineEntry)
            s.overlay->removeEntry(s.dropLineEntry);
        if (s.previewEntry)
            s.overlay->removeEntry(s.previewEntry);
    }
    // The ids are zeroed even when the overlay host no longer exists; a stale id could otherwise
    // be looked up in a later host.
    s.dropLineEntry = s.previewEntry = 0;
    s.snapshot = QImage();
}

// Turns the pointer's place into an insertion boundary and moves the drop line when that changes.
// Without a registry, a press range or a block to aim at, the target becomes empty and the line is
// removed.
void BlockDragHandle::updateDropTarget(const QPointF &global) {
    State &s = *_state;
    std::optional<ResolvedBlockReorderDropTarget> next;
    if (_settings.geometryRegistry && s.pressRange) {
        if (const std::optional<BlockReorderDropTarget> raw =
                _settings.geometryRegistry->blockReorderDropTargetFromGlobalOffset(global)) {
            ResolvedBlockReorderDropTarget resolved =
                _settings.resolveDropTarget ? _settings.resolveDropTarget(*raw)
                                            : ResolvedBlockReorderDropTarget{
                                                  *raw, raw->placement == BlockReorderDropPlacement::before
                                                            ? raw->blockIndex
                                                            : raw->blockIndex + 1};
            // There is one boundary more than there are blocks: with 5 blocks, 0 to 5 are valid,
            // and 5 means after the last.
            resolved.insertionIndex = std::clamp(resolved.insertionIndex, 0, std::max(0, _settings.blockCount));
            // A boundary inside the moved range would not move anything.
            if (!s.pressRange->holdsBoundary(resolved.insertionIndex))
                next = resolved;
        }
    }
    const auto same = [](const std::optional<ResolvedBlockReorderDropTarget> &a,
                         const std::optional<ResolvedBlockReorderDropTarget> &b) {
        if (!a || !b)
            return !a && !b;
        return a->insertionIndex == b->insertionIndex && a->target.blockId == b->target.blockId &&
               a->target.blockIndex == b->target.blockIndex && a->target.placement == b->target.placement &&
               a->target.rect == b->target.rect;
    };
    if (same(next, s.dropTarget))
        return;
    s.dropTarget = next;
    syncDropIndicator();
}

void BlockDragHandle::syncDropIndicator() {
    State &s = *_state;
    if (!s.dropTarget || !s.dragging || !_host || !_settings.view) {
        if (s.overlay && s.dropLineEntry)
            s.overlay->removeEntry(s.dropLineEntry);
        s.dropLineEntry = 0;
        return;
    }
    EditorOverlayHost *overlay = EditorOverlayHost::of(const_cast<QWidget *>(_settings.view));
    if (!overlay || !overlay->window())
        return;
    const BlockReorderDropTarget &target = s.dropTarget->target;
    // The line is centred on the target's upper or lower edge: for an edge at 100 it runs from
    // 98.5 to 101.5.
    const double y = target.placement == BlockReorderDropPlacement::before ? target.rect.top() : target.rect.bottom();
    if (target.rect.width() <= 0)
        return;
    QWidget *window = overlay->window();
    const QPointF topLeft = window->mapFromGlobal(QPointF(target.rect.left(), y - kDropLineHeight / 2));
    const QRectF line(topLeft, QSizeF(target.rect.width(), kDropLineHeight));
    // The cast holds because this id is only ever given to an indicator made below. The existing
    // widget is moved rather than replaced on each step.
    auto *indicator = static_cast<BlockReorderDropIndicator *>(s.entry(s.dropLineEntry));
    if (!indicator) {
        s.overlay = overlay;
        indicator = new BlockReorderDropIndicator(_settings.theme.primary);
        indicator->place(line);
        s.dropLineEntry = overlay->insertEntry(indicator);
    } else {
        indicator->place(line);
    }
}

// Keeps the snapshot card at the pointer. When the row gave no snapshot, no card appears, but the
// drag and its drop line work as usual.
void BlockDragHandle::syncDragPreview() {
    State &s = *_state;
    if (s.snapshot.isNull() || !s.dragging || !_settings.view)
        return;
    EditorOverlayHost *overlay = EditorOverlayHost::of(const_cast<QWidget *>(_settings.view));
    if (!overlay || !overlay->window())
        return;
    QWidget *window = overlay->window();
    const BlockDragPreviewGeometry geometry =
        blockDragPreviewGeometry(window->mapFromGlobal(s.lastPointerPosition), s.snapshot.size(), window->height());
    auto *preview = static_cast<BlockDragPreview *>(s.entry(s.previewEntry));
    if (!preview) {
        s.overlay = overlay;
        preview = new BlockDragPreview(s.snapshot);
        preview->place(geometry.rect);
        s.previewEntry = overlay->insertEntry(preview);
    } else {
        preview->place(geometry.rect);
    }
}

// Sends the drop as a move action. The range is read anew because the blocks may have changed
// since the press, which is why the checks made during the drag are repeated here.
void BlockDragHandle::submitReorder(const std::optional<ResolvedBlockReorderDropTarget> &target) {
    const std::optional<BlockMoveRange> range = _settings.moveRange ? _settings.moveRange() : std::nullopt;
    if (!target || !range || !_settings.onObjectBlockAction)
        return;
    if (!BlockDragHandleSpec::canDragSort(_settings.blockCount, _settings.blockIndex, _settings.editable) ||
        range->isEmpty() || range->length() >= _settings.blockCount)
        return;
    const int index = std::clamp(target->insertionIndex, 0, _settings.blockCount);
    if (range->holdsBoundary(index))
        return;
    ObjectBlockActionIntent intent;
    // Index and range start are compared as boundaries: blocks starting at 3 dropped at 1 move up,
    // dropped at 5 they move down. The exact boundary travels in the intent's value.
    intent.action = index < range->start ? ObjectBlockAction::moveUp : ObjectBlockAction::moveDown;
    intent.blockIndex = _settings.blockIndex;
    intent.value = BlockReorderDropRequest{index};
    _settings.onObjectBlockAction(intent);
}

// Needs a mounted handle, a laid-out box and a visible window; nullopt when one of them is
// missing, and then no menu opens.
std::optional<QPoint> BlockDragHandle::menuPosition() const {
    if (!_host || !_settings.view)
        return std::nullopt;
    const std::optional<RenderBoxGeometry> geometry = _box->renderBox();
    EditorOverlayHost *overlay = EditorOverlayHost::of(const_cast<QWidget *>(_settings.view));
    if (!geometry || !overlay || !overlay->window() || !overlay->window()->isVisible())
        return std::nullopt;
    // The menu opens over the handle, at its top-left corner.
    return overlay->window()->mapFromGlobal(geometry->globalRect().topLeft()).toPoint();
}

bool BlockDragHandle::showMenu() {
    State &s = *_state;
    if (!enabled() || s.dragging || s.menuOpen || !_host)
        return false;
    const std::optional<QPoint> position = menuPosition();
    if (!position)
        return false;
    // Cannot be null here, since menuPosition() has already found this host and its window.
    EditorOverlayHost *overlay = EditorOverlayHost::of(const_cast<QWidget *>(_settings.view));
    // Set before the menu appears, so the handle fades to full opacity and a second request is
    // refused while it is open.
    s.menuOpen = true;
    opacityMayChange();
    std::weak_ptr<State> weak = _state;
    EditorPopupMenuOptions options;
    options.position = *position;
    options.theme = _settings.theme;
    // Closed when the editor scrolls, changes or goes away.
    options.registerForDismissal = true;
    // Without an owner only the flag is cleared, as there is no handle left to repaint.
    options.onClosed = [weak] {
        if (const std::shared_ptr<State> state = weak.lock(); state && state->owner) {
            state->menuOpen = false;
            state->owner->opacityMayChange();
        } else if (state) {
            state->menuOpen = false;
        }
    };
    const QPoint at = *position;
    // The choice goes to the handle that owns the state at that moment, which may be a later one
    // than opened the menu. The position is copied so that the second menu opens where the first
    // one stood.
    options.onSelected = [weak, at](const QString &value) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || !state->owner)
            return;
        if (value == QLatin1String("more"))
            state->owner->showMoreMenu(at);
        else
            state->owner->handleChoice(value);
    };
    const quint64 route = showEditorPopupMenu(*overlay, blockMenuEntries(_settings), std::move(options));
    if (QWidget *content = overlay->routeContent(route))
        content->setAccessibleName(QStringLiteral("块操作"));
    return route != 0;
}

void BlockDragHandle::showMoreMenu(const QPoint &position) {
    EditorOverlayHost *overlay = _settings.view ? EditorOverlayHost::of(const_cast<QWidget *>(_settings.view)) : nullptr;
    if (!overlay || !_host)
        return;
    std::vector<EditorPopupMenuEntry> entries =
        blockMoreMenuEntries(_settings, _settings.moveRange ? _settings.moveRange() : std::nullopt);
    if (entries.empty())
        return;
    std::weak_ptr<State> weak = _state;
    EditorPopupMenuOptions options;
    options.position = position;
    options.theme = _settings.theme;
    options.registerForDismissal = true;
    options.onSelected = [weak](const QString &value) {
        if (const std::shared_ptr<State> state = weak.lock(); state && state->owner)
            state->owner->handleChoice(value);
    };
    const quint64 route = showEditorPopupMenu(*overlay, std::move(entries), std::move(options));
    if (QWidget *content = overlay->routeContent(route))
        content->setAccessibleName(QStringLiteral("更多块操作"));
}

// Takes a menu value apart and passes it on: "format:1" becomes a format change and "action:2" an
// intent for this block. A value without exactly two parts or without a number is ignored.
void BlockDragHandle::handleChoice(const QString &value) {
    const QStringList parts = value.split(u':');
    bool ok = false;
    // value(1) gives an empty string when there is no second part, so the conversion fails instead
    // of reading past the list.
    const int code = parts.value(1).toInt(&ok);
    if (parts.size() != 2 || !ok)
        return;
    if (parts[0] == QLatin1String("format")) {
        // Relies on code having the highest number among the formats; one numbered above it would
        // be dropped here.
        if (_settings.onRowBlockFormatChanged && code >= 0 && code <= int(RowBlockFormat::code))
            _settings.onRowBlockFormatChanged(_settings.blockIndex, RowBlockFormat(code));
    } else if (parts[0] == QLatin1String("action") && _settings.onObjectBlockAction) {
        ObjectBlockActionIntent intent;
        intent.action = ObjectBlockAction(code);
        intent.blockIndex = _settings.blockIndex;
        _settings.onObjectBlockAction(intent);
    }
}

} // namespace zorv::richtext
