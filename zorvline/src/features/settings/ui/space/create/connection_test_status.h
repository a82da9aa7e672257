#pragma once
// The outcome of a space's storage connection test, as the wizard and the server
// dialog show it.
#include <QString>

namespace zorv {

enum class ConnectionTestStatus { idle, testing, success, failed };

// "ConnectionTestStatus." followed by the value's name.
inline QString connectionTestStatusText(ConnectionTestStatus status) {
    switch (status) {
    case ConnectionTestStatus::idle:
        return QStringLiteral("ConnectionTestStatus.idle");
    case ConnectionTestStatus::testing:
        return QStringLiteral("ConnectionTestStatus.testing");
    case ConnectionTestStatus::success:
        return QStringLiteral("ConnectionTestStatus.success");
    case ConnectionTestStatus::failed:
        return QStringLiteral("ConnectionTestStatus.failed");
    }
    return {};
}

} // namespace zorv
