/*
 * Implements the recording logger and the configuration builder. Logged lines and their tags go
 * into two lists guarded by one mutex, and the readers return copies, so a test can look at them
 * while another thread logs. Searching works on such a copy.
 */
#include "test_servers.h"

#include "testsupport/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvkeep::test {

// The path is fixed at build time by a macro that must be a string literal.
QString sourceRoot() { return QStringLiteral(ZORVKEEP_SOURCE_ROOT); }

// ---- logger ----------------------------------------------------------------

void RecordingLogger::error(const QString &message, const std::optional<zorv::ErrorDescription> &,
                            const std::optional<QString> &, const QString &tag) {
    // Both appends happen under one lock, which keeps the two lists equal in length and order.
    std::lock_guard lock(_mutex);
    _lines << message;
    _tags << tag;
}
QStringList RecordingLogger::lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}
QStringList RecordingLogger::tags() const {
    std::lock_guard lock(_mutex);
    return _tags;
}
bool RecordingLogger::contains(const QString &needle) const { return count(needle) > 0; }
// Counts lines, not occurrences: a line that holds the needle twice adds one.
int RecordingLogger::count(const QString &needle) const {
    int n = 0;
    // lines() takes the lock itself. std::mutex is not recursive, so this method must not hold it
    // here.
    for (const QString &l : lines())
        n += l.contains(needle) ? 1 : 0;
    return n;
}
void RecordingLogger::clear() {
    std::lock_guard lock(_mutex);
    _lines.clear();
    _tags.clear();
}

ZorvkeepConfig makeConfig(const QString &deviceId, const QString &storagePath, const QString &storageType,
                          const QString &storageConfig, std::shared_ptr<ZorvkeepLogger> logger,
                          std::optional<QString> secretKey, std::optional<QString> secret, bool isSecret) {
    // Fields not set here, such as the transfer time-out, keep their defaults.
    ZorvkeepConfig::Fields f;
    f.deviceId = deviceId;
    f.storagePath = storagePath;
    f.secretKey = std::move(secretKey);
    f.secret = std::move(secret);
    f.isSecret = isSecret;
    f.storageType = storageType;
    f.storageConfig = storageConfig;
    f.logger = std::move(logger);
    return ZorvkeepConfig(std::move(f));
}

} // namespace zorvkeep::test
