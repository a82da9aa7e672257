#pragma once
// A configuration store held only in memory: what a view reads and writes there is
// never stored. Debug pages and screenshot components show their fixtures from one,
// so that capturing them leaves the user's settings as they were.
#include "core/config/config_service.h"

#include <QHash>

namespace zorv {

class MemoryConfigService : public ConfigService {
public:
    explicit MemoryConfigService(QHash<QString, Json> values = {});
    ~MemoryConfigService() override;

    QCoro::Task<> init(QString dir) override;
    std::optional<Json> readRaw(const QString &key) const override;
    void writeRaw(const QString &key, const Json &value) override;
    Subscription watchConfig(std::optional<QString> key, std::function<void(const ConfigChangeEvent &)> f) override;
    bool isOpen() const override { return true; }

private:
    QHash<QString, Json> _values;
    Broadcast<ConfigChangeEvent> _changes;
};

} // namespace zorv
