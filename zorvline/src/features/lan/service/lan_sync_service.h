#pragma once
// Changes of a space travel to its other devices on the LAN over the hub connection of the
// space's device client; data updates that arrive from another device are merged into the
// space's store with the source lan.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/entity/lan_message.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <map>
#include <memory>

namespace zorvkeep {
struct ZorvkeepSyncMessage;
}

namespace zorv {

class ZorvkeepMessageReceiver;

class LanSyncService {
public:
    // Made on first use; it hands the sync facade's data updates to the LAN from then on.
    static LanSyncService &instance();

    LanSyncService();
    ~LanSyncService();
    LanSyncService(const LanSyncService &) = delete;
    LanSyncService &operator=(const LanSyncService &) = delete;

    // Nothing while the space's device client is not connected; never fails.
    QCoro::Task<> sendToLan(QString spaceId, zorvkeep::ZorvkeepSyncMessage message);
    // Handles the space's incoming LAN sync messages from now on; once per space.
    void subscribe(const QString &spaceId);
    bool isSubscribed(const QString &spaceId) const { return _subscribed.contains(spaceId); }

private:
    QCoro::Task<> handleLanMessage(QString spaceId, pilot::LanMessage message);

    QSet<QString> _subscribed;
    std::map<QString, Subscription> _subscriptions;
    std::map<QString, std::unique_ptr<ZorvkeepMessageReceiver>> _receivers;
    int _peerSender = 0;
};

} // namespace zorv
