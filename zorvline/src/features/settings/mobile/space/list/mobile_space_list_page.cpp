/*
 * Lists the workspaces as cards that can be pulled to refresh, and runs the actions on them: open,
 * switch, import, create and delete. The controller holds the loaded spaces and the current
 * space's id; refresh() fills both from the configuration service and asks for an update, and the
 * view's build() then makes the cards anew. Actions that wait are coroutines which take their
 * space by value and hold guarded pointers, because the page can be gone after a co_await. A
 * created or deleted space shows up through another refresh(), not by editing the list in place.
 * The menu and the delete question go through replaceable static functions.
 */
#include "features/settings/mobile/space/list/mobile_space_list_page.h"
#include "moc_mobile_space_list_page.cpp"

#include "core/route/routes.h"
#include "core/space/space_config_service.h"
#include "kit/settings/settings_controls.h"
#include "parts/space/mobile_space_common.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/desktop/desktop_button.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace zorv {

namespace {

// How a space's sync type looks: the pill takes all three values, and the colour also tints the
// folder icon of a space that is not current.
struct MobileSpaceListServerMeta {
    QString label;
    QString icon;
    QColor color;
};

// The comparison is exact. An unset type and an unknown one both fall through to the last entry,
// so "S3" in capitals would show as not synced.
MobileSpaceListServerMeta mobileSpaceListMeta(const std::optional<QString> &type) {
    const QString t = type.value_or(QString());
    if (t == u"official")
        return {QStringLiteral("官方同步"), QStringLiteral("badge-check"), QColor(0x21, 0x96, 0xF3)};
    if (t == u"private")
        return {QStringLiteral("私有部署"), QStringLiteral("server"), QColor(0x9C, 0x27, 0xB0)};
    if (t == u"s3")
        return {QStringLiteral("S3 同步"), QStringLiteral("cloud"), QColor(0xFF, 0x98, 0x00)};
    if (t == u"webdav")
        return {QStringLiteral("WebDAV"), QStringLiteral("globe"), QColor(0x4C, 0xAF, 0x50)};
    return {QStringLiteral("不同步"), QStringLiteral("cloud-off"), QColor(0x9E, 0x9E, 0x9E)};
}

// A 48 × 48 icon button of a card's right column.
DesktopButton *mobileSpaceListIconButton(const QString &name, const QString &icon, const QString &tooltip,
                                         std::function<void()> onPressed) {
    DesktopButton *b = settingsIconButton(icon, tooltip, std::move(onPressed));
    b->setObjectName(name);
    b->setFixedSize(48, 48);
    return b;
}

} // namespace

// ---- controller

std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> &MobileSpaceListController::menuOpener() {
    // One function object for the whole program, created at the first call and returned by
    // reference: assigning to the result changes how later menus are opened.
    static std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> f =
        [](QWidget *context, QString title, QList<MobileActionSheetItem> items) {
            fireAndForget(showMobileActionSheet(context, std::move(title), std::move(items)));
        };
    return f;
}

// Replaceable in the same way as menuOpener(). The default asks in a dialog that names the space.
std::function<QCoro::Task<bool>(QWidget *, QString)> &MobileSpaceListController::deleteConfirm() {
    static std::function<QCoro::Task<bool>(QWidget *, QString)> f = [](QWidget *context, QString name) -> QCoro::Task<bool> {
        const QString message = QStringLiteral("确定要删除工作空间“") + name + QStringLiteral("”吗？此操作不可恢复。");
        const std::optional<bool> answer = co_await MobileDialog::showDeleteConfirm(context, message);
        // A dialog closed without an answer counts as no.
        co_return answer.value_or(false);
    };
    return f;
}

// The load is started but not awaited. A QCoro task runs at once up to its first suspension, so
// the loading flag is already set when this returns.
void MobileSpaceListController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    fireAndForget(refresh());
}

// Takes the data over from the replaced controller so that the new one does not start with an
// empty list. A controller of another type casts to null and is ignored.
void MobileSpaceListController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    if (auto *old = qobject_cast<MobileSpaceListController *>(oldController); old && old != this) {
        spaces = old->spaces;
        currentSpaceId = old->currentSpaceId;
    }
}

// The flag is needed besides the guarded pointers: a disposed controller may not be deleted yet,
// and a QPointer to it would still be set when a running refresh() resumes.
void MobileSpaceListController::onDispose() {
    _disposed = true;
    ui::MvcContextController::onDispose();
}

// Falls back to the current route's context once the page is not active, so the result of an
// action that outlasts the page can still be shown.
void MobileSpaceListController::toast(const QString &text) const {
    SettingsToast::show(isActive ? context.data() : Routes::currentContext(), text);
}

void MobileSpaceListController::sortForDisplay(QList<SpaceConfig> &list) {
    // The newest first, a space without a time as made in 1970, equal times as they came. The
    // order is found on (time, position) pairs and the configurations moved once into it: sorted
    // in place, their optionals were swapped through a temporary that g++ 12 takes for unset.
    const std::int64_t epoch = Moment::local(1970).microsecondsSinceEpoch();
    // Times of 2021, none and 2023 at positions 0, 1 and 2 give the order 2, 0, 1.
    std::vector<std::pair<std::int64_t, qsizetype>> order;
    order.reserve(std::size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        order.emplace_back(list[i].createTime ? list[i].createTime->microsecondsSinceEpoch() : epoch, i);
    // The comparison must stay strict: with >= equal times would each come before the other, which
    // breaks the sort's contract and the order kept for ties.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // Each position occurs once in the order, so each configuration is moved from exactly once.
    // The list holds moved-from entries until it is assigned below.
    QList<SpaceConfig> sorted;
    sorted.reserve(list.size());
    for (const auto &[time, i] : order)
        sorted.append(std::move(list[i]));
    list = std::move(sorted);
}

// Shows the loading state, queries all configurations, then publishes the sorted list together
// with the current space's id. Load errors end in a toast here and are not passed to the caller.
QCoro::Task<> MobileSpaceListController::refresh() {
    QPointer<MobileSpaceListController> self(this);
    setIsLoading(true);
    updateView();
    try {
        QList<SpaceConfig> all = co_await SpaceConfigService::instance().queryAllConfigs();
        // The page may have been closed during the query; from here on members may be touched only
        // if the controller is still there and not disposed.
        if (!self || _disposed)
            co_return;
        sortForDisplay(all);
        spaces = std::move(all);
        const QString current = SpaceConfigService::instance().getCurrentSpaceId();
        // An empty id becomes unset, so that no space counts as current.
        currentSpaceId = current.isEmpty() ? std::nullopt : std::optional<QString>(current);
    } catch (...) {
        // The failure can arrive after the page is gone as well, so the same test comes before the
        // toast.
        if (!self || _disposed)
            co_return;
        toast(QStringLiteral("加载空间列表失败: ") + describeException(std::current_exception()).text);
    }
    // Reached after success and after a reported failure, so the page never stays in its loading
    // state. When the query fails the earlier list is kept and shown again.
    setIsLoading(false);
    updateView();
}

// Both ids must be set: a space without an id is not taken as current just because there is no
// current id either.
bool MobileSpaceListController::isCurrentSpace(const SpaceConfig &space) const {
    return currentSpaceId && space.uuid && *space.uuid == *currentSpaceId;
}

void MobileSpaceListController::navigateBack() {
    if (!isActive || !context)
        return;
    // With no page below to return to, popping is not possible and the mobile start page is opened
    // instead.
    Router &router = Routes::of(context);
    if (router.canPop())
        router.pop();
    else
        router.go(QStringLiteral("/mobile"));
}

QCoro::Task<> MobileSpaceListController::navigateToCreate() {
    if (!isActive || !context)
        co_return;
    QPointer<MobileSpaceListController> self(this);
    // Waits until the create page is closed. Only a result of true reloads the list; leaving the
    // page without a result gives a QVariant that is not a bool, and nothing is reloaded.
    const QVariant result = co_await Routes::of(context).push(QStringLiteral("/mobile/space/create"));
    if (self && !_disposed && result.typeId() == QMetaType::Bool && result.toBool())
        co_await refresh();
}

// Hands over the id alone, not the configuration.
void MobileSpaceListController::navigateToDetail(const SpaceConfig &space) {
    if (isActive && context)
        fireAndForget(Routes::of(context).push(QStringLiteral("/mobile/space/detail"),
                                               QVariantMap{{QStringLiteral("uuid"), space.uuidText()}}));
}

// The space is a copy because the list it came from can be replaced by a refresh() while the
// switch is still running.
QCoro::Task<> MobileSpaceListController::switchSpace(SpaceConfig space) {
    if (!context)
        co_return;
    QPointer<MobileSpaceListController> self(this);
    QPointer<Router> router(&Routes::of(context));
    // Given to the switch as its way to reload this list; it does nothing once the controller is
    // gone.
    std::function<QCoro::Task<>()> reload = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->refresh();
    };
    co_await MobileSpaceSwitch::run(router, context, std::move(space), reload);
}

QCoro::Task<> MobileSpaceListController::navigateToImport(SpaceConfig space) {
    if (!context)
        co_return;
    // The router outlives this page, which the switch replaces by "/mobile".
    QPointer<Router> router(&Routes::of(context));
    // The wizard imports into the current space, so another space has to be switched to first; a
    // current one goes straight to the wizard.
    if (!isCurrentSpace(space)) {
        QPointer<MobileSpaceListController> self(this);
        std::function<QCoro::Task<>()> reload = [self]() -> QCoro::Task<> {
            if (self)
                co_await self->refresh();
        };
        // If the switch did not happen the import must not open, or the data would go into the
        // space that is still current.
        const bool switched = co_await MobileSpaceSwitch::run(router, context, std::move(space), reload);
        if (!switched)
            co_return;
    }
    // The router is used through its own guarded pointer, not through the context, which may be
    // gone after the switch.
    if (router)
        fireAndForget(router->push(QStringLiteral("/mobile/import/source")));
}

QCoro::Task<> MobileSpaceListController::deleteSpace(SpaceConfig space) {
    QPointer<MobileSpaceListController> self(this);
    // Two sources are asked: the id from the last refresh() and the one the service holds now. If
    // A was current when the list was loaded and B has become current since, both are refused
    // until the next refresh.
    if (isCurrentSpace(space) || space.uuidText() == SpaceConfigService::instance().getCurrentSpaceId()) {
        toast(QStringLiteral("当前空间不能删除"));
        co_return;
    }
    try {
        co_await SpaceConfigService::instance().deleteConfig(space.uuidText());
        if (self)
            toast(QStringLiteral("删除成功"));
        // refresh() reports a failed reload itself, so that does not appear as a failed deletion.
        if (self)
            co_await refresh();
    } catch (...) {
        // After a failure the list is left as it is, without a reload.
        if (self)
            toast(QStringLiteral("删除失败: ") + describeException(std::current_exception()).text);
    }
}

// Builds the action sheet's entries: two for the current space, three for another one. Each
// handler owns a copy of the space and a guarded controller, so it does not depend on the card it
// was opened from.
QList<MobileActionSheetItem> MobileSpaceListController::menuItems(const SpaceConfig &space) {
    QPointer<MobileSpaceListController> self(this);
    QList<MobileActionSheetItem> items;
    MobileActionSheetItem detail;
    detail.icon = QStringLiteral("info");
    detail.label = QStringLiteral("查看详情");
    detail.subtitle = mobileSpaceName(space);
    detail.onTap = [self, space] {
        if (self)
            self->navigateToDetail(space);
    };
    items << detail;
    MobileActionSheetItem import;
    import.icon = QStringLiteral("download");
    import.label = QStringLiteral("导入数据");
    import.subtitle = QStringLiteral("从本地、其它空间或服务器导入到此空间");
    import.color = QColor(0x4C, 0xAF, 0x50);
    import.onTap = [self, space] {
        if (self)
            fireAndForget(self->navigateToImport(space));
    };
    items << import;
    // The current space is not offered for deletion: the current-space setting would name a deleted entry.
    if (!isCurrentSpace(space)) {
        MobileActionSheetItem remove;
        remove.icon = QStringLiteral("trash-2");
        remove.label = QStringLiteral("删除空间");
        remove.subtitle = QStringLiteral("删除后无法恢复");
        remove.destructive = true;
        remove.onTap = [self, space] {
            // The question needs a context to be shown on, so without one nothing is asked and
            // nothing is deleted.
            if (!self || !self->context)
                return;
            // The inner lambda captures nothing and gets its values as parameters on purpose:
            // parameters are copied into the coroutine frame, while captures would die with the
            // temporary lambda at the end of this statement.
            fireAndForget([](QPointer<MobileSpaceListController> owner, SpaceConfig target) -> QCoro::Task<> {
                if (!owner)
                    co_return;
                const bool yes = co_await deleteConfirm()(owner->context, mobileSpaceName(target));
                // The controller is checked again, since the page may have closed while the
                // question was open. deleteSpace() then repeats the test for the current space,
                // which may have changed since the menu was built.
                if (yes && owner)
                    co_await owner->deleteSpace(target);
            }(self, space));
        };
        items << remove;
    }
    return items;
}

// ---- view

MobileSpaceListView::MobileSpaceListView(MobileSpaceListController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileSpaceListView"));
    QPointer<MobileSpaceListView> self(this);
    // Starts without content; build() puts it in. Until then widget() is null, which the lookup
    // methods have to allow for.
    _scroll = mobileSpaceScrollArea(nullptr);
    _scroll->setObjectName(QStringLiteral("MobileSpaceListScroll"));
    _pull = new MobileTouchScroll(_scroll);
    _pull->setRefreshHandler([self]() -> QCoro::Task<> {
        // The handler waits for the whole refresh, so the pull gesture's task ends only when the
        // load has ended.
        QPointer<MobileSpaceListController> owner = self ? self->listController() : nullptr;
        if (owner)
            co_await owner->refresh();
    });
    auto *add = settingsIconButton(QStringLiteral("plus"), QStringLiteral("创建空间"), [self] {
        if (self && self->listController())
            fireAndForget(self->listController()->navigateToCreate());
    });
    add->setObjectName(QStringLiteral("MobileSpaceListAdd"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("工作空间"), _scroll, {add}, [self] {
        if (self && self->listController())
            self->listController()->navigateBack();
    }));
}

QWidget *MobileSpaceListView::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new MobileSpaceListController;
    auto *view = new MobileSpaceListView(controller);
    // Neither object is given a parent at creation; this makes the view own the controller.
    controller->setParent(view);
    return view;
}

MobileSpaceListController *MobileSpaceListView::listController() const {
    return qobject_cast<MobileSpaceListController *>(controller());
}

QString MobileSpaceListView::formatDate(const Moment &moment) { return mobileSpaceDate(moment); }

// Null before the first build and for an id that is not in the list. The other lookups by id start
// from here and pass the null on.
MobileSurfaceCard *MobileSpaceListView::card(const QString &uuid) const {
    return _scroll->widget() ? _scroll->widget()->findChild<MobileSurfaceCard *>(QStringLiteral("MobileSpaceCard_") + uuid)
                             : nullptr;
}

// The current space's card has no such button, so null does not necessarily mean that the card is
// missing.
QWidget *MobileSpaceListView::swapButton(const QString &uuid) const {
    MobileSurfaceCard *c = card(uuid);
    return c ? c->findChild<QWidget *>(QStringLiteral("MobileSpaceSwap")) : nullptr;
}

QWidget *MobileSpaceListView::moreButton(const QString &uuid) const {
    MobileSurfaceCard *c = card(uuid);
    return c ? c->findChild<QWidget *>(QStringLiteral("MobileSpaceMore")) : nullptr;
}

// Reads the labels from the "pillLabel" property that spaceCard() sets on each pill; a pill made
// without it would yield an empty string.
QStringList MobileSpaceListView::pills(const QString &uuid) const {
    QStringList out;
    if (MobileSurfaceCard *c = card(uuid))
        for (MobileStatusPill *p : c->findChildren<MobileStatusPill *>())
            out << p->property("pillLabel").toString();
    return out;
}

QStringList MobileSpaceListView::cardOrder() const {
    QStringList out;
    if (!_scroll->widget())
        return out;
    // The prefix "MobileSpaceCard_" is 16 characters long, so mid(16) leaves the id:
    // "MobileSpaceCard_ab12" gives "ab12". A changed prefix needs a changed number.
    for (MobileSurfaceCard *c : _scroll->widget()->findChildren<MobileSurfaceCard *>())
        if (c->objectName().startsWith(QStringLiteral("MobileSpaceCard_")))
            out << c->objectName().mid(16);
    return out;
}

// Needs a controller, which build() has checked before calling; it is used here without a further
// test. The handlers hold a guarded pointer and their own copy of the space, as they can run long
// after this returns.
QWidget *MobileSpaceListView::spaceCard(const SpaceConfig &space) {
    MobileSpaceListController *c = listController();
    QPointer<MobileSpaceListController> guard(c);
    const bool current = c->isCurrentSpace(space);
    const MobileSpaceListServerMeta meta = mobileSpaceListMeta(space.serverType);
    const MobileKitColors colors = MobileKitColors::of(this);
    auto pill = [](const QString &label, std::optional<QColor> color, const QString &icon) {
        MobileStatusPill::Settings s;
        s.label = label;
        s.color = color;
        s.icon = MobileIcon(icon);
        auto *p = new MobileStatusPill(s);
        p->setProperty("pillLabel", label);
        return p;
    };

    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    MobileIconBox::Settings icon;
    // The current space gets the heart folder in the primary colour, the others a plain folder in
    // the colour of their sync type.
    icon.icon = current ? QStringLiteral("folder-heart") : QStringLiteral("folder");
    icon.iconColor = current ? colors.primary : meta.color;
    row->addWidget(new MobileIconBox(icon), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto *name = new MobileKitText(mobileSpaceName(space), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1);
    name->setObjectName(QStringLiteral("MobileSpaceName"));
    nameRow->addWidget(name, 1);
    if (current)
        nameRow->addWidget(pill(QStringLiteral("当前"), colors.primary, QStringLiteral("check")));
    texts->addLayout(nameRow);
    // An unset path and an empty one are shown alike, as not set.
    const QString path = space.storagePath.value_or(QString());
    texts->addWidget(new MobileKitText(path.isEmpty() ? QStringLiteral("未设置路径") : path, MobileTextStyle::bodySmall, false,
                                       MobileKitText::Role::onSurfaceVariant, 2));
    // The pills wrap onto another line on a narrow screen.
    auto *pills = new TaskFlowBox(6);
    pills->addItem(pill(meta.label, meta.color, meta.icon));
    // A space without a creation time gets no date pill, although sorting places it as if made in
    // 1970.
    if (space.createTime)
        pills->addItem(pill(formatDate(*space.createTime), colors.onSurfaceVariant, QStringLiteral("calendar")));
    texts->addWidget(pills);
    row->addLayout(texts, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    // Switching to the space already in use makes no sense, so its card has only the menu button.
    if (!current)
        buttons->addWidget(mobileSpaceListIconButton(QStringLiteral("MobileSpaceSwap"), QStringLiteral("arrow-left-right"),
                                                     QStringLiteral("切换空间"), [guard, space] {
                                                         if (guard)
                                                             fireAndForget(guard->switchSpace(space));
                                                     }));
    // The menu needs both the view, as its context, and the controller. The entries are built at
    // the press, so they follow the current space known at that moment.
    QPointer<MobileSpaceListView> self(this);
    buttons->addWidget(mobileSpaceListIconButton(QStringLiteral("MobileSpaceMore"), QStringLiteral("ellipsis-vertical"),
                                                 QStringLiteral("更多"), [guard, self, space] {
                                                     if (guard && self)
                                                         MobileSpaceListController::menuOpener()(
                                                             self, mobileSpaceName(space), guard->menuItems(space));
                                                 }));
    buttons->addStretch(1);
    row->addLayout(buttons);

    MobileSurfaceCard::Settings settings;
    settings.child = inner;
    settings.padding = QMarginsF(14, 14, 6, 14);
    // The gap of 8 between cards comes from this bottom margin, since the column's own spacing is
    // 0.
    settings.margin = QMarginsF(0, 0, 0, 8);
    if (current)
        settings.borderColor = MobileKitColors::at(colors.primary, 35);
    settings.onTap = [guard, space] {
        if (guard)
            guard->navigateToDetail(space);
    };
    auto *card = new MobileSurfaceCard(settings);
    // card() and cardOrder() find the card by this name.
    card->setObjectName(QStringLiteral("MobileSpaceCard_") + space.uuidText());
    return card;
}

void MobileSpaceListView::build() {
    MobileSpaceListController *c = listController();
    if (!c)
        return;
    QPointer<MobileSpaceListView> self(this);
    // Read before the content is exchanged, because the new widget brings its own scroll range.
    const int scrolled = _scroll->verticalScrollBar()->value();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 8, 10, 24);
    column->setSpacing(0);
    // Tested before the list, so during a refresh the loading text replaces the cards even though
    // the earlier spaces are still held.
    if (c->isLoading()) {
        _state = QStringLiteral("loading");
        column->addWidget(mobileSpaceLoadingText(), 1);
    } else if (c->spaces.isEmpty()) {
        _state = QStringLiteral("empty");
        DesktopButton *create = settingsButton(
            {.kind = SettingsButtonKind::filled, .icon = QStringLiteral("plus"), .label = QStringLiteral("创建空间")}, [self] {
                if (self && self->listController())
                    fireAndForget(self->listController()->navigateToCreate());
            });
        create->setObjectName(QStringLiteral("MobileSpaceListCreate"));
        MobileEmptyState::Settings empty;
        empty.icon = QStringLiteral("layout-grid");
        empty.title = QStringLiteral("暂无工作空间");
        empty.message = QStringLiteral("创建一个空间后，笔记、文档、任务和同步配置都会独立存放。");
        empty.action = create;
        column->addWidget(new MobileEmptyState(empty));
        column->addStretch(1);
    } else {
        _state = QStringLiteral("list");
        MobileStatusPill::Settings count;
        count.label = QString::number(c->spaces.size()) + QStringLiteral(" 个");
        count.icon = MobileIcon(QStringLiteral("database"));
        auto *header = new MobileSectionLabel(QStringLiteral("全部空间"), new MobileStatusPill(count));
        header->setObjectName(QStringLiteral("MobileSpaceListHeader"));
        column->addWidget(header);
        for (const SpaceConfig &space : c->spaces)
            column->addWidget(spaceCard(space));
        column->addStretch(1);
    }
    // Setting a new widget would delete the old one at once. Taking it out first and deleting it
    // later keeps the old cards alive until control is back in the event loop, so a handler of one
    // of their buttons can finish.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(content);
    // The scroll bar limits the value to its range: a position of 600 with a maximum of 200 ends
    // at 200.
    _scroll->verticalScrollBar()->setValue(scrolled);
}

} // namespace zorv
