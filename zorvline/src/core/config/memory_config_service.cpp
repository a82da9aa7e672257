/*
 * Keeps settings in a hash that reads look up and writes fill, and sends each effective write to
 * the watchers subscribed through the same broadcast.
 */
#include "core/config/memory_config_service.h"

namespace zorv {

MemoryConfigService::MemoryConfigService(QHash<QString, Json> values) : _values(std::move(values)) {}

MemoryConfigService::~MemoryConfigService() = default;

QCoro::Task<> MemoryConfigService::init(QString) { co_return; }

std::optional<Json> MemoryConfigService::readRaw(const QString &key) const {
    const auto it = _values.constFind(key);
    if (it == _values.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryConfigService::writeRaw(const QString &key, const Json &value) {
    const auto it = _values.constFind(key);
    // Worked out before the insert, which may invalidate the iterator. Writing 5 over 5 is silent,
    // while an object or array is announced even when equal.
    const bool same = it != _values.constEnd() && *it == value && !value.is_structured();
    _values.insert(key, value);
    if (!same)
        _changes.send(ConfigChangeEvent{key, value});
}

Subscription MemoryConfigService::watchConfig(std::optional<QString> key,
                                               std::function<void(const ConfigChangeEvent &)> f) {
    return subscribeToChanges(_changes, std::move(key), std::move(f));
}

} // namespace zorv
