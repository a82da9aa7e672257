/*
 * Builds the detail page of one collection: a toolbar, a search row, tabs, a list of cards and two
 * create buttons. The widgets are made once in the constructor, and build() then fills them from
 * the controller's state. Cards are made in batches: syncCards() reconciles them with the shown
 * items and lays out the first batch, and scrolling near the end calls appendCards() for the next.
 * User actions go back to the controller, which changes its lists and asks for an update.
 */
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_view.h"
#include "moc_zorv_link_set_detail_view.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/search/desktop/global_search_view.h"
#include "kit/desktop/sideways_strip.h"
#include "features/links_tags/desktop/zorv_link/dialog/quick_create_note_dialog.h"
#include "features/links_tags/desktop/zorv_link/dialog/quick_create_task_dialog.h"
#include "features/links_tags/desktop/zorv_link/widgets/zorv_link_card.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_icon_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zorv {

namespace {

} // namespace

ZorvLinkSetDetailView::ZorvLinkSetDetailView(ZorvLinkSetDetailController *controller, std::function<void()> onClose,
                                             QWidget *parent)
    : ui::MvcView(controller, parent), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("ZorvLinkSetDetailView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _close = desktopIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [this] {
        if (_onClose)
            _onClose();
    });
    auto *tile = new LucideIcon(QStringLiteral("infinity"), 18, DesktopLayoutTokens::primaryColor(currentDesktopTheme()));
    DesktopToolbar::Settings bar;
    bar.leading = tile;
    bar.title = QStringLiteral("墨枢链详情");
    bar.actions = {_close};
    bar.height = 46;
    auto *toolbar = new DesktopToolbar(bar);
    toolbar->setContentsMargins(12, 0, 8, 0);
    _title = toolbar->title();
    column->addWidget(toolbar);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 6, 12, 6);
    searchRow->setSpacing(8);
    DesktopSidebarSearchField::Settings search;
    search.controller = controller->searchController();
    search.hint = QStringLiteral("搜索链接...");
    search.onChanged = [this](const QString &) { detailController()->onSearchChanged(); };
    // The text is emptied before the filter runs, because the controller reads the search text
    // from this same field controller.
    search.onClear = [this] {
        detailController()->searchController()->clear();
        detailController()->onSearchChanged();
    };
    _search = new DesktopSidebarSearchField(search);
    searchRow->addWidget(_search, 1);
    _add = desktopIconButton(QStringLiteral("plus"), QStringLiteral("添加链接"), [this] { showSearchInsertDialog(); });
    searchRow->addWidget(_add);
    column->addLayout(searchRow);

    auto *tabsRow = new QHBoxLayout;
    tabsRow->setContentsMargins(12, 0, 12, 8);
    _tabs = new DesktopSegmentedNav({});
    tabsRow->addWidget(_tabs, 1);
    column->addLayout(tabsRow);

    auto *area = new QWidget;
    _pages = new QStackedLayout(area);
    _loading = new QWidget;
    auto *lc = new QVBoxLayout(_loading);
    lc->addWidget(new NoteProgressIndicator(24), 0, Qt::AlignCenter);
    // The loading page must be added first and the body second: build() picks the body by index 1.
    _pages->addWidget(_loading);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    auto *listPages = new QWidget;
    auto *listStack = new QStackedLayout(listPages);
    DesktopEmptyState::Settings empty;
    empty.icon = QStringLiteral("unlink");
    empty.title = QStringLiteral("暂无链接");
    _empty = new DesktopEmptyState(empty);
    listStack->addWidget(_empty);
    auto *content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(12, 4, 12, 12);
    _column->setSpacing(10);
    // The stretch stays the last entry of the column and keeps a short list at the top.
    // appendCards() inserts at count() - 1 and so relies on it.
    _column->addStretch(1);
    _scroll = makeTransparentList(content);
    // The next batch is added once the position is within 600 of the end: with a maximum of 2000,
    // from 1400 on. Each batch raises the maximum, so the test starts afresh against the longer
    // list.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= _scroll->verticalScrollBar()->maximum() - 600)
            appendCards();
    });
    listStack->addWidget(_scroll);
    bodyColumn->addWidget(listPages, 1);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(12, 8, 12, 12);
    actions->setSpacing(10);
    DesktopButton::Settings note;
    note.icon = QStringLiteral("notebook-pen");
    note.label = QStringLiteral("创建笔记");
    note.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
    note.onPressed = [this] { showQuickCreateNote(); };
    _createNote = new DesktopButton(note);
    // Starts as a copy of the note button's settings, so the style is shared. Icon, label and
    // handler must each be replaced, or the button would act as the first one.
    DesktopButton::Settings task = note;
    task.icon = QStringLiteral("list-plus");
    task.label = QStringLiteral("创建任务");
    task.onPressed = [this] { showQuickCreateTask(); };
    _createTask = new DesktopButton(task);
    actions->addWidget(_createNote, 1);
    actions->addWidget(_createTask, 1);
    bodyColumn->addLayout(actions);
    _pages->addWidget(body);
    column->addWidget(area, 1);
}

// The constructor accepts only this controller type, which is what makes the static cast valid. A
// null controller stays null, and build() tests for that.
ZorvLinkSetDetailController *ZorvLinkSetDetailView::detailController() const {
    return static_cast<ZorvLinkSetDetailController *>(controller());
}

// A count of 3 gives "笔记 3"; zero gives the bare label.
QString ZorvLinkSetDetailView::tabLabel(const QString &label, int count) {
    return count < 1 ? label : label + u' ' + QString::number(count);
}

// The first label counts the shown items and so follows the tab and the search, while the other
// three count the whole collection.
QStringList ZorvLinkSetDetailView::tabLabels() const {
    ZorvLinkSetDetailController *c = detailController();
    return {tabLabel(QStringLiteral("全部"), int(c->shownLinks.size())), tabLabel(QStringLiteral("笔记"), c->noteCount()),
            tabLabel(QStringLiteral("文档"), c->docCount()), tabLabel(QStringLiteral("任务"), c->taskCount())};
}

void ZorvLinkSetDetailView::build() {
    ZorvLinkSetDetailController *c = detailController();
    if (!c)
        return;
    const QString title = c->linkSet ? c->linkSet->title.value_or(QString()) : QString();
    _title->setText(title.isEmpty() ? QStringLiteral("墨枢链详情") : title);
    // Labels, types and icons are matched by index, so a new tab needs an entry at the same place
    // in all three lists and a higher loop bound.
    const QStringList labels = tabLabels();
    const QList<std::optional<QString>> types = {std::nullopt, QStringLiteral("note"), QStringLiteral("doc"),
                                                 QStringLiteral("task")};
    const QStringList icons = {QStringLiteral("layers"), QStringLiteral("notebook-text"), QStringLiteral("file-text"),
                               QStringLiteral("circle-check")};
    QList<DesktopSegmentedNavItem> items;
    for (int i = 0; i < 4; ++i) {
        DesktopSegmentedNavItem item;
        item.label = labels.at(i);
        item.icon = icons.at(i);
        // Two empty optionals compare equal, so the first tab is the selected one when no kind is
        // chosen.
        item.selected = c->type == types.at(i);
        const std::optional<QString> type = types.at(i);
        item.onTap = [this, type] { detailController()->setType(type); };
        items << item;
    }
    _tabs->setItems(items);
    // The title and tabs are already set at this point, but the cards are left as they are until
    // the load has ended.
    if (c->isLoading()) {
        _state = QStringLiteral("loading");
        _pages->setCurrentWidget(_loading);
        return;
    }
    _pages->setCurrentIndex(1);
    // Adding _scroll to the stacked layout made listPages its parent, so the parent's layout is
    // that stack. Wrapping _scroll in another widget would break this cast.
    auto *listStack = static_cast<QStackedLayout *>(_scroll->parentWidget()->layout());
    if (c->shownLinks.isEmpty()) {
        _state = QStringLiteral("empty");
        listStack->setCurrentWidget(_empty);
    } else {
        _state = QStringLiteral("list");
        listStack->setCurrentWidget(_scroll);
    }
    syncCards();
}

// Brings the cards in line with shownLinks while reusing those whose key is still shown. The
// layout order is rebuilt from nothing each time, so a changed item order needs no moves.
void ZorvLinkSetDetailView::syncCards() {
    ZorvLinkSetDetailController *c = detailController();
    QSet<QString> keep;
    for (const ZorvLink &l : std::as_const(c->shownLinks))
        keep.insert(ZorvLinkSetDetailController::cardKey(l));
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (!keep.contains(it.key()) || !it.value()) {
            // Deletion is deferred, so the card still exists when the loop below takes it out of
            // the layout, and a card whose own action led here is not destroyed under its handler.
            if (it.value())
                it.value()->deleteLater();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
    for (ZorvLinkCard *card : std::as_const(_cardOrder))
        if (card)
            _column->removeWidget(card);
    // appendCards() takes its start index from the size of this list, so it has to be empty for
    // the cards to begin again at the first item.
    _cardOrder.clear();
    appendCards();
}

// Each pass adds one entry to _cardOrder, so its size is also the index of the next item to lay
// out. With a batch of 20, 45 items would come as 0 to 19, 20 to 39 and 40 to 44; after that the
// loop has nothing to do and further scrolling adds no card.
void ZorvLinkSetDetailView::appendCards() {
    ZorvLinkSetDetailController *c = detailController();
    const int from = int(_cardOrder.size());
    const int to = std::min<int>(int(c->shownLinks.size()), from + cardBatch);
    for (int i = from; i < to; ++i) {
        const ZorvLink link = c->shownLinks.at(i);
        const QString key = ZorvLinkSetDetailController::cardKey(link);
        QPointer<ZorvLinkCard> card = _cards.value(key);
        if (!card) {
            auto *cc = new ZorvLinkCardController(link, c->targetOf(link));
            cc->spaceId = c->effectiveSpaceId();
            QPointer<ZorvLinkSetDetailView> self(this);
            card = new ZorvLinkCard(cc, [self, link] {
                if (self)
                    fireAndForget(self->confirmRemove(link));
            });
            // The card owns its controller, so deleting the card in syncCards() takes the
            // controller along.
            cc->setParent(card);
            _cards.insert(key, card);
        } else if (ZorvLinkCardController *cc = card->cardController()) {
            // A kept card shows the item and its target as this reload found them.
            cc->takeListed(link, c->targetOf(link));
        }
        _cardOrder << card;
        _column->insertWidget(_column->count() - 1, card);
        card->show();
    }
}

// The callback holds the controller weakly and not the view, so a result tapped after the
// controller has gone is ignored.
void ZorvLinkSetDetailView::showSearchInsertDialog() {
    QPointer<ZorvLinkSetDetailController> c(detailController());
    GlobalSearchView::ShowOptions options;
    options.onResultTap = [c](search::SearchResultPtr result) {
        if (c)
            fireAndForget(c->addLinkFromSearch(result));
    };
    fireAndForget(GlobalSearchView::show(this, options));
}

// Takes the link by value, since the list it came from may be reloaded while the dialog is open.
QCoro::Task<> ZorvLinkSetDetailView::confirmRemove(ZorvLink link) {
    QPointer<ZorvLinkSetDetailView> self(this);
    const QString message =
        QStringLiteral("确定要删除链接 \"") + link.title.value_or(QString()) + QStringLiteral("\" 吗？");
    const DesktopConfirmOptions options{.danger = true};
    const std::optional<bool> ok =
        co_await DesktopConfirmDialog::show(this, QStringLiteral("确认删除"), message, QStringLiteral("删除"), options);
    // The answer is optional: only an explicit yes deletes, while no answer and a refusal both
    // leave the item. The view is tested first, as it may have closed during the dialog.
    if (self && ok == true)
        co_await self->detailController()->removeLink(link);
}

// The dialog hands back the created note, and the controller then links it to the collection; if
// the controller has gone by then, no link is made.
void ZorvLinkSetDetailView::showQuickCreateNote() {
    QPointer<ZorvLinkSetDetailController> c(detailController());
    fireAndForget(QuickCreateNoteView::show(this, [c](ZorvNote note) {
        if (c)
            fireAndForget(c->addCreatedNote(note));
    }));
}

void ZorvLinkSetDetailView::showQuickCreateTask() {
    QPointer<ZorvLinkSetDetailController> c(detailController());
    fireAndForget(QuickCreateTaskController::show(this, [c](ZorvTask task) {
        if (c)
            fireAndForget(c->addCreatedTask(task));
    }));
}

} // namespace zorv
