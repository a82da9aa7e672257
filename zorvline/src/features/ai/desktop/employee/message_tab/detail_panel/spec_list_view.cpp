/*
 * Shows specs as clickable rows and turns what happens on them into calls on the list's
 * controller. SpecListView::build() drops the old content and makes one SpecRow per spec, with
 * closures that hold a copy of the spec and a guarded pointer to the controller. A row does not
 * know the controller: it shows its own copy, tracks hover, and decides on mouse release whether
 * the menu or the spec opens. A rebuild deletes the rows, so code that resumes after a wait or
 * callback must not count on its row.
 */
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_list_view.h"
#include "moc_spec_list_view.cpp"

#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_parts.h"
#include "features/ai/ui/employee/message_tab/detail_panel/spec_list_controller.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

QString SpecRow::relativeTime(const QDateTime &time, const QDateTime &now) { return workItemRelativeTime(time, now); }

// Lays the row out once from its copy of the spec; nothing here updates it later, so a changed
// status or title shows only when the list builds a new row.
SpecRow::SpecRow(SpecItemData spec, Actions actions, QWidget *parent)
    : QWidget(parent), _spec(std::move(spec)), _actions(std::move(actions)) {
    setObjectName(QStringLiteral("specRow"));
    setCursor(Qt::PointingHandCursor);
    const DesktopTheme &c = currentDesktopTheme();
    const ColorScheme scheme = schemeOf(this);
    const bool done = ItemStatusConfig::isCompleted(_spec.status);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    // The icon's closure gets its own copy of the callback, so it does not reach back into the
    // row.
    const auto toggle = _actions.onToggleStatus;
    _status = buildStatusIcon(scheme, _spec.status, 18, [toggle] {
        if (toggle)
            toggle();
    });
    row->addWidget(_status);
    QLabel *title = card_parts::label(_spec.title, {13, 500, done ? DesktopLayoutTokens::mutedColor(c) : DesktopLayoutTokens::textColor(c),
                                                    false, false, true});
    title->setObjectName(QStringLiteral("specTitle"));
    if (done) {
        QFont f = title->font();
        f.setStrikeOut(true);
        title->setFont(f);
    }
    row->addWidget(title, 1);
    // A completed spec drops the priority badge even when its priority is high.
    if (_spec.priority == u"high" && !done) {
        QLabel *high = card_parts::label(QStringLiteral("高"), {10, 700, DesktopLayoutTokens::roseColor(c)});
        high->setObjectName(QStringLiteral("highBadge"));
        QColor fill = DesktopLayoutTokens::roseColor(c);
        fill.setAlphaF(0.12);
        // HexArgb keeps the 12% alpha in the colour's name; the plain name would give an opaque
        // fill.
        high->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px; padding: 0 4px;").arg(fill.name(QColor::HexArgb)));
        row->addWidget(high);
    }
    // A completed spec shows when it was last updated in place of the status badge.
    if (done) {
        QLabel *when = card_parts::label(relativeTime(_spec.updateTime, QDateTime::currentDateTime()),
                                         {11, 400, DesktopLayoutTokens::mutedColor(c)});
        when->setObjectName(QStringLiteral("specTime"));
        row->addWidget(when);
    } else {
        row->addWidget(buildStatusBadge(scheme, _spec.status));
    }
    // The menu icon's slot keeps its width while hidden.
    auto *slot = new QWidget;
    slot->setFixedSize(22, 22);
    auto *slotBox = new QHBoxLayout(slot);
    slotBox->setContentsMargins(0, 0, 0, 0);
    _menu = card_parts::icon(QStringLiteral("ellipsis"), 16, DesktopLayoutTokens::mutedColor(c));
    _menu->setObjectName(QStringLiteral("specMenuButton"));
    // Icon and slot let mouse events through to the row, whose mouseReleaseEvent() tests the
    // slot's area itself.
    _menu->setAttribute(Qt::WA_TransparentForMouseEvents);
    slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    _menu->setVisible(false);
    slotBox->addWidget(_menu);
    row->addWidget(slot);
}

// Mirrors the entries openMenu() builds; a change to one has to be made in the other as well.
QStringList SpecRow::menuLabels() const {
    QStringList labels;
    if (_spec.hasDetailContent())
        labels << QStringLiteral("保存到笔记");
    labels << QStringLiteral("删除");
    return labels;
}

// Waits for the user's choice, then runs the matching callback. The list may be rebuilt while the
// menu is open, hence the guarded pointer taken before the wait.
QCoro::Task<> SpecRow::openMenu() {
    QPointer<SpecRow> self(this);
    const DesktopTheme c = currentDesktopTheme();
    QList<DesktopPopupMenuEntry> entries;
    if (_spec.hasDetailContent())
        entries << desktopPopupMenuItem(QStringLiteral("file-plus"), QStringLiteral("保存到笔记"), QStringLiteral("save"), {.context = c});
    entries << desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"), {.context = c, .danger = true});
    // The anchor is the lower right corner of the icon's slot, in global coordinates.
    const QPointF at = _menu->parentWidget()->mapToGlobal(QPointF(_menu->parentWidget()->width(), _menu->parentWidget()->height()));
    auto opening = showDesktopMenu(this, entries, DesktopMenuPosition::at(this, at));
    const QVariant chosen = co_await std::move(opening);
    if (!self)
        co_return;
    // Copied out of the row, so that the callback still exists if running it deletes the row. A
    // choice other than the two values does nothing.
    const Actions actions = self->_actions;
    if (chosen == QStringLiteral("save") && actions.onSaveToNote)
        actions.onSaveToNote();
    else if (chosen == QStringLiteral("delete") && actions.onDelete)
        actions.onDelete();
}

void SpecRow::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    _hovered = true;
    _menu->setVisible(true);
    update();
}

void SpecRow::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    _hovered = false;
    _menu->setVisible(false);
    update();
}

// Acts on a left release inside the row, so dragging out before letting go cancels the click. The
// slot is a direct child of the row, so its geometry and the event's position share one coordinate
// system.
void SpecRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    QWidget *slot = _menu->parentWidget();
    if (_menu->isVisible() && slot->geometry().contains(event->position().toPoint())) {
        fireAndForget(openMenu());
        return;
    }
    if (_actions.onTap) {
        // Called through a local copy, because opening the spec may delete this row and its
        // members.
        const auto tap = _actions.onTap;
        tap();
    }
}

void SpecRow::paintEvent(QPaintEvent *) {
    if (!_hovered)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::neutralSurfaceHoverColor(currentDesktopTheme()));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

// The outer layout is made once here; build() relies on it and swaps only what is inside.
SpecListView::SpecListView(SpecListController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("SpecListView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

SpecListController *SpecListView::listController() const { return static_cast<SpecListController *>(controller()); }

// Searches the whole subtree, since the rows sit below the scroll area's content; gives an empty
// list while the empty state shows.
QList<SpecRow *> SpecListView::rows() const { return _list ? _list->findChildren<SpecRow *>() : QList<SpecRow *>(); }

void SpecListView::build() {
    SpecListController *c = listController();
    if (!c)
        return;
    // Deleted at once, not later, so old and new content never share the layout. The pointers are
    // cleared because rows() and emptyState() read them.
    delete _empty;
    _empty = nullptr;
    delete _list;
    _list = nullptr;
    if (c->specs.isEmpty()) {
        _empty = DetailPanelParts::emptyState(QStringLiteral("file-text"), QStringLiteral("暂无规格说明"));
        layout()->addWidget(_empty);
        return;
    }
    auto *content = new QWidget;
    _rows = new QVBoxLayout(content);
    _rows->setContentsMargins(8, 8, 8, 8);
    _rows->setSpacing(2);
    // The closures may run after the controller is gone, for instance from a menu left open; each
    // one then does nothing.
    QPointer<SpecListController> guard(c);
    for (const SpecItemData &spec : c->specs) {
        SpecRow::Actions a;
        a.onToggleStatus = [guard, spec] {
            if (guard)
                guard->toggleSpecStatus(spec);
        };
        a.onDelete = [guard, spec] {
            if (guard)
                guard->deleteSpec(spec);
        };
        a.onSaveToNote = [guard, spec] {
            if (guard)
                fireAndForget(guard->saveToNote(spec));
        };
        a.onTap = [guard, spec] {
            if (guard && guard->onSpecTap)
                guard->onSpecTap(spec);
        };
        _rows->addWidget(new SpecRow(spec, std::move(a)));
    }
    // Takes up the spare height, so that a few rows stay at the top.
    _rows->addStretch(1);
    _list = DetailPanelParts::scroll(content);
    layout()->addWidget(_list);
}

} // namespace zorv
