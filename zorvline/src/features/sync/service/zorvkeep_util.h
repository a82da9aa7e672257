#pragma once
// From a space's configuration to the engine: its configuration record, an
// engine client or a bare storage client, and a logger that writes the
// engine's failure lines into the space's log records.
#include "zorvkeep/zorvkeep_logger.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorvkeep {
class ZorvkeepConfig;
class ZorvkeepClientServiceImpl;
class ZorvkeepStorageClientService;
} // namespace zorvkeep

namespace zorv {

struct SpaceConfig;
class LogServiceImpl;

struct ZorvkeepUtil {
    static inline const QString kRealTimeIntervalKey = QStringLiteral("zorvline.sync.realTimeInterval");
    static constexpr int kDefaultRealTimeInterval = 5;

    // None when the space has no usable back end. Throws when its storage folder
    // cannot be made or a server setting has the wrong JSON type.
    static QCoro::Task<std::optional<zorvkeep::ZorvkeepConfig>> createConfig(SpaceConfig config);
    // The engine client of the space's back end, whose base folder is made first when the back
    // end has one and it is missing; fails when the server refuses it. An unreachable server
    // does not stop the set-up: the engine's own requests report it.
    static QCoro::Task<std::shared_ptr<zorvkeep::ZorvkeepClientServiceImpl>> createZorvkeepClient(SpaceConfig config);
    static QCoro::Task<std::shared_ptr<zorvkeep::ZorvkeepStorageClientService>> createZorvkeepStorage(SpaceConfig config);
};

// Engine lines into the space's log records; never fails its caller.
class LogServiceAdapter : public zorvkeep::ZorvkeepLogger {
public:
    explicit LogServiceAdapter(QString spaceId) : _spaceId(std::move(spaceId)) {}
    void error(const QString &message, const std::optional<ErrorDescription> &error = {},
               const std::optional<QString> &stackTrace = {},
               const QString &tag = zorvkeep::kDefaultLogTag) override;
    // Debug lines are not recorded.
    void debug(const QString &message) override;
    const QString &spaceId() const { return _spaceId; }

private:
    QString _spaceId;
};

struct ZorvkeepLoggerFactory {
    static std::shared_ptr<LogServiceAdapter> createWithLogService(const QString &spaceId);
};

} // namespace zorv
