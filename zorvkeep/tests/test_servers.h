/*
 * A test creates a RecordingLogger, passes it on in a configuration, runs the engine and then asks
 * the logger what was reported. The logger is shared, so the test keeps its own pointer for that.
 */
#pragma once
// Helpers for the engine's tests: a logger that records lines, a configuration
// builder, and the shared test servers (testsupport/sync_servers.h) under the
// engine's test namespace.
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_logger.h"
#include "testsupport/sync_servers.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads must
// stay global, beside the Qt types, and not move into the test namespace.
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(", ").toStdString() << ']'; }

namespace zorvkeep::test {

using zorv::test::freePort;
using zorv::test::waitForPort;
using zorv::test::ApacheDavServer;
using zorv::test::S3rverServer;
using zorv::test::StubS3Server;
using zorv::test::SilentServer;
QString sourceRoot();

// Keeps the message and the tag of an error; the error description and the stack trace are
// dropped.
class RecordingLogger : public ZorvkeepLogger {
public:
    void error(const QString &message, const std::optional<zorv::ErrorDescription> &error = {},
               const std::optional<QString> &stackTrace = {}, const QString &tag = kDefaultLogTag) override;
    // Debug lines are discarded, so count() and contains() speak of errors alone.
    void debug(const QString &) override {}
    QStringList lines() const;
    QStringList tags() const;
    bool contains(const QString &needle) const;
    int count(const QString &needle) const;
    void clear();

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex _mutex;
    QStringList _lines;
    QStringList _tags;
};

// Without the last three arguments the configuration has no keys and isSecret is false.
ZorvkeepConfig makeConfig(const QString &deviceId, const QString &storagePath, const QString &storageType,
                          const QString &storageConfig, std::shared_ptr<ZorvkeepLogger> logger,
                          std::optional<QString> secretKey = {}, std::optional<QString> secret = {},
                          bool isSecret = false);

} // namespace zorvkeep::test
