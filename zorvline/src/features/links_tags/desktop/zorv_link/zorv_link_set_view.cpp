/*
 * Shows the dialog in which the user picks, creates, edits or deletes a collection. The view lays
 * out toolbar, search row, quick-create button and a stack holding either the empty page or the
 * grid; the grid paints its cards straight from the controller's list and turns mouse and keyboard
 * input into calls on the view. Both read the same controller, so neither keeps its own copy of
 * the list or the paging state. A choice is checked against the store first, then goes through
 * onChoose, which closes the dialog and hands the collection to the caller. Callbacks that outlive
 * a wait hold QPointers, because the dialog may close meanwhile.
 */
#include "features/links_tags/desktop/zorv_link/zorv_link_set_view.h"
#include "moc_zorv_link_set_view.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/links_tags/desktop/zorv_link/dialog/create_edit_zorv_link_set_dialog.h"
#include "kit/desktop/dialog_box.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_icon_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// Builds the rounded square with the infinity icon. The icon takes 0.55 of the side, so a 28 pixel
// tile gets a 15.4 pixel icon. The rule names the tile's object name, so the icon inside does not
// inherit the background. Colours are read once, here. The tile has no parent yet; whoever
// receives it must place it in a layout.
QWidget *linkSetIconTile(int size) {
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("ZorvLinkSetTile"));
    tile->setFixedSize(size, size);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#ZorvLinkSetTile { background: %1; border-radius: 8px; }")
                            .arg(DesktopLayoutTokens::primarySoft(currentDesktopTheme(), 0.14).name(QColor::HexArgb)));
    auto *box = new QHBoxLayout(tile);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new LucideIcon(QStringLiteral("infinity"), size * 0.55, DesktopLayoutTokens::primaryColor(currentDesktopTheme())),
                   0, Qt::AlignCenter);
    return tile;
}

} // namespace

QCoro::Task<> ZorvLinkSetView::show(QWidget *context, std::function<void(ZorvLinkSet)> onSelected) {
    co_await show(context, new ZorvLinkSetController, std::move(onSelected));
}

// Wires a new view to the dialog and finishes when the dialog box does. The controller becomes the
// view's child and is destroyed with it, so the caller must not delete it or keep it on the stack.
// Both handlers are set before the box is shown.
QCoro::Task<> ZorvLinkSetView::show(QWidget *context, ZorvLinkSetController *controller,
                                    std::function<void(ZorvLinkSet)> onSelected) {
    auto *view = new ZorvLinkSetView(controller);
    controller->setParent(view);
    QPointer<ZorvLinkSetView> self(view);
    view->onClose = [self] {
        if (self)
            closeDesktopDialog(self);
    };
    // Closing comes first, and the caller's function is queued on the event loop with copies of
    // its arguments. The timer hangs on the application, not the view, so the choice still arrives
    // if the view is destroyed before the timer fires.
    view->onChoose = [self, onSelected](ZorvLinkSet linkSet) {
        if (self)
            closeDesktopDialog(self);
        // The caller's work runs with the dialog gone.
        QTimer::singleShot(0, qApp, [onSelected, linkSet] {
            if (onSelected)
                onSelected(linkSet);
        });
    };
    // At most 800 by 640, 32 from the window's edges.
    auto *box = new DialogBox(view, QSize(int(maxWidth), int(maxHeight)), 10,
                              [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralBackgroundColor(t); });
    DialogBoxShowing showing;
    showing.inset = QMargins(32, 32, 32, 32);
    showing.barrier = kDialogBarrierColor;
    co_await showDialogBox(context, box, showing);
}

ZorvLinkSetView::ZorvLinkSetView(ZorvLinkSetController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvLinkSetView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The handler looks at onClose when clicked, not now: show() assigns it after this constructor
    // has returned.
    _close = desktopIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [this] {
        if (onClose)
            onClose();
    });
    DesktopToolbar::Settings bar;
    bar.leading = linkSetIconTile(28);
    bar.title = QStringLiteral("请选择墨枢链");
    bar.actions = {_close};
    bar.height = 46;
    auto *toolbar = new DesktopToolbar(bar);
    toolbar->setContentsMargins(14, 0, 10, 0);
    column->addWidget(toolbar);
    auto *divider = new QWidget;
    divider->setObjectName(QStringLiteral("ZorvLinkSetDivider"));
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("#ZorvLinkSetDivider { background: %1; }")
                               .arg(DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.12).name(QColor::HexArgb)));
    column->addWidget(divider);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 10, 12, 4);
    searchRow->setSpacing(8);
    DesktopSidebarSearchField::Settings search;
    // The text lives in the controller's search controller, not in the field, so build() and the
    // quick-create button work from the same text.
    search.controller = controller->searchController();
    search.hint = QStringLiteral("请输入搜索关键词");
    search.autofocus = true;
    // The new text is ignored here because the controller already holds it.
    search.onChanged = [this](const QString &) { setController()->onSearchChanged(); };
    // Empties the shared text before reporting the change, so the search that follows does not see
    // the old keyword.
    search.onClear = [this] {
        setController()->searchController()->clear();
        setController()->onSearchChanged();
    };
    _search = new DesktopSidebarSearchField(search);
    searchRow->addWidget(_search, 1);
    _add = desktopIconButton(QStringLiteral("plus"), QStringLiteral("创建"), [this] { showCreateDialog(); });
    searchRow->addWidget(_add);
    column->addLayout(searchRow);

    DesktopButton::Settings quick;
    quick.icon = QStringLiteral("plus");
    quick.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
    quick.onPressed = [this] { fireAndForget(setController()->createLinkSetWithTitle()); };
    _quick = new DesktopButton(quick);
    _quick->setObjectName(QStringLiteral("ZorvLinkSetQuickCreate"));
    auto *quickRow = new QHBoxLayout;
    quickRow->setContentsMargins(12, 4, 12, 0);
    quickRow->addWidget(_quick);
    quickRow->addStretch(1);
    column->addLayout(quickRow);

    auto *area = new QWidget;
    // Empty page and grid share one area and one of them is shown at a time; build() picks it.
    auto *pages = new QStackedLayout(area);
    _empty = new QWidget;
    auto *ec = new QVBoxLayout(_empty);
    ec->addStretch(1);
    ec->addWidget(linkSetIconTile(40), 0, Qt::AlignHCenter);
    ec->addSpacing(12);
    _emptyText = new DesktopText(QString(), [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 14;
        s.color = DesktopLayoutTokens::neutralMutedColor(c);
        return s;
    });
    _emptyText->setAlignment(Qt::AlignHCenter);
    ec->addWidget(_emptyText);
    ec->addStretch(1);
    pages->addWidget(_empty);
    _grid = new ZorvLinkSetGrid(this);
    pages->addWidget(_grid);
    column->addWidget(area, 1);
}

// The cast holds because the constructor accepts no other controller type. The result can be null,
// which build() checks before using it.
ZorvLinkSetController *ZorvLinkSetView::setController() const {
    return static_cast<ZorvLinkSetController *>(controller());
}

// Asks about visibility relative to this view, so the answer is right even while the dialog itself
// is not on screen.
bool ZorvLinkSetView::showsEmptyState() const { return _empty->isVisibleTo(this); }

// Brings the widgets in line with the controller's present state. It may run any number of times:
// it sets texts and pages and creates nothing.
void ZorvLinkSetView::build() {
    ZorvLinkSetController *c = setController();
    if (!c)
        return;
    const QString text = c->searchController()->text();
    // Quick creation is offered as soon as there is some text, and the label quotes it: typing abc
    // gives 创建墨枢链"abc".
    _quick->setVisible(!text.isEmpty());
    _quick->setLabel(QStringLiteral("创建墨枢链\"") + text + QStringLiteral("\""));
    // An empty list alone is not enough. While loading or after an error the grid stays up,
    // because its footer carries the progress ring and the retry line.
    const bool empty = c->linkSets.isEmpty() && !c->loadState.loading && !c->loadState.error;
    // Adding the grid to the stacked layout made the area its parent, so the layout is reached
    // from there. Putting the grid inside another widget would break this cast.
    auto *pages = static_cast<QStackedLayout *>(_grid->parentWidget()->layout());
    if (empty) {
        _emptyText->setText(text.isEmpty() ? QStringLiteral("暂无墨枢链") : QStringLiteral("未找到相关墨枢链"));
        pages->setCurrentWidget(_empty);
    } else {
        pages->setCurrentWidget(_grid);
    }
    _grid->sync();
}

// Asks the controller for the collection as it stands now before handing it on, since the painted
// card may be out of date. What reaches onChoose is that fresh record, not the one passed in.
void ZorvLinkSetView::choose(const ZorvLinkSet &linkSet) {
    if (_choosing)
        return;
    // Blocks further choices until the check has answered, so a double click or a second Enter
    // does not deliver two collections.
    _choosing = true;
    QPointer<ZorvLinkSetView> self(this);
    fireAndForget([self, linkSet]() -> QCoro::Task<> {
        std::optional<ZorvLinkSet> live;
        try {
            live = co_await self->setController()->stillLive(linkSet);
        } catch (...) {
            // A failed check must lift the block as well, or no card could be chosen again in this
            // dialog. The error itself still travels on.
            if (self)
                self->_choosing = false;
            throw;
        }
        // The view may have been destroyed during the wait, so no member is touched before this
        // test.
        if (!self)
            co_return;
        self->_choosing = false;
        if (!live) {
            showRichTextToast(QStringLiteral("该墨枢链已被删除"), self);
            co_return;
        }
        if (self->onChoose)
            self->onChoose(*live);
    });
}

void ZorvLinkSetView::showCreateDialog() {
    QPointer<ZorvLinkSetView> self(this);
    // Passing no collection opens the dialog for a new one; showEditDialog passes the existing
    // one. In both, the list is reloaded only if the dialog reports that something was stored.
    fireAndForget([self]() -> QCoro::Task<> {
        const bool stored = co_await CreateEditZorvLinkSetDialog::show(self, std::nullopt);
        if (self && stored)
            co_await self->setController()->refresh();
    });
}

void ZorvLinkSetView::showEditDialog(const ZorvLinkSet &linkSet) {
    QPointer<ZorvLinkSetView> self(this);
    fireAndForget([self, linkSet]() -> QCoro::Task<> {
        const bool stored = co_await CreateEditZorvLinkSetDialog::show(self, linkSet);
        if (self && stored)
            co_await self->setController()->refresh();
    });
}

// Takes the collection by value, as the list it came from can change while the question is open.
QCoro::Task<> ZorvLinkSetView::confirmDelete(ZorvLinkSet linkSet) {
    QPointer<ZorvLinkSetView> self(this);
    const QString message = QStringLiteral("确定要删除墨枢链 \"") + linkSet.title.value_or(QString()) +
                            QStringLiteral("\" 吗？此操作不可撤销。");
    const DesktopConfirmOptions options{.danger = true};
    const std::optional<bool> ok =
        co_await DesktopConfirmDialog::show(this, QStringLiteral("确认删除"), message, QStringLiteral("删除"), options);
    // Closing the question without an answer gives an empty optional, which compares unequal to
    // true and so counts as no.
    if (self && ok == true)
        co_await self->setController()->deleteLinkSet(linkSet);
}

// ---- the grid

ZorvLinkSetGrid::ZorvLinkSetGrid(ZorvLinkSetView *view, QWidget *parent) : PaintedCardGrid(gap, gap, parent), _view(view) {
    setObjectName(QStringLiteral("ZorvLinkSetGrid"));
    setFocusPolicy(Qt::StrongFocus);
}

// Returns the column count and how many times wider than high a card is. The limits are exclusive:
// 1200 still gives 3 columns and 600 gives 1.
std::pair<int, double> ZorvLinkSetGrid::layoutFor(double width) {
    if (width > 1200)
        return {4, 2.95};
    if (width > 800)
        return {3, 2.65};
    if (width > 600)
        return {2, 2.6};
    return {1, 3.7};
}

int ZorvLinkSetGrid::cardCount() const { return int(_view->setController()->linkSets.size()); }

int ZorvLinkSetGrid::columnCount() const { return layoutFor(viewport()->width()).first; }

// Takes the gaps off the width, one more than there are columns, and divides by the ratio. A
// viewport of 1000 has 3 columns: (1000 - 48) / 3 is 317.3, and divided by 2.65 gives a height of
// 119. At 300 the single column would come to 74, so the minimum of 96 applies and leaves room for
// the fixed rows of paintCard.
int ZorvLinkSetGrid::cardHeight() const {
    const auto [cols, ratio] = layoutFor(viewport()->width());
    const double w = (viewport()->width() - gap * (cols + 1)) / double(cols);
    return std::max(96, int(w / ratio));
}

// The 28 by 28 click area of the menu button. paintCard draws the 16 pixel icon 6 pixels inside it
// from the same offsets, so change the two together.
QRect ZorvLinkSetGrid::menuRect(int index) const {
    const QRect r = cardRect(index);
    return QRect(r.right() - 36, r.top() + 10, 28, 28);
}

QRect ZorvLinkSetGrid::footerRect() const { return QRect(0, cardsBottom(), viewport()->width(), footerHeight); }

// The order decides when several flags are set: an error hides loading, and loading hides the end
// mark. With none set the footer stays blank.
QString ZorvLinkSetGrid::footerState() const {
    const LoadMoreState &s = _view->setController()->loadState;
    if (s.error)
        return QStringLiteral("retry");
    if (s.loading)
        return QStringLiteral("loading");
    if (s.noMore)
        return QStringLiteral("end");
    return QString();
}

// Repaints the whole viewport, since the cards are painted and not child widgets that could be
// moved. The position then goes to the controller together with the maximum, from which it can
// tell how near the end is.
void ZorvLinkSetGrid::scrollContentsBy(int, int) {
    viewport()->update();
    _view->setController()->onScrollUpdate(verticalScrollBar()->value(), verticalScrollBar()->maximum());
}

// Draws one card from top to bottom at fixed offsets from its rectangle. The index must be valid
// for the controller's list, as it is read without a check.
void ZorvLinkSetGrid::paintCard(QPainter &p, int index, const QRect &r, bool hovered) {
    const ZorvLinkSet &linkSet = _view->setController()->linkSets.at(index);
    // The keyboard's card looks like a hovered one, but only while the grid has the focus.
    hovered = hovered || (index == _current && hasFocus());
    const DesktopTheme &t = currentDesktopTheme();
    const ZorvLinkSetCardController card(linkSet);
    paintOutlinedBox(p, r, 10, hovered ? DesktopLayoutTokens::neutralSurfaceHoverColor(t) : DesktopLayoutTokens::neutralSurfaceColor(t),
                     DesktopLayoutTokens::neutralLineColor(t, 0.10));
    // First row: icon square, title, menu.
    const QRectF tile(r.left() + 12, r.top() + 12, 32, 32);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    p.fillPath(tilePath, DesktopLayoutTokens::primarySoft(t, 0.14));
    LucideIconRenderer::paint(p, tile.adjusted(8, 8, -8, -8),
                              LucideIconRequest{QStringLiteral("infinity"), 16, DesktopLayoutTokens::primaryColor(t)});
    QFont title = font();
    title.setPixelSize(scaledTextPixels(14));
    title.setBold(true);
    p.setFont(title);
    p.setPen(DesktopLayoutTokens::neutralTextColor(t));
    const int menuLeft = r.right() - 36;
    // The title starts 10 pixels right of the icon square (12 + 32 + 10 = 54) and stops 6 pixels
    // before the menu. On a card 300 wide at left 0, the menu starts at 263 and the title gets 203
    // pixels. On a very narrow card the width stops at 0 instead of going negative.
    const QRect titleRect(r.left() + 54, r.top() + 12, std::max(0, menuLeft - r.left() - 60), 32);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(linkSet.title.value_or(QString()), Qt::ElideRight, titleRect.width()));
    LucideIconRenderer::paint(p, QRectF(menuLeft + 6, r.top() + 16, 16, 16),
                              LucideIconRequest{QStringLiteral("ellipsis"), 16, DesktopLayoutTokens::neutralMutedColor(t)});
    if (card.hasDescription()) {
        QFont body = font();
        body.setPixelSize(scaledTextPixels(12));
        p.setFont(body);
        p.setPen(DesktopLayoutTokens::neutralMutedColor(t));
        const QRect d(r.left() + 12, r.top() + 50, r.width() - 24, 18);
        p.drawText(d, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(body).elidedText(card.description(), Qt::ElideRight, d.width()));
    }
    // Bottom: creation time, link badge.
    QFont small = font();
    small.setPixelSize(scaledTextPixels(11));
    p.setFont(small);
    // Time and badge are both placed upwards from this line, so they stay at the bottom whatever
    // the card's height.
    const int bottom = r.bottom() - 12;
    LucideIconRenderer::paint(p, QRectF(r.left() + 12, bottom - 13, 12, 12),
                              LucideIconRequest{QStringLiteral("clock"), 12, DesktopLayoutTokens::neutralFaintColor(t)});
    const QString time = linkSet.createTime ? ZorvDateUtils::formatDateTime(linkSet.createTime) : QStringLiteral("--");
    p.setPen(DesktopLayoutTokens::neutralFaintColor(t));
    p.drawText(QRect(r.left() + 28, bottom - 16, r.width() / 2, 18), Qt::AlignLeft | Qt::AlignVCenter, time);
    const QString badge = card.hasLinks() ? QString::number(linkSet.linkCount) + QStringLiteral("个链接")
                                          : QStringLiteral("暂无链接");
    // The extra 32 pixels are 8 of padding, 12 for the icon, 4 between icon and text, and 8 of
    // padding at the end. The text offsets of 24 and 8 below rely on the same sum.
    const int bw = QFontMetrics(small).horizontalAdvance(badge) + 32;
    const QRectF badgeRect(r.right() - 12 - bw, bottom - 20, bw, 22);
    QPainterPath pill;
    pill.addRoundedRect(badgeRect, 11, 11);
    const QColor accent = DesktopLayoutTokens::primaryColor(t);
    p.fillPath(pill, card.hasLinks() ? DesktopLayoutTokens::primarySoft(t, 0.14)
                                     : (t.isDark() ? DesktopLayoutTokens::neutralSurfaceSoftColor(t) : QColor(0xFFF0F1F3)));
    const QColor fg = card.hasLinks() ? accent : DesktopLayoutTokens::neutralMutedColor(t);
    LucideIconRenderer::paint(p, QRectF(badgeRect.left() + 8, badgeRect.top() + 5, 12, 12),
                              LucideIconRequest{card.hasLinks() ? QStringLiteral("link") : QStringLiteral("unlink"), 12, fg});
    p.setPen(fg);
    p.drawText(badgeRect.adjusted(24, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, badge);
}

void ZorvLinkSetGrid::paintBelowCards(QPainter &p, const QRect &r) {
    const DesktopTheme &t = currentDesktopTheme();
    const QString state = footerState();
    QFont f = font();
    f.setPixelSize(scaledTextPixels(12));
    p.setFont(f);
    if (state == QStringLiteral("retry")) {
        p.setPen(DesktopLayoutTokens::primaryColor(t));
        const QString text = QStringLiteral("加载失败，点击重试");
        const int w = QFontMetrics(f).horizontalAdvance(text);
        LucideIconRenderer::paint(p, QRectF(r.center().x() - w / 2.0 - 20, r.center().y() - 7, 14, 14),
                                  LucideIconRequest{QStringLiteral("refresh-cw"), 14, DesktopLayoutTokens::primaryColor(t)});
        p.drawText(r, Qt::AlignCenter, text);
    } else if (state == QStringLiteral("loading")) {
        p.setPen(QPen(DesktopLayoutTokens::primaryColor(t), 2));
        // Qt counts arc angles in sixteenths of a degree, so this is a three-quarter ring. It does
        // not turn by itself.
        p.drawArc(QRectF(r.center().x() - 8, r.center().y() - 8, 16, 16), 0, 270 * 16);
    } else if (state == QStringLiteral("end")) {
        p.setPen(DesktopLayoutTokens::neutralFaintColor(t));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("没有更多了"));
    }
}

// Tests the targets from special to general: the retry footer, then the card, then the menu button
// inside that card. A click on the menu button must return early, or it would also choose the
// collection.
void ZorvLinkSetGrid::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    ZorvLinkSetController *c = _view->setController();
    if (footerState() == QStringLiteral("retry") && footerRect().contains(pos)) {
        // Clearing the error before loading takes the footer out of its retry state, so another
        // click there does not start a second load unless this one fails too.
        c->loadState.error = false;
        fireAndForget(c->loadMore());
        return;
    }
    const int i = cardAt(pos);
    if (i < 0)
        return;
    if (menuRect(i).contains(pos)) {
        openCardMenu(i);
        return;
    }
    _view->choose(c->linkSets.at(i));
}

void ZorvLinkSetGrid::openCardMenu(int index) {
    ZorvLinkSetController *c = _view->setController();
    if (index < 0 || index >= c->linkSets.size())
        return;
    // A copy, because the list may be reloaded while the menu is open and the index could then
    // mean another collection.
    const ZorvLinkSet linkSet = c->linkSets.at(index);
    QPointer<ZorvLinkSetView> view(_view);
    QPointer<ZorvLinkSetGrid> grid(this);
    const QList<DesktopPopupMenuEntry> entries{
        desktopPopupMenuItem(QStringLiteral("pencil"), QStringLiteral("编辑"), QStringLiteral("edit")),
        desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"),
                             DesktopPopupMenuItemOptions{.danger = true})};
    // The menu's position is taken from the button's bottom right corner, 180 pixels to the left
    // and 4 down, in screen coordinates.
    const QPointF global = QPointF(viewport()->mapToGlobal(menuRect(index).bottomRight())) + QPointF(-180, 4);
    QWidget *anchor = viewport();
    fireAndForget([view, grid, anchor, entries, global, linkSet]() -> QCoro::Task<> {
        const QVariant chosen = co_await showDesktopMenu(anchor, entries, DesktopMenuPosition::at(anchor, global));
        if (!view)
            co_return;
        if (!chosen.isValid()) {
            // Closed without a choice: the keyboard goes back to the cards it came from.
            if (grid && grid->isVisible() && !QApplication::focusWidget())
                grid->setFocus(Qt::PopupFocusReason);
            co_return;
        }
        // The menu has just the two entries, so a valid choice other than edit is the deletion,
        // which still asks for confirmation.
        if (chosen.toString() == QStringLiteral("edit"))
            view->showEditDialog(linkSet);
        else
            co_await view->confirmDelete(linkSet);
    });
}

void ZorvLinkSetGrid::focusInEvent(QFocusEvent *event) {
    PaintedCardGrid::focusInEvent(event);
    // Gives the keyboard a starting card the first time the focus arrives. With an empty list the
    // index stays at -1.
    if (_current < 0 && cardCount() > 0)
        _current = 0;
    viewport()->update();
}

void ZorvLinkSetGrid::keyPressEvent(QKeyEvent *e) {
    const int count = cardCount();
    if (count == 0) {
        PaintedCardGrid::keyPressEvent(e);
        return;
    }
    const int columns = std::max(1, columnCount());
    // The list may have shrunk since the last key. With the current card at 7 and 5 cards left,
    // movement starts from 4; from -1 it starts at 0.
    int next = std::clamp(_current, 0, count - 1);
    switch (e->key()) {
    case Qt::Key_Left:
        next = std::max(0, next - 1);
        break;
    case Qt::Key_Right:
        next = std::min(count - 1, next + 1);
        break;
    case Qt::Key_Up:
        // In the top row the card stays where it is: with 3 columns, 4 goes up to 1, and 1 stays
        // at 1.
        next = next - columns >= 0 ? next - columns : next;
        break;
    case Qt::Key_Down:
        // Down may land in another column when the last row is short: with 3 columns and 8 cards,
        // 5 goes to 7, the last card.
        next = std::min(count - 1, next + columns);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key repeats, and just the first press may choose.
        if (!e->isAutoRepeat())
            _view->choose(_view->setController()->linkSets.at(next));
        e->accept();
        return;
    case Qt::Key_Menu:
    // F10 without Shift is left to the base class.
    case Qt::Key_F10:
        // The menu key or Shift+F10: the card's "⋮" menu, for the card the keyboard is on.
        if (e->key() == Qt::Key_F10 && !(e->modifiers() & Qt::ShiftModifier)) {
            PaintedCardGrid::keyPressEvent(e);
            return;
        }
        e->accept();
        // Makes the clamped card the current one first, so the highlighted card is the one the
        // menu acts on.
        _current = next;
        viewport()->update();
        if (!e->isAutoRepeat())
            openCardMenu(next);
        return;
    default:
        PaintedCardGrid::keyPressEvent(e);
        return;
    }
    e->accept();
    _current = next;
    // The current card in view.
    const QRect r = cardRect(_current);
    // The rectangle is relative to the viewport, so a negative top means the card is cut off
    // above. Scrolled to 200 with a top of -30, the bar goes to 158 and the card ends up 12 below
    // the edge. A card cut off below is moved up until a gap of 12 is left under it.
    if (r.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + r.top() - gap);
    else if (r.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + r.bottom() - viewport()->height() + gap);
    viewport()->update();
}

} // namespace zorv
