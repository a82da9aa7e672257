#pragma once
// The hub's TLS listener. A connection that has not finished its TLS handshake has proved
// nothing, so what such connections hold is bounded. Each must send the first record of its
// ClientHello whole within a short wait (TLS starts only then) and end its handshake soon
// after. Their number is bounded per peer address, well below the total, and overall. A
// newcomer is never turned away: over a bound an older unproven connection makes way, taken
// from the address that holds the most, then the least advanced, then the oldest, so that a
// device with the key gets in whatever strangers hold. What is logged about such connections
// is at most one line per address per interval; the rest are counted into the next line.
#include "zorvpilot/lan/lan_handshake_limits.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSslServer>
#include <QTimer>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace zorv::pilot {

class LanUploadSink;
struct LanDownloadAnswer;
struct LanUploadHead;

class LanTlsServer final : public QSslServer {
public:
    LanTlsServer(LanHandshakeLimits limits, std::function<void(const QString &)> log, QObject *parent = nullptr);
    ~LanTlsServer() override;

    // A connection that proved the key is handed on watched: one that leaves what is sent to
    // it unread past the bounds is cut off, and while it speaks HTTP, one that holds a request
    // past its size or stays silent is too.
    void setPeerLimits(const LanPeerLimits &limits) { _peerLimits = limits; }
    QTcpSocket *nextPendingConnection() override;
    // A whole HTTP request of the connection was read: the next one is counted afresh.
    static void requestRead(QTcpSocket *socket);
    // The connection is a WebSocket from now on: only what it leaves unread is bounded.
    static void upgraded(QTcpSocket *socket);
    // The hub does not read the connection for a while: what it leaves unread is not counted.
    static void holdReading(QTcpSocket *socket, bool held);
    // The WebSocket connection named its device: it no longer makes way for newcomers.
    static void named(QTcpSocket *socket);

    // The store of an upload whose head came: its body goes there as it comes, not to the
    // HTTP server (null for a request the HTTP server answers).
    using Uploads = std::function<std::unique_ptr<LanUploadSink>(const LanUploadHead &)>;
    void setUploads(Uploads uploads) { _uploads = std::move(uploads); }
    // The answer to a download, written here as the peer reads it (nothing: the HTTP server's).
    using Downloads = std::function<std::optional<LanDownloadAnswer>(const LanUploadHead &)>;
    void setDownloads(Downloads downloads) { _downloads = std::move(downloads); }

    // Connections without a finished handshake: those that sent nothing yet, and the others.
    int silentCount() const;
    int handshakingCount() const { return int(_pending.size()) - silentCount(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Pending;
    class PeerWatch;
    using PendingList = std::list<std::unique_ptr<Pending>>;
    void readHello(Pending &pending);
    void startTls(Pending &pending);
    void close(PendingList::iterator it, const QString &why);
    void forget(const Pending *pending);
    // Closes the unproven connection that makes way: of the given address, or of any.
    void makeRoom(const QString *key);
    // One line about an address, unless it had one within the interval.
    void note(const QString &key, const QString &address, const QString &line);
    void flushNotes();
    // Keeps the proven connections within their bound as `newcomer` joins them.
    void admit(PeerWatch *newcomer);

    struct Noted {
        QString address;
        QElapsedTimer since; // the last line of this address
        qint64 unlogged = 0;
    };

    LanHandshakeLimits _limits;
    LanPeerLimits _peerLimits;
    Uploads _uploads;
    Downloads _downloads;
    std::function<void(const QString &)> _log;
    PendingList _pending; // oldest first
    QHash<QString, Noted> _noted;
    std::list<QPointer<PeerWatch>> _watches; // proven connections, oldest first
    QTimer _noteTimer;
};

} // namespace zorv::pilot
