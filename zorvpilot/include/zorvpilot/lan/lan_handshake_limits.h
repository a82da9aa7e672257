#pragma once
// What connections to the LAN hub that have not finished their TLS handshake may hold.
#include <chrono>

namespace zorv::pilot {

struct LanHandshakeLimits {
    int perAddress = 16; // an IPv6 peer counts by its /64
    int overall = 128;
    std::chrono::milliseconds helloWait{3000};  // from the connection until its first byte
    std::chrono::milliseconds handshake{10000}; // from the connection until the handshake ended
};

} // namespace zorv::pilot
