// The phone's global skill pages behind their routes, on a real window over a real agent
// database: folder skills only, an add through the edit page, an edit that keeps the
// description, and the edit page opened without its list still storing what it saves.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "../../desktop_kit/kit_test_window.h"
#include "../../service/service_fixture.h"
#include "core/route/routes.h"
#include "zorvline_shared/fire_and_forget.h"
#include "features/ai/service/skill_package/skill_package.h"
#include "core/space/space_config_service.h"
#include "features/ai/mobile/skill/mobile_skill_list_controller.h"
#include "features/ai/mobile/skill/mobile_skill_pages.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/global_skill_manager.h"

#include <QDir>
#include <QVBoxLayout>

using namespace zorv;

namespace {

// Drives the pages as a user would reach them. The router starts at the list's route, open() puts
// its view in a window, and saves from the edit page end in the same manager that the cases read
// back. Navigation is observed by polling: list() and edit() each cast the current page, so
// exactly the one on top is non-null.
class MobileSkillPagesTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        // The client is only initialized, with an empty host, and the fixture never connects it:
        // these cases need its database, not other devices.
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        installMobileSkillRoutes();
        router = std::make_unique<Router>(QStringLiteral("/mobile/ai/skill/list"));
        router->setCurrentSpaceIdProvider([this] { return spaceId; });
    }
    void TearDown() override {
        // The window holds the router's view in its layout, so it is released while the router is
        // still alive.
        window.reset();
        router.reset();
        ServiceTest::TearDown();
    }
    // Returns once the list page has finished its first load and the window has settled. Skills a
    // case expects on the list at once must be created before this call.
    void open(Brightness brightness = Brightness::light) {
        window = std::make_unique<kit_test::KitWindow>(QSize(390, 760), brightness);
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        ASSERT_TRUE(test::waitUntil([&] { return list() && list()->listController()->completedLoads() >= 1; }));
        window->settle();
    }
    // Null while another page is on top, which is why waits test the pointer and why it is fetched
    // again after each navigation.
    MobileSkillListPage *list() const { return qobject_cast<MobileSkillListPage *>(router->view()->currentPage()); }
    MobileGlobalSkillEditPage *edit() const { return qobject_cast<MobileGlobalSkillEditPage *>(router->view()->currentPage()); }
    pilot::GlobalSkillManager &manager() { return pilot::GlobalSkillManager::getInstance(spaceId); }
    // The pictures are for looking at; no check reads them, and a later run replaces them.
    void capture(const QString &name) {
        const QString dir = QDir::tempPath() + QStringLiteral("/skill-tab-captures");
        QDir().mkpath(dir);
        window->window.grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }
    QTemporaryDir agentDir;
    pilot::DeviceClient *client = nullptr;
    std::unique_ptr<Router> router;
    std::unique_ptr<kit_test::KitWindow> window;
};

} // namespace

TEST_F(MobileSkillPagesTest, FolderSkillsAreListedAddedAndEditedThroughTheirPages) {
    test::run(manager().createSkill(SkillPackage::folderSkillRecord(QStringLiteral("写作助手"), QStringLiteral("桌面写的描述"),
                                                                    QStringLiteral("/s/写作助手"))));
    // Built as a folder record and then retyped, so the type alone keeps it off the list: two
    // skills stored, one tile.
    pilot::GlobalSkillEntity prompt = SkillPackage::folderSkillRecord(QStringLiteral("prompt-only"), std::nullopt, QStringLiteral("/s/p"));
    prompt.skillType = QStringLiteral("config");
    test::run(manager().createSkill(prompt));
    open();
    ASSERT_EQ(list()->tiles().size(), 1);
    capture(QStringLiteral("mobile-list"));

    // Add: the edit page fills from its source and closes after the save.
    MobileSkillListController *c = list()->listController();
    // Not awaited, because the case itself has to fill in and save the page that this call opens.
    fireAndForget(MobileSkillListPage::showAddSkillPage(list(), c));
    ASSERT_TRUE(test::waitUntil([&] { return edit() != nullptr; }));
    window->settle();
    capture(QStringLiteral("mobile-edit"));
    test::run(edit()->save()); // nothing chosen: stays
    ASSERT_TRUE(edit());
    edit()->setSource(QStringLiteral("pdf-tools"), QStringLiteral("/s/pdf-tools"));
    test::run(edit()->save());
    // The list being the current page again is the sign that the save closed the edit page.
    ASSERT_TRUE(test::waitUntil([&] { return list() != nullptr; }));
    window->settle();
    // The first folder skill and the new one; the "config" skill still does not count.
    EXPECT_EQ(list()->tiles().size(), 2);

    // Edit keeps the description the desktop gave.
    pilot::GlobalSkillEntity writing;
    // The copy keeps the uuid, which is needed below because the edit changes the name.
    for (const auto &s : c->folderSkills())
        if (s.name == u"写作助手")
            writing = s;
    fireAndForget(MobileSkillListPage::showEditSkillPage(list(), c, writing));
    ASSERT_TRUE(test::waitUntil([&] { return edit() != nullptr; }));
    // The page opens with the stored name and path, before setSource() replaces both.
    EXPECT_EQ(edit()->nameField()->text(), QStringLiteral("写作助手"));
    EXPECT_EQ(edit()->pathField()->text(), QStringLiteral("/s/写作助手"));
    edit()->setSource(QStringLiteral("写作"), QStringLiteral("/s/写作"));
    test::run(edit()->save());
    ASSERT_TRUE(test::waitUntil([&] { return list() != nullptr; }));
    // Looking it up by uuid shows that the existing record was renamed and not replaced by a new
    // one.
    const std::optional<pilot::GlobalSkillEntity> stored = test::run(manager().getSkill(writing.uuid));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("写作"));
    EXPECT_EQ(stored->description, QStringLiteral("桌面写的描述"));
}

TEST_F(MobileSkillPagesTest, TheEditPageWithoutItsListStoresWhatItSaves) {
    open();
    // The empty map hands over neither a controller nor a skill, as when the route is opened
    // directly.
    fireAndForget(Routes::of(list()).push(QStringLiteral("/mobile/ai/skill/edit"), QVariantMap{}));
    ASSERT_TRUE(test::waitUntil([&] { return edit() != nullptr; }));
    // With no list behind it the page has a controller of its own among its child objects. The
    // save waits for that controller's first load, so it does not run before the controller is
    // ready.
    ASSERT_TRUE(test::waitUntil([&] {
        auto *own = edit()->findChild<MobileSkillListController *>();
        return own && own->completedLoads() >= 1;
    }));
    edit()->setSource(QStringLiteral("alone"), QStringLiteral("/s/alone"));
    test::run(edit()->save());
    bool found = false;
    // The manager is asked directly, since the controller used here belongs to the page and not to
    // the list.
    for (const auto &s : test::run(manager().getAllSkills()))
        found = found || s.name == u"alone";
    EXPECT_TRUE(found);
}

TEST_F(MobileSkillPagesTest, ALongNameIsCutInsteadOfWideningTheList) {
    // 21 characters repeated four times make 84, far more than fits on one line of a 390 pixel
    // window.
    const QString name = QStringLiteral("超长名称的技能包用于检查省略号是否正确显示").repeated(4);
    test::run(manager().createSkill(SkillPackage::folderSkillRecord(name, std::nullopt, QStringLiteral("/s/long"))));
    open();
    ASSERT_EQ(list()->tiles().size(), 1);
    DesktopButton *tile = list()->tiles().first();
    // Maps the point just past the tile's right edge into the window, so being equal to the
    // window's width still fits.
    EXPECT_LE(tile->mapTo(&window->window, QPoint(tile->width(), 0)).x(), window->window.width());
    // The lower bound rules out a tile that fits only because it collapsed.
    EXPECT_GT(tile->width(), 200);
    // The title sits in the middle of its bar, beside the back button.
    QWidget *title = list()->findChild<QWidget *>(QStringLiteral("mobileTitle"));
    QWidget *back = list()->findChild<QWidget *>(QStringLiteral("mobileBack"));
    ASSERT_TRUE(title && back);
    // geometry() is relative to the parent, so the comparison holds only while both widgets sit in
    // the same bar. Two pixels allow for rounding.
    EXPECT_NEAR(title->geometry().center().y(), back->geometry().center().y(), 2);
}
