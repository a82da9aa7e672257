// The "设备管理" page with two device clients on a real hub on 127.0.0.1.
#include "device_settings_fixture.h"

#include "features/settings/ui/device/device_list_controller.h"
#include "features/settings/desktop/device/device_list_view.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_registry.h"

#include <QCoro/QCoroTimer>
#include <QLineEdit>

namespace zorv::space_test {
namespace {

// Swaps two static hooks of the controller, the file manager opener and the wait for
// announcements, for ones the cases can watch. Both are shared by all controllers, so TearDown has
// to put the saved ones back.
class DeviceListPage : public DeviceSettingsTest {
protected:
    void SetUp() override {
        DeviceSettingsTest::SetUp();
        savedOpener = DeviceListController::fileManagerOpener();
        // Records "name|id" instead of opening an explorer, so a case can check which device was
        // asked for and under which name.
        DeviceListController::fileManagerOpener() = [this](QWidget *, QString name, QString id) { opened << name + QStringLiteral("|") + id; };
        // The refreshes' waits for the announcements are counted: a page's own refresh (started
        // as its view mounts) may still wait when the case is done with the page.
        savedWait = DeviceListController::announceWait();
        // The real wait still runs inside the counting one. A coroutine lambda's captures live in
        // the function object and not in the coroutine's frame, so this object must not be
        // replaced while a wait is suspended in it.
        DeviceListController::announceWait() = [waiting = announceWaits, wait = savedWait]() -> QCoro::Task<> {
            ++*waiting;
            try {
                co_await wait();
            } catch (...) {
                // A wait that throws is counted down too, otherwise TearDown would go on waiting
                // for a refresh that has already ended.
                --*waiting;
                throw;
            }
            --*waiting;
        };
    }
    void TearDown() override {
        // The refreshes end with the case, not suspended in their wait once the loop stops.
        EXPECT_TRUE(test::waitUntil([this] { return *announceWaits == 0; })) << "a refresh outlived the case";
        // Assigning destroys the counting lambda along with its captures, which is why it comes
        // after the count has reached zero. The base TearDown, which ends the devices and the hub,
        // comes last.
        DeviceListController::announceWait() = savedWait;
        DeviceListController::fileManagerOpener() = savedOpener;
        DeviceSettingsTest::TearDown();
    }
    std::function<QCoro::Task<>()> savedWait;
    // Shared with the lambda, which holds its own reference to the counter.
    std::shared_ptr<int> announceWaits = std::make_shared<int>(0);
    // The view becomes a child of the window, which deletes it. The controller stays with the
    // caller.
    DeviceListView *open(DeviceListController *c) {
        openWindow();
        auto *view = new DeviceListView(c, &window->window);
        view->resize(900, 700);
        view->show();
        return view;
    }
    // Gives no value while the id is not in the list, so a polling comparison with a name is
    // simply false until the device turns up.
    std::optional<QString> nameOf(const DeviceListController &c, const QString &id) {
        for (const auto &d : c.devices)
            if (d.id == id)
                return d.name;
        return std::nullopt;
    }
    // Sets only what the derived texts are chosen from; a case adds status, name or system where
    // it needs them.
    static pilot::LanDeviceInfo device(const QString &id, std::optional<QString> type, std::optional<QString> platform) {
        pilot::LanDeviceInfo d;
        d.id = id;
        d.type = std::move(type);
        d.platform = std::move(platform);
        return d;
    }
    std::function<void(QWidget *, QString, QString)> savedOpener;
    QStringList opened;
};

TEST_F(DeviceListPage, TheLocalDeviceComesFirstAndBothDevicesCanBeRenamed) {
    DeviceListController c(&service);
    DeviceListView *view = open(&c);
    // Both conditions are needed: a refresh may end before the second device has been listed, and
    // the list may be filled while a refresh is still running.
    ASSERT_TRUE(test::waitUntil([&] { return !c.loading && c.devices.size() == 2; }, std::chrono::seconds(15)));
    EXPECT_TRUE(c.connected);
    test::pump();
    // Whatever the hub's order, this device is first; both online.
    ASSERT_EQ(view->rows().size(), 2);
    // The rows carry their device's id as a property, so the order is checked by identity and not
    // by a name that changes later in the case.
    EXPECT_EQ(view->rows()[0]->property("deviceId").toString(), spaceId);
    EXPECT_EQ(view->rows()[1]->property("deviceId").toString(), other);
    EXPECT_TRUE(DeviceListView::rowTexts(view->rows()[0]).contains(QStringLiteral("本机")));
    EXPECT_FALSE(DeviceListView::rowTexts(view->rows()[1]).contains(QStringLiteral("本机")));
    EXPECT_TRUE(DeviceListView::rowTexts(view->rows()[1]).contains(QStringLiteral("在线")));
    // The chip is missing while connected; the end of this case finds it in a view opened without
    // a connection.
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("DeviceStatusChip")));

    // Renaming this device and the other one (through its RPC): the refreshed list shows both.
    EXPECT_TRUE(test::run(c.updateDeviceInfoForDevice(spaceId, QStringLiteral("书房电脑 🖥"))));
    EXPECT_FALSE(c.updating);
    ASSERT_TRUE(test::waitUntil([&] { return nameOf(c, spaceId) == QStringLiteral("书房电脑 🖥"); }, std::chrono::seconds(15)));
    EXPECT_TRUE(test::run(c.updateDeviceInfoForDevice(other, QStringLiteral("客厅的机器"))));
    // When the rename's own refresh read the hub before the other device's announcement, the
    // list is read again, one refresh at a time (one each poll superseded the one before, so
    // none ended while the name was missing, and each asked every device to announce itself).
    ASSERT_TRUE(test::waitUntil([&] {
        if (nameOf(c, other) != QStringLiteral("客厅的机器") && !c.loading)
            fireAndForget(c.refreshDevices());
        return nameOf(c, other) == QStringLiteral("客厅的机器") && !c.loading;
    }, std::chrono::seconds(15)));
    EXPECT_EQ(nameOf(c, spaceId), QStringLiteral("书房电脑 🖥"));

    // The rename dialog: a blank or unchanged name keeps it open and sends nothing.
    ASSERT_TRUE(test::waitUntil([&] { return !c.loading && view->rows().size() == 2; }));
    window->click(view->rows()[1]);
    ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("DeviceDetailDialog")); }));
    EXPECT_TRUE(visibleChild(QStringLiteral("DeviceFilesAction")));
    ASSERT_TRUE(visibleChild<DesktopButton>(QStringLiteral("DeviceRenameAction")));
    window->click(visibleChild<DesktopButton>(QStringLiteral("DeviceRenameAction")));
    ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("DeviceRenameDialog")); }));
    auto *field = visibleChild<DesktopTextField>(QStringLiteral("DeviceNameField"));
    ASSERT_TRUE(field);
    // The field starts with the current name, which is what makes the unchanged case below
    // possible.
    EXPECT_EQ(field->text(), QStringLiteral("客厅的机器"));
    // The second text is the current name with a space on either side: it counts as unchanged only
    // because the spaces are trimmed before comparing.
    for (const QString &typed : {QStringLiteral("   "), QStringLiteral(" 客厅的机器 ")}) {
        field->setText(typed);
        ASSERT_TRUE(visibleChild<DesktopButton>(QStringLiteral("DeviceRenameSave")));
        window->click(visibleChild<DesktopButton>(QStringLiteral("DeviceRenameSave")));
        test::pump();
        EXPECT_TRUE(visibleChild(QStringLiteral("DeviceRenameDialog"))) << typed.toStdString();
        // No rename is under way after the click, so the dialog stayed open because the name was
        // refused and not because an update is pending.
        EXPECT_FALSE(c.updating);
    }
    // Saved without its outer spaces: the list below is expected to show "新名字".
    field->setText(QStringLiteral(" 新名字 "));
    window->click(visibleChild<DesktopButton>(QStringLiteral("DeviceRenameSave")));
    ASSERT_TRUE(test::waitUntil([&] { return !visibleChild(QStringLiteral("DeviceRenameDialog")); }));
    // The dialog closing does not mean that the list has the new name yet, so the list is polled,
    // starting a new refresh only when none is running.
    ASSERT_TRUE(test::waitUntil([&] {
        if (nameOf(c, other) != QStringLiteral("新名字") && !c.loading)
            fireAndForget(c.refreshDevices());
        return nameOf(c, other) == QStringLiteral("新名字");
    }, std::chrono::seconds(15)));

    // "文件管理" opens the explorer on the device, named for it.
    ASSERT_TRUE(test::waitUntil([&] { return !c.loading && view->rows().size() == 2; }));
    window->click(view->rows()[1]);
    ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("DeviceFilesAction")); }));
    window->click(visibleChild<DesktopButton>(QStringLiteral("DeviceFilesAction")));
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral("新名字|") + other});

    // Opened while not connected: the cached devices, the chip, and a rename that sends nothing.
    test::run(pilot::DeviceClient::getInstance(spaceId).disconnect());
    DeviceListController later(&service);
    DeviceListView *again = open(&later);
    ASSERT_TRUE(test::waitUntil([&] { return !later.loading; }));
    EXPECT_FALSE(later.connected);
    // The list falls back to what the service remembers, so devices seen earlier stay visible
    // offline.
    EXPECT_EQ(later.devices.size(), service.cachedDevices().size());
    EXPECT_FALSE(test::run(later.updateDeviceInfoForDevice(other, QStringLiteral("不会发送"))));
    test::pump();
    EXPECT_TRUE(again->findChild<QWidget *>(QStringLiteral("DeviceStatusChip")));
}

TEST_F(DeviceListPage, TheNewestOfOverlappingRefreshesSetsTheList) {
    // No view and no event subscription: only the refreshes set the list.
    DeviceListController c(&service);
    // Both variables are captured by reference in the wait below, so they must outlive every
    // refresh started in this case.
    bool held = true;
    int waits = 0;
    const auto saved = DeviceListController::announceWait();
    DeviceListController::announceWait() = [&]() -> QCoro::Task<> {
        // Only the first call is held. The second finds waits at 1, skips the loop and returns at
        // once.
        if (waits++ == 0)
            while (held)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    // The first refresh is held in its wait; the second one runs through and lists both devices.
    auto first = c.refreshDevices();
    test::run(c.refreshDevices());
    EXPECT_EQ(c.devices.size(), 2);
    // The newer refresh ends the loading state by itself, though the older one is still held.
    EXPECT_FALSE(c.loading);
    // The other device leaves: the first refresh's answer lists one device, and comes last.
    test::run(pilot::DeviceClient::getInstance(other).disconnect());
    // The hub must have dropped the device before the first refresh is let go; otherwise its late
    // answer could also list two devices and the case would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return test::run(service.getOnlineDevices()).size() == 1; }));
    held = false;
    test::run(std::move(first));
    // Put back only after the first refresh has ended, since its wait was suspended inside the
    // lambda replaced here.
    DeviceListController::announceWait() = saved;
    EXPECT_EQ(c.devices.size(), 2) << "an older refresh's answer changes nothing";
    EXPECT_FALSE(c.loading);
    // A refresh started now shows the hub as it is.
    test::run(c.refreshDevices());
    // The counterpart to the check above: the hub really has one device left, so the 2 seen before
    // came from ignoring the late answer.
    EXPECT_EQ(c.devices.size(), 1);
}

TEST_F(DeviceListPage, OfflineAndHostDevicesOfferLess) {
    DeviceListController c(&service);
    pilot::LanDeviceInfo offline = device(QStringLiteral("offline-device-0001"), QStringLiteral("mobile"), std::nullopt);
    // Any status but "online" would do for the point made here; the host below is online, so its
    // missing files action cannot come from its status.
    offline.status = QStringLiteral("away");
    pilot::LanDeviceInfo host = device(QStringLiteral("hub"), std::nullopt, QStringLiteral("linux"));
    host.status = QStringLiteral("online");
    host.isHost = true;
    c.devices = {offline, host};
    c.loading = false;
    DeviceListView *view = open(&c);
    test::pump();
    // A QPointer turns null when the controller is destroyed, so the dialog's coroutine can notice
    // that the page behind it has gone.
    QPointer<DeviceListController> guard(&c);
    // The dialog gets the device as an argument instead of through a click on a row, so the case
    // does not depend on what a refresh makes of the list.
    fireAndForget(DeviceListView::_showDeviceDetailDialog(view, guard, offline));
    ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("DeviceDetailDialog")); }));
    EXPECT_FALSE(visibleChild(QStringLiteral("DeviceFilesAction")));
    EXPECT_FALSE(visibleChild(QStringLiteral("DeviceRenameAction")));
    window->click(visibleChild<DesktopButton>(QStringLiteral("DeviceDetailClose")));
    // The next dialog has the same object name, so the first must be gone or the wait for the
    // second would find the old one.
    ASSERT_TRUE(test::waitUntil([&] { return !visibleChild(QStringLiteral("DeviceDetailDialog")); }));
    fireAndForget(DeviceListView::_showDeviceDetailDialog(view, guard, host));
    ASSERT_TRUE(test::waitUntil([&] { return visibleChild(QStringLiteral("DeviceDetailDialog")); }));
    EXPECT_FALSE(visibleChild(QStringLiteral("DeviceFilesAction"))) << "the hub's host never offers its files";
    EXPECT_TRUE(visibleChild(QStringLiteral("DeviceRenameAction")));
    window->click(visibleChild<DesktopButton>(QStringLiteral("DeviceDetailClose")));
}

TEST_F(DeviceListPage, TextsDerivedFromADevice) {
    using C = DeviceListController;
    // A known type decides all three texts, whatever its case. The unknown "watch" is still shown
    // as the model, but icon and kind then come from the platform "ios". An empty type counts as
    // none, so the platform "linux" supplies the model too. With neither, the model is empty and
    // the kind is "未知设备".
    const struct {
        std::optional<QString> type, platform;
        const char *model, *icon, *kind;
    } kinds[] = {
        {QStringLiteral("Mobile"), std::nullopt, "移动端", "smartphone", "移动设备"},
        {QStringLiteral("desktop"), std::nullopt, "桌面端", "monitor", "桌面设备"},
        {QStringLiteral("tablet"), std::nullopt, "平板", "smartphone", "平板设备"},
        {QStringLiteral("web"), std::nullopt, "Web 端", "monitor", "Web 设备"},
        {QStringLiteral("watch"), QStringLiteral("ios"), "watch", "smartphone", "移动设备"},
        {std::nullopt, QStringLiteral("Android"), "Android", "smartphone", "移动设备"},
        {std::nullopt, QStringLiteral("macos"), "macos", "monitor", "桌面设备"},
        {QStringLiteral(""), QStringLiteral("linux"), "linux", "monitor", "桌面设备"},
        {std::nullopt, std::nullopt, "", "monitor", "未知设备"},
    };
    for (const auto &k : kinds) {
        const pilot::LanDeviceInfo d = device(QStringLiteral("x"), k.type, k.platform);
        EXPECT_EQ(C::deviceModel(d), QString::fromUtf8(k.model)) << k.model;
        EXPECT_EQ(C::deviceIcon(d), QString::fromUtf8(k.icon)) << k.model;
        EXPECT_EQ(C::kindLabel(d), QString::fromUtf8(k.kind)) << k.model;
        EXPECT_EQ(C::titleOf(d), QString::fromUtf8(k.kind)) << "no name: the kind label";
    }
    // Twelve characters stay whole; from thirteen on, the first eight and three dots are shown.
    // The display name below cuts a longer id to eight characters without dots.
    EXPECT_EQ(C::shortId(QStringLiteral("abcdefghijkl")), QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(C::shortId(QStringLiteral("abcdefghijklm")), QStringLiteral("abcdefgh..."));
    EXPECT_EQ(C::_getDeviceDisplayName(device(QStringLiteral("12345678"), {}, {})), QStringLiteral("12345678"));
    EXPECT_EQ(C::_getDeviceDisplayName(device(QStringLiteral("123456789"), {}, {})), QStringLiteral("12345678"));
    pilot::LanDeviceInfo named = device(QStringLiteral("123456789"), {}, {});
    named.name = QStringLiteral("名字");
    EXPECT_EQ(C::_getDeviceDisplayName(named), QStringLiteral("名字"));

    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);
    // The ages sit on both sides of each limit and are rounded down: 3599 seconds are 59 full
    // minutes, 86399 are 23 full hours, and 90000 are one full day.
    const struct {
        qint64 secondsAgo;
        const char *label;
    } ages[] = {{0, "刚刚"}, {59, "刚刚"}, {60, "1分钟前"}, {3599, "59分钟前"}, {3600, "1小时前"},
                {86399, "23小时前"}, {90000, "1天前"}, {3 * 86400, "3天前"}};
    for (const auto &a : ages)
        EXPECT_EQ(C::ageLabel(now.addSecs(-a.secondsAgo), now), QString::fromUtf8(a.label)) << a.secondsAgo;
    // The clock is static and shared by all controllers, so it is fixed only for these checks and
    // then put back.
    const auto savedClock = C::clock();
    C::clock() = [now] { return now; };
    DeviceListController c(&service);
    pilot::LanDeviceInfo d = device(QStringLiteral("d"), {}, {});
    // Without a connection time the text is empty, not an age counted from some default moment.
    EXPECT_EQ(c.getConnectedTime(d), QString());
    // 25 hours are 90000 seconds, one full day and an hour, hence "1天前".
    d.connectedAt = Moment::fromMillisecondsSinceEpoch(now.addSecs(-25 * 3600).toMSecsSinceEpoch(), true);
    EXPECT_EQ(c.getConnectedTime(d), QStringLiteral("1天前"));
    C::clock() = savedClock;

    pilot::LanDeviceInfo versionOnly = device(QStringLiteral("v"), {}, {});
    versionOnly.osVersion = QStringLiteral("14");
    // A version without a system name stands alone, with no leading space.
    EXPECT_EQ(C::systemText(versionOnly), QStringLiteral("14"));
    versionOnly.os = QStringLiteral("Android");
    EXPECT_EQ(C::systemText(versionOnly), QStringLiteral("Android 14"));
}

} // namespace
} // namespace zorv::space_test
