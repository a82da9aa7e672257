// Window lifecycle and tray logic with recording fakes in place of the
// platform's window manager and tray facility.
#include "shell/lifecycle/desktop_app_lifecycle_service.h"
#include "shell/lifecycle/desktop_note_creator.h"
#include "shell/lifecycle/window_manager_events.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/platform_registry.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// One list shared by reference among the fakes and the recorded actions, so a single comparison
// can check the order of steps across tray, window and exit work. It must outlive whatever holds
// the reference.
struct Journal {
    QStringList entries;
    void add(const QString &e) { entries << e; }
};

// Stands in for the platform tray. Icon, pop-up and destroy calls go into the journal; the menu is
// kept in a field instead, so it doesn't show up where a test compares journal entries.
class FakeTrayAdapter : public SystemTrayAdapter {
public:
    explicit FakeTrayAdapter(Journal &j) : journal(j) {}
    Journal &journal;
    // Not owned, and a single slot: removing a listener clears it whichever pointer is passed.
    // Tests play the platform's part by calling the listener's methods directly.
    SystemTrayAdapterListener *listener = nullptr;
    bool failIcon = false;
    QList<SystemTrayMenuItem> menu;
    void addListener(SystemTrayAdapterListener *l) override { listener = l; }
    void removeListener(SystemTrayAdapterListener *) override { listener = nullptr; }
    QCoro::Task<> setIcon(QString path, bool isTemplate) override {
        journal.add(QStringLiteral("tray setIcon ") + path + (isTemplate ? QStringLiteral(" template") : QString()));
        // The attempt is already in the journal when this throws. Inside a coroutine the exception
        // is held in the task and comes out where the task is awaited, not at the call.
        if (failIcon)
            throw std::runtime_error("no tray on this desktop");
        co_return;
    }
    QCoro::Task<> setContextMenu(QList<SystemTrayMenuItem> items) override {
        menu = items;
        co_return;
    }
    QCoro::Task<> popUpContextMenu() override {
        journal.add(QStringLiteral("tray popUp"));
        // Keeps the menu open for 30 ms, so that a second right click can arrive while the first
        // is still being handled.
        co_await QCoro::sleepFor(30ms);
    }
    QCoro::Task<> destroy() override {
        journal.add(QStringLiteral("tray destroy"));
        co_return;
    }
};

class FakeWindow : public WindowLifecycleAdapter {
public:
    explicit FakeWindow(Journal &j) : journal(j) {}
    Journal &journal;
    std::function<QCoro::Task<>()> handler;
    bool preventClose = false;
    QCoro::Task<> ensureInitialized() override { co_return; }
    QCoro::Task<> setPreventClose(bool p) override {
        preventClose = p;
        journal.add(QStringLiteral("window preventClose %1").arg(p));
        co_return;
    }
    void setCloseHandler(std::function<QCoro::Task<>()> h) override { handler = std::move(h); }
    void clearCloseHandler() override { handler = nullptr; }
    QCoro::Task<> hide() override {
        journal.add(QStringLiteral("window hide"));
        co_return;
    }
    QCoro::Task<> destroy() override {
        journal.add(QStringLiteral("window destroy"));
        co_return;
    }
    // What the window manager does when the user closes the window.
    bool close() {
        // Both the flag and a handler are needed to hold the window back. The handler is run to
        // its end before returning, so the journal is complete when the caller looks at it. False
        // means the window stayed; true means it closed.
        if (preventClose && handler) {
            test::run(handler());
            return false;
        }
        journal.add(QStringLiteral("window closed"));
        return true;
    }
};

// Builds actions that write their name at once and then stay busy for 20 ms, long enough for a
// test to send the same command again while the first run is in flight.
SystemTrayActions recordingActions(Journal &j) {
    auto action = [&j](QString name) {
        return [&j, name]() -> QCoro::Task<> {
            // The captures are used before the first suspension: a lambda coroutine reads them
            // through the lambda object, which might be gone by the time it resumes.
            j.add(name);
            co_await QCoro::sleepFor(20ms);
        };
    };
    return {action(QStringLiteral("open")), action(QStringLiteral("note")), action(QStringLiteral("exit"))};
}

// Joins the real tray and lifecycle services to the fakes. The journal and the clock are declared
// first, so they are built before, and destroyed after, the objects that refer to them. The
// lambdas capture this, so a Rig has to stay where it was constructed.
struct Rig {
    Journal journal;
    // The tray service reads its time from here. It moves when a test adds to it, not while events
    // are pumped, so click intervals don't depend on how fast the machine is.
    qint64 now = 1000;
    std::shared_ptr<FakeTrayAdapter> adapter = std::make_shared<FakeTrayAdapter>(journal);
    std::unique_ptr<SystemTrayService> tray;
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>(journal);
    std::unique_ptr<DesktopAppLifecycleService> lifecycle;

    Rig() {
        SystemTrayEnvironment env;
        env.adapter = adapter;
        tray = std::make_unique<SystemTrayService>(env, nullptr, [this] { return now; });
        DesktopAppLifecycleService::Dependencies d;
        d.window = window;
        d.trayInitializer = [this](SystemTrayActions a) { return tray->initialize(std::move(a)); };
        d.trayDisposer = [this] { return tray->dispose(); };
        d.singleInstanceDisposer = [this]() -> QCoro::Task<> {
            journal.add(QStringLiteral("single instance dispose"));
            co_return;
        };
        d.writesFlusher = [this]() -> QCoro::Task<> {
            journal.add(QStringLiteral("writes flushed"));
            co_return;
        };
        d.actionsBuilder = [this](std::function<QCoro::Task<>()> exit) {
            SystemTrayActions a = recordingActions(journal);
            // The lifecycle service hands in its own exit, which replaces the recorded one. The
            // exit_app menu item therefore starts the real shutdown sequence, and "exit" isn't
            // written to the journal in these tests.
            a.exitApp = std::move(exit);
            return a;
        };
        lifecycle = std::make_unique<DesktopAppLifecycleService>(std::move(d));
    }
};

} // namespace

TEST(SystemTray, MenuCommandsInOrder) {
    // The two lists grow together, separators included, so an index means the same item in both:
    // the commands sit at 0, 2 and 4.
    QStringList keys, labels;
    for (const auto &item : SystemTrayMenuItem::menu()) {
        keys << (item.isSeparator() ? QStringLiteral("-") : item.key());
        labels << item.label();
    }
    EXPECT_EQ(keys, QStringList({QStringLiteral("open_main_window"), QStringLiteral("-"), QStringLiteral("create_note"),
                                 QStringLiteral("-"), QStringLiteral("exit_app")}));
    EXPECT_EQ(labels[0], QStringLiteral("打开 Zorvline 主界面"));
    EXPECT_EQ(labels[2], QStringLiteral("创建笔记"));
    EXPECT_EQ(labels[4], QStringLiteral("退出系统"));
    EXPECT_EQ(SystemTrayCommands::fromKey(QStringLiteral("exit_app")), SystemTrayCommand::exitApp);
    EXPECT_EQ(SystemTrayCommands::fromKey(QStringLiteral("nope")), std::nullopt);
}

TEST(SystemTray, ClicksWithinTheIntervalRunOnce) {
    Rig rig;
    ASSERT_TRUE(test::run(rig.tray->initialize(recordingActions(rig.journal))));
    // Three commands and two separators.
    EXPECT_EQ(rig.adapter->menu.size(), 5);
    EXPECT_TRUE(rig.journal.entries.contains(QStringLiteral("tray setIcon assets/tray/tray_icon_macos_template.png template")));
    // Clicks come at 1000, 1200 and 1400. The first runs, the second is dropped, the third runs.
    // Since 200 after an accepted click is too soon, the third passes only because the interval is
    // counted from the accepted click at 1000, not from the dropped one at 1200.
    rig.adapter->listener->onTrayIconMouseDown();
    rig.now += 200;
    // Longer than the 20 ms the action takes, so the first run is over before the second click;
    // what drops that click is the interval, not a command still running.
    test::pump(50ms);
    rig.adapter->listener->onTrayIconMouseDown();
    test::pump(50ms);
    EXPECT_EQ(rig.journal.entries.count(QStringLiteral("open")), 1);
    rig.now += 200; // 400 after the first accepted click
    rig.adapter->listener->onTrayIconMouseDown();
    test::pump(50ms);
    EXPECT_EQ(rig.journal.entries.count(QStringLiteral("open")), 2);
}

TEST(SystemTray, MenuItemsAndRunningCommands) {
    Rig rig;
    ASSERT_TRUE(test::run(rig.tray->initialize(recordingActions(rig.journal))));
    // A command that is running is not started again.
    rig.adapter->listener->onTrayMenuItemClick(QStringLiteral("create_note"));
    rig.adapter->listener->onTrayMenuItemClick(QStringLiteral("create_note"));
    // A key that matches no command is ignored without an error.
    rig.adapter->listener->onTrayMenuItemClick(QStringLiteral("unknown"));
    test::pump(60ms);
    EXPECT_EQ(rig.journal.entries.count(QStringLiteral("note")), 1);
    // Right clicks while the menu is open change nothing.
    rig.adapter->listener->onTrayIconRightMouseDown();
    rig.adapter->listener->onTrayIconRightMouseDown();
    // Outlasts the 30 ms the fake menu stays open, so a second pop-up would have been recorded by
    // now.
    test::pump(60ms);
    EXPECT_EQ(rig.journal.entries.count(QStringLiteral("tray popUp")), 1);
    test::run(rig.tray->dispose());
    EXPECT_FALSE(rig.tray->isInitialised());
    EXPECT_TRUE(rig.journal.entries.contains(QStringLiteral("tray destroy")));
}

TEST(WindowLifecycle, CloseHidesToTheTray) {
    Rig rig;
    ASSERT_TRUE(test::run(rig.lifecycle->initialize()));
    EXPECT_TRUE(rig.window->preventClose);
    // False from the fake says that the close was intercepted; the window is hidden rather than
    // closed.
    EXPECT_FALSE(rig.window->close());
    EXPECT_EQ(rig.journal.entries.last(), QStringLiteral("window hide"));
    // A click on the tray icon opens the main window again.
    rig.adapter->listener->onTrayIconMouseDown();
    test::pump(50ms);
    EXPECT_EQ(rig.journal.entries.count(QStringLiteral("open")), 1);
    // Called directly, this runs the same open action as the click. The clock hasn't moved since
    // that click, so the click interval doesn't hold back a direct call.
    test::run(rig.lifecycle->openMainWindow());
    EXPECT_EQ(rig.journal.entries.count(QStringLiteral("open")), 2);
}

TEST(WindowLifecycle, WithoutATrayClosingClosesTheProgram) {
    Rig rig;
    rig.adapter->failIcon = true;
    // Has to exist before the set-up runs, as the failure is logged during initialize().
    test::LogCapture log;
    // The icon's exception ends up as a logged message and a false result; it doesn't reach the
    // caller.
    EXPECT_FALSE(test::run(rig.lifecycle->initialize()));
    EXPECT_TRUE(log.contains(QStringLiteral("[SystemTrayService] no tray on this desktop")));
    // Closing must not be intercepted in this state: a hidden window would have no tray icon to
    // bring it back.
    EXPECT_FALSE(rig.window->preventClose);
    EXPECT_FALSE(rig.lifecycle->isInterceptionActive());
    EXPECT_TRUE(rig.window->close());
    EXPECT_FALSE(rig.journal.entries.contains(QStringLiteral("window hide")));
    // Opening the main window tries the set-up again and stops when it fails.
    test::run(rig.lifecycle->openMainWindow());
    EXPECT_FALSE(rig.journal.entries.contains(QStringLiteral("open")));
}

TEST(WindowLifecycle, ExitReleasesTrayAndLockBeforeTheWindow) {
    Rig rig;
    ASSERT_TRUE(test::run(rig.lifecycle->initialize()));
    // Drops the entries made by the set-up, so the comparison below can list the exit steps
    // exactly.
    rig.journal.entries.clear();
    // Copied up front because the fake sets its own field to null when the listener is removed,
    // which the exit may do before the second click is sent.
    SystemTrayAdapterListener *listener = rig.adapter->listener;
    listener->onTrayMenuItemClick(QStringLiteral("exit_app"));
    listener->onTrayMenuItemClick(QStringLiteral("exit_app")); // the tray is gone: ignored
    // Three requests to exit are made in all, yet the steps below appear once each.
    test::run(rig.lifecycle->exitApplication()); // joins the exit in flight
    test::pump(20ms);
    // The pending writes reach the disk while the window (and the event loop) still live.
    EXPECT_EQ(rig.journal.entries, QStringList({QStringLiteral("tray destroy"), QStringLiteral("single instance dispose"),
                                                QStringLiteral("writes flushed"), QStringLiteral("window destroy")}));
    // Exiting is final.
    EXPECT_TRUE(test::run([&]() -> QCoro::Task<bool> {
        co_await rig.lifecycle->hideWindow();
        co_await rig.lifecycle->openMainWindow();
        co_return true;
    }));
    // Still the four exit steps: hiding and opening after the exit added neither "window hide" nor
    // "open".
    EXPECT_EQ(rig.journal.entries.size(), 4);
}

TEST(WindowLifecycle, CreateNoteOpensItsDetailPage) {
    Journal journal;
    SystemTrayActionCoordinator coordinator;
    coordinator.restoreWindow = [&]() -> QCoro::Task<> {
        journal.add(QStringLiteral("restore"));
        co_return;
    };
    coordinator.openRoute = [&](const QString &location) { journal.add(location); };
    std::optional<QString> next;
    // Reads next at the time of the call, so the test can go from no note to "n1" without
    // installing another creator.
    coordinator.createDesktopNote = [&]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(next); };
    test::run(coordinator.createAndOpenNote());
    EXPECT_TRUE(journal.entries.isEmpty()); // no note: the window stays as it was
    next = QStringLiteral("n1");
    test::run(coordinator.createAndOpenNote());
    // The order matters: the note is made first, the window is restored once there is one to show,
    // and then the route with its id is opened.
    EXPECT_EQ(journal.entries, QStringList({QStringLiteral("restore"), QStringLiteral("/note/detail/n1")}));
    journal.entries.clear();
    test::run(coordinator.openMainWindow());
    EXPECT_EQ(journal.entries, QStringList({QStringLiteral("restore"), QStringLiteral("/note")}));
    // The default creator makes nothing until the note service installs itself.
    EXPECT_EQ(test::run(DesktopNoteCreator::instance().createRichTextNote()), std::nullopt);
}

TEST(WindowLifecycle, ChannelAdapterRunsTheCloseHandlerOnTheCloseEvent) {
    // The registry is shared by the whole process. It is reset at both ends, since the handler
    // registered below refers to this test's local journal.
    PlatformRegistry::instance().reset();
    Journal journal;
    MethodTable wm;
    wm.on(QStringLiteral("setPreventClose"), [&](const Json &a) -> QCoro::Task<Json> {
        // The default is false, so "preventClose 1" in the journal proves that the adapter sent
        // the argument under this name.
        journal.add(QStringLiteral("preventClose %1").arg(a.value("preventClose", false)));
        co_return Json();
    });
    PlatformRegistry::instance().registerChannel(QStringLiteral("window_manager"), wm.handler(QStringLiteral("window_manager")));
    WindowManagerLifecycleAdapter adapter;
    test::run(adapter.ensureInitialized());
    test::run(adapter.setPreventClose(true));
    adapter.setCloseHandler([&]() -> QCoro::Task<> {
        journal.add(QStringLiteral("close handler"));
        co_return;
    });
    // The host's plug-in sends the close event on the events channel.
    test::run(PlatformRegistry::instance().invoke(WindowManagerEvents::kChannel, QStringLiteral("onEvent"),
                                                  Json::parse(R"({"eventName":"close"})")));
    // Lets the event loop run, so a handler that is started from it gets its turn before the
    // journal is read.
    test::pump(10ms);
    EXPECT_EQ(journal.entries, QStringList({QStringLiteral("preventClose 1"), QStringLiteral("close handler")}));
    adapter.clearCloseHandler();
    test::run(PlatformRegistry::instance().invoke(WindowManagerEvents::kChannel, QStringLiteral("onEvent"),
                                                  Json::parse(R"({"eventName":"close"})")));
    test::pump(10ms);
    // The second close event finds no handler, so the count stays at two.
    EXPECT_EQ(journal.entries.size(), 2);
    PlatformRegistry::instance().reset();
}

TEST(SystemTray, ChannelAdapterPassesFacilityEventsOn) {
    PlatformRegistry::instance().reset();
    TrayManagerSystemTrayAdapter adapter;
    // Declared after the adapter and so destroyed before it. The adapter is given a plain pointer,
    // which is why the listener is removed while both are alive.
    struct Listener : SystemTrayAdapterListener {
        QStringList seen;
        void onTrayIconMouseDown() override { seen << QStringLiteral("click"); }
        void onTrayIconRightMouseDown() override { seen << QStringLiteral("right"); }
        void onTrayMenuItemClick(const QString &key) override { seen << key; }
    } listener;
    adapter.addListener(&listener);
    auto send = [](const char *json) {
        test::run(PlatformRegistry::instance().invoke(TrayManagerSystemTrayAdapter::kEventChannel, QStringLiteral("onEvent"),
                                                      Json::parse(json)));
    };
    send(R"({"eventName":"trayIconMouseDown"})");
    // Sent to show that it is passed over: four events go in and three are seen.
    send(R"({"eventName":"trayIconMouseUp"})");
    send(R"({"eventName":"trayIconRightMouseDown"})");
    send(R"({"eventName":"trayMenuItemClick","key":"create_note"})");
    EXPECT_EQ(listener.seen, QStringList({QStringLiteral("click"), QStringLiteral("right"), QStringLiteral("create_note")}));
    // Without a host tray channel, setting the icon fails (the no-tray path).
    EXPECT_ANY_THROW(test::run(adapter.setIcon(QStringLiteral("x.png"), true)));
    adapter.removeListener(&listener);
    // Removing the listener also takes the event channel out of the registry.
    EXPECT_FALSE(PlatformRegistry::instance().hasChannel(TrayManagerSystemTrayAdapter::kEventChannel));
    PlatformRegistry::instance().reset();
}
