#include "core/config/config_service.h"

namespace zorv {

ConfigServiceImpl &configService() {
    static ConfigServiceImpl service;
    return service;
}

QCoro::Task<> ConfigServiceImpl::init(QString dir) {
    if (_initialised && _box)
        co_return;
    _initialised = true;
    try {
        BoxStore::instance().init(dir);
        if (!_box || !_box->isOpen())
            _box = co_await BoxStore::instance().openBox(QStringLiteral("config"));
    } catch (...) {
        // Opening failures are absorbed: the store then behaves as unopened.
        _initialised = false;
        _box.reset();
    }
}

std::optional<Json> ConfigServiceImpl::readRaw(const QString &key) const {
    if (!_box)
        return std::nullopt;
    return _box->get(key);
}

void ConfigServiceImpl::writeRaw(const QString &key, const Json &value) {
    std::optional<Json> old = readRaw(key);
    if (_box)
        _box->put(key, value);
    const Json oldValue = old ? *old : Json();
    // Texts, numbers and booleans compare by value; a list or map is always a
    // new object here, so writing one always counts as a change.
    const bool structured = oldValue.is_array() || oldValue.is_object();
    if (!structured && oldValue == value)
        return;
    _changes.send(ConfigChangeEvent{key, value});
}

Subscription ConfigService::subscribeToChanges(Broadcast<ConfigChangeEvent> &changes, std::optional<QString> key,
                                               std::function<void(const ConfigChangeEvent &)> f) {
    if (!key)
        return changes.subscribe(std::move(f));
    return changes.subscribe([key = *key, f = std::move(f)](const ConfigChangeEvent &e) {
        if (e.key == key)
            f(e);
    });
}

Subscription ConfigServiceImpl::watchConfig(std::optional<QString> key,
                                            std::function<void(const ConfigChangeEvent &)> f) {
    return subscribeToChanges(_changes, std::move(key), std::move(f));
}

QStringList ConfigServiceImpl::keysWithPrefix(const QString &prefix) const {
    QStringList out;
    if (!_box)
        return out;
    for (const QString &key : _box->keys())
        if (key.startsWith(prefix))
            out.append(key);
    return out;
}

QCoro::Task<> ConfigServiceImpl::flush() {
    std::shared_ptr<Box> box = _box;
    if (box)
        co_await box->flush();
}

void ConfigServiceImpl::resetForTests() {
    if (_box)
        BoxStore::instance().closeBox(_box->name());
    _box.reset();
    _initialised = false;
}

} // namespace zorv
