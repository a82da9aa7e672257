/*
 * Serves the debug route for the network-related settings scenes. The route's last segment is
 * split into a scene and an optional brightness, and a host page then runs a coroutine that
 * prepares sample data, opens the real settings dialog over itself and writes the scene's state
 * into the dialog's controllers. The sample data sits in one static fixture that is shared by all
 * pages and kept for the whole process, while the overrides that point the settings at it belong
 * to the page and are cleared in its destructor. The coroutine can outlive the page, so it checks
 * for that after waiting and before it touches the page again.
 */
#include "debug/settings/network_debug_pages.h"
#include "kit/theme/debug_brightness.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "features/settings/ui/device/device_list_controller.h"
#include "features/settings/desktop/device/device_list_view.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_controller.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_view.h"
#include "features/settings/ui/lan/lan_settings_controller.h"
#include "features/settings/desktop/settings_controller.h"
#include "features/settings/ui/settings_pages.h"
#include "features/settings/desktop/settings_view.h"
#include "features/settings/desktop/space/space_settings_controller.h"
#include "kit/settings/settings_tabs.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/debug_fixture_space.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zorv {
namespace {

// Used both to add the route and to set its builder, so the two calls cannot drift apart.
const QString kNetworkDebugRoute = QStringLiteral("/debug/settings/network/:scene");

// Filled on first use and then reused by later scenes. An empty spaceId means the spaces have not
// been made yet; hubStarted does the same job for the hub. The folders must stay alive as long as
// the process uses the spaces, because a QTemporaryDir deletes its directory when it is destroyed.
struct NetworkDebugFixture {
    QList<SpaceConfig> spaces;
    QTemporaryDir *folder = nullptr;
    QTemporaryDir *more[5] = {}; // two spaces', the hub's and each of the hub's two clients' folders
    QString spaceId;
    bool hubStarted = false;
};

NetworkDebugFixture &networkDebugFixture() {
    static NetworkDebugFixture fixture;
    return fixture;
}

// The space the scenes show, with two more spaces of long names in CJK folders beside it.
QString networkDebugSpaces() {
    // Makes the spaces once and returns the same id on later calls. The secret store is swapped
    // before the first space is added, so nothing the fixture does afterwards reaches the real
    // one.
    NetworkDebugFixture &f = networkDebugFixture();
    if (!f.spaceId.isEmpty())
        return f.spaceId;
    // The fixture's keys stay in memory: the user's keyring gets none of them.
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    f.spaceId = addTransientDebugSpace(f.folder, QStringLiteral("研究资料与长期项目归档空间 Research Archive 📚"));
    const QString names[] = {QStringLiteral("家庭照片与旅行日记（二〇二四年至二〇二六年）"),
                             QStringLiteral("工作 · 客户项目交付文档与会议纪要 Client Deliverables")};
    // Slots 0 and 1 of the folders belong to these two spaces; the hub code counts on starting at
    // slot 2.
    for (int i = 0; i < 2; ++i) {
        f.more[i] = new QTemporaryDir;
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.name = names[i];
        c.storagePath = f.more[i]->path() + (i == 0 ? QStringLiteral("/我的文档/家庭/照片与日记") : QStringLiteral("/工作区/客户项目/交付物"));
        // The sample path lies several levels below the temporary folder, so mkpath creates the
        // missing parents as well.
        QDir().mkpath(*c.storagePath);
        SpaceConfigService::instance().addTransientConfig(c);
        f.spaces << c;
    }
    SpaceConfig first;
    first.uuid = f.spaceId;
    first.name = QStringLiteral("研究资料与长期项目归档空间 Research Archive 📚");
    first.storagePath = f.folder->path() + QStringLiteral("/space");
    first.serverType = QStringLiteral("file");
    // The loop has already appended the other two, so the shown space is put in front: the list
    // ends up with three entries, the shown one first.
    f.spaces.prepend(first);
    return f.spaceId;
}

// The devices the device list shows: this device, the hub's host, a phone gone offline and a tablet.
void networkDebugDevices(const QString &spaceId) {
    pilot::DeviceRegistry &registry = pilot::DeviceRegistry::getInstance(spaceId);
    // Taken once, so that all devices are dated from the same instant.
    const Moment now = Moment::nowUtc();
    // Writes one record straight into the registry's cache for this space; no device is contacted.
    // An empty name leaves the field unset, which gives the phone below the look of a device
    // without a name.
    auto add = [&](const QString &id, const QString &name, const QString &type, const QString &platform, const QString &os,
                   const QString &ip, std::int64_t minutesAgo, bool host, bool online) {
        pilot::LanDeviceInfo d;
        d.id = id;
        if (!name.isEmpty())
            d.name = name;
        d.type = type;
        d.platform = platform;
        d.os = os;
        d.osVersion = QStringLiteral("14.2");
        d.appVersion = QStringLiteral("2.8.1");
        d.ip = ip;
        // Minutes become milliseconds: the host's 26 * 60 = 1560 minutes give 93,600,000 ms, so it
        // appears connected since 26 hours ago.
        d.connectedAt = Moment::fromMillisecondsSinceEpoch(now.millisecondsSinceEpoch() - minutesAgo * 60000, true);
        d.isHost = host;
        d.status = online ? QStringLiteral("online") : QStringLiteral("offline");
        registry.updateDeviceCache(id, d);
    };
    // This device is entered under the space's own id; the other three have made-up ids. The
    // host's id is used again by the explorer scene, so change both together.
    add(spaceId, QStringLiteral("书房的工作站 Workstation"), QStringLiteral("desktop"), QStringLiteral("linux"), QStringLiteral("Debian"),
        QStringLiteral("192.168.1.20"), 0, false, true);
    add(QStringLiteral("host-7f3a9c2e-11d4"), QStringLiteral("客厅主机"), QStringLiteral("desktop"), QStringLiteral("macos"),
        QStringLiteral("macOS"), QStringLiteral("192.168.1.2"), 26 * 60, true, true);
    add(QStringLiteral("phone-0a1b2c3d4e5f"), QString(), QStringLiteral("mobile"), QStringLiteral("android"), QStringLiteral("Android"),
        QStringLiteral("192.168.1.33"), 75, false, false);
    add(QStringLiteral("tablet-9988"), QStringLiteral("一个名字特别特别长的平板电脑设备名称用于检查截断"), QStringLiteral("tablet"),
        QStringLiteral("ios"), QStringLiteral("iPadOS"), QStringLiteral("192.168.1.41"), 12, false, true);
}

// A remote folder of 2,000 entries: folders first, files of every kind.
QList<pilot::DirectoryItem> networkDebugEntries() {
    static const QStringList kinds{QStringLiteral("md"), QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("zip"),
                                   QStringLiteral("cpp"), QStringLiteral("json"), QStringLiteral("mp4"), QStringLiteral("mp3"),
                                   QStringLiteral("apk"), QStringLiteral("bin")};
    QList<pilot::DirectoryItem> out;
    // The values depend on the index alone, so each run gives the same listing. Entries 0 to 39
    // are folders numbered from 1; the rest are files that cycle through the ten extensions. Entry
    // 41 has 41 % 10 = 1 and becomes the "-41.pdf" file that the explorer scene shows as
    // downloading.
    for (int i = 0; i < 2000; ++i) {
        pilot::DirectoryItem item;
        item.isDirectory = i < 40;
        item.name = item.isDirectory ? QStringLiteral("项目资料 %1").arg(i + 1)
                                     : QStringLiteral("季度报告与会议纪要-%1.%2").arg(i).arg(kinds[i % kinds.size()]);
        item.path = QStringLiteral("/Users/研究组/资料/") + item.name;
        if (!item.isDirectory)
            item.size = std::int64_t(i) * 104729 % 3000000000LL;
        // Each part is padded to two digits, and days stop at 28 so that the date is valid in
        // every month. Entry 41 gives month 1 + 5, day 1 + 13, hour 17 and minute 41:
        // "2026-06-14T17:41:00Z".
        item.modified = QStringLiteral("2026-%1-%2T%3:%4:00Z")
                            .arg(1 + i % 12, 2, 10, QChar(u'0'))
                            .arg(1 + i % 28, 2, 10, QChar(u'0'))
                            .arg(i % 24, 2, 10, QChar(u'0'))
                            .arg(i % 60, 2, 10, QChar(u'0'));
        out << item;
    }
    return out;
}

// Maps a scene to the settings category it is shown in. The result is used twice, to open the
// dialog and to look up the page's controller, so it has to match the settings' own key exactly.
// "lan-join" and "lan-create" share one category; "devices", "devices-detail", "explorer" and any
// unknown scene end up in device management.
QString networkDebugCategory(const QString &scene) {
    if (scene == u"spaces")
        return QStringLiteral("空间");
    if (scene == u"sync")
        return QStringLiteral("同步");
    if (scene.startsWith(u"lan"))
        return QStringLiteral("局域网");
    return QStringLiteral("设备管理");
}

// An empty host widget: what the capture shows is the settings dialog opened over it. The page
// owns the brightness override and the lifetime of the space overrides.
class NetworkDebugPage : public QWidget {
public:
    NetworkDebugPage(const QString &scene, const QString &brightness) : _scene(scene) {
        setObjectName(QStringLiteral("NetworkDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        // Set before build() starts, so the dialog is created under the requested brightness.
        // Without a suffix in the route no override is made.
        if (!brightness.isEmpty()) {
            _brightness = std::make_unique<DebugBrightness>(brightness);
        }
        // The task starts at once, so the part of build() before its first real suspension,
        // including the making of the spaces, runs inside this constructor.
        fireAndForget(build());
    }
    // The overrides are static and would outlast the page, leaving later settings dialogs on the
    // sample spaces. The dialog is told to close first, while the data it shows is still in place.
    ~NetworkDebugPage() override {
        if (SettingsView *open = SettingsView::current())
            closeDesktopDialog(open);
        SettingsPages::setSpaceOverride(QString());
        SpaceSettingsController::spaceFixture() = nullptr;
        _brightness.reset();
    }

private:
    QCoro::Task<> build() {
        // Kept in the coroutine's frame, so the hold is let go when build() ends, whichever return
        // it takes.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        // Turns null when the page is destroyed. After a co_await it has to be checked before any
        // member, such as _scene, is read. Inside the try block no member is read after a wait, so
        // the single check behind the block is enough.
        QPointer<NetworkDebugPage> self(this);
        QString spaceId;
        try {
            spaceId = networkDebugSpaces();
            if (_scene.startsWith(u"devices") || _scene == u"explorer")
                networkDebugDevices(spaceId);
            if (_scene == u"lan-create" && !networkDebugFixture().hubStarted) {
                // The hub of the capture listens on this machine only, on a free port.
                LanSettingsControllerBase::hubAddress() = QHostAddress(QHostAddress::LocalHost);
                networkDebugFixture().more[2] = new QTemporaryDir;
                pilot::LanHostServiceImpl &hub = pilot::LanHostServiceImpl::instance();
                // Port 0 lets the system choose, so the clients below can read the real port from
                // hostPort() only after this call has finished.
                co_await hub.start(0, networkDebugFixture().more[2]->path(), QHostAddress(QHostAddress::LocalHost));
                // Set as soon as the hub is up and before the clients join, so a later visit to
                // the scene does not start it a second time.
                networkDebugFixture().hubStarted = true;
                // Slots 0 to 2 hold the folders of the two spaces and the hub; the two clients
                // take 3 and 4, the last ones. A third client needs a larger array.
                int slot = 3;
                for (const QString &name : {QStringLiteral("客厅电脑"), QStringLiteral("研发部 笔记本")}) {
                    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                    // The hub's key is stored under a name derived from the client's id before the
                    // client is set up, since the config itself carries no key.
                    co_await SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub.lanKey());
                    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
                    QTemporaryDir *folder = networkDebugFixture().more[slot++] = new QTemporaryDir;
                    // Named: g++ 12 destroys a braced temporary of a co_await expression twice.
                    pilot::DeviceClientConfig config{folder->path(), QStringLiteral("127.0.0.1"), int(hub.hostPort()),
                                                     name == u"客厅电脑" ? QStringLiteral("家") : std::optional<QString>()};
                    co_await client.initialize(config);
                    co_await client.connect();
                }
            }
        } catch (...) {
            // The failure is logged and the scene still opens with whatever was prepared up to
            // then, so a hub that cannot start does not stop the capture run.
            LogUtil::print(QStringLiteral("[NetworkDebugPages] the fixture could not be made: ") +
                           describeException(std::current_exception()).text);
        }
        if (!self)
            co_return;
        // Set only after the check above: if the page were already gone, its destructor would have
        // run and nothing would clear these overrides again.
        SettingsPages::setSpaceOverride(spaceId);
        SpaceSettingsController::spaceFixture() = [] { return networkDebugFixture().spaces; };
        co_await screenshotWait(std::chrono::milliseconds(300));
        if (!self)
            co_return;
        // Not awaited, because the steps below have to work on the dialog while it is open. They
        // wait for its page by polling instead.
        fireAndForget(SettingsView::show(this, networkDebugCategory(_scene)));
        std::function<bool()> open = [] { return SettingsView::current() && SettingsView::current()->page(); };
        co_await screenshotWaitUntil(this, open);
        // Having waited does not prove that the dialog is there, so both the page and the view are
        // checked again before use.
        if (!self || !SettingsView::current())
            co_return;
        SettingsView *view = SettingsView::current();
        // A category without a controller yields null here; the casts below then give null too,
        // and nothing is filled in.
        ui::MvcController *page = view->settingsController()->pageControllers.value(networkDebugCategory(_scene));
        if (auto *lan = qobject_cast<LanSettingsController *>(page)) {
            if (_scene == u"lan-join") {
                lan->hostIpInput->setText(QStringLiteral("192.168.1.2"));
                lan->topicInput->setText(QStringLiteral("研发部"));
                lan->lanKeyInput->setText(QStringLiteral("K7Q2-M9XD-4TNB-8RWC-3PHZ-6VFJ"));
            } else {
                // Taken by each LAN scene other than "lan-join". The folder is assigned directly
                // to the controller, so updateView() has to follow for it to show.
                lan->tabController->setIndex(1);
                lan->storageDir = QStringLiteral("/home/user/文档/局域网接收文件/一个很长很长的文件夹名称用于检查两行截断效果");
                lan->updateView();
            }
        }
        if (_scene == u"devices-detail" || _scene == u"explorer") {
            co_await screenshotWait(std::chrono::milliseconds(900));
            if (!self || !SettingsView::current())
                co_return;
            auto *devices = qobject_cast<DeviceListController *>(page);
            if (devices && _scene == u"devices-detail") {
                const QList<pilot::LanDeviceInfo> sorted = devices->sortedDevices();
                // The detail scene shows the fourth device in the list's own order, so with fewer
                // than four no dialog opens. The fixture registers exactly four.
                if (sorted.size() > 3)
                    fireAndForget(DeviceListView::_showDeviceDetailDialog(SettingsView::current(), devices, sorted[3]));
            } else if (_scene == u"explorer") {
                // The explorer is searched for below the settings dialog's window. The guarded
                // pointer lets the polling function answer false if that window closes during the
                // wait.
                QPointer<QWidget> where(SettingsView::current()->window());
                fireAndForget(RemoteFileExplorerView::showDialog(SettingsView::current(), QStringLiteral("客厅主机"),
                                                                 QStringLiteral("host-7f3a9c2e-11d4")));
                std::function<bool()> opened = [where] { return where && where->findChild<RemoteFileExplorerView *>(); };
                co_await screenshotWaitUntil(this, opened);
                co_await screenshotWait(std::chrono::milliseconds(200));
                // Looked up again after the pause, since the explorer may have closed in the
                // meantime.
                RemoteFileExplorerView *shown = where ? where->findChild<RemoteFileExplorerView *>() : nullptr;
                if (!self || !shown)
                    co_return;
                // The listing as the device answered it, with a download and an upload under way.
                RemoteFileExplorerController *c = shown->explorerController();
                // Replaces whatever the explorer's own request led to: an error or loading state
                // left in place would contradict the listing set below.
                c->errorMessage.reset();
                c->isLoading = false;
                c->items = networkDebugEntries();
                c->currentPath = QStringLiteral("/Users/研究组/资料");
                // Holds the folders above the current one, root first; the current path itself is
                // not part of it.
                c->pathHistory = {QStringLiteral("/"), QStringLiteral("/Users"), QStringLiteral("/Users/研究组")};
                c->downloadingFileName = QStringLiteral("季度报告与会议纪要-41.pdf");
                c->downloadProgress = 0.42;
                c->uploadingFileName = QStringLiteral("会议录音.mp3");
                c->uploadProgress = 0.7;
                // The items were replaced from outside, so the version is raised by hand, before
                // the view is told to update.
                ++c->listingVersion;
                c->updateView();
            }
        }
        // The capture hold is still in force during this last pause, which gives the dialogs time
        // to settle.
        co_await screenshotWait(self.data(), std::chrono::milliseconds(900));
    }

    QString _scene;
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace

void NetworkSettingsDebugPages::registerRoutes() {
    RouteTable::addExtraRoute(kNetworkDebugRoute);
    Routes::setBuilder(kNetworkDebugRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        QString scene = state.pathParameters.value(QStringLiteral("scene"));
        QString brightness;
        for (const QString &b : {QStringLiteral("dark"), QStringLiteral("light")}) {
            // The hyphen is part of the suffix: "devices-detail-dark" loses five characters and
            // leaves "devices-detail" with "dark". A scene without a suffix passes through
            // unchanged, with an empty brightness.
            if (scene.endsWith(u'-' + b)) {
                brightness = b;
                scene.chop(b.size() + 1);
            }
        }
        return new NetworkDebugPage(scene, brightness);
    });
}

} // namespace zorv
