/*
 * Holds the tab list, the selection and the drag state behind a tab strip and passes changes on.
 * Methods that select or reorder first update this state, then steer the pages through
 * pageController and, where the selection moved, the strip through scrollController. Pages are
 * requested by index while the selection is held by pointer, so the index is sent again after tabs
 * are added, removed or moved. Widths are measured on demand and stored in the tabs, and
 * scrollToCenter() relies on the stored values.
 */
#include "zorv_ui/reorderable_tab_controller.h"

#include "kit_curves.h"
#include "zorv_ui/app_color.h"
#include "zorv_ui/text_scale.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace zorv::ui {

// The tab.

QFont TabItem::titleStyle() {
    QFont font = QApplication::font();
    font.setPixelSize(scaledTextPixels(12));
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

// Stores the width in the tab as well as returning it; getTabWidth() reads the stored one from
// then on.
QSizeF TabItem::measureTitleSize() {
    const QSizeF text = QFontMetricsF(titleStyle()).size(0, title.value_or(QString()));
    const double w = std::min(text.width() + ReorderableTabController::tabWidthPadding,
                              ReorderableTabController::maxTabWidth);
    width = w;
    return {w, text.height() + 16};
}

QWidget *TabItem::buildTitleWidget(QWidget *context) {
    if (titleBuilder)
        return titleBuilder(context, *this);
    auto *label = new QLabel(title.value_or(QString()));
    label->setFont(titleStyle());
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, appColor().textColor());
    label->setPalette(palette);
    return label;
}

// The page controller.

PageController::PageController(int initialPage, QObject *parent) : QObject(parent), _page(std::max(0, initialPage)) {}

void PageController::jumpToPage(int page) {
    // Stored first, so the new value is in place when listeners run. The signal goes out even for
    // an unchanged number, because after a removal the same index can stand for another tab's
    // page.
    _page = std::max(0, page);
    Q_EMIT pageRequested(_page, 0, QEasingCurve());
}

void PageController::animateToPage(int page, int durationMs, const QEasingCurve &curve) {
    _page = std::max(0, page);
    Q_EMIT pageRequested(_page, durationMs, curve);
}

bool FocusScopeNode::hasFocus() const {
    QWidget *focus = QApplication::focusWidget();
    return scope && focus && (focus == scope || scope->isAncestorOf(focus));
}

// The controller.

ReorderableTabController::ReorderableTabController(QList<TabItemPtr> initialTabs, QObject *parent)
    : MvcController(parent), tabs(std::move(initialTabs)) {
    if (!tabs.isEmpty())
        selected = tabs.first();
    pageController = std::make_shared<PageController>(selectedIndex());
}

ReorderableTabController::~ReorderableTabController() = default;

// Gives 0 when nothing is selected and -1 when the selected tab is not in the list, so a caller
// that needs a real tab has to check selected too.
int ReorderableTabController::selectedIndex() const { return selected ? int(tabs.indexOf(selected)) : 0; }

int ReorderableTabController::dragItemIndex() const { return dragItem ? int(tabs.indexOf(dragItem)) : 0; }

TabItemPtr ReorderableTabController::getItem(const QString &id) const {
    for (const TabItemPtr &tab : tabs)
        if (tab->id == id)
            return tab;
    return nullptr;
}

double ReorderableTabController::getTabWidth(int index) const {
    if (index < 0 || index >= tabs.size())
        return 0;
    TabItem &tab = *tabs[index];
    return tab.width ? *tab.width : tab.measureTitleSize().width();
}

double ReorderableTabController::calculateTotalWidth() const {
    double total = 0;
    for (int i = 0; i < tabs.size(); ++i)
        total += getTabWidth(i);
    return total;
}

double ReorderableTabController::tabLeft(int index) const {
    double left = 0;
    for (int i = 0; i < index && i < tabs.size(); ++i)
        left += getTabWidth(i);
    return left;
}

double ReorderableTabController::getIndicatorPosition() const {
    const int index = selectedIndex();
    if (index >= tabs.size() || index < 0 || !selected)
        return 0;
    return tabLeft(index);
}

double ReorderableTabController::getIndicatorWidth() const {
    const int index = selectedIndex();
    if (index >= tabs.size() || index < 0 || !selected)
        return 0;
    return getTabWidth(index);
}

void ReorderableTabController::selectAt(int index) {
    selected = tabs.value(index);
    if (onSelectChanged)
        onSelectChanged(index);
}

void ReorderableTabController::addTab(TabItemPtr tab) {
    tabs.append(std::move(tab));
    selected = tabs.last();
    if (onSelectChanged)
        onSelectChanged(selectedIndex());
    // The new tab's page is not in the cache yet, so the view cannot show it now; the page
    // controller keeps the number and the view's build() shows that page.
    if (pageController->hasClients())
        pageController->jumpToPage(selectedIndex());
    updateView();
    // After the strip has laid the new tab out.
    QTimer::singleShot(0, this, [this] { scrollToCenter(selectedIndex()); });
}

void ReorderableTabController::removeTab(const TabItemPtr &tab) {
    if (!tab)
        return;
    if (QPointer<QWidget> page = pageCache.take(tab->id))
        page->deleteLater();
    const int index = int(tabs.indexOf(tab));
    if (index < 0)
        return;
    const bool wasSelected = selected == tab;
    tabs.removeAt(index);
    if (wasSelected) {
        if (!tabs.isEmpty()) {
            // The tab that moved into the gap is next, or else the new last one: of A, B, C,
            // removing B selects C at 1, and removing C selects B at 1.
            const int next = std::min(index, int(tabs.size()) - 1);
            selected = tabs[next];
            if (pageController->hasClients())
                pageController->jumpToPage(next);
            if (onSelectChanged)
                onSelectChanged(next);
            scrollToCenter(next);
        } else {
            selected = nullptr;
        }
    }
    // Needed for an unselected tab as well: with C selected in A, B, C, removing A moves C from
    // index 2 to 1, and the page number has to follow.
    if (!tabs.isEmpty() && pageController->hasClients())
        pageController->jumpToPage(selectedIndex());
    updateView();
}

void ReorderableTabController::setSelectTab(const QString &id) {
    const TabItemPtr tab = getItem(id);
    if (!tab)
        return;
    selected = tab;
    const int index = selectedIndex();
    if (onSelectChanged)
        onSelectChanged(index);
    scrollToCenter(index);
    if (pageController->hasClients())
        pageController->jumpToPage(index);
    updateView();
}

void ReorderableTabController::handleTabTap(const TabItemPtr &tab) {
    selected = tab;
    const int index = selectedIndex();
    if (onSelectChanged)
        onSelectChanged(index);
    scrollToCenter(index);
    if (pageController->hasClients())
        pageController->animateToPage(index, slideMs, kitEaseCurve());
    updateView();
}

void ReorderableTabController::handleReorder(int from, int to) {
    if (from < 0 || from >= tabs.size())
        return;
    const TabItemPtr moved = tabs.takeAt(from);
    // The target counts positions before the removal, so it drops by one when the tab came from
    // its left: in A, B, C, D a move from 0 to 3 gives B, C, A, D.
    if (from < to)
        --to;
    to = std::clamp(to, 0, int(tabs.size()));
    tabs.insert(to, moved);
    // The page on screen stays the selected tab's even when another tab moved past it.
    if (pageController->hasClients())
        pageController->jumpToPage(selectedIndex());
    updateView();
}

void ReorderableTabController::scrollToCenter(int index) {
    if (!scrollController->hasClients())
        return;
    // Reads stored widths only: a tab not measured yet counts as 0, which is why addTab() waits
    // for the strip. With five tabs of 100 in a bar of 300, index 2 gives 200 + 50 - 150 = 100,
    // while index 4 gives 300 and is held at the extent of 200.
    double x = 0;
    for (int i = 0; i < index && i < tabs.size(); ++i)
        x += tabs[i]->width.value_or(0);
    const double w = index >= 0 && index < tabs.size() ? tabs[index]->width.value_or(0) : 0;
    const double target =
        std::clamp(x + w / 2 - barSize.width() / 2, 0.0, std::max(0.0, scrollController->maxScrollExtent()));
    scrollController->animateTo(target, scrollToCenterMs, kitEaseInOutCurve());
}

// Dragging.

void ReorderableTabController::dragStart(int index, double globalX) {
    if (index < 0 || index >= tabs.size())
        return;
    dragItem = tabs[index];
    dragStartIndex = index;
    dragStartX = globalX;
    dragX = globalX;
    isDragging = true;
    dragStartLeft = tabLeft(index);
    dragLeft = dragStartLeft;
    updateView();
}

void ReorderableTabController::dragUpdate(double globalX) {
    if (!isDragging)
        return;
    dragX = globalX;
    // Counted from the start of the drag, so reorders in between do not disturb the copy: left
    // 100, grabbed at 640 and now at 655 gives 115.
    dragLeft = dragStartLeft + dragX - dragStartX;
    calculateDragItemPosition();
    updateView();
}

void ReorderableTabController::calculateDragItemPosition() {
    const int current = dragItemIndex();
    if (!dragItem || current < 0)
        return;
    // The copy's centre picks the place: in the left half of tab k it goes before k, in the right
    // half after it. With A, B, C of 100 each, A dragged to a centre of 160 gets target 2, and
    // handleReorder(0, 2) yields B, A, C. A centre beyond either end of the strip changes nothing.
    const double centre = dragLeft + getTabWidth(current) / 2;
    int target = current;
    double s = 0;
    for (int k = 0; k < tabs.size(); ++k) {
        const double w = getTabWidth(k);
        if (s <= centre && centre <= s + w / 2) {
            target = k;
            break;
        }
        if (s + w / 2 < centre && centre <= s + w) {
            target = std::min(k + 1, int(tabs.size()));
            break;
        }
        s += w;
    }
    if (target != current)
        handleReorder(current, target);
}

void ReorderableTabController::dragEnd() {
    // dragItem stays set, so it says nothing about a running drag without isDragging.
    isDragging = false;
    updateView();
}

// Life cycle.

void ReorderableTabController::onInitState(QWidget *context, MvcView *view) {
    MvcController::onInitState(context, view);
    pageController = std::make_shared<PageController>(selectedIndex());
}

void ReorderableTabController::onDidUpdateWidget(QWidget *context, MvcController *oldController) {
    MvcController::onDidUpdateWidget(context, oldController);
    auto *old = dynamic_cast<ReorderableTabController *>(oldController);
    if (!old)
        return;
    // pageController and pageCache are not taken over, so the view builds pages anew for this
    // controller, while the shared scrollController keeps the scroll position.
    tabs = old->tabs;
    selected = old->selected;
    onSelectChanged = old->onSelectChanged;
    isDragging = old->isDragging;
    dragItem = old->dragItem;
    dragStartIndex = old->dragStartIndex;
    dragStartX = old->dragStartX;
    dragX = old->dragX;
    dragStartLeft = old->dragStartLeft;
    dragLeft = old->dragLeft;
    scrollController = old->scrollController;
    focusScopeNode = old->focusScopeNode;
}

} // namespace zorv::ui
