#pragma once
// What connections to the LAN hub may hold: before their TLS handshake ended, and after.
#include <chrono>
#include <cstdint>

namespace zorv::pilot {

struct LanHandshakeLimits {
    // An IPv6 peer counts by its /64. Far below the total, so that a few addresses cannot
    // fill the table.
    int perAddress = 8;
    int overall = 128;
    // From the connection until the first record of its ClientHello is in whole.
    std::chrono::milliseconds helloWait{3000};
    // From the connection until the handshake ended.
    std::chrono::milliseconds handshake{5000};
    // Lines about connections that proved nothing: at most one per address in this time (0:
    // each line, for tests).
    std::chrono::milliseconds logInterval{60000};
};

// What a connection that proved the key may hold.
struct LanPeerLimits {
    // Bytes waiting to go to a peer that reads slower than it is sent to: past this it is cut
    // off. Far above what a slow device holds in a burst, such as a large file forwarded to
    // it from a device on this machine.
    std::int64_t unsentBytes = std::int64_t(1) << 30;
    // A peer that reads less than `unreadBytes` of what waits for it in this time is cut off
    // (one that never reads, or reads a trickle to hold its connection).
    std::chrono::milliseconds unreadTime{30000};
    std::int64_t unreadBytes = 64 * 1024;
    // While more than this waits to go to a device, a connection whose frames are addressed
    // to it is not read; it is read again once half of it went out.
    std::int64_t forwardBacklogBytes = std::int64_t(4) << 20;
    // An HTTP request (head and body) of more bytes is refused before it is read whole.
    std::int64_t requestBytes = std::int64_t(1) << 30;
    // An HTTP connection that sends and reads nothing in this time is closed.
    std::chrono::milliseconds idleTime{30000};
    // Connections that proved the key, far more than a user's devices hold. A newcomer past it
    // takes the place of the oldest idle one (an HTTP connection between requests, a WebSocket
    // that named no device); when none is idle, the newcomer is closed.
    int connections = 64;
};

} // namespace zorv::pilot
