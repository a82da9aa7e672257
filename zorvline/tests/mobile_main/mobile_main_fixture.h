#pragma once
// The phone main page on a real router in a 390 × 844 window, with stand-in tabs: list
// controllers that keep tags, days and totals as the notes, documents and tasks tabs do, tab
// views that count how often they are made, and stand-in pages for the routes the page opens.
#include "../settings/settings_fixture.h"

#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "shell/mobile/mobile_drawer.h"
#include "shell/mobile/mobile_main_page.h"
#include "kit/slots/mobile_main_slots.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <map>

namespace zorv::mobile_main_test {

using namespace std::chrono_literals;

// A list tab's controller with the tab controllers' rules: same day clears, tags toggle.
class FakeListTab : public ui::MvcController, public MobileListTabSource {
public:
    using ui::MvcController::MvcController;
    ui::ChangeNotifier *changes() override { return this; }
    QStringList tags;
    QStringList selected;
    QMap<QDate, int> days;
    std::optional<QDate> day;
    QString all, week, today, todayTime;
    int jumps = 0;
    // Counts tag and day changes, those that clear a choice included; jumpToTop() leaves it alone.
    int reloads = 0;

    QStringList tagList() const override { return tags; }
    QStringList selectedTags() const override { return selected; }
    // Keeps the order of choosing: with a and b selected, toggling a leaves b, and toggling a
    // again gives b, a. The tag is not checked against tags. The selection changes before
    // updateView(), so whatever that call refreshes reads the new state.
    void toggleTag(const QString &tag) override {
        if (selected.contains(tag))
            selected.removeAll(tag);
        else
            selected << tag;
        ++reloads;
        updateView();
    }
    QMap<QDate, int> dayCounts() const override { return days; }
    std::optional<QDate> selectedDate() const override { return day; }
    // An empty day equals no date, so a first call sets it. 3 March twice leaves no day; 3 March
    // and then 4 March leaves the 4th.
    void updateSelectDate(const QDate &d) override {
        if (day == d)
            day.reset();
        else
            day = d;
        ++reloads;
        updateView();
    }
    QString allTotal() const override { return all; }
    QString weekTotal() const override { return week; }
    QString todayTotal() const override { return today; }
    QString todayTotalTime() const override { return todayTime; }
    void jumpToTop() override { ++jumps; }
};

// The overrides in FakeListTab serve only the interface that class derives from itself. The same
// functions arriving through MobileNoteTabSource need their own overrides here, and forwarding
// them keeps one set of tags, days and counters behind both.
class FakeNoteTab : public FakeListTab, public MobileNoteTabSource {
public:
    using FakeListTab::FakeListTab;
    // Both interfaces meet in the list one: these forward to the list's own.
    ui::ChangeNotifier *changes() override { return FakeListTab::changes(); }
    QStringList tagList() const override { return FakeListTab::tagList(); }
    QStringList selectedTags() const override { return FakeListTab::selectedTags(); }
    void toggleTag(const QString &t) override { FakeListTab::toggleTag(t); }
    QMap<QDate, int> dayCounts() const override { return FakeListTab::dayCounts(); }
    std::optional<QDate> selectedDate() const override { return FakeListTab::selectedDate(); }
    void updateSelectDate(const QDate &d) override { FakeListTab::updateSelectDate(d); }
    QString allTotal() const override { return FakeListTab::allTotal(); }
    QString weekTotal() const override { return FakeListTab::weekTotal(); }
    QString todayTotal() const override { return FakeListTab::todayTotal(); }
    QString todayTotalTime() const override { return FakeListTab::todayTotalTime(); }
    void jumpToTop() override { FakeListTab::jumpToTop(); }

    int seg = 0;
    // Null until makeTasks() runs, and taskController() then returns null too. The notes tab is
    // handed over as its owner.
    FakeListTab *tasks = nullptr;
    int segment() const override { return seg; }
    MobileListTabSource *taskController() const override { return tasks; }
    // The task segment's controller, made on first use as the notes tab does.
    FakeListTab *makeTasks() {
        if (!tasks)
            tasks = new FakeListTab(this);
        return tasks;
    }
};

// A tab view: a long list in a scroll area (its position is the state that must survive).
class FakeTabView : public QWidget {
public:
    explicit FakeTabView(const QString &name, QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(name);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea;
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        for (int i = 0; i < 80; ++i)
            rows->addWidget(new QLabel(name + QString::number(i)));
        // The rows go in before setWidget(), as the scroll area sizes its widget from the layout
        // it already has. Eighty labels stand taller than the 844 px window, which gives the
        // scroll bar a range to move in.
        scroll->setWidget(list);
        box->addWidget(scroll);
        // Made after the scroll area joined the layout, so it is stacked above it. It stays out of
        // the layout and keeps its fixed place.
        menu = new QWidget(this);
        menu->setObjectName(QStringLiteral("menu"));
        menu->setGeometry(8, 8, 32, 32);
    }
    QScrollArea *scroll;
    QWidget *menu;
};

// Stand-in pages for the routes the main page and its drawer open, by pattern.
class FakeRoutePage : public QLabel {
public:
    explicit FakeRoutePage(const QString &pattern) : QLabel(pattern) { setObjectName(QStringLiteral("FakeRoutePage")); }
};

class MobileMainTest : public settings_test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
        // The order must match the std::tie in TearDown(), which assigns by position.
        savedSlots = {mobileNoteControllerFactory, mobileNoteTabBuilder, mobileDocControllerFactory, mobileDocTabBuilder,
                      mobileMessageTabBuilder, mobileMeTabBuilder};
        for (const QString &p : stubbedRoutes()) {
            const Routes::Builder *b = Routes::builder(p);
            // The builder is copied out before setBuilder() replaces it. A route without one is
            // kept as an empty builder, so TearDown() still has a value to put back.
            savedRoutes[p] = b ? *b : Routes::Builder();
            Routes::setBuilder(p, [this, p](QWidget *, const RouteState &) -> QWidget * {
                ++built[p];
                return new FakeRoutePage(p);
            });
        }
        const Routes::Builder *main = Routes::builder(QStringLiteral("/mobile"));
        savedRoutes[QStringLiteral("/mobile")] = main ? *main : Routes::Builder();
        installMobileMainRoutes();
        // The page decides when a controller is made and who owns it; the fixture just counts and
        // remembers the latest one.
        mobileNoteControllerFactory = [this](QObject *owner) -> MobileNoteTabSource * {
            ++made[0];
            auto *c = new FakeNoteTab(owner);
            notes = c;
            return c;
        };
        mobileDocControllerFactory = [this](QObject *owner) -> MobileListTabSource * {
            ++made[1];
            auto *c = new FakeListTab(owner);
            docs = c;
            return c;
        };
        mobileNoteTabBuilder = [this](MobileNoteTabSource *, QWidget *parent) -> QWidget * { return view(0, parent); };
        mobileDocTabBuilder = [this](MobileListTabSource *, QWidget *parent) -> QWidget * { return view(1, parent); };
        mobileMessageTabBuilder = [this](QWidget *parent) -> QWidget * { return view(2, parent); };
        mobileMeTabBuilder = [this](QWidget *parent) -> QWidget * { return view(3, parent); };
    }
    void TearDown() override {
        router.reset();
        window.reset();
        // Runs the pending deleteLater() calls now, while the slots, counters and pointers of the
        // fixture still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::tie(mobileNoteControllerFactory, mobileNoteTabBuilder, mobileDocControllerFactory, mobileDocTabBuilder,
                 mobileMessageTabBuilder, mobileMeTabBuilder) = savedSlots;
        // Also removes the stub lambdas, which capture this and must not stay registered after the
        // fixture is gone.
        for (const auto &[p, b] : savedRoutes)
            Routes::setBuilder(p, b);
        GlobalRouteHistoryService::instance().reset();
        SettingsTest::TearDown();
    }
    // A route opened by a test counts in built only if it is listed here; another keeps the
    // builder it had.
    static QStringList stubbedRoutes() {
        return {QStringLiteral("/mobile/import/source"), QStringLiteral("/mobile/lan"), QStringLiteral("/mobile/ai/employee/list"),
                QStringLiteral("/mobile/project/list"), QStringLiteral("/mobile/ai/skill/list"), QStringLiteral("/mobile/devices"),
                QStringLiteral("/mobile/search"), QStringLiteral("/mobile/settings"), QStringLiteral("/mobile/note"),
                QStringLiteral("/mobile/doc"), QStringLiteral("/mobile/user/info")};
    }
    // The tab number indexes viewsMade, so it must be 0 to 3: notes, documents, messages, me. Tab
    // 2 gets the object name "tab2-" and rows "tab2-0" to "tab2-79".
    QWidget *view(int tab, QWidget *parent) {
        ++viewsMade[tab];
        auto *v = new FakeTabView(QStringLiteral("tab%1-").arg(tab), parent);
        return v;
    }
    // The window with the router's view; the router shows "/mobile" with that extra value.
    MobileMainPage *openMain(const QVariant &extra = QVariant()) {
        openWindow(QSize(390, 844));
        router = std::make_unique<Router>(QStringLiteral("/note"));
        // The id is copied into the lambda: a later change to spaceId does not reach this router.
        router->setCurrentSpaceIdProvider([id = spaceId] { return id; });
        RouterView *view = router->view(&window->window);
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(view);
        router->go(QStringLiteral("/mobile"), extra);
        window->settle();
        return page();
    }
    MobileMainPage *page() const {
        return router && router->view() ? qobject_cast<MobileMainPage *>(router->view()->currentPage()) : nullptr;
    }
    // Searches the window's widget tree instead of asking the router, so it finds the main page
    // even while a pushed page covers it.
    MobileMainPage *mainBelow() const { return window ? window->window.findChild<MobileMainPage *>() : nullptr; }
    MobileMainController *main() const { return page() ? page()->mainController() : nullptr; }
    QWidget *shownPage() const { return router && router->view() ? router->view()->currentPage() : nullptr; }
    void tapTab(int index) {
        // Needs an open main page, as the result is not checked for null. The item's centre is
        // mapped from the bar to the window, so the click takes the same path as a user's.
        MobileBottomNav *nav = mainBelow()->bottomNav();
        window->clickAt(nav->mapTo(&window->window, nav->itemRect(index).center()));
        window->settle();
    }
    MobileDrawer *openDrawer() {
        mainBelow()->openDrawer();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has one to return.
        EXPECT_TRUE(test::waitUntil([&] { return mainBelow()->isDrawerSettled(); }));
        window->settle();
        return mainBelow()->drawer();
    }

    std::unique_ptr<Router> router;
    std::tuple<decltype(mobileNoteControllerFactory), decltype(mobileNoteTabBuilder), decltype(mobileDocControllerFactory),
               decltype(mobileDocTabBuilder), decltype(mobileMessageTabBuilder), decltype(mobileMeTabBuilder)>
        savedSlots;
    std::map<QString, Routes::Builder> savedRoutes;
    std::map<QString, int> built;
    // Index 0 counts notes controllers, index 1 documents controllers. The counts add up over
    // several openMain() calls in one test.
    int made[2] = {0, 0};
    int viewsMade[4] = {0, 0, 0, 0};
    // These become null when the page's side deletes the controller, so a test can check its
    // lifetime without a dangling pointer.
    QPointer<FakeNoteTab> notes;
    QPointer<FakeListTab> docs;
};

} // namespace zorv::mobile_main_test
