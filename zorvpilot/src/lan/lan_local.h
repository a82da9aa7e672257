#pragma once
// Local facts the LAN hub and client share: this device's LAN address and the user's
// private folders for LAN files.
#include <QString>

#include <optional>

namespace zorv::pilot {

// The first IPv4 address that is neither loopback nor link-local, in the platform's order.
std::optional<QString> lanLocalIpv4();

// A folder `name` inside the system's temporary folder that only this user can enter: made
// 0700 when missing; an existing one must be a real folder (not a link) owned by this user
// and closed to others. Nothing (and `error` set) otherwise.
std::optional<QString> lanPrivateFolder(const QString &name, QString *error = nullptr);
// `name` as one path component: the part after the last "/" or "\", nothing for "." and "..".
QString lanSinglePathComponent(const QString &name);

} // namespace zorv::pilot
