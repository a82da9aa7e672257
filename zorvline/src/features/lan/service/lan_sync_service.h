#pragma once
// Changes of a space travel to its other devices on the LAN over the hub connection of the
// space's device client; data updates that arrive from another device are merged into the
// space's store with the source lan. Asset files go the same way: a file handed to the sync
// queue is uploaded into the hub's file cache and offered in a file message, and a device that
// gets the offer fetches the bytes into the asset's folder, checked against their SHA-256.
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/entity/lan_message.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

namespace zorvkeep {
struct ZorvkeepSyncMessage;
}

namespace zorv {

class ZorvkeepMessageReceiver;
struct SyncFileUpload;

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

    // The "fileUuid" member of a file message's content: the file record whose bytes it offers.
    static constexpr const char *kOfferedFileKey = "fileUuid";

private:
    // A file of a space on the hub: the cache's id, and what the bytes must be.
    struct FileOffer {
        QString hubFileId;
        QString fileName;
        QString sha256;
        std::int64_t fileSize = 0;
    };
    QCoro::Task<> handleLanMessage(QString spaceId, pilot::LanMessage message);
    // Sends nothing (false) while the space's client is not connected; fails when the file
    // did not reach the hub or its offer was not sent.
    QCoro::Task<bool> sendFile(SyncFileUpload upload);
    QCoro::Task<> handleFileOffer(QString spaceId, pilot::LanMessage message);
    // Fetches the offered bytes of the file unless this device has them; fails when they did
    // not arrive whole and right.
    QCoro::Task<> fetchFile(QString spaceId, QString uuid);
    AsyncMutex &lockOf(std::map<QString, std::unique_ptr<AsyncMutex>> &locks, const QString &key);

    QSet<QString> _subscribed;
    std::map<QString, Subscription> _subscriptions;
    std::map<QString, std::unique_ptr<ZorvkeepMessageReceiver>> _receivers;
    int _peerSender = 0;
    int _fileSender = 0;
    int _fileFetcher = 0;
    std::map<QString, std::map<QString, FileOffer>> _offers; // by space id, then file uuid
    // Taken by each incoming message of a space in the order they came: an offer waits for
    // the rows that came before it.
    std::map<QString, std::unique_ptr<AsyncMutex>> _arrivalOrder;
    std::map<QString, std::unique_ptr<AsyncMutex>> _fetchLocks; // by space id and file uuid
};

} // namespace zorv
