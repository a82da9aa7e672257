/*
 * Turns requests such as "show this note" into a location with parameters and sends them one of
 * two ways. pushItem names the page and records it in the shared GlobalRouteHistoryService, which
 * then moves the router; pushMobilePage stacks the page on the router directly, so the history
 * does not learn of it. Two replaceable hooks, held as function statics, serve the cases that need
 * help from elsewhere: finding the repository of a document group, and showing the terminal list
 * in a pinned view. Both must be set before the calls that use them can have their full effect.
 */
#include "core/navigation/navigation_helper.h"

#include "core/navigation/global_route_history_service.h"
#include "core/route/routes.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>
#include <QVariantMap>

namespace zorv {
namespace {

// Empty until setDocGroupRepoLookup fills it; navigateToDocGroup then opens the group's own page.
NavigationHelper::DocGroupRepoLookup &docGroupRepoLookup() {
    static NavigationHelper::DocGroupRepoLookup lookup;
    return lookup;
}

NavigationHelper::PinnedViewHost &pinnedViewHost() {
    static NavigationHelper::PinnedViewHost host;
    return host;
}

GlobalRouteHistoryService &history() { return GlobalRouteHistoryService::instance(); }

void pushItem(QWidget *context, const QString &path, const std::optional<QVariantMap> &params = std::nullopt,
              const std::optional<QVariantMap> &state = std::nullopt) {
    history().push(context, NavigationHelper::createPageItem(path, params, state));
}

bool has(const QString &path, QStringView part) { return path.contains(part); }

// A phone page stacks on the page that opened it, so that its back button returns there.
void pushMobilePage(QWidget *context, const QString &path, const QVariant &params = QVariant()) {
    // The push is a coroutine whose end nobody here waits for, so the caller goes on at once.
    fireAndForget(Routes::of(context).push(path, params));
}

} // namespace

// Names a page by looking for parts anywhere in the path, so the order of the tests decides.
// "/doc/search" meets "/doc" before the general "/search" and becomes 文档搜索, while "/settings/ai"
// stops at "/settings". A new test has to stand before any broader one that its paths also match.
QString NavigationHelper::pageName(const QString &path) {
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QStringLiteral("首页");
    if (has(path, u"/note")) {
        if (has(path, u"/detail"))
            return QStringLiteral("笔记详情");
        if (has(path, u"/share"))
            return QStringLiteral("分享笔记");
        if (has(path, u"/export"))
            return QStringLiteral("导出笔记");
        return QStringLiteral("笔记");
    }
    if (has(path, u"/doc")) {
        if (has(path, u"/repo") || has(path, u"/group"))
            return QStringLiteral("文档");
        if (has(path, u"/search"))
            return QStringLiteral("文档搜索");
        return QStringLiteral("文档");
    }
    if (has(path, u"/task")) {
        if (has(path, u"/detail"))
            return QStringLiteral("任务详情");
        if (has(path, u"/statistic"))
            return QStringLiteral("任务统计");
        if (has(path, u"/timer"))
            return QStringLiteral("计时器");
        if (has(path, u"/progress"))
            return QStringLiteral("任务进度");
        return QStringLiteral("任务");
    }
    // Tags that sit under notes, documents or tasks do not get here: "/note/tags" has already been
    // named 笔记.
    if (has(path, u"/tags"))
        return has(path, u"/manage") ? QStringLiteral("标签管理") : QStringLiteral("标签");
    if (has(path, u"/search"))
        return QStringLiteral("搜索");
    if (has(path, u"/user")) {
        if (has(path, u"/info"))
            return QStringLiteral("个人信息");
        if (has(path, u"/login"))
            return QStringLiteral("登录");
        if (has(path, u"/sign"))
            return QStringLiteral("注册");
        if (has(path, u"/welcome"))
            return QStringLiteral("欢迎");
        if (has(path, u"/forgotPassword"))
            return QStringLiteral("忘记密码");
        if (has(path, u"/resetPass"))
            return QStringLiteral("重置密码");
        if (has(path, u"/editProfile"))
            return QStringLiteral("编辑资料");
        return QStringLiteral("用户");
    }
    if (has(path, u"/settings"))
        return QStringLiteral("设置");
    if (has(path, u"/ai")) {
        if (has(path, u"/skill-shop"))
            return QStringLiteral("技能商店");
        if (has(path, u"/employee"))
            return QStringLiteral("AI团队");
        return QStringLiteral("AI");
    }
    if (has(path, u"/space")) {
        if (has(path, u"/create"))
            return QStringLiteral("创建空间");
        if (has(path, u"/list"))
            return QStringLiteral("空间列表");
        return QStringLiteral("空间");
    }
    // Reached by phone paths that matched nothing above; "/mobile/note/detail/7" was already named
    // by its "/note". The 7 characters of "/mobile" are cut off and the rest is named afresh:
    // "/mobile/import" becomes "/import" and gives 导入, and a bare "/mobile" gives the home name.
    // Each call shortens the path, so the recursion ends.
    if (path.startsWith(u"/mobile")) {
        const QString rest = path.mid(7);
        return rest.isEmpty() ? QStringLiteral("首页") : pageName(rest);
    }
    if (has(path, u"/import")) {
        if (has(path, u"/source"))
            return QStringLiteral("导入来源");
        if (has(path, u"/account"))
            return QStringLiteral("账号配置");
        if (has(path, u"/progress"))
            return QStringLiteral("导入进度");
        return QStringLiteral("导入");
    }
    // Other paths show their last piece as it stands: "/login" has no "/user" in it and gives
    // "login".
    return pieces.last();
}

PageItem NavigationHelper::createPageItem(const QString &path, const std::optional<QVariantMap> &params,
                                          const std::optional<QVariantMap> &state) {
    return {path, pageName(path), params, state};
}

// Only fills in a current item when the history has none; the router is not moved.
void NavigationHelper::initialize() { history().initializeWithRoute(QStringLiteral("/note")); }

void NavigationHelper::updateCurrentParams(const QVariantMap &params) { history().updateCurrentParams(params); }

void NavigationHelper::removePageItemByKey(const QString &key) {
    // getPageItem returns a copy, which remove needs: it deletes from the lists while still
    // comparing with this item's key. An unknown key changes nothing, and listeners are not told.
    if (auto item = history().getPageItem(key))
        history().remove(*item);
}

void NavigationHelper::navigateToNote(QWidget *context, const std::optional<QVariantMap> &state) {
    // The state is stored in the history item but not handed to the router, which receives the
    // params alone.
    pushItem(context, QStringLiteral("/note"), std::nullopt, state);
}
void NavigationHelper::navigateToNoteDetail(QWidget *context, const QString &noteId) {
    pushItem(context, QStringLiteral("/note/detail/") + noteId, QVariantMap{{QStringLiteral("noteId"), noteId}});
}
void NavigationHelper::navigateToMobileNoteDetail(QWidget *context, const QString &noteId) {
    pushMobilePage(context, QStringLiteral("/mobile/note/detail/") + noteId, QVariantMap{{QStringLiteral("noteId"), noteId}});
}
void NavigationHelper::navigateToNoteShare(QWidget *context, const QString &noteId) {
    pushMobilePage(context, QStringLiteral("/mobile/note/share/") + noteId, QVariantMap{{QStringLiteral("noteId"), noteId}});
}
void NavigationHelper::navigateToTask(QWidget *context, const std::optional<QVariantMap> &state) {
    pushItem(context, QStringLiteral("/task"), std::nullopt, state);
}
void NavigationHelper::navigateToTaskDetail(QWidget *context, const QString &taskId, bool isMobile,
                                            const std::optional<QVariantMap> &state,
                                            const std::optional<QString> &taskItemId) {
    // The item id is added only when given, so a page can tell "no item" from an empty id by the
    // missing key.
    QVariantMap params{{QStringLiteral("taskId"), taskId}};
    if (taskItemId)
        params.insert(QStringLiteral("taskItemId"), *taskItemId);
    // The phone page gets the same params, but the state is dropped, because this way creates no
    // history item to hold it.
    if (isMobile) {
        pushMobilePage(context, QStringLiteral("/mobile/task/detail/") + taskId, params);
        return;
    }
    pushItem(context, QStringLiteral("/task/detail/") + taskId, params, state);
}
void NavigationHelper::navigateToTaskStatistic(QWidget *context) {
    pushItem(context, QStringLiteral("/task/statistic"));
}
void NavigationHelper::navigateToDoc(QWidget *context, bool refresh, const std::optional<QVariantMap> &state) {
    // The refresh key is present even when false, so the params are not empty and the router
    // receives them.
    pushItem(context, QStringLiteral("/doc"), QVariantMap{{QStringLiteral("refresh"), refresh}}, state);
}
void NavigationHelper::navigateToDocRepo(QWidget *context, const QString &docRepoId, bool isMobile) {
    const QVariantMap params{{QStringLiteral("docRepoId"), docRepoId}};
    if (isMobile) {
        pushMobilePage(context, QStringLiteral("/mobile/doc/repo/") + docRepoId, params);
        return;
    }
    pushItem(context, QStringLiteral("/doc/repo/") + docRepoId, params);
}

// Opens the group inside its repository when that can be found, else on a page of its own. For
// group "g1" in repository "r9" the location is "/doc/repo/r9", and the params still carry
// docGroupId "g1" so that the group can be picked out there. The strings are taken by value
// because they are used after the lookup has suspended.
QCoro::Task<> NavigationHelper::navigateToDocGroup(QWidget *context, QString docGroupId,
                                                   std::optional<QString> docNodeId) {
    // The widget may be deleted while the lookup runs; the QPointer then turns null, where the
    // plain pointer would dangle.
    QPointer<QWidget> guard(context);
    const bool hadContext = context != nullptr;
    // A null context from the start is allowed and counts as mounted. Only a widget that was there
    // and has since gone stops the navigation.
    auto mounted = [&] { return !hadContext || guard; };
    QVariantMap params{{QStringLiteral("docGroupId"), docGroupId}};
    if (docNodeId) {
        params.insert(QStringLiteral("docNodeId"), *docNodeId);
        params.insert(QStringLiteral("docNodeContentId"), *docNodeId);
    }
    std::optional<QString> repoId;
    try {
        if (docGroupRepoLookup())
            repoId = co_await docGroupRepoLookup()(docGroupId);
    } catch (...) {
        // A failed lookup is treated like a missing one, so the group page below still opens.
        repoId.reset();
    }
    if (repoId && !repoId->isEmpty() && mounted()) {
        params.insert(QStringLiteral("docRepoId"), *repoId);
        pushItem(guard, QStringLiteral("/doc/repo/") + *repoId, params);
        co_return;
    }
    // Checked again because the test above also fails for a deleted widget, and then no page may
    // be opened.
    if (mounted())
        pushItem(guard, QStringLiteral("/doc/group/") + docGroupId, params);
}

void NavigationHelper::navigateToMobileDocGroup(QWidget *context, const QString &docGroupId) {
    pushMobilePage(context, QStringLiteral("/mobile/doc/group/") + docGroupId,
                   QVariantMap{{QStringLiteral("docGroupId"), docGroupId}});
}
void NavigationHelper::navigateToSearch(QWidget *context, const std::optional<QString> &type) {
    // Without a type the page gets an invalid QVariant, not a map with an empty type.
    pushMobilePage(context, QStringLiteral("/mobile/search"),
                   type ? QVariant(QVariantMap{{QStringLiteral("type"), *type}}) : QVariant());
}
void NavigationHelper::navigateToAiEmployee(QWidget *context) { pushItem(context, QStringLiteral("/ai/employee")); }
void NavigationHelper::navigateToDesktopImport(QWidget *context, const QString &spaceId) {
    // The space id is part of the location and so of the item's key, which keeps the import pages
    // of two spaces apart. The name still comes out as 导入, since "?space=" lacks the slash that
    // the "/space" test looks for.
    pushItem(context, QStringLiteral("/desktop/import?space=") + spaceId);
}
void NavigationHelper::navigateToLogin(QWidget *context) { pushItem(context, QStringLiteral("/login")); }
void NavigationHelper::navigateToPrivacy(QWidget *context) { pushMobilePage(context, QStringLiteral("/mobile/privacy")); }
void NavigationHelper::navigateToTerms(QWidget *context) { pushMobilePage(context, QStringLiteral("/mobile/terms")); }
void NavigationHelper::navigateToSettings(QWidget *context) { pushItem(context, QStringLiteral("/settings")); }
void NavigationHelper::navigateToTerminalFullScreen(QWidget *context, const QString &terminalId) {
    pushItem(context, QStringLiteral("/terminal/fullscreen/") + terminalId,
             QVariantMap{{QStringLiteral("terminalId"), terminalId}});
}

// Works as a switch: a second call hides the list again. It does nothing unless the host has all
// three functions.
void NavigationHelper::navigateToTerminalList(QWidget *context) {
    const PinnedViewHost &host = pinnedViewHost();
    if (!host.isShown || !host.show || !host.hide)
        return;
    if (host.isShown(context)) {
        host.hide(context);
        return;
    }
    // The terminal list is the "/terminal/list" route's page, made afresh on every build; in the
    // pinned view it goes without a page frame of its own.
    host.show(context, [](QWidget *parent) -> QWidget * {
        // The builder captures nothing from this call, so the host can keep it and run it later.
        RouteState state;
        state.location = state.path = state.pattern = QStringLiteral("/terminal/list");
        state.arguments.insert(QStringLiteral("pinned"), true);
        // Both a route without a builder and a builder that returns null end in the not-found
        // page, so the host receives a widget either way.
        if (const Routes::Builder *build = Routes::builder(state.pattern))
            if (QWidget *page = (*build)(parent, state))
                return page;
        return new RouteNotFoundPage(state.location, QString(), parent);
    });
}

// Replaces the whole host; a default-constructed one switches navigateToTerminalList off.
void NavigationHelper::setPinnedViewHost(PinnedViewHost host) { pinnedViewHost() = std::move(host); }

void NavigationHelper::setDocGroupRepoLookup(DocGroupRepoLookup lookup) { docGroupRepoLookup() = std::move(lookup); }

} // namespace zorv
