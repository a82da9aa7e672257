/*
 * Shows the repository list of the phone's document page and loads its data page by page, with
 * tags, counts and a heat map beside it. The controller fetches in coroutines, writes the results
 * into its public fields and calls updateView; the page's build then turns those fields into
 * cards, reusing the ones it has. Both sides share the scroll bar: the page reports movement, and
 * the controller saves the position and asks for the next page near the end. Since a controller
 * can be destroyed or a newer load started during any wait, results are checked against a guarded
 * pointer and, for the list and the heat map, a generation number before they are stored.
 */
#include "features/doc/mobile/mobile_doc_page.h"
#include "moc_mobile_doc_page.cpp"

#include "core/navigation/navigation_helper.h"
#include "features/doc/service/doc_service.h"
#include "features/sync/service/zorv_sync_utils.h"
#include "core/utils/zorv_date_utils.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "features/doc/mobile/widgets/mobile_doc_card.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QDebug>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

// ---- controller ----

MobileDocController::MobileDocController(QObject *parent) : DocSyncRefreshMixin<ui::MvcController>(parent) {}

MobileDocController::~MobileDocController() = default;

// The service is looked up on first use and the pointer kept; one that is already set is used as
// it is.
DocServiceImpl &MobileDocController::docService() {
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

QString MobileDocController::syncRefreshSpaceId() const {
    // The const is cast away because docService may fill its cached pointer.
    return const_cast<MobileDocController *>(this)->docService().spaceId();
}

void MobileDocController::onInitState(QWidget *context, ui::MvcView *view) {
    DocSyncRefreshMixin<ui::MvcController>::onInitState(context, view);
    initSyncRefresh();
    fireAndForget(reload());
}

QCoro::Task<ZorvResponse> MobileDocController::queryRepositoryPage(std::optional<DocListCursor> cursor,
                                                                    std::optional<QStringList> tagNames) {
    ZorvResponse r = co_await docService().queryDocRepositoryList(std::nullopt, pageSize, std::move(tagNames), cursor);
    co_return r;
}

QCoro::Task<QStringList> MobileDocController::queryRepositoryTags() {
    QStringList t = co_await docService().queryDocRepoTagList();
    co_return t;
}

QCoro::Task<ZorvResponse> MobileDocController::queryDocCount() {
    ZorvResponse r = co_await docService().queryCount();
    co_return r;
}

QCoro::Task<ZorvResponse> MobileDocController::queryDocHeartMap() {
    ZorvResponse r = co_await docService().queryHeartMap();
    co_return r;
}

// Loads everything again without touching the scroll position, unlike reload, which also brings
// back the saved one.
QCoro::Task<> MobileDocController::refresh() {
    QCoro::Task<> load = loadListAndHeatMap(false);
    co_await load;
}

QCoro::Task<> MobileDocController::reload() {
    QCoro::Task<> load = loadListAndHeatMap(true);
    co_await load;
}

// A failure is held back until the view has been updated, so the page shows the state after the
// failed load, and is then passed on to the caller. fetchTags, fetchDocCount and fetchHeartMap
// handle their own query errors, so it normally comes from the list query, and the heat map is
// then skipped.
QCoro::Task<> MobileDocController::loadListAndHeatMap(bool restoreScroll) {
    QPointer<MobileDocController> self(this);
    std::exception_ptr failure;
    try {
        co_await queryDocList();
        if (self)
            co_await fetchHeartMap();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // This only queues a timer, so the scroll position is set after the updateView call below
        // has returned.
        if (restoreScroll)
            restoreScrollPosition();
        updateView();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Tags come first because fetchTags removes selected tags that no longer exist, and fetchDocList
// filters by what is left. The load state is reset up front so that an earlier end or error does
// not block further pages.
QCoro::Task<> MobileDocController::queryDocList() {
    QPointer<MobileDocController> self(this);
    loadMoreState.noMore = false;
    loadMoreState.hasError = false;
    co_await fetchTags();
    if (!self)
        co_return;
    co_await fetchDocCount();
    if (!self)
        co_return;
    co_await fetchDocList(true);
}

QCoro::Task<> MobileDocController::fetchTags() {
    QPointer<MobileDocController> self(this);
    QStringList loaded;
    bool ok = true;
    try {
        loaded = co_await queryRepositoryTags();
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    // After a failed query the selection is kept, since there is no list to compare it with.
    if (!ok) {
        tags.clear();
        co_return;
    }
    tags = loaded;
    // With b and c loaded, a selection of a and b shrinks to b.
    const QSet<QString> known(tags.cbegin(), tags.cend());
    selectTags.removeIf([&known](const QString &t) { return !known.contains(t); });
}

QCoro::Task<> MobileDocController::fetchDocCount() {
    QPointer<MobileDocController> self(this);
    std::optional<ZorvResponse> response;
    try {
        response = co_await queryDocCount();
    } catch (...) {
        response.reset();
    }
    if (!self)
        co_return;
    // A failed count query shows zeros and does not stop the list from loading.
    if (!response) {
        allTotalText = QStringLiteral("0");
        weekTotalText = QStringLiteral("0");
        co_return;
    }
    allTotalText = mobileCountText(response->data, "allTotal");
    weekTotalText = mobileCountText(response->data, "weekTotal");
}

// Loads the first page (reset) or the one after the last row. If a next page starts at generation
// 4 and a first page then raises it to 5, the late answer no longer matches and is dropped, so
// rows of an old filter cannot end up in the new list.
QCoro::Task<> MobileDocController::fetchDocList(bool reset) {
    QPointer<MobileDocController> self(this);
    // A next page goes on from the last row shown (its time and uuid, so rows sharing the
    // time at the page edge are all listed); a first page starts a new generation.
    const quint64 generation = reset ? ++_listGeneration : _listGeneration;
    std::optional<DocListCursor> cursor;
    if (!reset && !docRepoList.isEmpty())
        cursor = DocListCursor::after(docRepoList.last());
    // With no tag selected the filter is left unset instead of being sent as an empty list.
    std::optional<QStringList> tagNames;
    if (!selectTags.isEmpty())
        tagNames = selectTags;
    ZorvResponse response;
    try {
        response = co_await queryRepositoryPage(cursor, tagNames);
    } catch (...) {
        // Only the newest first page may empty the list; a failed next page leaves the shown rows
        // alone. The error goes on to the caller in each case.
        if (self && reset && generation == _listGeneration)
            docRepoList.clear();
        throw;
    }
    if (!self || generation != _listGeneration)
        co_return;
    const bool isList = response.data && response.data->is_object() && response.data->contains("data") &&
                        (*response.data)["data"].is_array();
    // An answer without a data array empties the list on a first page and leaves the rows as they
    // are on a next one.
    if (!isList) {
        if (reset) {
            docRepoList.clear();
            loadMoreState.onLoadEnd();
        }
        co_return;
    }
    QList<ZorvDocRepository> page;
    for (const Json &row : (*response.data)["data"])
        if (row.is_object())
            page.append(ZorvDocRepository::fromJson(row));
    if (reset) {
        docRepoList = page;
        if (page.isEmpty())
            loadMoreState.onLoadEnd();
        co_return;
    }
    if (page.isEmpty()) {
        loadMoreState.onLoadEnd();
        co_return;
    }
    // Rows already shown are skipped by uuid: a, b followed by a page of b, c gives a, b, c.
    QSet<QString> shown;
    for (const ZorvDocRepository &r : std::as_const(docRepoList))
        shown.insert(r.uuid);
    for (const ZorvDocRepository &r : std::as_const(page))
        if (!shown.contains(r.uuid))
            docRepoList.append(r);
}

// When calls overlap, only the one started last may store its result.
QCoro::Task<> MobileDocController::fetchHeartMap() {
    QPointer<MobileDocController> self(this);
    const quint64 generation = ++_heartGeneration;
    QMap<QDate, int> days;
    try {
        const ZorvResponse response = co_await queryDocHeartMap();
        if (response.data && response.data->is_object() && response.data->contains("data"))
            days = mobileHeatMapDays((*response.data)["data"]);
    } catch (...) {
        // The days gathered so far stay.
    }
    if (!self || generation != _heartGeneration)
        co_return;
    // days is a local map that starts empty, so after a failed query or an answer without data
    // this stores an empty map.
    heartMap = days;
}

// Runs one load at a time and stops after the end or an error. The error stays until
// onScrollUpdate sees the list away from its end, so a failing request is not repeated with each
// scroll step.
QCoro::Task<> MobileDocController::loadMore() {
    if (loadMoreState.noMore || loadMoreState.isLoading || loadMoreState.hasError)
        co_return;
    QPointer<MobileDocController> self(this);
    // Remembered before the wait, to notice a first page that starts while this one is loading.
    const quint64 generation = _listGeneration;
    loadMoreState.onLoadStart();
    updateView();
    bool ok = true;
    try {
        co_await fetchDocList(false);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (generation != _listGeneration) {
        // A first page replaced the list meanwhile: this load is void.
        loadMoreState.isLoading = false;
        updateView();
        co_return;
    }
    if (ok) {
        // fetchDocList may have reported the end itself, and that state must not be overwritten
        // with a plain success.
        if (!loadMoreState.noMore)
            loadMoreState.onLoadSuccess();
    } else {
        loadMoreState.onLoadError();
    }
    updateView();
}

// The sync is started but not awaited, so this task ends with the reload and the reload may still
// read data from before the sync.
QCoro::Task<> MobileDocController::syncAndRefresh() {
    fireAndForget(ZorvSyncUtils::syncDocList());
    co_await reload();
}

// Called for each scroll movement that is not caused by a rebuild. Moving away from the end clears
// a load error, which allows another try on the next approach.
void MobileDocController::onScrollUpdate() {
    QScrollBar *bar = scrollController;
    if (!bar)
        return;
    savedScrollOffset = bar->value();
    if (mobileListNearEnd(*bar)) {
        fireAndForget(loadMore());
    } else {
        loadMoreState.hasError = false;
    }
}

// Does nothing until a position has been saved. The bar limits the value to its range, so a list
// that became shorter shows its end.
void MobileDocController::restoreScrollPosition() {
    if (!savedScrollOffset)
        return;
    QPointer<MobileDocController> self(this);
    const int offset = *savedScrollOffset;
    QTimer::singleShot(0, this, [self, offset] {
        if (self && self->scrollController)
            self->scrollController->setValue(offset);
    });
}

void MobileDocController::jumpToTop() {
    QScrollBar *bar = scrollController;
    if (!bar)
        return;
    // The bar owns the animation, so it cannot outlive its target. Each step changes the bar's
    // value, so the saved offset follows it up to 0.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The view is updated before the reload so the new selection shows at once, not only when the
// answer arrives.
void MobileDocController::toggleTag(const QString &tag) {
    if (selectTags.contains(tag))
        selectTags.removeAll(tag);
    else
        selectTags.append(tag);
    updateView();
    fireAndForget(reload());
}

// Picking the selected day again clears the selection.
void MobileDocController::updateSelectDate(const QDate &day) {
    if (selectDate && *selectDate == day)
        selectDate.reset();
    else
        selectDate = day;
    updateView();
    fireAndForget(reload());
}

// ---- page ----

namespace {

// The round floating button with the "plus" icon.
class MobileDocFab : public QWidget {
public:
    explicit MobileDocFab(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setFixedSize(56, 56);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("创建文档仓库"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors c = MobileKitColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The shadow is drawn first and covers y 4 to 56; the button covers 1 to 53, which leaves
        // a strip of 3 visible below it.
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, 0), 16, 16);
        p.setBrush(c.primary);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -3), 16, 16);
        paintMobileIcon(p, QRectF(16, 14, 24, 24), MobileIcon(QStringLiteral("plus")), c.surface);
    }
    // The empty override leaves the press accepted, unlike QWidget's default, so the release is
    // delivered here too.
    void mousePressEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *) override {
        // A copy is called, so the function stays valid if the tap destroys the button.
        const std::function<void()> tap = _onTap;
        if (tap)
            tap();
    }

private:
    std::function<void()> _onTap;
};

// The page's background in the home screens' page colour.
class MobileDocPageSurface : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), MobileHomeSurfaceColors::pageBackground(this));
    }
};

} // namespace

// One function shared by all pages, returned by reference so that other code can install it. It is
// empty until then, which showCreateDocDialog checks.
MobileDocPage::CreatePagePusher &MobileDocPage::createPagePusher() {
    static CreatePagePusher pusher;
    return pusher;
}

// Builds the fixed parts once; the cards come later through build. The controller must not be
// null, because its scroll bar pointer is set here.
MobileDocPage::MobileDocPage(MobileDocController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    QPointer<MobileDocPage> self(this);
    setObjectName(QStringLiteral("MobileDocPage"));
    auto *surface = new MobileDocPageSurface;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    bar->setFixedHeight(52);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 0);
    _menu = mobileDocBarButton(QStringLiteral("menu"), QStringLiteral("菜单"), [self] {
        if (self)
            openMobileMainDrawer(self);
    });
    _menu->setObjectName(QStringLiteral("MobileDocMenu"));
    row->addWidget(_menu);
    auto *title = new MobileKitText(QStringLiteral("文档"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(title, 1, Qt::AlignVCenter);
    _search = mobileDocBarButton(QStringLiteral("search"), QStringLiteral("搜索"), [self] {
        if (self)
            NavigationHelper::navigateToSearch(self, QStringLiteral("文档"));
    });
    _search->setObjectName(QStringLiteral("MobileDocSearch"));
    row->addWidget(_search);
    column->addWidget(bar);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("MobileDocList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    // The bottom space of 72 equals the floating button's height of 56 plus its margin of 16, so
    // the last card can be scrolled clear of it.
    _body = new MobilePagedListBody({.emptyIcon = MobileIcon(QStringLiteral("folder")),
                                     .emptyTitle = QStringLiteral("还没有文档"),
                                     .emptyMessage = QStringLiteral("通过搜索或创建功能创建你的第一个文档"),
                                     .section = QStringLiteral("文档仓库"),
                                     .sectionObjectName = QStringLiteral("MobileDocSection"),
                                     .onRetry = [self] {
                                         if (self && self->docController())
                                             fireAndForget(self->docController()->refresh());
                                     },
                                     .margins = QMargins(16, 8, 16, 0),
                                     .bottomSpace = 72});
    _listBody = _body;
    _cardColumn = _body->cardColumn();
    _scroll->setWidget(_listBody);
    column->addWidget(_scroll, 1);

    auto *touch = new MobileTouchScroll(_scroll);
    // The handler's task lasts as long as syncAndRefresh, so the refresh counts as running until
    // the reload is done.
    touch->setRefreshHandler([self]() -> QCoro::Task<> {
        if (!self || !self->docController())
            co_return;
        QCoro::Task<> sync = self->docController()->syncAndRefresh();
        co_await sync;
    });
    // Changes made while cards are rebuilt are not the user's scrolling. Without the check they
    // would overwrite the saved offset and could start loading another page.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
        if (self && !self->_rebuilding && self->docController())
            self->docController()->onScrollUpdate();
    });
    controller->scrollController = _scroll->verticalScrollBar();

    // The button is a child of the page and in no layout, so it floats over the list; placeFab
    // positions it and keeps it on top.
    _fab = new MobileDocFab(
        [self] {
            if (self)
                fireAndForget(self->showCreateDocDialog());
        },
        this);
    _fab->setObjectName(QStringLiteral("MobileDocCreate"));
    _fab->raise();
}

MobileDocController *MobileDocPage::docController() const { return qobject_cast<MobileDocController *>(controller()); }

QString MobileDocPage::shownState() const { return _body->shownState(); }
QString MobileDocPage::footerState() const { return _body->footerState(); }
QWidget *MobileDocPage::retryButton() const { return _body->retryButton(); }

QCoro::Task<> MobileDocPage::showCreateDocDialog() {
    QPointer<MobileDocPage> self(this);
    // A copy is held for the whole wait, so the function and its captures stay alive even if
    // another one is installed meanwhile.
    const CreatePagePusher push = createPagePusher();
    if (!push) {
        qInfo().noquote() << "the create-repository page is not installed";
        co_return;
    }
    const bool created = co_await push(this);
    // The page may be gone by the time the create page closes, and a cancelled creation needs no
    // new query.
    if (created && self && self->docController())
        co_await self->docController()->refresh();
}

void MobileDocPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    placeFab();
}

// Keeps the button 16 from the right and bottom edges: on a page of 400 by 800 it goes to 328,
// 728.
void MobileDocPage::placeFab() {
    if (!_fab)
        return;
    _fab->move(width() - _fab->width() - 16, height() - _fab->height() - 16);
    _fab->raise();
}

void MobileDocPage::build() {
    MobileDocController *c = docController();
    if (!c)
        return;
    // The controller may still hold another bar or none, so it is pointed at this page's bar
    // before the list is rebuilt.
    if (c->scrollController != _scroll->verticalScrollBar())
        c->scrollController = _scroll->verticalScrollBar();
    rebuildList();
    placeFab();
}

// Expects a controller, which build has checked. When rows a, b, c become b, c, d, the cards of b
// and c are reused, d is made, and a is left over and deleted.
void MobileDocPage::rebuildList() {
    MobileDocController *c = docController();
    const MobileLoadMoreState &state = c->loadMoreState;
    _body->apply(c->docRepoList.isEmpty(), c->isLoading(), state);

    _rebuilding = true;
    // Cards are keyed by uuid: a row keeps its view and gets a new controller with the row.
    QHash<QString, MobileDocCard *> kept;
    QList<MobileDocCard *> order;
    order.reserve(c->docRepoList.size());
    for (const ZorvDocRepository &repo : std::as_const(c->docRepoList)) {
        // A uuid that appears twice gets one card, at its first place.
        if (kept.contains(repo.uuid))
            continue;
        // Taking the card out of _cards means that whatever remains there after the loop has no
        // row any more.
        MobileDocCard *card = _cards.take(repo.uuid);
        if (card) {
            auto *old = card->cardController();
            // Records are compared by their JSON, so an unchanged row keeps its controller and the
            // state in it. The old controller is released only after the card has been given the
            // new one.
            if (!old || old->repository.toJson() != repo.toJson()) {
                auto *next = new MobileDocCardController(repo, card);
                card->setController(next);
                if (old)
                    old->deleteLater();
            }
        } else {
            auto *controller = new MobileDocCardController(repo);
            card = new MobileDocCard(controller);
            // The card's constructor needs the controller first, so ownership is handed to the
            // card afterwards.
            controller->setParent(card);
        }
        kept.insert(repo.uuid, card);
        order << card;
    }
    for (MobileDocCard *gone : std::as_const(_cards)) {
        _cardColumn->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    _cards = kept;
    // The layout is touched only if cards were added, removed or moved; a change inside a record
    // leaves the order equal.
    if (order != _cardOrder) {
        mobilePlaceCardsInOrder(_cardColumn, QList<QWidget *>(order.cbegin(), order.cend()));
        _cardOrder = order;
    }
    _rebuilding = false;
}

} // namespace zorv
