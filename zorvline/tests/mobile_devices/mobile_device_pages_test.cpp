// The phone device list and remote file explorer with two device clients on a real hub on
// 127.0.0.1: this device first, the file manager only for a device that is not the hub, a rename
// reaching the other device, the explorer's query with the id encoded, the page without a current
// space, the breadcrumb and history, an upload over chunks, a preview, and a download saved where
// the user chooses from a private temporary folder (never beside it, never kept, nothing saved on
// a cancel, the download folder only without a dialog).
#include "../desktop_kit/program_theme.h"
#include "../space_settings/device_settings_fixture.h"

#include "core/route/routes.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_controller.h"
#include "features/settings/mobile/device/file_explorer/mobile_remote_file_explorer_page.h"
#include "features/settings/mobile/device/mobile_device_list_page.h"
#include "features/settings/mobile/lan/mobile_lan_settings_controller.h"
#include "features/settings/mobile/lan/mobile_lan_settings_page.h"
#include "kit/settings/settings_tabs.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_pager.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/desktop/desktop_button.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QPlainTextEdit>
#include <QUrlQuery>

namespace zorv::space_test {
namespace {

// Runs the phone settings pages against a live hub and a second device client, and checks them
// through their own accessors. The page's file dialogs, download folder and action sheet are
// process-wide hooks, so the fixture saves them, puts test versions in place and restores them
// after each test. A test builds a controller and its page, acts by click or by running a
// controller task, waits for the controller's state, lets the window settle and only then reads
// the page. File results are checked on disk, in the peer's root and in the temporary folders
// below.
class MobileDevicePagesTest : public DeviceSettingsTest {
protected:
    void SetUp() override {
        // The base fixture comes first, while TMPDIR still has its old value, so temporary folders
        // it makes do not land in privateTmp, where the tests count files.
        DeviceSettingsTest::SetUp();
        savedSave = MobileRemoteFileExplorerPage::saveFileDialog();
        savedOpen = MobileRemoteFileExplorerPage::openFileDialog();
        savedDownloads = MobileRemoteFileExplorerPage::downloadFolder();
        savedSheet = MobileRemoteFileExplorerPage::sheetOpener();
        // The replacement hooks capture this, so they must not outlive the fixture; TearDown puts
        // the saved ones back. The two file dialogs are only saved here, and a test that needs one
        // sets its own answer.
        MobileRemoteFileExplorerPage::downloadFolder() = [this] { return downloads.path(); };
        // No sheet is shown: its entries are kept in the sheet field, and choose() taps one of
        // them by label.
        MobileRemoteFileExplorerPage::sheetOpener() = [this](QWidget *, QString, QList<MobileActionSheetItem> items) {
            sheet = items;
        };
        savedTmp = qgetenv("TMPDIR");
        // From here on, temporary files made through the usual Qt paths land in privateTmp, which
        // lets a test see whether a download left a copy behind. The three QTemporaryDir members
        // were made before this and so lie outside it.
        qputenv("TMPDIR", privateTmp.path().toUtf8());
    }
    void TearDown() override {
        qputenv("TMPDIR", savedTmp);
        MobileRemoteFileExplorerPage::saveFileDialog() = savedSave;
        MobileRemoteFileExplorerPage::openFileDialog() = savedOpen;
        MobileRemoteFileExplorerPage::downloadFolder() = savedDownloads;
        MobileRemoteFileExplorerPage::sheetOpener() = savedSheet;
        DeviceSettingsTest::TearDown();
    }
    // Shows the explorer for the other device and returns once its first listing is in. Files the
    // test wants in that listing must be written to the peer's root before the call.
    MobileRemoteFileExplorerPage *openExplorer() {
        openWindow(QSize(390, 844));
        auto *c = new RemoteFileExplorerController(QStringLiteral("另一台 💻"), other, &service);
        auto *page = new MobileRemoteFileExplorerPage(c, &window->window);
        // The page needs the controller in its constructor, so the parent can only be set
        // afterwards. From then on the window owns the page and the page owns the controller.
        c->setParent(page);
        page->setGeometry(window->window.rect());
        page->show();
        // isLoading alone could be false before the first load has begun; a listingVersion above 0
        // shows that a listing really arrived. EXPECT is used because ASSERT needs a function that
        // returns void.
        EXPECT_TRUE(test::waitUntil([&] { return !c->isLoading && c->listingVersion > 0; }));
        window->settle();
        return page;
    }
    // Works on the sheet opened last. A label that is absent or disabled taps nothing and reports
    // nothing here, so the caller notices it by the missing effect.
    void choose(const QString &label) {
        for (const MobileActionSheetItem &i : sheet)
            if (i.label == label && i.enabled)
                i.onTap();
    }
    // Returns paths with the root cut off but the slash kept: /tmp/q/a.txt under /tmp/q gives
    // "/a.txt". Hidden files are included because one test downloads .bashrc. The order is the
    // file system's, so sort before comparing positions.
    static QStringList filesUnder(const QString &root) {
        QStringList out;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next().mid(root.size());
        return out;
    }
    // The optional tells two outcomes apart: no value means that no dialog could be shown, while
    // an empty path means that the user cancelled it.
    std::function<std::optional<QString>(QWidget *, QString, QString)> savedSave;
    std::function<QString(QWidget *)> savedOpen;
    std::function<QString()> savedDownloads;
    std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> savedSheet;
    QList<MobileActionSheetItem> sheet;
    QTemporaryDir privateTmp, downloads, saveDir;
    QByteArray savedTmp;
};

} // namespace

TEST_F(MobileDevicePagesTest, TheDeviceListPutsThisDeviceFirstAndARenameReachesTheOtherDevice) {
    openWindow(QSize(390, 844));
    auto *c = new MobileDeviceListController(&service);
    auto *page = new MobileDeviceListPage(c, &window->window);
    c->setParent(page);
    page->setGeometry(window->window.rect());
    page->show();
    // Both devices must be listed, not merely the load finished, because the other one is known
    // only through its own announcement over the hub.
    ASSERT_TRUE(test::waitUntil([&] { return !c->loading && c->devices.size() == 2; }, 15s));
    window->settle();
    ASSERT_EQ(page->bodyState(), QStringLiteral("list"));
    const QString local = pilot::DeviceClient::getInstance(spaceId).deviceId();
    EXPECT_EQ(page->cardOrder().first(), local);
    EXPECT_TRUE(page->badges(local).contains(QStringLiteral("本机")));
    EXPECT_TRUE(page->badges(local).contains(QStringLiteral("在线")));
    // This device's model line comes from the machine (its product name, else its host name).
    const QString model = DeviceListController::localMachineModel();
    EXPECT_FALSE(model.isEmpty());
    QStringList chips;
    for (MobileKitText *t : page->card(local)->findChildren<MobileKitText *>(QStringLiteral("MobileDeviceChip")))
        chips << t->text();
    EXPECT_TRUE(chips.contains(QStringLiteral("型号: ") + model)) << chips.join(u'|').toStdString();
    // The rename asked of the other device comes back in its announcement.
    ASSERT_TRUE(test::run(c->updateDeviceInfoForDevice(other, QStringLiteral("书房的电脑 📚"))));
    // The new name arrives by a message after the request has returned, so the list is polled. A
    // device without a name yet simply does not match.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto &d : c->devices)
            if (d.id == other && d.name == QStringLiteral("书房的电脑 📚"))
                return true;
        return false;
    }, 15s));
    // The file manager of the other device: its id and name encoded in the query.
    pilot::LanDeviceInfo odd;
    // Unencoded, this id would break the query apart: the & would start a second deviceId with the
    // value b, and the # would turn c into a fragment, leaving just "a" as the id.
    odd.id = QStringLiteral("a&deviceId=b#c");
    odd.name = QStringLiteral("名字 & 更多");
    const QString location = MobileDeviceListController::fileExplorerLocation(odd);
    const QUrlQuery query(QUrl(location).query());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded), odd.id);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("deviceName"), QUrl::FullyDecoded), *odd.name);
    EXPECT_FALSE(location.contains(u'#'));
    // Resolves the same location as the app's router does, so that the encoding is checked from
    // the writing side through to the argument the page receives.
    const RouteResolution r = RouteTable::resolve(location, QVariant(), [&] { return spaceId; });
    ASSERT_TRUE(r.state);
    EXPECT_EQ(r.state->arguments.value(QStringLiteral("deviceId")).toString(), odd.id);
}

TEST_F(MobileDevicePagesTest, WithoutACurrentSpaceTheListSaysItIsNotConnected) {
    // The stored space has to be blank before the service and the page are made, since the page is
    // expected to come up in its empty state.
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, QString());
    openWindow(QSize(390, 844));
    DeviceManagerService unbound;
    auto *c = new MobileDeviceListController(&unbound);
    auto *page = new MobileDeviceListPage(c, &window->window);
    c->setParent(page);
    page->show();
    ASSERT_TRUE(test::waitUntil([&] { return page->bodyState() == u"empty"; }));
    EXPECT_EQ(page->emptyTitle(), QStringLiteral("未连接到局域网"));
    // The service is a local of this test, whereas the window that owns the page belongs to the
    // fixture and lives longer. Deleting the page here takes its controller along while the
    // service it points to still exists.
    delete page;
}

TEST_F(MobileDevicePagesTest, TheExplorerWalksTheBreadcrumbAndHistory) {
    writeFile(peer.root + QStringLiteral("/资料/项目/说明.md"), "# 说明");
    writeFile(peer.root + QStringLiteral("/资料/a.txt"), "a");
    MobileRemoteFileExplorerPage *page = openExplorer();
    RemoteFileExplorerController *c = page->explorerController();
    EXPECT_EQ(page->titleShown(), QStringLiteral("另一台 💻"));
    EXPECT_EQ(page->pathShown(), QStringLiteral("/"));
    EXPECT_TRUE(page->segments().isEmpty());
    EXPECT_FALSE(page->backButton());
    // The peer's root holds just the folder 资料, so row 0 in the click below is certain to be that
    // folder.
    ASSERT_EQ(page->fileList()->items().size(), 1);
    // A tap on the folder's row enters it.
    window->clickAt(page->fileList()->viewport()->mapTo(&window->window, page->fileList()->rowRect(0).center()));
    // The path and the loading flag are checked together, so that the items read next belong to
    // the new folder and not to the one just left.
    ASSERT_TRUE(test::waitUntil([&] { return c->currentPath == u"/资料" && !c->isLoading; }));
    // This folder holds both 项目 and a.txt; searching by isDirectory keeps the test free of the
    // listing's sort order.
    const auto folder = std::find_if(c->items.cbegin(), c->items.cend(), [](const pilot::DirectoryItem &i) { return i.isDirectory; });
    ASSERT_NE(folder, c->items.cend());
    test::run(c->enterDirectory(*folder)); // 项目
    window->settle();
    EXPECT_EQ(page->segments(), (QStringList{QStringLiteral("资料"), QStringLiteral("项目")}));
    ASSERT_TRUE(page->backButton());
    ASSERT_EQ(page->segments().size(), 2);
    // Every step above the current folder can be tapped; the last segment is the folder already
    // shown, so it cannot.
    EXPECT_TRUE(page->segment(0)->property("tappable").toBool());
    EXPECT_FALSE(page->segment(1)->property("tappable").toBool());
    window->click(page->segment(0));
    ASSERT_TRUE(test::waitUntil([&] { return c->currentPath == u"/资料" && !c->isLoading; }));
    window->settle();
    window->click(page->homeButton());
    ASSERT_TRUE(test::waitUntil([&] { return c->currentPath == u"/" && !c->isLoading; }));
    window->settle();
    EXPECT_TRUE(page->backButton()) << "home adds the folder left to the history";
    // An error shows with "重试".
    test::run(c->listDirectory(QStringLiteral("/没有")));
    window->settle();
    EXPECT_EQ(page->bodyState(), QStringLiteral("error"));
    EXPECT_EQ(page->errorShown(), QStringLiteral("目录不存在"));
    EXPECT_TRUE(page->retryButton());
}

TEST_F(MobileDevicePagesTest, AnUploadTravelsInChunksAndAPreviewShowsTheText) {
    MobileRemoteFileExplorerPage *page = openExplorer();
    const QByteArray bytes = pattern(600000);
    writeFile(localFiles.path() + QStringLiteral("/上传 📦.bin"), bytes);
    // The hook has to be set before the menu entry is tapped, as the upload asks it for the file.
    MobileRemoteFileExplorerPage::openFileDialog() = [&](QWidget *) { return localFiles.path() + QStringLiteral("/上传 📦.bin"); };
    window->click(page->menuButton());
    choose(QStringLiteral("上传文件"));
    ASSERT_TRUE(test::waitUntil([&] { return SettingsToast::shown().contains(QStringLiteral("上传完成: 上传 📦.bin")); }, 30s));
    EXPECT_EQ(readFile(peer.root + QStringLiteral("/上传 📦.bin")), bytes);
    // 600,000 bytes in two writes means that a full chunk carries at least 300,000 but fewer than
    // 600,000 bytes. Changing the chunk size may need a new count here.
    EXPECT_EQ(peer.writes.size(), 2);
    writeFile(peer.root + QStringLiteral("/读我.txt"), "第一行\n第二行 ✨");
    pilot::DirectoryItem item;
    item.name = QStringLiteral("读我.txt");
    item.path = QStringLiteral("/读我.txt");
    // The preview is started without waiting for its task to end; the poll below finds its text
    // instead.
    fireAndForget(page->_handlePreview(item));
    QPlainTextEdit *text = nullptr;
    // The single = is meant: the predicate stores the widget it finds, so that text is set once
    // the wait succeeds.
    ASSERT_TRUE(test::waitUntil([&] { return (text = visibleChild<QPlainTextEdit>(QStringLiteral("MobileExplorerPreviewText"))); }));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("第一行\n第二行 ✨"));
}

TEST_F(MobileDevicePagesTest, ADownloadIsSavedFromAPrivateTemporaryFolderUnderAPlainName) {
    writeFile(peer.root + QStringLiteral("/x/.bashrc"), "export A=1\n");
    MobileRemoteFileExplorerPage *page = openExplorer();
    // The peer's listing names the file with a way out of any folder.
    pilot::DirectoryItem hostile;
    hostile.name = QStringLiteral("../../.bashrc");
    // The path says which file to fetch and the name only what to call it here. They differ on
    // purpose, so a name that climbs two folders up must be cut to .bashrc.
    hostile.path = QStringLiteral("/x/.bashrc");
    hostile.size = 11;
    QStringList proposed;
    QString target = saveDir.filePath(QStringLiteral("saved.rc"));
    // The checks sit inside the dialog hook because the temporary copy exists only while the user
    // is being asked; after the download it is gone.
    MobileRemoteFileExplorerPage::saveFileDialog() = [&](QWidget *, QString title, QString name) -> std::optional<QString> {
        EXPECT_EQ(title, QStringLiteral("保存文件"));
        proposed << name;
        // The temporary copy lies in a folder of its own, readable by this user only.
        const QStringList temps = filesUnder(privateTmp.path());
        EXPECT_EQ(temps.size(), 1);
        if (!temps.isEmpty()) {
            const QFileInfo info(privateTmp.path() + temps.first());
            EXPECT_EQ(info.fileName(), QStringLiteral(".bashrc"));
            EXPECT_EQ(QFileInfo(info.absolutePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                      QFileDevice::Permissions());
        }
        return target;
    };
    test::run(page->_handleDownload(hostile));
    // Comparing the whole list also proves that the dialog was asked exactly once.
    EXPECT_EQ(proposed, QStringList{QStringLiteral(".bashrc")});
    EXPECT_EQ(readFile(target), QByteArray("export A=1\n"));
    EXPECT_TRUE(SettingsToast::shown().contains(QStringLiteral("文件已保存到: ") + target));
    EXPECT_TRUE(filesUnder(privateTmp.path()).isEmpty()) << "the temporary copy is removed";
    // QDir::filePath joins without resolving, so this looks two levels above the private folder,
    // where the raw name would have led.
    EXPECT_FALSE(QFileInfo::exists(QDir(privateTmp.path()).filePath(QStringLiteral("../../.bashrc"))));

    // A cancelled dialog saves nothing anywhere.
    MobileRemoteFileExplorerPage::saveFileDialog() = [](QWidget *, QString, QString) -> std::optional<QString> { return QString(); };
    test::run(page->_handleDownload(hostile));
    EXPECT_TRUE(filesUnder(downloads.path()).isEmpty());
    EXPECT_TRUE(filesUnder(privateTmp.path()).isEmpty());

    // No dialog to show: the download folder, a second copy under a new name.
    MobileRemoteFileExplorerPage::saveFileDialog() = [](QWidget *, QString, QString) -> std::optional<QString> { return std::nullopt; };
    writeFile(peer.root + QStringLiteral("/a.txt"), "aaa");
    pilot::DirectoryItem a;
    a.name = QStringLiteral("a.txt");
    a.path = QStringLiteral("/a.txt");
    a.size = 3;
    test::run(page->_handleDownload(a));
    // The same file again: the first copy must stay, and the second gets digits between its base
    // name and its suffix, in the form a_123.txt.
    test::run(page->_handleDownload(a));
    QStringList saved = filesUnder(downloads.path());
    // Sorting puts "/a.txt" first, because '.' comes before '_' in character order.
    saved.sort();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.first(), QStringLiteral("/a.txt"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/a_\\d+\\.txt$")).match(saved.last()).hasMatch()) << saved.last().toStdString();
    EXPECT_TRUE(filesUnder(privateTmp.path()).isEmpty());
}

TEST_F(MobileDevicePagesTest, TheLanPageShowsTheJoinedStateAndTheRunningHubWithItsClients) {
    const auto savedHub = LanSettingsControllerBase::hubSource();
    LanSettingsControllerBase::hubSource() = [this]() -> pilot::LanHostServiceImpl & { return *hub; };
    // A shared_ptr made from nullptr with a deleter still calls that deleter, so the hub source is
    // put back at the end of the scope, also when an ASSERT returns early.
    const std::shared_ptr<void> restore(nullptr, [savedHub](void *) { LanSettingsControllerBase::hubSource() = savedHub; });
    openWindow(QSize(390, 844));
    auto *c = new MobileLanSettingsController;
    auto *page = new MobileLanSettingsPage(c, &window->window);
    c->setParent(page);
    page->setGeometry(window->window.rect());
    page->show();
    ASSERT_TRUE(test::waitUntil([&] { return page->joinButton() != nullptr; }));
    window->settle();
    // This space's client is connected: the join is done and locked.
    EXPECT_EQ(page->joinButton()->settings().label, QStringLiteral("已加入"));
    EXPECT_FALSE(page->joinButton()->isEnabled());
    EXPECT_FALSE(page->field(QStringLiteral("hostIp"))->isEnabled());
    EXPECT_EQ(page->joinStatusShown(), QStringLiteral("已连接"));
    EXPECT_EQ(page->field(QStringLiteral("lanKey"))->edit()->echoMode(), QLineEdit::Password);
    // The host tab: the hub runs, its key masked until revealed, both devices listed.
    page->pager()->setCurrentIndex(1, false);
    window->settle();
    EXPECT_TRUE(page->hostStatusShown().startsWith(QStringLiteral("运行中 · "))) << page->hostStatusShown().toStdString();
    EXPECT_EQ(page->createButton()->settings().label, QStringLiteral("已创建"));
    EXPECT_FALSE(page->createButton()->isEnabled());
    const QString key = hub->lanKey();
    // contains() is true for an empty string, so an empty key would make the masking check below
    // fail for the wrong reason.
    ASSERT_FALSE(key.isEmpty());
    EXPECT_FALSE(page->lanKeyShown().contains(key.left(4)));
    window->click(page->revealButton());
    window->settle();
    EXPECT_EQ(page->lanKeyShown(), key);
    EXPECT_EQ(page->clientsTitle(), QStringLiteral("在线客户端 (2)"));
    EXPECT_EQ(page->clientLines().size(), 2);
    // Leaving: "加入" again, the status card gone; a blank host joins nothing.
    page->pager()->setCurrentIndex(0, false);
    window->settle();
    window->click(page->leaveButton());
    // Leaving takes effect after the click has returned, so the button's label is polled before
    // the rest of the join tab is read.
    ASSERT_TRUE(test::waitUntil([&] { return page->joinButton()->settings().label == QStringLiteral("加入"); }));
    window->settle();
    EXPECT_TRUE(page->joinButton()->isEnabled());
    EXPECT_TRUE(page->joinStatusShown().isEmpty());
    c->hostIpInput->setText(QStringLiteral("   "));
    window->click(page->joinButton());
    // There is no event to wait for when nothing should happen; the short pump gives a join
    // started by mistake time to change the state.
    test::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(c->connectionState, pilot::DeviceConnectionState::disconnected);
}

TEST_F(MobileDevicePagesTest, TheDevicePagesCaptureLightAndDark) {
    const auto savedHub = LanSettingsControllerBase::hubSource();
    LanSettingsControllerBase::hubSource() = [this]() -> pilot::LanHostServiceImpl & { return *hub; };
    const std::shared_ptr<void> restore(nullptr, [savedHub](void *) { LanSettingsControllerBase::hubSource() = savedHub; });
    // 2,000 entries with CJK and long names, a download running.
    for (int i = 0; i < 40; ++i)
        QDir().mkpath(peer.root + QStringLiteral("/文件夹 %1 · 一个很长很长的项目资料目录名字").arg(i, 2, 10, QChar(u'0')));
    for (int i = 0; i < 1960; ++i)
        writeFile(peer.root + QStringLiteral("/报告_%1_第四季度财务与运营总结（最终版）.pdf").arg(i, 4, 10, QChar(u'0')), "x");
    // The refresh asks for no announcement wait, so that the list is there when the picture is taken.
    const auto savedWait = DeviceListController::announceWait();
    DeviceListController::announceWait() = []() -> QCoro::Task<> { co_return; };
    const std::shared_ptr<void> restoreWait(nullptr, [savedWait](void *) { DeviceListController::announceWait() = savedWait; });
    // The explorer is captured over its own listing through the device client: the page is made
    // and has listed the folder before the capture takes it (a listing of 2,000 entries can
    // outlast the capture's settle time in a debug build).
    QPointer<QWidget> prepared;
    // An ASSERT that fails in here leaves only this lambda, not the test. prepared is therefore
    // set last, and the caller checks it.
    auto prepareExplorer = [this, &prepared] {
        auto *c = new RemoteFileExplorerController(QStringLiteral("书房的电脑 💻"), other, &service);
        auto *page = new MobileRemoteFileExplorerPage(c);
        c->setParent(page);
        page->resize(390, 844);
        page->show();
        ASSERT_TRUE(test::waitUntil([c] { return !c->isLoading && c->listingVersion > 0; }, 30s));
        ASSERT_EQ(c->items.size(), 2000);
        // A download under way.
        c->downloadingFileName = QStringLiteral("报告_0001_第四季度财务与运营总结（最终版）.pdf");
        c->downloadProgress = 0.42;
        c->updateView();
        page->hide();
        prepared = page;
    };
    struct Scene {
        const char *name;
        std::function<QWidget *()> build;
    };
    const Scene scenes[] = {
        {"mobile_device_list_shot",
         [this] {
             auto *c = new MobileDeviceListController(&service);
             auto *page = new MobileDeviceListPage(c);
             c->setParent(page);
             return static_cast<QWidget *>(page);
         }},
        {"mobile_explorer_shot",
         [&prepared] {
             QWidget *page = prepared;
             // Each prepared page is handed out once. The builder captures prepared by reference,
             // since it is still null when the scenes are listed.
             prepared = nullptr;
             return page;
         }},
        {"mobile_lan_join_shot",
         [] {
             auto *c = new MobileLanSettingsController;
             auto *page = new MobileLanSettingsPage(c);
             c->setParent(page);
             return static_cast<QWidget *>(page);
         }},
        {"mobile_lan_host_shot",
         [] {
             auto *c = new MobileLanSettingsController;
             auto *page = new MobileLanSettingsPage(c);
             c->setParent(page);
             // The host tab is chosen a little after the page has been returned, and only if its
             // pager exists by then. With the page as context, the timer does nothing once the
             // page is deleted.
             QTimer::singleShot(50, page, [page] {
                 if (page->pager())
                     page->pager()->setCurrentIndex(1, false);
             });
             return static_cast<QWidget *>(page);
         }},
    };
    for (const Scene &scene : scenes) {
        // The registered factory gets its own copy of the builder, so it does not refer to the
        // loop's element.
        const auto build = scene.build;
        ScreenshotRegistry::registerComponent(QString::fromLatin1(scene.name),
                                              {QStringLiteral("测试"), 390, 844, [build](QWidget *) { return build(); }});
    }
    // Without the variable the pictures go to the private folder and vanish with it; set it to a
    // folder of your own to look at them.
    const QString dir = qEnvironmentVariable("ZORV_MOBILE_DEVICE_SHOTS_DIR", privateTmp.path());
    // Light and dark at 390 × 844, and light in a window of 320 × 320.
    const struct {
        Brightness brightness;
        QSize size;
        const char *suffix;
    } shots[] = {{Brightness::light, QSize(390, 844), "_light"},
                 {Brightness::dark, QSize(390, 844), "_dark"},
                 {Brightness::light, QSize(320, 320), "_light_320x320"}};
    for (const Scene &scene : scenes) {
        for (const auto &shot : shots) {
            // The theme is in force before the window and the page are made and lasts until the
            // capture is done, so both are built in the wanted brightness.
            const kit_test::ProgramThemeScope theme(shot.brightness);
            kit_test::KitWindow w(QSize(1200, 900), shot.brightness);
            if (QString::fromLatin1(scene.name) == u"mobile_explorer_shot") {
                // Needed for each of the three shots, because a capture uses up the prepared page.
                prepareExplorer();
                ASSERT_TRUE(prepared);
            }
            ScreenshotService::navigatorKey = [&w] { return &w.window; };
            const QString path = dir + u'/' + QString::fromLatin1(scene.name) + QString::fromLatin1(shot.suffix) + ".png";
            const std::optional<QString> saved = test::run(ScreenshotService::captureAndSave(
                QString::fromLatin1(scene.name), path, shot.size.width(), shot.size.height(), 1));
            // The key's lambda refers to w, which ends with this round. It is cleared before the
            // ASSERT, so that an early return cannot leave it behind.
            ScreenshotService::navigatorKey = nullptr;
            ASSERT_TRUE(saved) << scene.name;
            EXPECT_EQ(QImage(path).size(), shot.size);
        }
    }
}

} // namespace zorv::space_test
