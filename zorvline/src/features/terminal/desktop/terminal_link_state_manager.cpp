/*
 * Keeps one map of terminal states per space and broadcasts the whole map on every update. The
 * current space is looked up on each instance() call, so a reference held across a space switch
 * still means the earlier space.
 */
#include "features/terminal/desktop/terminal_link_state_manager.h"

#include "core/space/space_util.h"

#include <map>
#include <memory>

namespace zorv {

QString terminalLinkStatusText(TerminalLinkStatus status) {
    return status == TerminalLinkStatus::connected ? QStringLiteral("TerminalLinkStatus.connected")
                                                   : QStringLiteral("TerminalLinkStatus.disconnected");
}

TerminalLinkStateManager &TerminalLinkStateManager::instance() { return forSpace(SpaceUtil::getCurrentSpaceId()); }

TerminalLinkStateManager &TerminalLinkStateManager::forSpace(const QString &spaceId) {
    static std::map<QString, std::unique_ptr<TerminalLinkStateManager>> instances;
    // An unseen id gets an empty slot here, filled just below; entries are never removed, so
    // returned references stay valid.
    auto &slot = instances[spaceId];
    if (!slot)
        slot.reset(new TerminalLinkStateManager());
    return *slot;
}

void TerminalLinkStateManager::updateState(const QString &terminalId, TerminalLinkStatus status) {
    // Stored before sending, so a listener reading back sees the new state.
    _states.insert(terminalId, status);
    _controller.send(_states);
}

bool TerminalLinkStateManager::isConnected(const QString &terminalId) const {
    // An id never set yields nullopt, which differs from connected, hence false.
    return status(terminalId) == TerminalLinkStatus::connected;
}

std::optional<TerminalLinkStatus> TerminalLinkStateManager::status(const QString &terminalId) const {
    const auto it = _states.constFind(terminalId);
    if (it == _states.cend())
        return std::nullopt;
    return *it;
}

} // namespace zorv
