/*
 * Shows the projects as a column of cards and hands taps, long presses and button presses to a
 * controller that opens pages and action sheets or reloads the list. build() reads the
 * controller's list afresh and replaces the whole scroll content, so a card lives only until the
 * next rebuild, while the scroll area, pull handler, menu and add button are made once in the
 * constructor. Callbacks reach the controller through QPointer, because a sheet, a pushed route or
 * a load may end after the page has gone. Deleting passes through two sheets: the action sheet's
 * entry opens a second one, and the tap there starts the deletion.
 */
#include "features/ai/mobile/project/list/mobile_project_list_page.h"
#include "moc_mobile_project_list_page.cpp"

#include "core/route/routes.h"
#include "kit/settings/settings_controls.h"
#include "features/ai/mobile/project/project_mapper.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_press.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/desktop/desktop_button.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zorv {

// ---- controller

std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> &MobileProjectListController::sheetOpener() {
    // One opener is shared by all controllers and returned by reference, so assigning to the
    // result replaces it for later calls everywhere until it is assigned again.
    static std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> f =
        [](QWidget *context, QString title, QList<MobileActionSheetItem> items) {
            // The sheet is not awaited: callers return at once, and the work happens later in the
            // onTap of the chosen item.
            fireAndForget(showMobileActionSheet(context, std::move(title), std::move(items)));
        };
    return f;
}

// The context is kept in a QPointer that turns null when the widget is destroyed; the action
// methods test it together with isActive before they use it.
void MobileProjectListController::onInitState(QWidget *context, ui::MvcView *view) {
    _context = context;
    ProjectTabController::onInitState(context, view);
}

void MobileProjectListController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    _context = context;
    ProjectTabController::onDidUpdateWidget(context, oldController);
}

void MobileProjectListController::onReplace(QWidget *context, ui::MvcController *previous) {
    ProjectTabController::onReplace(context, previous);
    // The cast gives null for a null previous or one of another type, and then there is nothing to
    // continue. The same object coming back is left out too, so that it does not subscribe a
    // second time.
    if (!qobject_cast<ProjectTabController *>(previous) || previous == this)
        return;
    subscribe();
    if (loading())
        fireAndForget(loadProjects());
}

// Converts every project again on each call, so a caller that needs the list more than once should
// hold on to the result, as build() does.
QList<ZorvProject> MobileProjectListController::projectList() const {
    QList<ZorvProject> out;
    out.reserve(projects().size());
    for (const pilot::ProjectEntity &p : projects())
        out.append(zorvProjectFromAgentProject(p));
    return out;
}

// canPop() is asked first so that a page with nothing beneath it stays where it is.
void MobileProjectListController::navigateBack() {
    if (isActive && _context && Routes::of(_context).canPop())
        Routes::of(_context).pop();
}

// The uuid travels as the route's argument. The push is not awaited, so coming back from the
// detail page does not by itself cause a reload here.
void MobileProjectListController::openProject(const QString &uuid) {
    if (isActive && _context)
        fireAndForget(Routes::of(_context).push(QStringLiteral("/mobile/project/detail"), QVariant(uuid)));
}

QCoro::Task<> MobileProjectListController::navigateToCreate() {
    if (!isActive || !_context)
        co_return;
    // The wait below lasts as long as the create page is open, and this controller may be
    // destroyed meanwhile; members may be touched afterwards only through self.
    QPointer<MobileProjectListController> self(this);
    const QVariant result = co_await Routes::of(_context).push(QStringLiteral("/mobile/project/create"));
    // Only a real bool true reloads the list. The type is tested because QVariant::toBool() would
    // also turn a non-empty text such as "x" into true; a page left without a result gives an
    // invalid variant and changes nothing.
    if (self && self->isActive && result.typeId() == QMetaType::Bool && result.toBool())
        co_await loadProjects();
}

void MobileProjectListController::showPageMenu() {
    if (!isActive || !_context)
        return;
    QPointer<MobileProjectListController> self(this);
    MobileActionSheetItem refresh;
    refresh.icon = QStringLiteral("refresh-cw");
    refresh.label = QStringLiteral("刷新项目");
    refresh.subtitle = QStringLiteral("重新加载项目列表");
    // The sheet may still be open when the controller goes, so the tap checks self before it
    // starts a load.
    refresh.onTap = [self] {
        if (self)
            fireAndForget(self->loadProjects());
    };
    sheetOpener()(_context, QStringLiteral("项目管理"), {refresh});
}

void MobileProjectListController::showProjectActions(const ZorvProject &project) {
    if (!isActive || !_context)
        return;
    // The uuid and the project are copied into the items below: a rebuild may replace the card
    // that was pressed while the sheet is still open.
    QPointer<MobileProjectListController> self(this);
    MobileActionSheetItem open;
    open.icon = QStringLiteral("folder-open");
    open.label = QStringLiteral("打开项目");
    open.subtitle = QStringLiteral("查看项目详情");
    open.onTap = [self, uuid = project.uuid] {
        if (self)
            self->openProject(uuid);
    };
    MobileActionSheetItem remove;
    remove.icon = QStringLiteral("trash-2");
    remove.label = QStringLiteral("删除项目");
    remove.subtitle = QStringLiteral("通过底部菜单确认删除");
    remove.destructive = true;
    // Does not delete yet; it opens the confirming sheet, which needs the whole record for its
    // title.
    remove.onTap = [self, project] {
        if (self)
            self->confirmDeleteProject(project);
    };
    // A missing title and an empty one are treated alike, and the sheet then carries the general
    // heading.
    const QString title = project.title.value_or(QString());
    sheetOpener()(_context, title.isEmpty() ? QStringLiteral("项目操作") : title, {open, remove});
}

void MobileProjectListController::confirmDeleteProject(const ZorvProject &project) {
    // Checked again although the first sheet had the same test, since the page may have become
    // inactive between the two taps.
    if (!isActive || !_context)
        return;
    QPointer<MobileProjectListController> self(this);
    const QString title = project.title.value_or(QString());
    MobileActionSheetItem confirm;
    confirm.icon = QStringLiteral("trash-2");
    confirm.label = QStringLiteral("确认删除");
    confirm.subtitle = QStringLiteral("删除“") + (title.isEmpty() ? QStringLiteral("未命名项目") : title) + QStringLiteral("”，此操作不可撤销");
    confirm.destructive = true;
    // The uuid alone is kept for the deletion; the title served only the question above.
    confirm.onTap = [self, uuid = project.uuid] {
        if (self)
            fireAndForget(self->deleteProject({uuid}));
    };
    sheetOpener()(_context, QStringLiteral("删除项目"), {confirm});
}

// Counts elapsed time in whole units, not calendar days, by integer division that drops the
// remainder. For 90 minutes days is 0 and hours is 1, giving "1小时前"; 47 hours give "1天前"; 59
// seconds give 0 minutes and so "刚刚". Without a time the result is empty.
QString MobileProjectListController::formatDateTime(const std::optional<Moment> &time, const Moment &now) {
    if (!time)
        return QString();
    const std::int64_t us = now.microsecondsSinceEpoch() - time->microsecondsSinceEpoch();
    const std::int64_t days = us / 86400000000LL;
    const std::int64_t hours = us / 3600000000LL;
    const std::int64_t minutes = us / 60000000LL;
    // The units are tried from the largest down, because minutes holds the whole span: after 90
    // minutes it is 90, and testing it first would hide the hour.
    if (days == 0) {
        if (hours != 0)
            return QString::number(hours) + QStringLiteral("小时前");
        if (minutes != 0)
            return QString::number(minutes) + QStringLiteral("分钟前");
        return QStringLiteral("刚刚");
    }
    // Six full days still read "6天前", while seven give the date. A time a day or more ahead of now
    // has negative days and gets the date as well.
    if (days >= 1 && days <= 6)
        return QString::number(days) + QStringLiteral("天前");
    return mobileSpaceDate(*time);
}

// ---- page

MobileProjectListPage::MobileProjectListPage(MobileProjectListController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileProjectListPage"));
    QPointer<MobileProjectListController> guard(controller);
    _scroll = mobileSpaceScrollArea(nullptr);
    _scroll->setObjectName(QStringLiteral("MobileProjectList"));
    _pull = new MobileTouchScroll(_scroll);
    _pull->setRefreshHandler([guard]() -> QCoro::Task<> {
        // A lambda coroutine reads its captures from the closure object, which the coroutine does
        // not keep alive; the local copy lives in the coroutine's own frame. Awaiting the load
        // keeps the handler's task open until loading has ended.
        QPointer<MobileProjectListController> owner = guard;
        if (owner)
            co_await owner->loadProjects();
    });
    DesktopButton *menu = settingsIconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多操作"), [guard] {
        if (guard)
            guard->showPageMenu();
    });
    menu->setObjectName(QStringLiteral("MobileProjectMenu"));
    menu->setFixedSize(40, 40);
    _menu = menu;
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("项目管理"), _scroll, {menu}, [guard] {
        if (guard)
            guard->navigateBack();
    }));
    DesktopButton *add = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("plus"), .tooltip = QStringLiteral("创建项目"),
                                         .iconSize = 24, .radius = 16},
                                        [guard] {
                                            if (guard)
                                                fireAndForget(guard->navigateToCreate());
                                        });
    add->setObjectName(QStringLiteral("MobileProjectAdd"));
    // The button is a direct child of the page and in no layout, so that it floats over the list.
    // Its size must be fixed before placeAddButton(), which computes the position from it.
    add->setParent(this);
    add->setFixedSize(56, 56);
    _add = add;
    placeAddButton();
}

QWidget *MobileProjectListPage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new MobileProjectListController;
    auto *view = new MobileProjectListPage(controller);
    // The view needs the controller in its constructor, so ownership is settled afterwards: as a
    // child of the view the controller is deleted with it.
    controller->setParent(view);
    return view;
}

// Null when the current controller is of another type; build() then leaves the page as it is.
MobileProjectListController *MobileProjectListPage::list() const { return qobject_cast<MobileProjectListController *>(controller()); }

void MobileProjectListPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    // No layout moves the add button, so each change of size has to place it again.
    placeAddButton();
}

// Keeps the button 16 from the right and bottom edges. On a page of 390 × 844 with the 56 × 56
// button, it lands at x = 390 - 56 - 16 = 318 and y = 844 - 56 - 16 = 772. Raising it keeps it
// above the page frame, which is its sibling.
void MobileProjectListPage::placeAddButton() {
    _add->move(width() - _add->width() - 16, height() - _add->height() - 16);
    _add->raise();
}

// Relies on the object name and the "projectUuid" property that projectCard() sets; the order
// holds because the cards become children of the content in the order in which build() adds them.
QStringList MobileProjectListPage::cardOrder() const {
    QStringList out;
    if (_scroll->widget())
        for (QWidget *w : _scroll->widget()->findChildren<QWidget *>(QStringLiteral("MobileProjectCard")))
            out << w->property("projectUuid").toString();
    return out;
}

QWidget *MobileProjectListPage::card(const QString &uuid) const {
    if (_scroll->widget())
        for (QWidget *w : _scroll->widget()->findChildren<QWidget *>(QStringLiteral("MobileProjectCard")))
            if (w->property("projectUuid").toString() == uuid)
                return w;
    return nullptr;
}

QWidget *MobileProjectListPage::projectCard(const ZorvProject &project) {
    QPointer<MobileProjectListController> guard(list());
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    MobileIconBox::Settings icon;
    icon.icon = QStringLiteral("folder");
    icon.size = 40;
    icon.iconSize = 22;
    row->addWidget(new MobileIconBox(icon), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    auto *title = new MobileKitText(project.title.value_or(QString()), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1);
    title->setObjectName(QStringLiteral("MobileProjectTitle"));
    head->addWidget(title, 1);
    head->addWidget(mobileAdaptiveIcon(QStringLiteral("chevron-right"), colors.onSurfaceVariant, 18));
    texts->addLayout(head);
    const QString description = project.description.value_or(QString());
    // An empty description gets no row at all, so such a card is lower than the others.
    if (!description.isEmpty()) {
        auto *d = new MobileKitText(description, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2);
        d->setObjectName(QStringLiteral("MobileProjectDescription"));
        texts->addWidget(d);
    }
    // The age is worked out when the card is built, so a text such as "5分钟前" stays until the next
    // rebuild.
    auto *time = new MobileKitText(MobileProjectListController::formatDateTime(project.createTime, Moment::now()), MobileTextStyle::caption,
                                   false, MobileKitText::Role::onSurfaceVariant, 1);
    time->setObjectName(QStringLiteral("MobileProjectTime"));
    texts->addWidget(time);
    row->addLayout(texts, 1);
    MobileSurfaceCard::Settings s;
    s.child = inner;
    s.padding = QMarginsF(14, 12, 14, 12);
    s.margin = QMarginsF(0, 0, 0, 8);
    const QString uuid = project.uuid;
    s.onTap = [guard, uuid] {
        if (guard)
            guard->openProject(uuid);
    };
    auto *card = new MobileSurfaceCard(s);
    card->setObjectName(QStringLiteral("MobileProjectCard"));
    card->setProperty("projectUuid", uuid);
    // A long press passes on a copy of the whole record, because the action sheet shows the title;
    // a tap needs only the uuid.
    new MobileLongPress(card, {.onLongPress = [guard, project](QPoint) {
                                   if (guard)
                                       guard->showProjectActions(project);
                               }});
    return card;
}

void MobileProjectListPage::build() {
    MobileProjectListController *c = list();
    if (!c)
        return;
    // Read before the content is swapped, since the old position is lost with the old widget.
    const int scrolled = _scroll->verticalScrollBar()->value();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The bottom margin exceeds the 56 + 16 = 72 that the add button takes up at the page's lower
    // edge, so the last card can be scrolled clear of it.
    column->setContentsMargins(12, 12, 12, 88);
    column->setSpacing(0);
    const QList<ZorvProject> projects = c->projectList();
    // Loading is tested before emptiness; otherwise a first load, with no projects yet, would show
    // the empty notice. While it lasts, projects already present are not shown either.
    if (c->isLoadingList()) {
        _state = QStringLiteral("loading");
        column->addWidget(mobileSpaceLoadingText(), 1);
    } else if (projects.isEmpty()) {
        _state = QStringLiteral("empty");
        // With stretch 1 above and 2 below, the notice has a third of the free height over it.
        column->addStretch(1);
        MobileIconBox::Settings icon;
        icon.icon = QStringLiteral("folder");
        icon.size = 80;
        icon.iconSize = 40;
        column->addWidget(new MobileIconBox(icon), 0, Qt::AlignHCenter);
        column->addSpacing(12);
        auto *none = new MobileKitText(QStringLiteral("暂无项目"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1);
        none->setAlignment(Qt::AlignHCenter);
        none->setObjectName(QStringLiteral("MobileProjectEmpty"));
        column->addWidget(none);
        auto *hint = new MobileKitText(QStringLiteral("点击右下角 + 创建项目"), MobileTextStyle::bodySmall, false,
                                       MobileKitText::Role::onSurfaceVariant, 2);
        hint->setAlignment(Qt::AlignHCenter);
        column->addWidget(hint);
        column->addStretch(2);
    } else {
        _state = QStringLiteral("list");
        for (const ZorvProject &p : projects)
            column->addWidget(projectCard(p));
        column->addStretch(1);
    }
    // setWidget() would delete the old content at once. Taking it out and deleting it later keeps
    // a card valid if its own event handler led to this rebuild. On the first build there is
    // nothing to take.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(content);
    // The scroll bar limits the value to its range, so a list that has become shorter ends at its
    // new maximum.
    _scroll->verticalScrollBar()->setValue(scrolled);
    placeAddButton();
}

} // namespace zorv
