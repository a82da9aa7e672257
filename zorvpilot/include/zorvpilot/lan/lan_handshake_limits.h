#pragma once
// What connections to the LAN hub that have not finished their TLS handshake may hold.
#include <chrono>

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

} // namespace zorv::pilot
