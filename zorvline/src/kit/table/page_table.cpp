/*
 * Shows one page of a controller's rows in a table, with an optional bar of page buttons and a
 * page-size menu below it. The widgets are made once, in the constructor, and later build passes
 * copy the controller's state into them. User input goes the other way: row taps, page presses and
 * size choices call the controller, and the next build picks up its new state. The row generation
 * tells build whether to reset the table or just bind its rows again.
 */
#include "kit/table/page_table.h"
#include "moc_page_table.cpp"

#include "kit/desktop/desktop_combo_box.h"
#include "kit/table/page_table_controller.h"
#include "kit/table/pagination.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/app_color.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

// The controller must not be null, as makeWidgets reads its rows and page state straight away.
ZorvPageTable::ZorvPageTable(ZorvPageTableController *controller, Settings settings, QWidget *parent)
    : ui::MvcView(controller, parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("ZorvPageTable"));
    makeWidgets();
}

ZorvPageTableController *ZorvPageTable::pageController() const {
    return static_cast<ZorvPageTableController *>(controller());
}

QColor ZorvPageTable::headerColorFor(const ColorScheme &scheme) {
    return scheme.brightness == Brightness::dark ? schemeColor(scheme.surface, 0.5) : schemeColor(scheme.surfaceVariant);
}

QColor ZorvPageTable::stripeColorFor(const ColorScheme &scheme) { return schemeColor(scheme.surfaceVariant, 0.3); }

// At alpha 0.1 the tint lies over an odd row's stripe without hiding it, since a row paints its
// stripe first.
QColor ZorvPageTable::selectedColorFor(const ColorScheme &scheme) { return schemeColor(scheme.primary, 0.1); }

void ZorvPageTable::makeWidgets() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ZorvPageTableController *c = pageController();
    ZorvTable::Settings t;
    t.columns = _settings.columns;
    t.editController = c->editController();
    t.rowCount = int(c->rows().size());
    t.loading = c->isLoading();
    // The closures below can run after the controller is gone, so they hold a guarded pointer and
    // test it on each call.
    QPointer<ZorvPageTableController> self(c);
    // The selection is read when a row is bound, so a changed selectedIndex shows after the next
    // rebuild without a call to the table.
    t.rowBuilder = [self](int i) {
        ZorvTableRow r;
        r.index = i;
        r.selected = self && i == self->selectedIndex;
        return r;
    };
    const bool selectable = _settings.rowSelectable;
    t.onRowTap = [self, selectable](int i) {
        if (selectable && self)
            self->updateSelectedRow(i);
    };
    t.verticalController = _settings.verticalController;
    t.horizontalController = _settings.horizontalController;
    _table = new ZorvTable(t, this);
    layout->addWidget(_table, 1);
    // Remembered now, so that the first build binds rows again instead of resetting a table that
    // was just made.
    _builtGeneration = c->rowsGeneration();
    // Without the bar, _pagination and _sizeMenu stay null, which build and choosePageSize test
    // for.
    if (!_settings.showPagination)
        return;

    // The bar: at least as wide as the space it gets, scrolling sideways when wider.
    _bar = new QScrollArea(this);
    _bar->setObjectName(QStringLiteral("ZorvPageTableBar"));
    _bar->setFrameShape(QFrame::NoFrame);
    _bar->setWidgetResizable(true);
    _bar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _bar->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // 56 is the height of 40 shared by buttons and menu plus the margins of 8 above and below.
    _bar->setFixedHeight(56);
    _bar->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(0);
    _pagination = new Pagination(c->page, c->pageTotal, 5, [self](int p) {
        if (self)
            fireAndForget(self->updatePage(p));
    });
    row->addWidget(_pagination);
    row->addStretch(1);
    row->addSpacing(8);
    _sizeMenu = new QComboBox;
    _sizeMenu->setObjectName(QStringLiteral("ZorvPageSizeMenu"));
    for (int size : pageSizes)
        _sizeMenu->addItem(QStringLiteral("%1/page").arg(size), size);
    // A page size outside the list, such as 25, gives index -1, which max turns into 0: the menu
    // then starts on 10/page.
    _sizeMenu->setCurrentIndex(std::max(0, int(pageSizes.indexOf(c->pageSize))));
    _sizeMenu->setFixedHeight(40);
    makeKitComboBox(_sizeMenu, 4);
    // activated follows a user's choice and not setCurrentIndex, so build can move the menu
    // without starting a load.
    connect(_sizeMenu, &QComboBox::activated, this, [this](int index) {
        const QVariant v = _sizeMenu->itemData(index);
        const int size = v.isValid() ? v.toInt() : 20;
        if (auto *c = pageController())
            fireAndForget(c->updatePageSize(size));
    });
    row->addWidget(_sizeMenu);
    _bar->setWidget(content);
    layout->addWidget(_bar);
}

// For 50 the entry at index 2 is chosen; 30 has no entry and changes nothing. The signal is sent
// by hand because setCurrentIndex does not emit it, and the handler behind it starts the load.
void ZorvPageTable::choosePageSize(int size) {
    const int index = _sizeMenu ? _sizeMenu->findData(size) : -1;
    if (index < 0)
        return;
    _sizeMenu->setCurrentIndex(index);
    Q_EMIT _sizeMenu->activated(index);
}

void ZorvPageTable::build() {
    ZorvPageTableController *c = pageController();
    if (!c || !_table)
        return;
    const ColorScheme scheme = schemeOf(this);
    _table->setColours(headerColorFor(scheme), stripeColorFor(scheme), selectedColorFor(scheme));
    _table->setLoading(c->isLoading());
    // The new row count goes in first, because resetIdentity lays the rows out at once.
    if (c->rowsGeneration() != _builtGeneration) {
        _builtGeneration = c->rowsGeneration();
        _table->setRowCount(int(c->rows().size()));
        _table->resetIdentity();
    } else {
        _table->setRowCount(int(c->rows().size()));
        _table->rebuild();
    }
    if (_pagination)
        _pagination->setPages(c->page, c->pageTotal);
    if (_sizeMenu) {
        const int index = _sizeMenu->findData(c->pageSize);
        if (index >= 0 && index != _sizeMenu->currentIndex())
            _sizeMenu->setCurrentIndex(index);
    }
}

} // namespace zorv
