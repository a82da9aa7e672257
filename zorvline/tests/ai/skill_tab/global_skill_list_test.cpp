// The global skills of the skills tab and the phone skill pages over a real agent
// database, with a second device on a real LAN hub on 127.0.0.1: search, selection,
// changes sent to the other devices (the switch is not), one reload 300 ms after a burst
// of change events, a pull a second after a device comes online, and failures told.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "../../service/service_fixture.h"
#include "testsupport/device_work_wait.h"
#include "features/ai/service/skill_package/skill_device_sync.h"
#include "features/ai/service/skill_package/skill_package.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_config_service.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_controller.h"
#include "features/ai/mobile/skill/mobile_skill_list_controller.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/service/global_skill_manager.h"

#include <QHostAddress>
#include <QTemporaryDir>
#include <QUuid>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// Sorting lets a case compare contents without relying on the order in which a controller lists
// its skills. QString compares by UTF-16 code unit, so expected lists must put Latin names before
// Chinese ones, and "写作助手" before "翻译".
QStringList globalSkillNames(const QList<pilot::GlobalSkillEntity> &list) {
    QStringList out;
    for (const auto &s : list)
        out << s.name;
    out.sort();
    return out;
}

// Runs the controllers on a fake clock while the hub, the device clients and the database are
// real. SetUp leaves one connected device under spaceId, started() builds a controller on top of
// it, and the cases then read what happened from toasts, pulled and sentToDevices. The two sync
// hooks are replaced by counters, so no skill travels between devices here; the cases check only
// whether a sync was asked for.
class GlobalSkillListTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        test::run(DeviceManagerService::instance().setCurrentSpace(spaceId));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 lets the system pick a free port; join() asks the hub for the real one, so the
        // hub must be running before any device joins.
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        here = &join(spaceId, hereDir.path());
        // The hooks are static and capture this fixture. They are in place before any case creates
        // a controller, so the first load's pull is already counted.
        GlobalSkillDeviceSync::syncSkillsFromDevices = [this](pilot::DeviceClient &) -> QCoro::Task<> {
            ++pulled;
            co_return;
        };
        GlobalSkillDeviceSync::broadcastGlobalSkillsToAllDevices = [this](pilot::DeviceClient &) -> QCoro::Task<> {
            ++sentToDevices;
            co_return;
        };
    }
    void TearDown() override {
        // The controllers go first, while the clients, the hub and the hooks they work with still
        // exist.
        desktop.reset();
        phone.reset();
        QStringList devices;
        // Only the burst case joins a second device; elsewhere other is still null and is skipped.
        for (pilot::DeviceClient *c : {here, other})
            if (c) {
                test::run(c->disconnect());
                devices << c->deviceId();
            }
        // An expectation rather than an assertion: after a failure the hub must still be stopped
        // and the hooks reset.
        EXPECT_TRUE(test::endDevicesAsTheProgramDoes(devices)) << "the devices' work outlived the case";
        test::run(hub->stop());
        // Without this the static hooks would keep pointing at a destroyed fixture and be called
        // by the next case.
        GlobalSkillDeviceSync::reset();
        ServiceTest::TearDown();
    }
    // Brings a device online in three ordered steps: the hub's key goes into the secret store
    // under the name derived from the id, then the client gets its folder and the hub's port, then
    // it connects. The returned client belongs to getInstance(), so the fixture keeps plain
    // pointers and deletes nothing.
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()),
                                                              QStringLiteral("技能")}));
        test::run(client.connect());
        return client;
    }
    pilot::GlobalSkillManager &manager() { return pilot::GlobalSkillManager::getInstance(spaceId); }
    // Writes through the manager, so to a running controller this is a change made elsewhere, seen
    // only through its events. Only the type is replaced: a "config" skill made here still carries
    // the record built for a folder.
    void store(const QString &name, std::optional<QString> description, QString type = QStringLiteral("folder")) {
        pilot::GlobalSkillEntity s = SkillPackage::folderSkillRecord(name, description, QStringLiteral("/s/") + name);
        s.skillType = type;
        test::run(manager().createSkill(s));
    }
    // Serves both controllers, which share the constructor, onToast, start() and completedLoads().
    // The toast handler is set before start() so that a message from the first load is not lost.
    // Returning after that load means a case can read the lists at once; skills stored earlier are
    // in them.
    template <class C>
    C &started(std::unique_ptr<C> &c) {
        c = std::make_unique<C>(clock);
        c->onToast = [this](const QString &t) { toasts << t; };
        c->start();
        EXPECT_TRUE(test::waitUntil([&] { return c->completedLoads() >= 1; }));
        return *c;
    }
    // Returns the first skill with that name, or nullopt if there is none. Cases dereference the
    // result only for names they have just stored; the phone case also uses it to show that
    // nothing was stored.
    std::optional<QString> uuidOf(const QString &name) {
        for (const auto &s : test::run(manager().getAllSkills()))
            if (s.name == name)
                return s.uuid;
        return std::nullopt;
    }

    QTemporaryDir hubFiles, hereDir, otherDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    pilot::DeviceClient *here = nullptr;
    pilot::DeviceClient *other = nullptr;
    // Time stands still until a case calls advance(), which is what makes a 299 ms against 300 ms
    // check exact.
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    std::unique_ptr<SkillTabController> desktop;
    std::unique_ptr<MobileSkillListController> phone;
    QStringList toasts;
    int pulled = 0, sentToDevices = 0;
};

} // namespace

TEST_F(GlobalSkillListTest, SearchMatchesNamesAndDescriptionsAndTheSelectionOutlivesADelete) {
    store(QStringLiteral("pdf-tools"), QStringLiteral("读写文档"));
    store(QStringLiteral("写作助手"), QStringLiteral("把要点写成 PDF 报告"));
    store(QStringLiteral("no desc"), std::nullopt);
    store(QStringLiteral("翻译"), QStringLiteral("中英互译"));
    SkillTabController &tab = started(desktop);
    ASSERT_EQ(tab.allSkills().size(), 4);
    struct Case {
        QString keyword;
        QStringList shown;
    };
    // "PDF" finds one skill by name in another letter case and one by its description. "DESC" can
    // match only a name, as that skill has no description. The single space is not trimmed away:
    // it matches "no desc" and the spaces around PDF in the description of "写作助手".
    const QList<Case> cases = {
        {QStringLiteral("PDF"), {"pdf-tools", "写作助手"}},
        {QStringLiteral("报告"), {"写作助手"}},
        {QStringLiteral("DESC"), {"no desc"}},
        {QStringLiteral(" "), {"no desc", "写作助手"}},
        {QStringLiteral("没有"), {}},
        {QString(), {"no desc", "pdf-tools", "写作助手", "翻译"}},
    };
    for (const Case &c : cases) {
        tab.setSearchKeyword(c.keyword);
        EXPECT_EQ(globalSkillNames(tab.shownSkills()), c.shown) << c.keyword.toStdString();
    }

    // A selection hidden by the search stays; after a delete the id stays and the skill is gone.
    const QString pdf = *uuidOf(QStringLiteral("pdf-tools"));
    tab.selectSkill(pdf);
    tab.setSearchKeyword(QStringLiteral("翻译"));
    ASSERT_TRUE(tab.selectedSkill());
    EXPECT_EQ(tab.selectedSkill()->name, QStringLiteral("pdf-tools"));
    // The deleted skill is the selected one and is hidden by the search at this moment, so the
    // selection has to be resolved against all skills, not the shown ones.
    test::run(tab.deleteSkill(pdf));
    EXPECT_EQ(toasts.last(), QStringLiteral("技能已删除"));
    EXPECT_EQ(tab.selectedSkillId(), pdf);
    EXPECT_FALSE(tab.selectedSkill());
    EXPECT_EQ(tab.allSkills().size(), 3);
    tab.clearSearch();
    EXPECT_EQ(tab.shownSkills().size(), 3);
    EXPECT_TRUE(tab.searchText().isEmpty());
}

TEST_F(GlobalSkillListTest, ChangesAreSentToTheOtherDevicesButTheSwitchIsNot) {
    SkillTabController &tab = started(desktop);
    ASSERT_TRUE(here->isConnected());
    const int pullsAtStart = pulled; // the desktop pulls before each load while connected
    EXPECT_GE(pullsAtStart, 1);

    test::run(tab.addFolderSkill(QStringLiteral("读 PDF"), QStringLiteral("/s/pdf-tools"), QStringLiteral("pdf-tools")));
    EXPECT_EQ(toasts.last(), QStringLiteral("技能已添加"));
    EXPECT_EQ(sentToDevices, 1);
    ASSERT_EQ(tab.allSkills().size(), 1);
    const pilot::GlobalSkillEntity added = tab.allSkills().first();
    // The folder path is the only key in the stored config, written as compact JSON.
    EXPECT_EQ(added.config, QStringLiteral("{\"folder_path\":\"/s/pdf-tools\"}"));
    EXPECT_EQ(added.description, QStringLiteral("读 PDF"));

    // The new state is stored as 0, yet the count stays at 1: being enabled is a matter of this
    // device alone.
    test::run(tab.toggleSkill(added.uuid, false));
    EXPECT_EQ(sentToDevices, 1);
    EXPECT_EQ(tab.allSkills().first().enabled, 0);

    test::run(tab.updateFolderSkill(QStringLiteral("读写 PDF"), QStringLiteral("/s/pdf"), QStringLiteral("pdf"), added.uuid));
    EXPECT_EQ(toasts.last(), QStringLiteral("技能已更新"));
    EXPECT_EQ(sentToDevices, 2);
    const pilot::GlobalSkillEntity edited = tab.allSkills().first();
    EXPECT_EQ(edited.name, QStringLiteral("pdf"));
    // The skill was switched off before the edit, and editing must not switch it on again.
    EXPECT_EQ(edited.enabled, 0);
    EXPECT_EQ(edited.skillType, QStringLiteral("folder"));
    EXPECT_EQ(SkillPackage::folderPathOf(edited.config), QStringLiteral("/s/pdf"));

    // An unknown uuid: nothing at all.
    const int toastsBefore = toasts.size();
    // The number of toasts is compared because the last text would still be the one from the
    // successful update above.
    test::run(tab.updateFolderSkill(QString(), QStringLiteral("/x"), QStringLiteral("x"), QStringLiteral("no-such-uuid")));
    EXPECT_EQ(toasts.size(), toastsBefore);

    test::run(tab.deleteSkill(added.uuid));
    EXPECT_EQ(sentToDevices, 3);
    EXPECT_TRUE(tab.allSkills().isEmpty());

    // Disconnected: stored and reloaded, nothing sent or pulled.
    test::run(here->disconnect());
    const int pullsBefore = pulled;
    test::run(tab.addFolderSkill(std::nullopt, QStringLiteral("/s/offline"), QStringLiteral("offline")));
    EXPECT_EQ(toasts.last(), QStringLiteral("技能已添加"));
    // Still the three from the add, the update and the delete.
    EXPECT_EQ(sentToDevices, 3);
    EXPECT_EQ(pulled, pullsBefore);
    EXPECT_EQ(tab.allSkills().size(), 1);
}

TEST_F(GlobalSkillListTest, ABurstOfChangesReloadsOnceAndADeviceOnlinePullsASecondLater) {
    SkillTabController &tab = started(desktop);
    // Both counters are compared with their values after the first load, so the case does not
    // depend on how many events the start itself caused.
    const int loads = tab.completedLoads();
    const int scheduled = tab.scheduledRefreshes();
    for (int i = 0; i < 5; ++i)
        store(QStringLiteral("s%1").arg(i), std::nullopt);
    // Five change events, each restarting the timer; one reload 300 ms after the last.
    ASSERT_TRUE(test::waitUntil([&] { return tab.scheduledRefreshes() == scheduled + 5; }));
    // The clock has not moved during the burst, so the restarted timer is due at exactly 300 ms
    // and nothing may happen at 299. The pump gives a reload that came too early real time to show
    // itself.
    clock->advance(299ms);
    test::pump(50ms);
    EXPECT_EQ(tab.completedLoads(), loads);
    clock->advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return tab.completedLoads() == loads + 1; }));
    // Pumping once more would reveal a second reload left over from one of the five events.
    test::pump(50ms);
    EXPECT_EQ(tab.completedLoads(), loads + 1);
    EXPECT_EQ(tab.allSkills().size(), 5);

    // Another device comes online: its events start the pull's timer, a second later the pull runs.
    const int pullsOfTheTab = tab.pulls();
    other = &join(QStringLiteral("device-") + QUuid::createUuid().toString(QUuid::WithoutBraces), otherDir.path());
    // The timer must be running before the clock moves. If the events arrived after the advance,
    // the timer would start from the later time and the wait below would never end in a pull.
    ASSERT_TRUE(test::waitUntil([&] { return clock->activeTimers() > 0; }));
    clock->advance(1000ms);
    ASSERT_TRUE(test::waitUntil([&] { return tab.pulls() > pullsOfTheTab; }));

    // Leaving and entering the tab ten times leaves one set of subscriptions.
    for (int i = 0; i < 10; ++i) {
        // Zero after each leave shows that nothing is carried into the next start, and two at the
        // end that start() subscribes afresh.
        tab.onDispose();
        EXPECT_EQ(tab.activeSubscriptions(), 0);
        tab.start();
    }
    EXPECT_EQ(tab.activeSubscriptions(), 2);
}

TEST_F(GlobalSkillListTest, ThePhoneListsFolderSkillsOnlyAndKeepsTheDesktopsDescription) {
    store(QStringLiteral("folder-skill"), QStringLiteral("桌面写的描述"));
    store(QStringLiteral("prompt-skill"), std::nullopt, QStringLiteral("config"));
    {
        // A switched-off folder skill is still listed on the phone. Of the three stored skills
        // only the "config" one is left out, which gives 3 in all and 2 shown.
        pilot::GlobalSkillEntity off = SkillPackage::folderSkillRecord(QStringLiteral("off"), std::nullopt, QStringLiteral("/s/off"));
        off.enabled = 0;
        test::run(manager().createSkill(off));
    }
    MobileSkillListController &list = started(phone);
    EXPECT_EQ(list.allSkills().size(), 3);
    EXPECT_EQ(globalSkillNames(list.folderSkills()), (QStringList{"folder-skill", "off"}));

    const QString uuid = *uuidOf(QStringLiteral("folder-skill"));
    // The phone passes no description. That has to mean "leave it as it is", not "clear it".
    test::run(list.updateFolderSkill(std::nullopt, QStringLiteral("/s/renamed"), QStringLiteral("renamed"), uuid));
    EXPECT_EQ(toasts.last(), QStringLiteral("Folder 技能已更新"));
    const std::optional<pilot::GlobalSkillEntity> stored = test::run(manager().getSkill(uuid));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("renamed"));
    EXPECT_EQ(stored->description, QStringLiteral("桌面写的描述"));

    // Pull to refresh while disconnected only reloads.
    test::run(here->disconnect());
    // Taken after the disconnect, so the single extra load can come only from the refresh.
    const int loads = list.completedLoads();
    const int pulls = pulled;
    test::run(list.syncAndRefresh());
    EXPECT_EQ(pulled, pulls);
    EXPECT_EQ(list.completedLoads(), loads + 1);

    // An edit page opened without its list: nothing can be stored, and it says so.
    MobileSkillListController detached(clock);
    // start() is not called, so this controller has no manager to write to and the add must end in
    // a toast.
    detached.onToast = [this](const QString &t) { toasts << t; };
    test::run(detached.addFolderSkill(std::nullopt, QStringLiteral("/s/x"), QStringLiteral("x")));
    EXPECT_EQ(toasts.last(), QStringLiteral("添加 Folder 技能失败: 技能管理器未就绪"));
    // The message alone is not enough; the database is asked as well.
    EXPECT_FALSE(uuidOf(QStringLiteral("x")));
}
