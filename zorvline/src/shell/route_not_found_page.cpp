/*
 * Builds the page shown when a location has no route or the router reports an error. The
 * constructor logs the cause and picks the phone or the desktop layout from the location's path.
 * Both layouts take their text from messageText and their way home from homeLocation, so they
 * differ in frame but not in content.
 */
#include "core/route/routes.h"

#include "kit/mobile/mobile_missing_item.h"
#include "kit/desktop/desktop_common.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zorv {
namespace {

// Cuts the query first and then the fragment: "/note/7?tab=1#end" gives "/note/7".
QString routeNotFoundPath(const QString &location) { return location.section(u'?', 0, 0).section(u'#', 0, 0); }

bool routeNotFoundIsPhone(const QString &location) {
    const QString path = routeNotFoundPath(location);
    // The slash in the prefix keeps "/mobilex" on the desktop side, while "/mobile" and
    // "/mobile/task" count as phone paths.
    return path == u"/mobile" || path.startsWith(u"/mobile/");
}

} // namespace

QString RouteNotFoundPage::messageText(const QString &location, const QString &error) {
    // Whatever the error says, the user sees this one sentence; the error's own text goes to the
    // log in the constructor.
    if (!error.isEmpty())
        return QStringLiteral("页面之间跳转的次数过多，无法打开这个页面。");
    return QStringLiteral("没有找到“%1”对应的页面，链接可能已失效或输入有误。").arg(routeNotFoundPath(location));
}

QString RouteNotFoundPage::homeLocation(const QString &location) {
    return routeNotFoundIsPhone(location) ? QStringLiteral("/mobile") : QStringLiteral("/note");
}

RouteNotFoundPage::RouteNotFoundPage(const QString &location, const QString &error, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RouteNotFoundPage"));
    LogUtil::print(QStringLiteral("[Router] ") + (error.isEmpty() ? QStringLiteral("no route for location: ") + location : error));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The button and back handlers may run after the page is gone, so they hold a QPointer and do
    // nothing once it is null.
    QPointer<RouteNotFoundPage> self(this);
    const QString home = homeLocation(location);
    auto goHome = [self, home] {
        if (self)
            Routes::of(self.data()).go(home);
    };
    if (routeNotFoundIsPhone(location)) {
        MobileSettingsScaffold::Settings page;
        page.title = titleText();
        page.body = mobileMissingItemBody(this, QStringLiteral("file-question"), titleText(), messageText(location, error),
                                          QStringLiteral("返回首页"), goHome);
        page.onBack = [self] {
            if (self)
                mobileLeaveMissingPage(self);
        };
        box->addWidget(new MobileSettingsScaffold(page));
        return;
    }
    auto *empty = DesktopEmptyState::withWayOut(QStringLiteral("file-question"), titleText(), messageText(location, error),
                                                QStringLiteral("house"), QStringLiteral("返回首页"),
                                                QStringLiteral("RouteNotFoundHome"), goHome);
    empty->setObjectName(QStringLiteral("RouteNotFoundState"));
    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar({});
    frame.body = empty;
    frame.breadcrumbTitles = {titleText()};
    frame.location = location;
    box->addWidget(new DesktopPageWrapper(frame));
}

} // namespace zorv
