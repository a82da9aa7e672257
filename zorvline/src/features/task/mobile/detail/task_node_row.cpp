/*
 * Draws one line of a task tree, sizes it to its wrapped name, and turns taps, menu choices and
 * drags into calls on the tree controller. A row holds a shared node and its index;
 * syncTaskNodeRows() reuses rows by node uuid, so one widget can be given a new node or place at
 * any sync. Measuring, painting and hit testing share the same geometry and text helpers and have
 * to stay in step. After a change the row asks its owner, through optional hooks, to redraw or
 * reload. Actions that wait for a dialog or the controller hold guarded pointers, since the row
 * may be gone when they resume.
 */
#include "features/task/mobile/detail/task_node_row.h"
#include "moc_task_node_row.cpp"
#include "kit/theme/text_scale.h"

#include "core/utils/zorv_date_utils.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/ui/detail/task_tree_node.h"
#include "features/task/mobile/detail/task_detail_palette.h"
#include "features/task/mobile/detail/task_item_create_sheet.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_press.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

// Side of the square expand, check and trailing areas. These squares are the tap targets; the
// icons are painted smaller, inside them.
constexpr int kButton = 36;
constexpr int kPad = 8;

// Used for wrapping, for height and for painting alike: a different font in one of them would make
// the lines overflow or leave gaps.
QFont nameFont() {
    QFont f = mobileKitFont(MobileTextStyle::bodyMedium, true);
    f.setPixelSize(scaledTextPixels(14));
    return f;
}

QFont metaFont() {
    QFont f = mobileKitFont(MobileTextStyle::bodySmall, false);
    f.setPixelSize(scaledTextPixels(12));
    return f;
}

// Lines of `text` at `width`, at most `maxLines`, the last cut with an ellipsis.
QStringList wrapped(const QString &text, const QFont &font, double width, int maxLines) {
    return mobileWrappedLines(text, font, int(width), maxLines);
}

// Compares the parents by identity. A null node never counts as a sibling.
bool sameParent(const TaskTreeNode *a, const TaskTreeNode *b) { return a && b && a->parent == b->parent; }

// Detail rows step 18 px per level and timer rows 12, so depth 2 starts at 44 and at 36. A missing
// node is laid out as depth 0.
int indentOf(TaskNodeRow::Variant variant, const TaskTreeNode *node) {
    const int level = node ? node->depth : 0;
    return variant == TaskNodeRow::Variant::detail ? 8 + 18 * level : 12 + 12 * level;
}

// Only left and width carry meaning; the height is always 0. A detail row of width 360 at depth 0
// has its text at 84 (8 + 72 + 4) with width 228, ending 4 px before the trailing button at 316.
// Deep nodes in a narrow row are held at width 0 instead of going negative.
QRect textRectOf(TaskNodeRow::Variant variant, const TaskTreeNode *node, int w) {
    const int left = indentOf(variant, node) + 2 * kButton + 4;
    return QRect(left, 0, std::max(0, w - left - kButton - kPad - 4), 0);
}

// The placeholder is for detail rows; a timer row shows an unnamed node as blank.
QString nameOf(TaskNodeRow::Variant variant, const TaskTreeNode *node) {
    const QString name = node ? node->item().name.value_or(QString()) : QString();
    if (variant == TaskNodeRow::Variant::timer)
        return name;
    return name.isEmpty() ? QStringLiteral("未命名任务项") : name;
}

// An empty result means that there is no second line, and both the height and the painting then
// leave out its space. Timer rows never have one.
QString metaOf(TaskNodeRow::Variant variant, const TaskTreeNode *node) {
    if (!node || variant == TaskNodeRow::Variant::timer)
        return QString();
    QStringList parts;
    const QString progress = node->progressText();
    if (!progress.isEmpty())
        parts << progress;
    // A missing, zero or negative time is left out.
    const std::int64_t spent = node->item().actualTime.value_or(0);
    if (spent > 0)
        parts << ZorvDateUtils::formatDuration(spent);
    return parts.join(QStringLiteral(" · "));
}

} // namespace

TaskNodeRow::TaskNodeRow(Variant variant, TaskNodeListController *tree, Hooks hooks, QWidget *parent)
    : QWidget(parent), _variant(variant), _tree(tree), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("TaskNodeRow"));
    // The height is dictated by setFixedHeight() from the measured text, so the layout must not
    // stretch the row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    MobileInWindowDrag::Settings drag;
    // Waiting for a long press leaves short taps to mouseReleaseEvent().
    drag.afterLongPress = true;
    drag.picture = [this] { return dragPicture(); };
    drag.hotSpot = QPoint(16, 16);
    // The owner may leave any hook unset, so each one is tested before it is called.
    drag.onStart = [this](QPoint) {
        if (_hooks.dragStarted)
            _hooks.dragStarted(this);
    };
    drag.onMove = [this](QPoint at) {
        if (_hooks.dragMoved)
            _hooks.dragMoved(at);
    };
    drag.onDrop = [this](QPoint at) {
        if (_hooks.dragDropped)
            _hooks.dragDropped(at);
    };
    drag.onCancel = [this] {
        if (_hooks.dragCancelled)
            _hooks.dragCancelled();
    };
    _drag = new MobileInWindowDrag(this, drag);
}

// Takes a share in the node, which keeps it alive while it is shown. The index must be the node's
// place in the controller's expandedNodes, because canMoveUp(), canMoveDown() and the moves use it
// there.
void TaskNodeRow::setNode(std::shared_ptr<TaskTreeNode> node, int index) {
    _node = std::move(node);
    _index = index;
    // A row not laid out yet is measured once it has its width.
    const int h = width() > 0 ? heightForWidth(width()) : (_variant == Variant::detail ? 48 : 44);
    // minimumHeight() is checked as well because height() may happen to equal h before any fixed
    // height was set. Skipping equal values spares the layout a needless pass.
    if (h != height() || minimumHeight() != h)
        setFixedHeight(h);
    update();
}

int TaskNodeRow::indent() const { return indentOf(_variant, _node.get()); }

// Expand, check and text follow one another from the indent. In a 48 px high detail row at depth 0
// this square is x 8 to 44, y 6 to 42, and the check square starts at 44.
QRect TaskNodeRow::expandRect() const { return QRect(indent(), (height() - kButton) / 2, kButton, kButton); }

QRect TaskNodeRow::checkRect() const { return QRect(indent() + kButton, (height() - kButton) / 2, kButton, kButton); }

QRect TaskNodeRow::trailingRect() const { return QRect(width() - kPad - kButton, (height() - kButton) / 2, kButton, kButton); }

QRect TaskNodeRow::textRect(int w) const { return textRectOf(_variant, _node.get(), w); }

QString TaskNodeRow::shownName() const { return nameOf(_variant, _node.get()); }

QString TaskNodeRow::metaLine() const { return metaOf(_variant, _node.get()); }

// Keeps the last result, since layouts may ask often. Its key is the width plus everything else
// taken from the node that affects the height.
int TaskNodeRow::heightForWidth(int w) const {
    if (w <= 0)
        w = 360;
    // The indent narrows the name: a row moved to another depth is measured again.
    const QString texts = shownName() + QChar(0x1f) + metaLine() + QChar(0x1f) + QString::number(indent());
    if (w == _measuredWidth && texts == _measuredTexts)
        return _measuredHeight;
    _measuredWidth = w;
    _measuredTexts = texts;
    _measuredHeight = measureHeight(w);
    return _measuredHeight;
}

int TaskNodeRow::measureHeight(int w) const { return heightFor(_variant, _node.get(), w); }

// Lets a caller prepare the name once and hand it to heightFor(); it uses the same name rule and
// font, so the two agree.
MobileOneLine TaskNodeRow::nameLine(Variant variant, const TaskTreeNode *node) {
    return MobileOneLine::of(nameOf(variant, node), nameFont());
}

// Needs no widget, so a row's height can be known before the row exists. With line spacings of 20
// for the name and 17 for the meta line, two name lines plus meta give 40 + 16 + 17 + 2 = 75. One
// line without meta gives 36 and is raised to the minimum, 48 for detail or 44 for timer.
int TaskNodeRow::heightFor(Variant variant, const TaskTreeNode *node, int w, const MobileOneLine *nameLine) {
    if (w <= 0)
        w = 360;
    const QFont name = nameFont();
    const int lines = mobileWrappedLineCount(nameOf(variant, node), name, textRectOf(variant, node, w).width(), 2, nameLine);
    // An empty name still takes the height of one line.
    double h = std::max(1, lines) * QFontMetricsF(name).lineSpacing() + 16;
    if (!metaOf(variant, node).isEmpty())
        h += QFontMetricsF(metaFont()).lineSpacing() + 2;
    return std::max(variant == Variant::detail ? 48 : 44, int(std::ceil(h)));
}

QSize TaskNodeRow::sizeHint() const { return QSize(360, heightForWidth(width() > 0 ? width() : 360)); }

// Selection is tested before the grey state, so a selected finished row looks selected.
QColor TaskNodeRow::backgroundColor() const {
    const bool selected = _tree && _node && _tree->isSelected(_node.get());
    if (_variant == Variant::timer) {
        if (selected)
            return TaskDetailTokens::withAlpha(schemeColor(schemeOf(this).primary), 0.05);
        return Qt::transparent;
    }
    if (selected)
        return TaskDetailTokens::mix(TaskDetailTokens::primarySoft(), TaskDetailTokens::surface(), 0.2);
    if (_node && _node->shouldShowAsGray())
        return TaskDetailTokens::mix(TaskDetailTokens::primarySoft(), TaskDetailTokens::surface(), 0.24);
    return TaskDetailTokens::surface();
}

// The timer's transparent colour has alpha 0, which paintEvent() takes as the sign to use no pen.
QColor TaskNodeRow::borderColor() const {
    const bool selected = _tree && _node && _tree->isSelected(_node.get());
    if (_variant == Variant::timer)
        return Qt::transparent;
    return selected ? TaskDetailTokens::mix(TaskDetailTokens::primary(), TaskDetailTokens::line(), 0.26) : TaskDetailTokens::line();
}

QString TaskNodeRow::overlayText() const {
    switch (_position) {
    case DragPosition::top:
        return QStringLiteral("移动到此项上面");
    case DragPosition::bottom:
        return QStringLiteral("移动到此项下面");
    case DragPosition::center:
        return QStringLiteral("移动到里面");
    case DragPosition::none:
        break;
    }
    return QString();
}

void TaskNodeRow::paintEvent(QPaintEvent *) {
    if (!_node)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = schemeOf(this);
    // Detail rows take their colours from the bound palette, timer rows from the theme of the
    // widget itself.
    const QColor text = _variant == Variant::detail ? TaskDetailTokens::text() : schemeColor(scheme.onSurface);
    const QColor muted = _variant == Variant::detail ? TaskDetailTokens::muted() : schemeColor(scheme.onSurfaceVariant);
    const QColor primary = _variant == Variant::detail ? TaskDetailTokens::primary() : schemeColor(scheme.primary);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(borderColor().alpha() ? QPen(borderColor(), 1) : Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawRoundedRect(box, 10, 10);

    // A leaf paints nothing here but keeps the space, so check marks of one depth line up.
    if (_node->hasChildren())
        paintMobileIcon(p, QRectF(expandRect()).adjusted(9, 9, -9, -9),
                        _node->isExpanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), muted);
    const bool checked = _node->checkboxValue();
    // Half opacity marks a node below a completed parent. It applies to the check mark alone and
    // has to be reset before the text is drawn.
    p.setOpacity(_node->hasParentCompleted() ? 0.5 : 1.0);
    if (_variant == Variant::timer) {
        const QRectF c = QRectF(checkRect()).adjusted(10, 10, -10, -10);
        p.setPen(QPen(checked ? primary : muted, 1.6));
        p.setBrush(checked ? primary : Qt::transparent);
        p.drawRoundedRect(c, 3, 3);
        if (checked)
            paintMobileIcon(p, c.adjusted(1, 1, -1, -1), QStringLiteral("check"), Qt::white);
    } else {
        paintMobileIcon(p, QRectF(checkRect()).adjusted(8, 8, -8, -8),
                        checked ? QStringLiteral("circle-check") : QStringLiteral("circle"), checked ? primary : muted);
    }
    p.setOpacity(1.0);

    const QRect tr = textRect(width());
    // Font, width and the limit of two lines must match heightFor(), or the text no longer fits
    // the measured height.
    const QStringList lines = wrapped(shownName(), nameFont(), tr.width(), 2);
    const double lineH = QFontMetricsF(nameFont()).lineSpacing();
    const QString meta = metaLine();
    const double metaH = meta.isEmpty() ? 0 : QFontMetricsF(metaFont()).lineSpacing() + 2;
    // Centres name and meta as one block. In the 75 px example, two lines of 20 and a meta part of
    // 19 make 59, so the text starts at y = 8.
    double y = (height() - (lines.size() * lineH + metaH)) / 2;
    QFont nf = nameFont();
    // The strike-through follows the node's own check value, while the grey colour below follows
    // shouldShowAsGray(); the two are separate conditions.
    nf.setStrikeOut(checked);
    p.setFont(nf);
    p.setPen(_node->shouldShowAsGray() ? muted : text);
    for (const QString &line : lines) {
        p.drawText(QRectF(tr.left(), y, tr.width() + 2, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineH;
    }
    if (!meta.isEmpty()) {
        p.setFont(metaFont());
        p.setPen(muted);
        p.drawText(QRectF(tr.left(), y + 2, tr.width(), metaH), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(metaFont()).elidedText(meta, Qt::ElideRight, tr.width()));
    }
    paintMobileIcon(p, QRectF(trailingRect()).adjusted(9, 9, -9, -9),
                    _variant == Variant::detail ? QStringLiteral("plus") : QStringLiteral("ellipsis-vertical"), muted);

    // The drop hint is painted last because it darkens the finished row; without a drag over it
    // the painting ends here.
    if (_position == DragPosition::none)
        return;
    const QColor yellow(0xFFEB3B);
    const QColor blue(0x448AFF);
    QFont of = mobileKitFont(MobileTextStyle::bodySmall, true);
    of.setPixelSize(scaledTextPixels(12));
    p.setFont(of);
    // A frame around the whole row stands for dropping into it; the other two positions get a 2 px
    // bar on the edge where the item would land.
    if (_position == DragPosition::center) {
        p.setPen(QPen(blue, 2));
        // Alpha 204 of 255 is 80 percent black, so the row stays faintly visible under the hint.
        p.setBrush(QColor(0, 0, 0, 204));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        p.setPen(blue);
        p.drawText(QRectF(12, 0, width() - 24, height()), Qt::AlignLeft | Qt::AlignVCenter, overlayText());
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 204));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    p.setPen(yellow);
    const bool top = _position == DragPosition::top;
    p.drawText(QRectF(8, top ? 4 : 0, width() - 16, height() - 4), Qt::AlignLeft | (top ? Qt::AlignTop : Qt::AlignBottom),
               overlayText());
    p.fillRect(QRectF(0, top ? 0 : height() - 2, width(), 2), yellow);
}

QPixmap TaskNodeRow::dragPicture() const {
    const int h = 40;
    const qreal dpr = devicePixelRatioF();
    // Allocated in device pixels and then tagged with the ratio, so that drawing goes on in
    // logical units: at ratio 2 the 40 px card has 80 pixel rows and stays sharp.
    QPixmap pixmap(QSize(dragCardWidth, h) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = schemeOf(this);
    const QColor fill = _variant == Variant::detail ? TaskDetailTokens::primarySoft()
                                                    : TaskDetailTokens::withAlpha(schemeColor(scheme.primary), 0.4);
    p.setPen(Qt::NoPen);
    // The accent fill is translucent, so a surface-coloured base goes under it; without it the
    // page would show through the card while it is dragged.
    p.setBrush(TaskDetailTokens::surface());
    p.drawRoundedRect(QRectF(0, 0, dragCardWidth, h), 10, 10);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, dragCardWidth, h), 10, 10);
    const QColor fg = _variant == Variant::detail ? TaskDetailTokens::primary() : schemeColor(scheme.onSurface);
    QString icon = QStringLiteral("list-checks");
    if (_node && _node->hasChildren())
        icon = _node->isExpanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right");
    paintMobileIcon(p, QRectF(8, 11, 18, 18), icon, fg);
    p.setFont(nameFont());
    p.setPen(fg);
    p.drawText(QRectF(32, 0, dragCardWidth - 40, h), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont()).elidedText(shownName(), Qt::ElideRight, dragCardWidth - 40));
    return pixmap;
}

// ---- drop target ----

void TaskNodeRow::dragEntered(const TaskTreeNode &dragged) {
    _accepts = _node && TaskTreeNode::canDrag(*_node, dragged);
    _position = DragPosition::none;
}

DragPosition TaskNodeRow::positionFor(QPoint global) const {
    const QPoint local = mapFromGlobal(global);
    if (!rect().contains(local))
        return DragPosition::none;
    // The strip at the right edge is tested before the halves and so wins over its full height.
    // Elsewhere a 48 px row gives top for y up to 23 and bottom from 24.
    if (local.x() >= width() - centerStripWidth)
        return DragPosition::center;
    return local.y() < height() / 2.0 ? DragPosition::top : DragPosition::bottom;
}

// The pointer place is read from the controller's dragOffset in global coordinates, so it must be
// updated before this call. The row repaints only when the zone changes.
void TaskNodeRow::dragMovedOver() {
    if (!_accepts || !_tree)
        return;
    const DragPosition now = positionFor(_tree->dragOffset.toPoint());
    if (now != _position) {
        _position = now;
        update();
    }
}

void TaskNodeRow::dragLeft() {
    // Moves are ignored from here until the next dragEntered().
    _accepts = false;
    if (_position != DragPosition::none) {
        _position = DragPosition::none;
        update();
    }
}

// ---- actions ----

void TaskNodeRow::reloadIfShown() {
    if (isVisible() && _hooks.reload)
        _hooks.reload();
}

void TaskNodeRow::toggleExpand() {
    if (!_tree || !_node || !_node->hasChildren())
        return;
    _tree->toggleExpand(_node.get());
    if (_hooks.redraw)
        _hooks.redraw();
}

QCoro::Task<> TaskNodeRow::toggleCompleted() {
    if (!_tree || !_node || !_node->checkboxEnabled())
        co_return;
    // The controller call suspends this coroutine, and a sync in the meantime may delete the row,
    // so members are reached through the guard afterwards.
    QPointer<TaskNodeRow> self(this);
    QPointer<TaskNodeListController> tree = _tree;
    const bool value = !_node->checkboxValue();
    // The completion call takes no node, so the selection has to be set first to tell it which one
    // is meant.
    tree->setSelectedNode(_node.get());
    co_await tree->setCurrentTaskNodeCompleted(value);
    if (self && self->_hooks.redraw)
        self->_hooks.redraw();
}

QCoro::Task<> TaskNodeRow::addChild() {
    if (!_tree || !_node)
        co_return;
    QPointer<TaskNodeRow> self(this);
    // Keeps the node alive while the dialog is open and pins the one that was tapped; _node may
    // point to another by then if the row was reused.
    std::shared_ptr<TaskTreeNode> node = _node;
    QPointer<TaskNodeListController> tree = _tree;
    if (_variant == Variant::detail) {
        const std::optional<TaskItemDraft> draft = co_await showTaskItemCreateSheet(this, node.get());
        // Both the controller and its task are checked after the wait, as either may have gone
        // while the sheet was open.
        if (!draft || !tree || !tree->task)
            co_return;
        co_await tree->createTaskNode(node.get(), draft->title, draft->description);
    } else {
        MobileDialog::Validator check = [](const QString &text) -> std::optional<QString> {
            if (text.trimmed().isEmpty())
                return QStringLiteral("请输入任务项名称");
            return std::nullopt;
        };
        const std::optional<QString> name =
            co_await MobileDialog::showTextInput(this, QStringLiteral("请输入任务项名称"), QStringLiteral("添加任务项"), check);
        if (!name || name->isEmpty() || !tree || !tree->task)
            co_return;
        co_await tree->createTaskNode(node.get(), *name);
    }
    if (self)
        self->reloadIfShown();
}

QCoro::Task<> TaskNodeRow::rename() {
    if (!_tree || !_node)
        co_return;
    QPointer<TaskNodeRow> self(this);
    std::shared_ptr<TaskTreeNode> node = _node;
    QPointer<TaskNodeListController> tree = _tree;
    MobileDialog::Validator check = [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return QStringLiteral("请输入任务项名称");
        return std::nullopt;
    };
    // The dialog opens with the current name, or with an empty text when there is none.
    const std::optional<QString> name = co_await MobileDialog::showTextInput(
        this, QStringLiteral("请输入任务项名称"), QStringLiteral("重命名任务项"), check, node->item().name.value_or(QString()));
    if (!name || name->isEmpty() || !tree)
        co_return;
    co_await tree->rename(node.get(), *name);
    if (self)
        self->reloadIfShown();
}

QCoro::Task<> TaskNodeRow::remove() {
    if (!_tree || !_node)
        co_return;
    QPointer<TaskNodeRow> self(this);
    std::shared_ptr<TaskTreeNode> node = _node;
    QPointer<TaskNodeListController> tree = _tree;
    const std::optional<bool> yes =
        co_await MobileDialog::showDeleteConfirm(this, QStringLiteral("确定要删除这个任务项吗？删除后无法恢复。"));
    // Covers both a refusal and a dialog closed without an answer, which gives an empty optional.
    if (yes != true || !tree)
        co_return;
    co_await tree->deleteNode(node.get());
    if (self)
        self->reloadIfShown();
}

// Looks at the adjacent visible row alone. In the list A, A1, B, with A1 a child of A, B cannot
// move up because the row above it has another parent. The upper bound guards against an index
// left over from a longer list.
bool TaskNodeRow::canMoveUp() const {
    if (!_tree || !_node || _index <= 0 || _index >= _tree->expandedNodes.size())
        return false;
    return sameParent(_tree->expandedNodes[_index - 1], _node.get());
}

bool TaskNodeRow::canMoveDown() const {
    if (!_tree || !_node || _index < 0 || _index + 1 >= _tree->expandedNodes.size())
        return false;
    return sameParent(_tree->expandedNodes[_index + 1], _node.get());
}

QCoro::Task<> TaskNodeRow::moveUp() {
    // Checked again because the menu's enabled flag was worked out when the menu opened, and the
    // tree may have changed since.
    if (!canMoveUp())
        co_return;
    fireAndForget(_tree->moveUp(_index));
    if (_hooks.reload)
        _hooks.reload();
}

QCoro::Task<> TaskNodeRow::moveDown() {
    if (!canMoveDown())
        co_return;
    fireAndForget(_tree->moveDown(_index));
    if (_hooks.reload)
        _hooks.reload();
}

QCoro::Task<> TaskNodeRow::openMenu() {
    QPointer<TaskNodeRow> self(this);
    // Wraps a member coroutine as a plain callback. The guard is copied into it, so a tap that
    // arrives after the row was deleted does nothing.
    auto later = [self](QCoro::Task<> (TaskNodeRow::*action)()) {
        return [self, action] {
            if (self)
                fireAndForget((self.data()->*action)());
        };
    };
    QList<MobileActionSheetItem> items;
    MobileActionSheetItem add;
    add.icon = QStringLiteral("plus");
    add.label = QStringLiteral("添加子项");
    add.onTap = later(&TaskNodeRow::addChild);
    MobileActionSheetItem ren;
    ren.icon = QStringLiteral("square-pen");
    ren.label = QStringLiteral("重命名");
    ren.onTap = later(&TaskNodeRow::rename);
    MobileActionSheetItem up;
    up.icon = QStringLiteral("chevron-up");
    up.label = QStringLiteral("移动到上方");
    // A snapshot taken as the menu is built; it does not follow later changes of the tree.
    up.enabled = canMoveUp();
    up.onTap = later(&TaskNodeRow::moveUp);
    MobileActionSheetItem down;
    down.icon = QStringLiteral("chevron-down");
    down.label = QStringLiteral("移动到下方");
    down.enabled = canMoveDown();
    down.onTap = later(&TaskNodeRow::moveDown);
    MobileActionSheetItem del;
    del.icon = QStringLiteral("trash-2");
    del.label = QStringLiteral("删除");
    del.destructive = true;
    del.onTap = later(&TaskNodeRow::remove);
    items << add << ren << up << down << del;
    co_await showMobileActionSheet(this, shownName(), items);
}

// Accepting the press makes the row receive the matching release; an ignored press would pass to
// the parent, and the release with it.
void TaskNodeRow::mousePressEvent(QMouseEvent *event) { event->accept(); }

// Setting the height causes another resize event, but with an unchanged width the measured height
// is the same and the chain stops.
void TaskNodeRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The name wraps at the new width.
    const int h = heightForWidth(width());
    if (h != height())
        setFixedHeight(h);
}

// The areas are tested in order and the first hit wins. On a leaf the expand square is no target,
// so a tap there selects the row like a tap on the text.
void TaskNodeRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_node || !_tree || !rect().contains(event->position().toPoint()))
        return;
    const QPoint at = event->position().toPoint();
    if (_node->hasChildren() && expandRect().contains(at)) {
        toggleExpand();
        return;
    }
    if (checkRect().contains(at)) {
        fireAndForget(toggleCompleted());
        return;
    }
    if (trailingRect().contains(at)) {
        // The trailing button differs by variant: plus adds a child in detail rows, dots open the
        // menu in timer rows. A detail row opens its menu by a tap on the rest of the row.
        fireAndForget(_variant == Variant::detail ? addChild() : openMenu());
        return;
    }
    _tree->setSelectedNode(_node.get());
    if (_hooks.redraw)
        _hooks.redraw();
    if (_variant == Variant::detail)
        fireAndForget(openMenu());
}

// Brings the rows in line with `nodes`, in that order, keeping the widget of each uuid that is
// still present. `rows` is both input and result, and `make` must return a row, as it is used at
// once.
QList<TaskNodeRow *> syncTaskNodeRows(QHash<QString, TaskNodeRow *> &rows, QVBoxLayout *box, const QList<TaskTreeNode *> &nodes,
                                      const std::function<TaskNodeRow *()> &make) {
    QHash<QString, TaskNodeRow *> kept;
    QList<TaskNodeRow *> order;
    for (int i = 0; i < nodes.size(); ++i) {
        TaskTreeNode *node = nodes[i];
        // Taking the row out of the old map means that what remains after the loop is exactly the
        // rows without a node.
        TaskNodeRow *row = rows.take(node->uuid());
        if (!row)
            row = make();
        row->setNode(node->ref(), i);
        kept.insert(node->uuid(), row);
        order << row;
    }
    for (TaskNodeRow *gone : std::as_const(rows))
        gone->deleteLater();
    rows = kept;
    // Only rows whose place changed are moved in the layout.
    for (int i = 0; i < order.size(); ++i) {
        // From a, b, c to b, a, c only b is moved; a and c are then already in place. Rows waiting
        // for deletion are pushed behind the ordered ones.
        if (box->indexOf(order[i]) != i) {
            box->removeWidget(order[i]);
            box->insertWidget(i, order[i]);
        }
        // A child added to an already visible parent stays hidden until it is shown.
        order[i]->show();
    }
    return order;
}

} // namespace zorv
