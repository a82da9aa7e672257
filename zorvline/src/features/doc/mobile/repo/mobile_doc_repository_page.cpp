/*
 * Shows one document repository on the phone: its details on a card and its folders below, which
 * can be opened, renamed, deleted or dragged into a new order. The controller loads the
 * repository, then the folders, then the count of documents in each, and calls updateView; the
 * page's build() turns that state into widgets and replaces only the parts whose content key
 * changed. Taps and dialogs on the page call back into the controller, which stores the change and
 * loads again. Nearly all the work is coroutines, so after an await the code checks a QPointer
 * before it touches the page or the controller, since either may have been destroyed meanwhile.
 */
#include "features/doc/mobile/repo/mobile_doc_repository_page.h"
#include "moc_mobile_doc_repository_page.cpp"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "core/utils/zorv_date_utils.h"
#include "features/doc/ui/dialog/doc_repository_dialog.h"
#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "features/doc/ui/repo/dialog/create_group_dialog.h"
#include "kit/settings/settings_controls.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "features/doc/mobile/widgets/mobile_doc_card.h"
#include "kit/mobile/mobile_edge_auto_scroll.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "kit/mobile/mobile_missing_item.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_press.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/theme/color_scheme.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/dialog/mobile_dialog.h"
#include "parts/nav/desktop_menu_bar.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace zorv {

// ---- controller ----

MobileDocRepositoryController::MobileDocRepositoryController(QString repoId, QObject *parent)
    : ui::MvcController(parent), docRepoId(std::move(repoId)) {}

// Falls back to the shared DocService on first use and keeps that pointer; a service already set
// stays in use. The dialogs opened for folders get the same one.
DocServiceImpl &MobileDocRepositoryController::docService() {
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

// Before the repository is loaded, or when it does not exist, this is an empty list and the card
// shows no chip row.
QStringList MobileDocRepositoryController::tags() const {
    return docRepo ? mobileDocTags(docRepo->tags) : QStringList();
}

// Sums the counts of the folders of the last load, so it is 0 until the counts have arrived.
// Folders with 3, 0 and 5 documents give 8.
int MobileDocRepositoryController::docCount() const {
    int sum = 0;
    for (int n : groupDocCounts)
        sum += n;
    return sum;
}

// Two folders holding 3 and 5 documents read "2 个文件夹 · 8 篇文档".
QString MobileDocRepositoryController::summaryLine() const {
    return QString::number(groupList.size()) + QStringLiteral(" 个文件夹 · ") + QString::number(docCount()) +
           QStringLiteral(" 篇文档");
}

void MobileDocRepositoryController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(refresh());
}

// When the view gets a new controller for the same repository, the old one's data, sorting mode
// and service are taken over and nothing is loaded, so the page does not fall back to an empty
// state. A controller for another repository starts with its own load.
void MobileDocRepositoryController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    auto *old = qobject_cast<MobileDocRepositoryController *>(oldController);
    if (old && old->docRepoId == docRepoId) {
        _docService = old->_docService;
        docRepo = old->docRepo;
        groupList = old->groupList;
        isSortingMode = old->isSortingMode;
        groupDocCounts = old->groupDocCounts;
        return;
    }
    fireAndForget(refresh());
}

// Runs the two loads one after the other, and each updates the view by itself, so the details can
// appear before the folders. If the first one throws, the folders are not loaded and the exception
// goes to the caller.
QCoro::Task<> MobileDocRepositoryController::refresh() {
    QPointer<MobileDocRepositoryController> self(this);
    co_await queryDocRepo();
    if (self)
        co_await queryGroupList();
}

QCoro::Task<> MobileDocRepositoryController::queryDocRepo() {
    QPointer<MobileDocRepositoryController> self(this);
    const std::optional<ZorvDocRepository> repo = co_await docService().queryDocRepo(docRepoId);
    if (!self)
        co_return;
    // An empty result is stored too and replaces a repository shown before. If the query throws,
    // this line is not reached and the old value stays.
    docRepo = repo;
    updateView();
}

// Loads the folders, sorts them and then fetches their counts, with one updateView at the end.
QCoro::Task<> MobileDocRepositoryController::queryGroupList() {
    QPointer<MobileDocRepositoryController> self(this);
    // The newest load wins: an older one that ends later is dropped.
    const quint64 generation = ++_groupGeneration;
    const ZorvResponse response = co_await docService().queryDocGroupList(docRepoId, std::nullopt);
    // The check of self must come first: with the controller gone, reading _groupGeneration would
    // touch freed memory. The generation then drops an overtaken answer: if load 4 ends after load
    // 5 has started, 4 no longer equals 5 and its folders are ignored.
    if (!self || generation != _groupGeneration)
        co_return;
    // A response that holds no readable list leaves the old folders and counts in place; the load
    // still counts as completed and the view is still updated.
    if (std::optional<QList<ZorvDocGroup>> groups = docGroupListFromResponse(response)) {
        sortGroups(*groups);
        groupList = *groups;
        co_await fetchGroupDocCounts(*groups, generation);
        if (!self)
            co_return;
    }
    ++completedLoads;
    updateView();
}

// Takes the folders by value because the coroutine is suspended during the query and must not
// depend on a list that may change meanwhile. The generation is that of the calling load, so
// counts for an overtaken list are dropped.
QCoro::Task<> MobileDocRepositoryController::fetchGroupDocCounts(QList<ZorvDocGroup> groups, quint64 generation) {
    QPointer<MobileDocRepositoryController> self(this);
    // One grouped count for every folder; a failure counts 0 for each.
    QStringList uuids;
    uuids.reserve(groups.size());
    for (const ZorvDocGroup &g : std::as_const(groups))
        uuids << g.uuid;
    QHash<QString, int> counts;
    try {
        counts = co_await docService().countDocNodesByGroup(uuids);
    } catch (...) {
        counts.clear();
    }
    if (!self || generation != _groupGeneration)
        co_return;
    // The map is rebuilt from the folders asked for, so a folder that is gone no longer adds to
    // docCount(). Folders missing from the answer get 0: asking for a and b and receiving only a =
    // 3 stores a = 3 and b = 0.
    groupDocCounts.clear();
    for (const QString &uuid : std::as_const(uuids))
        groupDocCounts.insert(uuid, counts.value(uuid, 0));
}

// Uses the sort of DocGroupTabController, so the folders stand in the same order here as in its
// tabs.
void MobileDocRepositoryController::sortGroups(QList<ZorvDocGroup> &groups) {
    DocGroupTabController::sortInTabOrder(groups);
}

// Only switches the mode. The order is stored at each drop by reorderGroups(), so leaving the mode
// has nothing left to save.
void MobileDocRepositoryController::toggleSortingMode() {
    isSortingMode = !isSortingMode;
    updateView();
}

QCoro::Task<> MobileDocRepositoryController::storeGroupOrder(QList<ZorvDocGroup> groups) {
    // Only the places, over the folders as stored: the list's rows may be older than a rename
    // made elsewhere since, and folders deleted elsewhere stay deleted.
    QPointer<MobileDocRepositoryController> self(this);
    // Taken before the list is moved into the service call, because a moved-from list can no
    // longer be relied on for its size.
    const qsizetype count = groups.size();
    const QStringList fields{QStringLiteral("orderIndex")};
    const QList<ZorvDocGroup> stored = co_await docService().updateDocGroupListFields(std::move(groups), fields);
    // The service returns the folders it could update. Five sent and five returned means all is
    // stored; four returned means one was deleted elsewhere, so the user is told and the list is
    // loaded again to drop its row.
    if (!self || stored.size() == count)
        co_return;
    if (onToast)
        onToast(DocServiceImpl::groupDeletedNotice());
    co_await queryGroupList();
}

// Moves a folder to a drop place and stores the new order. oldIndex is a row; newIndex is a gap
// counted while the folder is still in the list, from 0 to the size. Returns false for an oldIndex
// out of range or when storing fails.
QCoro::Task<bool> MobileDocRepositoryController::reorderGroups(int oldIndex, int newIndex) {
    QPointer<MobileDocRepositoryController> self(this);
    if (oldIndex < 0 || oldIndex >= groupList.size())
        co_return false;
    // Taking the folder out shifts the later ones up by one. In A B C D, dropping A (0) at gap 3
    // becomes place 2 and gives B C A D; dropping D (3) at gap 1 keeps 1 and gives A D B C.
    if (oldIndex < newIndex)
        newIndex -= 1;
    newIndex = std::clamp(newIndex, 0, int(groupList.size()) - 1);
    groupList.move(oldIndex, newIndex);
    // Numbers all folders again from 0 without gaps, so the stored places match the rows whatever
    // values they had before.
    for (int i = 0; i < groupList.size(); ++i)
        groupList[i].orderIndex = i;
    // Shows the new order at once, before it is stored, so the dropped folder does not jump back
    // while the service works.
    updateView();
    // The failure is kept in a flag because C++ allows no co_await inside a catch handler, and the
    // recovery below has to await a load.
    bool stored = true;
    try {
        co_await storeGroupOrder(groupList);
    } catch (...) {
        stored = false;
    }
    if (!self)
        co_return stored;
    if (!stored) {
        if (onToast)
            onToast(QStringLiteral("排序保存失败，请稍后重试"));
        try {
            // The rows still show the order that was not saved, so the stored folders are loaded
            // to replace it.
            co_await queryGroupList();
        } catch (...) {
            // The toast said it; the next pull shows the stored order.
        }
    }
    co_return stored;
}

QCoro::Task<> MobileDocRepositoryController::updateGroup(ZorvDocGroup group) {
    // A rename: only the title, over the folder as stored; a folder deleted elsewhere while the
    // dialog was open stays deleted.
    QPointer<MobileDocRepositoryController> self(this);
    const QStringList fields{QStringLiteral("title")};
    const std::optional<ZorvDocGroup> stored = co_await docService().updateDocGroupFields(std::move(group), fields);
    if (!self)
        co_return;
    // No result means the folder no longer exists. The notice is shown, and the refresh below runs
    // in both cases, so the row gets its new title or disappears.
    if (!stored && onToast)
        onToast(DocServiceImpl::groupDeletedNotice());
    co_await refresh();
}

// Takes its own copy of the folder, since the list it came from may be replaced while the deletion
// runs. If the deletion throws, there is no refresh and the caller gets the exception.
QCoro::Task<> MobileDocRepositoryController::deleteGroup(ZorvDocGroup group) {
    QPointer<MobileDocRepositoryController> self(this);
    co_await docService().deleteDocGroup(std::move(group));
    if (self)
        co_await refresh();
}

// ---- page ----

namespace {

// A clickable row of an icon and a text (the meta rows).
class MobileRepoMetaItem : public QWidget {
public:
    // An empty onTap makes a plain label: no hand cursor, and mouse events go on to the parent, so
    // the card below still gets its tap or drag.
    MobileRepoMetaItem(const QString &icon, const QString &text, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(mobileAdaptiveIcon(MobileIcon(icon), MobileKitColors::of(this).onSurfaceVariant, 14));
        _text = new MobileKitText(text, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
        row->addWidget(_text);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }
    MobileKitText *text() const { return _text; }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // Accepting the press makes this item receive the release as well and keeps the press from
        // the card, so a tap on the date does not also open the folder.
        if (_onTap)
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (!_onTap)
            return QWidget::mouseReleaseEvent(event);
        event->accept();
        // Calls a copy, because the tap may lead to this item being destroyed, and the function
        // must outlive its own call.
        const std::function<void()> tap = _onTap;
        tap();
    }

private:
    std::function<void()> _onTap;
    MobileKitText *_text;
};

// The rounded tile behind a folder's icon.
class MobileRepoIconTile : public QWidget {
public:
    explicit MobileRepoIconTile(const QString &icon) : _icon(icon) { setFixedSize(40, 40); }

protected:
    // The colors are looked up at each paint, so a repaint after a theme change picks up the new
    // ones. The 24 px icon starts at 8 to sit in the middle of the 40 px tile: (40 - 24) / 2.
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors c = MobileKitColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(c.primary, 12));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        paintMobileIcon(p, QRectF(8, 8, 24, 24), MobileIcon(_icon), c.primary);
    }

private:
    QString _icon;
};

// A missing title and an empty one both show the placeholder.
QString mobileRepoGroupTitle(const ZorvDocGroup &g) {
    return g.title && !g.title->isEmpty() ? *g.title : QStringLiteral("未命名文件夹");
}

} // namespace

// Builds the fixed frame once: the bar, the scrolling body and the state for a missing repository.
// What depends on data stays empty or hidden until build() fills it. The callbacks hold a QPointer
// to the page, since they can be called after it is gone.
MobileDocRepositoryPage::MobileDocRepositoryPage(MobileDocRepositoryController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    QPointer<MobileDocRepositoryPage> self(this);
    setObjectName(QStringLiteral("MobileDocRepositoryPage"));
    // A store can fail or finish after the user has moved on, so a notice is shown only while this
    // page is visible.
    controller->onToast = [self](const QString &text) {
        if (self && self->isVisible())
            showShellToast(self, text);
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    auto *back = mobileDocBarButton(QStringLiteral("arrow-left"), QStringLiteral("返回"), [self] {
        if (self && Routes::of(self).canPop())
            Routes::of(self).pop();
    });
    back->setObjectName(QStringLiteral("MobileDocRepoBack"));
    row->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    _titleLine = new MobileKitText(QStringLiteral("文档仓库"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    _subtitleLine = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
    titles->addWidget(_titleLine);
    titles->addWidget(_subtitleLine);
    row->addLayout(titles, 1);
    // The repository id is read at the tap, not when the button is made, so the route follows the
    // controller the view has at that moment.
    _searchButton = mobileDocBarButton(QStringLiteral("search"), QStringLiteral("搜索文档"), [self] {
        if (self && self->repositoryController())
            Routes::of(self).push(QStringLiteral("/mobile/doc/repo/") + self->repositoryController()->docRepoId +
                                  QStringLiteral("/search"));
    });
    row->addWidget(_searchButton);
    _moreButton = mobileDocBarButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多操作"), [self] {
        if (self)
            fireAndForget(self->showRepoActionSheet());
    });
    row->addWidget(_moreButton);
    // The done button leaves sorting mode through the same toggle that entered it. build() shows
    // it only while sorting, so it cannot switch the mode on.
    _doneButton = mobileDocBarButton(QStringLiteral("check"), QStringLiteral("完成排序"), [self] {
        if (self && self->repositoryController())
            self->repositoryController()->toggleSortingMode();
    });
    row->addWidget(_doneButton);
    column->addWidget(bar);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("MobileDocRepoScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    _autoScroll = new MobileEdgeAutoScroll(_scroll, 50);
    auto *body = new QWidget;
    auto *bodyBox = new QVBoxLayout(body);
    bodyBox->setContentsMargins(16, 8, 16, 24);
    bodyBox->setSpacing(12);
    _info = new QWidget;
    _info->setObjectName(QStringLiteral("MobileDocRepoInfo"));
    _infoBox = new QVBoxLayout(_info);
    _infoBox->setContentsMargins(0, 0, 0, 0);
    bodyBox->addWidget(_info);
    _banner = new QWidget;
    _banner->setObjectName(QStringLiteral("MobileDocRepoSortBanner"));
    auto *bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(mobileAdaptiveIcon(MobileIcon(QStringLiteral("grip-vertical")), MobileKitColors::of(this).primary, 18));
    bannerRow->addWidget(new MobileKitText(QStringLiteral("排序模式已开启，拖动文件夹调整位置。"), MobileTextStyle::bodySmall, false,
                                           MobileKitText::Role::primary, 2),
                         1);
    bodyBox->addWidget(_banner);
    bodyBox->addWidget(new MobileSectionLabel(QStringLiteral("文档文件夹")));
    _empty = new MobileEmptyState({.icon = MobileIcon(QStringLiteral("folder")), .title = QStringLiteral("还没有文件夹"),
                                   .message = QStringLiteral("创建文件夹来组织你的文档")});
    bodyBox->addWidget(_empty);
    _groupsHost = new QWidget;
    _groupsBox = new QVBoxLayout(_groupsHost);
    _groupsBox->setContentsMargins(0, 0, 0, 0);
    _groupsBox->setSpacing(10);
    bodyBox->addWidget(_groupsHost);
    bodyBox->addStretch(1);
    _scroll->setWidget(body);
    column->addWidget(_scroll, 1);
    // A sibling of the scroll area with the same stretch. build() shows exactly one of the two,
    // and the shown one takes the whole height below the bar.
    _missing = mobileMissingItemBody(this, QStringLiteral("folder-x"), QStringLiteral("文档仓库不存在"),
                                     QStringLiteral("这个文档仓库可能已被删除，或链接已失效。"));
    _missing->hide();
    column->addWidget(_missing, 1);
    auto *touch = new MobileTouchScroll(_scroll);
    // Pulling down awaits both loads, so the handler ends only when the folders are in. self is
    // read only before the await: a coroutine lambda's captures live in the lambda object, not in
    // the coroutine.
    touch->setRefreshHandler([self]() -> QCoro::Task<> {
        if (!self || !self->repositoryController())
            co_return;
        QCoro::Task<> refresh = self->repositoryController()->refresh();
        co_await refresh;
    });
}

// Null when the view has no controller or one of another type, which is why callbacks that run
// later check the result.
MobileDocRepositoryController *MobileDocRepositoryPage::repositoryController() const {
    return qobject_cast<MobileDocRepositoryController *>(controller());
}

void MobileDocRepositoryPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), MobileHomeSurfaceColors::pageBackground(this));
}

// Brings the widgets in line with the controller's state and may run any number of times. It sets
// titles and visibility each time; the costly parts are left to rebuildInfo() and rebuildGroups(),
// which skip their work when nothing changed.
void MobileDocRepositoryPage::build() {
    MobileDocRepositoryController *c = repositoryController();
    if (!c)
        return;
    // A repository that does not exist: its state alone, nothing to search, sort or edit.
    const bool missing = c->isRepoMissing();
    _missing->setVisible(missing);
    _scroll->setVisible(!missing);
    if (missing) {
        _titleLine->setText(QStringLiteral("文档仓库"));
        _subtitleLine->setText(QString());
        // Returning here leaves the info card and the folder items as they were, out of sight in
        // the hidden scroll area. If the repository is found later, the normal path below sets the
        // visibility of these buttons again.
        for (QWidget *w : {_searchButton, _moreButton, _doneButton})
            w->hide();
        return;
    }
    const bool sorting = c->isSortingMode;
    _titleLine->setText(sorting ? QStringLiteral("调整文件夹顺序") : QStringLiteral("文档仓库"));
    _subtitleLine->setText(sorting ? QStringLiteral("拖动排序调整文件夹位置") : c->summaryLine());
    _searchButton->setVisible(!sorting);
    _moreButton->setVisible(!sorting);
    _doneButton->setVisible(sorting);
    _banner->setVisible(sorting);
    rebuildInfo();
    rebuildGroups();
}

// The repository's JSON serves as the key of what is shown. An unchanged repository keeps its
// widgets, so a refresh neither flickers nor destroys a chip while it is being pressed.
void MobileDocRepositoryPage::rebuildInfo() {
    MobileDocRepositoryController *c = repositoryController();
    const QString key = c->docRepo ? QString::fromStdString(c->docRepo->toJson().dump()) : QString();
    _info->setVisible(c->docRepo.has_value());
    if (key == _shownInfoKey)
        return;
    _shownInfoKey = key;
    // takeAt() hands over the layout item, which does not own its widget, so both have to be
    // freed. The widget goes through deleteLater() because the rebuild may have been started from
    // one of its own event handlers.
    while (QLayoutItem *item = _infoBox->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // These point into the card just scheduled for deletion and must be cleared before the early
    // return below, or they would dangle when there is no repository.
    _repoChips.clear();
    _repoTime = nullptr;
    _editInfo = nullptr;
    _info->setVisible(c->docRepo.has_value());
    if (!c->docRepo)
        return;
    const ZorvDocRepository &r = *c->docRepo;
    QPointer<MobileDocRepositoryPage> self(this);
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *title = new MobileKitText(r.title && !r.title->isEmpty() ? *r.title : QStringLiteral("未命名文档"),
                                    MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 2);
    title->setObjectName(QStringLiteral("MobileDocRepoTitle"));
    head->addWidget(title, 1);
    auto *edit = mobileDocBarButton(QStringLiteral("pencil"), QStringLiteral("编辑信息"), [self] {
        if (self)
            fireAndForget(self->showUpdateDocDialog());
    });
    _editInfo = edit;
    head->addWidget(edit, 0, Qt::AlignTop);
    box->addLayout(head);
    if (r.description && !r.description->isEmpty()) {
        auto *d = new MobileKitText(*r.description, MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 3);
        d->setObjectName(QStringLiteral("MobileDocRepoDescription"));
        box->addWidget(d);
    }
    const QStringList tags = c->tags();
    if (!tags.isEmpty()) {
        auto *chips = new QWidget;
        new SettingsWrapLayout(chips, 6, 6);
        for (const QString &tag : tags) {
            // The tag is captured by value, since the list it comes from ends with this method
            // while the chip lives on.
            auto *chip = new MobileDocTagChip(tag, [self, tag] {
                if (self)
                    self->searchByTag(tag);
            });
            chips->layout()->addWidget(chip);
            _repoChips << chip;
        }
        box->addWidget(chips);
    }
    auto *meta = new QHBoxLayout;
    meta->setSpacing(16);
    const QString author = r.author.value_or(QString());
    if (!author.isEmpty())
        meta->addWidget(new MobileRepoMetaItem(QStringLiteral("user-round"), author, {}));
    if (r.createTime) {
        // A copy for the callback: r refers to the controller's repository, which the next load
        // replaces.
        const Moment time = *r.createTime;
        auto *t = new MobileRepoMetaItem(QStringLiteral("clock"), ZorvDateUtils::formatDateTime(time), [self, time] {
            if (self)
                self->searchByDate(time);
        });
        _repoTime = t;
        meta->addWidget(t);
    }
    meta->addStretch(1);
    box->addLayout(meta);
    MobileSurfaceCard::Settings card;
    card.child = content;
    card.padding = QMarginsF(16, 14, 10, 14);
    card.colorOf = &MobileHomeSurfaceColors::cardSurface;
    _infoBox->addWidget(new MobileSurfaceCard(card));
}

// Rebuilds the folder items only when the key differs. The key joins the mode, each folder's JSON
// and its count, as in "n|{...}3|{...}0|", so a rename, a new order, a changed count or a switch
// of mode all lead to new items.
void MobileDocRepositoryPage::rebuildGroups() {
    MobileDocRepositoryController *c = repositoryController();
    QString key = c->isSortingMode ? QStringLiteral("s|") : QStringLiteral("n|");
    for (const ZorvDocGroup &g : std::as_const(c->groupList))
        key += QString::fromStdString(g.toJson().dump()) + QString::number(c->docCountFor(g)) + u'|';
    // Set before the key check, so the empty state and the list stay right even when no item is
    // rebuilt.
    _empty->setVisible(c->groupList.isEmpty());
    _groupsHost->setVisible(!c->groupList.isEmpty());
    if (key == _shownGroupsKey)
        return;
    _shownGroupsKey = key;
    for (QWidget *w : std::as_const(_items)) {
        _groupsBox->removeWidget(w);
        // deleteLater() runs only once control is back in the event loop, so the item is hidden
        // now to keep it from showing beside its replacement. Deleting it directly could destroy
        // an item whose drop handler is still running.
        w->hide();
        w->deleteLater();
    }
    _items.clear();
    for (int i = 0; i < c->groupList.size(); ++i) {
        // The items stand in the order of groupList and each keeps its row number for dropGroup().
        // This holds because a changed order also changes the key and rebuilds them all.
        QWidget *item = buildGroupItem(c->groupList[i], i, c->isSortingMode);
        _groupsBox->addWidget(item);
        _items << item;
    }
}

// Makes one folder's card in one of two forms. Normally a tap opens the folder, the date searches
// and a button opens the action sheet. While sorting, all of these are gone and the whole card can
// be dragged.
QWidget *MobileDocRepositoryPage::buildGroupItem(const ZorvDocGroup &group, int index, bool sorting) {
    MobileDocRepositoryController *c = repositoryController();
    QPointer<MobileDocRepositoryPage> self(this);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new MobileRepoIconTile(QStringLiteral("folder")), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new MobileKitText(mobileRepoGroupTitle(group), MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface, 1);
    title->setObjectName(QStringLiteral("MobileDocRepoGroupTitle"));
    texts->addWidget(title);
    if (group.description && !group.description->isEmpty())
        texts->addWidget(new MobileKitText(*group.description, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2));
    auto *meta = new QHBoxLayout;
    meta->setSpacing(14);
    const std::optional<Moment> created = group.createTime;
    meta->addWidget(new MobileRepoMetaItem(
        QStringLiteral("clock"),
        ZorvDateUtils::getDateTimeString(created ? ZorvDateUtils::Value(*created) : ZorvDateUtils::Value()),
        sorting ? std::function<void()>() : std::function<void()>([self, created] {
            if (self)
                self->searchByDate(created);
        })));
    auto *count = new MobileRepoMetaItem(QStringLiteral("file-text"), QString::number(c->docCountFor(group)) + QStringLiteral(" 篇文档"), {});
    count->setObjectName(QStringLiteral("MobileDocRepoGroupCount"));
    meta->addWidget(count);
    meta->addStretch(1);
    texts->addLayout(meta);
    row->addLayout(texts, 1);
    if (sorting) {
        // The grip is only a sign; the drag below is attached to the whole item, not to this icon.
        row->addWidget(mobileAdaptiveIcon(MobileIcon(QStringLiteral("grip-vertical")), MobileKitColors::of(this).onSurfaceVariant, 22),
                       0, Qt::AlignVCenter);
    } else {
        // The callback keeps its own copy of the folder, so it works on the folder this item shows
        // even after the controller has replaced its list.
        auto *more = new MobileDocTreeIconAction({.icon = QStringLiteral("ellipsis"), .tooltip = QStringLiteral("更多操作"),
                                                  .onPressed = [self, group] {
                                                      if (self)
                                                          fireAndForget(self->showGroupActionSheet(group));
                                                  }});
        more->setObjectName(QStringLiteral("MobileDocRepoGroupMore"));
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    MobileSurfaceCard::Settings card;
    card.child = content;
    card.padding = QMarginsF(14, 12, 6, 12);
    // Sorting cards use the tertiary colors to stand apart, with a fainter fill in the dark theme
    // (0.18 against 0.28), and get no tap handler.
    if (sorting) {
        const ColorScheme s = schemeOf(this);
        const bool dark = currentDesktopTheme().isDark();
        card.color = schemeColor(s.tertiaryContainer, dark ? 0.18 : 0.28);
        card.borderColor = schemeColor(s.tertiary);
    } else {
        card.colorOf = &MobileHomeSurfaceColors::cardSurface;
        card.onTap = [self, group] {
            if (self)
                self->openGroup(group);
        };
    }
    auto *item = new MobileSurfaceCard(card);
    item->setObjectName(QStringLiteral("MobileDocRepoGroupItem"));
    item->setProperty("groupUuid", group.uuid);
    if (sorting) {
        // The list scrolls by itself while the dragged folder reaches past its top or bottom.
        QPointer<QWidget> source(item);
        // The point inside the item where it was pressed, shared by the start and move handlers,
        // which are separate lambdas. Pressed at (10, 20) with the pointer now at (100, 300), the
        // dragged card's corner is at (90, 280) in the window, and that rectangle drives the
        // scrolling.
        auto hotSpot = std::make_shared<QPoint>();
        auto follow = [self, source, hotSpot](QPoint at) {
            if (self && source)
                self->_autoScroll->follow(QRect(at - *hotSpot, source->size()));
        };
        new MobileInWindowDrag(item, {.afterLongPress = false,
                                      .onStart = [source, hotSpot](QPoint pressed) {
                                          if (source)
                                              *hotSpot = source->mapFrom(source->window(), pressed);
                                      },
                                      .onMove = follow,
                                      .onDrop = [self, index](QPoint at) {
                                          if (!self)
                                              return;
                                          // Both ways a drag can end have to stop the scrolling,
                                          // or the list would go on moving. Here it stops before
                                          // the drop place is worked out from the positions of the
                                          // items.
                                          self->_autoScroll->stop();
                                          self->dropGroup(index, at);
                                      },
                                      .onCancel = [self] {
                                          if (self)
                                              self->_autoScroll->stop();
                                      }});
    }
    return item;
}

// Turns the pointer's position in the window into a gap between items and passes it to
// reorderGroups(), which does the correction for the folder being taken out.
void MobileDocRepositoryPage::dropGroup(int oldIndex, QPoint windowPosition) {
    MobileDocRepositoryController *c = repositoryController();
    if (!c || !window())
        return;
    // The drop place counts the items before the folder is taken out: the first item whose
    // middle lies below the pointer, else the end.
    int newIndex = int(_items.size());
    for (int i = 0; i < _items.size(); ++i) {
        const QWidget *w = _items[i];
        // Mapped to the window, as the pointer is, so the scroll offset is already included. With
        // middles at 130, 200 and 270, a drop at 210 gives gap 2, and a drop at 300 keeps the end,
        // 3.
        const int middle = w->mapTo(window(), QPoint(0, w->height() / 2)).y();
        if (windowPosition.y() < middle) {
            newIndex = i;
            break;
        }
    }
    // The gaps just above and just below the folder both leave it where it is. For folder 2 these
    // are 2 and 3, and nothing is stored.
    if (newIndex == oldIndex || newIndex == oldIndex + 1)
        return;
    fireAndForget(c->reorderGroups(oldIndex, newIndex));
}

void MobileDocRepositoryPage::openGroup(const ZorvDocGroup &group) {
    NavigationHelper::navigateToMobileDocGroup(this, group.uuid);
}

// Opens the same search page as the button in the bar, with the tag passed as a route argument.
void MobileDocRepositoryPage::searchByTag(const QString &tag) {
    Routes::of(this).push(QStringLiteral("/mobile/doc/repo/") + repositoryController()->docRepoId + QStringLiteral("/search"),
                          QVariantMap{{QStringLiteral("tag"), tag}});
}

void MobileDocRepositoryPage::searchByDate(const std::optional<Moment> &time) {
    if (!time)
        return;
    // The search is by the user's own calendar day, so the time is made local before it is taken
    // apart: 23:30 UTC on May 1 is 07:30 on May 2 at UTC+8. Parts below a second are dropped.
    const Moment local = time->toLocal();
    const QDateTime at(QDate(local.year(), local.month(), local.day()), QTime(local.hour(), local.minute(), local.second()));
    Routes::of(this).push(QStringLiteral("/mobile/doc/repo/") + repositoryController()->docRepoId + QStringLiteral("/search"),
                          QVariantMap{{QStringLiteral("date"), at}});
}

// Each entry starts its action without waiting for it, so the sheet does not stay tied to a dialog
// that remains open. The entries check self because they run after this method has suspended.
QCoro::Task<> MobileDocRepositoryPage::showRepoActionSheet() {
    QPointer<MobileDocRepositoryPage> self(this);
    QList<MobileActionSheetItem> items;
    items.append({.icon = MobileIcon(QStringLiteral("folder-plus")), .label = QStringLiteral("创建文件夹"), .onTap = [self] {
                      if (self)
                          fireAndForget(self->showCreateGroupDialog());
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("arrow-up-down")), .label = QStringLiteral("调整文件夹顺序"), .onTap = [self] {
                      if (self && self->repositoryController())
                          self->repositoryController()->toggleSortingMode();
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("pencil")), .label = QStringLiteral("编辑信息"), .onTap = [self] {
                      if (self)
                          fireAndForget(self->showUpdateDocDialog());
                  }});
    co_await showMobileActionSheet(this, QStringLiteral("文档仓库"), std::move(items));
}

// Takes the folder by value and copies it into each entry, because a load may replace the
// controller's list while the sheet is open.
QCoro::Task<> MobileDocRepositoryPage::showGroupActionSheet(ZorvDocGroup group) {
    QPointer<MobileDocRepositoryPage> self(this);
    QList<MobileActionSheetItem> items;
    items.append({.icon = MobileIcon(QStringLiteral("folder-open")), .label = QStringLiteral("进入文件夹"), .onTap = [self, group] {
                      if (self)
                          self->openGroup(group);
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("pencil")), .label = QStringLiteral("编辑"), .onTap = [self, group] {
                      if (self)
                          fireAndForget(self->showUpdateGroupDialog(group));
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("trash-2")), .label = QStringLiteral("删除"), .onTap = [self, group] {
                      if (self)
                          fireAndForget(self->showDeleteGroupDialog(group));
                  },
                  .destructive = true});
    co_await showMobileActionSheet(this, QStringLiteral("文件夹操作"), std::move(items));
}

QCoro::Task<> MobileDocRepositoryPage::showCreateGroupDialog() {
    QPointer<MobileDocRepositoryPage> self(this);
    MobileDocRepositoryController *c = repositoryController();
    if (!c)
        co_return;
    auto *create = new CreateGroupController(c->groupList, c->docRepoId);
    // Gives the dialog the page's own service, so the new folder is written to the same place the
    // refresh below reads from.
    create->setDocService(&c->docService());
    const bool created = co_await CreateGroupDialog::show(this, create);
    // The page or its controller may have gone while the dialog was open, so both are looked up
    // again instead of using c.
    if (created && self && self->repositoryController())
        co_await self->repositoryController()->refresh();
}

QCoro::Task<> MobileDocRepositoryPage::showUpdateDocDialog() {
    QPointer<MobileDocRepositoryPage> self(this);
    MobileDocRepositoryController *c = repositoryController();
    // Before the repository is loaded there is nothing to edit, and the tap does nothing.
    if (!c || !c->docRepo)
        co_return;
    const bool saved = co_await UpdateDocDialog::show(this, *c->docRepo);
    if (saved && self && self->repositoryController())
        co_await self->repositoryController()->refresh();
}

QCoro::Task<> MobileDocRepositoryPage::showUpdateGroupDialog(ZorvDocGroup group) {
    QPointer<MobileDocRepositoryPage> self(this);
    // Refuses an empty name with a message; nullopt means the text is accepted.
    MobileDialog::Validator validator = [](const QString &text) -> std::optional<QString> {
        if (text.isEmpty())
            return QStringLiteral("请输入文件夹名称");
        return std::nullopt;
    };
    const std::optional<QString> title = co_await MobileDialog::showTextInput(
        this, QStringLiteral("请输入文件夹名称"), QStringLiteral("编辑文件夹"), std::move(validator), group.title.value_or(QString()));
    if (!title || !self || !self->repositoryController())
        co_return;
    // Changes only this coroutine's copy. The row shows the new title after updateGroup() has
    // stored it and loaded the folders again.
    group.title = *title;
    fireAndForget(self->repositoryController()->updateGroup(group));
}

QCoro::Task<> MobileDocRepositoryPage::showDeleteGroupDialog(ZorvDocGroup group) {
    QPointer<MobileDocRepositoryPage> self(this);
    const QString message = QStringLiteral("确定要删除文件夹 \"") + group.title.value_or(QStringLiteral("未命名文件夹")) +
                            QStringLiteral("\" 吗？此操作不可撤销。");
    const std::optional<bool> ok = co_await MobileDialog::showDeleteConfirm(this, message);
    // No answer and a plain no both stop here; only an explicit yes deletes, since the deletion
    // cannot be undone.
    if (!ok || !*ok || !self || !self->repositoryController())
        co_return;
    co_await self->repositoryController()->deleteGroup(group);
    if (self && self->repositoryController())
        co_await self->repositoryController()->refresh();
}

// Makes a new controller and page for each opening. The controller takes its repository id from
// the route arguments and becomes a child of the page, so both end together.
void installMobileDocRepositoryRoute() {
    Routes::setBuilder(QStringLiteral("/mobile/doc/repo/:docRepoId"), [](QWidget *, const RouteState &state) -> QWidget * {
        auto *controller = new MobileDocRepositoryController(state.arguments.value(QStringLiteral("docRepoId")).toString());
        auto *page = new MobileDocRepositoryPage(controller);
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
