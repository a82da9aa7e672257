/*
 * Opens, closes and restores document pages as tabs in a left and a right strip, and keeps one
 * selected id across both. Opening a new page or closing tabs changes the strips and selectId
 * first and ends in saveLayoutState, which stores the layout as JSON and passes the selection on
 * to the route history, the active group and the page. A strip that closing has emptied is swapped
 * for a new one, so bindTabChanged has to follow each swap, and titles and menus look their strip
 * up or hold it weakly. onInit finds the neighbouring controllers before it restores the stored
 * layout.
 */
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_controller.h"
#include "moc_zorv_doc_content_layout_controller.cpp"
#include "kit/theme/text_scale.h"

#include "core/config/config_service.h"
#include "core/navigation/global_route_history_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/group/content/zorv_doc_content_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_group_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_page_controller.h"
#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/mvc_view.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

// An absent id and an empty one count the same, so callers fall through to their next source.
bool docLayoutHasText(const std::optional<QString> &t) { return t && !t->isEmpty(); }

// The width of a compact tab: icon, gaps and close button around the whole title.
double docCompactTabWidth(const std::optional<QString> &title) {
    const QString text = title && !title->isEmpty() ? *title : QStringLiteral("未命名");
    // Rounded up, so a fractional advance does not cost the last letter its space.
    const double inner = std::ceil(QFontMetricsF(ui::TabItem::titleStyle()).horizontalAdvance(text));
    // The fixed parts add up to 57: a title 80.3 wide counts as 81 and gives 138, unless
    // maxTabWidth is smaller. Painting uses 55 of that around the text, which leaves the title 2
    // to spare.
    return std::min(6 + 16 + 7 + inner + 4 + 16 + 6 + 2, ui::ReorderableTabController::maxTabWidth);
}

// The strip title of one open page: type icon, title and close mark, coloured by
// whether the tab is the selected one of the pane that holds it.
class DocCompactTabTitle : public QWidget {
public:
    // Copies the id and title and keeps no pointer to the tab, so a later rename shows only in a
    // title widget built afterwards.
    DocCompactTabTitle(ZorvDocContentLayoutController *layout, ui::TabItem *tab, QWidget *parent)
        : QWidget(parent), _layout(layout), _tabId(tab->id), _title(tab->title.value_or(QString())) {
        setObjectName(QStringLiteral("DocCompactTabTitle"));
        // Without tracking, Qt sends moves only while a button is down, and the close mark would
        // not react to hovering.
        setMouseTracking(true);
        // Data of another type gives null here and leads to the plain document icon.
        if (const ZorvContentItem *item = tab->dataAs<ZorvContentItem>())
            _icon = ZorvDocContentController::iconForType(item->data.docNodeType);
        else
            _icon = QStringLiteral("file-text");
        if (_title.isEmpty())
            _title = QStringLiteral("未命名");
        // With this widget as the context, the connection ends when the widget is destroyed.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
    }
    const QString &tabId() const { return _tabId; }
    // Painting and the hit tests share this rectangle, so the mark and its click area stay
    // together. At width 138 and height 32 it starts at x 116, y 8.
    QRectF closeRect() const { return QRectF(width() - 6 - 16, (height() - 16) / 2.0, 16, 16); }

protected:
    // Looks the strip up by id on each call, since a tab can move to the other side and an emptied
    // strip is replaced and deleted. Null when the layout is gone or neither strip has the tab.
    ui::ReorderableTabController *pane() const {
        if (!_layout)
            return nullptr;
        for (ui::ReorderableTabController *p : {_layout->primaryTabController, _layout->secondaryTabController})
            if (p && p->getItem(_tabId))
                return p;
        return nullptr;
    }
    // Tests the selection of the tab's own strip, not selectId, so both strips can show a
    // highlighted tab at once.
    bool isSelected() const {
        ui::ReorderableTabController *p = pane();
        return p && p->selected && p->selected->id == _tabId;
    }
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &theme = currentDesktopTheme();
        const bool selected = isSelected();
        const QColor colour =
            selected ? DesktopLayoutTokens::primaryStrongColor(theme) : DesktopLayoutTokens::neutralMutedColor(theme);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double h = height();
        LucideIconRenderer::paint(p, QRectF(6, (h - 16) / 2.0, 16, 16),
                                  {_icon, 16, colour, std::nullopt, devicePixelRatioF()});
        QFont font = ui::TabItem::titleStyle();
        font.setPixelSize(scaledTextPixels(12));
        font.setWeight(selected ? QFont::Bold : QFont::Medium);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        p.setFont(font);
        p.setPen(colour);
        // The text gets what the icon and close mark leave: 83 at width 138. At width 40 the sum
        // is -15, which the clamp turns into 0.
        const QRectF text(6 + 16 + 7, 0, std::max(0.0, double(width() - (6 + 16 + 7) - 4 - 16 - 6)), h);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(_title, Qt::ElideRight, int(text.width())));
        const QRectF close = closeRect();
        if (_closeHovered) {
            p.setPen(Qt::NoPen);
            // Hover and mark are tints of the title colour, so they follow the selection and the
            // theme with it.
            QColor hover = colour;
            hover.setAlphaF(0.12);
            p.setBrush(hover);
            p.drawRoundedRect(close, 8, 8);
        }
        QColor mark = colour;
        mark.setAlphaF(0.72);
        LucideIconRenderer::paint(p, close, {QStringLiteral("x"), 16, mark, std::nullopt, devicePixelRatioF()});
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        const bool over = closeRect().contains(e->position());
        // Repaints only when the pointer crosses the edge of the mark, not on each move.
        if (over != _closeHovered) {
            _closeHovered = over;
            update();
        }
        // An ignored event goes on to the parent, so the strip still sees the pointer move.
        e->ignore();
    }
    void leaveEvent(QEvent *) override {
        _closeHovered = false;
        update();
    }
    // Accepting a press on the close mark keeps it from the strip, which would otherwise receive
    // it as a press on the tab. Other presses go on to the parent.
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && closeRect().contains(e->position())) {
            e->accept();
            return;
        }
        e->ignore();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && closeRect().contains(e->position()) && _layout) {
            e->accept();
            // Closing waits for the next event loop turn, because it can delete this widget while
            // its own handler is still running. The timer therefore uses copies, and with layout
            // as its context it is dropped if the controller is destroyed first.
            QPointer<ZorvDocContentLayoutController> layout = _layout;
            const QString id = _tabId;
            // The strip drops this title as the tab goes.
            QTimer::singleShot(0, layout, [layout, id] {
                if (layout)
                    layout->closeTab(id);
            });
            return;
        }
        e->ignore();
    }
    // Accepted even when no strip is found, so the request does not travel on to the parent.
    void contextMenuEvent(QContextMenuEvent *e) override {
        if (_layout)
            if (ui::ReorderableTabController *p = pane())
                _layout->showTabContextMenu(this, _tabId, p);
        e->accept();
    }

private:
    QPointer<ZorvDocContentLayoutController> _layout;
    QString _tabId;
    QString _title;
    QString _icon;
    bool _closeHovered = false;
};

// The row comes from a factory, so the entry holds just the icon name and label until a widget is
// asked for.
ui::DropMenu docTabMenuEntry(const QString &icon, const QString &label, std::function<void()> action) {
    ui::DropMenu item;
    item.child = [icon, label]() -> QWidget * {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(desktopMenuIcon(icon));
        layout->addWidget(new DesktopMenuText(label), 1);
        return row;
    };
    // The menu is hidden before the action runs, since the action may close the tab whose title
    // the menu is anchored to.
    item.onTap = [action = std::move(action)](QWidget *row) {
        ui::hideDropMenu(row);
        if (action)
            action();
    };
    return item;
}

} // namespace

// Both strips and the split controller exist from here on, and the other methods use them without
// null checks. They are children of this object, which deletes them.
ZorvDocContentLayoutController::ZorvDocContentLayoutController(QObject *parent) : ui::MvcController(parent) {
    primaryTabController = newPane();
    secondaryTabController = newPane();
    splitLayoutController = new ui::SplitLayoutController(this);
    // Bound again at onInit, after the stored layout was restored.
    bindTabChanged();
}

ZorvDocContentLayoutController::~ZorvDocContentLayoutController() = default;

ui::ReorderableTabController *ZorvDocContentLayoutController::newPane() {
    return new ui::ReorderableTabController({}, this);
}

// A selected tab that is no longer in the list counts as none, so a closed page cannot come back
// as the selection.
std::optional<QString> ZorvDocContentLayoutController::selectedIdOf(const ui::ReorderableTabController *pane) {
    if (!pane || !pane->selected || !pane->tabs.contains(pane->selected))
        return std::nullopt;
    return pane->selected->id;
}

ui::ReorderableTabController *ZorvDocContentLayoutController::pane(DocTreePane which) const {
    return which == DocTreePane::primary ? primaryTabController : secondaryTabController;
}

// Compares addresses, not ids, so it finds the strip that holds this very tab object. Null for a
// tab in neither strip, such as one that was made but not yet added.
ui::ReorderableTabController *ZorvDocContentLayoutController::paneOf(const ui::TabItem &tab) const {
    for (ui::ReorderableTabController *p : {primaryTabController, secondaryTabController})
        for (const ui::TabItemPtr &t : p->tabs)
            if (t.get() == &tab)
                return p;
    return nullptr;
}

void ZorvDocContentLayoutController::onInit(QWidget *context, ui::MvcView *) {
    // Controllers set beforehand are kept. The lookups must come before the restore, which needs
    // contentController to build the items and groupController to choose the key.
    if (!groupController)
        groupController = ui::findController<ZorvDocGroupController>(context);
    if (!contentController)
        contentController = ui::findController<ZorvDocContentController>(context);
    restoreLayoutState();
    // The restore can leave the callbacks cleared; without this call, later tab clicks would not
    // reach selectId.
    bindTabChanged();
}

void ZorvDocContentLayoutController::onReplace(QWidget *, ui::MvcController *) {}

// Can be repeated freely, as each call overwrites the callbacks of the current strips. The
// captured pointers are weak, so a callback does nothing once its strip or this controller is
// gone.
void ZorvDocContentLayoutController::bindTabChanged() {
    QPointer<ZorvDocContentLayoutController> self(this);
    for (ui::ReorderableTabController *p : {primaryTabController, secondaryTabController}) {
        QPointer<ui::ReorderableTabController> pane(p);
        p->onSelectChanged = [self, pane](int) {
            if (self && pane)
                self->onTabSelectChange(pane);
        };
    }
}

// The strip that reported last decides the shared selection, whichever side it is on.
void ZorvDocContentLayoutController::onTabSelectChange(ui::ReorderableTabController *pane) {
    const std::optional<QString> id = selectedIdOf(pane);
    // Reselecting the page already recorded causes no config write.
    if (id != selectId) {
        selectId = id;
        saveLayoutState();
    }
}

// Takes the field by reference, so the member itself points to the new strip on return. That strip
// has no selection callback until the caller runs bindTabChanged.
void ZorvDocContentLayoutController::replacePane(ui::ReorderableTabController *&pane) {
    ui::ReorderableTabController *old = pane;
    pane = newPane();
    // Cleared so the old strip cannot report a selection while it waits for deletion. deleteLater
    // lets any of its code that is still on the call stack finish.
    old->onSelectChanged = nullptr;
    old->deleteLater();
}

// The tab carries a full copy of the item. The node in that copy is what the selection, the route
// parameters and the stored layout are later read from.
ui::TabItemPtr ZorvDocContentLayoutController::makeTab(const ZorvContentItem &item) {
    auto tab = std::make_shared<ui::TabItem>();
    tab->id = item.id;
    tab->title = item.title;
    tab->width = docCompactTabWidth(item.title);
    tab->data = item;
    tab->itemBuilder = item.builder;
    QPointer<ZorvDocContentLayoutController> self(this);
    // The strip may ask for a title long after this method has returned, hence the weak pointer to
    // the controller.
    tab->titleBuilder = [self](QWidget *context, ui::TabItem &t) -> QWidget * {
        if (!self)
            return nullptr;
        return self->buildCompactTabTitle(self->paneOf(t), t);
    };
    return tab;
}

QWidget *ZorvDocContentLayoutController::buildCompactTabTitle(ui::ReorderableTabController *, ui::TabItem &tab) {
    return new DocCompactTabTitle(this, &tab, nullptr);
}

void ZorvDocContentLayoutController::showTabContextMenu(QWidget *anchor, const QString &tabId,
                                                        ui::ReorderableTabController *pane) {
    QPointer<ZorvDocContentLayoutController> self(this);
    QPointer<ui::ReorderableTabController> p(pane);
    // The menu can outlive this call. Holding the controller and the strip weakly turns an action
    // into a no-op when either was destroyed while the menu was open.
    auto run = [self, p](std::function<void(ZorvDocContentLayoutController *, ui::ReorderableTabController *)> f) {
        return [self, p, f] {
            if (self && p)
                f(self, p);
        };
    };
    // The first entry needs only the id, as closeTab searches both strips. The others act within
    // the strip the menu was opened on.
    QList<ui::DropMenu> items{
        docTabMenuEntry(QStringLiteral("x"), QStringLiteral("关闭"),
                        run([tabId](auto *s, auto *) { s->closeTab(tabId); })),
        docTabMenuEntry(QStringLiteral("x"), QStringLiteral("关闭其它标签"),
                        run([tabId](auto *s, auto *pp) { s->closeOtherTabs(tabId, pp); })),
        docTabMenuEntry(QStringLiteral("arrow-left"), QStringLiteral("关闭左侧标签"),
                        run([tabId](auto *s, auto *pp) { s->closeTabsToLeft(tabId, pp); })),
        docTabMenuEntry(QStringLiteral("arrow-right"), QStringLiteral("关闭右侧标签"),
                        run([tabId](auto *s, auto *pp) { s->closeTabsToRight(tabId, pp); })),
        docTabMenuEntry(QStringLiteral("x"), QStringLiteral("关闭所有标签"),
                        run([](auto *s, auto *pp) { s->closeAllTabs(pp); })),
    };
    fireAndForget(ui::showDropMenu(anchor, items, editor::Alignment::bottomLeft, 40, 160));
}

// ---------------------------------------------------------------- opening

void ZorvDocContentLayoutController::openContentView(ZorvContentItem item) {
    // Set before a strip changes, so a callback fired by the change already finds the new page as
    // the current one.
    selectId = item.id;
    const QString id = item.id;
    // Without a position, an open page stays on the side where it is, and a page that is not open
    // yet goes to the left strip.
    if (!item.openPosition) {
        for (ui::ReorderableTabController *p : {primaryTabController, secondaryTabController}) {
            if (p->getItem(id)) {
                p->setSelectTab(id);
                // Here the hit goes to an editor that is already open. A tab made by makeTab
                // carries it in its copy of the item instead.
                notifySearchJump(p, item);
                return;
            }
        }
        primaryTabController->addTab(makeTab(item));
        splitLayoutController->restoreSize();
        updateView();
        saveLayoutState();
        return;
    }
    // An explicit side moves the page: it leaves the other strip before it is added or selected
    // here, so it does not end up open on both sides.
    if (*item.openPosition == OpenPosition::left) {
        if (ui::TabItemPtr there = secondaryTabController->getItem(id))
            secondaryTabController->removeTab(there);
        if (!primaryTabController->getItem(id)) {
            primaryTabController->addTab(makeTab(item));
            splitLayoutController->restoreSize();
        } else {
            primaryTabController->setSelectTab(id);
            notifySearchJump(primaryTabController, item);
        }
    } else {
        if (ui::TabItemPtr there = primaryTabController->getItem(id))
            primaryTabController->removeTab(there);
        if (!secondaryTabController->getItem(id)) {
            secondaryTabController->addTab(makeTab(item));
            // The split's primary pane is the right one, so this reveals the strip that was just
            // filled.
            splitLayoutController->showPrimary();
        } else {
            secondaryTabController->setSelectTab(id);
            notifySearchJump(secondaryTabController, item);
        }
    }
    // Set again, because removing or adding a tab above may have run onTabSelectChange and
    // replaced the id.
    selectId = id;
    updateView();
    saveLayoutState();
}

void ZorvDocContentLayoutController::notifySearchJump(ui::ReorderableTabController *pane,
                                                      const ZorvContentItem &item) {
    if (!item.searchItem || !pane)
        return;
    // A tab without a cached page gives null, and the jump is dropped.
    auto *view = qobject_cast<ui::MvcView *>(pane->pageCache.value(item.id).data());
    if (!view)
        return;
    const SearchItem &hit = *item.searchItem;
    // Line numbers above 0 are passed on, so 12 stays 12, while 0 or less becomes "no line".
    const std::optional<int> line = hit.line() > 0 ? std::optional<int>(hit.line()) : std::nullopt;
    // The controller's type tells which editor the page holds; a page with another kind of
    // controller ignores the hit.
    if (auto *rich = dynamic_cast<ZorvRichContentController *>(view->controller()))
        rich->jumpToSearchItem(RichContentSearchItem{hit.type, hit.text, line});
    else if (auto *mind = dynamic_cast<ZorvMindContentController *>(view->controller()))
        mind->jumpToSearchItem(MindContentSearchItem{hit.type, hit.text, std::nullopt, line});
}

// ---------------------------------------------------------------- closing

void ZorvDocContentLayoutController::closeTab(const QString &tabId) {
    // Read before the removal, which may fire a callback that changes selectId.
    const bool wasSelected = selectId == tabId;
    if (ui::TabItemPtr tab = primaryTabController->getItem(tabId)) {
        primaryTabController->removeTab(tab);
        if (wasSelected) {
            // The tab now selected in the same strip comes first, then the other strip's. With
            // neither, selectId becomes empty.
            selectId = selectedIdOf(primaryTabController);
            if (!selectId)
                selectId = selectedIdOf(secondaryTabController);
        }
        if (primaryTabController->tabs.isEmpty()) {
            // The split's names run opposite to the strips': its secondary pane is the left one,
            // so an empty left strip closes that.
            splitLayoutController->closeSecondary();
            replacePane(primaryTabController);
        }
    }
    // Checked independently of the left strip, so an id held by both sides is closed on both.
    if (ui::TabItemPtr tab = secondaryTabController->getItem(tabId)) {
        secondaryTabController->removeTab(tab);
        if (secondaryTabController->tabs.isEmpty()) {
            splitLayoutController->closePrimary();
            replacePane(secondaryTabController);
        }
        if (wasSelected) {
            selectId = selectedIdOf(secondaryTabController);
            if (!selectId)
                selectId = selectedIdOf(primaryTabController);
        }
    }
    // A replaced strip starts without a callback. For a strip that was kept, this just sets the
    // same callback again.
    bindTabChanged();
    updateView();
    saveLayoutState();
    onUpdateSelectItem();
}

// Shared by the bulk closes. `pane` must be one of the two member fields, not a copy, because an
// emptied strip is replaced through it. Refreshing the view and saving are left to the caller.
void ZorvDocContentLayoutController::closeTabsInController(ui::ReorderableTabController *&pane,
                                                           const QStringList &ids) {
    // When nothing is selected, or the selected page is not among the ids, the fallback below is
    // skipped.
    const bool wasSelected = selectId && ids.contains(*selectId);
    for (const QString &id : ids)
        if (ui::TabItemPtr tab = pane->getItem(id))
            pane->removeTab(tab);
    ui::ReorderableTabController *other = pane == primaryTabController ? secondaryTabController : primaryTabController;
    // With A, B and C open and A selected, closing A and B leaves C as the only choice in this
    // strip. Closing all three moves the selection to the other strip's page.
    if (wasSelected) {
        selectId = selectedIdOf(pane);
        if (!selectId)
            selectId = selectedIdOf(other);
    }
    if (pane->tabs.isEmpty()) {
        if (pane == primaryTabController)
            splitLayoutController->closeSecondary();
        else
            splitLayoutController->closePrimary();
        replacePane(pane);
        bindTabChanged();
    }
}

void ZorvDocContentLayoutController::closeAllTabs(ui::ReorderableTabController *pane) {
    // Maps the pointer back to its field, which closeTabsInController needs to swap the strip. A
    // strip that has since been replaced matches neither field, and nothing happens.
    ui::ReorderableTabController **slot = pane == primaryTabController     ? &primaryTabController
                                          : pane == secondaryTabController ? &secondaryTabController
                                                                           : nullptr;
    if (!slot)
        return;
    // The ids are collected first, because removing tabs changes the list being walked.
    QStringList ids;
    for (const ui::TabItemPtr &t : pane->tabs)
        ids << t->id;
    closeTabsInController(*slot, ids);
    updateView();
    saveLayoutState();
}

void ZorvDocContentLayoutController::closeOtherTabs(const QString &tabId, ui::ReorderableTabController *pane) {
    ui::ReorderableTabController **slot = pane == primaryTabController     ? &primaryTabController
                                          : pane == secondaryTabController ? &secondaryTabController
                                                                           : nullptr;
    if (!slot)
        return;
    // The named tab is left out, so a strip that holds it does not become empty and is not
    // replaced.
    QStringList ids;
    for (const ui::TabItemPtr &t : pane->tabs)
        if (t->id != tabId)
            ids << t->id;
    closeTabsInController(*slot, ids);
    updateView();
    saveLayoutState();
}

void ZorvDocContentLayoutController::closeTabsToLeft(const QString &tabId, ui::ReorderableTabController *pane) {
    ui::ReorderableTabController **slot = pane == primaryTabController     ? &primaryTabController
                                          : pane == secondaryTabController ? &secondaryTabController
                                                                           : nullptr;
    if (!slot)
        return;
    const int index = int(pane->tabs.indexOf(pane->getItem(tabId)));
    // Index 0 has nothing to its left, and -1 means the strip does not hold the id. In A, B, C, D,
    // the tab C has index 2, so A and B are closed.
    if (index <= 0)
        return;
    QStringList ids;
    for (int i = 0; i < index; ++i)
        ids << pane->tabs[i]->id;
    closeTabsInController(*slot, ids);
    updateView();
    saveLayoutState();
}

void ZorvDocContentLayoutController::closeTabsToRight(const QString &tabId, ui::ReorderableTabController *pane) {
    ui::ReorderableTabController **slot = pane == primaryTabController     ? &primaryTabController
                                          : pane == secondaryTabController ? &secondaryTabController
                                                                           : nullptr;
    if (!slot)
        return;
    const ui::TabItemPtr tab = pane->getItem(tabId);
    const int index = tab ? int(pane->tabs.indexOf(tab)) : -1;
    // A missing tab and the last tab both stop here. In A, B, C, D, the tab B has index 1, so C
    // and D are closed.
    if (index < 0 || index + 1 >= pane->tabs.size())
        return;
    QStringList ids;
    for (int i = index + 1; i < pane->tabs.size(); ++i)
        ids << pane->tabs[i]->id;
    closeTabsInController(*slot, ids);
    updateView();
    saveLayoutState();
}

// ---------------------------------------------------------------- reading

std::optional<ZorvDocNode> ZorvDocContentLayoutController::getSelectedDocNode() const {
    // Each strip has a selected tab of its own, and only the one whose id is selectId counts. The
    // node is returned as a copy, so changing it does not touch the tab.
    for (ui::ReorderableTabController *p : {primaryTabController, secondaryTabController}) {
        if (p->selected && selectId && p->selected->id == *selectId)
            if (const ZorvContentItem *item = p->selected->dataAs<ZorvContentItem>())
                return item->data;
    }
    return std::nullopt;
}

// Unlike getSelectedDocNode, this also finds pages in background tabs. The left strip is searched
// first.
std::optional<ZorvDocNode> ZorvDocContentLayoutController::findOpenDocNode(const QString &id) const {
    if (id.isEmpty())
        return std::nullopt;
    for (ui::ReorderableTabController *p : {primaryTabController, secondaryTabController})
        if (ui::TabItemPtr tab = p->getItem(id))
            if (const ZorvContentItem *item = tab->dataAs<ZorvContentItem>())
                return item->data;
    return std::nullopt;
}

void ZorvDocContentLayoutController::setTabTitle(const QString &tabId, const QString &title,
                                                 const std::optional<ZorvDocNode> &node) {
    for (ui::ReorderableTabController *p : {primaryTabController, secondaryTabController}) {
        ui::TabItemPtr tab = p->getItem(tabId);
        if (!tab)
            continue;
        tab->title = title;
        // Title and width change together; with the old width, a longer title would be cut short.
        tab->width = docCompactTabWidth(title);
        // The pointer form of any_cast reaches the item stored inside the tab, or gives null for
        // other data. A node changed in place is what the next save writes.
        if (auto *item = std::any_cast<ZorvContentItem>(&tab->data)) {
            item->title = title;
            if (node)
                item->data = *node;
        }
        // A title widget keeps the text it was built with, so the strip has to refresh before the
        // new title can show.
        p->updateView();
        if (contentController)
            contentController->updateTabTitle(p, tabId, title);
    }
}

// ---------------------------------------------------------------- the tree controller's view

QStringList ZorvDocContentLayoutController::treeOpenTabIds(DocTreePane which) const {
    QStringList ids;
    // Tabs without an id are left out; the others keep their strip order.
    for (const ui::TabItemPtr &t : pane(which)->tabs)
        if (!t->id.isEmpty())
            ids << t->id;
    return ids;
}

bool ZorvDocContentLayoutController::treeUpdateTab(DocTreePane which, const QString &id, const QString &title,
                                                   const ZorvDocNode &node) {
    // Changes the tab without refreshing the strip. treeUpdatePaneView does that, so a caller can
    // update several tabs and refresh once. False means this side does not hold the page.
    ui::TabItemPtr tab = pane(which)->getItem(id);
    if (!tab)
        return false;
    tab->title = title;
    tab->width = docCompactTabWidth(title);
    if (auto *item = std::any_cast<ZorvContentItem>(&tab->data)) {
        item->title = title;
        item->data = node;
    }
    return true;
}

void ZorvDocContentLayoutController::treeUpdatePaneView(DocTreePane which) { pane(which)->updateView(); }

// ---------------------------------------------------------------- layout state

QString ZorvDocContentLayoutController::layoutStateKey() const {
    // The loaded repository comes first, then docRepoId, then the group. Repository "r1" gives
    // "doc.repo.state.r1"; with no repository, group "g7" gives "group.doc.state.g7". Another
    // order would look for saved layouts under other keys.
    if (groupController) {
        std::optional<QString> repo;
        if (groupController->groupTabController && groupController->groupTabController->repository &&
            !groupController->groupTabController->repository->uuid.isEmpty())
            repo = groupController->groupTabController->repository->uuid;
        else if (docLayoutHasText(groupController->docRepoId))
            repo = groupController->docRepoId;
        if (repo)
            return kRepoStateKeyPrefix + *repo;
        return kGroupStateKeyPrefix + groupController->docGroupId.value_or(QString());
    }
    return kGroupStateKeyPrefix;
}

// The restore falls back to this key when the current one holds no text. Saving goes to
// layoutStateKey, so an older layout is carried to the current key at the next save.
std::optional<QString> ZorvDocContentLayoutController::legacyLayoutStateKey() const {
    if (groupController && docLayoutHasText(groupController->docGroupId))
        return kGroupStateKeyPrefix + *groupController->docGroupId;
    return std::nullopt;
}

QString ZorvDocContentLayoutController::layoutStateText() const {
    // The restore reads only "type" and "data" of a record. The type string must match the one it
    // checks, and null data makes it skip the tab.
    auto records = [](const ui::ReorderableTabController *p) {
        Json list = Json::array();
        for (const ui::TabItemPtr &t : p->tabs) {
            Json record = Json::object();
            record["id"] = t->id;
            record["title"] = t->title.value_or(QString());
            record["type"] = "ZorvDocNode";
            const ZorvContentItem *item = t->dataAs<ZorvContentItem>();
            record["data"] = item ? item->data.toJson() : Json(nullptr);
            list.push_back(std::move(record));
        }
        return list;
    };
    // Null keeps the left and right slots in place: nothing selected on the left and "b" on the
    // right gives [null, "b"].
    auto idOrNull = [](const std::optional<QString> &id) { return id ? Json(*id) : Json(nullptr); };
    Json state = Json::object();
    const double width = splitLayoutController->layoutWidth;
    // Stored as a share, so it fits an area of another size: 300 of 1200 gives 0.25, which becomes
    // 400 at 1600. Before the first layout the width is not positive, and null avoids the
    // division.
    state["splitPosition"] = width > 0 ? Json(splitLayoutController->position / width) : Json(nullptr);
    state["primaryOpenItems"] = records(primaryTabController);
    state["secondaryOpenItems"] = records(secondaryTabController);
    state["selectItems"] = Json::array({idOrNull(selectedIdOf(primaryTabController)),
                                        idOrNull(selectedIdOf(secondaryTabController))});
    return QString::fromStdString(state.dump());
}

void ZorvDocContentLayoutController::saveLayoutState() {
    configService().writeConfig<QString>(layoutStateKey(), layoutStateText());
    // Each save also passes the selection on, so the route and the group page keep up with the
    // stored layout.
    onUpdateSelectItem();
}

void ZorvDocContentLayoutController::restoreLayoutState() {
    // Items are built through contentController, so without it the stored layout is left
    // untouched.
    if (!contentController)
        return;
    QString text = configService().readConfig<QString>(layoutStateKey(), QString()).value_or(QString());
    if (text.isEmpty())
        if (const std::optional<QString> legacy = legacyLayoutStateKey())
            text = configService().readConfig<QString>(*legacy, QString()).value_or(QString());
    if (text.isEmpty())
        return;
    // With exceptions turned off, malformed text yields a discarded value, which the object check
    // rejects.
    const Json state = Json::parse(text.toStdString(), nullptr, false); // own data: our settings
    // Text that is not layout JSON starts with empty panes.
    if (!state.is_object())
        return;
    // Holds the remembered ids of both sides together; nulls are dropped, so [null, "b"] leaves
    // just "b".
    QStringList selected;
    if (state.contains("selectItems") && state["selectItems"].is_array())
        for (const Json &id : state["selectItems"])
            if (id.is_string())
                selected << QString::fromStdString(id.get<std::string>());
    // Adding tabs must not report selections here: onTabSelectChange would save a half-restored
    // layout over the stored one.
    primaryTabController->onSelectChanged = nullptr;
    secondaryTabController->onSelectChanged = nullptr;
    // Refills one strip and returns the id of the last tab it added that is listed in `selected`,
    // or none.
    auto restorePane = [&](const char *key, ui::ReorderableTabController *p) -> std::optional<QString> {
        std::optional<QString> remembered;
        if (!state.contains(key) || !state[key].is_array())
            return remembered;
        for (const Json &record : state[key]) {
            // A record that fails these checks, or whose node cannot be read below, costs just its
            // own tab; the rest of the list still loads.
            if (!record.is_object() || !record.contains("type") || record["type"] != "ZorvDocNode" ||
                !record.contains("data") || !record["data"].is_object())
                continue;
            std::optional<ZorvDocNode> node;
            try {
                node = ZorvDocNode::fromJson(record["data"]);
            } catch (...) {
                continue;
            }
            // A page listed twice for the same strip is added once, at its first place.
            if (p->getItem(node->uuid))
                continue;
            p->addTab(makeTab(contentController->createContentItem(*node, std::nullopt, std::nullopt)));
            if (selected.contains(node->uuid))
                remembered = node->uuid;
        }
        return remembered;
    };
    const std::optional<QString> left = restorePane("primaryOpenItems", primaryTabController);
    const std::optional<QString> right = restorePane("secondaryOpenItems", secondaryTabController);
    // Kept for later, as the area may have no width yet. A null share sets nothing pending.
    if (state.contains("splitPosition") && state["splitPosition"].is_number())
        pendingSplitFraction = state["splitPosition"].get<double>();
    updateView();
    QPointer<ZorvDocContentLayoutController> self(this);
    // Runs on the next event loop turn. When the restore came from onInit, the callbacks are bound
    // again by then and the tabs are in place to be selected.
    QTimer::singleShot(0, this, [self, left, right] {
        if (!self)
            return;
        self->applyPendingSplit();
        if (left)
            self->primaryTabController->setSelectTab(*left);
        if (right)
            self->secondaryTabController->setSelectTab(*right);
        self->onUpdateSelectItem();
    });
}

void ZorvDocContentLayoutController::applyPendingSplit() {
    // Waits until there is both a share and a width, so calling it too early changes nothing and
    // keeps the share.
    if (!pendingSplitFraction || splitLayoutController->layoutWidth <= 0)
        return;
    splitLayoutController->position = *pendingSplitFraction * splitLayoutController->layoutWidth;
    // The share is used once; otherwise a later call would undo a divider position the user has
    // set since.
    pendingSplitFraction.reset();
    splitSized = true;
    splitLayoutController->updateView();
}

void ZorvDocContentLayoutController::onUpdateSelectItem() {
    GlobalRouteHistoryService &history = GlobalRouteHistoryService::instance();
    // An entry without parameters, or an empty history, is left alone.
    if (history.currentItem() && history.currentItem()->params) {
        const std::optional<ZorvDocNode> node = getSelectedDocNode();
        QVariantMap params;
        std::optional<QString> repo;
        // The selected page's own repository wins over the one the group page shows; the latter
        // serves when no page is selected or its node names none.
        if (node && docLayoutHasText(node->docRepoId))
            repo = node->docRepoId;
        else if (groupController && groupController->groupTabController &&
                 groupController->groupTabController->repository &&
                 !groupController->groupTabController->repository->uuid.isEmpty())
            repo = groupController->groupTabController->repository->uuid;
        else if (groupController && docLayoutHasText(groupController->docRepoId))
            repo = groupController->docRepoId;
        if (repo)
            params.insert(QStringLiteral("docRepoId"), *repo);
        std::optional<QString> group;
        if (node && docLayoutHasText(node->docGroupId))
            group = node->docGroupId;
        else if (groupController && docLayoutHasText(groupController->docGroupId))
            group = groupController->docGroupId;
        if (group)
            params.insert(QStringLiteral("docGroupId"), *group);
        // Both keys are set even with nothing selected; the invalid QVariant then stands for "no
        // page".
        const QVariant selected = selectId ? QVariant(*selectId) : QVariant();
        params.insert(QStringLiteral("docNodeId"), selected);
        params.insert(QStringLiteral("docNodeContentId"), selected);
        history.updateCurrentParams(params);
    }
    if (groupController) {
        // The active group follows the selected page: a tab of another group's page shows
        // that group in the crumbs and the tree, not the group of the tab shown before.
        if (const std::optional<ZorvDocNode> node = getSelectedDocNode(); node && docLayoutHasText(node->docGroupId))
            groupController->syncActiveDocGroup(node->docGroupId);
        // Comes after syncActiveDocGroup, so the group switch has been asked for before the page
        // reacts to the new selection.
        if (groupController->pageController)
            groupController->pageController->onSelectedDocNodeChanged();
        groupController->updateView();
    }
}

} // namespace zorv
