/*
 * Lays out, paints and handles input for the strip of note tabs. build copies the tabs, measures
 * them into _laid, sets the scroll extents and reports the widths to the controller. _tabs and
 * _laid are filled together and share their indexes, which painting, hit tests and dragging rely
 * on. Positions in _laid are content coordinates, from which the scroll offset is taken to get
 * widget coordinates. A left press becomes a drag once it moves far enough, otherwise its release
 * closes or activates the tab.
 */
#include "features/note/desktop/tab/note_tab_view.h"
#include "moc_note_tab_view.cpp"
#include "kit/theme/text_scale.h"

#include "features/note/desktop/tab/note_tab_controller.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace zorv {

namespace {
constexpr double kInner = 10;
constexpr double kIcon = 16;
constexpr double kGap = 7;
constexpr double kCloseBox = 20; // the 16 icon inset by 2 at each side
// Part of a tab's laid-out width but neither painted nor clickable, which makes the gap between
// neighbours.
constexpr double kRightMargin = 4;
constexpr double kDragThreshold = 4;

// Linear mix of all four channels: t = 0 gives a, t = 1 gives b, and 0.96 gives 4 % of a with 96 %
// of b.
QColor blendTabStrip(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
} // namespace

// The strip takes no height until build finds tabs. Mouse tracking is needed for the close
// button's hover, which has to follow moves without a pressed button.
NoteTabView::NoteTabView(NoteTabController *controller, QWidget *parent)
    : ui::MvcView(controller, parent), _tabs(new QList<NoteTab>), _dragLift(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("NoteTabView"));
    setMouseTracking(true);
    setFixedHeight(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _dragLift->setDuration(150);
    _dragLift->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_dragLift, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _lift = v.toDouble();
        update();
    });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
}

// The scroll listener captures this, so it must be removed before the view goes. The tab list is
// owned here.
NoteTabView::~NoteTabView() {
    if (_scroll) {
        _scroll->removeListener(_scrollListener);
        _scroll->detach();
    }
    delete _tabs;
}

NoteTabController *NoteTabView::tabController() const { return static_cast<NoteTabController *>(controller()); }

// A title 70.3 wide counts as 71 plus kTabChrome, then is held between the minimum and maximum
// width. The font has to be the one paintTab uses, or titles would be cut or leave a gap.
double NoteTabView::measureTabWidth(const QString &title, const QFont &font) {
    const double text = QFontMetricsF(font).horizontalAdvance(title);
    return std::clamp(std::ceil(text) + kTabChrome, kMinTabWidth, kMaxTabWidth);
}

QFont NoteTabView::titleFontFor(const NoteTab &tab, bool active) const {
    QFont f = font();
    f.setPixelSize(scaledTextPixels(12));
    f.setWeight(active ? QFont::Bold : QFont::Medium);
    f.setStrikeOut(tab.isDeleted);
    return f;
}

QColor NoteTabView::foregroundFor(const NoteTab &tab, bool active) const {
    const DesktopTheme &c = currentDesktopTheme();
    if (tab.isDeleted)
        return c.error;
    if (active)
        return DesktopLayoutTokens::primaryColor(c);
    return DesktopLayoutTokens::neutralMutedColor(c);
}

// Deletion wins over the title. The other choice rests on the title text alone, so renaming a note
// can change its icon.
QString NoteTabView::iconFor(const NoteTab &tab) {
    if (tab.isDeleted)
        return QStringLiteral("circle-alert");
    if (tab.title.contains(QStringLiteral("思维")))
        return QStringLiteral("network");
    return QStringLiteral("file-text");
}

// Offers just the closes that would have an effect: the first of three tabs gets close, close
// right and close others, a single tab only close. The last argument of each item is the value
// showTabContextMenu and closeTabsFromMenu compare against.
QList<DesktopPopupMenuEntry> NoteTabView::contextMenuEntries(int index, int count) {
    QList<DesktopPopupMenuEntry> entries{desktopPopupMenuItem(QStringLiteral("x"), QStringLiteral("关闭当前笔记"), QStringLiteral("close"))};
    if (index > 0)
        entries.append(desktopPopupMenuItem(QStringLiteral("arrow-left"), QStringLiteral("关闭左侧笔记"), QStringLiteral("close_left")));
    if (index < count - 1)
        entries.append(desktopPopupMenuItem(QStringLiteral("arrow-right"), QStringLiteral("关闭右侧笔记"), QStringLiteral("close_right")));
    if (count > 1)
        entries.append(desktopPopupMenuItem(QStringLiteral("minimize-2"), QStringLiteral("关闭其它笔记"), QStringLiteral("close_others")));
    return entries;
}

// Called by every build because the controller may have replaced its scroll controller at init.
// Without the switch the strip would follow the old offset.
void NoteTabView::attachScroll() {
    ui::ScrollController *wanted = tabController() ? tabController()->scrollController() : nullptr;
    if (wanted == _scroll)
        return;
    if (_scroll) {
        _scroll->removeListener(_scrollListener);
        _scroll->detach();
    }
    _scroll = wanted;
    if (_scroll) {
        _scroll->attach();
        _scrollListener = _scroll->addListener([this] { update(); });
    }
}

void NoteTabView::build() {
    NoteTabController *c = tabController();
    if (!c)
        return;
    attachScroll();
    *_tabs = c->tabs();
    _activeId = c->activeNoteId();
    _laid.clear();
    if (_tabs->isEmpty()) {
        c->updateTabLayoutMetrics({}, {});
        setFixedHeight(0);
        update();
        return;
    }
    QStringList ids;
    QList<double> widths;
    double left = 0;
    for (const NoteTab &tab : *_tabs) {
        // The active title is bold and so measures wider; changing the active tab therefore needs
        // a new build, not just a repaint.
        const double w = measureTabWidth(tab.title, titleFontFor(tab, tab.noteId == _activeId));
        _laid.append(Laid{tab.noteId, left, w});
        ids.append(tab.noteId);
        widths.append(w);
        left += w;
    }
    setFixedHeight(kHeight);
    syncScrollExtents();
    c->updateTabLayoutMetrics(ids, widths);
    update();
}

// Tabs ending at 900 in a strip 600 wide give a maximum extent of 300 plus kTrailingSpace. Content
// that fits gives 0.
void NoteTabView::syncScrollExtents() {
    if (!_scroll)
        return;
    const double content = _laid.isEmpty() ? 0 : _laid.last().left + _laid.last().width + kTrailingSpace;
    _scroll->applyViewportDimension(width());
    _scroll->applyContentDimensions(0, std::max(0.0, content - width()));
    // Closing tabs or widening the strip can leave the offset past the new end. A running
    // animation is not interrupted.
    if (_scroll->offset() > _scroll->maxScrollExtent() && !_scroll->isAnimating())
        _scroll->jumpTo(_scroll->maxScrollExtent());
}

void NoteTabView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    syncScrollExtents();
}

double NoteTabView::offset() const { return _scroll ? _scroll->offset() : 0; }
double NoteTabView::contentX(double widgetX) const { return widgetX + offset(); }

std::optional<QRectF> NoteTabView::tabRect(const QString &noteId) const {
    for (const Laid &l : _laid)
        if (l.noteId == noteId)
            return QRectF(l.left - offset(), 0, l.width - kRightMargin, kHeight);
    return std::nullopt;
}

// Repeats the geometry paintTab draws the button with; change both together, or the clickable area
// leaves the picture.
std::optional<QRectF> NoteTabView::closeButtonRect(const QString &noteId) const {
    const auto r = tabRect(noteId);
    if (!r)
        return std::nullopt;
    return QRectF(r->right() - kInner - kCloseBox, (kHeight - kCloseBox) / 2, kCloseBox, kCloseBox);
}

// Looks at x alone. The gap after a tab and the space behind the last one give -1.
int NoteTabView::indexAt(const QPointF &pos) const {
    const double x = contentX(pos.x());
    for (int i = 0; i < _laid.size(); ++i)
        if (x >= _laid[i].left && x < _laid[i].left + _laid[i].width - kRightMargin)
            return i;
    return -1;
}

// Counts the other tabs whose centre lies left of the dragged tab's centre. With four tabs 100
// wide, the first dragged to left 170 has its centre at 220; only the centre at 150 lies before
// it, so the count is 1 and the result 2, the index in front of which it lands.
int NoteTabView::dropIndex() const {
    if (!_drag)
        return -1;
    const Laid &dragged = _laid[_drag->oldIndex];
    const double centre = _drag->pointerX - _drag->grabDx + dragged.width / 2;
    int before = 0;
    for (int i = 0; i < _laid.size(); ++i)
        if (i != _drag->oldIndex && _laid[i].left + _laid[i].width / 2 < centre)
            ++before;
    // Counted before the dragged tab is taken out, as the service expects.
    return before >= _drag->oldIndex ? before + 1 : before;
}

void NoteTabView::paintTab(QPainter &p, const NoteTab &tab, const QRectF &r, bool active, bool closeHovered) const {
    const DesktopTheme &c = currentDesktopTheme();
    const QColor fg = foregroundFor(tab, active);
    if (active) {
        p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2), DesktopLayoutTokens::primaryColor(c));
    }
    const double cy = r.top() + kHeight / 2.0;
    LucideIconRenderer::paint(p, QRectF(r.left() + kInner, cy - kIcon / 2, kIcon, kIcon), {iconFor(tab), kIcon, fg});
    const QRectF close(r.right() - kInner - kCloseBox, cy - kCloseBox / 2, kCloseBox, kCloseBox);
    // Icon, gaps, paddings and close box take 70 in all, so a painted width of 150 leaves 80 for
    // the title. The max guards against a negative width.
    const double textLeft = r.left() + kInner + kIcon + kGap;
    const double textWidth = std::max(0.0, close.left() - kGap - textLeft);
    const QFont f = titleFontFor(tab, active);
    p.setFont(f);
    p.setPen(fg);
    const QString shown = QFontMetricsF(f).elidedText(tab.title, Qt::ElideRight, textWidth);
    p.drawText(QRectF(textLeft, r.top(), textWidth, kHeight), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (closeHovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.hoverColor());
        p.drawEllipse(close.center(), 10, 10);
    }
    QColor closeColor = fg;
    closeColor.setAlphaF(closeColor.alphaF() * 0.72);
    LucideIconRenderer::paint(p, close.adjusted(2, 2, -2, -2), {QStringLiteral("x"), kIcon, closeColor});
}

void NoteTabView::paintEvent(QPaintEvent *) {
    if (_tabs->isEmpty())
        return;
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), blendTabStrip(DesktopLayoutTokens::neutralBackgroundColor(c), DesktopLayoutTokens::neutralSurfaceColor(c), 0.96));
    p.fillRect(QRectF(0, height() - 1, width(), 1), DesktopLayoutTokens::line(c));
    const double off = offset();
    const int drop = dropIndex();
    // While dragging, the other tabs make room where the dragged one would land.
    int slot = 0;
    double shiftedLeft = 0;
    // Converts the drop index into a slot among the remaining tabs: dragging tab 0 to drop index 2
    // lands in slot 1, and dropping where it started gives its own index again.
    const int landing = _drag ? (drop > _drag->oldIndex ? drop - 1 : drop) : -1;
    for (int i = 0; i < _laid.size(); ++i) {
        if (_drag && i == _drag->oldIndex)
            continue;
        if (_drag && slot == landing)
            shiftedLeft += _laid[_drag->oldIndex].width;
        const double left = _drag ? shiftedLeft : _laid[i].left;
        shiftedLeft += _laid[i].width;
        ++slot;
        const QRectF r(left - off, 0, _laid[i].width - kRightMargin, kHeight);
        // Tabs out of sight are skipped only after slot and shiftedLeft have moved on, since the
        // tabs behind them depend on both.
        if (r.right() < 0 || r.left() > width())
            continue;
        const NoteTab &tab = (*_tabs)[i];
        paintTab(p, tab, r, tab.noteId == _activeId, _hoverCloseId == tab.noteId);
    }
    // Drawn last to lie above the others. The translations around the scale keep it centred; at
    // full lift it is 3 % larger and 90 % opaque.
    if (_drag) {
        const Laid &l = _laid[_drag->oldIndex];
        const QRectF r(_drag->pointerX - _drag->grabDx - off, 0, l.width - kRightMargin, kHeight);
        p.save();
        p.setOpacity(1.0 - 0.1 * _lift);
        const double scale = 1.0 + 0.03 * _lift;
        p.translate(r.center());
        p.scale(scale, scale);
        p.translate(-r.center());
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
        p.drawRoundedRect(r, 6, 6);
        const NoteTab &tab = (*_tabs)[_drag->oldIndex];
        paintTab(p, tab, r, tab.noteId == _activeId, false);
        p.restore();
    }
}

void NoteTabView::mousePressEvent(QMouseEvent *event) {
    const int index = indexAt(event->position());
    if (event->button() == Qt::RightButton) {
        if (index >= 0)
            fireAndForget(showTabContextMenu(index, event->globalPosition()));
        return;
    }
    if (event->button() != Qt::LeftButton || index < 0)
        return;
    _pressPos = event->position();
    _pressIndex = index;
}

void NoteTabView::mouseMoveEvent(QMouseEvent *event) {
    if (_drag) {
        _drag->pointerX = contentX(event->position().x());
        update();
        return;
    }
    if (_pressPos && _pressIndex >= 0 && std::abs(event->position().x() - _pressPos->x()) >= kDragThreshold) {
        const Laid &l = _laid[_pressIndex];
        // The grab distance comes from the press, not from the current position, so the tab stays
        // under the point where it was taken. Pressed at 130 on a tab starting at 100 and moved to
        // 136, it is drawn at 106.
        _drag = Drag{l.noteId, _pressIndex, contentX(_pressPos->x()) - l.left, contentX(event->position().x())};
        _hoverCloseId.clear();
        _dragLift->stop();
        _dragLift->setStartValue(_lift);
        _dragLift->setEndValue(1.0);
        _dragLift->start();
        update();
        return;
    }
    QString hover;
    const int index = indexAt(event->position());
    if (index >= 0) {
        const auto close = closeButtonRect(_laid[index].noteId);
        if (close && close->contains(event->position()))
            hover = _laid[index].noteId;
    }
    if (hover != _hoverCloseId) {
        _hoverCloseId = hover;
        update();
    }
}

void NoteTabView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    NoteTabController *c = tabController();
    // The target is read before the drag is reset, since dropIndex gives -1 without one. The state
    // is cleared before reorderTabs, whose view update can rebuild the layout the drag's index
    // refers to.
    if (_drag) {
        const int from = _drag->oldIndex;
        const int to = dropIndex();
        _drag.reset();
        _pressPos.reset();
        _pressIndex = -1;
        _lift = 0;
        update();
        if (c)
            c->reorderTabs(from, to);
        return;
    }
    const int index = _pressIndex;
    _pressPos.reset();
    _pressIndex = -1;
    if (!c || index < 0 || index != indexAt(event->position()) || index >= _tabs->size())
        return;
    // A copy, because switchTab takes the id by reference and updates the view, which can refill
    // _tabs.
    const NoteTab tab = (*_tabs)[index];
    const auto close = closeButtonRect(tab.noteId);
    if (close && close->contains(event->position())) {
        fireAndForget(c->closeTabWithContext(this, tab.noteId));
        return;
    }
    // A deleted note's tab can be closed but not activated by a click.
    if (!tab.isDeleted)
        c->switchTab(tab.noteId);
}

void NoteTabView::leaveEvent(QEvent *event) {
    ui::MvcView::leaveEvent(event);
    if (!_hoverCloseId.isEmpty()) {
        _hoverCloseId.clear();
        update();
    }
}

void NoteTabView::wheelEvent(QWheelEvent *event) {
    if (!_scroll || _scroll->maxScrollExtent() <= 0)
        return ui::MvcView::wheelEvent(event);
    // Pixel deltas are used when the device gives them; otherwise a usual notch of 120 scrolls 60
    // pixels. A vertical wheel moves the strip too, and a positive delta goes towards the start,
    // from offset 200 to 140.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    const double d = delta.x() != 0 ? delta.x() : delta.y();
    _scroll->jumpTo(std::clamp(_scroll->offset() - d, 0.0, _scroll->maxScrollExtent()));
    event->accept();
}

QCoro::Task<> NoteTabView::showTabContextMenu(int index, QPointF globalPos) {
    if (index < 0 || index >= _tabs->size())
        co_return;
    // Tabs can move or close while the menu is open, so the note id is kept instead of the index.
    // The guarded pointer tells whether the view still exists after the await.
    const QString noteId = (*_tabs)[index].noteId;
    QPointer<NoteTabView> self(this);
    QList<DesktopPopupMenuEntry> entries = contextMenuEntries(index, _tabs->size());
    DesktopMenuConstraints constraints;
    constraints.minWidth = kMenuMinWidth;
    const DesktopMenuPosition where = DesktopMenuPosition::at(this, globalPos);
    const QVariant chosen = co_await showDesktopMenu(this, entries, where, constraints);
    if (!self || !self->isMounted() || !chosen.isValid())
        co_return;
    NoteTabController *c = self->tabController();
    if (!c)
        co_return;
    const QString value = chosen.toString();
    if (value == u"close") {
        co_await c->closeTabWithContext(self, noteId);
        co_return;
    }
    // Looks up the tab's present index; if it was closed meanwhile, nothing else is closed.
    const std::optional<int> at = c->tabService().indexOf(noteId);
    if (!at)
        co_return;
    co_await c->closeTabsFromMenu(self, value, *at);
}

} // namespace zorv
