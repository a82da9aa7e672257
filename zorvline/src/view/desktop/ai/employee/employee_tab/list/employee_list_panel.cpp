/*
 * Shows the employees section: a header with a create button and, unless collapsed, a column of
 * cards. The panel's build() passes the filtered employees, the ids of all listed ones and a card
 * maker to EmployeeCardColumn::setEntries(), which discards outdated cards and calls place().
 * place() makes and positions cards just for rows near the visible part, and painting outside that
 * area queues another place(). Row positions are computed from one shared height, so the column
 * has its full size without having all its cards.
 */
#include "view/desktop/ai/employee/employee_tab/list/employee_list_panel.h"

#include "view/common/ai/employee_list/employee_list_controller.h"
#include "view/desktop/ai/employee/employee_tab/create_employee_dialog.h"
#include "view/desktop/ai/employee/widget/employee_card.h"
#include "widgets/desktop/desktop_button.h"
#include "widgets/desktop/desktop_layout_tokens.h"
#include "widgets/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPaintEvent>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

EmployeeListPanel::EmployeeListPanel(Settings settings, QWidget *parent)
    : ui::MvcView(settings.controller, parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("employeeListPanel"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    QPointer<EmployeeListPanel> self(this);
    // Made before the header because either kind of header takes it as its action.
    _create = new DesktopButton({.icon = QStringLiteral("plus"),
                                 .tooltip = QStringLiteral("创建员工"),
                                 .style = [](const DesktopTheme &) { return DesktopLayoutTokens::sidebarSectionActionButtonStyle(); },
                                 .onPressed = [self] {
                                     if (self)
                                         self->showCreateEmployeeDialog();
                                 },
                                 .iconSize = 20});
    _create->setObjectName(QStringLiteral("createEmployeeButton"));
    // The kind of header is settled here once; a toggle set later would not turn a plain header
    // into a collapsible one.
    if (_settings.onToggle) {
        _header = new DesktopSidebarCollapsibleSectionHeader({.title = QStringLiteral("员工"),
                                                              .collapsed = isCollapsed(),
                                                              .onToggle = [self] {
                                                                  if (!self)
                                                                      return;
                                                                  self->_settings.onToggle();
                                                                  // The toggle changes state kept outside the panel,
                                                                  // so build() runs afterwards to read isCollapsed()
                                                                  // again.
                                                                  if (self)
                                                                      self->build();
                                                              },
                                                              .action = _create});
    } else {
        _header = new DesktopSidebarSectionHeader(QStringLiteral("员工"), _create);
    }
    _header->setObjectName(QStringLiteral("employeeSectionHeader"));
    v->addWidget(_header);
}

EmployeeListController *EmployeeListPanel::listController() const { return static_cast<EmployeeListController *>(controller()); }

QList<EmployeeCard *> EmployeeListPanel::cards() const { return _list ? _list->placedCards() : QList<EmployeeCard *>(); }

QStringList EmployeeListPanel::shownIds() const { return _list ? _list->ids() : QStringList(); }

int EmployeeListPanel::madeCards() const { return _list ? _list->made() : 0; }

void EmployeeListPanel::showCreateEmployeeDialog() {
    EmployeeListController *list = listController();
    if (!list)
        return;
    fireAndForget(CreateEmployeeDialog::show(this, list, _settings.onToast));
}

void EmployeeListPanel::build() {
    EmployeeListController *c = listController();
    if (!c)
        return;
    if (auto *h = qobject_cast<DesktopSidebarCollapsibleSectionHeader *>(_header))
        h->setCollapsed(isCollapsed());
    if (isCollapsed()) {
        // Deleted at once, which clears the guarded pointer: cards() and shownIds() then return
        // empty lists, and the next expanded build makes a new column.
        delete _list.data();
        return;
    }
    if (!_list) {
        _list = new EmployeeCardColumn;
        layout()->addWidget(_list);
    }
    QPointer<EmployeeListController> guard(c);
    auto onSelect = _settings.onSelect;
    QList<EmployeeCardColumn::Entry> entries;
    for (const pilot::AiEmployeeEntity &e : c->filteredEmployees())
        entries.append({e, c->isEmployeeOnline(e.uuid)});
    QSet<QString> listed;
    // Taken from all employees, not the filtered ones, so a card that the search merely filters
    // out is kept for when it matches again.
    for (const pilot::AiEmployeeEntity &e : c->employees())
        listed.insert(e.uuid);
    _list->setEntries(std::move(entries), listed, [onSelect, guard](const EmployeeCardColumn::Entry &entry) {
        // The callbacks carry a copy of the id, so they do not depend on the entry, which is
        // replaced at the next build.
        const QString id = entry.employee.uuid;
        return new EmployeeCard({.employee = entry.employee,
                                 .isSelected = false,
                                 .isOnline = entry.online,
                                 .onTap = [onSelect, id] {
                                     if (onSelect)
                                         onSelect(id);
                                 },
                                 .onDelete = [guard, id] {
                                     if (guard)
                                         fireAndForget(guard->deleteEmployee(id));
                                 }});
    });
}

// ---- column

EmployeeCardColumn::EmployeeCardColumn(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("employeeCards"));
    // The height is dictated by sizeHint(), so the layout must neither stretch nor squeeze the
    // column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int EmployeeCardColumn::rowHeight() const {
    if (_rowHeight <= 0) {
        // Every card has the same height (one name line, one description line).
        EmployeeCard probe({});
        // Measured once on a throwaway card and cached. The minimum of 1 keeps 0 free to mean "not
        // measured yet".
        _rowHeight = std::max(1, probe.sizeHint().height());
    }
    return _rowHeight;
}

QSize EmployeeCardColumn::sizeHint() const {
    const int n = int(_entries.size());
    // Three rows of height 40 give 3 * 40 + 2 * 2 = 124. No rows is a case of its own, since the
    // formula would give -2.
    return {200, n == 0 ? 0 : n * rowHeight() + (n - 1) * kGap};
}

QStringList EmployeeCardColumn::ids() const {
    QStringList out;
    for (const Entry &e : _entries)
        out << e.employee.uuid;
    return out;
}

QList<EmployeeCard *> EmployeeCardColumn::placedCards() const {
    QList<EmployeeCard *> out;
    for (const Entry &e : _entries) {
        const auto it = _cards.constFind(e.employee.uuid);
        if (it != _cards.constEnd() && it->card && it->placed)
            out << it->card;
    }
    return out;
}

void EmployeeCardColumn::setEntries(QList<Entry> entries, const QSet<QString> &listed, CardMaker make) {
    _entries = std::move(entries);
    _make = std::move(make);
    // The cards of employees no longer listed go; a changed record or state makes its card anew.
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (!listed.contains(it.key())) {
            // The guarded pointer may already be null, and deleting null does nothing.
            delete it->card.data();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
    for (const Entry &e : _entries) {
        auto it = _cards.find(e.employee.uuid);
        // Only the outdated card is dropped here; place() makes its successor if the row is near
        // the visible part.
        if (it != _cards.end() && it->card && (it->entry.online != e.online || !(it->entry.employee == e.employee))) {
            delete it->card.data();
            _cards.erase(it);
        }
    }
    updateGeometry();
    // Resized right away instead of waiting for the layout, so that place() sees the column at its
    // new height.
    resize(width(), sizeHint().height());
    place();
}

QRect EmployeeCardColumn::wantedRect() const {
    // The visible part and one screen around it; the top of the column while not shown.
    QRect seen = visibleRegion().boundingRect();
    const int screen = std::max(600, window() ? window()->height() : 600);
    if (seen.isEmpty())
        seen = QRect(0, 0, width(), screen);
    // With a window 800 high and rows 1000 to 1799 in view, the result covers 200 to 2599.
    return seen.adjusted(0, -screen, 0, screen);
}

void EmployeeCardColumn::place() {
    // Cleared first, so that a later paint can queue another call.
    _placeQueued = false;
    const QRect wanted = wantedRect();
    _placedFor = wanted;
    const int h = rowHeight();
    QSet<QString> placed;
    for (int i = 0; i < _entries.size(); ++i) {
        const int top = i * (h + kGap);
        // With h = 40, row 10 starts at 10 * 42 = 420 and ends near 460, so it is skipped when the
        // wanted area begins at 500.
        if (top + h < wanted.top() || top > wanted.bottom())
            continue;
        const Entry &e = _entries[i];
        // Adds an empty record for an id not seen before; its null card pointer then leads to the
        // maker call.
        Card &card = _cards[e.employee.uuid];
        if (!card.card) {
            card.card = _make(e);
            card.card->setParent(this);
            card.entry = e;
            ++_made;
        }
        card.card->setGeometry(0, top, width(), h);
        card.card->show();
        card.placed = true;
        placed.insert(e.employee.uuid);
    }
    // Cards out of reach are hidden and kept, so scrolling back shows them again without making
    // new ones.
    for (auto it = _cards.begin(); it != _cards.end(); ++it)
        if (!placed.contains(it.key()) && it->card) {
            it->placed = false;
            // Asks about visibility relative to the column, so the answer holds even while the
            // column itself is hidden.
            if (it->card->isVisibleTo(this))
                it->card->hide();
        }
}

void EmployeeCardColumn::resizeEvent(QResizeEvent *) {
    // Only the width follows the column; tops and heights come from the row height and do not
    // depend on it.
    for (auto it = _cards.begin(); it != _cards.end(); ++it)
        if (it->card && it->placed)
            it->card->resize(width(), it->card->height());
}

void EmployeeCardColumn::paintEvent(QPaintEvent *event) {
    // A scroll that reveals rows without cards places them on the next turn.
    if (!_placeQueued && !_placedFor.contains(event->rect())) {
        _placeQueued = true;
        QPointer<EmployeeCardColumn> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->place();
        });
    }
}

// Until now the visible region was empty and the top of the column was assumed; the real visible
// part can be used from here on.
void EmployeeCardColumn::showEvent(QShowEvent *) { place(); }

} // namespace zorv
