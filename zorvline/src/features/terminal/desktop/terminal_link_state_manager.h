#pragma once
// Which terminals of a space are connected: the task item tree and the terminal list
// read it, the terminal controllers write it.
#include "zorvline_shared/broadcast.h"

#include <QMap>
#include <QString>

#include <optional>

namespace zorv {

enum class TerminalLinkStatus { connected, disconnected };

// "TerminalLinkStatus.connected" or "TerminalLinkStatus.disconnected".
QString terminalLinkStatusText(TerminalLinkStatus status);

class TerminalLinkStateManager {
public:
    using States = QMap<QString, TerminalLinkStatus>;

    // The manager of the current space, made on first use and kept.
    static TerminalLinkStateManager &instance();
    static TerminalLinkStateManager &forSpace(const QString &spaceId);

    // Every change publishes a copy of all states, never a single change.
    Broadcast<States> &stateStream() { return _controller; }
    void updateState(const QString &terminalId, TerminalLinkStatus status);
    bool isConnected(const QString &terminalId) const;
    // None for an id that was never set.
    std::optional<TerminalLinkStatus> status(const QString &terminalId) const;
    States states() const { return _states; }

private:
    TerminalLinkStateManager() = default;
    States _states;
    Broadcast<States> _controller;
};

} // namespace zorv
