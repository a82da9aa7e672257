/*
 * Shows a document's headings as a foldable tree and keeps it in step with an outline controller.
 * The panel listens to the controller and hands its items to the tree; setItems() works out which
 * headings can fold, and refresh() derives the visible rows from the items and the set of folded
 * ids. That set belongs to the tree and is separate from the collapsed flag the items arrive with.
 * _collapsible and _indexById describe positions in _items, so the three must change together, as
 * they do in setItems(). The rows are one widget that paints and hit-tests straight from the
 * visible list, with no child widget per row.
 */
#include "zorv_richtext/widgets/outline_tree.h"

#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/editor_tokens.h"
#include "widgets/material_icon_button.h"
#include "widgets/popup/editor_popup_menu_kit.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorv::richtext {

namespace {

constexpr int kListInset = 4;
constexpr int kToggleExtent = 24;
constexpr int kToggleGap = 4;
constexpr int kBadgeGap = 6;
constexpr int kRowTrailing = 8;
const char *const kTitle = "大纲";

// Controller outlines are in block order and each section starts right after its heading;
// the sweeps below rely on that, and other lists take the direct rules.
bool isRegular(const std::vector<OutlineItem> &items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const OutlineItem &item = items[i];
        // Strictly ascending: two items with the same block index already make the list irregular.
        if (i > 0 && items[i - 1].blockIndex >= item.blockIndex)
            return false;
        // A heading at block 4 must have a section starting at 5; an empty range passes whatever
        // its start is.
        if (item.collapseRange.isNotEmpty() && item.collapseRange.start != item.blockIndex + 1)
            return false;
    }
    return true;
}

// Tests one heading against the whole list without relying on order. For a section of 3 to 7
// another heading at 5 makes it foldable and one at 7 does not, as the end is exclusive.
bool collapsibleDirect(const std::vector<OutlineItem> &items, const OutlineItem &item) {
    const OutlineCollapseRange &range = item.collapseRange;
    if (range.end - range.start < 1)
        return false;
    return std::any_of(items.begin(), items.end(), [&](const OutlineItem &other) {
        return other.blockId != item.blockId && other.blockIndex >= range.start && other.blockIndex < range.end;
    });
}

// Hands the row's layout back through the reference, so that the caller can set the margins and
// append buttons after the title.
QWidget *buildTitleRow(const EditorTheme &theme, QWidget *parent, QHBoxLayout *&layout) {
    auto *row = new QWidget(parent);
    layout = new QHBoxLayout(row);
    layout->setSpacing(0);
    auto *icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("zorv-outline-icon"));
    QImage image = renderMaterialIcon(QStringLiteral("account_tree_outlined"), 20,
                                      theme.onSurfaceVariant.value_or(theme.onSurface));
    icon->setPixmap(QPixmap::fromImage(image));
    icon->setFixedSize(20, 20);
    layout->addWidget(icon);
    layout->addSpacing(8);
    auto *title = new QLabel(QString::fromUtf8(kTitle), row);
    title->setObjectName(QStringLiteral("zorv-outline-title"));
    QFont font = popupFont(theme, 13, 600);
    title->setFont(font);
    title->setFixedHeight(int(std::ceil(13 * 1.2)));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, theme.onSurface);
    title->setPalette(palette);
    title->setMinimumWidth(0);
    // With the Ignored policy the title's text does not force a minimum width on the header; the
    // title takes what the icon and buttons leave.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(title, 1);
    return row;
}

} // namespace

// Level 1 gives 8, level 3 gives 8 + 14 * 2 = 36, and from level 6 on the inset stays at 78.
// Levels below 1 count as 1.
double outlineRowLeadingInset(int level) { return 8 + 14 * std::min(std::max(level - 1, 0), 5); }

// Deeper levels get a fainter badge: 32 for level 1, 24 for level 3, and 8 from level 7 on.
int outlineBadgeAlpha(int level) { return std::clamp(32 - 4 * (level - 1), 8, 32); }

// The result runs parallel to items. A heading is foldable when another heading lies in its
// section; body text alone is not enough.
std::vector<bool> outlineTreeCollapsible(const std::vector<OutlineItem> &items) {
    std::vector<bool> out(items.size(), false);
    if (!isRegular(items)) {
        for (size_t i = 0; i < items.size(); ++i)
            out[i] = collapsibleDirect(items, items[i]);
        return out;
    }
    // The items after a heading are the only ones that can lie in its section, nearest
    // first; one of another id inside the section is enough.
    for (size_t i = 0; i < items.size(); ++i) {
        const OutlineCollapseRange &range = items[i].collapseRange;
        if (range.end - range.start < 1)
            continue;
        // For a heading at 2 whose section ends at 8, a next heading at 6 makes it foldable, while
        // one at 8 ends the loop. The start needs no check, because later items lie at or after it
        // in a regular list.
        for (size_t k = i + 1; k < items.size() && items[k].blockIndex < range.end; ++k) {
            if (items[k].blockId != items[i].blockId) {
                out[i] = true;
                break;
            }
        }
    }
    return out;
}

// Returns copies in their original order. The collapsed flag of each copy is overwritten with the
// tree's own fold state, whatever the item carried before.
std::vector<OutlineItem> outlineVisibleItems(const std::vector<OutlineItem> &items, const QSet<QString> &folded) {
    std::vector<OutlineItem> out;
    out.reserve(items.size());
    if (folded.isEmpty()) {
        for (const OutlineItem &item : items) {
            out.push_back(item);
            out.back().collapsed = false;
        }
        return out;
    }
    const std::vector<bool> collapsible = outlineTreeCollapsible(items);
    const bool regular = isRegular(items);
    // Regular lists: every shown folded heading lies before the item and its section starts at
    // or before it, so the item is hidden exactly when it lies before the furthest section end.
    int hiddenUntil = std::numeric_limits<int>::min();
    std::vector<size_t> hiders; // shown folded foldable headings, for the direct rule
    for (size_t i = 0; i < items.size(); ++i) {
        const OutlineItem &item = items[i];
        bool hidden = false;
        if (regular) {
            // Example: A at 0 with section 1 to 10 is folded, B is at 3 and C at 10. A sets
            // hiddenUntil to 10, so B is hidden because 3 < 10, and C is shown because the end is
            // exclusive.
            hidden = item.blockIndex < hiddenUntil;
        } else {
            hidden = std::any_of(hiders.begin(), hiders.end(), [&](size_t h) {
                const OutlineCollapseRange &r = items[h].collapseRange;
                return item.blockIndex >= r.start && item.blockIndex < r.end;
            });
        }
        // A hidden heading is skipped before its own fold is looked at, so it hides nothing
        // itself; its id stays in the folded set and takes effect again once its parent is
        // unfolded.
        if (hidden)
            continue;
        const bool isFolded = folded.contains(item.blockId);
        out.push_back(item);
        out.back().collapsed = isFolded;
        // A folded id hides rows only if its heading is foldable.
        if (isFolded && collapsible[i] && item.collapseRange.isNotEmpty()) {
            if (regular)
                hiddenUntil = std::max(hiddenUntil, item.collapseRange.end);
            else
                hiders.push_back(i);
        }
    }
    return out;
}

// The active heading is the last one at or before the block that holds the selection's extent;
// none when there is no editor, no selection, or the extent lies before the first heading.
std::optional<QString> outlineActiveBlockId(const ZorvOutlineController &controller) {
    const ZorvRichTextController *editor = controller.editorController();
    if (!editor || !editor->selection())
        return std::nullopt;
    const int index = editor->selection()->extent.blockIndex;
    const std::vector<OutlineItem> &items = controller.items();
    // Walks backwards and so relies on ascending block indexes: with headings at 0, 4 and 9 and
    // the extent in block 6, the heading at 4 is found.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->blockIndex <= index)
            return it->blockId;
    return std::nullopt;
}

// ---- rows ----

// The rows, painted only where they are seen, so that long outlines cost the rows on screen.
class OutlineRowsView final : public QWidget {
public:
    explicit OutlineRowsView(ZorvOutlineTree *tree) : QWidget(tree), _tree(tree) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setMouseTracking(true);
    }
    // The height is fixed from the row count, which gives the scroll area its range; the width
    // follows the viewport.
    void relayout() {
        const int rows = int(_tree->_visible.size());
        setFixedHeight(rows * ZorvOutlineTree::rowHeight + 2 * kListInset);
        update();
    }
    int rowAt(QPoint point) const {
        const int y = point.y() - kListInset;
        // Needed because integer division rounds towards zero: without it a point in the top inset
        // would count as row 0.
        if (y < 0)
            return -1;
        const int row = y / ZorvOutlineTree::rowHeight;
        return row < int(_tree->_visible.size()) ? row : -1;
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton)
            _pressed = rowAt(event->position().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        const QPoint point = event->position().toPoint();
        const int row = rowAt(point);
        const int pressed = _pressed;
        // Any release ends the pending click, so an old press cannot pair with a later release.
        _pressed = -1;
        // Press and release must hit the same row, but may be at different places in it; the
        // release point alone decides between toggle and selection.
        if (event->button() != Qt::LeftButton || row < 0 || row != pressed)
            return;
        // A copy, since toggling and selecting can both lead to refresh(), which replaces
        // _visible.
        const OutlineItem item = _tree->_visible[size_t(row)];
        if (const std::optional<QRect> toggle = _tree->toggleRect(row); toggle && toggle->contains(point)) {
            _tree->toggleTreeCollapse(item);
            return;
        }
        if (_tree->onSelect)
            _tree->onSelect(item);
    }
    bool event(QEvent *event) override {
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const int row = rowAt(help->pos());
            const std::optional<QRect> toggle = row >= 0 ? _tree->toggleRect(row) : std::nullopt;
            // Passing the toggle's rectangle makes Qt hide the tip as soon as the pointer leaves
            // the toggle.
            if (toggle && toggle->contains(help->pos()))
                QToolTip::showText(help->globalPos(),
                                   _tree->_visible[size_t(row)].collapsed ? QStringLiteral("Expand")
                                                                           : QStringLiteral("Collapse"),
                                   this, *toggle);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

private:
    ZorvOutlineTree *_tree;
    int _pressed = -1;
};

void OutlineRowsView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const EditorTheme &theme = _tree->_theme;
    const int count = int(_tree->_visible.size());
    // Limits the loop to rows touching the exposed area. An empty list gives last = -1, so nothing
    // is painted.
    const int first = std::max(0, (event->rect().top() - kListInset) / ZorvOutlineTree::rowHeight);
    const int last = std::min(count - 1, (event->rect().bottom() - kListInset) / ZorvOutlineTree::rowHeight);
    const QFont badgeFont = popupFont(theme, 11, 500);
    const QFontMetricsF badgeMetrics(badgeFont);
    const double badgeTextHeight = std::ceil(11 * 1.2);
    const double bodySize = theme.bodyMedium.fontSize.value_or(14);
    const QColor iconColor = theme.onSurfaceVariant.value_or(theme.onSurface);
    for (int i = first; i <= last; ++i) {
        const OutlineItem &item = _tree->_visible[size_t(i)];
        const QRect row = _tree->rowRect(i);
        const bool active = _tree->_activeBlockId && *_tree->_activeBlockId == item.blockId;
        const bool focused = i == _tree->_focusedIndex;
        // The active tint wins over the focus tint when both fall on the same row.
        if (active) {
            painter.fillRect(row, withAlphaOf(theme.primaryContainer.value_or(theme.primary), theme.isDark ? 72 : 48));
            painter.fillRect(QRect(row.left(), row.top(), 3, row.height()), theme.primary);
        } else if (focused) {
            painter.fillRect(row, withAlphaOf(theme.onSurface, 12));
        }
        double x = row.left() + outlineRowLeadingInset(item.level);
        if (const std::optional<QRect> toggle = _tree->toggleRect(i)) {
            const qreal dpr = devicePixelRatioF();
            QImage icon = renderMaterialIcon(item.collapsed ? QStringLiteral("chevron_right")
                                                            : QStringLiteral("expand_more"),
                                             int(std::ceil(16 * dpr)), iconColor);
            if (!icon.isNull()) {
                icon.setDevicePixelRatio(dpr);
                // The offset of 4 centres the 16 pixel icon in the 24 pixel toggle.
                painter.drawImage(QPointF(toggle->left() + 4, toggle->top() + 4), icon);
            }
            // QRect::right() is the last pixel inside, hence the + 1: at level 1 the toggle covers
            // 8 to 31 and the badge starts at 36. Rows without a toggle start their badge at the
            // inset, with no space reserved.
            x = toggle->right() + 1 + kToggleGap;
        }
        const QString badge = QStringLiteral("H%1").arg(item.level);
        // The chip is the badge text plus 4 on the left and right and 1 above and below, centred
        // on the row.
        const QRectF chip(x, row.center().y() - (badgeTextHeight + 2) / 2.0, badgeMetrics.horizontalAdvance(badge) + 8,
                          badgeTextHeight + 2);
        QPainterPath chipPath;
        chipPath.addRoundedRect(chip, 4, 4);
        painter.fillPath(chipPath, withAlphaOf(theme.onSurface, outlineBadgeAlpha(item.level)));
        painter.setFont(badgeFont);
        painter.setPen(theme.onSurface);
        painter.drawText(chip, Qt::AlignCenter, badge);
        x = chip.right() + kBadgeGap;
        const QFont titleFont = popupFont(theme, bodySize, active ? 600 : 400);
        painter.setFont(titleFont);
        // Clamped because a narrow panel can leave nothing: width 100 with x at 96 gives 100 - 8 -
        // 96 = -4, which becomes 0.
        const double available = std::max(0.0, row.right() + 1 - kRowTrailing - x);
        const QString shown = QFontMetricsF(titleFont).elidedText(item.title, Qt::ElideRight, available);
        painter.drawText(QRectF(x, row.top(), available, row.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
}

// ---- tree ----

ZorvOutlineTree::ZorvOutlineTree(EmptyBuilder emptyBuilder, EditorTheme theme, QWidget *parent)
    : QWidget(parent), _emptyBuilder(std::move(emptyBuilder)), _theme(std::move(theme)) {
    setObjectName(QStringLiteral("zorv-outline-tree"));
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QHBoxLayout *headerLayout = nullptr;
    QWidget *header = buildTitleRow(_theme, this, headerLayout);
    header->setObjectName(QStringLiteral("zorv-outline-header"));
    headerLayout->setContentsMargins(16, 14, 8, 10);
    auto *collapseAll = new MaterialIconButton(QStringLiteral("unfold_less"), QStringLiteral("Collapse all"), 32, 20,
                                               _theme, header);
    collapseAll->setObjectName(QStringLiteral("zorv-outline-collapse-all"));
    auto *expandAll = new MaterialIconButton(QStringLiteral("unfold_more"), QStringLiteral("Expand all"), 32, 20,
                                             _theme, header);
    expandAll->setObjectName(QStringLiteral("zorv-outline-expand-all"));
    headerLayout->addWidget(collapseAll);
    headerLayout->addWidget(expandAll);
    _collapseAll = collapseAll;
    _expandAll = expandAll;
    // The explicit this-> is required: the local button of the same name hides the method here,
    // and likewise for expandAll.
    connect(collapseAll, &QAbstractButton::clicked, this, [this] { this->collapseAll(); });
    connect(expandAll, &QAbstractButton::clicked, this, [this] { this->expandAll(); });
    column->addWidget(header);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    // A plain QWidget does not fill itself; with this flag it paints the palette's Window colour,
    // which is set below to the outline colour.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, _theme.outlineVariant.value_or(_theme.outline));
    divider->setPalette(palette);
    column->addWidget(divider);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps keyboard focus on the tree, whose keyPressEvent() handles the arrow keys.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _rows = new OutlineRowsView(this);
    _scroll->setWidget(_rows);
    // The tree paints the surface; setWidget turns filling on, which would cover it with the
    // palette's window colour.
    _rows->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    // Comes last because refresh() uses the buttons, the scroll area and the rows view without
    // null checks.
    refresh();
}

ZorvOutlineTree::~ZorvOutlineTree() = default;

QWidget *ZorvOutlineTree::rowsView() const { return _rows; }
QAbstractButton *ZorvOutlineTree::collapseAllButton() const { return _collapseAll; }
QAbstractButton *ZorvOutlineTree::expandAllButton() const { return _expandAll; }

// Replaces the outline while keeping the user's folds by block id, so they survive edits that
// shift block indexes.
void ZorvOutlineTree::setItems(std::vector<OutlineItem> items) {
    _items = std::move(items);
    _collapsible = outlineTreeCollapsible(_items);
    _indexById.clear();
    _indexById.reserve(qsizetype(_items.size()));
    // For a repeated id the later item wins, since insert() replaces the earlier index.
    for (size_t i = 0; i < _items.size(); ++i)
        _indexById.insert(_items[i].blockId, int(i));
    QSet<QString> kept;
    for (const QString &id : std::as_const(_folded)) {
        const auto it = _indexById.constFind(id);
        // Drops folds of headings that are gone or have lost their last subheading; if such a
        // heading becomes foldable again later, it starts unfolded.
        if (it != _indexById.cend() && _collapsible[size_t(*it)])
            kept.insert(id);
    }
    _folded = std::move(kept);
    refresh();
}

void ZorvOutlineTree::setActiveBlockId(std::optional<QString> blockId) {
    if (_activeBlockId == blockId)
        return;
    _activeBlockId = std::move(blockId);
    // The active heading changes only how rows are painted, so the visible list and the layout
    // stay as they are.
    _rows->update();
}

void ZorvOutlineTree::setDesktopWidth(double width) {
    _desktopWidth = width;
    applyWidth();
}

// The cached answer is used when the stored item equals the given one; otherwise the heading is
// tested directly against the current items, which also covers one the list does not contain.
bool ZorvOutlineTree::isCollapsible(const OutlineItem &item) const {
    const auto it = _indexById.constFind(item.blockId);
    if (it != _indexById.cend() && _items[size_t(*it)] == item)
        return _collapsible[size_t(*it)];
    return collapsibleDirect(_items, item);
}

void ZorvOutlineTree::toggleTreeCollapse(const OutlineItem &item) {
    if (!isCollapsible(item))
        return;
    QSet<QString> next = _folded;
    // remove() reports whether the id was present, so one call both unfolds a folded heading and
    // detects one that has yet to be folded.
    if (!next.remove(item.blockId))
        next.insert(item.blockId);
    setFolded(std::move(next));
}

// Folds nested headings as well, so unfolding a parent afterwards reveals its subheadings still
// folded.
void ZorvOutlineTree::collapseAll() {
    QSet<QString> next;
    for (size_t i = 0; i < _items.size(); ++i)
        if (_collapsible[i])
            next.insert(_items[i].blockId);
    setFolded(std::move(next));
}

void ZorvOutlineTree::expandAll() { setFolded({}); }

// Returns an index that is valid for count rows, or 0 for an empty list: focus 9 with 4 rows left
// becomes 3.
int ZorvOutlineTree::clampFocusedIndex(int count, std::optional<int> candidate) const {
    if (count < 1)
        return 0;
    return std::clamp(candidate.value_or(_focusedIndex), 0, count - 1);
}

void ZorvOutlineTree::setFolded(QSet<QString> folded) {
    _folded = std::move(folded);
    refresh();
}

// Must run after each change of _items or _folded. It derives the visible rows first, because the
// focus index and the height of the rows view depend on them.
void ZorvOutlineTree::refresh() {
    _visible = outlineVisibleItems(_items, _folded);
    _focusedIndex = clampFocusedIndex(int(_visible.size()));
    const bool anyCollapsible = std::find(_collapsible.begin(), _collapsible.end(), true) != _collapsible.end();
    _collapseAll->setVisible(anyCollapsible);
    _expandAll->setVisible(anyCollapsible);
    if (_items.empty()) {
        // The empty view is built the first time it is needed and then kept, to be hidden and
        // shown again as the outline fills and empties.
        if (!_emptyView && _emptyBuilder) {
            _emptyView = _emptyBuilder(this);
            if (_emptyView)
                static_cast<QVBoxLayout *>(layout())->addWidget(_emptyView, 1);
        }
        _scroll->hide();
        if (_emptyView)
            _emptyView->show();
    } else {
        if (_emptyView)
            _emptyView->hide();
        _scroll->show();
    }
    _rows->relayout();
    applyWidth();
}

void ZorvOutlineTree::applyWidth() {
    if (EditorTokens::resolve(this).isMobile) {
        // setFixedWidth() sets both the minimum and the maximum, so both have to be released for
        // the tree to stretch with its parent.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setFixedWidth(int(std::lround(_desktopWidth)));
    }
}

// Position in the rows view's coordinates. Painting, clicks and keyboard scrolling share this
// geometry, and rowAt() is its inverse, so the inset and the row height must change in both.
QRect ZorvOutlineTree::rowRect(int visibleIndex) const {
    return QRect(0, kListInset + visibleIndex * rowHeight, _rows->width(), rowHeight);
}

// None for an index out of range or a heading that cannot fold; painting, clicks and tooltips all
// ask here, so a toggle reacts exactly where it is drawn.
std::optional<QRect> ZorvOutlineTree::toggleRect(int visibleIndex) const {
    if (visibleIndex < 0 || visibleIndex >= int(_visible.size()))
        return std::nullopt;
    const OutlineItem &item = _visible[size_t(visibleIndex)];
    // The visible index does not fit _collapsible, which follows _items, so the position is looked
    // up by id.
    const auto it = _indexById.constFind(item.blockId);
    if (it == _indexById.cend() || !_collapsible[size_t(*it)])
        return std::nullopt;
    const QRect row = rowRect(visibleIndex);
    return QRect(int(outlineRowLeadingInset(item.level)), row.top() + (rowHeight - kToggleExtent) / 2, kToggleExtent,
                 kToggleExtent);
}

void ZorvOutlineTree::keyPressEvent(QKeyEvent *event) {
    // Ignored keys go on to the parent widget. Auto-repeat is among them, so holding an arrow key
    // moves the focus by one row.
    if (event->isAutoRepeat() || _visible.empty()) {
        event->ignore();
        return;
    }
    const int count = int(_visible.size());
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Clamped, so the focus stops at the first and last row instead of wrapping round.
        _focusedIndex = clampFocusedIndex(count, _focusedIndex + (event->key() == Qt::Key_Up ? -1 : 1));
        // A margin of one row height around the row's centre brings the whole row into view plus
        // half of its neighbour.
        _scroll->ensureVisible(0, rowRect(_focusedIndex).center().y(), 0, rowHeight);
        _rows->update();
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        if (onSelect)
            onSelect(_visible[size_t(_focusedIndex)]);
        event->accept();
        return;
    default:
        event->ignore();
    }
}

void ZorvOutlineTree::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth();
    // Focus is taken on the first show alone, so hiding the tree and showing it again does not
    // pull focus away from the editor.
    if (!_shownOnce) {
        _shownOnce = true;
        if (_autofocus)
            setFocus(Qt::OtherFocusReason);
    }
}

void ZorvOutlineTree::paintEvent(QPaintEvent *) {
    // A surface of elevation 1.
    QPainter painter(this);
    painter.fillRect(rect(), _theme.surfaceContainer.value_or(_theme.surface));
}

bool ZorvOutlineTree::event(QEvent *event) {
    // The token set follows the window's size.
    if (event->type() == QEvent::ParentChange)
        applyWidth();
    return QWidget::event(event);
}

// ---- plain header ----

ZorvOutlineHeader::ZorvOutlineHeader(EditorTheme theme, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zorv-outline-plain-header"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout *layout = nullptr;
    column->addWidget(buildTitleRow(theme, this, layout));
    // Set through the layout that buildTitleRow() handed back; this header adds no buttons to it.
    layout->setContentsMargins(16, 10, 8, 8);
}

// ---- panel ----

ZorvOutlinePanel::ZorvOutlinePanel(ZorvOutlineController *controller, double width,
                                   ZorvOutlineTree::EmptyBuilder emptyBuilder, EditorTheme theme, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _tree = new ZorvOutlineTree(std::move(emptyBuilder), std::move(theme), this);
    _tree->setDesktopWidth(width);
    _tree->setAutofocus(true);
    // Reads _controller at the time of the click, so switching controllers needs no new callback.
    _tree->onSelect = [this](const OutlineItem &item) {
        if (_controller)
            _controller->select(item);
    };
    layout->addWidget(_tree);
    // Done last, as it can call rebuild(), which needs _tree. With a null controller it returns at
    // once and the tree keeps the empty state from its own constructor.
    setController(controller);
}

// The controller's listener captures this panel and must not outlive it.
ZorvOutlinePanel::~ZorvOutlinePanel() { unsubscribe(); }

void ZorvOutlinePanel::unsubscribe() {
    if (_controller && _listener)
        _controller->removeListener(_listener);
    _listener = 0;
}

void ZorvOutlinePanel::setController(ZorvOutlineController *controller) {
    // Nothing to do if this controller is already subscribed, or if there was none and still is
    // none.
    if (controller == _controller && (_listener || !controller))
        return;
    // Has to run before _controller is replaced, because the listener id belongs to the old
    // controller.
    unsubscribe();
    _controller = controller;
    if (_controller)
        _listener = _controller->addListener([this] { rebuild(); });
    rebuild();
}

void ZorvOutlinePanel::rebuild() {
    if (!_controller) {
        _tree->setItems({});
        _tree->setActiveBlockId(std::nullopt);
        return;
    }
    // Runs on every notification of the controller, and hands over the items and the active
    // heading together so that both come from the same state.
    _tree->setItems(_controller->items());
    _tree->setActiveBlockId(outlineActiveBlockId(*_controller));
}

} // namespace zorv::richtext
