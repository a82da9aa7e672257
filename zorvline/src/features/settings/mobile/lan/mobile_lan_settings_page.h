#pragma once
// The phone LAN page ("/mobile/lan"): two swipeable tabs, joining a LAN another device hosts
// (host, port, topic and the hub's LAN key, masked) and hosting one here (port, the running
// hub's address, status, its key masked with reveal and copy, and its clients).
#include "zorv_ui/mvc_view.h"

#include <QString>

class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopTextField;
class MobileKitText;
class MobileLanSettingsController;
class MobileSwipePager;
struct RouteState;

class MobileLanSettingsPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileLanSettingsPage(MobileLanSettingsController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    MobileLanSettingsController *lanController() const;

    MobileSwipePager *pager() const { return _pager; }
    QWidget *tab(int index) const;
    DesktopTextField *field(const QString &name) const; // "hostIp", "joinPort", "topic", "lanKey", "hostPort"
    DesktopButton *joinButton() const { return _join; }
    DesktopButton *leaveButton() const { return _leave; }
    DesktopButton *createButton() const { return _create; }
    DesktopButton *stopButton() const { return _stop; }
    DesktopButton *revealButton() const { return _reveal; }
    DesktopButton *copyButton() const { return _copy; }
    // What the cards show now (empty when a card is hidden).
    QString joinStatusShown() const;
    QString hostStatusShown() const;
    QString hostIpShown() const;
    QString lanKeyShown() const;
    QString clientsTitle() const;
    QStringList clientLines() const;
    // Why the LAN key cannot be read or kept; hidden while the key store answers.
    MobileKitText *keyNotice() const { return _keyNotice; }

protected:
    void build() override;

private:
    void buildOnce();
    QWidget *joinTab();
    QWidget *hostTab();
    void refreshClients();

    QWidget *_frame = nullptr;
    MobileSwipePager *_pager = nullptr;
    QList<QWidget *> _tabs;
    DesktopTextField *_hostIp = nullptr, *_joinPort = nullptr, *_topic = nullptr, *_lanKey = nullptr, *_hostPort = nullptr;
    DesktopButton *_join = nullptr, *_leave = nullptr, *_create = nullptr, *_stop = nullptr, *_reveal = nullptr, *_copy = nullptr;
    QWidget *_joinBanner = nullptr, *_hostBanner = nullptr, *_ipCard = nullptr, *_keyCard = nullptr, *_clientsCard = nullptr;
    MobileKitText *_joinStatus = nullptr, *_hostStatus = nullptr, *_ipText = nullptr, *_keyText = nullptr, *_clientsTitle = nullptr;
    QWidget *_keyNoticeBox = nullptr;
    MobileKitText *_keyNotice = nullptr;
    QVBoxLayout *_clientsColumn = nullptr;
};

// "/mobile/lan", "/mobile/devices" and "/mobile/devices/file-explorer".
void installMobileLanAndDeviceRoutes();

} // namespace zorv
