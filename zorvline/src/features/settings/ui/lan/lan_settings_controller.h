#pragma once
// The "局域网" page's state: the stored host and join settings, the process's LAN hub
// (create, stop) and the current space's device client (join, leave). The desktop and
// the phone controllers share the logic; the phone one keeps no storage folder and makes
// the device client ready before it connects.
#include "features/lan/service/lan_config_service.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/entity/lan_client.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zorv::pilot {
class LanHostServiceImpl;
}

namespace zorv {

class DesktopTextController;
class SettingsTabController;

class LanSettingsControllerBase : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    // The hub the page drives (the process's hub unless a test sets one) and the address it
    // binds (all IPv4 addresses: the hub must be reachable from the other devices).
    static std::function<pilot::LanHostServiceImpl &()> &hubSource();
    static QHostAddress &hubAddress();

    LanSettingsControllerBase();
    ~LanSettingsControllerBase() override;

    SettingsTabController *tabController = nullptr;
    bool isHostRunning = false;
    pilot::DeviceConnectionState connectionState = pilot::DeviceConnectionState::disconnected;
    QString localIp;
    int savedHostPort = 9090;
    std::vector<pilot::LanClient> clients;
    QString hostStatusText = QStringLiteral("未创建");
    QString joinStatusText = QStringLiteral("未连接");
    // The running hub's key for display; empty while the hub does not run.
    QString hostLanKey;
    bool hostLanKeyRevealed = false;
    // Whether the current space already holds a key to join with (the field may stay empty).
    bool hasStoredClientKey = false;
    // Why the stored LAN key cannot be read or kept (the system's key store is not available);
    // none while the store answers.
    std::optional<QString> keyNotice;
    static inline const QString kKeyStoreProblem =
        QStringLiteral("无法读取局域网密钥：系统密钥库不可用，请启动并解锁系统密钥库后重新打开应用");
    // The key field's hint: a kept key is used when the field stays empty; one the store cannot
    // give is not shown as none.
    QString lanKeyPlaceholder() const;

    DesktopTextController *hostIpInput;
    DesktopTextController *joinPortInput;
    DesktopTextController *topicInput;
    DesktopTextController *hostPortInput;
    // The key of the hub to join; taken into the secret store at the join, never kept here after it.
    DesktopTextController *lanKeyInput;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> createLan();
    QCoro::Task<> stopLan();
    QCoro::Task<> joinLan();
    QCoro::Task<> leaveLan();
    void toggleHostLanKey();
    // Puts the hub's key on the clipboard.
    void copyHostLanKey();

    // A text that is no decimal integer counts as 9090.
    static int parsePort(const QString &text);
    static QString joinButtonLabel(pilot::DeviceConnectionState state);
    static QString joinStatusFor(pilot::DeviceConnectionState state);

    QString currentSpaceId() const;

protected:
    virtual QString logTag() const = 0;
    // The folder the hub keeps received files in; none for the phone.
    virtual std::optional<QString> hostStorageDir() const = 0;
    virtual void takeOverStorage(LanSettingsControllerBase *) {}
    virtual void loadStorage(const std::optional<QString> &) {}
    // Runs between storing the join settings and connecting.
    virtual QCoro::Task<> beforeJoin(QString spaceId, QString host, int port, std::optional<QString> topic);

    void _loadConfig();
    void _syncHostState();
    void _subscribeConnectionState();
    void _updateJoinStatusText();
    pilot::LanHostServiceImpl &hostService() const;
    QCoro::Task<> refreshStoredKey();
    void toast(const QString &text) const;

    LanConfigService _configService;
    pilot::LanHostServiceImpl *_hostService = nullptr;
    zorv::Subscription _messageSubscription;
    zorv::Subscription _connectionSubscription;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class LanSettingsController : public LanSettingsControllerBase {
    Q_OBJECT
public:
    // The folder picker ("选择"); an empty answer is a cancel. Tests stand in for the dialog.
    static std::function<QString(QWidget *context)> &directoryPicker();

    QString storageDir;
    // The folders other devices may reach on the current space's device: none until the user
    // adds some here ("添加文件夹", the same picker).
    QStringList sharedFolders;

    bool canCreate() const { return !storageDir.isEmpty() && !isHostRunning; }
    void pickStorageDir();
    void onInit(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> loadSharedFolders();
    QCoro::Task<> addSharedFolder();
    QCoro::Task<> removeSharedFolder(QString folder);

protected:
    QString logTag() const override { return QStringLiteral("[LanSettingsController]"); }
    std::optional<QString> hostStorageDir() const override { return storageDir; }
    void takeOverStorage(LanSettingsControllerBase *previous) override;
    void loadStorage(const std::optional<QString> &stored) override { storageDir = stored.value_or(QString()); }

private:
    QCoro::Task<> storeSharedFolders(QStringList folders);
};

} // namespace zorv
