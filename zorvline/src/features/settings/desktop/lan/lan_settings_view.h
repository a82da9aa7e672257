#pragma once
// The "局域网" page: a join tab and a create tab, each scrolling by itself. The widgets
// are made once per view; every refresh of the controller only updates them, so typing
// in a field is never interrupted by a hub message.
#include "zorv_ui/mvc_view.h"

#include <QList>
#include <QPointer>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;
class LanSettingsController;
class SettingsTabs;

class LanSettingsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit LanSettingsView(LanSettingsController *controller, QWidget *parent = nullptr);
    LanSettingsController *lanController() const;

    SettingsTabs *tabs() const { return _tabs; }
    QStackedWidget *pages() const { return _pages; }
    DesktopTextField *hostIpField() const { return _hostIp; }
    DesktopTextField *joinPortField() const { return _joinPort; }
    DesktopTextField *topicField() const { return _topic; }
    DesktopTextField *lanKeyField() const { return _lanKey; }
    // Why the LAN key cannot be read or kept; hidden while the key store answers.
    DesktopText *keyNotice() const { return _keyNotice; }
    DesktopTextField *hostPortField() const { return _hostPort; }
    DesktopButton *joinButton() const { return _join; }
    DesktopButton *createButton() const { return _create; }
    DesktopButton *pickButton() const { return _pick; }
    DesktopButton *leaveButton() const { return _leave; }
    DesktopButton *stopButton() const { return _stop; }
    QWidget *joinBanner() const { return _joinBanner; }
    QWidget *hostBanner() const { return _hostBanner; }
    QWidget *localIpRow() const { return _localIpRow; }
    QWidget *keyRow() const { return _keyRow; }
    QWidget *clientsRow() const { return _clientsRow; }
    // The texts shown now on the page, for tests (the key only as shown: masked or revealed).
    QString joinStatusShown() const;
    QString hostStatusShown() const;
    QString folderShown() const;
    bool requiredShown() const;
    QString keyShown() const;
    QStringList clientLines() const;
    QString clientsTitle() const;
    DesktopButton *addSharedFolderButton() const { return _addShared; }
    // The shared folders listed (or the line that says there are none) and their remove buttons.
    QStringList sharedFolderLines() const;
    QList<DesktopButton *> removeSharedFolderButtons() const;

protected:
    void build() override;

private:
    void buildOnce();
    QWidget *buildJoinTab();
    QWidget *buildCreateTab();
    void refreshClients();
    void refreshSharedFolders();

    SettingsTabs *_tabs = nullptr;
    QStackedWidget *_pages = nullptr;
    QWidget *_keyNoticeBox = nullptr;
    DesktopText *_keyNotice = nullptr;
    DesktopTextField *_hostIp = nullptr, *_joinPort = nullptr, *_topic = nullptr, *_lanKey = nullptr, *_hostPort = nullptr;
    DesktopButton *_join = nullptr, *_create = nullptr, *_pick = nullptr, *_leave = nullptr, *_stop = nullptr;
    DesktopButton *_reveal = nullptr, *_copy = nullptr;
    QWidget *_joinBanner = nullptr, *_hostBanner = nullptr, *_localIpRow = nullptr, *_keyRow = nullptr, *_clientsRow = nullptr;
    DesktopText *_joinStatus = nullptr, *_hostStatus = nullptr, *_localIp = nullptr;
    QLabel *_localIpValue = nullptr;
    DesktopText *_folder = nullptr, *_required = nullptr, *_keyText = nullptr, *_clientsTitle = nullptr;
    QWidget *_clientList = nullptr;
    QVBoxLayout *_clientBox = nullptr;
    DesktopButton *_addShared = nullptr;
    QWidget *_sharedList = nullptr;
    QVBoxLayout *_sharedBox = nullptr;
};

// Registers the page of the category "局域网".
void installLanSettingsPage();

} // namespace zorv
