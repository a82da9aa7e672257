/*
 * Builds a sample page inside the desktop page frame and brings it into a named state for a
 * screenshot. makePage() fills the app bar settings first, then the body and the wrapper settings,
 * and creates the wrapper from them. An open drawer, pinned view or menu is applied later, by a
 * delayed callback on the same widgets. Both routes and the registered component end in
 * makePage(), where an unknown variant gives the plain page.
 */
#include "debug/page_frame_debug_pages.h"
#include "core/screenshot/screenshot_wait.h"

#include "core/config/memory_config_service.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/app/sized_box.h"
#include "kit/container/background_container.h"
#include "core/screenshot/screenshot_registry.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/nav/breadcrumb_menus.h"
#include "parts/nav/breadcrumb_navigation_button.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_shared/json.h"

#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {
// The page frame's background pattern for the pictures, in a store of its own.
BackgroundPatternNotifier *pageFramePatterns() {
    // Both objects are created at the first call and stay for the life of the process, so the
    // sample pages share them and the notifier never outlives the store it was given.
    static MemoryConfigService *store = new MemoryConfigService({{BackgroundPatternNotifier::configKey, Json("dots")}});
    static BackgroundPatternNotifier *notifier = new BackgroundPatternNotifier(*store);
    return notifier;
}

// A card of the sample body.
class PageFrameSampleCard : public QWidget {
public:
    PageFrameSampleCard(const QString &title, const QString &text) {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(18, 14, 18, 14);
        auto *t = new QLabel(title);
        QFont f = t->font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        t->setFont(f);
        auto *b = new QLabel(text);
        b->setWordWrap(true);
        QPalette pal = b->palette();
        pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()));
        b->setPalette(pal);
        l->addWidget(t);
        l->addWidget(b);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(c), 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline inside
        // the widget: a width of 200 is drawn from 0.5 to 199.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// crumb may be null and is then left out; otherwise the body takes it over through its layout. The
// result has no parent yet.
QWidget *sampleBody(QWidget *crumb) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("PageFrameSampleBody"));
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(40, 28, 40, 28);
    l->setSpacing(16);
    if (crumb)
        l->addWidget(crumb, 0, Qt::AlignLeft);
    auto *title = new QLabel(QStringLiteral("示例页面 · Sample page 🌿"));
    QFont f = title->font();
    f.setPixelSize(22);
    f.setWeight(QFont::Bold);
    title->setFont(f);
    l->addWidget(title);
    l->addWidget(new PageFrameSampleCard(QStringLiteral("本周计划"), QStringLiteral("整理笔记、完成任务看板的设计评审，并把文档库迁移到新空间。")));
    l->addWidget(new PageFrameSampleCard(QStringLiteral("Reading list"), QStringLiteral("Local-first software · CRDTs in practice · 中文排版需求")));
    l->addStretch(1);
    return body;
}

// The flags differ from task to task: the first is important and urgent, the second neither, the
// third important only and without an estimatedTime.
QList<Json> sampleTasks() {
    QList<Json> tasks;
    const char *names[] = {"设计评审：状态栏与面包屑", "Write the sync report", "整理本周会议记录"};
    for (int i = 0; i < 3; ++i) {
        Json t = Json::object();
        t["uuid"] = QStringLiteral("task-%1").arg(i).toStdString();
        t["name"] = names[i];
        t["importance"] = i != 1;
        t["urgency"] = i == 0;
        t["difficulty"] = i + 2;
        if (i != 2)
            t["estimatedTime"] = (i + 1) * 45 * 60 * 1000;
        // A single digit is appended to the day, giving days 11 to 13; a tenth task would produce
        // a three-digit day.
        t["createTime"] = "2026-12-1" + std::to_string(i + 1) + "T09:30:00.000Z";
        tasks.append(t);
    }
    return tasks;
}
} // namespace

QWidget *PageFrameDebugPages::makePage(const QString &variant) {
    const bool login = variant == u"login";
    ZorvAppBar::Settings bar;
    bar.location = login ? QStringLiteral("/login") : QStringLiteral("/note/detail/sample");
    bar.showSidebarButton = true;
    if (login) {
        bar.title = QStringLiteral("登录");
        bar.backRoute = QStringLiteral("/note");
    }
    {
        DesktopButton::Settings share;
        share.icon = QStringLiteral("share-2");
        share.tooltip = QStringLiteral("分享");
        share.style = [](const DesktopTheme &c) { return DesktopLayoutTokens::titlebarIconButtonStyle(c); };
        share.onPressed = [] {};
        // Starts as a copy of share, so the style and the empty press handler carry over and just
        // the icon and tooltip are replaced.
        DesktopButton::Settings more = share;
        more.icon = QStringLiteral("ellipsis");
        more.tooltip = QStringLiteral("更多");
        bar.actions = {new DesktopButton(share), SizedBox::gap(8), new DesktopButton(more)};
    }
    if (variant == u"pinned")
        bar.backRoute = QStringLiteral("/note");
    auto *appBar = new ZorvAppBar(bar);

    // Stays null for every variant but breadcrumb-menu; sampleBody() and the delayed callback both
    // test for that.
    BreadcrumbNavigationButton *crumb = nullptr;
    if (variant == u"breadcrumb-menu") {
        DesktopTextStyle style;
        style.size = 14;
        style.weight = 500;
        crumb = new BreadcrumbNavigationButton(QStringLiteral("任务"), [] {}, style);
        QList<ZorvNote> notes;
        for (int i = 0; i < 4; ++i) {
            ZorvNote n;
            // The fourth note has no title. The conditional also keeps at(i) from running for i =
            // 3, which would be out of range in the three-entry list.
            n.title = i == 3 ? std::nullopt : std::optional<QString>(QStringList{QStringLiteral("产品周报"), QStringLiteral("Meeting notes 📝"), QStringLiteral("读书笔记：设计模式")}.at(i));
            n.updateTime = Moment::local(2026, 12, 15 - i, 10 + i, 5);
            notes.append(n);
        }
        crumb->setLists(notes, {}, sampleTasks());
    }

    DesktopPageWrapper::Settings s;
    s.appBar = appBar;
    s.body = sampleBody(crumb);
    s.breadcrumbTitles = {QStringLiteral("笔记"), QStringLiteral("示例页面")};
    // Taken from the bar settings so that the wrapper and the app bar agree on the location.
    s.location = bar.location;
    s.patterns = pageFramePatterns();
    auto *wrapper = new DesktopPageWrapper(s);
    // The callback below runs after makePage() has returned, when either widget may be gone, so it
    // captures guarded pointers and a copy of variant.
    QPointer<DesktopPageWrapper> guard(wrapper);
    QPointer<BreadcrumbNavigationButton> crumbGuard(crumb);
    // The states of the pictures, once the page is on screen.
    screenshotLater(std::chrono::milliseconds(600), wrapper, [guard, crumbGuard, variant] {
        if (!guard)
            return;
        if (variant == u"drawer")
            guard->openDrawer();
        else if (variant == u"pinned")
            guard->showPinnedView([](QWidget *) -> QWidget * {
                auto *panel = new QWidget;
                auto *l = new QVBoxLayout(panel);
                l->setContentsMargins(28, 16, 28, 16);
                auto *title = new QLabel(QStringLiteral("终端列表 · Terminals"));
                QFont f = title->font();
                f.setPixelSize(18);
                f.setWeight(QFont::Bold);
                title->setFont(f);
                l->addWidget(title);
                l->addWidget(new PageFrameSampleCard(QStringLiteral("zsh · ~/projects/zorvline"), QStringLiteral("运行中 · 3 个任务")));
                l->addWidget(new PageFrameSampleCard(QStringLiteral("bash · build"), QStringLiteral("ninja: no work to do.")));
                l->addStretch(1);
                return panel;
            });
        else if (variant == u"breadcrumb-menu" && crumbGuard) {
            // The overlay has to come first: the second level is opened on the menu, which is
            // tested for null before use.
            crumbGuard->showOverlay();
            if (crumbGuard->menu())
                crumbGuard->menu()->showSubOverlay(QStringLiteral("task"));
        }
    });
    return wrapper;
}

// The bare route has no variant parameter and passes an empty string; the component entry does the
// same, so both show the plain page.
void PageFrameDebugPages::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(variantRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return makePage(QString()); });
    Routes::setBuilder(variantRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return makePage(state.pathParameters.value(QStringLiteral("variant")));
    });
    ScreenshotRegistry::registerComponent(QStringLiteral("page_frame"),
                                          {QStringLiteral("桌面页面框架"), 1200, 800, [](QWidget *) { return makePage(QString()); }});
}

} // namespace zorv
