#pragma once
// The hub's TLS listener. A connection that has not finished its TLS handshake has proved
// nothing, so what such connections hold is bounded: each first waits a short time for the
// peer's ClientHello before TLS starts, then for the handshake to end; and their number is
// bounded per peer address and overall. Over a bound, the oldest one of that address (or of
// all) that has sent nothing yet makes way for the newcomer; when all of them are handshaking,
// the newcomer is refused. Each connection closed or refused this way is one log line.
#include "zorvpilot/lan/lan_handshake_limits.h"

#include <QSslServer>

#include <functional>
#include <list>
#include <memory>

namespace zorv::pilot {

class LanTlsServer final : public QSslServer {
public:
    LanTlsServer(LanHandshakeLimits limits, std::function<void(const QString &)> log, QObject *parent = nullptr);
    ~LanTlsServer() override;

    // Connections without a finished handshake: those that sent nothing yet, and the others.
    int silentCount() const;
    int handshakingCount() const { return int(_pending.size()) - silentCount(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Pending;
    using PendingList = std::list<std::unique_ptr<Pending>>;
    void startTls(Pending &pending);
    void close(PendingList::iterator it, const QString &why);
    void forget(const Pending *pending);
    bool makeRoom(const QString &key, bool sameAddress);

    LanHandshakeLimits _limits;
    std::function<void(const QString &)> _log;
    PendingList _pending; // oldest first
};

} // namespace zorv::pilot
