/*
 * Builds the repository page's frame and decides on each build() whether to leave the page,
 * rebuild the frame or refresh only the crumbs. Two string signatures drive that choice: one
 * covers the state the title bar and body depend on, the other covers the crumb texts. The page
 * view outlives frame rebuilds and is made anew when it is gone or the group controller holds a
 * different page controller. Sidebar toggles and title edits go back to the group controller
 * through callbacks that hold a guarded pointer to the page. The static route builders create the
 * controller and the page as a pair.
 */
#include "features/doc/desktop/group/page/zorv_doc_group_page.h"
#include "moc_zorv_doc_group_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/version/app_version_service.h"
#include "features/doc/desktop/doc_title_bar_actions.h"
#include "features/doc/desktop/doc_title_display_text.h"
#include "features/doc/desktop/group/page/zorv_doc_group_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_page_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_page_view.h"
#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "kit/desktop/desktop_common.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "shell/status_bar/global_status_bar.h"
#include "zorv_ui/split_layout.h"

#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace zorv {

namespace {
// Keeps a missing argument apart from an empty one: an absent or null value gives nullopt, while
// an empty string comes back as an engaged, empty optional.
std::optional<QString> docRouteText(const RouteState &state, const QString &name) {
    const QVariant v = state.arguments.value(name);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}
} // namespace

ZorvDocGroupPage::ZorvDocGroupPage(ZorvDocGroupController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvDocGroupPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    QPointer<ZorvDocGroupPage> self(this);
    // A version change only asks for an ordinary update; build() then sees the new hasUpdate()
    // value through frameSignature(). The returned id is kept because the destructor needs it to
    // unregister from the service, which outlives the page.
    _versionListener = AppVersionService::instance().addListener([self] {
        if (self && self->groupController())
            self->groupController()->updateView();
    });
}

ZorvDocGroupPage::~ZorvDocGroupPage() { AppVersionService::instance().removeListener(_versionListener); }

DesktopPageWrapper *ZorvDocGroupPage::wrapper() const { return _wrapper; }
ZorvDocPageView *ZorvDocGroupPage::pageView() const { return _pageView; }

ZorvDocGroupController *ZorvDocGroupPage::groupController() const {
    return static_cast<ZorvDocGroupController *>(controller());
}

// Everything that forces a new frame when it changes: tree open or closed, update available, group
// missing. An open tree with no update and an existing group gives 1, 0, 0, joined by the control
// character 0x1f. State that build() newly reads for the title bar or the body choice must be
// added here, or the old frame stays on screen.
QString ZorvDocGroupPage::frameSignature() const {
    ZorvDocGroupController *c = groupController();
    QStringList parts;
    parts << QString::number(c->pageController->splitLayoutController->position > 0);
    parts << QString::number(AppVersionService::instance().hasUpdate());
    parts << QString::number(c->isGroupMissing());
    return parts.join(QChar(0x1f));
}

QString ZorvDocGroupPage::breadcrumbSignature() const {
    ZorvDocGroupController *c = groupController();
    QStringList parts;
    DocGroupTabController *tabs = c->groupTabController;
    parts << (tabs && tabs->repository ? tabs->repository->title.value_or(QString()) : QString());
    parts << (tabs && tabs->selectedGroup ? tabs->selectedGroup->title.value_or(QString()) : QString());
    parts << QString::number(c->hasSelectedDocNodeBreadcrumb());
    // The \x01 marker stands for no title at all, so a page without a title and one with an empty
    // title give different signatures.
    parts << c->selectedDocNodeTitle().value_or(QStringLiteral("\x01"));
    return parts.join(QChar(0x1f));
}

// Titles and items are filled in step, so index i in one list is the same crumb as index i in the
// other. Repository and group crumbs are left out while their titles are empty, for example before
// the tabs have loaded, so a page crumb can directly follow the first one.
std::pair<QStringList, QVariant> ZorvDocGroupPage::breadcrumbs() {
    ZorvDocGroupController *c = groupController();
    QPointer<ZorvDocGroupPage> self(this);
    QList<StatusBarBreadcrumbItem> crumbs;
    auto plain = [](const QString &title) {
        StatusBarBreadcrumbItem item;
        item.title = title;
        return item;
    };
    crumbs << plain(QStringLiteral("文档"));
    QStringList titles{QStringLiteral("文档")};
    DocGroupTabController *tabs = c->groupTabController;
    const QString repoTitle = tabs && tabs->repository ? tabs->repository->title.value_or(QString()) : QString();
    if (!repoTitle.isEmpty()) {
        crumbs << plain(repoTitle);
        titles << repoTitle;
    }
    const QString groupTitle = tabs && tabs->selectedGroup ? tabs->selectedGroup->title.value_or(QString()) : QString();
    if (!groupTitle.isEmpty()) {
        crumbs << plain(groupTitle);
        titles << groupTitle;
    }
    if (c->hasSelectedDocNodeBreadcrumb()) {
        StatusBarBreadcrumbItem page;
        // The item carries the stored title, which may be absent or empty, while the titles list
        // below gets the display text.
        page.title = c->selectedDocNodeTitle();
        page.editTooltip = QStringLiteral("编辑文档标题");
        page.editDialogTitle = QStringLiteral("编辑文档标题");
        page.editFieldLabel = QStringLiteral("文档标题");
        page.emptyTitle = QStringLiteral("未命名");
        // The title is taken by value so that it lives in the coroutine's own frame while the
        // update is awaited.
        page.onTitleChanged = [self](QString title) -> QCoro::Task<> {
            if (self && self->groupController())
                co_await self->groupController()->updateSelectedDocNodeTitle(title);
        };
        crumbs << page;
        titles << _docTitleDisplayText(page.title);
    }
    return {titles, QVariant::fromValue(crumbs)};
}

void ZorvDocGroupPage::leaveForEntry() {
    if (_leaving)
        return;
    // Never reset: build() can run again before the timer fires, and the flag keeps those runs
    // from queueing a second navigation.
    _leaving = true;
    QPointer<ZorvDocGroupPage> self(this);
    // Navigation waits for the next turn of the event loop because this is called from within
    // build(), and changing the route there could tear down the page while it is still building.
    // The tree cache is cleared first, so the entry page does not start from cached trees of the
    // unavailable repository.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        ZorvDocTreeController::clearCache();
        Routes::of(self).go(QStringLiteral("/doc"));
    });
}

void ZorvDocGroupPage::build() {
    ZorvDocGroupController *c = groupController();
    if (!c)
        return;
    // Checked before anything else is built. An unavailable workspace leads away from the page,
    // whereas a missing group stays here and gets its own body further down.
    if (c->isWorkspaceUnavailable()) {
        if (_wrapper) {
            layout()->removeWidget(_wrapper);
            _wrapper->hide();
            // Deleted later rather than at once, since this build may have been triggered from a
            // widget inside the frame.
            _wrapper->deleteLater();
            _wrapper = nullptr;
            _frameSignature.clear();
        }
        leaveForEntry();
        return;
    }
    // The view is bound to one page controller for life, so a replaced controller needs a new
    // view. The guarded pointer also reads null if the view was destroyed along with its parent,
    // which leads here too. Clearing the signature makes the frame below be rebuilt around the new
    // view, even if the title bar state is unchanged.
    if (!_pageView || _pageView->controller() != c->pageController) {
        delete _pageView.data();
        _pageView = new ZorvDocPageView(c->pageController);
        _frameSignature.clear();
    }
    const QString signature = frameSignature();
    const QString crumbSignature = breadcrumbSignature();
    if (_wrapper && signature == _frameSignature) {
        // A renamed page changes only the crumbs: the frame, the editor's focus and the chat pane stay.
        if (crumbSignature != _breadcrumbSignature) {
            _breadcrumbSignature = crumbSignature;
            auto [titles, items] = breadcrumbs();
            _wrapper->setBreadcrumbs(std::move(titles), std::move(items));
        }
        return;
    }
    // Both signatures are stored before the frame is made, because the rebuild also sets fresh
    // crumbs; the next build() with unchanged state then does nothing.
    _frameSignature = signature;
    _breadcrumbSignature = crumbSignature;
    QPointer<ZorvDocGroupPage> self(this);

    ZorvAppBar::Settings bar;
    bar.showSidebarButton = true;
    bar.showNavButtons = true;
    bar.sidebarExpanded = c->pageController->splitLayoutController->position > 0;
    bar.sidebarTooltip = QStringLiteral("折叠/展开文档树");
    bar.onSidebarToggle = [self] {
        if (self && self->groupController())
            self->groupController()->toggleDocTree();
    };
    // The buttons are made again for each frame, so the two members have to be reassigned here to
    // follow the current title bar.
    const DocTitleBarActions actions = makeDocTitleBarActions(this, 20, 8);
    _searchButton = actions.search;
    _settingsButton = actions.settings;
    bar.actions = actions.widgets;

    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = c->isGroupMissing() ? makeMissingState() : _pageView.data();
    std::tie(frame.breadcrumbTitles, frame.breadcrumbItems) = breadcrumbs();
    _wrapper = DesktopPageWrapper::replaceFrame(this, _wrapper.data(), std::move(frame));
    _wrapper->setObjectName(QStringLiteral("DocPageFrame"));
}

QWidget *ZorvDocGroupPage::makeMissingState() {
    QPointer<ZorvDocGroupPage> self(this);
    QWidget *state = DesktopEmptyState::withWayOut(QStringLiteral("folder-x"), QStringLiteral("文档分组不存在"),
                                                   QStringLiteral("这个分组可能已被删除，或链接已失效。"), QStringLiteral("arrow-left"),
                                                   QStringLiteral("返回文档"), QStringLiteral("DocGroupMissingBack"), [self] {
                                                       if (self)
                                                           Routes::of(self).go(QStringLiteral("/doc"));
                                                   });
    state->setObjectName(QStringLiteral("DocGroupMissing"));
    return state;
}

// The repository id is always engaged, empty if the route lacks it, while node and group ids stay
// optional. The controller must exist before the page, whose constructor takes it, and is then
// parented to the page so that both are destroyed together.
QWidget *ZorvDocGroupPage::buildRepoRoute(QWidget *, const RouteState &state) {
    auto *controller = new ZorvDocGroupController(docRouteText(state, QStringLiteral("docNodeId")),
                                                  docRouteText(state, QStringLiteral("docGroupId")),
                                                  docRouteText(state, QStringLiteral("docRepoId")).value_or(QString()));
    auto *page = new ZorvDocGroupPage(controller);
    controller->setParent(page);
    return page;
}

// The mirror case: the group id is always engaged and the repository id is nullopt, so the
// controller starts from the group alone.
QWidget *ZorvDocGroupPage::buildGroupRoute(QWidget *, const RouteState &state) {
    auto *controller = new ZorvDocGroupController(docRouteText(state, QStringLiteral("docNodeId")),
                                                  docRouteText(state, QStringLiteral("docGroupId")).value_or(QString()),
                                                  std::nullopt);
    auto *page = new ZorvDocGroupPage(controller);
    controller->setParent(page);
    return page;
}

// The parameter names in these patterns are the argument names the builders read, so the two have
// to change together.
void ZorvDocGroupPage::registerRoutes() {
    Routes::setBuilder(QStringLiteral("/doc/repo/:docRepoId"), &ZorvDocGroupPage::buildRepoRoute);
    Routes::setBuilder(QStringLiteral("/doc/group/:docGroupId"), &ZorvDocGroupPage::buildGroupRoute);
}

} // namespace zorv
