// The skill shop screen's controller against the test shop server and a real agent
// database: the search debounce on a clock of the test's own, paging, installs and
// uninstalls (only of what the shop installed), failures as toasts, attachments and formats.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "../../service/service_fixture.h"
#include "features/ai/service/skill_package/skill_package.h"
#include "features/ai/service/skill_shop/skill_shop_api.h"
#include "core/version/app_version_service.h"
#include "skill_shop_test_server.h"
#include "features/ai/desktop/skill_shop/skill_shop_controller.h"
#include "zorvline_shared/zip_archive.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/global_skill_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace zorv;
using namespace zorv::shoptest;
using namespace std::chrono_literals;

namespace {

// Returns the bytes of a small package, with SKILL.md at the top level and a file with a non-ASCII
// name in a subfolder. The archive is made as a file in dir first, so each skill name used with
// the same dir needs to be different.
QByteArray shopPackage(const QString &dir, const QString &skill) {
    const QString path = dir + QStringLiteral("/") + skill + QStringLiteral(".zip");
    ZipWriter writer(path);
    writer.addBytes(QStringLiteral("SKILL.md"), ("# " + skill).toUtf8());
    writer.addBytes(QStringLiteral("ref/说明.txt"), QByteArray("参考"));
    // Must come before the file is read back; the writer finishes the archive here.
    writer.commit();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class SkillShopControllerTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // Installs unpack under the temporary folder: a private one, so that other tests' installs
        // running at the same time do not show up in the check that nothing is left behind.
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", privateTmp.path().toLocal8Bit());
        // The address, the current space and the device client are all set up before a controller
        // exists, because it takes its shop and its skill manager from them when it starts.
        configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, shop.baseUrl());
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        // The hook is a static member shared by all controllers, and its replacement captures this
        // fixture, so the old one is kept for TearDown to put back.
        savedReveal = SkillShopController::revealFolder;
        SkillShopController::revealFolder = [this](const QString &folder) { revealed << folder; };
        // 45 numbered skills and pdf-tools make 46, which the paging test relies on: 20, 20 and 6.
        // Numbers are padded to two digits, so the first is "skill-01".
        for (int i = 1; i <= 45; ++i)
            shop.addSkill(i, QStringLiteral("skill-%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("第 %1 个技能").arg(i),
                          shopPackage(packages.path(), QStringLiteral("s%1").arg(i)));
        pdf = &shop.addSkill(46, QStringLiteral("pdf-tools"), QStringLiteral("读写 PDF"), shopPackage(packages.path(), QStringLiteral("pdf")));
    }
    void TearDown() override {
        // The controller goes first, while the clock, the hook and the database it may still use
        // are in place; the base class is torn down last.
        controller.reset();
        SkillShopController::revealFolder = savedReveal;
        // A null value means the variable was not set at all, which differs from set but empty; it
        // is then removed instead of being left as an empty path.
        if (savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
        ServiceTest::TearDown();
    }
    // Replaces the fixture's controller, so a reference from an earlier call is dead afterwards.
    // Returns once the first page and the installed checks it started are done, so a test does not
    // race with them.
    SkillShopController &make() {
        controller = std::make_unique<SkillShopController>(clock);
        controller->onToast = [this](const QString &t) { toasts << t; };
        controller->start();
        EXPECT_TRUE(test::waitUntil([&] {
            return controller->completedLoads() >= 1 && controller->completedChecks() == controller->startedChecks();
        }));
        return *controller;
    }
    QString skillsDir() const { return client->skillsDir(); }
    QList<FakeRequest> requestsTo(const QString &path) const {
        // Collects copies, so the result stays valid after clearRequests().
        QList<FakeRequest> out;
        for (const FakeRequest &r : shop.server.requests())
            if (r.path == path)
                out << r;
        return out;
    }
    std::optional<SkillShopItem> itemNamed(const QString &name) const {
        // Looks at the page now shown and no further; a skill on another page is not found, which
        // is why tests go through searchItem.
        for (const SkillShopItem &item : controller->items())
            if (item.name == name)
                return item;
        return std::nullopt;
    }
    // Brings one skill onto the page by the same road as the user: keyword, half a second, load.
    // The result is a copy and keeps the state of that moment; later changes need itemNamed again.
    std::optional<SkillShopItem> searchItem(const QString &name) {
        test::run(controller->clearSearch());
        controller->setSearchKeyword(name);
        // Read after clearSearch, whose own load is thereby not counted, and before the clock
        // moves, so the wait below is for the search itself.
        const int loads = controller->completedLoads();
        clock->advance(500ms);
        // The load, then every installed check started.
        EXPECT_TRUE(test::waitUntil([&] {
            return controller->completedLoads() > loads && controller->completedChecks() == controller->startedChecks();
        }));
        return itemNamed(name);
    }
    // Reads the agent database through the manager and not through the controller, so it shows
    // what was really stored.
    QList<pilot::GlobalSkillEntity> liveSkills() {
        return test::run(pilot::GlobalSkillManager::getInstance(spaceId).getAllSkills());
    }

    TestShopServer shop;
    QTemporaryDir agentDir, packages, privateTmp;
    QByteArray savedTmp;
    pilot::DeviceClient *client = nullptr;
    Json *pdf = nullptr;
    // Starts at the present time and is moved by the tests with advance(), so the debounce can be
    // checked to the millisecond without waiting.
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    // Declared after shop and clock, so it is destroyed before them even if TearDown did not reset
    // it.
    std::unique_ptr<SkillShopController> controller;
    QStringList toasts, revealed;
    std::function<void(const QString &)> savedReveal;
};

} // namespace

TEST_F(SkillShopControllerTest, SearchWaitsHalfASecondAndPagesGoThroughTheirEndpoint) {
    SkillShopController &c = make();
    EXPECT_EQ(c.items().size(), 20);
    // 46 skills at 20 a page: two full pages and one of 6.
    EXPECT_EQ(c.totalPages(), 3);
    EXPECT_EQ(c.currentPage(), 1);

    shop.server.clearRequests();
    c.setSearchKeyword(QStringLiteral("p"));
    clock->advance(300ms);
    // Typing again restarts the half second: the first key at 0 ms would have fired at 500, but
    // the second at 300 moves that to 800. At 799 nothing may have been sent, and the last
    // millisecond sets it off.
    c.setSearchKeyword(QStringLiteral("pdf"));
    clock->advance(499ms);
    // Real time for the event loop, so that a request sent too early would have reached the server
    // before the check.
    test::pump(50ms);
    EXPECT_TRUE(requestsTo(QStringLiteral("api/skills/search")).isEmpty());
    clock->advance(1ms);
    // Not loading is also true before the search begins, so the mode has to be part of the
    // condition.
    ASSERT_TRUE(test::waitUntil([&] { return !c.loading() && c.searchMode(); }));
    // One request in all: the "p" typed first was dropped, not sent late.
    ASSERT_EQ(requestsTo(QStringLiteral("api/skills/search")).size(), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("api/skills/search")).first().queryValue(QStringLiteral("keyword")), QStringLiteral("pdf"));
    ASSERT_EQ(c.items().size(), 1);
    EXPECT_EQ(c.items().first().name, QStringLiteral("pdf-tools"));

    // Deleting everything reloads the plain list at once; blanks reload it with the blanks.
    shop.server.clearRequests();
    int loads = c.completedLoads();
    c.setSearchKeyword(QString());
    // The clock is not advanced for this or the blanks below, so neither reload can have come
    // through the debounce.
    ASSERT_TRUE(test::waitUntil([&] { return c.completedLoads() > loads; }));
    EXPECT_FALSE(c.searchMode());
    EXPECT_EQ(c.items().size(), 20);
    loads = c.completedLoads();
    c.setSearchKeyword(QStringLiteral("  "));
    ASSERT_TRUE(test::waitUntil([&] { return c.completedLoads() > loads; }));
    // Two blanks count as a keyword for the plain list and do not switch to the search endpoint.
    EXPECT_EQ(requestsTo(QStringLiteral("api/skills")).last().queryValue(QStringLiteral("keyword")), QStringLiteral("  "));
    EXPECT_TRUE(requestsTo(QStringLiteral("api/skills/search")).isEmpty());
    // Takes the blanks out again, so the paging below runs over all 46 skills.
    test::run(c.clearSearch());

    // Paging: 3 pages of 20, 20 and 6.
    struct Step {
        bool next;
        int page;
        int items;
    };
    // The repeated steps are the edges: next on page 3 stays at 3 with its 6 items, and previous
    // on page 1 stays at 1.
    for (const Step &s : {Step{true, 2, 20}, Step{true, 3, 6}, Step{true, 3, 6}, Step{false, 2, 20}, Step{false, 1, 20}, Step{false, 1, 20}}) {
        test::run(s.next ? c.loadNextPage() : c.loadPreviousPage());
        EXPECT_EQ(c.currentPage(), s.page);
        EXPECT_EQ(c.items().size(), s.items);
    }
    EXPECT_EQ(requestsTo(QStringLiteral("api/skills")).last().queryValue(QStringLiteral("page")), QStringLiteral("1"));

    // In search mode the pages come from the search; a failed page keeps its number over an empty grid.
    c.setSearchKeyword(QStringLiteral("skill"));
    clock->advance(500ms);
    ASSERT_TRUE(test::waitUntil([&] { return c.searchMode() && !c.loading() && c.totalPages() == 3; }));
    shop.server.setOverride([](const FakeRequest &) { return FakeReply::json(Json{{"message", "服务器内部错误"}}, 500); });
    // The search has a page 2, but the server now answers 500. The number moves on and the items
    // are emptied, so the old page is not shown under the new number.
    test::run(c.loadNextPage());
    EXPECT_EQ(c.currentPage(), 2);
    EXPECT_TRUE(c.items().isEmpty());
    // The prefix tells which load failed, search or plain list; the status in brackets and the
    // message come from the answer.
    EXPECT_EQ(toasts.last(), QStringLiteral("搜索技能失败: [500] 服务器内部错误"));
    test::run(c.loadSkills());
    EXPECT_EQ(toasts.last(), QStringLiteral("加载技能商店失败: [500] 服务器内部错误"));
    // Here the request succeeds and the envelope carries the error, so the toast shows the
    // exception's text without a status.
    shop.server.setOverride([](const FakeRequest &) { return FakeReply::json(Json{{"code", 3}, {"message", "维护中"}}); });
    test::run(c.loadSkills());
    EXPECT_EQ(toasts.last(), QStringLiteral("加载技能商店失败: Exception: 技能商店请求失败: 维护中"));
    // The flag must drop after a failed load too, or the screen would go on showing it as busy.
    EXPECT_FALSE(c.loading());
}

TEST_F(SkillShopControllerTest, InstallDownloadsOnceRegistersAndUninstallRemovesWhatItInstalled) {
    // Held until the end of the test, because the last check asks it for folders that installs
    // left behind.
    const PrivateTempFolder temporary;
    SkillShopController &c = make();
    const std::optional<SkillShopItem> item = searchItem(QStringLiteral("pdf-tools"));
    ASSERT_TRUE(item);
    EXPECT_FALSE(c.showsInstalled(*item));

    shop.server.clearRequests();
    // Both tasks are started before either is waited for. A QCoro task runs up to its first
    // suspension when called, so the first has already marked the skill as downloading when the
    // second looks.
    auto first = c.downloadSkill(*item);
    auto second = c.downloadSkill(*item); // pressed twice quickly
    EXPECT_TRUE(c.isDownloading(item->id));
    // The second is waited for first: it has to finish on its own and without a download, as the
    // count of requests below shows.
    test::run(std::move(second));
    test::run(std::move(first));
    EXPECT_EQ(requestsTo(QStringLiteral("files/46.zip")).size(), 1);
    EXPECT_FALSE(c.isDownloading(item->id));
    EXPECT_EQ(toasts.last(), QStringLiteral("技能「pdf-tools」已下载并安装"));

    const QString folder = skillsDir() + QStringLiteral("/pdf-tools");
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/SKILL.md")).isFile());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/ref/说明.txt")).isFile());
    QList<pilot::GlobalSkillEntity> skills = liveSkills();
    ASSERT_EQ(skills.size(), 1);
    EXPECT_EQ(skills[0].name, QStringLiteral("pdf-tools"));
    EXPECT_EQ(skills[0].description, QStringLiteral("读写 PDF"));
    EXPECT_EQ(skills[0].skillType, QStringLiteral("folder"));
    // The record's config keeps the folder and the shop's id 46. The id marks the record as an
    // install of this shop; the name alone does not, as the next test shows.
    EXPECT_EQ(SkillPackage::folderPathOf(skills[0].config), folder);
    EXPECT_EQ(SkillPackage::shopIdOf(skills[0].config), 46);
    // Looked up anew, since the item from the search is a copy made before the install.
    ASSERT_TRUE(itemNamed(QStringLiteral("pdf-tools")));
    EXPECT_TRUE(c.showsInstalled(*itemNamed(QStringLiteral("pdf-tools"))));
    // Maps the shop's id to the uuid of the stored record, which ties what the screen shows to the
    // database.
    EXPECT_EQ(c.installedSkillIds().at(46), skills[0].uuid);

    // A new controller finds the install on its first load.
    controller.reset();
    SkillShopController &again = make();
    const std::optional<SkillShopItem> found = searchItem(QStringLiteral("pdf-tools"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(again.showsInstalled(*found));

    test::run(again.uninstallSkill(*found));
    EXPECT_EQ(toasts.last(), QStringLiteral("技能「pdf-tools」已卸载"));
    // Uninstalling removes both halves, the folder on disk and the record; either one left over
    // would stand in the way of a new install or show a skill that is gone.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(liveSkills().isEmpty());
    EXPECT_FALSE(again.showsInstalled(*itemNamed(QStringLiteral("pdf-tools"))));
    // The package's private folder is gone as well.
    EXPECT_TRUE(temporary.installFolders().isEmpty()) << temporary.installFolders().join(u' ').toStdString();
}

TEST_F(SkillShopControllerTest, TheUsersOwnSkillsAndFoldersOfTheSameNameAreLeftAlone) {
    // The user's own global skill "pdf-tools" with its folder, and a bare folder "skill-01".
    const QString own = skillsDir() + QStringLiteral("/pdf-tools");
    // The skill is built by hand in the place where the shop would install its own, so an
    // overwrite or an uninstall would hit exactly this file.
    QDir().mkpath(own);
    { QFile f(own + QStringLiteral("/SKILL.md")); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("mine"); }
    // The record is made without a shop id, as a skill of the user's own.
    test::run(pilot::GlobalSkillManager::getInstance(spaceId).createSkill(
        SkillPackage::folderSkillRecord(QStringLiteral("pdf-tools"), QStringLiteral("我自己的"), own)));
    QDir().mkpath(skillsDir() + QStringLiteral("/skill-01"));

    SkillShopController &c = make();
    const std::optional<SkillShopItem> item = searchItem(QStringLiteral("pdf-tools"));
    ASSERT_TRUE(item);
    EXPECT_FALSE(c.showsInstalled(*item)); // a record of the same name is no install of this shop

    // Two kinds of clash: a record with its folder, and a folder that no record knows. Both have
    // to be refused, the second by looking at the disk.
    for (const QString &name : {QStringLiteral("pdf-tools"), QStringLiteral("skill-01")}) {
        const std::optional<SkillShopItem> clash = searchItem(name);
        ASSERT_TRUE(clash);
        shop.server.clearRequests();
        test::run(c.downloadSkill(*clash));
        EXPECT_EQ(toasts.last(), SkillShopController::kSameNameExists) << name.toStdString();
        for (const FakeRequest &r : shop.server.requests())
            EXPECT_FALSE(r.path.startsWith(u"files/")) << name.toStdString(); // nothing downloaded
        test::run(c.uninstallSkill(*clash)); // never installed here: nothing happens
    }
    QFile mine(own + QStringLiteral("/SKILL.md"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    // The text proves that the file is the same one; its mere existence would also hold after a
    // replacement.
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo(skillsDir() + QStringLiteral("/skill-01")).isDir());
    ASSERT_EQ(liveSkills().size(), 1);
    // Still the user's description, so the shop's text was not written over the record.
    EXPECT_EQ(liveSkills()[0].description, QStringLiteral("我自己的"));
}

TEST_F(SkillShopControllerTest, FailuresAreToastedAndLeaveNothingBehind) {
    // As folder names, ".." would mean the parent of the skills directory and "a/b" a nested path.
    // Both are expected to end like a broken archive, with nothing written.
    shop.addSkill(47, QStringLiteral(".."), QString(), QByteArray("PK"));
    shop.addSkill(48, QStringLiteral("a/b"), QString(), QByteArray("PK"));
    Json &broken = shop.addSkill(49, QStringLiteral("not-a-zip"), QString(), QByteArray("this is no zip"));
    Json &bare = shop.addSkill(50, QStringLiteral("bare"), QString(), QByteArray());
    // addSkill returns a reference to the shop's record, and editing it changes what is served.
    // Each edit is made before the next addSkill call.
    bare["attachments"] = Json::array();
    Json &emptyUrl = shop.addSkill(51, QStringLiteral("empty-url"), QString(), QByteArray());
    // The attachment exists but has no address, which must give the same toast as having no
    // attachment.
    emptyUrl["attachments"][0]["download_url"] = "";
    Json &gone = shop.addSkill(52, QStringLiteral("gone"), QString(), QByteArray());
    gone["attachments"][0]["download_url"] = shop.fileUrl(QStringLiteral("files/none.zip")).toStdString();
    shop.server.route("GET", QStringLiteral("files/none.zip"), [](const FakeRequest &) {
        // The message is under "msg" here and not "message"; the toast must find it all the same.
        return FakeReply::json(Json{{"msg", "文件不存在"}}, 404);
    });
    Q_UNUSED(broken);

    SkillShopController &c = make();
    struct Case {
        QString name;
        QString toast;
    };
    const QList<Case> cases = {
        {QStringLiteral(".."), QStringLiteral("解压技能失败")},
        {QStringLiteral("a/b"), QStringLiteral("解压技能失败")},
        {QStringLiteral("not-a-zip"), QStringLiteral("解压技能失败")},
        {QStringLiteral("bare"), QStringLiteral("该技能暂无可下载的附件")},
        {QStringLiteral("empty-url"), QStringLiteral("该技能暂无可下载的附件")},
        {QStringLiteral("gone"), QStringLiteral("下载技能失败: [404] 文件不存在")},
    };
    for (const Case &k : cases) {
        const std::optional<SkillShopItem> item = searchItem(k.name);
        ASSERT_TRUE(item) << k.name.toStdString();
        test::run(c.downloadSkill(*item));
        EXPECT_EQ(toasts.last(), k.toast) << k.name.toStdString();
        EXPECT_FALSE(c.isDownloading(item->id));
        // Taken from the page again, because item is a copy from before the attempt and would not
        // show a wrong change.
        EXPECT_FALSE(c.showsInstalled(*itemNamed(k.name)));
    }
    EXPECT_TRUE(liveSkills().isEmpty());
    // Hidden entries are included, so a half-unpacked folder under a hidden name would be noticed
    // as well.
    EXPECT_EQ(QDir(skillsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // A registration that cannot store: the failure is told and the extracted folder removed.
    controller.reset();
    // Changed while no controller exists, as the space is looked up when one starts.
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, QStringLiteral("no-such-space"));
    controller = std::make_unique<SkillShopController>(clock);
    controller->onToast = [this](const QString &t) { toasts << t; };
    controller->start(); // no device client here: no skill manager
    ASSERT_TRUE(test::waitUntil([&] { return controller->completedLoads() >= 1; }));
    EXPECT_FALSE(controller->hasSkillManager());
    // Put back after the start. The controller goes on without a manager, as the toast below
    // shows, so the package is downloaded but cannot be registered.
    test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
    const std::optional<SkillShopItem> item = searchItem(QStringLiteral("pdf-tools"));
    ASSERT_TRUE(item);
    test::run(controller->downloadSkill(*item));
    EXPECT_EQ(toasts.last(), QStringLiteral("下载技能失败: 技能管理器未就绪"));
    // skillsDir() asks the fixture's own client, so the path is the real one although this
    // controller has no manager.
    EXPECT_FALSE(QFileInfo::exists(skillsDir() + QStringLiteral("/pdf-tools")));
    EXPECT_FALSE(controller->showsInstalled(*itemNamed(QStringLiteral("pdf-tools"))));
}

TEST_F(SkillShopControllerTest, AttachmentsAreSavedUnderTheSkillsDirectoryAndTheirFolderShown) {
    shop.server.route("GET", QStringLiteral("files/readme.pdf"), [](const FakeRequest &) { return FakeReply::raw("%PDF", 200, "application/pdf"); });
    SkillShopController &c = make();
    SkillShopAttachment a;
    a.id = 700;
    a.fileName = QStringLiteral("docs/readme.pdf");
    a.downloadUrl = shop.fileUrl(QStringLiteral("files/readme.pdf"));
    const QString expected = skillsDir() + QStringLiteral("/skill_shop/readme.pdf");
    // Just the last part of the name is used: "docs/readme.pdf" is saved as readme.pdf, without a
    // docs folder.
    EXPECT_EQ(c.getAttachmentSavePath(a), expected);
    EXPECT_FALSE(c.isAttachmentDownloaded(a.id, expected));

    test::run(c.openAttachmentFile(a));
    // The whole list is compared, so a successful download adds no second toast.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("正在下载 readme.pdf...")});
    EXPECT_TRUE(QFileInfo(expected).isFile());
    // The folder is passed to the hook, not the file itself.
    EXPECT_EQ(revealed, QStringList{skillsDir() + QStringLiteral("/skill_shop")});
    EXPECT_TRUE(c.isAttachmentDownloaded(a.id, expected));

    // Known now: shown again without a download.
    shop.server.clearRequests();
    test::run(c.openAttachmentFile(a));
    EXPECT_TRUE(shop.server.requests().isEmpty());
    EXPECT_EQ(revealed.size(), 2);

    // None of these leaves a usable file name: "..", nothing after the slash, and ".." again when
    // the backslash counts as a separator. The save path is then empty, which openAttachmentFile
    // turns into a toast.
    for (const QString &name : {QStringLiteral(".."), QStringLiteral("docs/"), QStringLiteral("x\\..")}) {
        SkillShopAttachment bad = a;
        // A different id, because 700 is already known as downloaded and could be shown without
        // looking at the name.
        bad.id = 701;
        bad.fileName = name;
        EXPECT_EQ(c.getAttachmentSavePath(bad), QString()) << name.toStdString();
        test::run(c.openAttachmentFile(bad));
        EXPECT_EQ(toasts.last(), QStringLiteral("打开附件失败: 附件文件名无效")) << name.toStdString();
    }
    // The refused names did not open a folder; the two calls are those from before.
    EXPECT_EQ(revealed.size(), 2);
}

TEST(SkillShopFormats, CountsSizesTimesAndHttpErrors) {
    // The unit is chosen before rounding: 9999 is below 10000, so it stays in thousands and 9.999
    // rounds to "10.0k", while 10000 switches to 万. 12345 / 10000 = 1.2345 gives "1.2万".
    const QList<std::pair<std::int64_t, QString>> counts = {
        {0, "0"}, {999, "999"}, {1000, "1.0k"}, {1234, "1.2k"}, {9999, "10.0k"}, {10000, "1.0万"}, {12345, "1.2万"}};
    for (const auto &[n, text] : counts)
        EXPECT_EQ(SkillShopController::formatCount(n), text) << n;
    // The same rule for sizes: 1048575 is one byte short of a megabyte, so it stays in KB and
    // 1023.999 rounds to "1024.0 KB".
    const QList<std::pair<std::int64_t, QString>> sizes = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}};
    for (const auto &[n, text] : sizes)
        EXPECT_EQ(SkillShopController::formatFileSize(n), text) << n;
    EXPECT_EQ(formatSkillShopTime(*parseSkillShopTime(QStringLiteral("2024-05-01T10:00:00+08:00"))), QStringLiteral("2024-05-01 02:00:00"));
    EXPECT_EQ(formatSkillShopTime(*parseSkillShopTime(QStringLiteral("2024-05-01T10:00:00Z"))), QStringLiteral("2024-05-01 10:00:00"));
    EXPECT_EQ(formatSkillShopTime(*parseSkillShopTime(QStringLiteral("2024-05-01T10:00:00"))), QStringLiteral("2024-05-01 10:00:00"));
    // Text that is no time gives an empty optional, so callers have to check before they
    // dereference.
    EXPECT_FALSE(parseSkillShopTime(QStringLiteral("五月一日")));

    using K = SkillShopFailureKind;
    struct Case {
        SkillShopHttpError error;
        QString text;
    };
    // All three time-outs share one text. For an answer with an error status, "message" goes
    // before "msg", a number is shown as text, and a body that is not JSON is shown as it is. An
    // empty body or an object without either field falls back to the general text with the status.
    // A bad certificate shows its own message, and the unknown kind shows its name even when the
    // message is empty.
    const QList<Case> cases = {
        {{K::connectionTimeout, "t"}, "P: 连接超时，请检查网络"},
        {{K::sendTimeout, "t"}, "P: 连接超时，请检查网络"},
        {{K::receiveTimeout, "t"}, "P: 连接超时，请检查网络"},
        {{K::badResponse, "m", 502, R"({"message":"网关错误","msg":"x"})"}, "P: [502] 网关错误"},
        {{K::badResponse, "m", 400, R"({"msg":"参数错误"})"}, "P: [400] 参数错误"},
        {{K::badResponse, "m", 418, R"({"message":7})"}, "P: [418] 7"},
        {{K::badResponse, "m", 500, "oops"}, "P: [500] oops"},
        {{K::badResponse, "m", 503, ""}, "P: 服务器返回错误 [503]"},
        {{K::badResponse, "m", 500, "{}"}, "P: 服务器返回错误 [500]"},
        {{K::cancel, "c"}, "P: 请求已取消"},
        {{K::connectionError, "c"}, "P: 网络连接失败，请检查网络或服务器地址"},
        {{K::badCertificate, "证书不受信任"}, "P: 证书不受信任"},
        {{K::unknown, ""}, "P: HTTP [unknown]: "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SkillShopController::formatHttpError(std::make_exception_ptr(c.error), QStringLiteral("P")), c.text)
            << c.text.toStdString();
    // An exception of another type has no kind or status, so its own text follows the prefix.
    EXPECT_EQ(SkillShopController::formatHttpError(std::make_exception_ptr(std::runtime_error("坏了")), QStringLiteral("P")),
              QStringLiteral("P: 坏了"));
}
