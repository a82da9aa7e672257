#pragma once
// Changes of a space travel to its other devices on the LAN over the hub connection of the
// space's device client; data updates that arrive from another device are merged into the
// space's store with the source lan. Asset files go the same way: a file handed to the sync
// queue is uploaded into the hub's file cache and offered in a file message, and a device that
// gets the offer fetches the bytes into the asset's folder, checked against their SHA-256.
// The hub keeps nothing: a device that connects (the first time, or again after it was away)
// asks the others for what changed since it last had everything, and offers what it changed
// meanwhile itself, rows and files.
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/entity/lan_message.h"

#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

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

    // Nothing (false) while the space's device client is not connected; true once the client
    // took the message; never fails.
    QCoro::Task<bool> sendToLan(QString spaceId, zorvkeep::ZorvkeepSyncMessage message);
    // Handles the space's incoming LAN sync messages from now on; once per space.
    void subscribe(const QString &spaceId);
    bool isSubscribed(const QString &spaceId) const { return _subscribed.contains(spaceId); }

    // The "fileUuid" member of a file message's content: the file record whose bytes it offers.
    static constexpr const char *kOfferedFileKey = "fileUuid";
    // The "since" member of a catch-up request's extra: the version stamp (ms) from which the
    // asking device lacks rows; null for everything.
    static constexpr const char *kSinceKey = "since";
    // How far before the last moment a device had everything its catch-up asks from: clocks of
    // devices differ, and what was in flight when it went away did not arrive.
    static constexpr std::int64_t kCatchUpMarginMs = 10 * 60 * 1000;
    // How long a connection must have lasted before it counts as having brought everything.
    static constexpr std::int64_t kSettledConnectionMs = 30 * 1000;
    // The configuration key of the last moment (ms) the space's device had everything.
    static QString caughtUpKey(const QString &spaceId);

    // Asks the other devices for what this one lacks and offers what it has that they may lack
    // (its rows since it last had everything, the rows its local writes marked, their files);
    // run at each connect. Never fails.
    QCoro::Task<> catchUp(QString spaceId);

    // Catch-ups and incoming messages still being handled (with the rows and files they send
    // or fetch): the end of a test waits for none to be left before its devices go.
    int workUnderWay() const { return _workUnderWay; }

    // Awaited by a fetch once the bytes are in place and the file's row was read again, before
    // the row is made to point at them (tests merge other devices' writes there).
    using PathWriteGate = std::function<QCoro::Task<>(QString spaceId, QString uuid)>;
    static void setPathWriteGateForTests(PathWriteGate gate);

private:
    // A file of a space on the hub: the cache's id, and what the bytes must be.
    struct FileOffer {
        QString hubFileId;
        QString fileName;
        QString sha256;
        std::int64_t fileSize = 0;
    };
    QCoro::Task<> handleLanMessage(QString spaceId, pilot::LanMessage message);
    // Sends the space's rows (whose stamp is `since` or later, or those marked) as data
    // updates and then offers their files; stops when the client is no longer connected.
    QCoro::Task<> offerRows(QString spaceId, std::optional<std::int64_t> since, bool markedOnly);
    QCoro::Task<> offerFileOf(QString spaceId, QString uuid);
    // A space without a back end forgets the marks of rows it handed to the LAN (no sync cache
    // ever takes them).
    QCoro::Task<> forgetHandedRows(QString spaceId, QString dataType, QList<Json> rows);
    // The moment this device had everything, while its connection has lasted long enough.
    void noteCaughtUp(const QString &spaceId);
    // Rows of a message that did not read are a failure in the space's sync list.
    QCoro::Task<> reportUnreadable(QString spaceId, QString fromDevice, QString what);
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
    std::map<QString, Subscription> _connectionSubscriptions;
    std::map<QString, std::int64_t> _connectedAt; // by space id: when its present connection opened
    std::map<QString, std::unique_ptr<ZorvkeepMessageReceiver>> _receivers;
    int _peerSender = 0;
    int _fileSender = 0;
    int _fileFetcher = 0;
    int _workUnderWay = 0;
    std::map<QString, std::map<QString, FileOffer>> _offers; // by space id, then file uuid
    // Taken by each incoming message of a space in the order they came: an offer waits for
    // the rows that came before it.
    std::map<QString, std::unique_ptr<AsyncMutex>> _arrivalOrder;
    std::map<QString, std::unique_ptr<AsyncMutex>> _fetchLocks; // by space id and file uuid
};

} // namespace zorv
